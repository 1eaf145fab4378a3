// The mask overlay: regions, value flags and their painting.
#include "gimg/mask.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "ramimg/image.h"

namespace quib::gimg {

namespace {

std::int16_t corner(double v)
{
    // Clamps to the int16 range, then rounds halves away from zero: 40000.2 becomes 32767, and
    // -1.5 becomes -2.
    return std::int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// Numbers of a coordinate word, all finite.
bool numbers(const std::string &text, std::vector<double> &out)
{
    // A word holding any infinite or NaN number is rejected as a whole, not just that number.
    return tcl::doubleList(text, out) && std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); });
}

// The x intervals [a, b) of a polygon's inside along the line y (even-odd
// rule), as sorted crossings.
void crossings(const std::vector<std::array<std::int16_t, 2>> &pts, double y, std::vector<double> &out)
{
    // An edge counts where it crosses y by a half-open rule: its lower end is included and its
    // upper end is not. So a vertex between a rising and a falling edge is counted once, and
    // horizontal edges (ya == yb) never reach the division. Example: the square (0,0) (4,0) (4,4)
    // (0,4) at y 2 gives the crossings 0 and 4.
    out.clear();
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; i++) {
        const auto &a = pts[i], &b = pts[(i + 1) % n];
        const double ya = a[1], yb = b[1];
        if ((ya <= y && y < yb) || (yb <= y && y < ya))
            out.push_back(a[0] + (y - ya) * (b[0] - a[0]) / (yb - ya));
    }
    std::sort(out.begin(), out.end());
}

// Sets the pixels of [x, x + n) whose centres lie in [a, b).
void markSpan(double a, double b, int x, int n, std::uint8_t *line)
{
    // The centre i + 0.5 lies in [a, b) exactly when ceil(a - 0.5) <= i < ceil(b - 0.5). Both ends
    // are then cut to the window [x, x + n). Example: a 1.2, b 3.5, x 0 gives from 1 and to 3,
    // which marks pixels 1 and 2 (centres 1.5 and 2.5).
    const double from = std::max(std::ceil(a - 0.5), double(x));
    const double to = std::min(std::ceil(b - 0.5), double(x) + n);
    for (double i = from; i < to; i++)
        line[std::size_t(i - x)] = 1;
}

}  // namespace

bool Region::contains(double x, double y) const
{
    // Rectangles are half-open, [x0, x1) by [y0, y1). Ovals are the closed ellipse inside the box.
    // Polygons count the crossings of line y at or left of x, and an odd count means inside.
    switch (kind) {
    case Kind::Rectangle: return x >= x0 && x < x1 && y >= y0 && y < y1;
    case Kind::Oval: {
        const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
        // A box of zero width or height, or one with NaN ends, holds no oval point.
        if (!(rx > 0) || !(ry > 0))
            return false;
        const double u = (x - (x0 + rx)) / rx, v = (y - (y0 + ry)) / ry;
        return u * u + v * v <= 1;
    }
    case Kind::Polygon: {
        std::vector<double> cross;
        crossings(points, y, cross);
        return std::count_if(cross.begin(), cross.end(), [x](double c) { return c <= x; }) % 2 == 1;
    }
    }
    return false;
}

void Region::markRow(int y, int x, int n, std::uint8_t *line) const
{
    // Rows are tested at their centre y + 0.5, just as markSpan tests pixel centres along the row.
    const double yc = y + 0.5;
    switch (kind) {
    case Kind::Rectangle:
        if (yc >= y0 && yc < y1)
            markSpan(x0, x1, x, n, line);
        return;
    case Kind::Oval: {
        const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
        if (!(rx > 0) || !(ry > 0))
            return;
        const double v = (yc - (y0 + ry)) / ry;
        if (v * v > 1)
            return;
        // half is the ellipse's half-width at this height. For rx 4, ry 4 and v 0.6, half = 4 x
        // sqrt(0.64) = 3.2.
        const double half = rx * std::sqrt(1 - v * v);
        // The right end is inside too.
        markSpan(x0 + rx - half, std::nextafter(x0 + rx + half, INFINITY), x, n, line);
        return;
    }
    case Kind::Polygon: {
        std::vector<double> cross;
        crossings(points, yc, cross);
        // Consecutive pairs of the sorted crossings bound the inside intervals.
        for (std::size_t i = 0; i + 1 < cross.size(); i += 2)
            markSpan(cross[i], cross[i + 1], x, n, line);
        return;
    }
    }
}

// Reads the words in pairs: a type, then its coordinate word. With operators allowed, a set, or,
// and or xor word sets the combination for that object and every later one, until another operator
// appears. Objects collect in a local list that is appended to out only when all the words parse,
// so a failure adds nothing. Rectangle and oval corners may come in either order and are sorted
// into the box.
bool parseRegions(const std::vector<std::string> &words, bool operators, std::vector<Region> &out,
                  std::string &error)
{
    Combine combine = Combine::Set;
    std::vector<Region> parsed;
    std::vector<double> v;
    for (std::size_t i = 0; i < words.size(); i++) {
        const std::string &w = words[i];
        const bool op = operators && (w == "set" || w == "or" || w == "and" || w == "xor");
        if (op)
            combine = w == "set" ? Combine::Set : w == "or" ? Combine::Or : w == "and" ? Combine::And : Combine::Xor;
        // An operator joins the object after it.
        if (op && i + 1 < words.size())
            continue;
        // Reached with an operator only when it is the last word. Otherwise this is a type word
        // with no coordinate word after it.
        if (op || i + 1 >= words.size()) {
            error = msg::kObjectParse;
            return false;
        }
        Region r;
        r.combine = combine;
        // The coordinate word is taken before the type is checked. An unknown type fails below
        // whatever its numbers are.
        const bool ok = numbers(words[++i], v);
        if (w == "rc" || w == "ov") {
            if (!ok || v.size() != 4) {
                error = w == "rc" ? msg::kRectangleParse : msg::kOvalParse;
                return false;
            }
            r.kind = w == "rc" ? Region::Kind::Rectangle : Region::Kind::Oval;
            r.x0 = std::min(v[0], v[2]);
            r.x1 = std::max(v[0], v[2]);
            r.y0 = std::min(v[1], v[3]);
            r.y1 = std::max(v[1], v[3]);
        } else if (w == "pl") {
            if (!ok || v.size() < 6 || v.size() % 2 != 0) {
                error = msg::kPolygonParse;
                return false;
            }
            r.kind = Region::Kind::Polygon;
            for (std::size_t k = 0; k < v.size(); k += 2)
                r.points.push_back({corner(v[k]), corner(v[k + 1])});
            // The polygon's box comes from its rounded and clamped corners, so it can differ from
            // the numbers given.
            auto [xa, xb] = std::minmax_element(r.points.begin(), r.points.end(),
                                                [](const auto &a, const auto &b) { return a[0] < b[0]; });
            auto [ya, yb] = std::minmax_element(r.points.begin(), r.points.end(),
                                                [](const auto &a, const auto &b) { return a[1] < b[1]; });
            r.x0 = (*xa)[0];
            r.x1 = (*xb)[0];
            r.y0 = (*ya)[1];
            r.y1 = (*yb)[1];
        } else {
            error = msg::kUnknownObject + w;
            return false;
        }
        parsed.push_back(std::move(r));
    }
    out.insert(out.end(), parsed.begin(), parsed.end());
    return true;
}

void regionRow(const std::vector<Region> &objects, const Combine *join, int y, int x, int n, std::uint8_t *line)
{
    // The row starts empty, and objects are joined in list order. A first object joined by And
    // therefore leaves nothing, while Or, Xor or Set gives the object itself. Each object is
    // marked into the scratch row and then combined with line pixel by pixel.
    std::fill(line, line + n, 0);
    std::vector<std::uint8_t> one(std::size_t(std::max(n, 0)));
    for (const Region &r : objects) {
        std::fill(one.begin(), one.end(), 0);
        r.markRow(y, x, n, one.data());
        const Combine c = join ? *join : r.combine;
        for (int i = 0; i < n; i++) {
            const std::uint8_t b = one[std::size_t(i)];
            switch (c) {
            case Combine::Set: line[i] = b; break;
            case Combine::Or: line[i] |= b; break;
            case Combine::And: line[i] &= b; break;
            case Combine::Xor: line[i] ^= b; break;
            }
        }
    }
}

bool regionContains(const std::vector<Region> &objects, const Combine *join, double x, double y)
{
    // Follows the same joining as regionRow, but for one point. It tests the exact point given
    // rather than a pixel centre.
    bool in = false;
    for (const Region &r : objects) {
        const bool b = r.contains(x, y);
        switch (join ? *join : r.combine) {
        case Combine::Set: in = b; break;
        case Combine::Or: in = in || b; break;
        case Combine::And: in = in && b; break;
        case Combine::Xor: in = in != b; break;
        }
    }
    return in;
}

bool regionBounds(const std::vector<Region> &objects, double &x0, double &y0, double &x1, double &y1)
{
    // With objects, the result is the union of their boxes. Ovals and polygons are covered by
    // their boxes, which can be larger than the pixels they mark.
    if (objects.empty())
        return false;
    x0 = y0 = INFINITY;
    x1 = y1 = -INFINITY;
    for (const Region &r : objects) {
        x0 = std::min(x0, r.x0);
        y0 = std::min(y0, r.y0);
        x1 = std::max(x1, r.x1);
        y1 = std::max(y1, r.y1);
    }
    return true;
}

bool parseValueList(const std::string &text, bool on, std::array<bool, 256> &flags)
{
    // Edits a copy of flags and writes it back only when every item parses, so one bad item
    // changes nothing. Each item is checked against 0 ... 255 by indexRange.
    std::string items = text;
    std::replace(items.begin(), items.end(), ',', ' ');
    std::istringstream in(items);
    std::string item;
    std::array<bool, 256> out = flags;
    while (in >> item) {
        int lo, hi;
        if (!indexRange(item, 256, lo, hi))
            return false;
        for (int v = lo; v <= hi; v++)
            out[std::size_t(v)] = on;
    }
    flags = out;
    return true;
}

std::string valueListText(const std::array<bool, 256> &flags)
{
    std::string out;
    // Each run of set values is written once, and v then jumps to the run's end. The values 1, 2,
    // 3 and 7 give "1-3 7 ", with a trailing blank.
    for (int v = 0; v < 256; v++) {
        if (!flags[std::size_t(v)])
            continue;
        int end = v;
        while (end + 1 < 256 && flags[std::size_t(end + 1)])
            end++;
        out += end > v ? format("%d-%d ", v, end) : format("%d ", v);
        v = end;
    }
    return out;
}

bool MaskLayers::valuesShown() const
{
    // Values outside 0 ... 255, such as the -1 of a missing pixel, are never marked, so only these
    // 256 need testing.
    for (int v = 0; v < 256; v++)
        if (marks(v))
            return true;
    return false;
}

// Works row by row. The surface's pixels are read, then the value layer, the clip layer and the
// frame layer are applied in that order. So clip background covers value marks, and frames are
// drawn over clipped-out pixels. A mode above 4 skips values but still paints clip and frame.
void paintMask(const MaskPaint &p, int x, int y, int w, int h, Surface &surface)
{
    const MaskLayers &m = *p.layers;
    const bool values = p.values && p.mode >= 1 && p.mode <= 4 && m.valuesShown();
    const bool clip = m.clipped(), frame = m.framed();
    if (p.mode < 1 || w < 1 || h < 1 || !(values || clip || frame))
        return;
    const Combine clipJoin = m.clipXor ? Combine::Xor : Combine::Or;
    const Combine frameJoin = m.frameXor ? Combine::Xor : Combine::Or;
    // XOR with fg ^ bg swaps fg and bg pixels and changes other colours; applying it twice
    // restores the pixel.
    const std::uint32_t invert = p.fg ^ p.bg;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w));
    std::vector<int> mask(static_cast<std::size_t>(w));
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(w));
    // Frame rows above, at and below the row, one pixel wider each side.
    std::vector<std::uint8_t> around[3];
    for (auto &a : around)
        a.assign(std::size_t(w) + 2, 0);
    // Whether a pixel is an edge depends on the rows above and below it. So rows y - 1 and y are
    // computed before the loop, and each pass adds only row cy + 1.
    if (frame) {
        regionRow(m.frames, &frameJoin, y - 1, x - 1, w + 2, around[0].data());
        regionRow(m.frames, &frameJoin, y, x - 1, w + 2, around[1].data());
    }
    for (int j = 0; j < h; j++) {
        const int cy = y + j;
        for (int i = 0; i < w; i++)
            px[std::size_t(i)] = surface.get(i, j);
        if (values) {
            p.values->row(cy, x, w, mask.data());
            for (int i = 0; i < w; i++) {
                const bool on = m.marks(mask[std::size_t(i)]);
                // Without opaque, only pixels whose canvas x + y is even are covered, which gives
                // a checkerboard the image shows through.
                const bool covered = p.opaque || (x + i + cy) % 2 == 0;
                std::uint32_t &v = px[std::size_t(i)];
                switch (p.mode) {
                case 1: if (on && covered) v = p.fg; break;
                case 2: if (!on && covered) v = p.bg; break;
                case 3: if (on && covered) v = p.bg; break;
                default: if (on && covered) v ^= invert; break;
                }
            }
        }
        if (clip) {
            regionRow(m.clips, &clipJoin, cy, x, w, inside.data());
            for (int i = 0; i < w; i++)
                if (!inside[std::size_t(i)])
                    px[std::size_t(i)] = p.bg;
        }
        if (frame) {
            regionRow(m.frames, &frameJoin, cy + 1, x - 1, w + 2, around[2].data());
            const std::uint8_t *up = around[0].data() + 1, *at = around[1].data() + 1, *down = around[2].data() + 1;
            for (int i = 0; i < w; i++) {
                // A frame pixel is an edge when it is inside and at least one of its four
                // neighbours is not. The extra pixel at each end of around keeps at[i - 1] and
                // at[i + 1] in range at both ends.
                const bool edge = at[i] && !(at[i - 1] && at[i + 1] && up[i] && down[i]);
                if (edge)
                    px[std::size_t(i)] = m.frameDynamic ? px[std::size_t(i)] ^ invert : p.fg;
            }
            // After rotation the current row becomes up and the next row becomes at. The old up
            // buffer is the one refilled on the next pass.
            std::rotate(around, around + 1, around + 3);
        }
        storeRow(surface, 0, j, px.data(), w);
    }
}

int ViewMaskValues::value(int column, int row)
{
    // Keeps the last row it read in full, so an unturned view reads each source row once.
    // Coordinates outside the image give -1.
    const IMAGEDEF &d = img_->def;
    if (column < 0 || row < 0 || column >= d.columns || row >= d.rows)
        return -1;
    float v;
    if (row == cachedRow_) {
        v = line_[std::size_t(column)];
    } else if (view_.rotation() != 0) {
        // Turned views cross a row per pixel.
        ramimg::readFloatSpan(img_, row, column, 1, band_, &v, false);
    } else {
        line_.resize(std::size_t(d.columns));
        ramimg::readFloatSpan(img_, row, 0, d.columns, band_, line_.data(), false);
        cachedRow_ = row;
        v = line_[std::size_t(column)];
    }
    // Samples outside (-1, 256), and NaN, give -1. Others are truncated: 12.9 gives 12, and -0.5
    // gives 0.
    if (!(v > -1 && v < 256))
        return -1;
    return int(v);
}

void ViewMaskValues::row(int y, int x, int n, int *out)
{
    for (int i = 0; i < n; i++) {
        int c, r;
        view_.canvasToDisplay(x + i, y, c, r);
        // Canvas pixels that fall outside the view's display map to column or row -1, which value
        // turns into -1.
        const int column = c >= 0 && c < view_.width() ? view_.columns()[std::size_t(c)] : -1;
        const int row = r >= 0 && r < view_.height() ? view_.rows()[std::size_t(r)] : -1;
        out[i] = value(column, row);
    }
}

}  // namespace quib::gimg
