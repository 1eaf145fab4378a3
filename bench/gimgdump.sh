#!/usr/bin/env bash
# Dumping a displayed 4096 x 4096 three-band view to TIFF and to JPEG
# (quality 90), side by side in one run with gdal_translate and vips
# writing the same picture from the same file:
#   - gimg dump of a gimg image of a 3-band byte TIFF (-comb 1/2/3, no
#     stretch), 24 bits, under a private X server, beside a baseline
#     process that makes the same image without dumping it;
#   - gdal_translate -of GTiff / -of JPEG -co QUALITY=90;
#   - vips copy / vips jpegsave --Q 90.
# Figures: wall seconds of the whole process (median of the rounds), peak
# resident MB, processor seconds (user + system); for gimg also the dump's
# own seconds inside the process. The machine is shared: the load average
# is printed before and after.
#   bench/gimgdump.sh [--rounds N] [BUILD_DIR]
# Inputs come from PEERS_WORK (default /tmp/peers: data/ms4k_u8.tif, whose
# first three bands are copied once into out/gimgdump/ms4k_rgb.tif).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench_display
work=${PEERS_WORK:-/tmp/peers}
data=$work/data
out=$work/out/gimgdump
mkdir -p "$out"
export QUIB_PKG_DIR="$BUILD/Quib" GDAL_PAM_ENABLED=NO
[ -f "$QUIB_PKG_DIR/libquib.so" ] || { echo "build the package in $BUILD first" >&2; exit 1; }
bench_inputs "$data" ms4k_u8.tif
for tool in gdal_translate vips; do
    command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
src=$out/ms4k_rgb.tif
if [ ! -f "$src" ]; then
    gdal_translate -q -b 1 -b 2 -b 3 -co INTERLEAVE=PIXEL "$data/ms4k_u8.tif" "$src.tmp"
    mv "$src.tmp" "$src"
fi

cat > "$out/dump.tcl" <<'TCL'
# dump.tcl SOURCE FORMAT OUT SECONDS: appends the seconds of the dump
# itself to the file SECONDS.
lassign $argv src format file seconds
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
set t [rimage open $src]
image create gimg g -file $t -comb 1/2/3
set start [clock microseconds]
switch $format {
    TIFF {g dump $file TIFF 24 1}
    JPEG {g dump $file JPEG 24 1 90}
    NONE {}
}
set fd [open $seconds a]
puts $fd [format %.3f [expr {([clock microseconds] - $start) / 1e6}]]
close $fd
exit
TCL

command_of() {
    case $1 in
    gimg_base) echo tclsh "$out/dump.tcl" "$src" NONE - "$out/$1.s" ;;
    gimg_tiff) echo tclsh "$out/dump.tcl" "$src" TIFF "$out/gimg.tif" "$out/$1.s" ;;
    gimg_jpeg) echo tclsh "$out/dump.tcl" "$src" JPEG "$out/gimg.jpg" "$out/$1.s" ;;
    gdal_tiff) echo gdal_translate -q -of GTiff "$src" "$out/gdal.tif" ;;
    gdal_jpeg) echo gdal_translate -q -of JPEG -co QUALITY=90 "$src" "$out/gdal.jpg" ;;
    vips_tiff) echo vips copy "$src" "$out/vips.tif" ;;
    vips_jpeg) echo vips jpegsave "$src" "$out/vips.jpg" --Q 90 ;;
    esac
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
runs=(gimg_base gimg_tiff gdal_tiff vips_tiff gimg_jpeg gdal_jpeg vips_jpeg)
declare -A walls peaks cpus
rm -f "$out"/gimg_*.s
# Rounds go through every command in turn, so that a busy machine weighs
# on all of them alike.
for ((r = 0; r < ROUNDS; r++)); do
    for name in "${runs[@]}"; do
        # shellcheck disable=SC2046
        bench_timed $(command_of "$name") || continue
        read -r wall cpu mb <<<"$TIMED"
        walls[$name]+="$wall "
        cpus[$name]+="$cpu "
        peaks[$name]+="$mb "
    done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

printf "%-34s %8s %9s %8s %8s\n" "4096 x 4096 x 3 bytes" wall_s peak_MB cpu_s dump_s
declare -A wall
for name in "${runs[@]}"; do
    if [ -z "${walls[$name]:-}" ]; then
        printf "%-34s %8s\n" "$name" failed
        continue
    fi
    wall[$name]=$(printf "%s\n" ${walls[$name]} | bench_median)
    inner=-
    [ -s "$out/$name.s" ] && inner=$(bench_median <"$out/$name.s")
    printf "%-34s %8s %9s %8s %8s\n" "$name" "${wall[$name]}" "$(printf "%s\n" ${peaks[$name]} | bench_median)" \
        "$(printf "%s\n" ${cpus[$name]} | bench_median)" "$inner"
done
for kind in tiff jpeg; do
    g=${wall[gimg_$kind]:-} a=${wall[gdal_$kind]:-} v=${wall[vips_$kind]:-}
    [ -n "$g" ] && [ -n "$a" ] && [ -n "$v" ] || continue
    best=$(printf "%s\n%s\n" "$a" "$v" | sort -n | head -1)
    printf "%s: gimg / faster peer wall time %.2f (goal: at most 1)\n" "$kind" "$(echo "$g / $best" | bc -l)"
done
echo "(peak memory goal of gimg: under 64 MB plus the 48 MB image; its figures include tclsh, Tk and the X connection)"
bench_finish
