#!/usr/bin/env bash
# Batch runs without a display: band statistics of 16 copies of a 4096^2
# scene (ms4k_u8.tif, 4 bands) with the recipe of README.md, xargs -P over
# tclsh processes, on 1 process and on 2, side by side with gdalinfo -stats
# run the same way. Figures: wall seconds of the whole batch, scenes per
# second, the processor seconds of all processes together (user + system)
# and the peak resident MB of the largest single process.
#   bench/batch.sh [build-dir]
set -euo pipefail
if [ $# -gt 1 ]; then
    echo "usage: $0 [build-dir]" >&2
    exit 2
fi
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=${PEERS_WORK:-/tmp/peers}
scene=$work/data/ms4k_u8.tif
[ -f "$scene" ] || { echo "missing $scene" >&2; exit 1; }
[ -f "$build/Quib/pkgIndex.tcl" ] || { echo "no package in $build/Quib" >&2; exit 1; }
out=$work/out/batch
rm -rf "$out"
mkdir -p "$out/scenes"
for i in $(seq -w 1 16); do
    cp "$scene" "$out/scenes/scene$i.tif"
done
cat "$out"/scenes/*.tif > /dev/null
export GDAL_PAM_ENABLED=NO

# Runs one command per scene with P processes at a time; each process's
# wall time and peak memory land in a log.
batch() {
    local tag=$1 name=$2 procs=$3
    shift 3
    local log=$out/$tag.p$procs.log
    rm -f "$log"
    local start end
    start=$(date +%s.%N)
    printf '%s\0' "$out"/scenes/*.tif |
        xargs -0 -n 1 -P "$procs" /usr/bin/time -a -o "$log" -f "%e %M %U %S" "$@" > "$out/$tag.p$procs.out" ||
        { echo "$name on $procs processes failed" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v name="$name" -v procs="$procs" -v start="$start" -v end="$end" '
        {if ($2 > peak) peak = $2; cpu += $3 + $4; n++}
        END {wall = end - start
             printf "%-18s %d proc  %7.2f s  %6.2f scenes/s  cpu %6.2f s  peak %7.1f MB/process\n",
                    name, procs, wall, n / wall, cpu, peak / 1024}' "$log"
}

quib=(env -u DISPLAY TCLLIBPATH="$build/Quib" tclsh8.6 "$here/examples/batch-stats.tcl")
peer=(gdalinfo -stats)
for round in 1 2 3; do
    echo "round $round"
    batch quib "rimage hist" 1 "${quib[@]}"
    batch quib "rimage hist" 2 "${quib[@]}"
    batch gdal "gdalinfo -stats" 1 "${peer[@]}"
    batch gdal "gdalinfo -stats" 2 "${peer[@]}"
    [ "$(wc -l < "$out/quib.p2.out")" -eq 16 ] || { echo "rimage hist: missing results" >&2; exit 1; }
done
