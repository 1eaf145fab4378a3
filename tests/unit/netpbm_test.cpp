// PPM/PGM and XBM files: the fixtures of ImageMagick and netpbm, the
// header rules, new files and what hostile text does.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "ramimg/imagedef.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::ConsoleErrors;
using quib::test::fixture;
using quib::test::Opened;
using quib::test::Scratch;

// offset is the header length: "P6\n37 23\n255\n" is 13 bytes, "65535" adds two more, and the
// comment fixture's comment adds seven. scale 257 maps an 8-bit pattern value v to the 16-bit
// value v × 257.
TEST(PpmTest, FixturesReadAsTheirPattern)
{
    const struct {
        const char *file;
        int nbands, pixel, offset, scale;
    } cases[] = {
        {"ppm/rgb_37x23.ppm", 3, PIXEL_BYTE, 13, 1},
        {"ppm/grey_37x23.pgm", 1, PIXEL_BYTE, 13, 1},
        {"ppm/comment_37x23.pgm", 1, PIXEL_BYTE, 20, 1},
        {"ppm/rgb16_37x23.ppm", 3, PIXEL_USHORT, 15, 257},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Opened img(fixture(c.file));
        ASSERT_TRUE(img) << quib_statusMessage(img.status());
        EXPECT_EQ(img->def.imgid, IMG_PPM);
        EXPECT_EQ(img->def.nbands, c.nbands);
        EXPECT_EQ(img->def.pixel, c.pixel);
        EXPECT_EQ(img->def.offset, c.offset);
        EXPECT_EQ(img->def.rows, 23);
        EXPECT_EQ(img->def.columns, 37);
        // bad limits the reports to five; because of &&, the counter only advances on a mismatch.
        int bad = 0;
        for (int y = 0; y < 23; y++)
            for (int b = 0; b < c.nbands; b++)
                for (int x = 0; x < 37; x++) {
                    // Colour fixtures follow rgbPattern per band, and grey fixtures follow
                    // rampPattern.
                    int want = c.nbands == 3 ? quib::test::rgbPattern(x, y, b) : quib::test::rampPattern(x, y);
                    if (int(img.at(y, x, b)) != want * c.scale && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << " band " << b << ": " << img.at(y, x, b);
                }
    }
}

// Each case opens a file that must fail with the given status and print exactly the given console
// text. An empty text means the fixture plain_5x3.ppm is used instead of a scratch file.
TEST(PpmTest, HeadersOutsideTheRulesAreNotRead)
{
    Scratch dir;
    const std::string pixels(37 * 23, 'x');
    const struct {
        const char *name;
        std::string text;
        int status;
        const char *message;
    } cases[] = {
        {"plain", std::string(), RAMIMG_UNKNOWN_TYPE, ""},  // the P3 fixture
        {"p4", "P4\n37 23\n" + pixels, RAMIMG_UNKNOWN_TYPE, ""},
        {"long", "P5\n# a comment that makes the header long\n37 23\n255\n" + pixels, RAMIMG_CANNOT_HANDLE,
         "Error in PPM header.\n"},
        {"zero", "P5\n0 23\n255\n" + pixels, RAMIMG_CANNOT_HANDLE, "Error in PPM header.\n"},
        {"max0", "P5\n37 23\n0\n" + pixels, RAMIMG_CANNOT_HANDLE, "Error in PPM header.\n"},
        {"max70000", "P5\n37 23\n70000\n" + pixels, RAMIMG_CANNOT_HANDLE, "Error in PPM header.\n"},
        {"huge", "P6\n99999999 99999999\n255\n", RAMIMG_CANNOT_HANDLE,
         "Error in PPM file: the file is shorter than its pixels.\n"},
        {"short", "P6\n37 23\n255\n" + pixels, RAMIMG_CANNOT_HANDLE,  // a third of the pixels
         "Error in PPM file: the file is shorter than its pixels.\n"},
        {"nodata", "P5\n37 23\n255", RAMIMG_CANNOT_HANDLE, "Error in PPM header.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The plain (P3) fixture and P4 are not PPM kinds this reader takes, so they give
        // RAMIMG_UNKNOWN_TYPE with nothing printed.
        std::string path = c.text.empty() ? fixture("ppm/plain_5x3.ppm") : dir.path(c.name);
        if (!c.text.empty())
            quib::test::writeText(path, c.text);
        // The expected messages are compared with what the open prints while err is alive.
        ConsoleErrors err;
        Opened img(path);
        EXPECT_FALSE(img);
        EXPECT_EQ(img.status(), c.status);
        EXPECT_EQ(err.text(), c.message);
    }
}

// A new PPM has the fixed header from the table with the pixels right after it, 2-byte samples
// stored most significant byte first. Reopening the file must give back the stored values.
TEST(PpmTest, NewFilesHaveTheFixedHeaderAndKeepTheirPixels)
{
    Scratch dir;
    const struct {
        int nbands, pixel;
        const char *header;
    } cases[] = {{3, PIXEL_BYTE, "P6\n37 23\n255\n"}, {1, PIXEL_BYTE, "P5\n37 23\n255\n"},
                 {3, PIXEL_USHORT, "P6\n37 23\n65535\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        std::string path = dir.path("new.ppm");
        IMAGEDEF d = quib::test::newImageDef(path, IMG_PPM, c.pixel, c.nbands, 23, 37);
        int status = 0;
        {
            Opened img(quib_openRAMImageNew(&d, nullptr, 1, &status));
            ASSERT_TRUE(img) << quib_statusMessage(status);
            for (int y = 0; y < 23; y++)
                for (int b = 0; b < c.nbands; b++) {
                    std::vector<float> row(37);
                    for (int x = 0; x < 37; x++)
                        row[std::size_t(x)] = float(quib::test::rgbPattern(x, y, b) * (c.pixel == PIXEL_USHORT ? 250 : 1));
                    storeFloatSpan(img.get(), y, 0, 37, b, row.data());
                }
        }
        auto bytes = quib::test::readFile(path);
        const std::size_t h = std::strlen(c.header);
        // The file holds exactly the header plus 37 × 23 × bands samples of 1 or 2 bytes; one
        // USHORT RGB image is 15 + 5106 bytes.
        ASSERT_EQ(bytes.size(), h + 37 * 23 * c.nbands * (c.pixel == PIXEL_USHORT ? 2 : 1));
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(h)), c.header);
        if (c.pixel == PIXEL_USHORT) {
            // Most significant byte first: pixel (1, 0) red is 7 * 250.
            EXPECT_EQ(bytes[h + 6], (7 * 250) >> 8);
            EXPECT_EQ(bytes[h + 7], (7 * 250) & 255);
        }
        Opened img(path);
        ASSERT_TRUE(img);
        for (int b = 0; b < c.nbands; b++)
            EXPECT_EQ(img.at(22, 36, b), quib::test::rgbPattern(36, 22, b) * (c.pixel == PIXEL_USHORT ? 250 : 1));
    }
    // FLOAT samples are refused at creation, with no image returned and one message printed.
    IMAGEDEF bad = quib::test::newImageDef(dir.path("bad.ppm"), IMG_PPM, PIXEL_FLOAT, 3, 2, 2);
    ConsoleErrors err;
    int status = 0;
    EXPECT_EQ(quib_openRAMImageNew(&bad, nullptr, 1, &status), nullptr);
    EXPECT_EQ(err.text(), "PPM files hold 1 or 3 bands of BYTE or USHORT samples.\n");
}

// Each 37-column row takes five bytes (37 / 8 rounded up). Pixel value 1 is black, since palette
// entry 0 is 255 and entry 1 is 0.
TEST(XbmTest, FixturesReadAsTheirPattern)
{
    for (const char *file : {"xbm/magick_37x23.xbm", "xbm/netpbm_37x23.xbm", "xbm/netpbm_x10_37x23.xbm"}) {
        SCOPED_TRACE(file);
        Opened img(fixture(file));
        ASSERT_TRUE(img) << quib_statusMessage(img.status());
        EXPECT_EQ(img->def.imgid, IMG_XBMP);
        EXPECT_EQ(img->def.pixel, PIXEL_1BIT);
        EXPECT_EQ(img->def.msbf, 0);
        EXPECT_EQ(img->def.block, 5);
        EXPECT_EQ(img->def.nindices, 2);
        EXPECT_EQ(img->def.palette[0][0], 255);
        EXPECT_EQ(img->def.palette[1][0], 0);
        int bad = 0;
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 37; x++)
                if (int(img.at(y, x, 0)) != (quib::test::monoBlack(x, y) ? 1 : 0) && bad++ < 5)
                    ADD_FAILURE() << x << "," << y;
    }
}

// A 9 × 2 bitmap needs two bytes per row, four in all. Bits are least significant first: row 0
// {1,0,0,0,0,0,0,1,1} packs to 0x81 (bits 0 and 7) and 0x01 (bit 8), and row 1 packs to 0x02 and
// 0x01.
TEST(XbmTest, WrittenFileHasTheExactTextAndReadsBack)
{
    Scratch dir;
    std::string path = dir.path("small.xbm");
    IMAGEDEF d = quib::test::newImageDef(path, IMG_XBMP, PIXEL_1BIT, 1, 2, 9);
    int status = 0;
    {
        Opened img(quib_openRAMImageNew(&d, nullptr, 1, &status));
        ASSERT_TRUE(img) << quib_statusMessage(status);
        // Creating the image already writes the full text with zero bytes, before any pixels are
        // stored.
        EXPECT_EQ(quib::test::readFile(path).size(),
                  std::strlen("#define xbmp_width 9\n#define xbmp_height 2\nstatic char xbmp_bits[] = {\n"
                              " 0x00, 0x00, 0x00, 0x00};"));
        std::uint8_t row0[9] = {1, 0, 0, 0, 0, 0, 0, 1, 1}, row1[9] = {0, 1, 0, 0, 0, 0, 0, 0, 1};
        storeByteSpan(img.get(), 0, 0, 9, 0, row0);
        storeByteSpan(img.get(), 1, 0, 9, 0, row1);
    }
    auto bytes = quib::test::readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "#define xbmp_width 9\n#define xbmp_height 2\nstatic char xbmp_bits[] = {\n"
              " 0x81, 0x01, 0x02, 0x01};");
    Opened img(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img.at(0, 0, 0), 1);
    EXPECT_EQ(img.at(0, 7, 0), 1);
    EXPECT_EQ(img.at(1, 1, 0), 1);
    EXPECT_EQ(img.at(1, 0, 0), 0);

    // Twelve bytes to a line.
    std::string wide = dir.path("wide.xbm");
    // 104 columns give 13 bytes per row. With background 1 every byte is 0xff, and the thirteenth
    // starts a new line after twelve.
    IMAGEDEF w = quib::test::newImageDef(wide, IMG_XBMP, PIXEL_1BIT, 1, 1, 13 * 8);
    w.background = 1;
    // The temporary is destroyed at the end of the statement, so the file is complete when it is
    // read on the next line.
    Opened(quib_openRAMImageNew(&w, nullptr, 1, &status));
    auto text = quib::test::readFile(wide);
    // The last 14 characters are the seventh byte-list line's end plus the final line: " 0xff,\n"
    // and " 0xff};".
    EXPECT_EQ(std::string(text.end() - 14, text.end()), " 0xff,\n 0xff};");
}

// head declares 16 × 3, so rows are two bytes and pixel (0, 2) is bit 0 of the fifth byte. Bytes
// missing from the list read as 0. In "decimal" the fifth value, 255, sets that bit. In "comments"
// the values are 0xff, 0, 1 and 2, which stop before row 2.
TEST(XbmTest, HostileTextFailsCleanlyOrReadsWhatIsThere)
{
    Scratch dir;
    const std::string head = "#define a_width 16\n#define a_height 3\nstatic char a_bits[] = {";
    const struct {
        const char *name;
        std::string text;
        bool opens;
        int row2;  // value of pixel (0, 2) when it opens
        const char *message;
    } cases[] = {
        {"nodata", head, true, 0, ""},
        {"garbage", head + " 0x01, zz, 0x01 };", true, 0, ""},
        {"comments", head + "/* a */ 0xff, /**/ 0, 1,2 /* x", true, 0, ""},
        {"decimal", head + " 1, 0, 0, 0, 255, 255 };", true, 1, ""},
        {"nohex", head + " 0x, 0x };", true, 0, ""},
        {"hugewidth", "#define a_width 2000000000\n#define a_height 2000000000\n{0x01}", false, 0,
         "Error in XBM header: invalid width or height.\n"},
        {"zero", "#define a_width 0\n#define a_height 3\n{0x01}", false, 0,
         "Error in XBM header: invalid width or height.\n"},
        {"noheight", "#define a_width 8\n{0x01}", false, 0, ""},
        // Outside "#define" lines the keys say nothing (text inside a
        // binary header, for one).
        {"nodefine", "IMAGEDEF a_width 8\nx a_height 8\n{0x01}", false, 0, ""},
        {"unclosedcomment", head + "/*", true, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".xbm");
        // Every file gets 64 spaces of padding after its text.
        quib::test::writeText(path, c.text + std::string(64, ' '));
        ConsoleErrors err;
        Opened img(path);
        EXPECT_EQ(bool(img), c.opens);
        EXPECT_EQ(err.text(), c.message);
        if (img) {
            // Files that open keep the declared 16 columns whatever their byte list holds.
            EXPECT_EQ(img->def.columns, 16);
            EXPECT_EQ(img.at(2, 0, 0), c.row2);
        }
    }
}

}  // namespace
