// Rasterisation of polylines and filled polygons.
#include "rimage/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quib::raster {

namespace {

// Far beyond any image, but small enough that every step count and
// coordinate below fits in an int.
constexpr double kFar = 1 << 20;

// Cuts the segment a-b to the box [lo, hi] in both axes (Liang and
// Barsky); false when nothing of it is inside.
bool clipSegment(Point &a, Point &b, double lox, double loy, double hix, double hiy)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, a.x - lox) || !edge(dx, hix - a.x) || !edge(-dy, a.y - loy) || !edge(dy, hiy - a.y))
        return false;
    const Point from = a;
    a = {from.x + t0 * dx, from.y + t0 * dy};
    b = {from.x + t1 * dx, from.y + t1 * dy};
    return true;
}

bool finite(const Point &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Coordinates beyond any double sum are brought in first; the direction of
// a segment barely changes.
Point tame(const Point &p)
{
    constexpr double kHuge = 1e15;
    return {std::clamp(p.x, -kHuge, kHuge), std::clamp(p.y, -kHuge, kHuge)};
}

}  // namespace

namespace detail {

bool bringNear(Point &a, Point &b, const Box &box)
{
    if (!finite(a) || !finite(b))
        return false;
    a = tame(a);
    b = tame(b);
    // Steps stay within a pixel of the segment: one that passes the box
    // further off than that plots nothing, and is not stepped through.
    Point c = a, d = b;
    if (!clipSegment(c, d, box.x0 - 2.0, box.y0 - 2.0, box.x1 + 3.0, box.y1 + 3.0))
        return false;
    return clipSegment(a, b, box.x0 - kFar, box.y0 - kFar, box.x1 + 1.0 + kFar, box.y1 + 1.0 + kFar);
}

}  // namespace detail

void drawPolyline(const std::vector<Point> &pts, int width, int height, const std::function<void(int, int)> &plot)
{
    const Box image{0, 0, width - 1, height - 1};
    if (pts.size() == 1) {
        const Point &p = pts[0];
        if (finite(p) && p.x < kFar && p.y < kFar && p.x > -kFar && p.y > -kFar &&
            image.contains(std::lround(p.x), std::lround(p.y)))
            plot(int(std::lround(p.x)), int(std::lround(p.y)));
    }
    // A point that is no number breaks the line there.
    for (std::size_t i = 1; i < pts.size(); i++)
        drawSegment(pts[i - 1], pts[i], image, plot);
}

void fillPolygon(const std::vector<Point> &pts, int width, int height, const std::function<void(int, int, int)> &span)
{
    if (pts.size() < 3 || width <= 0 || height <= 0)
        return;
    // A polygon with a point that is no number has no inside.
    if (!std::all_of(pts.begin(), pts.end(), finite))
        return;
    double ymin = pts[0].y, ymax = pts[0].y;
    for (const Point &p : pts) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // Limits are taken within the image before they become ints.
    int first = int(std::max(0.0, std::ceil(ymin - 0.5)));
    int last = int(std::min(double(height - 1), std::floor(ymax - 0.5)));
    std::vector<double> xs;
    for (int y = first; y <= last; y++) {
        double cy = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < pts.size(); i++) {
            const Point &a = pts[i], &b = pts[(i + 1) % pts.size()];
            // Half-open in y so that shared vertices count once.
            if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
                xs.push_back(a.x + (cy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Pixels whose centres x + 0.5 lie within [xs[i], xs[i+1]).
            int x0 = int(std::max(0.0, std::ceil(xs[i] - 0.5)));
            int x1 = int(std::min(double(width - 1), std::ceil(xs[i + 1] - 0.5) - 1));
            if (x0 <= x1)
                span(y, x0, x1);
        }
    }
}

}  // namespace quib::raster
