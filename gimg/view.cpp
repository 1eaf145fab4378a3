// Geometry of a displayed view: sizes, index tables and the quarter turn.
#include "gimg/view.h"

#include <algorithm>
#include <cmath>

namespace quib::gimg {

int displayExtent(const AxisRequest &a)
{
    const double m = std::fabs(a.mag);
    // Writing !(m > 0) also rejects NaN.
    if (!(m > 0) || !std::isfinite(m) || a.visible < 1)
        return 0;
    // For example, visible 100 at mag 2.5 gives 250, and a maxExtent of 200 lowers that to 200.
    double n = std::round(double(a.visible) * m);
    if (a.maxExtent > 0)
        n = std::min(n, double(a.maxExtent));
    if (n > kMaxExtent)
        return 0;
    // A product that rounds to 0, such as visible 1 at mag 0.3, still yields 1.
    return std::max(1, int(n));
}

std::vector<int> indexTable(const AxisRequest &a, int n, int limit)
{
    const double m = std::fabs(a.mag);
    std::vector<int> table(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; i++) {
        // Each display position advances 1/|mag| source positions. For example, start 10 at mag 2
        // gives 10, 10, 11, 11. Flipping writes the same values from the end.
        double v = std::trunc(a.start + i / m);
        int s = v >= 0 && v < limit ? int(v) : -1;
        table[std::size_t(a.flip ? n - 1 - i : i)] = s;
    }
    return table;
}

bool View::build(const AxisRequest &columns, const AxisRequest &rows, int columnLimit, int rowLimit, int rotate)
{
    int w = displayExtent(columns), h = displayExtent(rows);
    if (w < 1 || h < 1)
        return false;
    columns_ = indexTable(columns, w, columnLimit);
    rows_ = indexTable(rows, h, rowLimit);
    // Only the sign of the turn is kept.
    rotate_ = rotate < 0 ? -1 : rotate > 0 ? 1 : 0;
    return true;
}

void View::canvasToDisplay(int x, int y, int &column, int &row) const
{
    switch (rotate_) {
    // For example, with height 4 the canvas x 0 lands on row 3.
    case 1: row = height() - 1 - x; column = y; break;
    case -1: row = x; column = width() - 1 - y; break;
    default: column = x; row = y; break;
    }
}

void View::displayToCanvas(int column, int row, int &x, int &y) const
{
    switch (rotate_) {
    case 1: x = height() - 1 - row; y = column; break;
    case -1: x = row; y = width() - 1 - column; break;
    default: x = column; y = row; break;
    }
}

namespace {

// First and last table positions whose entries lie in [from, from + n).
bool span(const std::vector<int> &table, int from, int n, int &first, int &last)
{
    // A first of -1 marks that nothing was found. last is set only alongside first.
    first = -1;
    for (int i = 0; i < int(table.size()); i++) {
        int s = table[std::size_t(i)];
        if (s >= from && s < from + n) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first >= 0;
}

}  // namespace

bool View::sourceToCanvas(int x, int y, int w, int h, int &cx, int &cy, int &cw, int &ch) const
{
    int c0, c1, r0, r1;
    // The first and last display positions covering the source rectangle are found on each axis.
    // Their canvas corners are then ordered, because a flip or a turn can reverse them.
    if (!span(columns_, x, w, c0, c1) || !span(rows_, y, h, r0, r1))
        return false;
    int xa, ya, xb, yb;
    displayToCanvas(c0, r0, xa, ya);
    displayToCanvas(c1, r1, xb, yb);
    cx = std::min(xa, xb);
    cy = std::min(ya, yb);
    cw = std::abs(xb - xa) + 1;
    ch = std::abs(yb - ya) + 1;
    return true;
}

}  // namespace quib::gimg
