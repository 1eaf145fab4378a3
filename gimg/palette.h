// Colour sets of `gimg palette` and their allocation on indexed displays.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace quib::gimg {

struct Rgb8 {
    uint8_t r, g, b;
    bool operator==(const Rgb8 &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb8 &o) const { return !(*this == o); }
};

// Level j of k channel levels (0 ... 255).
int channelLevel(int k, int j);

// The colour sets: a 6x6x6 cube with a grey ramp to 256 entries, an 8x8x4
// cube, and a grey ramp of n levels (empty when n is outside 1 ... 256).
std::vector<Rgb8> defaultPaletteColours();
std::vector<Rgb8> pseudoPaletteColours();
std::vector<Rgb8> bwPaletteColours(int n);

// Index of the entry nearest to c by squared RGB distance (earliest on ties).
int nearestColour(const std::vector<Rgb8> &map, Rgb8 c);

int paletteCommand(Tcl_Interp *interp, std::string_view command, std::string_view sub, int objc,
                   Tcl_Obj *const objv[]);

}  // namespace quib::gimg
