// Stroke text: glyphs of the current font placed, scaled and rotated from
// the driver's position.
#include <algorithm>
#include <cmath>

#include "rdriver/driver.h"
#include "rdriver/glyphs.h"

namespace quib::rdriver {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

void Driver::setTextSize(double width, double height)
{
    const double h = glyphStore().fontHeight();
    widthFactor_ = width / h;
    heightFactor_ = height / h;
}

void Driver::setTextRotation(double degrees)
{
    degrees_ = degrees;
    // The sine and cosine are cached here so that text() and its line breaks do not recompute
    // them.
    sin_ = std::sin(degrees * kRadiansPerDegree);
    cos_ = std::cos(degrees * kRadiansPerDegree);
}

void Driver::text(const char *s)
{
    if (!s)
        return;
    const GlyphStore &store = glyphStore();
    // scale is the requested text height in pixels, which is also the distance between lines.
    const double scale = store.fontHeight() * heightFactor_;
    Canvas c = canvas();
    const auto v = std::uint8_t(color_);
    const double startX = x_, startY = y_;
    double penX = startX, penY = startY;
    int line = 0;
    for (; *s; s++) {
        if (*s == '\n') {
            // The next line starts below the first, across the writing.
            line++;
            // At 0 degrees each new line moves down by scale with x unchanged, which is
            // perpendicular to the writing direction (cos, -sin).
            penX = startX + line * scale * sin_;
            penY = startY + line * scale * cos_;
            continue;
        }
        const Glyph *g = store.glyphOf(static_cast<unsigned char>(*s));
        // Characters without a glyph are skipped and do not advance the pen.
        if (!g)
            continue;
        const std::string_view coords = store.coords(*g);
        raster::Point previous{};
        bool penDown = false;
        // The loop starts at index 2 to skip the left and right extents; a trailing unpaired
        // character is ignored.
        for (std::size_t i = 2; i + 1 < coords.size(); i += 2) {
            if (isPenUp(coords[i], coords[i + 1])) {
                penDown = false;
                continue;
            }
            const double px = (coords[i] - g->left) * widthFactor_;
            // The y value is measured from kOrigin and shifted by scale, so a coordinate of 'R'
            // lands at py = scale.
            const double py = coords[i + 1] * heightFactor_ - (kOrigin * heightFactor_ - scale);
            const raster::Point p{std::round(penX + px * cos_ + py * sin_), std::round(penY - px * sin_ + py * cos_)};
            // A segment is drawn only between consecutive pen-down points; the first point after a
            // pen-up only sets previous.
            if (penDown)
                c.line(previous, p, v);
            previous = p;
            penDown = true;
        }
        // The pen advances by the scaled glyph width along the writing direction.
        penX += g->width * widthFactor_ * cos_;
        penY -= g->width * widthFactor_ * sin_;
    }
    // The driver's position ends after the last glyph, so the next text continues from there.
    move(clampToInt(std::round(penX)), clampToInt(std::round(penY)));
}

std::array<int, 4> Driver::textBox(const char *s) const
{
    const GlyphStore &store = glyphStore();
    double widest = 0, width = 0;
    int lines = 1;
    for (; s && *s; s++) {
        if (*s == '\n') {
            lines++;
            width = 0;
            continue;
        }
        if (const Glyph *g = store.glyphOf(static_cast<unsigned char>(*s)))
            width += g->width * widthFactor_;
        widest = std::max(widest, width);
    }
    // The box is one widthFactor wider than the widest line and one heightFactor taller than the
    // lines. It runs axis-aligned from the current position and does not apply the rotation.
    const double w = widest + widthFactor_;
    const double h = lines * store.fontHeight() * heightFactor_ + heightFactor_;
    return {y_, clampToInt(y_ + std::round(h)), x_, clampToInt(x_ + std::round(w))};
}

}  // namespace quib::rdriver
