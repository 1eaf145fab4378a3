// rimage georef: resampling of an image into an existing output image
// through a polynomial mapping from output positions to input positions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/gcp.h"
#include "quib/ramimg.h"
#include "rimage/bands.h"
#include "rimage/program.h"

namespace quib::analysis {

// Where positions live: the mapping's (x, y) of an output column and row
// are x = ax + bx col, y = ay + by row; the input column and row of its
// (u, v) are (u - uOrigin) uScale and (v - vOrigin) vScale. Pixel frames
// are the identity; map frames follow each image's georeference.
struct Frames {
    double ax = 0, bx = 1, ay = 0, by = 1;
    double uOrigin = 0, uScale = 1, vOrigin = 0, vScale = 1;
};

struct GeorefJob {
    Mapping mapping;
    Frames frames;
    int row0 = 0, column0 = 0, rows = 0, columns = 0;  // output area
    std::vector<BandPair> bands;
    bool clear = false;     // -o Y: pixels of the area the input misses become 0
    bool bilinear = false;  // -rs BI
    // Bytes of input samples held at once; the area is cut into column
    // bands until each band's rows fit.
    std::size_t blockBytes = 4194304;
};

// Fills the area of out from in; false when the user aborted.
bool georefImage(RAMIMG *in, RAMIMG *out, GeorefJob job, const std::string &name);

// The rimage georef program.
program::Outcome runGeoref(const std::string &name, int argc, const char *const *argv);

}  // namespace quib::analysis
