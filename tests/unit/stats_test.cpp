// Band statistics against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "ramimg/image.h"
#include "ramimg/imagedef.h"

namespace {

using namespace quib::ramimg;

// Each inner vector holds one band's samples row by row. The row count is size / columns, so a
// partial last row is dropped. Samples go in through quib_putFloatSpan and so pass through its
// rounding and clamping rule.
RAMIMG *filled(const char *tag, int pixel, int imgid, const std::vector<std::vector<float>> &bands, int columns)
{
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", tag);
    d.imgid = imgid;
    d.pixel = pixel;
    d.nbands = int(bands.size());
    d.columns = columns;
    d.rows = int(bands[0].size()) / columns;
    int status;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    for (std::size_t b = 0; b < bands.size(); b++)
        for (int r = 0; r < d.rows; r++)
            quib_putFloatSpan(img, r, 0, columns, int(b), bands[b].data() + std::size_t(r) * std::size_t(columns));
    return img;
}

// Clears resident before closing, as the memory-only images of this file need.
void release(RAMIMG *img)
{
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
}

// The std expected here divides by the count, not by count - 1: for 0..7 the mean is 3.5 and the
// variance is (0 + 1 + ... + 49) / 8 - 12.25 = 5.25. Byte bands get a 256-bin histogram indexed by
// value.
TEST(StatsTest, ByteBandsWithHistograms)
{
    // Band 0: 0 ... 7 over two rows; band 1: all 200 but one 100.
    RAMIMG *img = filled("sbyte", PIXEL_BYTE, IMG_MBSQ,
                         {{0, 1, 2, 3, 4, 5, 6, 7}, {200, 200, 200, 100, 200, 200, 200, 200}}, 4);
    ASSERT_NE(img, nullptr);
    const std::vector<BandStats> *s = bandStatistics(img, {});
    ASSERT_NE(s, nullptr);
    const BandStats &a = (*s)[0], &b = (*s)[1];
    EXPECT_EQ(a.count, 8);
    EXPECT_EQ(a.sum, 28);
    EXPECT_EQ(a.mean, 3.5);
    EXPECT_NEAR(a.std, std::sqrt(5.25), 1e-12);
    EXPECT_EQ(a.min, 0);
    EXPECT_EQ(a.max, 7);
    EXPECT_EQ(a.nbins, 256);
    EXPECT_EQ(a.bins[3], 1u);
    EXPECT_EQ(b.bins[200], 7u);
    EXPECT_EQ(b.bins[100], 1u);
    EXPECT_EQ(b.mean, 187.5);
    EXPECT_NEAR(b.std, std::sqrt(1093.75), 1e-9);  // (7*200^2 + 100^2)/8 - 187.5^2

    // Steps of 2 take columns 0, 2 of rows 0 (and none of row 1).
    s = bandStatistics(img, {2, 2, true});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)[0].count, 2);
    EXPECT_EQ((*s)[0].mean, 1);
    EXPECT_EQ((*s)[1].max, 200);
    release(img);
}

// A float band has no histogram (nbins 0). The mask selects the samples whose mask value is
// non-zero: 1 and 3 pick -1.5 and 0.0, giving count 2, mean -0.75 and max 0.
TEST(StatsTest, WideTypesAndMasks)
{
    RAMIMG *img = filled("sfloat", PIXEL_FLOAT, IMG_MBIL, {{-1.5f, 2.5f, 4.0f, 0.0f}}, 2);
    RAMIMG *mask = filled("smask", PIXEL_BYTE, IMG_MBIL, {{1, 0, 0, 3}}, 2);
    ASSERT_NE(img, nullptr);
    const std::vector<BandStats> *s = bandStatistics(img, {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)[0].nbins, 0);
    EXPECT_EQ((*s)[0].sum, 5.0);
    EXPECT_EQ((*s)[0].min, -1.5);
    EXPECT_EQ((*s)[0].max, 4.0);
    EXPECT_NEAR((*s)[0].std, std::sqrt((2.25 + 6.25 + 16.0) / 4 - 1.25 * 1.25), 1e-12);
    std::vector<BandStats> masked;
    ASSERT_TRUE(maskedStatistics(img, mask, {}, masked));
    EXPECT_EQ(masked[0].count, 2);
    EXPECT_EQ(masked[0].mean, -0.75);
    EXPECT_EQ(masked[0].max, 0.0);
    release(img);
    release(mask);

    // Two short bands in BIP layout: band 0 sums -300 - 300 + 5 + 5 = -590, and -590 / 4 is
    // -147.5, so negative values and interleaved bands are both counted right.
    RAMIMG *shorts = filled("sshort", PIXEL_SHORT, IMG_MBIP, {{-300, -300, 5, 5}, {1, 2, 3, 4}}, 4);
    s = bandStatistics(shorts, {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)[0].mean, -147.5);
    EXPECT_EQ((*s)[1].mean, 2.5);
    release(shorts);
}

}  // namespace
