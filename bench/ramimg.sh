#!/usr/bin/env bash
# Line reads, span reads and band statistics of the RAM image layer, side by
# side with `cat` (the bound) and `gdalinfo -stats -hist`, on the inputs of
# the peers (make them first: see the peers' README; PEERS_WORK defaults to
# /tmp/peers). Figures: wall seconds, MB/s of pixel data, CPU seconds, peak
# resident MB.
#   bench/ramimg.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench="$BUILD/bench/quibbench"
data=${PEERS_WORK:-/tmp/peers}/data
big4="$data/big4.bsq"
bil="${PEERS_WORK:-/tmp/peers}/out/big1g.bil"
bench_inputs "$data" big4.bsq
export GDAL_PAM_ENABLED=NO

# A 1 GiB band-interleaved file: big4.bsq four times over, read as 4 bands of
# 32768 x 8192 bytes.
if [ ! -f "$bil" ]; then
    mkdir -p "$(dirname "$bil")"
    cat "$big4" "$big4" "$big4" "$big4" > "$bil" || { rm -f "$bil"; exit 2; }
fi

# Runs a command and prints name, wall s, MB/s, CPU s, peak MB.
measure() {
    local name=$1 mb=$2
    shift 2
    if ! bench_timed "$@"; then
        printf "%-44s failed\n" "$name"
        return
    fi
    read -r wall cpu rss <<<"$TIMED"
    printf "%-44s %8.3f s %9.0f MB/s %7.2f s cpu %6s MB\n" "$name" "$wall" "$(echo "$mb / $wall" | bc -l)" "$cpu" "$rss"
}

big4mb=$((4 * 8192 * 8192 / 1000000))
bilmb=$((4 * 32768 * 8192 / 1000000))
cat "$big4" > /dev/null; cat "$bil" > /dev/null   # warm the page cache

echo "big4.bsq: 4 bands of 8192 x 8192 bytes ($big4mb MB)"
for ((round = 1; round <= ROUNDS; round++)); do
    echo "round $round"
    measure "cat big4.bsq > /dev/null" $big4mb cat "$big4"
    measure "quib line reads (quib_getRAMImageLine)" $big4mb "$bench" lines "$big4" "BSQD BYTE 4 8192 8192"
    measure "quib single-precision span reads" $big4mb "$bench" floats "$big4" "BSQD BYTE 4 8192 8192"
    measure "quib band statistics, 256-bin histograms" $big4mb "$bench" stats "$big4" "BSQD BYTE 4 8192 8192"
    measure "gdalinfo -stats -hist big4.bsq" $big4mb gdalinfo -stats -hist "$big4"
done
echo "big1g.bil: 4 bands of 32768 x 8192 bytes ($bilmb MB)"
for ((round = 1; round <= ROUNDS; round++)); do
    echo "round $round"
    measure "cat big1g.bil > /dev/null" $bilmb cat "$bil"
    measure "quib line reads" $bilmb "$bench" lines "$bil" "BILD BYTE 4 32768 8192"
    measure "quib single-precision span reads" $bilmb "$bench" floats "$bil" "BILD BYTE 4 32768 8192"
done
bench_finish
