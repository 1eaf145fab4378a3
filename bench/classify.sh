#!/usr/bin/env bash
# Classification and clustering of the peers' 4-band 4096 x 4096 byte scene
# (8 spectral classes), side by side in one run:
#   - maximum likelihood into 8 classes: rimage classify -o MAHALANOBIS
#     against GRASS i.maxlik and the vectorised numpy script mlc_numpy.py,
#     all trained on the blocks of train4k_u8.tif;
#   - clustering into 8 classes with skip 2 and at most 10 passes, then every
#     pixel: rimage gisoc against GRASS i.cluster + i.maxlik (i.cluster at
#     sample 12,12: it collapses to one class at 2,2 on this scene).
# Figures: wall and processor seconds and peak MB (median of the rounds),
# and agreement with truth4k_u8.tif (classification: share of right
# pixels; clustering: purity, each class counted for its most frequent true
# class).
# GRASS reads rasters imported into its own database beforehand; ours are
# timed from the TIFF and from a headerless band-sequential copy (made
# once with GDAL), the counterpart of that database. Training statistics
# are made once before the timed runs (i.gensig, rimage gstat) and timed
# apart.
#   bench/classify.sh [--rounds N] [BUILD_DIR]
# Inputs: PEERS_WORK (default /tmp/peers); work files in BENCH_WORK (default
# /tmp/quib-bench/classify).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
# One private display for the whole run when there is none.
bench_display
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench/classify}
data=$peers/data
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR="$BUILD/Quib"

for tool in grass gdal_translate tclsh /usr/bin/python3 /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "missing $tool (grass-core, gdal-bin, tcl8.6, python3-numpy, time, bc)" >&2; exit 2; }
done
bench_inputs "$data" ms4k_u8.tif train4k_u8.tif truth4k_u8.tif
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build $BUILD first" >&2; exit 2; }
mkdir -p "$work/out" && cd "$work" && ln -sfn "$data" data || exit 2

# ------------------------------------------------------------- preparation
[ -f ms4k.bsq ] || gdal_translate -q -of ENVI -co INTERLEAVE=BSQ "$data/ms4k_u8.tif" ms4k.bsq || exit 2
GRASS_MAPSET=$work/grassdb/utm10/PERMANENT
G="grass $GRASS_MAPSET --exec"
if [ ! -d grassdb/utm10 ]; then
    (
        grass -c EPSG:32610 -e grassdb/utm10 &&
            for f in ms4k_u8:ms4k train4k_u8:train4k truth4k_u8:truth4k; do
                $G r.in.gdal -o --o input="$data/${f%%:*}.tif" output="${f##*:}" --q || exit
            done &&
            $G bash -c 'g.region raster=ms4k.1 && r.null map=train4k setnull=0 &&
                i.group group=ms4 subgroup=ms4 input=ms4k.1,ms4k.2,ms4k.3,ms4k.4 --q &&
                i.gensig trainingmap=train4k group=ms4 subgroup=ms4 signaturefile=sig8 --q --o'
    ) >/dev/null 2>&1 || { echo "cannot make the GRASS database in $work/grassdb" >&2; rm -rf grassdb/utm10; exit 2; }
fi

# The scene as rimage opens it: the TIFF, or the headerless copy.
open_scene() {
    case $1 in
    tif) echo "set ms [rimage open $data/ms4k_u8.tif]" ;;
    bsq) echo "rimage configure -file $work/ms4k.bsq -imgid BSQD -pixel BYTE -rows 4096 -columns 4096 -nbands 4 -offset 0 -block 4096
set ms [rimage open @ms4k]" ;;
    esac
}
for src in tif bsq; do
    cat > "out/classify_$src.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
$(open_scene $src)
file delete $work/out/mlc_$src.bsq
rimage classify -in \$ms -out $work/out/mlc_$src.bsq -stat $work/out/sig8.sta -o MAHALANOBIS -tshd 1000 -imgid 1
exit
TCL
    cat > "out/gisoc_$src.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
$(open_scene $src)
file delete $work/out/iso_$src.bsq $work/out/iso_$src.ftr
rimage gisoc -in \$ms -out $work/out/iso_$src.bsq -nc 8 -sk 2 -nr 10 -imgid 1 -f $work/out/iso_$src.ftr
exit
TCL
done
cat > out/gstat.tcl <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
$(open_scene tif)
set train [rimage open $data/train4k_u8.tif]
file delete $work/out/sig8.sta
for {set k 1} {\$k <= 8} {incr k} {
    rimage gstat -in \$ms -out $work/out/sig8.sta -mask \$train -maskid \$k -stat class\$k
}
exit
TCL
cat > out/agree.py <<'PY'
import sys, numpy as np
from osgeo import gdal
truth = gdal.Open("data/truth4k_u8.tif").ReadAsArray()
path, kind, shift = sys.argv[1], sys.argv[2], int(sys.argv[3])
if path.endswith(".bsq"):
    a = np.fromfile(path, np.uint8)[-truth.size:].reshape(truth.shape)
else:
    a = gdal.Open(path).ReadAsArray()
if kind == "classes":
    print("%.5f" % ((a.astype(int) + shift) == truth).mean())
else:
    ct = np.zeros((256, 256), np.int64)
    np.add.at(ct, (a.ravel(), truth.ravel()), 1)
    print("%.5f (%d classes)" % (ct.max(1).sum() / a.size, (ct.sum(1) > 0).sum()))
PY

cat data/ms4k_u8.tif > /dev/null
echo "training statistics (once, not in the figures below)"
ROUNDS=1 bench_row "rimage gstat, 8 classes" bench_rounds tclsh out/gstat.tcl
ROUNDS=1 bench_row "GRASS i.gensig, 8 classes" grass_rounds ms4k.1 i.gensig trainingmap=train4k group=ms4 subgroup=ms4 \
    signaturefile=sig8 --q --o
echo
printf "%-44s %8s %8s %8s\n" "maximum likelihood, 8 classes" wall_s cpu_s peak_MB
bench_row "rimage classify -o MAHALANOBIS (TIFF)" bench_rounds tclsh out/classify_tif.tcl
bench_row "rimage classify -o MAHALANOBIS (BSQ)" bench_rounds tclsh out/classify_bsq.tcl
bench_row "GRASS i.maxlik" grass_rounds ms4k.1 i.maxlik group=ms4 subgroup=ms4 signaturefile=sig8 output=mlc --o --q
bench_row "numpy mlc_numpy.py" bench_rounds /usr/bin/python3 "$peers/mlc_numpy.py"
echo
printf "%-44s %8s %8s %8s\n" "clustering, 8 classes, skip 2, 10 passes" wall_s cpu_s peak_MB
bench_row "rimage gisoc (TIFF)" bench_rounds tclsh out/gisoc_tif.tcl
bench_row "rimage gisoc (BSQ)" bench_rounds tclsh out/gisoc_bsq.tcl
bench_row "GRASS i.cluster (sample 12,12)" grass_rounds ms4k.1 i.cluster group=ms4 subgroup=ms4 signaturefile=clus8 \
    classes=8 sample=12,12 iterations=10 convergence=98 --o --q
bench_row "GRASS i.maxlik of the clusters" grass_rounds ms4k.1 i.maxlik group=ms4 subgroup=ms4 signaturefile=clus8 \
    output=clus --o --q
echo
$G r.out.gdal -f --q --o input=mlc output="$work/out/mlc_grass.tif" type=Byte >/dev/null 2>&1 || true
$G r.out.gdal -f --q --o input=clus output="$work/out/clus_grass.tif" type=Byte >/dev/null 2>&1 || true
echo "agreement with the truth map"
printf "  %-42s %s\n" "rimage classify" "$(/usr/bin/python3 out/agree.py out/mlc_tif.bsq classes 1)"
printf "  %-42s %s\n" "GRASS i.maxlik" "$(/usr/bin/python3 out/agree.py out/mlc_grass.tif classes 0)"
printf "  %-42s %s\n" "numpy mlc_numpy.py" "$(/usr/bin/python3 out/agree.py out/mlc_np.tif classes 0)"
printf "  %-42s %s\n" "rimage gisoc (purity)" "$(/usr/bin/python3 out/agree.py out/iso_tif.bsq clusters 0)"
printf "  %-42s %s\n" "GRASS i.cluster + i.maxlik (purity)" "$(/usr/bin/python3 out/agree.py out/clus_grass.tif clusters 0)"
bench_finish
