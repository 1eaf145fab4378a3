#!/bin/bash
# Decoding 8192x8192 files: TIFF with LZW and with Deflate (both with the
# horizontal predictor), uncompressed strip TIFF, JPEG and GIF. Our line
# reads (every line through the cache) against GDAL (gdalinfo -checksum)
# and libvips (vips avg), decode only, side by side in one run: wall and
# CPU seconds and peak memory, medians of the rounds, and our wall time as
# a share of the faster peer's.
#   bench/formats.sh [--rounds N] [BUILD_DIR]
# Inputs come from the peer workloads (PEERS_WORK, default /tmp/peers:
# data/img8k_u8.tif); the files are made from it once into BENCH_WORK
# (default /tmp/quib-bench) with GDAL.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench}
src=$peers/data/img8k_u8.tif
export GDAL_PAM_ENABLED=NO

for tool in gdal_translate gdalinfo vips bc /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (gdal-bin, libvips-tools, bc, time)" >&2; exit 2; }
done
bench_inputs "$peers/data" img8k_u8.tif
mkdir -p "$work" && cd "$work" || exit 2
make() {
    [ -f "$1" ] || gdal_translate -q "${@:2}" "$src" "$1" || { echo "cannot make $1" >&2; exit 2; }
}
make img8k_lzw.tif -co COMPRESS=LZW -co PREDICTOR=2
make img8k_zip.tif -co COMPRESS=DEFLATE -co PREDICTOR=2
make img8k_strip.tif -co TILED=NO -co COMPRESS=NONE
make img8k.jpg -of JPEG -co QUALITY=90
make img8k.gif -of GIF

printf "%-16s %-5s %8s %8s %8s %12s\n" file tool wall_s cpu_s peak_MB quib/faster
for f in img8k_lzw.tif img8k_zip.tif img8k_strip.tif img8k.jpg img8k.gif; do
    declare -A wall=()
    for tool in quib gdal vips; do
        case $tool in
        quib) bench_rounds "$BUILD/bench/quibbench" lines "$f" ;;
        gdal) bench_rounds gdalinfo -checksum "$f" ;;
        vips) bench_rounds vips avg "$f" ;;
        esac
        if [ "$RESULT" = failed ]; then
            printf "%-16s %-5s %8s %8s %8s\n" "$f" "$tool" failed - -
            continue
        fi
        read -r w c p <<<"$RESULT"
        wall[$tool]=$w
        share=
        if [ "$tool" = vips ] && [ -n "${wall[quib]:-}" ] && [ -n "${wall[gdal]:-}" ]; then
            faster=$(printf "%s\n%s\n" "${wall[gdal]}" "$w" | sort -n | head -1)
            share=$(echo "${wall[quib]} / $faster" | bc -l | xargs printf "%.2f")
        fi
        printf "%-16s %-5s %8s %8s %8s %12s\n" "$f" "$tool" "$w" "$c" "$p" "$share"
    done
    unset wall
done
bench_finish
