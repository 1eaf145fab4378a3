// Files we write must show the same pixels in ImageMagick: DIB of every
// bit count, PPM and PGM of 8 and 16 bits, XBM. Skipped without convert.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "ramimg/imagedef.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::Opened;
using quib::test::Scratch;

// 37 columns is not a multiple of 8, so rows of 1-bit and 4-bit files end part way through a byte.
constexpr int kRows = 23, kColumns = 37;

struct Case {
    const char *name;
    int imgid, pixel, nbands;
    const char *readBack;  // convert's output form: rgb (8-bit), rgb16 or gray
};

// Sample of band b at (x, y) as written; its colour as ImageMagick shows it.
int written(const Case &c, int x, int y, int b)
{
    // Each band is offset by 29 so that bands differ, then reduced to the range of the sample
    // type: 1 bit keeps bit 0, 4 bits the low nibble, and USHORT spreads 0 to 255 by 251, e.g. 200
    // becomes 50200.
    int v = quib::test::rgbPattern(x, y, b % 3) + 29 * b;
    switch (c.pixel) {
    case PIXEL_1BIT: return v & 1;
    case PIXEL_4BITS: return v & 15;
    case PIXEL_USHORT: return (v & 255) * 251;
    default: return v & 255;
    }
}

int shown(const Case &c, int x, int y, int b)
{
    if (c.imgid == IMG_XBMP)
        return written(c, x, y, 0) ? 0 : 255;  // 1 is black
    if (c.nbands == 1) {
        int v = written(c, x, y, 0);
        // One band reaches convert's rgb output as equal grey channels: 1-bit 1 becomes 255 and
        // 4-bit values are scaled by 17, so 15 becomes 255.
        return c.pixel == PIXEL_1BIT ? v * 255 : c.pixel == PIXEL_4BITS ? v * 17 : v;
    }
    // For rgbx only the first three bands are compared, since the output has three channels.
    return written(c, x, y, b);
}

TEST(RoundTripTest, ImageMagickReadsOurFilesWithTheSamePixels)
{
    if (!quib::test::hasTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    Scratch dir;
    const Case cases[] = {
        {"mono.bmp", IMG_DIB, PIXEL_1BIT, 1, "rgb"},     {"nibble.bmp", IMG_DIB, PIXEL_4BITS, 1, "rgb"},
        {"grey.bmp", IMG_DIB, PIXEL_BYTE, 1, "rgb"},     {"rgb.bmp", IMG_DIB, PIXEL_BYTE, 3, "rgb"},
        {"rgbx.bmp", IMG_DIB, PIXEL_BYTE, 4, "rgb"},     {"rgb.ppm", IMG_PPM, PIXEL_BYTE, 3, "rgb"},
        {"grey.pgm", IMG_PPM, PIXEL_BYTE, 1, "rgb"},     {"rgb16.ppm", IMG_PPM, PIXEL_USHORT, 3, "rgb16"},
        {"bits.xbm", IMG_XBMP, PIXEL_1BIT, 1, "gray"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        IMAGEDEF d = defaultImageDef();
        // snprintf cuts a path that is too long for d.file and always ends it with a NUL.
        std::snprintf(d.file, sizeof d.file, "%s", path.c_str());
        d.imgid = c.imgid;
        d.pixel = c.pixel;
        d.nbands = c.nbands;
        d.rows = kRows;
        d.columns = kColumns;
        int status = 0;
        {
            Opened img(quib_openRAMImageNew(&d, nullptr, 1, &status));
            ASSERT_TRUE(img) << quib_statusMessage(status);
            std::vector<float> row(kColumns);
            for (int y = 0; y < kRows; y++)
                for (int b = 0; b < c.nbands; b++) {
                    for (int x = 0; x < kColumns; x++)
                        row[std::size_t(x)] = float(written(c, x, y, b));
                    storeFloatSpan(img.get(), y, 0, kColumns, b, row.data());
                }
        }
        const std::string form = c.readBack;
        const int channels = form == "gray" ? 1 : 3;
        const int bytes = form == "rgb16" ? 2 : 1;
        int exitCode = 0;
        // -endian MSB makes 16-bit samples arrive high byte first, the order in which they are put
        // together below; convert's error output is discarded.
        std::string out = quib::test::runText("convert '" + path + "' -endian MSB -depth " + (bytes == 2 ? "16 " : "8 ") +
                                                  (form == "gray" ? "gray" : "rgb") + ":- 2>/dev/null",
                                              exitCode);
        ASSERT_EQ(exitCode, 0);
        // The output must hold exactly one sample per channel, e.g. rgb16 gives 23 * 37 * 3 * 2 =
        // 5106 bytes.
        ASSERT_EQ(out.size(), std::size_t(kRows * kColumns * channels * bytes));
        int bad = 0;
        for (int y = 0; y < kRows; y++)
            for (int x = 0; x < kColumns; x++)
                for (int ch = 0; ch < channels; ch++) {
                    // Samples are interleaved by channel within each pixel, rows one after
                    // another.
                    std::size_t at = (std::size_t(y * kColumns + x) * channels + std::size_t(ch)) * bytes;
                    int v = static_cast<unsigned char>(out[at]);
                    if (bytes == 2)
                        v = v << 8 | static_cast<unsigned char>(out[at + 1]);
                    if (v != shown(c, x, y, ch) && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << " channel " << ch << ": " << v << " not " << shown(c, x, y, ch);
                }
    }
}

}  // namespace
