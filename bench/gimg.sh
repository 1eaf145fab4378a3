#!/usr/bin/env bash
# Redrawing a 2048 x 2048 view, side by side in one run under one X server:
#   - a gimg image of a 16-bit file (a window of the peers' DEM scaled to
#     0 ... 65535) with a linear stretch: render plus transfer to the canvas;
#   - a Tk photo image of the same size redrawn after a `put` of the same
#     pixels already converted to 8 bits (binary PGM data);
#   - a gimg image of a 512 x 512 region of the same file magnified 4 times.
# Figures: milliseconds per redraw (median of the rounds, each the mean of
# the redraws in one process), and the peak resident MB of each process
# beside a baseline that loads the same things without drawing.
#   bench/gimg.sh [--rounds N] [BUILD_DIR]
# Inputs come from PEERS_WORK (default /tmp/peers: data/dem8k_f32.raw).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
# One private display, large enough for the whole view, when there is none.
XVFB_SIZE=2600x2600 bench_display
work=${PEERS_WORK:-/tmp/peers}
data=$work/data
out=$work/out/gimg
redraws=20
mkdir -p "$out" || exit 2
export QUIB_PKG_DIR="$BUILD/Quib"
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build the package in $BUILD first" >&2; exit 2; }
bench_inputs "$data" dem8k_f32.raw

# The 16-bit image and its 8-bit twin under the same linear stretch.
if [ ! -f "$out/dem2k_u16.raw" ] || [ ! -f "$out/dem2k_u8.pgm" ] || [ ! -f "$out/range.txt" ]; then
    /usr/bin/python3 - "$data/dem8k_f32.raw" "$out" <<'PY' || exit 2
import sys, numpy as np
dem = np.memmap(sys.argv[1], dtype=np.float32, mode="r", shape=(8192, 8192))[3072:5120, 3072:5120]
lo, hi = float(dem.min()), float(dem.max())
u16 = np.round((dem - lo) / (hi - lo) * 65535).astype(np.uint16)
u16.tofile(sys.argv[2] + "/dem2k_u16.raw")
# The stretch the gimg image shows: its range is mean -/+ 2.5 std within the extremes.
mean, std = float(u16.mean()), float(u16.std())
a, b = max(mean - 2.5 * std, 0.0), min(mean + 2.5 * std, 65535.0)
u8 = np.clip(np.trunc((u16.astype(np.float64) - a) * 255 / (b - a) + 0.5), 0, 255).astype(np.uint8)
with open(sys.argv[2] + "/dem2k_u8.pgm", "wb") as f:
    f.write(b"P5\n2048 2048\n255\n")
    f.write(u8.tobytes())
open(sys.argv[2] + "/range.txt", "w").write("%r %r\n" % (a, b))
PY
fi

cat > "$out/redraw.tcl" <<TCL
# redraw.tcl MODE REDRAWS: prints milliseconds per redraw.
lassign \$argv mode redraws
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
wm geometry . +0+0
canvas .c -width 2048 -height 2048 -highlightthickness 0 -bd 0
pack .c
rimage configure -file $out/dem2k_u16.raw -imgid BSQD -pixel USHORT -rows 2048 -columns 2048 -nbands 1 -offset 0 -block 4096
set t [rimage open @dem]
set fd [open $out/dem2k_u8.pgm rb]
set pgm [read \$fd]
close \$fd
update
# The server has handled every request once it answers a query.
proc settle {} {winfo pointerx .}
switch \$mode {
    gimg - magnified {
        image create gimg g -file \$t
        if {\$mode eq "magnified"} {g configure -sc 768 -sr 768 -mx 4 -my 4}
        g enhance linear
        .c create image 0 0 -image g -anchor nw
        update
        settle
        set start [clock microseconds]
        for {set i 0} {\$i < \$redraws} {incr i} {
            g update
            settle
        }
    }
    photo {
        image create photo p -width 2048 -height 2048
        .c create image 0 0 -image p -anchor nw
        p put \$pgm -format ppm
        update
        settle
        set start [clock microseconds]
        for {set i 0} {\$i < \$redraws} {incr i} {
            p put \$pgm -format ppm
            update idletasks
            settle
        }
    }
    baseline {
        set start [clock microseconds]
    }
}
puts [format %.1f [expr {(\$redraws ? ([clock microseconds] - \$start) / 1000.0 / \$redraws : 0)}]]
exit
TCL

# Each process prints its milliseconds per redraw.
BENCH_STDOUT=$out/redraw.out

printf "%-34s %12s %10s %16s\n" "2048 x 2048 redraw" ms/redraw peak_MB "MB over baseline"
declare -A ms peak walls peaks
modes=(baseline gimg photo magnified)
# Rounds go through every mode in turn, so that a busy machine weighs on
# all of them alike.
for ((r = 0; r < ROUNDS; r++)); do
    for mode in "${modes[@]}"; do
        bench_timed tclsh "$out/redraw.tcl" "$mode" "$redraws" || continue
        walls[$mode]+="$(cat "$BENCH_STDOUT") "
        peaks[$mode]+="${TIMED##* } "
    done
done
for mode in "${modes[@]}"; do
    if [ -z "${walls[$mode]:-}" ]; then
        printf "%-34s %12s\n" "$mode" failed
        continue
    fi
    ms[$mode]=$(printf "%s\n" ${walls[$mode]} | bench_median)
    peak[$mode]=$(printf "%s\n" ${peaks[$mode]} | bench_median)
done
label() {
    case $1 in
    baseline) echo "baseline (loaded, nothing drawn)" ;;
    gimg) echo "gimg, 16-bit, linear stretch" ;;
    photo) echo "Tk photo, put of 8-bit PGM" ;;
    magnified) echo "gimg, 512 x 512 magnified 4x" ;;
    esac
}
for mode in "${modes[@]}"; do
    [ -n "${ms[$mode]:-}" ] || continue
    over=-
    [ -n "${peak[baseline]:-}" ] && over=$(printf "%.1f" "$(echo "${peak[$mode]} - ${peak[baseline]}" | bc -l)")
    if [ "$mode" = baseline ]; then
        printf "%-34s %12s %10s %16s\n" "$(label $mode)" - "${peak[$mode]}" -
    else
        printf "%-34s %12s %10s %16s\n" "$(label $mode)" "${ms[$mode]}" "${peak[$mode]}" "$over"
    fi
done
if [ -n "${ms[gimg]:-}" ] && [ -n "${ms[photo]:-}" ]; then
    printf "gimg / photo time per redraw: %.2f (goal: at most 0.5)\n" "$(echo "${ms[gimg]} / ${ms[photo]}" | bc -l)"
fi
echo "(the display image of a gimg redraw is a strip of 2048 x 32 x 4 bytes = 256 KB)"
bench_finish
