// Windows bitmaps: every bit count ImageMagick writes, top-down rows, the
// files we refuse, new files and palettes written back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fixtures.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/table.h"
#include "ramimg/imagedef.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::ConsoleErrors;
using quib::test::fixture;
using quib::test::Opened;
using quib::test::Scratch;

// One fixture to read and what it must yield; palette asks at() to map each index through the
// colour table before the value is compared with expected(x, y, band).
struct DibCase {
    const char *file;
    int nbands;
    int pixel;
    int nindices;
    bool palette;                        // compare through the colour table
    std::function<int(int, int, int)> expected;
};

// Each fixture is 37 columns by 23 rows. Three bands are compared even for one-band files: for the
// palette cases the expected value ignores the band, so every colour component looked up must
// equal the same grey value.
TEST(DibTest, FixturesOfEveryBitCountReadAsTheirPattern)
{
    auto rgb = [](int x, int y, int b) { return quib::test::rgbPattern(x, y, b); };
    const DibCase cases[] = {
        {"dib/rgb24_37x23.bmp", 3, PIXEL_BYTE, 0, false, rgb},
        {"dib/rgb24v5_37x23.bmp", 3, PIXEL_BYTE, 0, false, rgb},
        {"dib/topdown24_37x23.bmp", 3, PIXEL_BYTE, 0, false, rgb},
        {"dib/rgba32_37x23.bmp", 4, PIXEL_BYTE, 0, false, rgb},
        {"dib/pal8_37x23.bmp", 1, PIXEL_BYTE, 256, true, [](int x, int y, int) { return quib::test::rampPattern(x, y); }},
        {"dib/pal4_37x23.bmp", 1, PIXEL_4BITS, 16, true, [](int x, int y, int) { return quib::test::grey16Pattern(x, y); }},
        {"dib/mono1_37x23.bmp", 1, PIXEL_1BIT, 2, true,
         [](int x, int y, int) { return quib::test::monoBlack(x, y) ? 0 : 255; }},
    };
    for (const DibCase &c : cases) {
        SCOPED_TRACE(c.file);
        Opened img(fixture(c.file));
        ASSERT_TRUE(img) << quib_statusMessage(img.status());
        EXPECT_EQ(img->def.imgid, IMG_DIB);
        EXPECT_EQ(img->def.rows, 23);
        EXPECT_EQ(img->def.columns, 37);
        EXPECT_EQ(img->def.nbands, c.nbands);
        EXPECT_EQ(img->def.pixel, c.pixel);
        EXPECT_EQ(img->def.nindices, c.nindices);
        EXPECT_EQ(img->def.mapid, MAPID_GRID);
        // Counts mismatches so that at most five are reported per file rather than one per sample.
        int bad = 0;
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 37; x++)
                for (int b = 0; b < 3; b++) {
                    int got = int(img.at(y, x, b, c.palette));
                    if (got != c.expected(x, y, b) && bad++ < 5)
                        ADD_FAILURE() << "x " << x << " y " << y << " band " << b << ": " << got << " not "
                                      << c.expected(x, y, b);
                }
        // The 32-bit file's fourth band is checked only for being the same along the diagonal (y,
        // y), with the value at the origin as reference, not for any particular value.
        if (c.nbands == 4) {
            float alpha = img.at(0, 0, 3);
            for (int y = 0; y < 23; y++)
                EXPECT_EQ(img.at(y, y, 3), alpha);
        }
    }
}

// A bitmap header patched in place.
std::string patched(const Scratch &dir, const char *name, std::size_t at, std::vector<std::uint8_t> bytes,
                    std::size_t cut = 0)
{
    // Every patched file starts from the 24-bit fixture, whose 54 header bytes and 23 rows of 112
    // bytes make 2630 bytes; at plus bytes.size() must stay inside that. A cut of 0 keeps the full
    // length.
    auto data = quib::test::readFile(fixture("dib/rgb24_37x23.bmp"));
    std::memcpy(data.data() + at, bytes.data(), bytes.size());
    if (cut)
        data.resize(cut);
    std::string path = dir.path(name);
    quib::test::writeFile(path, data);
    return path;
}

TEST(DibTest, RefusedFilesFailWithTheirMessage)
{
    Scratch dir;
    struct Bad {
        std::string path;
        const char *message;
    };
    // The patched offsets are standard bitmap header fields: 10 is the offset to the pixels, 14
    // the info header size (12 being the OS/2 core header), 18 the width, 22 the signed height and
    // 28 the BitCount. short.bmp rewrites the leading 'B' unchanged and cuts 2630 bytes to 2000.
    // 0x80000000 is the most negative 32-bit height, which has no positive row count.
    const Bad cases[] = {
        {fixture("dib/rle8_37x23.bmp"), "Error in initDIB_Bi: compressed bitmaps are not supported.\n"},
        {patched(dir, "bits16.bmp", 28, {16, 0}), "Error in initDIB_Bi: invalid BitCount.\n"},
        {patched(dir, "bits2.bmp", 28, {2, 0}), "Error in initDIB_Bi: invalid BitCount.\n"},
        {patched(dir, "short.bmp", 0, {'B'}, 2000), "Error in initDIB_Bi: the file is shorter than its pixels.\n"},
        {patched(dir, "width0.bmp", 18, {0, 0, 0, 0}), "Error in initDIB_Bi: invalid bitmap size.\n"},
        {patched(dir, "hugeheight.bmp", 22, {0xff, 0xff, 0xff, 0x0f}),
         "Error in initDIB_Bi: the file is shorter than its pixels.\n"},
        {patched(dir, "hugeimage.bmp", 22, {0xff, 0xff, 0xff, 0x7f}), "Error in initDIB_Bi: invalid bitmap size.\n"},
        {patched(dir, "minheight.bmp", 22, {0, 0, 0, 0x80}), "Error in initDIB_Bi: invalid bitmap size.\n"},
        {patched(dir, "offset.bmp", 10, {0xff, 0xff, 0xff, 0xff}), "Error in initDIB_Bi: invalid bitmap size.\n"},
        {patched(dir, "os2.bmp", 14, {12, 0, 0, 0}), "Error in initDIB_Bi: unsupported bitmap header.\n"},
    };
    // Each case must fail with RAMIMG_CANNOT_HANDLE, and the console must hold exactly the one
    // message, newline included.
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.path);
        ConsoleErrors err;
        Opened img(c.path);
        EXPECT_FALSE(img);
        EXPECT_EQ(img.status(), RAMIMG_CANNOT_HANDLE);
        EXPECT_EQ(err.text(), c.message);
    }
    // "BM" followed by no known header is some other file.
    Opened other(patched(dir, "notdib.bmp", 14, {99, 0, 0, 0}));
    // A header size of 99 matches no bitmap header, so the file is not taken as a bitmap at all:
    // RAMIMG_UNKNOWN_TYPE, unlike the refused OS/2 size 12 above.
    EXPECT_EQ(other.status(), RAMIMG_UNKNOWN_TYPE);
}

// Starts from defaultImageDef and sets only what creating a bitmap of the fixtures' 37 by 23 size
// needs; snprintf cuts a path longer than d.file.
IMAGEDEF newDef(const std::string &path, int pixel, int nbands)
{
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", path.c_str());
    d.imgid = IMG_DIB;
    d.pixel = pixel;
    d.nbands = nbands;
    d.rows = 23;
    d.columns = 37;
    d.nindices = 0;
    return d;
}

int samplePattern(int pixel, int x, int y, int b)
{
    // Bands 0 to 2 follow rgbPattern and band 3 repeats band 0's pattern. The 13 * b term keeps
    // bands apart, and the mask fits the value to the sample width: 300 gives 44 as BYTE, 12 as
    // 4BITS and 0 as 1BIT.
    int v = quib::test::rgbPattern(x, y, b % 3) + 13 * b;
    return pixel == PIXEL_1BIT ? v & 1 : pixel == PIXEL_4BITS ? v & 15 : v & 255;
}

TEST(DibTest, NewFilesKeepTheirPixelsAcrossReopening)
{
    Scratch dir;
    const struct {
        int pixel, nbands, bitCount;
    } cases[] = {{PIXEL_1BIT, 1, 1}, {PIXEL_4BITS, 1, 4}, {PIXEL_BYTE, 1, 8}, {PIXEL_BYTE, 3, 24}, {PIXEL_BYTE, 4, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bitCount);
        std::string path = dir.path("new" + std::to_string(c.bitCount) + ".bmp");
        IMAGEDEF d = newDef(path, c.pixel, c.nbands);
        int status = 0;
        {
            Opened img(quib_openRAMImageNew(&d, nullptr, 1, &status));
            ASSERT_TRUE(img) << quib_statusMessage(status);
            for (int y = 0; y < 23; y++)
                for (int b = 0; b < c.nbands; b++) {
                    std::vector<std::uint8_t> row(37);
                    for (int x = 0; x < 37; x++)
                        row[std::size_t(x)] = std::uint8_t(samplePattern(c.pixel, x, y, b));
                    storeByteSpan(img.get(), y, 0, 37, b, row.data());
                }
        }
        auto bytes = quib::test::readFile(path);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[28], c.bitCount);
        // Size is 54 header bytes, then 4 bytes per colour table entry for 2^bitCount entries at 8
        // bits or fewer, then 23 rows padded to a multiple of 4 bytes. For 1 bit: rows of (37 +
        // 31) / 32 * 4 = 8 bytes, so 54 + 8 + 184 = 246; for 24 bits, 54 + 23 * 112 = 2630.
        EXPECT_EQ(bytes.size(), 54 + (c.bitCount <= 8 ? 4u << c.bitCount : 0) + 23 * ((c.bitCount * 37 + 31) / 32 * 4));
        Opened img(path);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->def.nbands, c.nbands);
        EXPECT_EQ(img->def.pixel, c.pixel);
        EXPECT_EQ(img->def.nindices, c.bitCount <= 8 ? 1 << c.bitCount : 0);
        int bad = 0;
        for (int y = 0; y < 23; y++)
            for (int b = 0; b < c.nbands; b++)
                for (int x = 0; x < 37; x++)
                    if (int(img.at(y, x, b)) != samplePattern(c.pixel, x, y, b) && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << " band " << b;
    }
    // One band of 1-bit samples: black and white, not two dark greys.
    Opened mono(dir.path("new1.bmp"));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->def.palette[0][0], 0);
    EXPECT_EQ(mono->def.palette[1][0], 255);
}

TEST(DibTest, LayoutsWithoutABitmapFormAreRefused)
{
    Scratch dir;
    // Shorts, two bands, floats and five bands each have no bitmap form, so creation must fail
    // with RAMIMG_CREATE_ERROR and the single message.
    for (auto [pixel, nbands] : {std::pair{PIXEL_SHORT, 1}, {PIXEL_BYTE, 2}, {PIXEL_FLOAT, 3}, {PIXEL_BYTE, 5}}) {
        IMAGEDEF d = newDef(dir.path("bad.bmp"), pixel, nbands);
        ConsoleErrors err;
        int status = 0;
        EXPECT_EQ(quib_openRAMImageNew(&d, nullptr, 1, &status), nullptr);
        EXPECT_EQ(status, RAMIMG_CREATE_ERROR);
        EXPECT_EQ(err.text(), "DIB files hold 1 band of 1BIT, 4BITS or BYTE samples, or 3 or 4 BYTE bands.\n");
    }
}

TEST(DibTest, TopDownRowsAreWrittenBackInPlace)
{
    Scratch dir;
    std::string path = dir.path("topdown.bmp");
    auto original = quib::test::readFile(fixture("dib/topdown24_37x23.bmp"));
    quib::test::writeFile(path, original);
    {
        Opened img(path);
        ASSERT_TRUE(img);
        std::vector<float> red(37, 200.0f);
        storeFloatSpan(img.get(), 0, 0, 37, 0, red.data());
        storeFloatSpan(img.get(), 22, 0, 37, 0, red.data());
    }
    auto bytes = quib::test::readFile(path);
    ASSERT_EQ(bytes.size(), original.size());
    // The 24-bit fixture has no colour table, so pixels start at 54, and each 37-pixel row takes
    // 111 bytes padded to 112. Top-down, line y lies at 54 + y * 112, and pixel x at 3 * x within
    // it.
    const std::size_t offset = 54, stride = 112;
    // Line 0 is the first record; red is the third byte of a pixel.
    EXPECT_EQ(bytes[offset + 2], 200);
    // Only band 0 was stored, so green in the same pixel keeps its byte.
    EXPECT_EQ(bytes[offset + 1], original[offset + 1]);
    EXPECT_EQ(bytes[offset + 22 * stride + 3 * 36 + 2], 200);
    EXPECT_EQ(std::memcmp(bytes.data() + offset + stride, original.data() + offset + stride, 21 * stride), 0);
    Opened img(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img.at(0, 5, 0), 200);
    EXPECT_EQ(img.at(0, 5, 1), quib::test::rgbPattern(5, 0, 1));
    EXPECT_EQ(img.at(11, 5, 0), quib::test::rgbPattern(5, 11, 0));
}

TEST(DibTest, PaletteIsWrittenBackIntoTheFile)
{
    Scratch dir;
    std::string path = dir.path("pal.bmp");
    quib::test::writeFile(path, quib::test::readFile(fixture("dib/pal4_37x23.bmp")));
    {
        Opened img(path);
        ASSERT_TRUE(img);
        // The 4-bit fixture has 16 entries; entry 3 is changed in memory, then written, then read
        // back from the file after reopening.
        img->def.palette[3][0] = 10;
        img->def.palette[3][1] = 20;
        img->def.palette[3][2] = 30;
        EXPECT_TRUE(writePaletteToFile(img.get()));
    }
    Opened img(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->def.palette[3][0], 10);
    EXPECT_EQ(img->def.palette[3][1], 20);
    EXPECT_EQ(img->def.palette[3][2], 30);
    Opened rgb(fixture("dib/rgb24_37x23.bmp"));
    // A 24-bit file has no colour table to write, so this call must report failure.
    EXPECT_FALSE(writePaletteToFile(rgb.get()));
}

}  // namespace
