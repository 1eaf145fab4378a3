// Drawing on the driver's RAM image.
#include "rdriver/canvas.h"

#include <algorithm>
#include <cstring>

#include "ramimg/image.h"

namespace quib::rdriver {

Canvas::Canvas(RAMIMG *img, const raster::Box &window) : img_(img)
{
    // The window is clamped to the image, with the right and bottom limits at columns - 1 and rows
    // - 1. If the window lies wholly outside, box_ may come out empty.
    box_ = {std::max(window.x0, 0), std::max(window.y0, 0), std::min(window.x1, img->def.columns - 1),
            std::min(window.y1, img->def.rows - 1)};
    // Only byte images may be written in place; for others, or when directBand gives null, writes
    // go through storeByteSpan.
    if (img->def.pixel == PIXEL_BYTE)
        direct_ = ramimg::directBand(img, 0, stride_);
}

void Canvas::store(int x, int y, int count, const std::uint8_t *values)
{
    ramimg::storeByteSpan(img_, y, x, count, 0, values);
}

void Canvas::span(int y, int x0, int x1, std::uint8_t v)
{
    if (direct_) {
        // Writes x1 - x0 + 1 bytes; the caller must keep x0 ... x1 inside box_.
        std::memset(direct_ + std::size_t(y) * stride_ + std::size_t(x0), v, std::size_t(x1 - x0 + 1));
        return;
    }
    // run_ keeps its memory between calls, so repeated spans do not reallocate.
    run_.assign(std::size_t(x1 - x0 + 1), v);
    store(x0, y, x1 - x0 + 1, run_.data());
}

void Canvas::line(raster::Point a, raster::Point b, std::uint8_t v)
{
    if (direct_) {
        std::uint8_t *base = direct_;
        const std::size_t stride = stride_;
        // The plane pointer and stride are captured by value, so drawing each point does not go
        // back through the Canvas.
        raster::drawSegment(a, b, box_, [=](int x, int y) { base[std::size_t(y) * stride + std::size_t(x)] = v; });
    } else {
        raster::drawSegment(a, b, box_, [&](int x, int y) { store(x, y, 1, &v); });
    }
}

void Canvas::polygon(const std::vector<raster::Point> &pts, std::uint8_t v)
{
    if (box_.empty())
        return;
    // fillPolygon gets box_.x1 + 1 and box_.y1 + 1 as its limits, which clips the right and
    // bottom. The left and top limits are applied to each span in the callback.
    raster::fillPolygon(pts, box_.x1 + 1, box_.y1 + 1, [&](int y, int x0, int x1) {
        x0 = std::max(x0, box_.x0);
        if (y >= box_.y0 && x0 <= x1)
            span(y, x0, x1, v);
    });
}

void eraseImage(RAMIMG *img)
{
    std::vector<std::uint8_t> zeros;
    for (int band = 0; band < img->def.nbands; band++) {
        std::size_t stride = 0;
        if (std::uint8_t *plane = ramimg::directBand(img, band, stride)) {
            // A plane written in place is cleared in one call: stride times rows bytes.
            std::memset(plane, 0, stride * std::size_t(img->def.rows));
            continue;
        }
        // Other bands are cleared line by line from one row of zeros.
        zeros.assign(std::size_t(img->def.columns), 0);
        for (int y = 0; y < img->def.rows; y++)
            ramimg::storeByteSpan(img, y, 0, img->def.columns, band, zeros.data());
    }
}

}  // namespace quib::rdriver
