#!/bin/bash
# Rectification of a frame-camera image onto a map grid over a DEM, side by
# side with the peer in one run: camera rectify of a 4096 x 4096 byte camera
# image onto the 8192 x 8192 grid of the 30 m float DEM (heights from the
# DEM, bilinear), against gdalwarp's order-2 polynomial warp with bilinear
# resampling to an output of the same size (the peers' GCP warp). Figures:
# wall seconds, CPU seconds and peak resident MB (medians of the rounds),
# the load of the machine, and the package alone (loaded, nothing done) as
# the memory floor. A sample of our output is checked against an
# independent numpy computation of the same mapping.
#   bench/sensor.sh [--rounds N] [BUILD_DIR]
# Inputs come from the peer workloads (PEERS_WORK, default /tmp/peers:
# data/dem8k_f32.raw, data/img8k_u8.raw, data/img8k_u8.tif, data/gcps.txt);
# the camera image is the first 4096 rows and columns of img8k_u8. Outputs go
# to BENCH_WORK (default /tmp/quib-bench).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench_display
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench}
data=$peers/data
export GDAL_PAM_ENABLED=NO QUIB_PKG_DIR=$BUILD/Quib

for tool in gdal_translate gdalwarp tclsh /usr/bin/time /usr/bin/python3 bc; do
    command -v "$tool" >/dev/null || { echo "missing $tool (gdal-bin, tcl8.6, time, python3-numpy, bc)" >&2; exit 2; }
done
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build $BUILD first" >&2; exit 2; }
bench_inputs "$data" dem8k_f32.raw img8k_u8.raw img8k_u8.tif gcps.txt
mkdir -p "$work" || exit 2

# The camera image, and the peer's GCP source (as peers.sh makes it).
/usr/bin/python3 - "$data/img8k_u8.raw" "$work/cam4k_u8.raw" <<'PY' || exit 2
import sys
import numpy as np
a = np.memmap(sys.argv[1], dtype=np.uint8, mode="r", shape=(8192, 8192))
np.ascontiguousarray(a[:4096, :4096]).tofile(sys.argv[2])
PY
# shellcheck disable=SC2046
(cd "$peers" && gdal_translate -q -of VRT -a_srs EPSG:32610 $(cat "$data/gcps.txt") "$data/img8k_u8.tif" \
    "$work/img8k_gcp.vrt") || exit 2

# The camera: 500 km up over the middle of the grid, 55 m pixels, turned 12
# degrees and tilted a little, so that its frame covers most of the grid.
camera="-f 100 -dx 0.011 -dy 0.011 -xc 2047.5 -yc 2047.5 -x 622880 -y 4077120 -z 500000 -az 12 -ax 2 -ay 1 -mapid UTM"
cat > "$work/rectify.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
rimage configure -file $data/dem8k_f32.raw -imgid BSQD -pixel FLOAT -rows 8192 -columns 8192 -nbands 1 -offset 0 \\
    -block 32768 -x0 500000 -y0 4200000 -dx 30 -dy 30 -mapid UTM -imgtype ELEVATION
set dem [rimage open @dem8k_f32]
rimage configure -file $work/cam4k_u8.raw -imgid BSQD -pixel BYTE -rows 4096 -columns 4096 -nbands 1 -offset 0 \\
    -block 4096 -x0 0 -y0 0 -dx 1 -dy 1 -mapid GRID -imgtype GENERAL
set img [rimage open @cam4k_u8]
file delete $work/rectify_quib.bsq
rimage configure -file $work/rectify_quib.bsq -imgid BSQ -pixel BYTE -rows 8192 -columns 8192 -nbands 1 \\
    -x0 500000 -y0 4200000 -dx 30 -dy 30 -mapid UTM -imgtype GENERAL
rimage create
set out [rimage open $work/rectify_quib.bsq]
camera.create c $camera
c rectify \$img \$out \$dem
rimage close \$out
exit
TCL
cat > "$work/idle.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
exit
TCL

cat "$data/dem8k_f32.raw" "$data/img8k_u8.tif" "$work/cam4k_u8.raw" > /dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-14s %8s %8s %8s %14s\n" run wall_s cpu_s peak_MB ns/out_pixel
for name in rectify-quib warp-gdal idle-quib; do
    case $name in
    rectify-quib) bench_rounds tclsh "$work/rectify.tcl" ;;
    warp-gdal) bench_rounds gdalwarp -q -overwrite -order 2 -r bilinear -ts 8192 8192 "$work/img8k_gcp.vrt" \
        "$work/warp_gdal.tif" ;;
    idle-quib) bench_rounds tclsh "$work/idle.tcl" ;;
    esac
    if [ "$RESULT" = failed ]; then
        printf "%-14s %8s\n" "$name" failed
        continue
    fi
    read -r w c p <<<"$RESULT"
    per=$(echo "$w * 1000000000 / (8192 * 8192)" | bc -l)
    [ "$name" = idle-quib ] && per=0
    printf "%-14s %8s %8s %8s %14.1f\n" "$name" "$w" "$c" "$p" "$per"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Our output against numpy on a sample of pixels: the same collinearity
# mapping with the DEM's heights, bilinear over the camera image.
if [ "$BENCH_FAILED" = 0 ]; then
    /usr/bin/python3 - "$work" "$data/dem8k_f32.raw" $camera <<'PY' || BENCH_FAILED=1
import sys
import numpy as np
work, dem_path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
o = {args[i]: float(args[i + 1]) for i in range(0, len(args), 2) if args[i] != "-mapid"}
out = np.memmap(work + "/rectify_quib.bsq", dtype=np.uint8, mode="r")[-8192 * 8192:].reshape(8192, 8192)
dem = np.memmap(dem_path, dtype=np.float32, mode="r", shape=(8192, 8192))
cam = np.fromfile(work + "/cam4k_u8.raw", dtype=np.uint8).reshape(4096, 4096).astype(np.float64)
def rot(axis, a):
    c, s = np.cos(np.radians(a)), np.sin(np.radians(a))
    return {"x": np.array([[1, 0, 0], [0, c, s], [0, -s, c]]), "y": np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]]),
            "z": np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])}[axis]
M = rot("y", o["-ay"]) @ rot("x", o["-ax"]) @ rot("z", o["-az"])   # ZXY
rng = np.random.default_rng(1)
r, c = rng.integers(0, 8192, 20000), rng.integers(0, 8192, 20000)
P = np.stack([500000 + 30.0 * c, 4200000 - 30.0 * r, dem[r, c].astype(np.float64)])
w = M @ (P - np.array([[o["-x"]], [o["-y"]], [o["-z"]]]))
col = o["-xc"] - o["-f"] * w[0] / w[2] / o["-dx"]
row = o["-yc"] + o["-f"] * w[1] / w[2] / o["-dy"]
inside = (col >= 1) & (col < 4094) & (row >= 1) & (row < 4094)
i0, j0 = col[inside].astype(int), row[inside].astype(int)
fx, fy = col[inside] - i0, row[inside] - j0
want = ((1 - fx) * (1 - fy) * cam[j0, i0] + (1 - fx) * fy * cam[j0 + 1, i0] + (1 - fy) * fx * cam[j0, i0 + 1]
        + fx * fy * cam[j0 + 1, i0 + 1])
diff = np.abs(out[r[inside], c[inside]].astype(np.float64) - np.floor(want + 0.5))
print("check: %d sampled pixels inside the frame, %d differ by more than 1 (largest %.0f)"
      % (inside.sum(), (diff > 1).sum(), diff.max()))
sys.exit(1 if (diff > 1).sum() else 0)
PY
fi
rm -f "$work/rectify_quib.bsq" "$work/warp_gdal.tif"
bench_finish
