#!/usr/bin/env bash
# oglm models and glw rendering on llvmpipe, with a plain reference reader
# side by side in one run:
#   - reading a 1,000,000-triangle OBJ model (a 1001 x 501 height grid with
#     normals, made here once): bench/objref.cpp (std::getline and strtof)
#     against `oglm create` with the file's normals kept (-normal 0
#     -smoothmode 0) and with the default facet normals and smoothing;
#   - drawing that model 100 times into a 1024 x 1024 glw image.
# Figures (medians of the rounds): wall and CPU seconds and peak MB of each
# whole process, the seconds the program itself timed (the reading alone;
# the 100 frames) with our reading as a multiple of the reference's, and
# frames per second.
#   bench/gl.sh [--rounds N] [BUILD_DIR]
# The model goes to BENCH_WORK (default /tmp/quib-bench).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
# One private display for the whole run when there is none.
bench_display
work=${BENCH_WORK:-/tmp/quib-bench}/gl
export QUIB_PKG_DIR=$BUILD/Quib
for tool in tclsh8.6 bc /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tcl8.6, bc, time, python3-numpy)" >&2; exit 2; }
done
[ -x "$BUILD/bench/objref" ] || { echo "$0: $BUILD/bench/objref is missing: build it first" >&2; exit 2; }
mkdir -p "$work" || exit 2

model=$work/grid1m.obj
if [ ! -s "$model" ]; then
    /usr/bin/python3 - "$model" <<'PY' || { echo "cannot make $model" >&2; exit 2; }
import sys, numpy as np
nx, ny = 1001, 501
x, y = np.meshgrid(np.linspace(-1, 1, nx), np.linspace(-0.5, 0.5, ny))
z = 0.1 * np.sin(6 * x) * np.cos(9 * y)
gy, gx = np.gradient(z, 1.0 / (ny - 1), 2.0 / (nx - 1))
n = np.dstack([-gx, -gy, np.ones_like(z)])
n /= np.linalg.norm(n, axis=2, keepdims=True)
i = np.arange(nx * ny).reshape(ny, nx) + 1
a, b, c, d = i[:-1, :-1].ravel(), i[:-1, 1:].ravel(), i[1:, 1:].ravel(), i[1:, :-1].ravel()
faces = np.concatenate([np.stack([a, a, b, b, c, c], 1), np.stack([a, a, c, c, d, d], 1)])
with open(sys.argv[1], "w") as f:
    f.write("# %d triangles\ng grid\n" % len(faces))
    np.savetxt(f, np.dstack([x, y, z]).reshape(-1, 3), fmt="v %.6f %.6f %.6f")
    np.savetxt(f, n.reshape(-1, 3), fmt="vn %.6f %.6f %.6f")
    np.savetxt(f, faces, fmt="f %d//%d %d//%d %d//%d")
PY
fi

# Each program prints the seconds it timed itself as the second word of
# its first line (bench_rounds_inner).
cat > "$work/load.tcl" <<'TCL'
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
set t0 [clock microseconds]
oglm create m -file [lindex $argv 0] {*}[lrange $argv 1 end]
puts "load [format %.3f [expr {([clock microseconds] - $t0) / 1e6}]] s: [lrange [oglm info m] 2 end]"
exit
TCL
cat > "$work/draw.tcl" <<'TCL'
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
wm withdraw .
oglm create m -file [lindex $argv 0] -normal 0 -smoothmode 0
image create glw img -width 1024 -height 1024
glw current img
GLchar display {
    glClearColor 0 0 0 1
    glClear {GL_COLOR_BUFFER_BIT GL_DEPTH_BUFFER_BIT}
    glEnable GL_LIGHTING
    glEnable GL_LIGHT0
    glEnable GL_DEPTH_TEST
    glMatrixMode GL_MODELVIEW
    glLoadIdentity
    glRotate -40 1 0 0
    oglm draw m
}
glw draw img
update idletasks
set t0 [clock microseconds]
for {set i 0} {$i < 100} {incr i} {
    glw draw img
    update idletasks
}
set s [expr {([clock microseconds] - $t0) / 1e6}]
glReadPixels 512 512 1 1 GL_RGB GL_UNSIGNED_BYTE centre
puts "draw [format %.3f $s] s for 100 frames, centre pixel [glv centre]"
# A black centre: nothing was drawn.
exit [expr {[glv centre] eq {0 0 0}}]
TCL

echo "OBJ model: $(grep -c '^f ' "$model") triangles, $(du -m "$model" | cut -f1) MB; machine load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-42s %8s %8s %8s %9s %14s\n" "" wall_s cpu_s peak_MB timed_s x_reference
reference=
for run in reference kept smoothed; do
    case $run in
    reference) name="reference reader (getline + strtof)"; bench_rounds_inner "$BUILD/bench/objref" "$model" ;;
    kept) name="oglm create, file normals kept"; bench_rounds_inner tclsh8.6 "$work/load.tcl" "$model" -normal 0 -smoothmode 0 ;;
    smoothed) name="oglm create, facet normals, smoothing"; bench_rounds_inner tclsh8.6 "$work/load.tcl" "$model" ;;
    esac
    if [ "$RESULT" = failed ]; then
        printf "%-42s failed\n" "$name"
        continue
    fi
    read -r w c p t <<<"$RESULT"
    [ "$run" = reference ] && reference=$t
    ratio=-
    [ -n "$reference" ] && ratio=$(printf "%.2f" "$(echo "$t / $reference" | bc -l)")
    printf "%-42s %8s %8s %8s %9s %14s\n" "$name" "$w" "$c" "$p" "$t" "$ratio"
done
if bench_rounds_inner tclsh8.6 "$work/draw.tcl" "$model"; then
    read -r w c p t <<<"$RESULT"
    printf "%-42s %8s %8s %8s %9s %8.2f frames/s\n" "draw 100 frames, 1024x1024 glw image" "$w" "$c" "$p" "$t" \
        "$(echo "100 / $t" | bc -l)"
else
    printf "%-42s failed\n" "draw 100 frames, 1024x1024 glw image"
fi
bench_finish
