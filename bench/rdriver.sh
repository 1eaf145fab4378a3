#!/usr/bin/env bash
# Drawing 100,000 random lines and 10,000 filled polygons (3 to 8 vertices
# around random centres, radius 16 to 256) into a 4096 x 4096 byte image,
# side by side in one run:
#   - through the exported R_* functions (R_move_abs + R_cont_abs per line,
#     R_polygon_abs per polygon) of the loadable module, from a C program;
#   - with Pillow's ImageDraw (line and polygon with fill) on an "L" image.
# Both read the same shapes; line i and polygon i take colour i % 255 + 1.
# Figures: wall and CPU seconds of each phase measured inside the process
# (medians of the rounds), the whole process's wall seconds and peak MB,
# the load average before and after, and the share of pixels on which the
# two images agree.
#   bench/rdriver.sh [--rounds N] [BUILD_DIR]
# Outputs go to PEERS_WORK/out/rdriver (default /tmp/peers/out/rdriver).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
out=${PEERS_WORK:-/tmp/peers}/out/rdriver
mkdir -p "$out" || exit 2
export QUIB_PKG_DIR="$BUILD/Quib"
driver=$BUILD/bench/rdriverbench
[ -x "$driver" ] || { echo "$0: $driver is missing: build it first" >&2; exit 2; }
/usr/bin/python3 -c "import numpy, PIL" 2>/dev/null || { echo "$0: missing python3-numpy or python3-pil" >&2; exit 2; }

if [ ! -f "$out/shapes.bin" ]; then
    /usr/bin/python3 - "$out/shapes.bin" <<'PY' || { rm -f "$out/shapes.bin"; exit 2; }
import sys, numpy as np
rng = np.random.default_rng(20240522)
words = [100000]
words += rng.integers(0, 4096, size=100000 * 4).tolist()
words.append(10000)
for _ in range(10000):
    n = int(rng.integers(3, 9))
    cx, cy = rng.integers(0, 4096, 2)
    r = rng.uniform(16, 256)
    a = np.sort(rng.uniform(0, 2 * np.pi, n))
    words.append(n)
    for t in a:
        words += [int(cx + r * np.cos(t)), int(cy + r * np.sin(t))]
np.array(words, dtype="<i4").tofile(sys.argv[1])
PY
fi

cat > "$out/pil_draw.py" <<'PY'
# pil_draw.py SHAPES OUT: prints "lines_wall lines_cpu polygons_wall polygons_cpu".
import sys, time
import numpy as np
from PIL import Image, ImageDraw
v = np.fromfile(sys.argv[1], dtype="<i4")
n = int(v[0])
lines = v[1:1 + 4 * n].reshape(n, 4).tolist()
at = 1 + 4 * n
polygons = []
for i in range(int(v[at])):
    at += 1
    k = int(v[at])
    polygons.append([tuple(p) for p in v[at + 1:at + 1 + 2 * k].reshape(k, 2).tolist()])
    at += 2 * k
img = Image.new("L", (4096, 4096))
draw = ImageDraw.Draw(img)
w0, c0 = time.perf_counter(), time.process_time()
for i, l in enumerate(lines):
    draw.line(l, fill=i % 255 + 1)
w1, c1 = time.perf_counter(), time.process_time()
for i, p in enumerate(polygons):
    draw.polygon(p, fill=i % 255 + 1)
w2, c2 = time.perf_counter(), time.process_time()
print("%.3f %.3f %.3f %.3f" % (w1 - w0, c1 - c0, w2 - w1, c2 - c1))
open(sys.argv[2], "wb").write(img.tobytes())
PY

# One process: its four phase figures, then its wall seconds and peak MB;
# or "failed".
run() {
    local log res
    log=$(mktemp)
    if res=$(/usr/bin/time -f "%e %M" -o "$log" "$@") && [[ $res =~ ^[0-9.]+\ [0-9.]+\ [0-9.]+\ [0-9.]+$ ]]; then
        read -r s kb < <(tail -1 "$log")
        printf "%s %s %.0f\n" "$res" "$s" "$(echo "$kb / 1024" | bc -l)"
    else
        echo "failed: $*" >&2
        echo failed
    fi
    rm -f "$log"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A figures
tools=(quib pillow)
# Rounds go through both tools in turn, so that a busy machine weighs on
# both alike.
for ((r = 0; r < ROUNDS; r++)); do
    for tool in "${tools[@]}"; do
        case $tool in
        quib) res=$(run "$driver" "$out/shapes.bin" "$out/quib.raw") ;;
        pillow) res=$(run /usr/bin/python3 "$out/pil_draw.py" "$out/shapes.bin" "$out/pillow.raw") ;;
        esac
        if [ "$res" = failed ]; then
            BENCH_FAILED=1
        else
            figures[$tool]+="$res"$'\n'
        fi
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Median of column k of a tool's rounds.
column() { printf "%s" "${figures[$1]}" | awk -v k="$2" 'NF {print $k}' | bench_median; }

printf "%-28s %11s %11s %11s %11s %9s %8s\n" "4096 x 4096, seconds" "lines wall" "lines cpu" "polys wall" "polys cpu" "process" "peak MB"
for tool in "${tools[@]}"; do
    [ -n "${figures[$tool]:-}" ] || { printf "%-28s failed\n" "$tool"; continue; }
    case $tool in
    quib) name="R_* (quib)" ;;
    pillow) name="Pillow ImageDraw" ;;
    esac
    printf "%-28s %11s %11s %11s %11s %9s %8s\n" "$name" "$(column $tool 1)" "$(column $tool 2)" \
        "$(column $tool 3)" "$(column $tool 4)" "$(column $tool 5)" "$(column $tool 6)"
done
if [ -n "${figures[quib]:-}" ] && [ -n "${figures[pillow]:-}" ]; then
    ratio() { printf "%.3f" "$(echo "$1 / $2" | bc -l)"; }
    both() { echo "$(column "$1" "$2") + $(column "$1" "$3")" | bc -l; }
    echo "quib / Pillow drawing time, wall: lines $(ratio "$(column quib 1)" "$(column pillow 1)")," \
        "polygons $(ratio "$(column quib 3)" "$(column pillow 3)"), both $(ratio "$(both quib 1 3)" "$(both pillow 1 3)")" \
        "(goal: at most 0.5)"
    echo "quib / Pillow drawing time, cpu:  both $(ratio "$(both quib 2 4)" "$(both pillow 2 4)")"
    /usr/bin/python3 - "$out/quib.raw" "$out/pillow.raw" <<'PY'
import sys, numpy as np
a = np.fromfile(sys.argv[1], np.uint8)
b = np.fromfile(sys.argv[2], np.uint8)
print("pixels on which both images agree: %.2f%%" % (100.0 * np.mean(a == b)))
PY
fi
echo "load average (1, 5, 15 min): before $load_before, after $load_after; $(nproc) cores"
bench_finish
