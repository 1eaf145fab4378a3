// Span reads and stores: the store rule per sample type, the edges of the
// image, palette reads and the converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"
#include "ramimg/sampler.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;

// Copies the tag into d.file with snprintf, so an over-long tag is cut to the field's size rather
// than overrunning it. The status is thrown away, so a failed open shows only as a null result.
// The image keeps the default definition apart from the type, band count, size and layout set
// here.
RAMIMG *memoryImage(const char *tag, int pixel, int nbands, int rows, int columns, int imgid = IMG_MBIL)
{
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", tag);
    d.imgid = imgid;
    d.pixel = pixel;
    d.nbands = nbands;
    d.rows = rows;
    d.columns = columns;
    int status;
    return quib_openRAMImageNew(&d, nullptr, 1, &status);
}

// Sets resident to 0 before quib_closeRAMImage. Every memory-only image in this file is closed
// through here; the file-backed BIP image further down is closed with quib_closeRAMImage directly.
void release(RAMIMG *img)
{
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
}

TEST(SpanTest, StoreRuleOfEverySampleType)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int pixel;
        float in;
        double stored;
    };
    // Each row is (sample type, value written, sample expected). Values round half away from zero
    // (127.5 to 128, -2.5 to -3, -3.5 to -4) and are then clamped to the type's range (300 to 255,
    // -40000 to -32768, 5e9 to 4294967295). NaN stores 0. 2147483520 is the largest float below
    // 2^31, so it must be stored exactly. The 1- and 4-bit types clamp to 0..1 and 0..15 in the
    // same way.
    const Case cases[] = {
        {PIXEL_BYTE, 254.5f, 255},   {PIXEL_BYTE, 300.0f, 255},     {PIXEL_BYTE, -0.3f, 0},
        {PIXEL_BYTE, 127.5f, 128},   {PIXEL_BYTE, 3.49f, 3},        {PIXEL_BYTE, nan, 0},
        {PIXEL_SBYTE, 200.0f, 127},  {PIXEL_SBYTE, -200.0f, -128},  {PIXEL_SBYTE, -3.5f, -4},
        {PIXEL_SHORT, 40000.0f, 32767}, {PIXEL_SHORT, -40000.0f, -32768}, {PIXEL_SHORT, -2.0f, -2},
        {PIXEL_SHORT, -2.5f, -3},    {PIXEL_SHORT, 2.5f, 3},        {PIXEL_SHORT, -0.4f, 0},
        {PIXEL_USHORT, 70000.0f, 65535}, {PIXEL_USHORT, -1.0f, 0},  {PIXEL_USHORT, 65534.6f, 65535},
        {PIXEL_LONG, 3e9f, 2147483647.0}, {PIXEL_LONG, -3e9f, -2147483648.0},
        {PIXEL_LONG, 2147483520.0f, 2147483520.0}, {PIXEL_LONG, -7.5f, -8},
        {PIXEL_ULONG, 5e9f, 4294967295.0}, {PIXEL_ULONG, -1.0f, 0}, {PIXEL_ULONG, 3e9f, 3e9},
        {PIXEL_FLOAT, 1.25f, 1.25},  {PIXEL_FLOAT, -1e30f, double(-1e30f)},
        {PIXEL_1BIT, 0.5f, 1},       {PIXEL_1BIT, 0.0f, 0},         {PIXEL_1BIT, -1.0f, 0},
        {PIXEL_4BITS, 15.2f, 15},    {PIXEL_4BITS, 14.5f, 15},      {PIXEL_4BITS, -1.0f, 0},
        {PIXEL_4BITS, 7.4f, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(pixelName(c.pixel) + " " + std::to_string(c.in));
        // A fresh 1 x 3 image per case, written with three equal values. Sample 1 is the one read
        // back, so it lies away from both ends of the line.
        RAMIMG *img = memoryImage("store", c.pixel, 1, 1, 3);
        ASSERT_NE(img, nullptr);
        const float in[3] = {c.in, c.in, c.in};
        quib_putFloatSpan(img, 0, 0, 3, 0, in);
        // The sample itself: a float read would round 32-bit integers.
        const std::uint8_t *line = quib_getRAMImageLine(img, 0, 0, 1);
        // withSampleType calls the lambda with a tag for the C++ type of the pixel code. Packed 1-
        // and 4-bit types are read through T::get in the image's bit order; whole-byte types are
        // read through loadSample.
        double stored = withSampleType(c.pixel, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (isPacked<T>)
                return double(T::get(line, 1, img->def.msbf));
            else
                return double(loadSample<T>(line, 1));
        });
        // EXPECT_EQ on doubles is exact. This works because every integer type up to 32 bits
        // converts to double without loss, including the clamped extremes.
        EXPECT_EQ(stored, c.stored);
        release(img);
    }
}

TEST(SpanTest, EdgesOfTheImage)
{
    RAMIMG *img = memoryImage("edges", PIXEL_SHORT, 1, 2, 4);
    ASSERT_NE(img, nullptr);
    const float row[4] = {1, 2, 3, 4};
    quib_putFloatSpan(img, 0, 0, 4, 0, row);
    float out[8];
    std::fill(out, out + 8, -9.0f);
    // Reading 8 samples from column -2 of a 4-column line: columns -2 and -1 come back as 0,
    // columns 0..3 give 1..4, and the last two slots lie past the right edge, so they keep the -9
    // that was filled in.
    quib_getFloatSpan(img, 0, -2, 8, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{0, 0, 1, 2, 3, 4, -9, -9}));
    std::fill(out, out + 8, -9.0f);
    // Row 5 is below the 2-row image. All 3 requested samples are zeroed, while out[3], outside
    // the request, still holds -9.
    quib_getFloatSpan(img, 5, 0, 3, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, -9}));
    // Stores clip the same way and leave the rest of the line alone.
    const float wide[6] = {10, 20, 30, 40, 50, 60};
    // Six values from column -1: wide[0] falls left of the line and wide[5] right of it, so
    // columns 0..3 receive 20, 30, 40, 50.
    quib_putFloatSpan(img, 1, -1, 6, 0, wide);
    // Row -1 is outside the image, so this store changes nothing; the read below still finds
    // 20..50 in row 1.
    quib_putFloatSpan(img, -1, 0, 4, 0, wide);
    quib_getFloatSpan(img, 1, 0, 4, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{20, 30, 40, 50}));
    std::uint8_t bytes[4];
    // A byte read of a short sample holding 50 gives 50; column 3 is the one checked.
    quib_getByteSpan(img, 1, 0, 4, 0, bytes);
    EXPECT_EQ(bytes[3], 50);
    release(img);
}

TEST(SpanTest, PaletteReadsGoThroughTheColourTable)
{
    RAMIMG *img = memoryImage("pal", PIXEL_BYTE, 1, 1, 3);
    ASSERT_NE(img, nullptr);
    // The palette is set straight in def: three entries, three components each.
    img->def.nindices = 3;
    const std::uint8_t colours[3][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    std::memcpy(img->def.palette, colours, sizeof colours);
    const std::uint8_t idx[3] = {2, 0, 1};
    quib_putByteSpan(img, 0, 0, 3, 0, idx);
    std::uint8_t out[3];
    // Component -1 returns the stored indices unchanged. Component k looks each index up and
    // returns that entry's k-th colour: for indices 2, 0, 1 and k = 1 this gives 80, 20, 50.
    quib_getByteSpanPal(img, 0, 0, 3, -1, out);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{2, 0, 1}));
    quib_getByteSpanPal(img, 0, 0, 3, 1, out);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{80, 20, 50}));
    float f[3];
    quib_getFloatSpanPal(img, 0, 0, 3, 2, f);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{90, 30, 60}));
    quib_getFloatSpan(img, 0, 0, 3, 0, f);  // the raw form gives indices
    EXPECT_EQ(f[0], 2);
    release(img);
}

TEST(SpanTest, ByteStoresAndBipConverters)
{
    RAMIMG *bits = memoryImage("bits", PIXEL_1BIT, 1, 1, 10);
    ASSERT_NE(bits, nullptr);
    const std::uint8_t v[10] = {0, 5, 0, 255, 1, 0, 0, 0, 2, 0};
    // Byte stores into a 1-bit image turn every non-zero value into 1: 5, 255, 1 and 2 all come
    // back as 1.
    quib_putByteSpan(bits, 0, 0, 10, 0, v);
    std::uint8_t out[10];
    quib_getByteSpan(bits, 0, 0, 10, 0, out);
    EXPECT_EQ(std::vector<int>(out, out + 10), (std::vector<int>{0, 1, 0, 1, 1, 0, 0, 0, 1, 0}));
    release(bits);

    // A file-backed 2 x 2 image with 3 byte bands in BIP order. Each row takes 2 columns x 3 bands
    // = 6 bytes, 12 bytes for the file.
    quib::test::Scratch dir;
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", dir.path("bip").c_str());
    d.imgid = IMG_BIPD;
    d.pixel = PIXEL_BYTE;
    d.nbands = 3;
    d.rows = 2;
    d.columns = 2;
    int status;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(img, nullptr);
    const std::uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    // Two pixels, interleaved by band, go to row 1 from column 0. They must land at bytes 6..11,
    // after row 0's 6 bytes.
    writeByteBIPData(img, 1, 0, 2, px);
    std::ifstream in(dir.path("bip"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::vector<char>(bytes.begin() + 6, bytes.end()), (std::vector<char>{1, 2, 3, 4, 5, 6}));
    // Interleaved by pixel: pixel 0 is (7.9, 8, 9) and pixel 1 is (-1, 300, 11). This converter
    // does not follow the rounding and clamping of quib_putFloatSpan: 7.9 gives 7 where that rule
    // gives 8, and 300 wraps to 44 where that rule gives 255.
    const float fpx[6] = {7.9f, 8, 9, -1, 300, 11};
    putFloatBIPData(img, 0, 0, 2, fpx);
    quib_getByteSpan(img, 0, 0, 2, 0, out);
    EXPECT_EQ(out[0], 7);        // truncated
    quib_getByteSpan(img, 0, 0, 2, 1, out);
    EXPECT_EQ(out[1], 300 % 256);  // plain conversion
    quib_closeRAMImage(img, nullptr);
}

TEST(SpanTest, LineSamplerNearestAndBilinear)
{
    // A 4 x 3 image of 10 r + c.
    RAMIMG *img = memoryImage("sampled", PIXEL_FLOAT, 1, 3, 4);
    // Sample (r, c) holds 10 r + c, so row 1 column 1 is 11. These small integers are exact in
    // float, which keeps the expected values exact.
    for (int r = 0; r < 3; r++) {
        float row[4];
        for (int c = 0; c < 4; c++)
            row[c] = float(10 * r + c);
        storeFloatSpan(img, r, 0, 4, 0, row);
    }
    struct Case {
        Resampling how;
        double x, y;
        bool inside;
        float value;
    };
    // Nearest rounds to the nearest sample and accepts -0.5 < x < columns - 0.5: -0.4 reads column
    // 0, while -0.6 and 3.6 fall outside. Bilinear puts samples at integer coordinates, accepts
    // -0.5 <= x < columns - 0.5, and clamps to the edge samples. For example, (1.25, 0.5) lies
    // halfway between 1.25 in row 0 and 11.25 in row 1, giving 6.25. NaN and huge coordinates
    // count as outside, and an outside read leaves 0 in v, not the -1 set before it.
    const Case cases[] = {
        {Resampling::Nearest, 1.49, 0.5, true, 11},    {Resampling::Nearest, -0.4, 0, true, 0},
        {Resampling::Nearest, -1.6, 0, false, 0},      {Resampling::Nearest, 3.6, 0, false, 0},
        {Resampling::Nearest, -0.6, 0, false, 0},      {Resampling::Nearest, 3.49, 2.49, true, 23},
        {Resampling::Bilinear, 1.25, 0.5, true, 6.25}, {Resampling::Bilinear, 3.4, 2.4, true, 23},
        {Resampling::Bilinear, -0.5, 1, true, 10},     {Resampling::Bilinear, -0.6, 1, false, 0},
        {Resampling::Bilinear, 3.5, 0, false, 0},      {Resampling::Bilinear, 2, 1, true, 12},
        {Resampling::Bilinear, 0.5, -0.5, true, 0.5},  {Resampling::Bilinear, 0.5, 2.5, false, 0},
        {Resampling::Bilinear, NAN, 1, false, 0},      {Resampling::Nearest, 1e300, 1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.how == Resampling::Nearest ? "NN " : "BI ") << c.x << ", " << c.y);
        LineSampler s(img, 0, c.how);
        float v = -1;
        EXPECT_EQ(s.at(c.x, c.y, v), c.inside);
        EXPECT_FLOAT_EQ(v, c.value);
    }
    // Raw values through a map, as palette components are sampled.
    std::array<float, 256> map{};
    map[1] = 100;
    map[2] = 200;
    // With a map, raw values are looked up before interpolating: at x = 1.5, raw 1 and 2 become
    // 100 and 200, and the result is their mean, 150.
    LineSampler mapped(img, 0, Resampling::Bilinear, &map);
    float v;
    EXPECT_TRUE(mapped.at(1.5, 0, v));
    EXPECT_FLOAT_EQ(v, 150);
    release(img);
}

}  // namespace
