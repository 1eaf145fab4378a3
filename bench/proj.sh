#!/usr/bin/env bash
# Projection of one million points from UTM zone 33 to geographic
# coordinates, side by side in one run:
#   - a proj object's batch form (`p project $points`, one flat list);
#   - PROJ's cs2cs on the same points as text;
#   - pyproj's Transformer.transform on numpy arrays.
# Figures: wall and CPU seconds and peak resident MB of each whole process,
# and the time of the conversion call alone where the tool can tell it
# (medians of the rounds).
#   bench/proj.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench_display
work=${PEERS_WORK:-/tmp/peers}/out/proj
mkdir -p "$work" || exit 2
export QUIB_PKG_DIR="$BUILD/Quib"

# One million points over the zone, fixed seed.
/usr/bin/python3 - "$work/points.txt" <<'PY' || exit 2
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

# Our object and pyproj print the seconds of the call alone first.
echo "1,000,000 points, UTM 33 -> geographic"
printf "%-44s %8s %8s %8s %8s\n" "" wall_s cpu_s peak_MB call_s
bench_row "quib proj object, batch form" bench_rounds_inner tclsh8.6 "$work/quib.tcl"
bench_row "cs2cs (text in, text out)" bench_rounds sh -c \
    "cs2cs -f %.9f +proj=utm +zone=33 +ellps=WGS84 +to +proj=longlat +ellps=WGS84 < $work/points.txt > $work/cs2cs.out"
bench_row "pyproj Transformer (numpy arrays)" bench_rounds_inner /usr/bin/python3 "$work/run_pyproj.py"

# The three agree.
/usr/bin/python3 - "$work" <<'PY' || BENCH_FAILED=1
import sys, numpy as np
w = sys.argv[1]
q = np.array(open(w + "/quib.out").read().split(), dtype=float).reshape(-1, 2)
c = np.loadtxt(w + "/cs2cs.out", usecols=(0, 1))
p = np.loadtxt(w + "/pyproj.out")
d = max(abs(q - c).max(), abs(q - p).max())
print("largest difference from the peers: %.2e degrees" % d)
sys.exit(0 if d < 1e-8 else 1)
PY
bench_finish
