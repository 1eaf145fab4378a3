#!/bin/bash
# Kernel filter, terrain shading and DEM slope on 8192 x 8192 inputs, side by
# side with the peers in one run, wall time and peak memory (median of
# rounds):
#   - rimage gconv, 3x3 kernel 1 2 1 / 2 4 2 / 1 2 1 normalised, byte image,
#     against GDAL's VRT kernel filter (the peers' conv.vrt) and the
#     single-thread C loop of the peers (floor.c);
#   - rimage gdem LAMBERT (azimuth 135, elevation 45) of the float DEM against
#     gdaldem hillshade and the C loop;
#   - rimage gslope (percent) against gdaldem slope -p.
#   bench/filters.sh [rounds]
# Inputs come from the peer workloads (PEERS_WORK, default /tmp/peers:
# data/img8k_u8.raw, data/dem8k_f32.raw and their TIFFs); our programs read
# the headerless .raw files, the peers the TIFFs. Outputs go to BENCH_WORK
# (default /tmp/quib-bench). QUIB_BUILD names our build directory (default
# build/ beside this script).
set -euo pipefail
# One private display for the whole run when there is none (the package
# loads Tk).
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/../tools/xvfb-run.sh" "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench}
build=$(cd "${QUIB_BUILD:-$here/../build}" && pwd)
if [ $# -gt 1 ] || { [ $# -eq 1 ] && ! [[ $1 =~ ^[1-9][0-9]*$ ]]; }; then
    echo "usage: $0 [rounds]" >&2
    exit 2
fi
rounds=${1:-3}
data=$peers/data
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR=$build/Quib

for tool in gdal_translate gdaldem gcc tclsh /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (gdal-bin, gcc, tcl8.6, time, python3-numpy)" >&2; exit 1; }
done
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build $build first" >&2; exit 1; }
for f in img8k_u8.raw img8k_u8.tif dem8k_f32.raw dem8k_f32.tif; do
    [ -f "$data/$f" ] || { echo "missing $data/$f: make the peer inputs first (see the peers README)" >&2; exit 1; }
done
[ -f "$peers/conv.vrt" ] || { echo "missing $peers/conv.vrt" >&2; exit 1; }
mkdir -p "$work"
gcc -O3 -march=native -ffast-math "$peers/floor.c" -o "$work/floor" -lm

# Our runs: one script per workload over the headerless inputs.
program() {
    local name=$1 input=$2 pixel=$3 block=$4 command=$5
    cat > "$work/$name.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
rimage configure -file $data/$input -imgid BSQD -pixel $pixel -rows 8192 -columns 8192 -nbands 1 -offset 0 \\
    -block $block -dx 30 -dy 30 -imgtype ELEVATION
set t [rimage open @[file rootname $input]]
file delete $work/${name}_quib.raw
$command
exit
TCL
}
program conv img8k_u8.raw BYTE 8192 \
    "rimage gconv -in \$t -out $work/conv_quib.raw -kn {@2D 3 3 1 2 1 2 4 2 1 2 1} -norm yes"
program hillshade dem8k_f32.raw FLOAT 32768 "rimage gdem -dem \$t -shade $work/hillshade_quib.raw -az 135 -va 45"
program slope dem8k_f32.raw FLOAT 32768 "rimage gslope -in \$t -out $work/slope_quib.raw -scale 100"

# shellcheck source=timing.sh
source "$here/timing.sh"

run() {
    local tool=$1
    case $tool in
    conv-quib) timed tclsh "$work/conv.tcl" ;;
    conv-gdal) (cd "$peers" && timed gdal_translate -q conv.vrt "$work/conv_gdal.tif") ;;
    conv-floor) timed "$work/floor" conv "$data/img8k_u8.raw" "$work/conv_floor.raw" ;;
    hillshade-quib) timed tclsh "$work/hillshade.tcl" ;;
    hillshade-gdal) timed gdaldem hillshade -q -az 135 -alt 45 "$data/dem8k_f32.tif" "$work/hillshade_gdal.tif" ;;
    hillshade-floor) timed "$work/floor" hs "$data/dem8k_f32.raw" "$work/hillshade_floor.raw" ;;
    slope-quib) timed tclsh "$work/slope.tcl" ;;
    slope-gdal) timed gdaldem slope -q -p "$data/dem8k_f32.tif" "$work/slope_gdal.tif" ;;
    esac
}

cat "$data/img8k_u8.raw" "$data/dem8k_f32.raw" "$data/img8k_u8.tif" "$data/dem8k_f32.tif" > /dev/null
failures=0
printf "%-10s %-6s %8s %8s\n" workload tool wall_s peak_MB
for workload in conv hillshade slope; do
    for tool in quib gdal floor; do
        [ "$workload-$tool" = slope-floor ] && continue
        walls=() peaks=()
        for ((r = 0; r < rounds; r++)); do
            res=$(run "$workload-$tool")
            [ "$res" = failed ] && break
            walls+=("${res% *}")
            peaks+=("${res#* }")
        done
        if [ ${#walls[@]} -lt "$rounds" ]; then
            printf "%-10s %-6s %8s %8s\n" "$workload" "$tool" failed -
            failures=$((failures + 1))
        else
            printf "%-10s %-6s %8s %8s\n" "$workload" "$tool" "$(printf "%s\n" "${walls[@]}" | median)" \
                "$(printf "%s\n" "${peaks[@]}" | median)"
        fi
    done
done

# The same work: our convolution against GDAL's, sample for sample.
if [ -f "$work/conv_quib.raw" ] && [ -f "$work/conv_gdal.tif" ]; then
    /usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
from osgeo import gdal
work = sys.argv[1]
ours = np.fromfile(work + "/conv_quib.raw", dtype=np.uint8).reshape(8192, 8192)
theirs = gdal.Open(work + "/conv_gdal.tif").ReadAsArray()
print("conv: %d samples differ from GDAL's" % np.count_nonzero(ours != theirs))
PY
fi
rm -f "$work"/*_quib.raw "$work"/*_gdal.tif "$work"/*_floor.raw
[ "$failures" -eq 0 ]
