// Rasterisation of polylines and filled polygons.
#include "rimage/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quib::raster {

void drawPolyline(const std::vector<Point> &pts, const std::function<void(int, int)> &plot)
{
    if (pts.size() == 1)
        plot(int(std::lround(pts[0].x)), int(std::lround(pts[0].y)));
    for (std::size_t i = 1; i < pts.size(); i++) {
        long x = std::lround(pts[i - 1].x), y = std::lround(pts[i - 1].y);
        long x1 = std::lround(pts[i].x), y1 = std::lround(pts[i].y);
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
    double ymin = pts[0].y, ymax = pts[0].y;
    for (const Point &p : pts) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    int first = std::max(0, int(std::ceil(ymin - 0.5)));
    int last = std::min(height - 1, int(std::floor(ymax - 0.5)));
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
            int x0 = std::max(0, int(std::ceil(xs[i] - 0.5)));
            int x1 = std::min(width - 1, int(std::ceil(xs[i + 1] - 0.5)) - 1);
            if (x0 <= x1)
                span(y, x0, x1);
        }
    }
}

}  // namespace quib::raster
