#!/usr/bin/env bash
# The image-preparation programs against the peer tools on the peer inputs,
# side by side in one run:
#   - rimage calc -f nratio (bands 4 and 3 to float) over big4_pix.tif, and
#     over the band-sequential big4.bsq, against ndvi_py.py (numpy) and
#     gdal_calc.py;
#   - rimage resample -rsp BI onto the same 8192 x 8192 grid shifted by a
#     third of a pixel against gdalwarp -r bilinear;
#   - rimage rotate -dir RIGHT against vips rot d90;
#   - rimage gsfzoom -s 2 (cubic) of a 4096 x 4096 crop against
#     gdal_translate -outsize 200% 200% -r cubic.
# Figures: wall and CPU seconds and peak MB, medians of the rounds.
#   bench/prep.sh [--rounds N] [BUILD_DIR]
# PEERS_WORK names the peer workloads (default /tmp/peers), BENCH_WORK our
# scratch (default /tmp/quib-bench). Fails when any run fails.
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
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR="$BUILD/Quib"
py=/usr/bin/python3

for tool in gdal_translate gdalwarp gdal_calc.py vips tclsh /usr/bin/time $py; do
    command -v "$tool" >/dev/null || { echo "missing $tool (gdal-bin, python3-gdal, libvips-tools, tcl, time)" >&2; exit 2; }
done
bench_inputs "$data" big4_pix.tif big4.bsq img8k_u8.tif
[ -f "$QUIB_PKG_DIR/pkgIndex.tcl" ] || { echo "build $QUIB_PKG_DIR first" >&2; exit 2; }
mkdir -p "$work/out" && cd "$work" || exit 2
[ -f crop4k.tif ] || gdal_translate -q -srcwin 0 0 4096 4096 "$data/img8k_u8.tif" crop4k.tif || exit 2
[ -f crop4k.raw ] || gdal_translate -q -of ENVI crop4k.tif crop4k.raw || exit 2

# One Tcl script per workload; each removes its output of the run before
# (the files matching OUTPUT) and makes it anew.
script() {  # name, output, body
    local clean=
    [ -z "$2" ] || clean="file delete {*}[glob -nocomplain $work/$2]"
    cat > "$work/$1.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
$clean
$3
exit
TCL
}
script ndvi_tif "out/ndvi.*" "rimage calc -in $data/big4_pix.tif -out $work/out/ndvi.bsq -f nratio -b 4,3 -imgid BSQ -pixel FLOAT -nbands 1"
script ndvi_bsq "out/ndvi.*" "rimage configure -file $data/big4.bsq -imgid BSQD -pixel BYTE -rows 8192 -columns 8192 -nbands 4 -offset 0 -block 8192
rimage open @big4
rimage calc -in big4 -out $work/out/ndvi.bsq -f nratio -b 4,3 -imgid BSQ -pixel FLOAT -nbands 1"
script shift out/shift.tif "set in [rimage open $data/img8k_u8.tif]
rimage configure -file $work/out/shift.tif -imgid GEOTIFF -pixel BYTE -rows 8192 -columns 8192 -nbands 1 \\
    -mapid [rimage cget \$in -mapid] -x0 500010 -y0 4199990 -dx 30 -dy 30
rimage create 1
rimage resample -in \$in -out $work/out/shift.tif -rsp BI"
script startup "" ""
script rotate out/rot.tif "rimage rotate -in $data/img8k_u8.tif -out $work/out/rot.tif -dir RIGHT"
script zoom out/zoom.tif "rimage gsfzoom -in $work/crop4k.tif -out $work/out/zoom.tif -s 2 -rs CC"
# The same on headerless raw copies of the inputs into native files, so
# that the figures show the programs apart from the TIFF coding.
raw8k="rimage configure -file $data/img8k_u8.raw -imgid BSQD -pixel BYTE -rows 8192 -columns 8192 -nbands 1 -offset 0 \\
    -block 8192 -x0 500000 -y0 4200000 -dx 30 -dy 30
rimage open @img"
script shift_raw out/shift.bsq "$raw8k
rimage configure -file $work/out/shift.bsq -imgid BSQ -x0 500010 -y0 4199990
rimage create 1
rimage resample -in img -out $work/out/shift.bsq -rsp BI"
script rotate_raw out/rot.bsq "$raw8k
rimage rotate -in img -out $work/out/rot.bsq -dir RIGHT"
script zoom_raw out/zoom.bsq "rimage configure -file $work/crop4k.raw -imgid BSQD -pixel BYTE -rows 4096 -columns 4096 -nbands 1 -offset 0 \\
    -block 4096
rimage open @crop
rimage gsfzoom -in crop -out $work/out/zoom.bsq -s 2 -rs CC"

cat "$data/big4_pix.tif" "$data/big4.bsq" "$data/img8k_u8.tif" > /dev/null
printf "%-44s %8s %8s %8s\n" workload wall_s cpu_s peak_MB
# What every rimage figure below includes: Tcl, Tk and the package loading.
bench_row "tclsh: package require Quib alone" bench_rounds tclsh startup.tcl
echo "normalised ratio of bands 4 and 3 to float, 8192^2"
bench_row "  rimage calc -f nratio (big4_pix.tif)" bench_rounds tclsh ndvi_tif.tcl
bench_row "  rimage calc -f nratio (big4.bsq)" bench_rounds tclsh ndvi_bsq.tcl
bench_row "  ndvi_py.py (numpy)" bench_rounds bash -c "cd '$peers' && $py ndvi_py.py"
bench_row "  gdal_calc.py" bench_rounds gdal_calc.py --quiet --overwrite -A "$data/big4_pix.tif" --A_band=4 \
    -B "$data/big4_pix.tif" --B_band=3 --type=Float32 --outfile=out/ndvi_calc.tif \
    --calc="(A.astype(float32)-B)/numpy.where(A.astype(float32)+B==0,1e-30,A.astype(float32)+B)"
echo "bilinear onto the grid shifted by 1/3 pixel, 8192^2 byte"
bench_row "  rimage resample -rsp BI (TIFF)" bench_rounds tclsh shift.tcl
bench_row "  rimage resample -rsp BI (raw, BSQ)" bench_rounds tclsh shift_raw.tcl
bench_row "  gdalwarp -r bilinear" bench_rounds gdalwarp -q -overwrite -te 500010 3954230 745770 4199990 \
    -tr 30 30 -r bilinear "$data/img8k_u8.tif" out/shift_gdal.tif
echo "quarter turn clockwise, 8192^2 byte"
bench_row "  rimage rotate -dir RIGHT (TIFF)" bench_rounds tclsh rotate.tcl
bench_row "  rimage rotate -dir RIGHT (raw, BSQ)" bench_rounds tclsh rotate_raw.tcl
bench_row "  vips rot d90" bench_rounds vips rot "$data/img8k_u8.tif" out/rot_vips.tif d90
echo "2x cubic magnification of a 4096^2 byte crop"
bench_row "  rimage gsfzoom -s 2 -rs CC (TIFF)" bench_rounds tclsh zoom.tcl
bench_row "  rimage gsfzoom -s 2 -rs CC (raw, BSQ)" bench_rounds tclsh zoom_raw.tcl
bench_row "  gdal_translate -outsize 200% -r cubic" bench_rounds gdal_translate -q -outsize 200% 200% -r cubic \
    crop4k.tif out/zoom_gdal.tif

# The results themselves: the turn equals vips's; the shifted grid equals
# GDAL's within one grey level.
$py - <<'PY' || BENCH_FAILED=1
import numpy as np
from osgeo import gdal
def read(p):
    return gdal.Open(p).ReadAsArray().astype(np.int32)
turn = "identical" if np.array_equal(read("out/rot.tif"), read("out/rot_vips.tif")) else "DIFFERENT"
d = np.abs(read("out/shift.tif") - read("out/shift_gdal.tif"))
print("check: rotate vs vips %s; resample vs gdalwarp: max difference %d" % (turn, d.max()))
if turn != "identical" or d.max() > 1:
    raise SystemExit(1)
PY
bench_finish
