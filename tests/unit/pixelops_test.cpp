// Formulas of the bound-image operations that the script tests do not
// reach one by one, and the rasterisation of lines and polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quib/ramimg.h"
#include "rimage/pixelops.h"
#include "rimage/raster.h"

namespace {

using quib::pixelops::Context;
using quib::pixelops::findOperation;

// The same name with different operand counts selects different formulas, so each case is looked
// up by its name and the size of its operand list.
TEST(PixelOpsTest, FormulasByNameAndOperandCount)
{
    struct Case {
        const char *name;
        std::vector<float> operands;
        float x, y, v;
        double want;
    };
    // W = 10, H = 6: the centre is (5, 3).
    const Case cases[] = {
        {"expd", {0.5f}, 5, 3, 2, 2.0},
        {"expd", {-1, 2}, 6, 3, 1, std::exp(-1.0)},
        {"expd", {-1, 2}, 5, 3, 1, std::exp(-1.0)},  // t = 1 at the centre
        {"expd", {-1, 2, 2, 1}, 6, 3, 1, std::exp(-4.0)},
        {"expd", {-1, 2, 1, 1, 0, 0}, 3, 4, 1, std::exp(-25.0)},
        {"expx", {1}, 7, 0, 1, std::exp(2.0)},
        {"expx", {1, 2}, 7, 0, 1, std::exp(4.0)},
        {"expx", {1, 2, 4}, 7, 0, 1, std::exp(9.0)},
        {"expy", {1}, 0, 1, 1, std::exp(2.0)},
        {"expy", {1, 3, 0}, 0, 2, 1, std::exp(8.0)},
        {"sinx", {1}, 5, 0, 2, 0.0},
        {"sinx", {0.5f, 1}, 2, 0, 2, 2 * std::sin(0.5)},
        {"siny", {1, 0}, 0, 1, 1, std::sin(1.0)},
        {"sin", {1, 1}, 6, 4, 1, std::sin(2.0)},
        {"sin", {1, 2, 0, 0}, 1, 1, 1, std::sin(3.0)},
        {"cosx", {1}, 5, 0, 3, 3.0},
        {"cosy", {2, 1}, 0, 1, 1, 1.0},
        {"cos", {1, 1, 1, 1}, 1, 1, 1, 1.0},
        {"initx", {2}, 7, 0, 0, 4.0},
        {"inity", {2, 1}, 0, 4, 0, 6.0},
        {"initxy", {1, 1, 1, 1}, 3, 4, 0, 5.0},
        {"dist", {}, 5, 7, 0, 4.0},
        {"ring", {}, 5, 3, 0.25f, 127.5},
        {"lini", {100, 0, 0, 255}, 0, 0, 25, 191.25},  // a falling range
        {"lini", {100, 0, 0, 255}, 0, 0, 120, 0},
        {"lini", {5, 5, 0, 255}, 0, 0, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.operands.size()) + " operands");
        // A name and count missing from the table give nullptr, which ends the test here.
        const quib::pixelops::Operation *op = findOperation(c.name, int(c.operands.size()));
        ASSERT_NE(op, nullptr);
        Context k;
        k.type = PIXEL_FLOAT;
        k.W = 10;
        k.H = 6;
        k.x = c.x;
        k.y = c.y;
        k.v = c.v;
        // n tells the formula how many of the slots below carry operands.
        k.n = int(c.operands.size());
        // Operands fill a to f in order; six slots cover the longest case, the six-operand expd.
        float *slots[6] = {&k.a, &k.b, &k.c, &k.d, &k.e, &k.f};
        for (std::size_t i = 0; i < c.operands.size(); i++)
            *slots[i] = c.operands[i];
        // The tolerance grows with the expected value: exp(9), about 8103, may be off by about
        // 0.81, while the zero of sinx at x = 5 must lie within 1e-4.
        EXPECT_NEAR(op->formula(k), c.want, 1e-4 * (1 + std::fabs(c.want)));
    }
    // Lookup is exact on both name and count: "+" is not listed with two operands and expd has no
    // three-operand form.
    EXPECT_EQ(findOperation("+", 2), nullptr);
    EXPECT_EQ(findOperation("expd", 3), nullptr);
    // The name list starts with "=" and ends with "ring"; adding an operation at either end
    // changes these expectations.
    EXPECT_EQ(quib::pixelops::operationNames().front(), "=");
    EXPECT_EQ(quib::pixelops::operationNames().back(), "ring");
}

TEST(PixelOpsTest, ComplementFollowsTheSampleWidth)
{
    // The complement is taken against the largest value of the sample type: 15 - 3 = 12 for four
    // bits, 255 - 5 = 250 for a byte and 65535 - 1 for an unsigned short, while the signed long
    // turns 0 into -1, its bitwise inverse.
    const quib::pixelops::Operation *op = findOperation("!", 0);
    ASSERT_NE(op, nullptr);
    struct Case {
        int type;
        float v, want;
    };
    const Case cases[] = {{PIXEL_1BIT, 0, 1},       {PIXEL_1BIT, 1, 0},        {PIXEL_4BITS, 3, 12},
                          {PIXEL_BYTE, 5, 250},     {PIXEL_USHORT, 1, 65534},  {PIXEL_LONG, 0, -1}};
    for (const Case &c : cases) {
        Context k;
        k.type = c.type;
        k.v = c.v;
        EXPECT_EQ(op->formula(k), c.want) << c.type;
    }
}

TEST(RasterTest, LinesAndPolygons)
{
    std::vector<std::pair<int, int>> pts;
    // The callback receives every plotted pixel in order; the path starts at the first vertex,
    // ends at the last and covers (3, 2) on the vertical segment.
    quib::raster::drawPolyline({{0, 0}, {3, 1}, {3, 3}}, 4, 4, [&](int x, int y) { pts.push_back({x, y}); });
    EXPECT_EQ(pts.front(), std::make_pair(0, 0));
    EXPECT_EQ(pts.back(), std::make_pair(3, 3));
    std::set<std::pair<int, int>> seen(pts.begin(), pts.end());
    EXPECT_EQ(seen.count(std::make_pair(3, 2)), 1u);

    // Far and non-numeric points: the visible part only, in bounded time.
    pts.clear();
    // The huge, NaN and far-negative points must neither stall the loop nor plot inside the image;
    // only the visible stretch of row 2 from the first segment remains.
    quib::raster::drawPolyline({{0, 2}, {1e308, 2}, {NAN, 0}, {2, -1e300}}, 4, 4, [&](int x, int y) {
        if (x < 4)
            pts.push_back({x, y});
    });
    EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    // A long line that grazes the edge keeps its pixels; one that passes
    // beside the image has none.
    pts.clear();
    // y = -0.4 lies within half a pixel of row 0, so the top edge yields all four pixels of that
    // row; y = -1.6 and the sides at x = ±1e6 yield nothing.
    quib::raster::drawPolyline({{-1e6, -0.4}, {1e6, -0.4}, {1e6, -1.6}, {-1e6, -1.6}}, 4, 4,
                               [&](int x, int y) { pts.push_back({x, y}); });
    EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

    // A triangle: each row spans the pixels whose centres lie inside.
    std::vector<std::string> rows(4, std::string(5, '.'));
    // Spans are inclusive. With centres at (x + 0.5, y + 0.5) inside x + y < 4, row 0 covers x = 0
    // to 2, row 1 x = 0 to 1, row 2 x = 0, and row 3 nothing because 0.5 + 3.5 is not below 4.
    quib::raster::fillPolygon({{0, 0}, {4, 0}, {0, 4}}, 5, 4, [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; x++)
            rows[std::size_t(y)][std::size_t(x)] = '#';
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"###..", "##...", "#....", "....."}));
    int spans = 0;
    // A triangle much larger than the image is clipped: every span stays within columns 0 to 4,
    // and each of the 4 rows gets one span.
    quib::raster::fillPolygon({{-5, -5}, {50, -5}, {50, 50}}, 5, 4, [&](int, int x0, int x1) {
        EXPECT_GE(x0, 0);
        EXPECT_LE(x1, 4);
        spans++;
    });
    EXPECT_EQ(spans, 4);
}

}  // namespace
