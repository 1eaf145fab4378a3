// Colour sets of `gimg palette`.
#include <gtest/gtest.h>

#include <vector>

#include "gimg/palette.h"

namespace {

using namespace quib::gimg;

TEST(PaletteTest, ChannelLevels)
{
    struct Case {
        int k;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {6, {0, 51, 102, 154, 205, 255}},
        {4, {0, 85, 171, 255}},
        {8, {0, 37, 73, 110, 146, 183, 219, 255}},
        {2, {0, 255}},
        {1, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.k);
        // Each level is an exact expectation, so a rounding change that moves any level by one
        // fails; with 256 levels every index must map to itself.
        for (int j = 0; j < c.k; j++)
            EXPECT_EQ(channelLevel(c.k, j), c.levels[std::size_t(j)]) << j;
    }
    for (int j = 0; j < 256; j++)
        ASSERT_EQ(channelLevel(256, j), j);
}

TEST(PaletteTest, ColourSets)
{
    // Entries 0 to 215 are a 6 x 6 x 6 cube of the six-level values, and entries 216 to 255 form a
    // ramp of 40 steps, so entry 236 is step 20 of it.
    std::vector<Rgb8> def = defaultPaletteColours();
    ASSERT_EQ(def.size(), 256u);
    // Blue runs fastest, then green, then red.
    EXPECT_EQ(def[1].b, 51);
    EXPECT_EQ(def[6].g, 51);
    EXPECT_EQ(def[36].r, 51);
    EXPECT_EQ(def[215].r, 255);
    EXPECT_EQ(def[215].b, 255);
    EXPECT_EQ(def[216].r, 0);
    EXPECT_EQ(def[255].g, 255);
    EXPECT_EQ(def[236].b, 131);  // 20 / 39.0001 * 255, rounded

    std::vector<Rgb8> pseudo = pseudoPaletteColours();
    ASSERT_EQ(pseudo.size(), 256u);
    // The pseudo set takes 4 blue levels, then 8 green and 8 red: index 4 is the first green step
    // and index 32 = 4 x 8 the first red one.
    EXPECT_EQ(pseudo[1].b, 85);
    EXPECT_EQ(pseudo[4].g, 37);
    EXPECT_EQ(pseudo[32].r, 37);

    std::vector<Rgb8> bw = bwPaletteColours(16);
    ASSERT_EQ(bw.size(), 16u);
    // Sixteen grey levels step by 255 / 15 = 17; counts of 0 and 257 give no colours while 256 is
    // still accepted.
    EXPECT_EQ(bw[1].r, 17);
    EXPECT_EQ(bw[15].b, 255);
    EXPECT_TRUE(bwPaletteColours(0).empty());
    EXPECT_TRUE(bwPaletteColours(257).empty());
    EXPECT_EQ(bwPaletteColours(256).size(), 256u);
}

TEST(PaletteTest, NearestColourKeepsTheEarlierOnTies)
{
    std::vector<Rgb8> map = {{0, 0, 0}, {10, 10, 10}, {20, 20, 20}, {10, 10, 10}};
    // Entry 3 repeats entry 1 and (15, 15, 15) lies equally far from entries 1 and 2, yet 1 wins;
    // an empty map gives -1.
    EXPECT_EQ(nearestColour(map, {14, 14, 14}), 1);
    EXPECT_EQ(nearestColour(map, {15, 15, 15}), 1);
    EXPECT_EQ(nearestColour(map, {16, 16, 16}), 2);
    EXPECT_EQ(nearestColour({}, {1, 1, 1}), -1);
}

}  // namespace
