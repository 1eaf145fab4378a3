#!/usr/bin/env bash
# rimage at the script level, side by side with the peers on their inputs
# (PEERS_WORK, default /tmp/peers):
#   - rimage hist -list hist over big4.bsq against gdalinfo -stats -hist;
#   - the bound-image operation "* 2 1" over the 8192 x 8192 float DEM as a
#     file-backed image against numpy on a memory map of the same raw file.
# Figures: wall seconds, CPU seconds and peak resident MB.
#   bench/rimage.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
# One private display for the whole run when there is none.
bench_display
work=${PEERS_WORK:-/tmp/peers}
data=$work/data
mkdir -p "$work/out"
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR="$BUILD/Quib"

measure() {
    local name=$1
    shift
    if ! bench_timed "$@"; then
        printf "%-48s failed\n" "$name"
        return
    fi
    read -r wall cpu rss <<<"$TIMED"
    printf "%-48s %8.3f s %7.2f s cpu %9s MB\n" "$name" "$wall" "$cpu" "$rss"
}

cat > "$work/out/hist.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
rimage configure -file $data/big4.bsq -imgid BSQD -pixel BYTE -rows 8192 -columns 8192 -nbands 4 -offset 0 -block 8192
set t [rimage open @big4]
set h [rimage hist -imgid \$t -list hist]
puts [llength \$h]
exit
TCL
cat > "$work/out/scale.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
rimage configure -file $work/out/dem_quib.raw -imgid BSQD -pixel FLOAT -rows 8192 -columns 8192 -nbands 1 -offset 0 -block 32768
set t [rimage open @dem]
rimage bind -file \$t -obj dem
dem * 2 1
dem unbind
rimage close \$t
exit
TCL
cat > "$work/out/scale.py" <<'PY'
import sys, numpy as np
a = np.memmap(sys.argv[1], dtype=np.float32, mode="r+")
a *= 2
a += 1
a.flush()
PY

cat "$data/big4.bsq" > /dev/null
for ((round = 1; round <= ROUNDS; round++)); do
    echo "round $round"
    measure "rimage hist -list hist, big4.bsq" tclsh "$work/out/hist.tcl"
    measure "gdalinfo -stats -hist big4.bsq" gdalinfo -stats -hist "$data/big4.bsq"
    cp "$data/dem8k_f32.raw" "$work/out/dem_quib.raw"
    cp "$data/dem8k_f32.raw" "$work/out/dem_numpy.raw"
    measure "bound image \"* 2 1\", 8192^2 float file" tclsh "$work/out/scale.tcl"
    measure "numpy memmap a*2+1, same file" /usr/bin/python3 "$work/out/scale.py" "$work/out/dem_numpy.raw"
    cmp -s "$work/out/dem_quib.raw" "$work/out/dem_numpy.raw" && echo "  results identical" || {
        echo "  results differ"
        BENCH_FAILED=1
    }
done
bench_finish
