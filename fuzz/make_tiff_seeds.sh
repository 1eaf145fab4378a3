#!/bin/sh
# Seed inputs of the TIFF fuzz target: the small fixture files (every sample
# type, both byte orders, strips, tiles, PackBits, LZW and Deflate with the
# predictors, planes, palettes, orientations, two directories, BigTIFF,
# GeoTIFF).
set -e
cd "$(dirname "$0")/.."
mkdir -p fuzz/corpus/tiff
for f in tests/fixtures/tiff/*.tif; do
    cp "$f" fuzz/corpus/tiff/
done
