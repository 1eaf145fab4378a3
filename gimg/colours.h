// Colour allocation of gimg images on 8-bit screens: grey ramps and colour
// cubes allocated with the retry rule, and a palette's own colours.
#pragma once

#include <tk.h>

#include <vector>

#include "gimg/palette.h"

namespace quib::gimg {

// Where colours are allocated: a colormap, or a stand-in in the tests.
class ColourCells {
public:
    virtual ~ColourCells() = default;
    virtual bool allocate(Rgb8 colour, unsigned long &pixel) = 0;
    virtual void release(const std::vector<unsigned long> &pixels) = 0;
};

// The colours of a ramp (levels[0] greys, when grey) or of a cube
// levels[0] x levels[1] x levels[2], red slowest and blue fastest.
std::vector<Rgb8> levelColours(bool grey, const int levels[3]);

// Lowers the largest level count: by one up to 32 levels, else by half.
// False when every count is already 1.
bool lowerLevels(bool grey, int levels[3]);

// Allocates every colour or none.
bool allocateAll(ColourCells &cells, const std::vector<Rgb8> &colours, std::vector<unsigned long> &pixels);

// Allocates a ramp or cube, lowering the levels until the colormap takes
// them all; levels holds the counts used. False when not even one level
// fits.
bool allocateLevels(ColourCells &cells, bool grey, int levels[3], std::vector<unsigned long> &pixels);

// The cells of a Tk window's colormap; X errors of the calls are trapped.
class ColormapCells : public ColourCells {
public:
    explicit ColormapCells(Tk_Window tkwin) : tkwin_(tkwin) {}
    bool allocate(Rgb8 colour, unsigned long &pixel) override;
    void release(const std::vector<unsigned long> &pixels) override;

private:
    Tk_Window tkwin_;
};

}  // namespace quib::gimg
