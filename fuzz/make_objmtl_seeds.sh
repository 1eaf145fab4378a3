#!/bin/sh
# Seed inputs of the objmtl fuzz target: each OBJ fixture of the oglm tests
# followed by a NUL byte and its material library, and a few tiny models.
set -e
cd "$(dirname "$0")"
fx=../tests/fixtures/gl
mkdir -p corpus/objmtl
for m in cube terrain; do
    { cat "$fx/$m.obj"; printf '\000'; cat "$fx/$m.mtl"; } > corpus/objmtl/$m
done
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\ns 1\nf 1/1/1 2/1/1 3/1/1\nf 1//1 2//1 3//1\ns off\nf 3 2 1\n' > corpus/objmtl/forms
printf 'mtllib a.mtl\ng a b\nusemtl x\nv 1 2 3\nv 4 5 6\nv 7 8 0\nf 1 2 3 1\n\000newmtl x\nKd 1 0 0\nNs 3\nKe 1 1 1 1\n' > corpus/objmtl/library
