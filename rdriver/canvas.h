// The pixels the driver draws on: the first band of its RAM image, seen
// through the clip window. Memory images are written in place; others go
// through the line cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quib/ramimg.h"
#include "rimage/raster.h"

namespace quib::rdriver {

class Canvas {
public:
    // window is intersected with the image.
    Canvas(RAMIMG *img, const raster::Box &window);

    const raster::Box &box() const { return box_; }
    // A pixel inside box().
    void pixel(int x, int y, std::uint8_t v)
    {
        if (direct_)
            direct_[std::size_t(y) * stride_ + std::size_t(x)] = v;
        else
            store(x, y, 1, &v);
    }
    // Pixels x0 ... x1 of a row, inside box().
    void span(int y, int x0, int x1, std::uint8_t v);
    // Segment and polygon of one value, clipped to box().
    void line(raster::Point a, raster::Point b, std::uint8_t v);
    void polygon(const std::vector<raster::Point> &pts, std::uint8_t v);

private:
    void store(int x, int y, int count, const std::uint8_t *values);

    RAMIMG *img_;
    raster::Box box_;
    std::uint8_t *direct_ = nullptr;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> run_;
};

// Sets every sample of every band to 0.
void eraseImage(RAMIMG *img);

}  // namespace quib::rdriver
