// The lookup chain of displayed channels: endpoints, gamma, the final
// table, automatic ranges, histogram tables, ramps; and the options that
// choose them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gimg/lookup.h"
#include "gimg/options.h"

namespace {

using namespace quib::gimg;
using quib::ramimg::BandStats;

// Builds stats from (value, count) pairs, using each value directly as a bin index, and derives
// count, min, max, mean and population standard deviation from the same pairs.
BandStats binned(const std::vector<std::pair<int, int>> &counts, int nbins = 256)
{
    BandStats s;
    s.nbins = nbins;
    // Min and max start far outside any bin value so that the first pair sets both.
    s.min = 1e9;
    s.max = -1e9;
    double sum = 0, sumSq = 0;
    for (auto [v, n] : counts) {
        s.bins[std::size_t(v)] += std::uint64_t(n);
        s.count += n;
        sum += double(v) * n;
        sumSq += double(v) * v * n;
        s.min = std::min(s.min, double(v));
        s.max = std::max(s.max, double(v));
    }
    s.mean = sum / s.count;
    // Clamping at zero keeps rounding from taking the root of a tiny negative variance, as a
    // single-valued band such as {60, 40} would give.
    s.std = std::sqrt(std::max(0.0, sumSq / s.count - s.mean * s.mean));
    s.computed = true;
    return s;
}

TEST(GimgLookupTest, ContrastEndpoints)
{
    struct Case {
        double contrast, bright;
        int low, high;
    };
    // Negative contrast swaps the ends, zero contrast collapses them to 127/128, contrasts beyond
    // ±1 give the same ends as ±1, and brightness shifts both ends: 1.0 puts both at 255, 0.25
    // gives 0 ... 127.
    const Case cases[] = {
        {1, 0.5, 0, 255},   {0, 0.5, 127, 128},  {-1, 0.5, 255, 0},  {5, 0.5, 0, 255},
        {-5, 0.5, 255, 0},  {0.5, 0.5, 64, 191}, {1, 1.0, 255, 255}, {1, 0.25, 0, 127},
        {-0.5, 0.5, 191, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.contrast << " " << c.bright);
        Endpoints e = contrastEndpoints(c.contrast, c.bright);
        EXPECT_EQ(e.low, c.low);
        EXPECT_EQ(e.high, c.high);
    }
}

TEST(GimgLookupTest, GammaCurves)
{
    struct Case {
        double t, gamma;
        int shape;
        double g;
    };
    // Shape 0 gives 0.25 squared = 0.0625, and shape 1 gives 0.125 and 0.875, symmetric about the
    // middle; inputs below 0 or above 1 give the end values, and the unknown shape 7 returns t
    // unchanged.
    const Case cases[] = {
        {0.25, 2, 0, 0.0625}, {0, 2, 0, 0},     {-1, 2, 0, 0},      {1, 0.5, 0, 1},
        {0.25, 2, 1, 0.125},  {0.75, 2, 1, 0.875}, {1.5, 2, 1, 1}, {-0.1, 2, 1, 0},
        {0.3, 2, 7, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.gamma << " " << c.shape);
        EXPECT_NEAR(gammaCurve(c.t, c.gamma, c.shape), c.g, 1e-9);
    }
}

TEST(GimgLookupTest, FinalTable)
{
    Table t;
    // Full endpoints, full range, no pre-map, gamma 1 and shape 0 must give the identity.
    buildFinalTable(t, {0, 255}, {0, 255}, nullptr, 1.0, 0);
    EXPECT_TRUE(isIdentity(t));

    // A range of 10 ... 20 spread over 0 ... 255.
    buildFinalTable(t, {0, 255}, {10, 20}, nullptr, 1.0, 0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[10], 0);
    // 15 is half-way through 10 ... 20, so 127.5 is expected as 127, not 128.
    EXPECT_EQ(t[15], 127);
    EXPECT_EQ(t[20], 255);
    EXPECT_EQ(t[200], 255);

    // The negative, and a flat range.
    buildFinalTable(t, contrastEndpoints(-1, 0.5), {0, 255}, nullptr, 1.0, 0);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[255], 0);
    // With reversed endpoints 100 maps to 255 - 100 = 155.
    EXPECT_EQ(t[100], 155);
    // A range of zero width sends every entry to the low endpoint.
    buildFinalTable(t, {30, 200}, {50, 50}, nullptr, 1.0, 0);
    EXPECT_EQ(t[0], 30);
    EXPECT_EQ(t[255], 30);

    // A pre-map comes first; gamma bends the middle.
    Table pre{};
    pre[7] = 255;
    buildFinalTable(t, {0, 255}, {0, 255}, &pre, 1.0, 0);
    EXPECT_EQ(t[7], 255);
    EXPECT_EQ(t[8], 0);
    buildFinalTable(t, {0, 255}, {0, 255}, nullptr, 2.0, 0);
    // 128 / 255 ≈ 0.502, squared ≈ 0.252, times 255 ≈ 64.
    EXPECT_EQ(t[128], 64);
}

TEST(GimgLookupTest, AutomaticRanges)
{
    BandStats wide;
    wide.mean = 100;
    wide.std = 10;
    wide.min = 0;
    wide.max = 120;
    // Mean ± k · std is 100 ± 25 = 75 ... 125; the top is then limited to the band maximum of 120.
    Range r = automaticRange(wide, RangeRule::Mean, 2.5);
    EXPECT_DOUBLE_EQ(r.lo, 75);
    EXPECT_DOUBLE_EQ(r.hi, 120);  // lowered to the maximum
    // DETAIL without enough bins is MEAN.
    BandStats ten = binned({{2, 10}, {5, 10}, {8, 10}}, 10);
    Range m = automaticRange(ten, RangeRule::Mean, 1);
    Range d = automaticRange(ten, RangeRule::Detail, 1);
    EXPECT_DOUBLE_EQ(m.lo, d.lo);
    EXPECT_DOUBLE_EQ(m.hi, d.hi);
    EXPECT_NEAR(d.lo, 5 - std::sqrt(6.0), 1e-9);

    // DETAIL cuts up to 1.25 % of the pixels at k = 2.5 from either end
    // of the bins, never a bin that would pass the share.
    BandStats s = binned({{10, 1}, {20, 49}, {30, 49}, {200, 1}});
    Range cut = automaticRange(s, RangeRule::Detail, 2.5);
    EXPECT_DOUBLE_EQ(cut.lo, 20);
    EXPECT_DOUBLE_EQ(cut.hi, 30);
    // Each end bin holds half the pixels, so nothing is cut and the range keeps the data's ends.
    BandStats heavy = binned({{10, 50}, {20, 50}});
    Range h = automaticRange(heavy, RangeRule::Detail, 2.5);
    EXPECT_DOUBLE_EQ(h.lo, 10);
    EXPECT_DOUBLE_EQ(h.hi, 20);
}

TEST(GimgLookupTest, HistogramTables)
{
    BandStats s = binned({{10, 25}, {20, 25}, {30, 50}});
    // The mapping is (F - F0) / (1 - F0): at 20 that is 0.25 / 0.75 = 1/3 of 255 = 85, and eq[15]
    // = 0 shows that values between bins take the lower bin's F.
    Table eq = histEqTable(s, {10, 30}, 1.0, 0);
    // F at 10 is 0.25 = F0; at 20 0.5; from 30 on 1.
    EXPECT_EQ(eq[5], 0);
    EXPECT_EQ(eq[10], 0);
    EXPECT_EQ(eq[15], 0);
    EXPECT_EQ(eq[20], 85);
    EXPECT_EQ(eq[30], 255);
    EXPECT_EQ(eq[255], 255);

    // Each occupied level is an equal step of 255 / 3 = 85, whatever its pixel count.
    Table spread = histSpreadTable(s, {10, 30}, 1.0, 0);
    // Levels: 0 below 10, 1 from 10, 2 from 20, 3 from 30.
    EXPECT_EQ(spread[0], 0);
    EXPECT_EQ(spread[10], 85);
    EXPECT_EQ(spread[19], 85);
    EXPECT_EQ(spread[20], 170);
    EXPECT_EQ(spread[30], 255);
}

TEST(GimgLookupTest, RebuildOfAChannel)
{
    const Table identity = identityTable();
    const BandStats bytes = binned({{50, 10}, {60, 10}, {70, 10}, {80, 10}});
    const BandStats flat = binned({{60, 40}});
    BandStats wide;  // no bins: samples of more than 8 bits
    wide.mean = 1000;
    wide.std = 100;
    wide.min = 0;
    wide.max = 4000;
    struct Case {
        const char *what;
        Enhance mode;
        const BandStats *stats;
        bool small, forced;
        double lo, hi;     // the working range afterwards
        int at60, at80;    // table entries
    };
    // For bytes with DETAIL at k = 2.5, 1.25 % of 40 pixels is 0.5, so no 10-pixel bin is cut and
    // the range is 50 ... 80; 60 then maps to 10/30 · 255 = 85. Wide samples have no bins and get
    // mean ± 2.5 · std = 750 ... 1250, with the identity pre-map left as the table.
    const Case cases[] = {
        {"none keeps the range", Enhance::Off, &bytes, true, false, 0, 255, 60, 80},
        {"linear on bytes stretches the table", Enhance::Linear, &bytes, true, false, 50, 80, 85, 255},
        {"linear on wide samples sets the range only", Enhance::Linear, &wide, false, false, 750, 1250, 60, 80},
        {"a filter with a background forces none", Enhance::Linear, &bytes, true, true, 0, 255, 60, 80},
        {"a constant band keeps its range", Enhance::Linear, &flat, true, false, 0, 255, 60, 80},
        {"no image, no range", Enhance::Linear, nullptr, true, false, 0, 255, 60, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChannelRecipe r;
        r.mode = c.mode;
        r.rule = RangeRule::Detail;
        r.k = 2.5;
        r.stats = c.stats;
        r.smallSamples = c.small;
        r.filterForced = c.forced;
        r.pre = &identity;
        Range working{0, 255};
        Table out;
        // The working range is updated in place and the table is written to out.
        rebuildChannel(r, working, out);
        EXPECT_DOUBLE_EQ(working.lo, c.lo);
        EXPECT_DOUBLE_EQ(working.hi, c.hi);
        EXPECT_EQ(out[60], c.at60);
        EXPECT_EQ(out[80], c.at80);
    }
}

TEST(GimgLookupTest, Ramps)
{
    Ramp six(6);
    const int levels[] = {0, 51, 102, 154, 205, 255};
    for (int j = 0; j < 6; j++)
        EXPECT_EQ(six.level(j), levels[j]) << j;
    struct Case {
        int n, v, index, quantised;
    };
    // The index is the nearest level: with 6 levels 25 goes down to 0 and 26 up to 51, 2 levels
    // split between 127 and 128, 1 level sends everything to 0, and 256 levels leave values
    // unchanged.
    const Case cases[] = {
        {6, 0, 0, 0},     {6, 25, 0, 0},     {6, 26, 1, 51},   {6, 255, 5, 255}, {28, 100, 11, 104},
        {28, 255, 27, 255}, {2, 127, 0, 0},  {2, 128, 1, 255}, {1, 200, 0, 0},   {256, 128, 128, 128},
        {256, 255, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " levels, value " << c.v);
        Ramp r(c.n);
        EXPECT_EQ(r.index(c.v), c.index);
        EXPECT_EQ(r.quantised(c.v), c.quantised);
        EXPECT_EQ(r.error(c.v), c.v - c.quantised);
    }
}

// Values that parse print back as written; others are refused.
template <class T>
void checkOption(bool (*parse)(std::string_view, T &), std::string (*text)(const T &),
                 const std::vector<std::pair<const char *, bool>> &cases)
{
    for (auto [word, ok] : cases) {
        SCOPED_TRACE(word);
        T v;
        // ASSERT returns from checkOption on a mismatch, so text is never called on a value that
        // did not parse.
        ASSERT_EQ(parse(word, v), ok);
        if (ok) {
            // The printed form must equal the input word, so each accepted spelling is the
            // canonical one: "Default" passes while "default" is refused.
            EXPECT_EQ(text(v), word);
        }
    }
}

TEST(GimgLookupTest, PaletteAndCombinationOptions)
{
    // A palette is "Default", a count up to 256, or three parts; two parts, 0, 300 and a part of
    // 257 are refused.
    checkOption<PaletteRequest>(parsePaletteRequest, paletteRequestText,
                                {{"Default", true}, {"28", true}, {"8/8/4", true}, {"256", true}, {"4/4", false},
                                 {"300", false}, {"0", false}, {"1/1/257", false}, {"x", false}, {"default", false}});
    // One to three band numbers pass, with a zero allowed beside others; a lone zero, all zeros,
    // four parts and negatives are refused.
    checkOption<Combination>(parseCombination, combinationText,
                             {{"1", true}, {"1/2/3", true}, {"5/0/7", true}, {"2/3", true}, {"0", false},
                              {"0/0/0", false}, {"1/2/3/4", false}, {"-1/2", false}, {"a", false}});
}

}  // namespace
