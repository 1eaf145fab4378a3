#!/bin/bash
# Decoding 8192x8192 GIF, JPEG and uncompressed strip TIFF files: our line
# reads against GDAL (to ENVI) and libvips (to its own format), side by
# side in one run, wall time and peak memory (median of rounds).
#   bench/formats.sh [rounds]
# Inputs come from the peer workloads (PEERS_WORK, default /tmp/peers:
# data/img8k_u8.tif); the three files are made from it once into
# BENCH_WORK (default /tmp/quib-bench) with GDAL. QUIB_BUILD names our
# build directory (default build/ beside this script).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench}
build=${QUIB_BUILD:-$here/../build}
rounds=${1:-3}
bench=$build/bench/quibbench
src=$peers/data/img8k_u8.tif
export GDAL_PAM_ENABLED=NO

for tool in gdal_translate vips /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (gdal-bin, libvips-tools, time)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
[ -f "$src" ] || { echo "missing $src: make the peer inputs first (see the peers README)" >&2; exit 1; }
mkdir -p "$work"
cd "$work"
[ -f img8k.gif ] || gdal_translate -q -of GIF "$src" img8k.gif
[ -f img8k.jpg ] || gdal_translate -q -of JPEG -co QUALITY=90 "$src" img8k.jpg
[ -f img8k_strip.tif ] || gdal_translate -q -co TILED=NO -co COMPRESS=NONE "$src" img8k_strip.tif

# shellcheck source=timing.sh
source "$here/timing.sh"

files=(img8k.gif img8k.jpg)
if "$bench" lines img8k_strip.tif >/dev/null 2>&1; then
    files+=(img8k_strip.tif)
else
    echo "TIFF: skipped (this build does not open TIFF files yet)"
fi

printf "%-16s %-6s %8s %8s\n" file tool wall_s peak_MB
for f in "${files[@]}"; do
    for tool in quib gdal vips; do
        walls=() peaks=()
        for ((r = 0; r < rounds; r++)); do
            case $tool in
            quib) res=$(timed "$bench" lines "$f") ;;
            gdal) res=$(timed gdal_translate -q -of ENVI "$f" out.img) ;;
            vips) res=$(timed vips copy "$f" x.v) ;;
            esac
            [ "$res" = failed ] && break
            walls+=("${res% *}")
            peaks+=("${res#* }")
        done
        rm -f out.img out.hdr x.v
        if [ ${#walls[@]} -eq 0 ]; then
            printf "%-16s %-6s %8s %8s\n" "$f" "$tool" failed -
        else
            printf "%-16s %-6s %8s %8s\n" "$f" "$tool" "$(printf "%s\n" "${walls[@]}" | median)" \
                "$(printf "%s\n" "${peaks[@]}" | median)"
        fi
    done
done
