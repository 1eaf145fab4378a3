// Sampling of one band at points between pixels, for profiles and
// sections: the nearest pixel or a bilinear blend of the four around.
#pragma once

#include <array>

#include "quib/ramimg.h"

namespace quib::ramimg {

enum class Resampling { Nearest, Bilinear };

class LineSampler {
public:
    // Raw sample values pass through map (indexed by the value as a byte)
    // when one is given, so that palette indices can be sampled as their
    // colour components.
    LineSampler(RAMIMG *img, int band, Resampling how, const std::array<float, 256> *map = nullptr);

    // The value at column x and row y (whole numbers fall on pixels).
    // Nearest: pixel trunc(x + 0.5), trunc(y + 0.5). Bilinear: from pixel
    // c = trunc(x), r = trunc(y) with the weights x - c and y - r towards
    // the next column and row (the same at the last ones; a c or r of -1
    // then counts as 0, so that points just before the image extrapolate
    // its first pixels). Outside the image the value is 0 and the answer
    // false.
    bool at(double x, double y, float &out) const;

private:
    float value(int column, int row) const;

    RAMIMG *img_;
    int band_;
    Resampling how_;
    const std::array<float, 256> *map_;
};

}  // namespace quib::ramimg
