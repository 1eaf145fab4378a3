#!/usr/bin/env bash
# Polynomial rectification side by side with the peer on its inputs
# (PEERS_WORK, default /tmp/peers): the 8192 x 8192 byte image warped by the
# order-2 polynomial of the 16 GCPs in data/gcps.txt, bilinear, into an
# 8192 x 8192 grid:
#   - calc geocalc -order 2 (map coordinates -> input map coordinates), then
#     rimage georef -ov Y -rs BI into a native file with the peer's grid;
#   - gdalwarp -order 2 -r bilinear -ts 8192 8192 on the same GCPs (the
#     command of peers.sh).
# Figures: wall and CPU seconds and peak resident MB (medians of the
# rounds); then how far the outputs differ (share of pixels within one grey
# level). The peer's default bilinear widens its kernel when the output
# pixels are larger than the input's (here by 6 %), so it is also run as
# plain bilinear (-wo XSCALE=1 -wo YSCALE=1), the operation georef performs.
#   bench/georef.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
# One private display for the whole run when there is none.
bench_display
work=${PEERS_WORK:-/tmp/peers}
data=$work/data
out=$work/out
mkdir -p "$out" || exit 2
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR="$BUILD/Quib"
bench_inputs "$data" img8k_u8.tif gcps.txt
[ -f "$QUIB_PKG_DIR/pkgIndex.tcl" ] || { echo "build $BUILD first" >&2; exit 2; }

vrt=$out/img8k_gcp.vrt
peer=$out/warp_bi.tif
plain=$out/warp_bi_plain.tif
# shellcheck disable=SC2046
gdal_translate -q -of VRT -a_srs EPSG:32610 $(cat "$data/gcps.txt") "$data/img8k_u8.tif" "$vrt" || exit 2
gdalwarp -q -overwrite -order 2 -r bilinear -ts 8192 8192 "$vrt" "$peer" || exit 2
# The peer's output grid: upper-left corner and pixel size.
read -r ulx gdx uly gdy < <(/usr/bin/python3 -c "
from osgeo import gdal
g = gdal.Open('$peer').GetGeoTransform()
print('%.17g %.17g %.17g %.17g' % (g[0], g[1], g[3], g[5]))")
[ -n "${gdy:-}" ] || { echo "cannot read the grid of $peer" >&2; exit 2; }

cat > "$out/georef.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
file delete $out/georef.bsq
set in [rimage open $data/img8k_u8.tif]
foreach o {x0 y0 dx dy} {set \$o [lindex [rimage configure \$in -\$o] end]}
# GCP: map position of the output grid -> map position on the input, from
# the peer's pixel/line (pixel corners) through the input's georeference.
set f [open $data/gcps.txt]
set words [read \$f]
close \$f
set gcps {}
set id 0
foreach {flag p l e n} \$words {
    lappend gcps [list 1 [incr id] \$e \$n [expr {\$x0 + \$dx * (\$p - 0.5)}] [expr {\$y0 - \$dy * (\$l - 0.5)}]]
}
calc geocalc -order 2 -data \$gcps -file $out/georef.grd
rimage configure -file $out/georef.bsq -imgid BSQ -pixel BYTE -rows 8192 -columns 8192 -nbands 1 \
    -mapid UTM -x0 [expr {$ulx + $gdx / 2.0}] -y0 [expr {$uly + $gdy / 2.0}] -dx $gdx -dy [expr {-($gdy)}]
rimage create 1
rimage georef -in \$in -out $out/georef.bsq -p $out/georef.grd -ov Y -rs BI
exit
TCL

cat > "$out/georef_cmp.py" <<'PY'
import sys
import numpy as np
from osgeo import gdal
ours = np.fromfile(sys.argv[1], dtype=np.uint8, offset=1152).reshape(8192, 8192)
peer = gdal.Open(sys.argv[2]).ReadAsArray()
d = np.abs(ours.astype(np.int16) - peer.astype(np.int16))
print("  within one grey level: %.4f %%, differing by more: %d pixels, largest difference %d"
      % (100.0 * (d <= 1).mean(), int((d > 1).sum()), int(d.max())))
PY

cat "$data/img8k_u8.tif" > /dev/null
printf "%-44s %8s %8s %8s\n" "order-2 warp, bilinear, 8192^2 byte" wall_s cpu_s peak_MB
bench_row "geocalc + rimage georef -ov Y -rs BI" bench_rounds tclsh "$out/georef.tcl"
bench_row "gdalwarp -order 2 -r bilinear -ts 8192 8192" bench_rounds \
    gdalwarp -q -overwrite -order 2 -r bilinear -ts 8192 8192 "$vrt" "$peer"
bench_row "the same, plain bilinear (XSCALE=1 YSCALE=1)" bench_rounds \
    gdalwarp -q -overwrite -wo XSCALE=1 -wo YSCALE=1 -order 2 -r bilinear -ts 8192 8192 "$vrt" "$plain"
echo "against gdalwarp -order 2 -r bilinear:"
/usr/bin/python3 "$out/georef_cmp.py" "$out/georef.bsq" "$peer" || BENCH_FAILED=1
echo "against plain bilinear:"
/usr/bin/python3 "$out/georef_cmp.py" "$out/georef.bsq" "$plain" || BENCH_FAILED=1
# The peer approximates the mapping between exact evaluations (-et 0.125
# pixel by default); exactly evaluated, plain bilinear:
gdalwarp -q -overwrite -et 0 -wo XSCALE=1 -wo YSCALE=1 -order 2 -r bilinear -ts 8192 8192 "$vrt" "$plain" || BENCH_FAILED=1
echo "against plain bilinear with the mapping evaluated at every pixel (-et 0):"
/usr/bin/python3 "$out/georef_cmp.py" "$out/georef.bsq" "$plain" || BENCH_FAILED=1
bench_finish
