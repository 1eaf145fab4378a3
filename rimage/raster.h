// Rasterisation of polylines and filled polygons onto pixel rows.
#pragma once

#include <functional>
#include <vector>

namespace quib::raster {

struct Point {
    double x, y;
};

// Every pixel of the polyline through pts (segments drawn with integer
// steps between rounded end points). Parts far outside the width and
// height are cut off, so the number of pixels stays bounded; points that
// are no numbers break the line.
void drawPolyline(const std::vector<Point> &pts, int width, int height,
                  const std::function<void(int x, int y)> &plot);

// Spans [x0, x1] of the rows whose pixel centres lie inside the polygon
// (even-odd rule), clipped to width and height.
void fillPolygon(const std::vector<Point> &pts, int width, int height,
                 const std::function<void(int y, int x0, int x1)> &span);

}  // namespace quib::raster
