#!/usr/bin/env bash
# Fourier transform and principal components side by side with the peers
# (PEERS_WORK, default /tmp/peers), each a whole process from its input to
# its output:
#   - the forward 2-D transform of fft4k_f32.tif (4096 x 4096 float): rimage
#     gfftrans into an FFT file, against scipy.fft on one worker (fft_py.py,
#     which writes a complex64 file) and the FFTW reference fftw_ref.c
#     (estimate plan, one thread, in place, from a raw copy of the band; it
#     writes nothing);
#   - the principal components of ms4k_u8.tif (4 bands of 4096 x 4096
#     bytes) as float images: rimage gstat, egv and trans -o PC in one
#     script, against numpy (pca_py.py) and GRASS i.pca (rescale=0,0, float
#     output; the import into its database is made once and not timed).
# Figures: wall and processor seconds and peak MB (medians of the rounds),
# the machine's load before and after (other work slows the wall time; the
# processor time is the steadier figure), and how far our results lie from
# the peers'.
#   bench/transforms.sh [--rounds N] [BUILD_DIR]
# Work files in BENCH_WORK (default /tmp/quib-bench/transforms).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench/transforms}
data=$peers/data
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR="$BUILD/Quib"

for tool in grass gcc tclsh /usr/bin/python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (grass-core, gcc, tcl8.6, python3-scipy, time)" >&2; exit 2; }
done
bench_inputs "$data" fft4k_f32.tif ms4k_u8.tif
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build $BUILD first" >&2; exit 2; }
mkdir -p "$work/out" && cd "$work" && ln -sfn "$data" data || exit 2

# ------------------------------------------------------------- preparation
gcc -O2 "$peers/fftw_ref.c" -o fftw_ref -lfftw3f -lm || exit 2
[ -f out/fft4k.f32 ] || /usr/bin/python3 -c \
    "from osgeo import gdal; gdal.Open('data/fft4k_f32.tif').ReadAsArray().tofile('out/fft4k.f32')" || exit 2
GRASS_MAPSET=$work/grassdb/utm10/PERMANENT
if [ ! -d grassdb/utm10 ]; then
    { grass -c EPSG:32610 -e grassdb/utm10 &&
        grass "$GRASS_MAPSET" --exec r.in.gdal -o --o input="$data/ms4k_u8.tif" output=ms4k --q; } >/dev/null 2>&1 ||
        { echo "cannot make the GRASS database in $work/grassdb" >&2; rm -rf grassdb/utm10; exit 2; }
fi
cat > out/fft.tcl <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
file delete $work/out/fft_quib.fft
rimage gfftrans -in $data/fft4k_f32.tif -out $work/out/fft_quib.fft
exit
TCL
cat > out/pca.tcl <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
file delete $work/out/pca.sta $work/out/pca.egv $work/out/pca_quib.bsq
set ms [rimage open $data/ms4k_u8.tif]
rimage gstat -in \$ms -out $work/out/pca.sta -stat all
rimage egv -in $work/out/pca.sta -out $work/out/pca.egv -stat all
rimage trans -in \$ms -out $work/out/pca_quib.bsq -ev $work/out/pca.egv -imgid BSQ -pixel FLOAT
exit
TCL
cat > out/agree.py <<'PY'
import sys, numpy as np
if sys.argv[1] == "fft":
    n = 4096
    ours = np.fromfile("out/fft_quib.fft", np.complex64, offset=1024).reshape(n, n)
    scipy = np.fromfile("out/fft_scipy.c64", np.complex64, offset=1024).reshape(n, n)
    # Ours is exp(+2 pi i jk/n) with the zero frequency in the middle.
    want = np.fft.fftshift(np.conj(scipy))
    print("largest difference / largest magnitude %.2e" % (np.abs(ours - want).max() / np.abs(want).max()))
else:
    ours = np.fromfile("out/pca_quib.bsq", np.float32, offset=1152).reshape(4, -1)
    numpy = np.fromfile("out/pca_np.f32", np.float32).reshape(4, -1)
    d = [min(np.abs(ours[k] - numpy[k]).max(), np.abs(ours[k] + numpy[k]).max()) for k in range(4)]
    print("largest difference per component (up to sign): " + " ".join("%.1e" % x for x in d))
PY

cat data/fft4k_f32.tif data/ms4k_u8.tif out/fft4k.f32 > /dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf "%-44s %8s %8s %8s\n" "forward FFT, 4096 x 4096 float" wall_s cpu_s peak_MB
bench_row "rimage gfftrans (TIFF to FFT file)" bench_rounds env -u DISPLAY tclsh out/fft.tcl
bench_row "scipy.fft, 1 worker (fft_py.py)" bench_rounds /usr/bin/python3 "$peers/fft_py.py" scipy 1
bench_row "FFTW estimate, 1 thread (fftw_ref)" bench_rounds ./fftw_ref e
echo
printf "%-44s %8s %8s %8s\n" "principal components, 4 x 4096 x 4096 bytes" wall_s cpu_s peak_MB
bench_row "rimage gstat + egv + trans -o PC" bench_rounds env -u DISPLAY tclsh out/pca.tcl
bench_row "numpy (pca_py.py)" bench_rounds /usr/bin/python3 "$peers/pca_py.py"
bench_row "GRASS i.pca (rescale=0,0)" grass_rounds ms4k.1 i.pca input=ms4k.1,ms4k.2,ms4k.3,ms4k.4 output=pca \
    rescale=0,0 --o --q
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "agreement"
printf "  %-42s %s\n" "gfftrans against scipy.fft" "$(/usr/bin/python3 out/agree.py fft)"
printf "  %-42s %s\n" "trans -o PC against numpy" "$(/usr/bin/python3 out/agree.py pca)"
bench_finish
