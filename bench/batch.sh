#!/usr/bin/env bash
# Batch runs without a display: band statistics of 16 copies of a 4096^2
# scene (ms4k_u8.tif, 4 bands) with the recipe of README.md, xargs -P over
# tclsh processes, on 1 process and on 2, side by side with gdalinfo -stats
# run the same way. Figures (medians of the rounds): wall seconds of the
# whole batch, scenes per second, the processor seconds of all processes
# together (user + system) and the peak resident MB of the largest single
# process.
#   bench/batch.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
work=${PEERS_WORK:-/tmp/peers}
scene=$work/data/ms4k_u8.tif
bench_inputs "$work/data" ms4k_u8.tif
[ -f "$BUILD/Quib/pkgIndex.tcl" ] || { echo "no package in $BUILD/Quib" >&2; exit 2; }
out=$work/out/batch
rm -rf "$out"
mkdir -p "$out/scenes" || exit 2
for i in $(seq -w 1 16); do
    cp "$scene" "$out/scenes/scene$i.tif" || exit 2
done
printf '%s\0' "$out"/scenes/*.tif > "$out/scenes.list"
cat "$out"/scenes/*.tif > /dev/null
export GDAL_PAM_ENABLED=NO

# One command per scene with PROCS processes at a time, timed as a whole:
# the processor time adds up every process and the peak is the largest
# one's. What the last round printed lands in $out/TAG.pPROCS.out.
batch() {
    local tag=$1 name=$2 procs=$3
    shift 3
    local BENCH_STDOUT=$out/$tag.p$procs.out w c p
    if ! bench_rounds xargs -0 -a "$out/scenes.list" -n 1 -P "$procs" "$@"; then
        printf "%-18s %d proc  failed\n" "$name" "$procs"
        return
    fi
    read -r w c p <<<"$RESULT"
    printf "%-18s %d proc  %7.2f s  %6.2f scenes/s  cpu %6.2f s  peak %5d MB/process\n" \
        "$name" "$procs" "$w" "$(echo "16 / $w" | bc -l)" "$c" "$p"
}

quib=(env -u DISPLAY TCLLIBPATH="$BUILD/Quib" tclsh8.6 "$here/../examples/batch-stats.tcl")
peer=(gdalinfo -stats)
batch quib "rimage hist" 1 "${quib[@]}"
batch quib "rimage hist" 2 "${quib[@]}"
batch gdal "gdalinfo -stats" 1 "${peer[@]}"
batch gdal "gdalinfo -stats" 2 "${peer[@]}"
[ "$(wc -l < "$out/quib.p2.out")" -eq 16 ] || { echo "rimage hist: missing results" >&2; BENCH_FAILED=1; }
bench_finish
