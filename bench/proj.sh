#!/usr/bin/env bash
# Projection of one million points from UTM zone 33 to geographic
# coordinates, side by side in one run:
#   - a proj object's batch form (`p project $points`, one flat list);
#   - PROJ's cs2cs on the same points as text;
#   - pyproj's Transformer.transform on numpy arrays.
# Figures: wall seconds and peak resident MB of each whole process, and the
# time of the conversion call alone where the tool can tell it.
#   bench/proj.sh [build-dir]
set -euo pipefail
case "${1:-}" in -*) echo "usage: $0 [build-dir]" >&2; exit 2;; esac
[ $# -le 1 ] || { echo "usage: $0 [build-dir]" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/../tools/xvfb-run.sh" "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
work=${PEERS_WORK:-/tmp/peers}/out/proj
mkdir -p "$work"
export QUIB_PKG_DIR="$build/Quib"
failed=0

measure() {
    local name=$1
    shift
    local log
    log=$(mktemp)
    if ! /usr/bin/time -v "$@" > "$log.out" 2> "$log"; then
        echo "$name failed:"
        cat "$log"
        failed=1
    else
        awk -F': ' -v name="$name" '
            /Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; wall = s}
            /Maximum resident set size/ {rss = $2 / 1024}
            END {printf "%-40s %8.3f s %9.1f MB", name, wall, rss}' "$log"
        # The call alone, when the program printed it.
        printf '   %s\n' "$(grep -o 'call [0-9.]* s' "$log.out" | head -1)"
    fi
    rm -f "$log" "$log.out"
}

# One million points over the zone, fixed seed.
/usr/bin/python3 - "$work/points.txt" <<'PY'
import sys, random
random.seed(33)
with open(sys.argv[1], "w") as f:
    for _ in range(1000000):
        f.write("%.3f %.3f\n" % (random.uniform(200000, 800000), random.uniform(3000000, 7000000)))
PY

cat > "$work/quib.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
set fd [open $work/points.txt]
set points [read \$fd]
close \$fd
proj.create p -projdef {proj=utm zone=33 ellps=WGS84} -inv 1 -fmtll %.9f
set t0 [clock microseconds]
set lonlat [p project \$points]
puts "call [format %.3f [expr {([clock microseconds] - \$t0) / 1e6}]] s"
set fd [open $work/quib.out w]
puts \$fd \$lonlat
close \$fd
exit
TCL

cat > "$work/run_pyproj.py" <<PY
import time, numpy as np
from pyproj import Transformer
xy = np.loadtxt("$work/points.txt")
t = Transformer.from_crs("EPSG:32633", "EPSG:4326", always_xy=True)
t0 = time.perf_counter()
lon, lat = t.transform(xy[:, 0], xy[:, 1])
print("call %.3f s" % (time.perf_counter() - t0))
np.savetxt("$work/pyproj.out", np.column_stack([lon, lat]), fmt="%.9f")
PY

echo "1,000,000 points, UTM 33 -> geographic (wall s, peak MB; the conversion call alone after 'call')"
for round in 1 2 3; do
    echo "round $round"
    measure "quib proj object, batch form" tclsh8.6 "$work/quib.tcl"
    measure "cs2cs (text in, text out)" sh -c "cs2cs -f %.9f +proj=utm +zone=33 +ellps=WGS84 +to +proj=longlat +ellps=WGS84 < $work/points.txt > $work/cs2cs.out"
    measure "pyproj Transformer (numpy arrays)" /usr/bin/python3 "$work/run_pyproj.py"
done

# The three agree.
/usr/bin/python3 - "$work" <<'PY' || failed=1
import sys, numpy as np
w = sys.argv[1]
q = np.array(open(w + "/quib.out").read().split(), dtype=float).reshape(-1, 2)
c = np.loadtxt(w + "/cs2cs.out", usecols=(0, 1))
p = np.loadtxt(w + "/pyproj.out")
d = max(abs(q - c).max(), abs(q - p).max())
print("largest difference from the peers: %.2e degrees" % d)
sys.exit(0 if d < 1e-8 else 1)
PY
exit $failed
