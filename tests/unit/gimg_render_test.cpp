// Rendering of gimg views without a display: sizes and index tables, band
// lines of every sample type, line filters, error diffusion, composition,
// the store into display images (turned or not) and the colour
// allocation with its retry rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gimg/colours.h"
#include "gimg/render.h"
#include "gimg/view.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"

namespace {

using namespace quib::gimg;

// Each case gives a visible source count, a magnification and a maximum, with the displayed extent
// expected. 3 x 1.5 = 4.5 gives 5, and -1.5 gives 5 too, so the sign of the magnification is
// dropped. 512 x 16 = 8192 is held to a maximum of 4096 but kept whole when the maximum is 0, so 0
// sets no limit. 100 x 0.001 still gives 1. A zero or NaN magnification, 30000 x 2 and an empty
// source all give 0.
TEST(GimgViewTest, DisplayedSizes)
{
    struct Case {
        int visible;
        double mag;
        int max, extent;
    };
    const Case cases[] = {
        {3, 1.5, 0, 5},   {3, -1.5, 0, 5},  {512, 1, 4096, 512}, {512, 16, 4096, 4096}, {512, 16, 0, 8192},
        {100, 0.001, 0, 1}, {4, 0, 0, 0},   {4, NAN, 0, 0},       {30000, 2, 0, 0},      {0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " x " << c.mag << " max " << c.max);
        // The request is built as start 0, the visible count, the magnification, the maximum and
        // no flip, in that order.
        EXPECT_EQ(displayExtent({0, c.visible, c.mag, c.max, false}), c.extent);
    }
}

TEST(GimgViewTest, IndexTables)
{
    struct Case {
        AxisRequest a;
        int n, limit;
        std::vector<int> table;
    };
    const Case cases[] = {
        {{2, 3, 2.0, 0, false}, 6, 5, {2, 2, 3, 3, 4, 4}},
        {{2, 3, 2.0, 0, true}, 6, 5, {4, 4, 3, 3, 2, 2}},
        {{0, 6, 0.5, 0, false}, 3, 6, {0, 2, 4}},
        {{1, 5, 1.0, 0, false}, 5, 4, {1, 2, 3, -1, -1}},
        {{0, 3, 1.5, 0, false}, 5, 3, {0, 0, 1, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.a.start << " mag " << c.a.mag << " flip " << c.a.flip);
        EXPECT_EQ(indexTable(c.a, c.n, c.limit), c.table);
    }
}

TEST(GimgViewTest, QuarterTurns)
{
    View v;
    // A quarter turn swaps the axes, so 4 displayed columns by 3 rows give a canvas 3 wide and 4
    // tall.
    ASSERT_TRUE(v.build({0, 4, 1, 0, false}, {0, 3, 1, 0, false}, 4, 3, 1));
    EXPECT_EQ(v.canvasWidth(), 3);
    EXPECT_EQ(v.canvasHeight(), 4);
    // For each turn, every display pixel must land inside the canvas, and canvasToDisplay must
    // bring it back to the same column and row. The two mappings are exact inverses.
    for (int turn : {-1, 0, 1}) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(v.build({0, 4, 1, 0, false}, {0, 3, 1, 0, false}, 4, 3, turn));
        for (int col = 0; col < 4; col++)
            for (int row = 0; row < 3; row++) {
                int x, y, c2, r2;
                v.displayToCanvas(col, row, x, y);
                ASSERT_TRUE(x >= 0 && x < v.canvasWidth() && y >= 0 && y < v.canvasHeight());
                v.canvasToDisplay(x, y, c2, r2);
                EXPECT_EQ(c2, col);
                EXPECT_EQ(r2, row);
            }
    }
    // A clockwise turn puts the top-left pixel top right.
    v.build({0, 4, 1, 0, false}, {0, 3, 1, 0, false}, 4, 3, 1);
    int x, y;
    v.displayToCanvas(0, 0, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 0);
    // Source rectangles map to canvas rectangles through magnification.
    v.build({0, 4, 2, 0, false}, {0, 3, 2, 0, false}, 4, 3, 0);
    int cx, cy, cw, ch;
    // At magnification 2 the source rectangle at (1, 2) of size 1 x 1 doubles every coordinate and
    // size, giving the canvas rectangle at (2, 4) of size 2 x 2.
    ASSERT_TRUE(v.sourceToCanvas(1, 2, 1, 1, cx, cy, cw, ch));
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 4);
    EXPECT_EQ(cw, 2);
    EXPECT_EQ(ch, 2);
    // A rectangle at (9, 9) lies wholly outside the 4 x 3 source, so no canvas rectangle is
    // returned.
    EXPECT_FALSE(v.sourceToCanvas(9, 9, 1, 1, cx, cy, cw, ch));
}

// A band-line of one sample type from double values.
template <class T>
std::vector<std::uint8_t> lineOf(const std::vector<double> &values)
{
    // The buffer holds sizeof(T) bytes per value, and storeSample places value i at sample index
    // i. The unsigned cases below pass 0 where the signed ones pass -100, because converting a
    // negative double to an unsigned type is undefined.
    std::vector<std::uint8_t> line(values.size() * sizeof(T));
    for (std::size_t i = 0; i < values.size(); i++)
        quib::ramimg::storeSample<T>(line.data(), std::int64_t(i), T(values[i]));
    return line;
}

TEST(GimgRenderTest, BandLinesOfEverySampleType)
{
    const Table identity = identityTable();
    Table inverse;
    // The inverse table maps i to 255 - i. It shows that the table acts on the already stretched
    // value.
    for (int i = 0; i < 256; i++)
        inverse[std::size_t(i)] = std::uint8_t(255 - i);
    const std::vector<double> wide = {-100, 0, 100, 249, 250, 1000, 2000};
    // [0, 1000] onto 0 ... 255: trunc(v x 0.255 + 0.5).
    const std::vector<int> stretched = {0, 0, 26, 63, 64, 255, 255};
    // The last column, -1, is an index outside the source, as indexTable produces for positions
    // past the end.
    const std::vector<int> cols = {0, 1, 2, 3, 4, 5, 6, -1};
    struct Case {
        int pixel;
        std::vector<std::uint8_t> line;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {PIXEL_SHORT, lineOf<std::int16_t>(wide), stretched},
        {PIXEL_USHORT, lineOf<std::uint16_t>({0, 0, 100, 249, 250, 1000, 2000}), stretched},
        {PIXEL_LONG, lineOf<std::int32_t>(wide), stretched},
        {PIXEL_ULONG, lineOf<std::uint32_t>({0, 0, 100, 249, 250, 1000, 2000}), stretched},
        {PIXEL_FLOAT, lineOf<float>(wide), stretched},
    };
    BandRenderer r;
    for (const Case &c : cases) {
        SCOPED_TRACE(quib::ramimg::pixelName(c.pixel));
        std::vector<std::uint8_t> out(cols.size());
        // The map gives the table and then the low and high ends of the stretch.
        r.render(c.pixel, false, c.line.data(), cols.data(), int(cols.size()), {&identity, 0, 1000}, out.data());
        for (std::size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(out[i], c.expected[i]) << i;
        EXPECT_EQ(out.back(), 0);  // outside: entry 0
        // The table comes after the stretch.
        r.render(c.pixel, false, c.line.data(), cols.data(), int(cols.size()), {&inverse, 0, 1000}, out.data());
        // The value 100 stretches to 26, which the inverse table turns into 229.
        EXPECT_EQ(out[2], 255 - 26);
        // The outside column takes entry 0 of the table, which in the inverse table is 255.
        EXPECT_EQ(out.back(), 255);
    }
    // A flat range gives 0 below it and 255 from it on; NaN gives 0.
    std::vector<std::uint8_t> f = lineOf<float>({5, 6, 7});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bytes 4 to 7 hold the second float, so that sample becomes NaN.
    std::memcpy(f.data() + 4, &nan, 4);
    std::vector<std::uint8_t> out(3);
    // With low and high both 6, the value 5 gives 0, the NaN gives 0 and 7 gives 255.
    r.render(PIXEL_FLOAT, false, f.data(), cols.data(), 3, {&identity, 6, 6}, out.data());
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 255}));

    // Bytes through the table; packed samples in both bit orders.
    std::vector<std::uint8_t> bytes = {0, 7, 200};
    // Byte samples skip the stretch and go straight through the table, so 0, 7 and 200 become 255,
    // 248 and 55.
    r.render(PIXEL_BYTE, false, bytes.data(), cols.data(), 3, {&inverse, 0, 255}, out.data());
    EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 248, 55}));
    std::vector<std::uint8_t> bits = {0x05};  // 0000 0101
    std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<std::uint8_t> got(8);
    // With the flag true, 0x05 is read from its most significant bit down. The bits come out as
    // the raw values 0 and 1 through the identity table, not scaled to 255.
    r.render(PIXEL_1BIT, true, bits.data(), eight.data(), 8, {&identity, 0, 255}, got.data());
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 0, 1}));
    // With the flag false, the least significant bit comes first, so the pattern reverses.
    r.render(PIXEL_1BIT, false, bits.data(), eight.data(), 8, {&identity, 0, 255}, got.data());
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
    std::vector<std::uint8_t> nibbles = {0x3A};
    // With false, the low nibble 0xA of 0x3A comes first. With true, the high nibble 0x3 comes
    // first.
    r.render(PIXEL_4BITS, false, nibbles.data(), eight.data(), 2, {&identity, 0, 255}, got.data());
    EXPECT_EQ(got[0], 0xA);
    EXPECT_EQ(got[1], 0x3);
    r.render(PIXEL_4BITS, true, nibbles.data(), eight.data(), 2, {&identity, 0, 255}, got.data());
    EXPECT_EQ(got[0], 0x3);
    EXPECT_EQ(got[1], 0xA);
    // Palette indices stay raw, limited to a byte.
    std::vector<std::uint8_t> idx = lineOf<std::uint16_t>({3, 300});
    // A null table leaves the values unstretched, and 300 is held at 255.
    r.render(PIXEL_USHORT, false, idx.data(), cols.data(), 2, {nullptr, 0, 255}, got.data());
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 255);
}

TEST(GimgRenderTest, LineFilters)
{
    // c = 100 with left 40, above 70, above-left 10.
    const std::uint8_t cur[] = {40, 100}, above[] = {10, 70};
    struct Case {
        const char *what;
        Filter f;
        int at1;
    };
    // Each filter gives a weight, a mode and a third value. For mode 0 the weighted term is 3c -
    // left - above - aboveLeft = 300 - 40 - 70 - 10 = 180, times 0.5, which is 90. It is added to
    // c, or to 192 when the third value is -1. A large negative weight gives the mean of the four
    // pixels: (40 + 100 + 70 + 10) / 4 = 55.
    const Case cases[] = {
        {"emboss", {0.5, 0, -1}, 192 + 90},
        {"sharpen all around", {0.5, 0, 0}, 100 + 90},
        {"left difference", {0.5, 1, 0}, 100 - 89},
        {"left against above", {0.5, 2, 0}, 100 - 44},
        {"pixel against above", {0.5, 3, 0}, 145},
        {"pixel against above-left, with a background", {0.1, 4, 20}, 20 + 27},
        {"smoothing", {-1000, 0, 0}, 55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t out[2];
        filterLine(c.f, cur, above, 2, out);
        // Expected values are clamped to 0 ... 255 before comparing, so the emboss sum 282 expects
        // 255.
        EXPECT_EQ(out[1], std::clamp(c.at1, 0, 255));
    }
    // At the first column the left neighbour is the pixel itself.
    std::uint8_t out[2];
    // At column 0 both the left and above-left neighbours fall back onto the current column, so 40
    // stands for the left pixel and above[0] = 10 for both above and above-left. The sum is 3 x 40
    // - 40 - 10 - 10 = 60, added to 192.
    filterLine({1, 0, -1}, cur, above, 2, out);
    EXPECT_EQ(out[0], 192 + (3 * 40 - 40 - 10 - 10));
}

TEST(GimgRenderTest, ErrorDiffusion)
{
    // Two levels (0, 255): every value's error is itself or itself - 255.
    const std::uint8_t line[] = {100, 100, 100, 100};
    struct Case {
        int mode;
        std::vector<int> first, second;
    };
    const Case cases[] = {
        // Direct: everything below 128 is black.
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // The left error carries: 100 (+50), 150 -> white (-53), 47 (+24),
        // 124; lines do not meet.
        {1, {0, 1, 0, 0}, {0, 1, 0, 0}},
        // Half of the left and upper-right errors.
        {2, {0, 0, 1, 0}, {1, 0, 0, 1}},
        // Left, upper-right and upper errors weighed.
        {3, {0, 0, 0, 0}, {1, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The ditherer is built with two levels and the mode under test. Its outputs are level
        // indices 0 or 1, not grey values.
        Ditherer d(2, c.mode, 0.5);
        // start comes before the first line. The second call to line continues from the errors the
        // first line left. That is why modes 2 and 3, which take errors from the line above,
        // differ between the two lines, while modes 0 and 1 repeat.
        d.start();
        std::uint8_t idx[4];
        d.line(line, 4, idx);
        EXPECT_EQ(std::vector<int>(idx, idx + 4), c.first);
        d.line(line, 4, idx);
        EXPECT_EQ(std::vector<int>(idx, idx + 4), c.second);
    }
}

TEST(GimgRenderTest, Composition)
{
    const std::uint8_t r[] = {255, 0, 16}, g[] = {0, 255, 32}, b[] = {0, 0, 48};
    std::uint32_t out[3];
    // Each 8-bit channel is placed under its mask, so 16, 32 and 48 become 0x102030.
    Composer rgb = Composer::trueColour(0xff0000, 0x00ff00, 0x0000ff);
    const std::uint8_t *channels[3] = {r, g, b};
    rgb.compose(channels, 3, out);
    EXPECT_EQ(out[0], 0xff0000u);
    EXPECT_EQ(out[1], 0x00ff00u);
    EXPECT_EQ(out[2], 0x102030u);
    // RGB565 keeps the top bits; an unused channel is 0.
    Composer c565 = Composer::trueColour(0xf800, 0x07e0, 0x001f);
    const std::uint8_t *two[3] = {r, g, nullptr};
    // For a 565 layout each channel keeps its top bits: red 16 >> 3 = 2 at bit 11 and green 32 >>
    // 2 = 8 at bit 5. The null blue channel adds nothing.
    c565.compose(two, 3, out);
    EXPECT_EQ(out[0], 0xf800u);
    EXPECT_EQ(out[1], 0x07e0u);
    EXPECT_EQ(out[2], (2u << 11) | (8u << 5));

    // A cube 2 x 3 x 2 (red slowest): pixel k is 100 + k.
    std::vector<unsigned long> pixels;
    for (int k = 0; k < 12; k++)
        pixels.push_back(100 + k);
    const int levels[3] = {2, 3, 2};
    // In the cube the pixel index is (red level x 3 + green level) x 2 + blue level. Red 255 is
    // level 1, giving 6, and green 255 is level 2 of 3, giving 4. The 16/32/48 pixel is level 0 on
    // every channel.
    Composer cube = Composer::cube(pixels, levels, 0, 0.9);
    // start is called on the cube and the ramp before composing, as it is for the ditherer.
    cube.start();
    cube.compose(channels, 3, out);
    EXPECT_EQ(out[0], 100u + 6);            // red 1, green 0, blue 0
    EXPECT_EQ(out[1], 100u + 4);            // red 0, green 2, blue 0
    EXPECT_EQ(out[2], 100u);
    // A grey ramp averages the channels.
    Composer ramp = Composer::ramp({10, 11, 12}, 3, 0, 0.9);
    ramp.start();
    ramp.compose(channels, 3, out);
    EXPECT_EQ(out[0], 11u);  // (255 + 0 + 0) / 3 = 85, the middle level
    const std::uint8_t *grey[3] = {r, r, r};
    // Every channel is taken from r, so pixel 0 averages to 255, the top level, whose pixel is 12.
    ramp.compose(grey, 3, out);
    EXPECT_EQ(out[0], 12u);
    // Palette indices map straight to their pixels.
    Composer indexed = Composer::indexed({7, 8});
    const std::uint8_t ind[] = {1, 0, 5};
    // Index 5 has no entry in the two-pixel list and comes out as 0.
    indexed.composeIndices(ind, 3, out);
    EXPECT_EQ(out[0], 8u);
    EXPECT_EQ(out[1], 7u);
    EXPECT_EQ(out[2], 0u);
}

TEST(GimgRenderTest, StoresIntoDisplayImages)
{
    const std::uint32_t px[] = {0x112233, 0x445566};
    struct Case {
        int bits;
        bool msb;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {8, false, {0x33, 0x66}},
        {16, false, {0x33, 0x22, 0x66, 0x55}},
        {16, true, {0x22, 0x33, 0x55, 0x66}},
        {24, false, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
        {24, true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {32, false, {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0}},
        {32, true, {0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << (c.msb ? " msb" : " lsb"));
        std::vector<std::uint8_t> data(16, 0xee);
        // The surface is 2 x 2 pixels with 8 bytes per row, at the case's bits per pixel and byte
        // order. The buffer is filled with 0xee so that bytes the store leaves alone stay visible.
        Surface s{data.data(), 2, 2, 8, c.bits, c.msb};
        // Two pixels are stored from x 0 in row 1, which begins at byte 8. 8 bits keep the low
        // byte. The lsb order writes the low byte first and msb the high byte first. 32 bits add a
        // zero top byte.
        storeRow(s, 0, 1, px, 2);
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 8, data.begin() + 8 + long(c.bytes.size())), c.bytes);
        // get returns the pixel cut to the surface's bits. 32 bits are treated separately because
        // 1u << 32 is undefined.
        EXPECT_EQ(s.get(1, 1), px[1] & (c.bits == 32 ? 0xffffffffu : (1u << c.bits) - 1));
        // Storing down column 1 from row 1 with step -1 puts px[0] at row 1 and px[1] at row 0.
        storeColumn(s, 1, 1, -1, px, 2);
        EXPECT_EQ(s.get(1, 1), px[0] & (c.bits == 32 ? 0xffffffffu : (1u << c.bits) - 1));
        EXPECT_EQ(s.get(1, 0), px[1] & (c.bits == 32 ? 0xffffffffu : (1u << c.bits) - 1));
    }
}

// Builds a one-band definition of the given sample type and size, named by tag, and opens it as a
// new RAM image. The returned pointer is the only result the caller checks; status is not read.
RAMIMG *memoryImage(const char *tag, int pixel, int rows, int columns)
{
    IMAGEDEF d = quib::ramimg::defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", tag);
    d.imgid = IMG_MBSQ;
    d.pixel = pixel;
    d.nbands = 1;
    d.rows = rows;
    d.columns = columns;
    int status;
    return quib_openRAMImageNew(&d, nullptr, 1, &status);
}

TEST(GimgRenderTest, RegionsOfTurnedAndMagnifiedViews)
{
    // Pixel value 10 x row + column of a 2 x 3 image.
    RAMIMG *img = memoryImage("gimgRender", PIXEL_BYTE, 2, 3);
    ASSERT_NE(img, nullptr);
    for (int row = 0; row < 2; row++) {
        std::uint8_t line[3];
        for (int col = 0; col < 3; col++)
            line[col] = std::uint8_t(10 * row + col);
        quib::ramimg::storeByteSpan(img, row, 0, 3, 0, line);
    }
    Table identity = identityTable();
    // A single channel under mask 0xff lands in the low byte, so reading the 32-bit surface gives
    // the source value itself.
    Composer grey = Composer::trueColour(0xff, 0, 0);
    RenderSetup setup;
    setup.img = img;
    // Only map 0 gets a table, as the image has one band.
    setup.maps[0].table = &identity;
    setup.composer = &grey;
    RenderScratch scratch;
    struct Case {
        const char *what;
        double mag;
        bool xflip;
        int turn;
        std::vector<std::vector<int>> canvas;  // rows of the canvas
    };
    // Clockwise, source row 1 becomes canvas column 0, so the canvas is 2 wide and 3 tall.
    // Counter-clockwise, the last source column becomes the top canvas row. Doubling repeats each
    // pixel over 2 x 2.
    const Case cases[] = {
        {"plain", 1, false, 0, {{0, 1, 2}, {10, 11, 12}}},
        {"columns mirrored", 1, true, 0, {{2, 1, 0}, {12, 11, 10}}},
        {"clockwise", 1, false, 1, {{10, 0}, {11, 1}, {12, 2}}},
        {"counter-clockwise", 1, false, -1, {{2, 12}, {1, 11}, {0, 10}}},
        {"doubled", 2, false, 0, {{0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2}, {10, 10, 11, 11, 12, 12}, {10, 10, 11, 11, 12, 12}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        View view;
        ASSERT_TRUE(view.build({0, 3, c.mag, 0, c.xflip}, {0, 2, c.mag, 0, false}, 3, 2, c.turn));
        const int w = view.canvasWidth(), h = view.canvasHeight();
        ASSERT_EQ(h, int(c.canvas.size()));
        // Each canvas pixel takes 4 bytes on the 32-bit surface, and each row takes w x 4.
        std::vector<std::uint8_t> data(std::size_t(w * h * 4));
        Surface s{data.data(), w, h, w * 4, 32, false};
        renderRegion(setup, view, 0, 0, w, h, s, scratch);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                EXPECT_EQ(int(s.get(x, y)), c.canvas[std::size_t(y)][std::size_t(x)]) << x << "," << y;
        // A part of the canvas renders the same pixels.
        std::vector<std::uint8_t> part(4 * 4);
        Surface p{part.data(), 2, 2, 8, 32, false};
        // The bottom-right 2 x 2 of the canvas is rendered into its own surface, whose origin
        // stands for canvas (w - 2, h - 2). The scratch is reused from the full render.
        renderRegion(setup, view, w - 2, h - 2, 2, 2, p, scratch);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++)
                EXPECT_EQ(p.get(x, y), s.get(w - 2 + x, h - 2 + y));
    }
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
}

// Colour cells that take a fixed number of colours.
class LimitedCells : public ColourCells {
public:
    // room is how many colours allocate hands out before it refuses.
    explicit LimitedCells(int room) : room_(room) {}
    bool allocate(Rgb8, unsigned long &pixel) override
    {
        if (used_ >= room_)
            return false;
        // Pixels are handed out as 0, 1, 2 and on, in order.
        pixel = (unsigned long)(used_++);
        return true;
    }
    // release lowers the count by the number of pixels given back, so used() is the number of
    // cells still held.
    void release(const std::vector<unsigned long> &pixels) override { used_ -= int(pixels.size()); }
    int used() const { return used_; }

private:
    int room_, used_ = 0;
};

TEST(GimgColourTest, AllocationRetriesWithFewerLevels)
{
    struct Case {
        bool grey;
        int asked[3];
        int room;
        int used[3];
    };
    // Each case gives the levels asked for, the room in the cells and the levels allocateLevels
    // settles on. 8 x 8 x 4 = 256 does not fit in 184, and the result 6 x 7 x 4 = 168 does. A grey
    // ramp of 256 in 100 settles on 64.
    const Case cases[] = {
        {false, {8, 8, 4}, 184, {6, 7, 4}},
        {false, {8, 8, 4}, 256, {8, 8, 4}},
        {true, {28, 1, 1}, 20, {20, 1, 1}},
        {true, {256, 1, 1}, 100, {64, 1, 1}},
        {false, {1, 1, 1}, 1, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked[0] << "/" << c.asked[1] << "/" << c.asked[2] << " in " << c.room);
        LimitedCells cells(c.room);
        // allocateLevels lowers the levels in place, so the array holds the levels it used.
        int levels[3] = {c.asked[0], c.asked[1], c.asked[2]};
        std::vector<unsigned long> pixels;
        ASSERT_TRUE(allocateLevels(cells, c.grey, levels, pixels));
        EXPECT_EQ(std::vector<int>(levels, levels + 3), std::vector<int>(c.used, c.used + 3));
        const std::size_t n = c.grey ? std::size_t(levels[0]) : std::size_t(levels[0] * levels[1] * levels[2]);
        EXPECT_EQ(pixels.size(), n);
        EXPECT_EQ(cells.used(), int(n));  // failed rounds gave their cells back
    }
    LimitedCells none(0);
    int levels[3] = {4, 4, 4};
    std::vector<unsigned long> pixels;
    // With no room at all, not even one colour, the allocation fails.
    EXPECT_FALSE(allocateLevels(none, false, levels, pixels));
    // Cubes run red slowest and blue fastest.
    const int cube[3] = {2, 2, 3};
    // For levels 2 x 2 x 3 the index is (red x 2 + green) x 3 + blue. Index 1 is blue level 1 of
    // 3, or 128. Index 3 is green level 1 of 2, or 255. Index 6 is red level 1, or 255.
    std::vector<Rgb8> colours = levelColours(false, cube);
    ASSERT_EQ(colours.size(), 12u);
    EXPECT_EQ(colours[1].b, 128);
    EXPECT_EQ(colours[3].g, 255);
    EXPECT_EQ(colours[6].r, 255);
}

}  // namespace
