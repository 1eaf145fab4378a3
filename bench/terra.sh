#!/bin/bash
# The terra tile store at the script level: 10,000 JPEG tiles of 200 x 200
# (cut from the peer input big4.bsq, bands 1-3) put into one 100 x 100 group
# as base64, fetched back, the group saved, loaded again and every tile
# fetched from the file. Figures only (no peer does this): seconds per
# phase, the stored megabytes against the growth of resident memory, wall
# and CPU seconds and peak memory of the whole run, and the base64 codec's
# throughput on tile-sized pieces; every round on its own.
#   bench/terra.sh [--rounds N] [BUILD_DIR]
# Inputs: PEERS_WORK (default /tmp/peers) data/big4.bsq; the tiles are made
# once into BENCH_WORK (default /tmp/quib-bench) with Debian's python3 (PIL).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench_display
peers=${PEERS_WORK:-/tmp/peers}
work=${BENCH_WORK:-/tmp/quib-bench}
src=$peers/data/big4.bsq
tiles=$work/terra_tiles.b64
for tool in tclsh /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
[ -x "$BUILD/bench/base64bench" ] && [ -f "$BUILD/Quib/pkgIndex.tcl" ] || { echo "build $BUILD first" >&2; exit 2; }
bench_inputs "$peers/data" big4.bsq
mkdir -p "$work" || exit 2
export QUIB_PKG_DIR=$BUILD/Quib

if [ ! -s "$tiles" ]; then
    /usr/bin/python3 - "$src" "$tiles" <<'PY' || exit 2
import base64, io, sys
import numpy as np
from PIL import Image
side = 8192
bands = np.memmap(sys.argv[1], dtype=np.uint8, mode="r", shape=(4, side, side))
with open(sys.argv[2] + ".part", "w") as out:
    for i in range(10000):
        y, x = (i // 100) * 79, (i % 100) * 79
        rgb = np.ascontiguousarray(bands[0:3, y:y + 200, x:x + 200].transpose(1, 2, 0))
        buf = io.BytesIO()
        Image.fromarray(rgb, "RGB").save(buf, "JPEG", quality=75)
        out.write(base64.b64encode(buf.getvalue()).decode() + "\n")
PY
    mv "$tiles.part" "$tiles" || exit 2
fi

cat > "$work/terra.tcl" <<'TCL'
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
lassign $argv tiles group
proc rss {} {
    set f [open /proc/self/status]
    regexp {VmRSS:\s+(\d+)} [read $f] -> kb
    close $f
    return [expr {$kb / 1024.0}]
}
proc seconds {script} {
    set t [clock microseconds]
    uplevel 1 $script
    return [expr {([clock microseconds] - $t) / 1e6}]
}
set base [rss]
terra.create t
t define 100 Photo Scale1m 10 50 50
set f [open $tiles]
set put [seconds {
    for {set i 0} {[gets $f line] >= 0} {incr i} {
        t puttile [list [expr {5000 + $i % 100}] [expr {5000 + $i / 100}]] $line
    }
}]
close $f
set stored [expr {([t size] - 80048) / 1048576.0}]
set afterPut [rss]
# Fetch every tile and check it against its text.
proc fetchAll {obj tiles} {
    set f [open $tiles]
    set bad 0
    for {set i 0} {[gets $f line] >= 0} {incr i} {
        if {[$obj gettile [list [expr {5000 + $i % 100}] [expr {5000 + $i / 100}]]] ne $line} {incr bad}
    }
    close $f
    if {$bad} {error "$bad tiles came back different"}
}
set get [seconds {fetchAll t $tiles}]
set save [seconds {t save $group}]
rename t {}
set afterFree [rss]
set load [seconds {terra.create u -file $group}]
set afterLoad [rss]
set getFile [seconds {fetchAll u $tiles}]
puts [format "%d tiles, %.1f MB stored: put %.2f s, get %.2f s, save %.2f s, load %.3f s, get from file %.2f s" \
    [u count] $stored $put $get $save $load $getFile]
puts [format "resident memory: %.1f MB at start, +%.1f MB with the tiles (%.2f x stored), +%.1f MB once loaded from the file" \
    $base [expr {$afterPut - $base}] [expr {($afterPut - $base) / $stored}] [expr {$afterLoad - $afterFree}]]
exit
TCL

BENCH_STDOUT=$work/terra.out
for ((r = 1; r <= ROUNDS; r++)); do
    echo "round $r"
    if bench_timed tclsh "$work/terra.tcl" "$tiles" "$work/bench.terra"; then
        cat "$BENCH_STDOUT"
        read -r wall cpu peak <<<"$TIMED"
        echo "whole run: $wall s wall, $cpu s cpu, $peak MB peak"
    fi
    "$BUILD/bench/base64bench" 16 256 || BENCH_FAILED=1
done
rm -f "$work/bench.terra" "$work/terra.out"
bench_finish
