#!/bin/sh
# Seed inputs of the dib, netpbm and dicom fuzz targets: the test fixtures
# (made by tests/fixtures/make_*.sh) and a few tiny hand-made files.
set -e
cd "$(dirname "$0")"
fx=../tests/fixtures
mkdir -p corpus/dib corpus/netpbm corpus/dicom
cp "$fx"/dib/*.bmp corpus/dib/
cp "$fx"/ppm/* "$fx"/xbm/* corpus/netpbm/
cp "$fx"/dicom/*.dcm corpus/dicom/
printf 'P5\n3 2\n255\n\001\002\003\004\005\006' > corpus/netpbm/tiny.pgm
printf 'P6 1 1 65535\n\000\001\000\002\000\003' > corpus/netpbm/tiny16.ppm
printf '#define t_width 3\n#define t_height 2\nstatic char t_bits[] = {\n 0x05, /* c */ 0x02};\n' > corpus/netpbm/tiny.xbm
# Stroke fonts: glyph file, NUL, font index, NUL, text (two bytes of size
# and one of rotation first).
mkdir -p corpus/stroke
{ cat "$fx"/rdriver/tiny.hf; printf '\000'; cat "$fx"/rdriver/tiny.fnt; printf '\000\012\024\012AB\nC.A'; } > corpus/stroke/tiny
printf '   11  3MWRMNV\000 0-40\000\377\377\200!!!' > corpus/stroke/big
