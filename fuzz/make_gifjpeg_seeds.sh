#!/bin/sh
# Seed inputs of the GIF and JPEG fuzz targets: the small test fixtures.
#   fuzz/make_gifjpeg_seeds.sh   (from the source tree)
set -eu
cd "$(dirname "$0")"
mkdir -p corpus/gif corpus/jpeg
cp ../tests/fixtures/gif/*.gif corpus/gif/
cp ../tests/fixtures/jpeg/*.jpg corpus/jpeg/
