// The stripe calibration program on images with planted patterns: the
// patterns go, the level stays. The results of the sample areas, windows,
// ranges and models against numpy are among the cases of
// filters_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "analysis_util.h"

namespace {

using namespace quib;
using namespace quib::test;
using program::Failed;
using program::Succeeded;

// Sums in double from 0.0, so float rounding does not build up over the image; an empty vector
// gives 0.0/0.0, which is NaN.
double mean(const std::vector<float> &v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// Largest minus smallest value, each widened to double before the subtraction so the difference is
// not rounded to float.
double spread(const std::vector<float> &v)
{
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return double(*hi) - double(*lo);
}

// 6 x 8 samples: level + column pattern + row pattern, or for the
// multiplicative model dark + level * column * row.
std::vector<float> planted(bool columns, bool rows, bool multiplicative)
{
    // Both patterns sum to zero (3-2+5+0-4+1+2-5 = 0 and -1+2+0+3-3-1 = 0). The additive image
    // therefore averages exactly 80, and the multiplicative one 10 + 80 = 90, because each factor
    // averages 1.
    const double col[8] = {3, -2, 5, 0, -4, 1, 2, -5}, row[6] = {-1, 2, 0, 3, -3, -1};
    std::vector<float> v;
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 8; j++) {
            const double c = columns ? col[j] : 0, r = rows ? row[i] : 0;
            // With both patterns at i = 0, j = 0 (c = 3, r = -1), the additive sample is 80 + 3 -
            // 1 = 82 and the multiplicative one is 10 + 80 * 1.15 * 0.95 = 97.4.
            v.push_back(float(multiplicative ? 10 + 80 * (1 + c / 20) * (1 + r / 20) : 80 + c + r));
        }
    return v;
}

TEST(SmetricTest, PlantedStripesGoAndTheLevelStays)
{
    const struct {
        const char *op, *model;
        bool columns, rows;
    } cases[] = {
        {"X", "ADD", true, false},  {"Y", "ADD", false, true},   {"XY", "ADD", true, true},
        {"X", "MULTI", true, false}, {"Y", "MULTI", false, true}, {"YX", "MULTI", true, true},
    };
    // Each case gets its own TestImages and ConsoleErrors; SCOPED_TRACE labels any failure with
    // the operation and model.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.model);
        TestImages images;
        // The model is a C string, so it is compared through std::string and not by pointer.
        const bool multi = std::string(c.model) == "MULTI";
        const std::vector<float> in = planted(c.columns, c.rows, multi);
        images.make("sm-in", 6, 8, PIXEL_FLOAT, in);
        images.forget("sm-out");
        ConsoleErrors errors;
        std::vector<std::string> words{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", c.op, "-m", c.model, "-w", "1"};
        // The dark level of 10 passed here is the same 10 that planted() adds in the
        // multiplicative model.
        if (multi)
            words.insert(words.end(), {"-dark", "10"});
        ASSERT_EQ(runProgram(words), Succeeded) << errors.text();
        const std::vector<float> out = bandValues(imageOf("sm-out"));
        // A flat result must vary by less than 1e-4 of the input's mean, for example 0.008 when
        // the mean is 80.
        EXPECT_LT(spread(out), 1e-4 * mean(in));
        // Only the multiplicative case with both patterns may drift 0.05 from the input mean;
        // every other case must keep it to within 1e-4.
        EXPECT_NEAR(mean(out), mean(in), multi && c.columns && c.rows ? 0.05 : 1e-4);
    }
}

// A brightening by distance from the middle, sampled in every direction or
// in a sector only.
TEST(SmetricTest, RadialPatternGoes)
{
    // A 21 x 21 image centred at (10, 10) with value 60 there, rising to about 60 + 2 * 14.14 =
    // 88.28 at the corners, so the input spread is about 28.3.
    std::vector<float> in;
    for (int i = 0; i < 21; i++)
        for (int j = 0; j < 21; j++)
            in.push_back(float(60 + 2.0 * std::hypot(i - 10, j - 10)));
    for (const char *sector : {"0", "45"}) {
        SCOPED_TRACE(sector);
        TestImages images;
        images.make("sm-radial", 21, 21, PIXEL_FLOAT, in);
        images.forget("sm-flat");
        ConsoleErrors errors;
        ASSERT_EQ(runProgram({"smetric", "-in", "sm-radial", "-out", "sm-flat", "-o", "R", "-w", "1", "-nc", sector, "-nr",
                              "135"}),
                  Succeeded)
            << errors.text();
        const std::vector<float> out = bandValues(imageOf("sm-flat"));
        // The correction must cut the spread at least tenfold, to below about 2.83.
        EXPECT_LT(spread(out), spread(in) / 10);
        EXPECT_NEAR(mean(out), mean(in), 2.0);
    }
    // A centre far beside the image: only the radii the image spans count.
    std::vector<float> side;
    // With the centre a million columns to the left, each sample is near 500060, where float steps
    // are 1/32. Across the 21 columns the distance changes by 20, giving a spread of about 10,
    // while the rows add almost nothing.
    for (int i = 0; i < 21; i++)
        for (int j = 0; j < 21; j++)
            side.push_back(float(60 + 0.5 * std::hypot(i - 10, j + 1e6)));
    TestImages images;
    images.make("sm-side", 21, 21, PIXEL_FLOAT, side);
    images.forget("sm-side-flat");
    ConsoleErrors errors;
    // -sc and -sr place the centre where the samples were generated, at column -1e6 and row 10.
    ASSERT_EQ(runProgram({"smetric", "-in", "sm-side", "-out", "sm-side-flat", "-o", "R", "-w", "1", "-sc", "-1e6",
                          "-sr", "10"}),
              Succeeded)
        << errors.text();
    EXPECT_LT(spread(bandValues(imageOf("sm-side-flat"))), spread(side) / 10);
}

TEST(SmetricTest, ExponentialFallOffFromEdgesAndCorner)
{
    TestImages images;
    images.make("sm-const", 4, 5, PIXEL_FLOAT, std::vector<float>(20, 30.0f));
    // These values follow the -p string below in the order p, r, a0, a1, c. The dark level passed
    // with -dark is 2.
    const double p = 2, r = 3, a0 = 8, a1 = 1.5, c = 4;
    auto fall = [&](int d) { return std::exp(-std::pow(d / r, p)); };
    const struct {
        const char *op, *model;
    } cases[] = {{"EX", "ADD"}, {"EY", "ADD"}, {"EXY", "MULTI"}, {"EYX", "ADD"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.op);
        images.forget("sm-fall");
        ConsoleErrors errors;
        ASSERT_EQ(runProgram({"smetric", "-in", "sm-const", "-out", "sm-fall", "-o", k.op, "-m", k.model, "-p",
                              "2,3,8,1.5,4", "-dark", "2"}),
                  Succeeded)
            << errors.text();
        const std::vector<float> out = bandValues(imageOf("sm-fall"));
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 5; j++) {
                const std::string op = k.op;
                // EX falls off with the column j, EY with the row i, and both corner operations
                // with the product of the two. At i = 0, j = 0 this gives f = 8.
                const double f = a0 * (op == "EX" ? fall(j) : op == "EY" ? fall(i) : fall(i) * fall(j));
                // At the corner (f = 8), ADD expects 1.5 * (30 - 8) + 4 = 37, and MULTI expects
                // 1.5 * 28 / 9 + 2 + 4 ≈ 10.67.
                const double want = std::string(k.model) == "ADD" ? a1 * (30 - f) + c : a1 * (30 - 2) / (1 + f) + 2 + c;
                EXPECT_NEAR(out[std::size_t(i * 5 + j)], want, 1e-4);
            }
        // Each pass closes its output, with resident cleared first, before the next pass forgets
        // and rebuilds sm-fall.
        RAMIMG *img = imageOf("sm-fall");
        img->resident = 0;
        quib_closeRAMImage(img, nullptr);
    }
}

// The input's levels spread like the reference's: 100 levels of 4 pixels
// each against a reference at 10, 12, ... 208.
TEST(SmetricTest, HistogramsOfByteImagesMatch)
{
    TestImages images;
    std::vector<float> in, ref;
    // 37 and 11 share no factor with 100, so over 400 pixels each input level 0..99 and each
    // reference level 10 + 2k occurs exactly 4 times.
    for (int i = 0; i < 400; i++) {
        in.push_back(float((i * 37) % 100));
        ref.push_back(float(10 + 2 * ((i * 11) % 100)));
    }
    images.make("sm-zin", 20, 20, PIXEL_BYTE, in);
    images.make("sm-zref", 20, 20, PIXEL_BYTE, ref);
    ConsoleErrors errors;
    // The output is the reference image itself, and the result is read back from it.
    ASSERT_EQ(runProgram({"smetric", "-in", "sm-zin", "-out", "sm-zref", "-o", "Z"}), Succeeded) << errors.text();
    const std::vector<float> out = bandValues(imageOf("sm-zref"));
    // With equal counts per level, level k must map exactly to the k-th reference level, 10 + 2k.
    for (std::size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(out[i], 10 + 2 * in[i]) << i;
}

// Samples outside the range are not taken, NaN among them; a column mean
// of exactly 0 counts as 1e-32 so that nothing divides by zero.
TEST(SmetricTest, SampledValuesAndZeroMeans)
{
    TestImages images;
    std::vector<float> holes(12, 5.0f);
    // The NaN and the 1000 both sit in row 0, in columns 1 and 2; -h 100 in the run below places
    // 1000 outside the range.
    holes[1] = std::nanf("");
    holes[2] = 1000;
    images.make("sm-holes", 3, 4, PIXEL_FLOAT, holes);
    std::vector<float> dark(12, 4.0f);
    // The first column is all zeros, so its mean is exactly 0.
    for (int i = 0; i < 3; i++)
        dark[std::size_t(i * 4)] = 0;
    images.make("sm-dark", 3, 4, PIXEL_FLOAT, dark);
    images.forget("sm-out");
    images.forget("sm-out2");
    ConsoleErrors errors;
    ASSERT_EQ(runProgram({"smetric", "-in", "sm-holes", "-out", "sm-out", "-o", "X", "-w", "1", "-h", "100"}), Succeeded)
        << errors.text();
    std::vector<float> out = bandValues(imageOf("sm-out"));
    // A sample that was not taken is still corrected: NaN stays NaN, and the rest of its column
    // stays at 5.
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[5], 5.0f);
    EXPECT_EQ(out[2], 1000.0f);  // the column's level came from the sampled 5s
    ASSERT_EQ(runProgram({"smetric", "-in", "sm-dark", "-out", "sm-out2", "-o", "X", "-w", "1", "-m", "MULTI"}),
              Succeeded)
        << errors.text();
    out = bandValues(imageOf("sm-out2"));
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
    // A zero sample in a zero-mean column comes out as 0 and not as NaN or infinity.
    EXPECT_EQ(out[0], 0.0f);
}

TEST(SmetricTest, RefusesWhatItCannotCorrect)
{
    TestImages images;
    // A float input of 3 x 4, and a byte image used to show that Z refuses mixed pixel types.
    images.make("sm-in", 3, 4, PIXEL_FLOAT, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4});
    images.make("sm-bytes", 3, 4, PIXEL_BYTE);
    images.forget("sm-out");
    // Each entry pairs an argument list with the exact error text it must print. The Z case fails
    // to open sm-out because Z needs the output to exist already as its reference.
    expectRefusals({
        {{"smetric", "-out", "sm-out", "-o", "X"}, "Input image missing!.\n"},
        {{"smetric", "-in", "sm-in", "-o", "X"}, "Output image missing.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out"}, "Unknown option.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "Q"}, "Unknown option.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "X", "-m", "add"}, "Unknown model.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "EX", "-p", "1,2,3"},
         "invalid syntax for par: must be p,r,a0,a1,c\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "EX", "-p", "1,2,3,4,x"},
         "invalid syntax for par: must be p,r,a0,a1,c\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "EX", "-p", "1,2,-3,4,5"}, "invalid negative amplitude.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "EX", "-p", "1,2,3,-4,5"}, "invalid negative gain.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "EX", "-p", "1,0,3,4,5"}, "invalid radius.\n"},
        {{"smetric", "-in", "sm-none", "-out", "sm-out", "-o", "X"}, "Error in open: sm-none\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "R", "-sc", "nan"}, "Invalid centre of the radial pattern.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "X", "-l", "2", "-w", "1"},
         "Failed to find pixel in xStats.\nb: 1  j: 0\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "Y", "-sc", "0", "-nc", "1", "-h", "0"},
         "Failed to find pixel in yStats.\nb: 1  i: 0\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "Z"}, "Error in open sm-out.\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-bytes", "-o", "Z"}, "Images must be of byte pixels\n"},
        {{"smetric", "-in", "sm-in", "-out", "sm-out", "-o", "X", "-b", "2"}, "Error in band params.\n"},
    }, "sm-out");
}

}  // namespace
