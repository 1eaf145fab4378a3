// Rasterisation of line segments, polylines and filled polygons onto pixel
// rows.
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace quib::raster {

struct Point {
    double x, y;
};

// An inclusive rectangle of pixels.
struct Box {
    int x0, y0, x1, y1;
    bool contains(long x, long y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool empty() const { return x1 < x0 || y1 < y0; }
};

namespace detail {

// Cuts a segment far outside box down to a part whose pixel steps fit in
// an int and stay few; false when nothing is left, or a point is no
// number.
bool bringNear(Point &a, Point &b, const Box &box);

// Integer steps from (x, y) to (x1, y1), end points included: the minor
// coordinate at step i of the major axis is the exact one rounded, halves
// away from the start. step(x, y) returns false to stop early.
template <class Step>
void walk(long x, long y, long x1, long y1, Step &&step)
{
    const long dx = std::labs(x1 - x), dy = -std::labs(y1 - y);
    const long sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    long err = dx + dy;
    while (step(x, y) && (x != x1 || y != y1)) {
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace detail

// plot(x, y) for every pixel of the segment a-b that lies in box, in order
// from a to b (steps between the rounded end points as detail::walk makes
// them). Segments far outside are cut off first, so the work stays bounded.
template <class Plot>
void drawSegment(Point a, Point b, const Box &box, Plot &&plot)
{
    if (box.empty() || !detail::bringNear(a, b, box))
        return;
    const long x = std::lround(a.x), y = std::lround(a.y), x1 = std::lround(b.x), y1 = std::lround(b.y);
    // The steps stay within the rectangle of the end points.
    if (box.contains(x, y) && box.contains(x1, y1)) {
        detail::walk(x, y, x1, y1, [&](long px, long py) {
            plot(int(px), int(py));
            return true;
        });
        return;
    }
    // Steps move monotonically, so once they leave the box they stay out.
    bool entered = false;
    detail::walk(x, y, x1, y1, [&](long px, long py) {
        if (!box.contains(px, py))
            return !entered;
        entered = true;
        plot(int(px), int(py));
        return true;
    });
}

// Every pixel of the polyline through pts that lies within the width and
// height (segments as drawSegment draws them); points that are no numbers
// break the line.
void drawPolyline(const std::vector<Point> &pts, int width, int height,
                  const std::function<void(int x, int y)> &plot);

// Spans [x0, x1] of the rows whose pixel centres lie inside the polygon
// (even-odd rule), clipped to width and height.
void fillPolygon(const std::vector<Point> &pts, int width, int height,
                 const std::function<void(int y, int x0, int x1)> &span);

}  // namespace quib::raster
