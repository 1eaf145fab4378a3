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

void drawPolyline(const std::vector<Point> &pts, int width, int height, const std::function<void(int, int)> &plot)
{
    const double lox = -kFar, loy = -kFar, hix = width + kFar, hiy = height + kFar;
    if (pts.size() == 1) {
        const Point &p = pts[0];
        if (finite(p) && p.x >= lox && p.x <= hix && p.y >= loy && p.y <= hiy)
            plot(int(std::lround(p.x)), int(std::lround(p.y)));
    }
    for (std::size_t i = 1; i < pts.size(); i++) {
        // A point that is no number breaks the line there.
        if (!finite(pts[i - 1]) || !finite(pts[i]))
            continue;
        Point a = tame(pts[i - 1]), b = tame(pts[i]);
        if (!clipSegment(a, b, lox, loy, hix, hiy))
            continue;
        long x = std::lround(a.x), y = std::lround(a.y);
        long x1 = std::lround(b.x), y1 = std::lround(b.y);
        long dx = std::labs(x1 - x), dy = -std::labs(y1 - y);
        long sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        long err = dx + dy;
        while (true) {
            plot(int(x), int(y));
            if (x == x1 && y == y1)
                break;
            long e2 = 2 * err;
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
