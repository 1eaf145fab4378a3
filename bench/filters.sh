#!/bin/bash
# Kernel filter, terrain shading and DEM slope on 8192 x 8192 inputs, side by
# side with the peers in one run:
#   - rimage gconv, 3x3 kernel 1 2 1 / 2 4 2 / 1 2 1 normalised, byte image,
#     against GDAL's VRT kernel filter (the peers' conv.vrt) and the
#     single-thread C loop of the peers (floor.c);
#   - rimage gdem LAMBERT (azimuth 135, elevation 45) of the float DEM against
#     gdaldem hillshade and the C loop;
#   - rimage gslope (percent) against gdaldem slope -p.
# Figures: wall and CPU seconds and peak memory, medians of the rounds.
#   bench/filters.sh [--rounds N] [BUILD_DIR]
# Inputs come from the peer workloads (PEERS_WORK, default /tmp/peers:
# data/img8k_u8.raw, data/dem8k_f32.raw and their TIFFs); our programs read
# the headerless .raw files, the peers the TIFFs. Outputs go to BENCH_WORK
# (default /tmp/quib-bench).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
# One private display for the whole run when there is none (the package
# loads Tk).
bench_display
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench}
data=$peers/data
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR=$BUILD/Quib

for tool in gdal_translate gdaldem gcc tclsh /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (gdal-bin, gcc, tcl8.6, time, python3-numpy)" >&2; exit 2; }
done
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build $BUILD first" >&2; exit 2; }
bench_inputs "$data" img8k_u8.raw img8k_u8.tif dem8k_f32.raw dem8k_f32.tif
bench_inputs "$peers" conv.vrt
mkdir -p "$work" || exit 2
gcc -O3 -march=native -ffast-math "$peers/floor.c" -o "$work/floor" -lm || exit 2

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

cat "$data/img8k_u8.raw" "$data/dem8k_f32.raw" "$data/img8k_u8.tif" "$data/dem8k_f32.tif" > /dev/null
printf "%-44s %8s %8s %8s\n" "workload, tool" wall_s cpu_s peak_MB
bench_row "conv quib" bench_rounds tclsh "$work/conv.tcl"
bench_row "conv gdal" bench_rounds gdal_translate -q "$peers/conv.vrt" "$work/conv_gdal.tif"
bench_row "conv floor" bench_rounds "$work/floor" conv "$data/img8k_u8.raw" "$work/conv_floor.raw"
bench_row "hillshade quib" bench_rounds tclsh "$work/hillshade.tcl"
bench_row "hillshade gdal" bench_rounds gdaldem hillshade -q -az 135 -alt 45 "$data/dem8k_f32.tif" "$work/hillshade_gdal.tif"
bench_row "hillshade floor" bench_rounds "$work/floor" hs "$data/dem8k_f32.raw" "$work/hillshade_floor.raw"
bench_row "slope quib" bench_rounds tclsh "$work/slope.tcl"
bench_row "slope gdal" bench_rounds gdaldem slope -q -p "$data/dem8k_f32.tif" "$work/slope_gdal.tif"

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
bench_finish
