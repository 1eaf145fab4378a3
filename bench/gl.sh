#!/usr/bin/env bash
# oglm models and glw rendering on llvmpipe, with a plain reference reader:
#   - reading a 1,000,000-triangle OBJ model (a 1001 x 501 height grid with
#     normals, made here): bench/objref.cpp (std::getline and strtof) against
#     `oglm create` with the file's normals kept (-normal 0 -smoothmode 0)
#     and with the default facet normals and smoothing;
#   - drawing the model 100 times into a 1024 x 1024 glw image, frames per
#     second.
# Figures: the reading alone (timed inside each process), wall and
# processor seconds and peak resident MB of each whole process.
#   bench/gl.sh [build-dir]
set -euo pipefail
case "${1:-}" in -*) echo "usage: $0 [build-dir]" >&2; exit 2;; esac
[ $# -le 1 ] || { echo "usage: $0 [build-dir]" >&2; exit 2; }
# One private display for the whole run when there is none.
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/../tools/xvfb-run.sh" "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
work=${PEERS_WORK:-/tmp/peers}/out/gl
mkdir -p "$work"
export QUIB_PKG_DIR="$build/Quib"
[ -x "$build/bench/objref" ] || { echo "build $build first (target objref)" >&2; exit 1; }
failed=0

# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
MEASURE_SHOW='^(read|load|draw)'

model=$work/grid1m.obj
if [ ! -s "$model" ]; then
    /usr/bin/python3 - "$model" <<'PY'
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

cat > "$work/load.tcl" <<'TCL'
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
set options [lrange $argv 1 end]
set t0 [clock microseconds]
oglm create m -file [lindex $argv 0] {*}$options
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
puts "draw 100 frames [format %.2f $s] s: [format %.2f [expr {100 / $s}]] frames/s, centre [glv centre]"
exit
TCL

echo "OBJ model: $(grep -c '^f ' "$model") triangles, $(du -m "$model" | cut -f1) MB"
echo "(wall s, processor s, peak MB; the reading alone after 'read'/'load')"
for round in 1 2 3; do
    echo "round $round"
    measure "reference reader (getline + strtof)" "$build/bench/objref" "$model"
    measure "oglm create, file normals kept" tclsh8.6 "$work/load.tcl" "$model" -normal 0 -smoothmode 0
    measure "oglm create, facet normals and smoothing" tclsh8.6 "$work/load.tcl" "$model"
done
measure "oglm draw into a 1024x1024 glw image" tclsh8.6 "$work/draw.tcl" "$model"
exit $failed
