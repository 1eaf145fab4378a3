// The image-preparation programs (calc, copy and crop, resample, rform,
// rotate, gsfzoom) against results made independently by numpy and GDAL
// (tests/fixtures/make_prep.py), their checks and messages, and every pixel
// type through the programs that move samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/programs.h"
#include "analysis/rotate.h"
#include "analysis_util.h"
#include "console/console.h"
#include "fixtures.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::program::Outcome;
namespace analysis = quib::analysis;
namespace test = quib::test;

// Resolves a name inside the prep folder of the test fixtures.
std::string fixture(const std::string &name)
{
    return test::fixture("prep/" + name);
}

// Reads a fixture as packed native-order values of T; a tail shorter than sizeof(T) is dropped, so
// 7 bytes give 3 int16 values.
template <class T>
std::vector<T> rawValues(const std::string &name)
{
    std::vector<std::uint8_t> bytes = test::readFile(fixture(name));
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

// Converts each value to float, the form in which make takes samples and bandValues returns them.
template <class T>
std::vector<float> asFloats(const std::vector<T> &v)
{
    return std::vector<float>(v.begin(), v.end());
}

// A program run with the errors it printed.
struct Ran {
    Outcome outcome;
    // Everything the program printed as errors while it ran.
    std::string err;
};

using Program = Outcome (*)(const std::string &, int, const char *const *);

// Runs a program on words, capturing console errors for exactly the length of the call; name is
// what the program prints in its own messages, as in "rimage calc canceled...". The argv pointers
// point into words, which outlives the call.
Ran run(Program program, const std::string &name, const std::vector<std::string> &words)
{
    test::ConsoleErrors errors;
    // No null terminator is appended; the program is given the count.
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    Outcome outcome = program(name, int(argv.size()), argv.data());
    return {outcome, errors.text()};
}

// Values equal within tol relative to max(1, |expected|); NaNs and
// infinities must match exactly.
void expectValues(const std::vector<float> &got, const std::vector<float> &want, float tol)
{
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    // Reporting stops after five bad samples so a wholly wrong band does not flood the log.
    for (std::size_t i = 0; i < got.size() && bad < 5; i++) {
        const float g = got[i], w = want[i];
        // With tol = 1e-6 an expected 1000 allows a difference of 1e-3 while an expected 0.01
        // still allows 1e-6; tol = 0 demands exact equality.
        bool ok = std::isnan(w) ? std::isnan(g)
                  : std::isinf(w) ? g == w
                                  : std::fabs(g - w) <= tol * std::max(1.0f, std::fabs(w));
        if (!ok) {
            ADD_FAILURE() << "sample " << i << ": got " << g << ", want " << w;
            bad++;
        }
    }
}

// The current console request, put back afterwards.
struct ConsoleRequest {
    // Saves the current console status before overwriting it. These tests set 3, under which the
    // runs here stop and print "<name> canceled...".
    explicit ConsoleRequest(int status) : saved(quib::console::state().status)
    {
        quib::console::state().status = status;
    }
    // Restoring in the destructor puts the status back even when an ASSERT leaves the test early.
    ~ConsoleRequest() { quib::console::state().status = saved; }
    int saved;
};

// ------------------------------------------------------------------ calc

TEST(CalcTest, ModulesAgainstNumpy)
{
    // make takes name, rows, columns, pixel type, values and bands: here 7 rows by 9 columns, 63
    // samples per band, with the values given band after band.
    test::TestImages images;
    images.make("calc-in", 7, 9, PIXEL_BYTE, asFloats(rawValues<std::uint8_t>("calc_in.raw")), 4);
    struct Case {
        const char *name;
        std::vector<std::string> words;
        std::vector<int> written;  // zero-based output bands, in the order of the file
        float tol;
    };
    // Module names match regardless of case (RATIO, NRatio), and band lists take both commas and
    // ranges such as 1-3.
    const Case cases[] = {
        {"ratio_default", {"-f", "ratio"}, {0}, 1e-6f},
        {"ratio_par", {"-f", "RATIO", "-b", "3,1", "-par", "2,1,3,5"}, {0}, 1e-6f},
        {"nratio_default", {"-f", "nratio", "-b", "4,3"}, {0}, 1e-6f},
        {"nratio_par", {"-f", "NRatio", "-par", "10,5,0.5,100,1"}, {0}, 1e-6f},
        {"dratio", {"-f", "dratio", "-par", "2,0.5"}, {0}, 1e-6f},
        {"stretch", {"-f", "stretch", "-b", "2,4", "-ob", "1,3", "-par", "2,-10,0.5,3"}, {0, 2}, 1e-6f},
        {"dev_default", {"-f", "dev"}, {0, 1, 2, 3}, 1e-5f},
        {"dev_par", {"-f", "dev", "-b", "1", "-par", "1,3,20,5,0.5,0.75,2,3"}, {0}, 1e-5f},
        {"linear_default", {"-f", "linear"}, {0}, 1e-6f},
        {"linear_par", {"-f", "linear", "-b", "1,3", "-par", "0.25,0.75,-7"}, {0}, 1e-6f},
        {"avg_default", {"-f", "avg"}, {0}, 1e-6f},
        {"avg_par", {"-f", "avg", "-par", "200"}, {0}, 1e-6f},
        {"norm_default", {"-f", "norm"}, {0, 1, 2, 3}, 1e-6f},
        {"norm_par", {"-f", "norm", "-b", "1-3", "-par", "2,4"}, {0, 1, 2}, 1e-6f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = std::string("calc-") + c.name;
        images.forget(out);
        // Every case writes a four-band float image; only the bands listed in written are
        // compared.
        std::vector<std::string> words = {"-in", "calc-in", "-out", out, "-imgid", "MBSQ", "-pixel", "FLOAT",
                                          "-nbands", "4"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Ran r = run(analysis::runCalc, "rimage calc", words);
        // ASSERT ends the test at the first failing case and prints the program's errors.
        ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
        RAMIMG *img = test::imageOf(out);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->def.pixel, PIXEL_FLOAT);
        const std::vector<float> want = rawValues<float>(std::string("calc_") + c.name + ".f32");
        // The fixture holds only the written bands, each 63 = 7 x 9 values, one after another.
        ASSERT_EQ(want.size(), c.written.size() * 63);
        for (std::size_t k = 0; k < c.written.size(); k++) {
            SCOPED_TRACE(c.written[k]);
            // Band k of the fixture is the k-th block of 63 values, e.g. values 63 to 125 for the
            // second written band of stretch, output band 3.
            expectValues(test::bandValues(img, c.written[k]),
                         std::vector<float>(want.begin() + std::ptrdiff_t(k * 63), want.begin() + std::ptrdiff_t((k + 1) * 63)),
                         c.tol);
        }
    }
}

TEST(CalcTest, EveryCheckHasItsMessageAndMakesNoOutput)
{
    test::TestImages images;
    // The input's values do not matter here, only its 7 x 9 size and its 4 bands, against which
    // the range checks below are judged.
    images.make("calc-in", 7, 9, PIXEL_BYTE, {}, 4);
    images.forget("calc-bad");
    const std::vector<std::string> io = {"calc", "-in", "calc-in", "-out", "calc-bad"};
    // with appends further words to the shared input and output arguments.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> w = io;
        w.insert(w.end(), more.begin(), more.end());
        return w;
    };
    // Each entry pairs a command with its complete error text, compared character for character,
    // spelling and trailing newline included, so rewording any message breaks its entry. Bands 5,
    // 7, 9 and 0 are out of range for the 4-band input, and the same bad token can give different
    // texts per module: "1,x" is out of range for dratio but invalid bands for norm.
    test::expectRefusals({
        {{"calc", "-out", "calc-bad", "-f", "ratio"}, "Input image file missing!\n"},
        {{"calc", "-in", "calc-in", "-f", "ratio"}, "Output file missing!\n"},
        {io, "Module Name missing!\n"},
        {{"calc", "-in", "no-such-image", "-out", "calc-bad", "-f", "ratio"}, "Error in open no-such-image.\n"},
        {with({"-f", "bogus"}), "Undefined module.\n"},
        {with({"-f", "ratio", "-x", "1"}), "Error: 1 unknown param(s).\n"},
        {with({"-f", "ratio", "-pixel", "FLAOT"}), "Invalid pixel ID\n"},
        {with({"-f", "ratio", "-b", "1"}), "ratio: Input bands must be two.\n"},
        {with({"-f", "ratio", "-b", "1,5"}), "ratio: Input band out of range.\n"},
        {with({"-f", "ratio", "-ob", "5"}), "ratio: invalid output band.\n"},
        {with({"-f", "ratio", "-par", "1,2,3"}), "ratio: Invalid parameter(s).\n"},
        {with({"-f", "nratio", "-b", "1,2,3"}), "nratio: Input bands must be two.\n"},
        {with({"-f", "nratio", "-par", "1,2,3,4,5,6"}), "nratio: Invalid parameter(s).\n"},
        {with({"-f", "dratio", "-b", "1,2,3"}), "dratio: Input bands must be four.\n"},
        {with({"-f", "dratio", "-b", "1,2,3,x"}), "dratio: Input band out of range.\n"},
        {with({"-f", "dratio", "-ob", "1,2"}), "dratio: Output band must be 1.\n"},
        {with({"-f", "dratio", "-par", "1"}), "dratio: Invalid parameter(s).\n"},
        {with({"-f", "stretch", "-b", "1-9000"}), "stretch: Too many input bands.\n"},
        {with({"-f", "stretch", "-b", "0"}), "stretch: Input band out of range.\n"},
        {with({"-f", "stretch", "-b", "1,2", "-ob", "1"}), "stretch: Inconsistant output and input bands.\n"},
        {with({"-f", "stretch", "-b", "1,2", "-ob", "1,7"}), "stretch: Output band is out of range.\n"},
        {with({"-f", "stretch", "-par", "1,2,3"}), "stretch: Invalide parameter(s).\n"},
        {with({"-f", "stretch", "-b", "1", "-par", "1,2,3,4"}), "stretch: Invalide parameter(s).\n"},
        {with({"-f", "dev", "-b", "5"}), "DEV: Input band out of range.\n"},
        {with({"-f", "dev", "-b", "1", "-ob", "1,2"}), "DEV: Inconsistant output and input bands.\n"},
        {with({"-f", "dev", "-par", "1,2,3,4,5,6,7,8,9"}), "DEV: Invalid parameter(s).\n"},
        {with({"-f", "linear", "-b", "1,2,3", "-par", "1,2,3"}), "linear: invalide parameter(s).\n"},
        {with({"-f", "linear", "-ob", "2,3"}), "linear: output band must be 1.\n"},
        {with({"-f", "linear", "-b", "1,9"}), "linear: Input band out of range.\n"},
        {with({"-f", "avg", "-par", "1,2"}), "avg: invalide parameter(s).\n"},
        {with({"-f", "avg", "-ob", "9"}), "avg: output band must be 1.\n"},
        {with({"-f", "norm", "-b", "1,2", "-ob", "1"}), "invalid input/output bands\n"},
        {with({"-f", "norm", "-b", "1,x"}), "invalid input/output bands\n"},
        {with({"-f", "norm", "-b", "7"}), "input band out of range\n"},
        {with({"-f", "norm", "-ob", "1,2,3,9"}), "output band out of range\n"},
        {with({"-f", "norm", "-par", "x"}), "invalid par specification\n"},
        {with({"-f", "norm", "-par", "5"}), "par band out of range\n"},
    }, "calc-bad");
}

TEST(CalcTest, GuardsOfTheRatiosAndAnAbortedRun)
{
    test::TestImages images;
    // Two equal bands give p0 + p1; a second band equal to p3 divides by
    // 1e-30; a zero sum of nratio gives 0.
    images.make("calc-g", 1, 3, PIXEL_BYTE, {4, 0, 6, 4, 0, 2}, 2);
    Ran r = run(analysis::runCalc, "rimage calc",
                {"-in", "calc-g", "-out", "calc-g1", "-imgid", "MBSQ", "-pixel", "FLOAT", "-f", "ratio", "-par", "2,1,0,2"});
    images.forget("calc-g1");
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    // The comparison is exact, so the third value is computed in float in the same order: 6 /
    // 1e-30 x 2 + 1, about 1.2e31, which still fits a float; column 2's second band, 2, equals p3.
    EXPECT_EQ(test::bandValues(test::imageOf("calc-g1"), 0), (std::vector<float>{5.0f, 1.0f, 6.0f / 1e-30f * 2.0f + 1.0f}));
    r = run(analysis::runCalc, "rimage calc",
            {"-in", "calc-g", "-out", "calc-g2", "-imgid", "MBSQ", "-pixel", "FLOAT", "-f", "nratio"});
    images.forget("calc-g2");
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    // Column 1 has the zero sum and gives 0; column 2 gives (6 - 2) / (6 + 2) = 0.5, and column 0,
    // with equal bands, gives 0.
    EXPECT_EQ(test::bandValues(test::imageOf("calc-g2"), 0), (std::vector<float>{0.0f, 0.0f, 0.5f}));

    // From here to the end of the test every run sees the stop request; calc then fails and names
    // itself as run passed it.
    ConsoleRequest abort(3);
    r = run(analysis::runCalc, "rimage calc", {"-in", "calc-g", "-out", "calc-g2", "-f", "avg"});
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.err, "rimage calc canceled...\n");
}

// ---------------------------------------------------------------- rotate

TEST(RotateTest, DirectionsAgainstNumpy)
{
    // rot-in holds 5 rows by 8 columns of signed 16-bit samples in 2 bands; each fixture holds
    // both turned bands one after the other.
    test::TestImages images;
    images.make("rot-in", 5, 8, PIXEL_SHORT, asFloats(rawValues<std::int16_t>("rot_in.raw")), 2);
    for (const char *dir : {"LEFT", "RIGHT", "XFLIP", "YFLIP", "XYFLIP"}) {
        SCOPED_TRACE(dir);
        const std::string out = std::string("rot-") + dir;
        images.forget(out);
        Ran r = run(analysis::runRotate, "rimage rotate", {"-in", "rot-in", "-out", out, "-dir", dir});
        ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
        RAMIMG *img = test::imageOf(out);
        ASSERT_NE(img, nullptr);
        // Quarter turns swap the counts to 8 rows by 5 columns; the three flips keep 5 by 8.
        const bool turn = dir[0] == 'L' || dir[0] == 'R';
        EXPECT_EQ(img->def.rows, turn ? 8 : 5);
        EXPECT_EQ(img->def.columns, turn ? 5 : 8);
        EXPECT_EQ(img->def.pixel, PIXEL_SHORT);
        const std::vector<float> want = asFloats(rawValues<std::int16_t>(std::string("rot_") + dir + ".i16"));
        std::vector<float> got = test::bandValues(img, 0), second = test::bandValues(img, 1);
        got.insert(got.end(), second.begin(), second.end());
        // Tolerance 0: a rotation only moves samples.
        expectValues(got, want, 0);
    }
    // Without -dir the turn is to the left.
    images.forget("rot-default");
    ASSERT_EQ(run(analysis::runRotate, "rimage rotate", {"-in", "rot-in", "-out", "rot-default"}).outcome,
              Outcome::Succeeded);
    // rot-default is compared with rot-LEFT, which the loop above must already have made.
    EXPECT_EQ(test::bandValues(test::imageOf("rot-default"), 1), test::bandValues(test::imageOf("rot-LEFT"), 1));
}

TEST(RotateTest, AnOutputSmallerThanTheTurnGetsThePartThatFits)
{
    test::TestImages images;
    // Each sample equals its index, so every value tells its band, row and column.
    std::vector<float> in(2 * 5 * 8);
    for (std::size_t i = 0; i < in.size(); i++)
        in[i] = float(i);
    images.make("rot-in", 5, 8, PIXEL_SHORT, in, 2);
    // The 3 x 3 output already exists and is written into.
    RAMIMG *small = images.make("rot-small", 3, 3, PIXEL_SHORT);
    ASSERT_EQ(run(analysis::runRotate, "rimage rotate", {"-in", "rot-in", "-out", "rot-small", "-dir", "RIGHT"}).outcome,
              Outcome::Succeeded);
    // Three rows and three columns turn: input (y, x) to (x, 2 - y).
    std::vector<float> got = test::bandValues(small, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(got[std::size_t(x * 3 + 2 - y)], in[std::size_t(y * 8 + x)]) << y << "," << x;
}

TEST(RotateTest, TurnsThroughStripsOfAnyWidth)
{
    struct Case {
        int pixel;
        int rows;
        long long stripBytes;
    };
    // Strips of 100 and 50 columns (blocks of 64 and 36); of 70, 70 and 10
    // columns over rows that make whole tiles of 16 and a rest; one column
    // at a time; one strip for everything.
    const Case cases[] = {{PIXEL_BYTE, 3, 600}, {PIXEL_BYTE, 37, 37 * 2 * 70}, {PIXEL_FLOAT, 3, 1},
                          {PIXEL_SHORT, 3, 1 << 20}};
    // With 2 bands of 1-byte samples over 3 rows, 600 bytes cover 600 / (3 x 2 x 1) = 100 columns,
    // and 37 x 2 x 70 bytes over 37 rows cover 70; 1 << 20 bytes exceed the whole 150 x 3 x 2 x 2
    // = 1800 bytes of the short case.
    const int columns = 150, bands = 2;
    for (const Case &c : cases) {
        const int rows = c.rows;
        for (bool right : {false, true}) {
            SCOPED_TRACE(std::to_string(c.pixel) + " " + std::to_string(rows) + (right ? " right" : " left"));
            test::TestImages images;
            std::vector<float> in(std::size_t(bands * rows * columns));
            // Values 0 to 250 fit every pixel type used here, and since 251 does not divide 150,
            // neighbouring rows hold different sequences.
            for (std::size_t i = 0; i < in.size(); i++)
                in[i] = float(i % 251);
            RAMIMG *src = images.make("strip-in", rows, columns, c.pixel, in, bands);
            // The destination is made 150 rows by rows columns, the turned shape.
            RAMIMG *dst = images.make("strip-out", columns, rows, c.pixel, {}, bands);
            // quarterTurn is called directly so each case can force its strip size.
            ASSERT_TRUE(analysis::quarterTurn(src, dst, right, "rimage rotate", c.stripBytes));
            for (int b = 0; b < bands; b++) {
                std::vector<float> got = test::bandValues(dst, b);
                int bad = 0;
                for (int y = 0; y < rows; y++)
                    for (int x = 0; x < columns && bad < 3; x++) {
                        // Right: (y, x) goes to (x, rows - 1 - y); left: to (columns - 1 - x, y).
                        // With 3 rows a right turn puts (0, 0) at (0, 2).
                        const int oy = right ? x : columns - 1 - x, ox = right ? rows - 1 - y : y;
                        const float want = in[std::size_t((b * rows + y) * columns + x)];
                        if (got[std::size_t(oy * rows + ox)] != want) {
                            ADD_FAILURE() << "band " << b << " (" << y << "," << x << ")";
                            bad++;
                        }
                    }
            }
        }
    }
}

TEST(RotateTest, Messages)
{
    test::TestImages images;
    images.make("rot-in", 2, 3, PIXEL_BYTE);
    images.forget("rot-x");
    // Direction words are case-sensitive: "left" is refused although LEFT works. A trailing "-out"
    // with no value counts as one unknown parameter.
    test::expectRefusals({
        {{"rotate", "-in", "rot-in", "-out", "rot-x", "-dir", "left"}, "Unknown rotate direction.\n"},
        {{"rotate", "-out", "rot-x"}, "Input image is missing!\n"},
        {{"rotate", "-in", "rot-in"}, "Output image is missing!\n"},
        {{"rotate", "-in", "no-such-image", "-out", "rot-x"}, "Error in open no-such-image.\n"},
        {{"rotate", "-in", "rot-in", "-out"}, "Error: 1 unknown param(s).\n"},
    }, "rot-x");
}

// --------------------------------------------------------------- gsfzoom

TEST(ZoomTest, MagnificationAgainstNumpyAndGdal)
{
    test::TestImages images;
    // A 6 x 7 float image with origin (100, 200) and pixel size 8 by 4, so the output georeference
    // can be checked.
    RAMIMG *in = images.make("zoom-in", 6, 7, PIXEL_FLOAT, rawValues<float>("zoom_in.raw"), 1);
    in->def.x0 = 100;
    in->def.y0 = 200;
    in->def.dx = 8;
    in->def.dy = 4;
    struct Case {
        const char *file;
        int s;
        const char *rs;
        const char *w;
        // Compared: output rows and columns whose input position lies in
        // [first, last] (GDAL's kernels differ at the borders).
        int first, lastRow, lastColumn;
        float tol;
    };
    // Cubic without -w is compared with the weight-5 fixture; the GDAL cubic case compares only
    // input rows 1 to 3 and columns 1 to 4.
    const Case cases[] = {
        {"zoom_cc_w5_s2.f32", 2, "CC", nullptr, 0, 5, 6, 1e-5f},
        {"zoom_cc_w5_s4.f32", 4, "cc", "5", 0, 5, 6, 1e-5f},
        {"zoom_cc_w9_s8.f32", 8, "CC", "9", 0, 5, 6, 1e-5f},
        {"zoom_bi_s2.f32", 2, "BI", nullptr, 0, 5, 6, 1e-5f},
        {"zoom_bi_s8.f32", 8, "bi", nullptr, 0, 5, 6, 1e-5f},
        {"zoom_gdal_cubic_s2.f32", 2, "CC", "9", 1, 3, 4, 1e-4f},
        {"zoom_gdal_bilinear_s4.f32", 4, "BI", nullptr, 0, 5, 6, 1e-4f},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = "zoom-out-" + std::to_string(k++);
        images.forget(out);
        std::vector<std::string> words = {"-in", "zoom-in", "-out", out, "-s", std::to_string(c.s), "-rs", c.rs};
        if (c.w)
            words.insert(words.end(), {"-w", c.w});
        Ran r = run(analysis::runGsfzoom, "rimage gsfzoom", words);
        ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
        RAMIMG *img = test::imageOf(out);
        ASSERT_NE(img, nullptr);
        // The input samples stay at multiples of s with new samples between them, so 6 rows give
        // 5s + 1 rows, 21 for s = 4; the pixel size shrinks by s while the origin stays.
        const int rows = 5 * c.s + 1, columns = 6 * c.s + 1;
        ASSERT_EQ(img->def.rows, rows);
        ASSERT_EQ(img->def.columns, columns);
        EXPECT_DOUBLE_EQ(img->def.dx, 8.0 / c.s);
        EXPECT_DOUBLE_EQ(img->def.dy, 4.0 / c.s);
        EXPECT_DOUBLE_EQ(img->def.x0, 100);
        EXPECT_DOUBLE_EQ(img->def.y0, 200);
        const std::vector<float> all = test::bandValues(img, 0), want = rawValues<float>(c.file);
        std::vector<float> got, expected;
        // Output rows and columns from first x s to last x s are compared; for the GDAL cubic case
        // at s = 2 that is rows 2 to 6 and columns 2 to 8.
        for (int y = c.first * c.s; y <= c.lastRow * c.s; y++)
            for (int x = c.first * c.s; x <= c.lastColumn * c.s; x++) {
                got.push_back(all[std::size_t(y * columns + x)]);
                expected.push_back(want[std::size_t(y * columns + x)]);
            }
        expectValues(got, expected, c.tol);
    }
}

TEST(ZoomTest, BlockMeansAndAPaletteInput)
{
    test::Scratch dir;
    test::TestImages images;
    RAMIMG *in = images.make("zoom-avg-in", 9, 10, PIXEL_FLOAT, rawValues<float>("zoom_avg_in.raw"), 1);
    in->def.dx = 2;
    in->def.dy = 5;
    images.forget("zoom-avg");
    // AVG with s = 3 turns 9 rows into 3 and 10 columns into 3, and the pixel size grows to 2 x 3
    // = 6 by 5 x 3 = 15.
    Ran r = run(analysis::runGsfzoom, "rimage gsfzoom", {"-in", "zoom-avg-in", "-out", "zoom-avg", "-s", "3", "-rs", "AVG"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    RAMIMG *img = test::imageOf("zoom-avg");
    ASSERT_EQ(img->def.rows, 3);
    ASSERT_EQ(img->def.columns, 3);
    EXPECT_DOUBLE_EQ(img->def.dx, 6);
    EXPECT_DOUBLE_EQ(img->def.dy, 15);
    expectValues(test::bandValues(img, 0), rawValues<float>("zoom_avg_s3.f32"), 1e-6f);

    // A palette image is magnified as red, green and blue into a new
    // bitmap file without palette.
    RAMIMG *pal = images.make("zoom-pal", 2, 2, PIXEL_BYTE, {0, 1, 2, 3}, 1);
    // nindices = 4 makes it a palette image with the four colours copied below.
    pal->def.nindices = 4;
    const unsigned char colours[4][3] = {{0, 10, 200}, {20, 30, 100}, {40, 50, 0}, {60, 70, 50}};
    std::memcpy(pal->def.palette, colours, sizeof colours);
    const std::string path = dir.path("pal.bmp");
    // Without -s the default factor turns 2 x 2 into 3 x 3.
    r = run(analysis::runGsfzoom, "rimage gsfzoom", {"-in", "zoom-pal", "-out", path, "-rs", "BI"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    test::Opened bmp(path);
    ASSERT_TRUE(bmp);
    // A bitmap with 3 bands and no palette: the colours are stored directly.
    EXPECT_EQ(bmp->def.imgid, IMG_DIB);
    EXPECT_EQ(bmp->def.nbands, 3);
    EXPECT_EQ(bmp->def.nindices, 0);
    // Corners keep the colours of indices 0 to 3 and the pixels between average them; in blue the
    // centre is (200 + 100 + 0 + 50) / 4 = 87.5, stored as 88, and the left edge (200 + 0) / 2 =
    // 100.
    EXPECT_EQ(test::bandValues(bmp.get(), 0), (std::vector<float>{0, 10, 20, 20, 30, 40, 40, 50, 60}));
    EXPECT_EQ(test::bandValues(bmp.get(), 2), (std::vector<float>{200, 150, 100, 100, 88, 75, 0, 25, 50}));
}

TEST(ZoomTest, Messages)
{
    test::Scratch dir;
    test::TestImages images;
    images.make("zoom-in", 4, 4, PIXEL_BYTE);
    // An existing file, made only so the overwrite check has something to find.
    const std::string existing = dir.path("there.bsq");
    test::writeText(existing, "x");
    images.forget("zoom-x");
    // The output name is compared with the input's regardless of case ("ZOOM-IN"), an existing
    // file is not overwritten, and the default method accepts only 2, 4 or 8 while AVG accepts any
    // factor from 1 that fits the 4 x 4 input, which 5 does not.
    test::expectRefusals({
        {{"gsfzoom", "-in", "zoom-in", "-out", "zoom-x", "-w", "0"}, "WEIGHT must be greater than zero.\n"},
        {{"gsfzoom", "-in", "zoom-in", "-out", "zoom-x", "-rs", "NN"}, "Unknown resampling method\n"},
        {{"gsfzoom", "-out", "zoom-x"}, "Input image file missing!\n"},
        {{"gsfzoom", "-in", "zoom-in"}, "Output image file missing!\n"},
        {{"gsfzoom", "-in", "zoom-in", "-out", "ZOOM-IN"}, "Input file must not be the same as the output.\n"},
        {{"gsfzoom", "-in", "zoom-in", "-out", existing}, "The output file already exists.\n"},
        {{"gsfzoom", "-in", "zoom-in", "-out", "zoom-x", "-s", "3"}, "ZOOMSCALE must be 2 or 4 or 8.\n"},
        {{"gsfzoom", "-in", "zoom-in", "-out", "zoom-x", "-s", "0", "-rs", "AVG"}, "ZOOMSCALE must be 1 or more and fit the image.\n"},
        {{"gsfzoom", "-in", "zoom-in", "-out", "zoom-x", "-s", "5", "-rs", "avg"}, "ZOOMSCALE must be 1 or more and fit the image.\n"},
        {{"gsfzoom", "-in", "no-such-image", "-out", "zoom-x"}, "Error in open no-such-image.\n"},
    }, "zoom-x");
}

// -------------------------------------------------------------- resample

TEST(ResampleTest, GridsAgainstGdalAndNumpy)
{
    test::Scratch dir;
    // The fixture is copied into the scratch directory and opened from there.
    const std::string path = dir.path("res_in.tif");
    std::filesystem::copy_file(fixture("res_in.tif"), path);
    test::Opened in(path);
    ASSERT_TRUE(in);
    // Checks the fixture's georeference, on which the output grids below are built.
    ASSERT_DOUBLE_EQ(in->def.x0, 1000);
    ASSERT_DOUBLE_EQ(in->def.dy, 10);
    struct Case {
        const char *file;
        const char *rsp;
        double x0, y0, dx, dy;
        int rows, columns;
        float tol;
    };
    // The shift cases move the grid by a third of a 10-unit pixel in both directions; the others
    // use 4-unit, 25 by 20 and 15-unit grids with their own origins.
    const double third = 10.0 / 3;
    const Case cases[] = {
        {"res_bi_shift.f32", "BI", 1000 + third, 2000 - third, 10, 10, 10, 12, 1e-5f},
        {"res_nn_shift.f32", "nn", 1000 + third, 2000 - third, 10, 10, 10, 12, 0},
        {"res_bi_fine.f32", "bi", 993, 2003, 4, 4, 28, 33, 1e-5f},
        {"res_nn_coarse.f32", "NN", 1004, 1994, 25, 20, 5, 6, 0},
        {"res_avg_frac.f32", "AVG", 1005, 1995, 15, 15, 6, 7, 1e-5f},
        {"res_avg_edge.f32", "avg", 993, 2004, 15, 15, 8, 9, 1e-5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        test::TestImages images;
        RAMIMG *out = images.make("res-out", c.rows, c.columns, PIXEL_FLOAT);
        // The output shares the input's map ID; mismatched IDs are refused, as the next test
        // shows.
        out->def.mapid = in->def.mapid;
        out->def.x0 = c.x0;
        out->def.y0 = c.y0;
        out->def.dx = c.dx;
        out->def.dy = c.dy;
        // resample fills the existing output in place, on the grid set just above.
        Ran r = run(analysis::runResample, "rimage resample", {"-in", path, "-out", "res-out", "-rsp", c.rsp});
        ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
        // Nearest-neighbour cases have tolerance 0: every sample must be an input sample.
        expectValues(test::bandValues(out, 0), rawValues<float>(c.file), c.tol);
    }
}

TEST(ResampleTest, PalettesAndMessages)
{
    test::TestImages images;
    RAMIMG *pal = images.make("res-pal", 2, 2, PIXEL_BYTE, {0, 1, 2, 3}, 1);
    pal->def.nindices = 4;
    // Palette colour i is the grey 50i + 5: 5, 55, 105, 155.
    for (int i = 0; i < 4; i++)
        pal->def.palette[i][0] = pal->def.palette[i][1] = pal->def.palette[i][2] = (unsigned char)(50 * i + 5);
    // Between two palette images the indices travel.
    RAMIMG *palOut = images.make("res-pal-out", 2, 2, PIXEL_BYTE);
    palOut->def.nindices = 4;
    // Between two palette images NN carries the indices themselves.
    Ran r = run(analysis::runResample, "rimage resample", {"-in", "res-pal", "-out", "res-pal-out", "-rsp", "NN"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    EXPECT_EQ(test::bandValues(palOut, 0), (std::vector<float>{0, 1, 2, 3}));
    // Into a plain image a palette image gives its colours.
    RAMIMG *rgb = images.make("res-rgb", 2, 2, PIXEL_BYTE, {}, 3);
    // Without -rsp into a three-band plain image each pixel gets its palette colour, so band 2
    // holds the greens 5 to 155.
    ASSERT_EQ(run(analysis::runResample, "rimage resample", {"-in", "res-pal", "-out", "res-rgb"}).outcome,
              Outcome::Succeeded);
    EXPECT_EQ(test::bandValues(rgb, 1), (std::vector<float>{5, 55, 105, 155}));

    RAMIMG *plain = images.make("res-plain", 2, 2, PIXEL_BYTE);
    RAMIMG *grid = images.make("res-grid", 2, 2, PIXEL_BYTE);
    grid->def.mapid = MAPID_UTM;
    RAMIMG *flat = images.make("res-flat", 2, 2, PIXEL_BYTE);
    flat->def.dx = 0;
    // Between palette images only NN is accepted, and an output pixel width of 0 is refused. None
    // of these refusals may change an image: the plain input stays all zero, as the last check
    // confirms.
    test::expectRefusals({
        {{"resample", "-in", "res-plain", "-out", "res-grid"}, "Inconsistent mapID of input/output images"},
        {{"resample", "-in", "res-pal", "-out", "res-pal-out", "-rsp", "BI"}, "Output image should not be of color index image"},
        {{"resample", "-in", "res-plain", "-out", "res-rgb", "-rsp", "CC"}, "Unknown resample method.\n"},
        {{"resample", "-in", "res-plain", "-out", "res-rgb", "-b", "2"}, "Invalid band specification.\n"},
        {{"resample", "-in", "res-plain", "-out", "res-rgb", "-b", "1:4"}, "Invalid band specification.\n"},
        {{"resample", "-in", "res-plain", "-out", "res-flat"}, "Pixel sizes (dx, dy) of input and output images must be above 0.\n"},
        {{"resample", "-out", "res-rgb"}, "Missing input file.\n"},
        {{"resample", "-in", "res-plain"}, "Missing output file.\n"},
        {{"resample", "-in", "res-plain", "-out", "no-such-image"}, "Error in open no-such-image.\n"},
    }, "no-output");
    EXPECT_EQ(test::bandValues(plain, 0), std::vector<float>(4, 0.0f));
}

// ------------------------------------------------------------ copy, crop

TEST(CopyTest, WindowsIntervalsAndTheGeoreferenceOfNewImages)
{
    test::TestImages images;
    const std::vector<float> in = asFloats(rawValues<std::int16_t>("rot_in.raw"));  // 2 x 5 x 8
    RAMIMG *src = images.make("copy-in", 5, 8, PIXEL_SHORT, in, 2);
    src->def.x0 = 500;
    src->def.y0 = 900;
    src->def.dx = 2;
    src->def.dy = 3;
    // at(b, y, x) reads the values given to make, band after band.
    auto at = [&](int b, int y, int x) { return in[std::size_t((b * 5 + y) * 8 + x)]; };

    images.forget("copy-half");
    // Every second row and column: 5 / 2 = 2 rows (0 and 2), 8 / 2 = 4 columns, pixel size 2 x 2 =
    // 4 by 3 x 2 = 6, origin unchanged.
    Ran r = run(analysis::runCopy, "rimage crop", {"-in", "copy-in", "-out", "copy-half", "-dx", "2", "-dy", "2"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    RAMIMG *half = test::imageOf("copy-half");
    ASSERT_EQ(half->def.rows, 2);
    ASSERT_EQ(half->def.columns, 4);
    EXPECT_DOUBLE_EQ(half->def.x0, 500);
    EXPECT_DOUBLE_EQ(half->def.dx, 4);
    EXPECT_DOUBLE_EQ(half->def.dy, 6);
    for (int b = 0; b < 2; b++) {
        std::vector<float> want;
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                want.push_back(at(b, 2 * y, 2 * x));
        EXPECT_EQ(test::bandValues(half, b), want);
    }

    images.forget("copy-win");
    // A 3-row, 4-column window from row 1, column 3 of input band 2 goes to band 1 of a one-band
    // image; -b reads input:output.
    r = run(analysis::runCopy, "rimage copy",
            {"-in", "copy-in", "-out", "copy-win", "-ic", "3", "-ir", "1", "-r", "3", "-c", "4", "-b", "2:1", "-nbands", "1"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    RAMIMG *win = test::imageOf("copy-win");
    ASSERT_EQ(win->def.nbands, 1);
    // The new image keeps the input's 5 x 8 size with 0 outside the window, and its origin moves
    // to 500 + 3 x 2 = 506 and 900 - 1 x 3 = 897.
    ASSERT_EQ(win->def.rows, 5);
    EXPECT_DOUBLE_EQ(win->def.x0, 506);
    EXPECT_DOUBLE_EQ(win->def.y0, 897);
    std::vector<float> got = test::bandValues(win, 0);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(got[std::size_t(y * 8 + x)], y < 3 && x < 4 ? at(1, y + 1, x + 3) : 0.0f) << y << "," << x;

    // An existing smaller image takes what fits from its start point.
    RAMIMG *small = images.make("copy-small", 2, 3, PIXEL_FLOAT, {}, 2);
    small->def.x0 = 7;
    // Input column 1 onward goes to output column 1 onward, so only two columns fit, column 0
    // stays 0, and the existing image keeps its origin x0 = 7.
    r = run(analysis::runCopy, "rimage copy", {"-in", "copy-in", "-out", "copy-small", "-ic", "1", "-oc", "1"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    EXPECT_EQ(test::bandValues(small, 1), (std::vector<float>{0, at(1, 0, 1), at(1, 0, 2), 0, at(1, 1, 1), at(1, 1, 2)}));
    EXPECT_DOUBLE_EQ(small->def.x0, 7);
}

TEST(CopyTest, ChecksFailBeforeAnythingIsWritten)
{
    test::TestImages images;
    // copy-in is 5 x 8 in 2 bands; copy-small is 2 x 3 in one band with known values.
    images.make("copy-in", 5, 8, PIXEL_BYTE, {}, 2);
    RAMIMG *small = images.make("copy-small", 2, 3, PIXEL_BYTE, {1, 2, 3, 4, 5, 6}, 1);
    RAMIMG *pal = images.make("copy-pal", 2, 3, PIXEL_BYTE);
    pal->def.nindices = 4;
    images.forget("copy-x");
    // Start positions are zero-based: column 8 is past the last of 8, and row 2 past the last of
    // copy-small's 2. -b 3 asks for a band the input lacks and 1:2 for one copy-small lacks.
    test::expectRefusals({
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-ic", "8"}, "Start point is out of input region."},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-ir", "-1"}, "Start point is out of input region."},
        {{"copy", "-in", "copy-in", "-out", "copy-small", "-or", "2"}, "Start point is out of output region."},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-b", "0"}, "Invalid indice.\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-b", "3"}, "Error in band params.\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-small", "-b", "1:2"}, "Error in band params.\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-b", "1:x"}, "Invalid band specification.\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-pal", "-b", "2:1"}, "Invalid band number of an output index image.\n"},
        {{"copy", "-in", "copy-pal", "-out", "copy-pal", "-b", "1:0"}, "Invalid band number of an input/output index image.\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-u", "3"}, "invalid update flag (must be 0,1,or 2).\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-dx", "0"}, "Invalid row or column interval (must be 1 or more).\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-dy", "-2"}, "Invalid row or column interval (must be 1 or more).\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-imgid", "XX"}, "Invalid image ID\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-pixel", "XX"}, "Invalid pixel ID\n"},
        {{"copy", "-in", "copy-in", "-out", "copy-x", "-nbands", "0"}, "Error in open copy-x.\n"},
        {{"copy", "-out", "copy-x"}, "Missing input file.\n"},
        {{"copy", "-in", "copy-in"}, "Missing output file.\n"},
        {{"copy", "-in", "no-such-image", "-out", "copy-x"}, "Error in open no-such-image.\n"},
    }, "copy-x");
    // No refusal wrote into copy-small.
    EXPECT_EQ(test::bandValues(small, 0), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(CopyTest, PalettesColourTablesAndStatistics)
{
    test::TestImages images;
    // A 2 x 3 palette image whose indices 0 to 3 map to four distinct colours.
    RAMIMG *pal = images.make("copy-pal", 2, 3, PIXEL_BYTE, {0, 1, 2, 3, 2, 1}, 1);
    pal->def.nindices = 4;
    const unsigned char colours[4][3] = {{1, 2, 3}, {10, 20, 30}, {100, 110, 120}, {200, 210, 220}};
    std::memcpy(pal->def.palette, colours, sizeof colours);

    // A new image of a palette image takes its indices and colour table.
    images.forget("copy-pal-new");
    ASSERT_EQ(run(analysis::runCopy, "rimage copy", {"-in", "copy-pal", "-out", "copy-pal-new"}).outcome,
              Outcome::Succeeded);
    RAMIMG *copy = test::imageOf("copy-pal-new");
    EXPECT_EQ(copy->def.nindices, 4);
    EXPECT_EQ(std::memcmp(copy->def.palette, colours, sizeof colours), 0);
    EXPECT_EQ(test::bandValues(copy, 0), (std::vector<float>{0, 1, 2, 3, 2, 1}));

    // Into a plain image: red, green and blue of the colour table.
    RAMIMG *rgb = images.make("copy-rgb", 2, 3, PIXEL_BYTE, {}, 3);
    ASSERT_EQ(run(analysis::runCopy, "rimage copy", {"-in", "copy-pal", "-out", "copy-rgb"}).outcome,
              Outcome::Succeeded);
    // Blue band: indices 0, 1, 2, 3, 2, 1 become 3, 30, 120, 220, 120, 30.
    EXPECT_EQ(test::bandValues(rgb, 2), (std::vector<float>{3, 30, 120, 220, 120, 30}));

    // -ind Y copies the entries both tables have.
    RAMIMG *two = images.make("copy-two", 2, 3, PIXEL_BYTE);
    two->def.nindices = 2;
    // Filling the table with 77 shows which entries the copy leaves alone.
    std::memset(two->def.palette, 77, sizeof two->def.palette);
    ASSERT_EQ(run(analysis::runCopy, "rimage copy", {"-in", "copy-pal", "-out", "copy-two", "-ind", "y"}).outcome,
              Outcome::Succeeded);
    // copy-two has 2 entries, so entry 1 takes blue 30 from the source while entry 2, beyond its
    // count, keeps 77; the flag is given in lower case.
    EXPECT_EQ(two->def.palette[1][2], 30);
    EXPECT_EQ(two->def.palette[2][0], 77);

    // Only the output a palette image: band 1 goes to its indices.
    images.make("copy-plain", 2, 3, PIXEL_BYTE, {3, 2, 1, 0, 1, 2, 9, 9, 9, 9, 9, 9}, 2);
    // Band 1 of copy-plain holds the valid indices 3, 2, 1, 0, 1, 2; band 2 holds 9s, which must
    // not reach the palette image.
    ASSERT_EQ(run(analysis::runCopy, "rimage copy", {"-in", "copy-plain", "-out", "copy-two"}).outcome,
              Outcome::Succeeded);
    EXPECT_EQ(test::bandValues(two, 0), (std::vector<float>{3, 2, 1, 0, 1, 2}));

    // -u 2 marks the statistics of the written bands out of date.
    ASSERT_NE(bandStatistics(rgb, {}), nullptr);
    // Statistics of copy-rgb were computed just above; -b 2 writes output band 2, and with -u 2
    // only its statistics, at index 1, are marked stale while band 1's stay.
    ASSERT_EQ(run(analysis::runCopy, "rimage copy", {"-in", "copy-plain", "-out", "copy-rgb", "-b", "2", "-u", "2"}).outcome,
              Outcome::Succeeded);
    EXPECT_TRUE(rgb->state->stats[0].computed);
    EXPECT_FALSE(rgb->state->stats[1].computed);
}

TEST(CopyTest, AnAbortedCropSucceedsWithTheRowsWrittenAndADumpHasNoHeader)
{
    test::Scratch dir;
    test::TestImages images;
    images.make("copy-in", 5, 8, PIXEL_SHORT, asFloats(rawValues<std::int16_t>("rot_in.raw")), 2);
    RAMIMG *out = images.make("copy-out", 5, 8, PIXEL_SHORT, {}, 2);
    {
        // Only this block sees the stop request; the destructor clears it at the closing brace.
        ConsoleRequest abort(3);
        Ran r = run(analysis::runCopy, "rimage copy", {"-in", "copy-in", "-out", "copy-out"});
        // Unlike calc, a stopped copy succeeds, and its message says "rimage crop" although the
        // run was named "rimage copy".
        EXPECT_EQ(r.outcome, Outcome::Succeeded);
        EXPECT_EQ(r.err, "rimage crop canceled...\n");
    }
    // All 40 samples of band 0 are still 0: no row was written before the stop.
    EXPECT_EQ(test::bandValues(out, 0), std::vector<float>(40, 0.0f));

    const std::string path = dir.path("dump.bil");
    // -dump 1 writes the samples as raw bytes with no header.
    Ran r = run(analysis::runCopy, "rimage copy",
                {"-in", "copy-in", "-out", path, "-imgid", "BIL", "-dump", "1", "-r", "2"});
    ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
    const std::vector<std::uint8_t> bytes = test::readFile(path);
    const std::vector<std::uint8_t> raw = test::readFile(fixture("rot_in.raw"));
    // 2 bands x 5 rows x 8 columns x 2 bytes = 160 bytes, the same total as rot_in.raw.
    ASSERT_EQ(bytes.size(), 2u * 5 * 8 * 2);
    // Line-interleaved: row 0 of band 0, row 0 of band 1, row 1 of band 0 ...
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 16, raw.begin()));
    // One row of one band is 8 x 2 = 16 bytes, and band 1 starts at 5 x 16 = 80 in the
    // band-sequential fixture, so output bytes 16 to 31 come from offset 80 and bytes 32 to 47
    // from offset 16.
    EXPECT_TRUE(std::equal(bytes.begin() + 16, bytes.begin() + 32, raw.begin() + 80));
    EXPECT_TRUE(std::equal(bytes.begin() + 32, bytes.begin() + 48, raw.begin() + 16));
}

// ----------------------------------------------------------------- rform

// A band-sequential file of 3 bands of 100 rows of 4 columns whose samples
// tell their band and row.
std::string sequentialFile(const test::Scratch &dir, int imgid, const char *name)
{
    // Samples are 1000 x band + row, e.g. 2057 for band 2, row 57, in 3 x 100 x 4 x 2 = 2400 bytes
    // of samples.
    const std::string path = dir.path(name);
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", path.c_str());
    // The layout comes from imgid, so BSQ and E74BSQ files share this builder.
    d.imgid = imgid;
    d.pixel = PIXEL_SHORT;
    d.nbands = 3;
    d.rows = 100;
    d.columns = 4;
    int status = 0;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    // EXPECT rather than ASSERT, since googletest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_NE(img, nullptr) << quib_statusMessage(status);
    for (int b = 0; b < 3; b++)
        for (int y = 0; y < 100; y++) {
            std::vector<float> row(4, float(1000 * b + y));
            storeFloatSpan(img, y, 0, 4, b, row.data());
        }
    quib_closeRAMImage(img, nullptr);
    return path;
}

TEST(RformTest, BandSequentialBecomesLineInterleavedOverTheSameBytes)
{
    test::Scratch dir;
    struct Case {
        int from;
        const char *to;
        int imgid;
    };
    // Both pairs reread a band-sequential file as line-interleaved.
    const Case cases[] = {{IMG_BSQ, "BIL", IMG_BIL}, {IMG_E74BSQ, "E73", IMG_E73}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const std::string path = sequentialFile(dir, c.from, c.to);
        // -dx 0 and -left -4 go in with the layout change; the checks below show dx becoming 1 and
        // left 0 while the other values are kept.
        Ran r = run(analysis::runRform, "rimage rform",
                    {"-in", path, "-imgid", c.to, "-x0", "5.5", "-y0", "-3", "-dx", "0", "-dy", "2.5", "-left", "-4", "-top", "7"});
        ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
        test::Opened img(path);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->def.imgid, c.imgid);
        // The same bytes read as line-interleaved: old bands become 3 rows and old rows 100 bands,
        // since band-sequential order (band, row, column) is line-interleaved order (row, band,
        // column) with the roles swapped.
        EXPECT_EQ(img->def.rows, 3);
        EXPECT_EQ(img->def.nbands, 100);
        EXPECT_DOUBLE_EQ(img->def.x0, 5.5);
        EXPECT_DOUBLE_EQ(img->def.y0, -3);
        EXPECT_DOUBLE_EQ(img->def.dx, 1.0);
        EXPECT_DOUBLE_EQ(img->def.dy, 2.5);
        EXPECT_EQ(img->def.left, 0);
        EXPECT_EQ(img->def.top, 7);
        // Row b, band y of the new layout is band b, row y of the old.
        for (int b = 0; b < 3; b++)
            for (int y : {0, 57, 99})
                EXPECT_EQ(img.at(b, 3, y), float(1000 * b + y));
    }
}

TEST(RformTest, OpenImagesChangeInPlaceAndMessages)
{
    test::Scratch dir;
    test::TestImages images;
    const std::string path = sequentialFile(dir, IMG_BSQ, "a.bsq");
    // img is the open image for path, kept open across the runs below.
    test::Opened img(path);
    ASSERT_TRUE(img);
    // Without -imgid the layout stays; the registered image changes at once.
    ASSERT_EQ(run(analysis::runRform, "rimage rform", {"-in", img->tag, "-x0", "12"}).outcome, Outcome::Succeeded);
    EXPECT_DOUBLE_EQ(img->def.x0, 12);
    EXPECT_EQ(img->def.nbands, 3);
    // The first run named the image by its tag, this one by its path; both reach the same open
    // image.
    ASSERT_EQ(run(analysis::runRform, "rimage rform", {"-in", path, "-imgid", "BIL"}).outcome, Outcome::Succeeded);
    EXPECT_EQ(img->def.nbands, 100);
    // Row 2, band 42 of the new layout is old band 2, row 42: 1000 x 2 + 42 = 2042.
    EXPECT_EQ(img.at(2, 1, 42), 2042.0f);

    images.make("rform-mem", 2, 2, PIXEL_BYTE);
    // BIP is refused as incompatible, and an image living only in memory cannot have its header
    // updated.
    test::expectRefusals({
        {{"rform", "-in", path, "-imgid", "BIP"}, "Error: possible incompatible redefine.\n"},
        {{"rform", "-in", path, "-imgid", "NOPE"}, "Invalid imgid!\n"},
        {{"rform", "-in", "rform-mem", "-x0", "1"}, "Updating this image head is not supported.\n"},
        {{"rform", "-in", dir.path("none.bsq")}, "Error in open " + dir.path("none.bsq") + ".\n"},
        {{"rform", "-imgid", "BSQ"}, "Missing input image!\n"},
        {{"rform", "-in", path, "-bogus", "1"}, "Error: 1 unknown param(s).\n"},
    }, "no-output");
    // The refusals left the layout at BIL.
    EXPECT_EQ(img->def.imgid, IMG_BIL);
}

// ---------------------------------------------------------- aborted runs

TEST(AbortTest, AStoppedRunFailsAndLeavesNoNewImage)
{
    test::Scratch dir;
    test::TestImages images;
    images.make("stop-in", 4, 5, PIXEL_BYTE, {}, 2);
    // Every run in this test sees the stop request.
    ConsoleRequest abort(3);
    struct Case {
        Program program;
        const char *name;
        std::vector<std::string> words;
    };
    const std::string out = dir.path("new.bsq");
    // All file outputs share one path; a stopped run must leave it absent, so each later case
    // checks the same path again.
    const Case cases[] = {
        {analysis::runCalc, "rimage calc", {"-in", "stop-in", "-out", out, "-imgid", "BSQ", "-f", "avg"}},
        {analysis::runRotate, "rimage rotate", {"-in", "stop-in", "-out", out, "-dir", "RIGHT"}},
        {analysis::runRotate, "rimage rotate", {"-in", "stop-in", "-out", "stop-memory", "-dir", "YFLIP"}},
        {analysis::runGsfzoom, "rimage gsfzoom", {"-in", "stop-in", "-out", out, "-rs", "AVG"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ran r = run(c.program, c.name, c.words);
        // calc, rotate and gsfzoom all report failure when stopped.
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.err, std::string(c.name) + " canceled...\n");
        EXPECT_FALSE(std::filesystem::exists(out));
        // The YFLIP run targets a memory image, which a stopped run must not leave registered.
        EXPECT_EQ(test::imageOf("stop-memory"), nullptr);
    }
}

// ------------------------------------------------------- every pixel type

// A value of band b at (x, y) that the pixel type holds exactly.
float sample(int pixel, int b, int x, int y)
{
    // Each formula stays inside its type over the 6 x 4 x 2 grid of the test: signed bytes span
    // -33 to 38, unsigned shorts reach 45022, and unsigned longs reach 8000004, below 2^24, past
    // which floats stop holding every integer.
    switch (pixel) {
    case PIXEL_1BIT: return float((x + y + b) % 2);
    case PIXEL_4BITS: return float((x + 3 * y + 5 * b) % 16);
    case PIXEL_SBYTE: return float(7 * x - 11 * y + 3 * b);
    case PIXEL_BYTE: return float(40 * x + 7 * y + b);
    case PIXEL_SHORT: return float(1000 * x - 3000 * y + b);
    case PIXEL_USHORT: return float(9000 * x + 7 * y + b);
    case PIXEL_LONG: return float(-100000 * x + 70000 * y + b);
    case PIXEL_ULONG: return float(3000000 + 1000000 * x + y + b);
    // The float case uses quarters and halves, which floats hold exactly.
    default: return 0.25f * float(x) - 1.5f * float(y) + float(b);
    }
}

TEST(EveryPixelTypeTest, MovedSamplesKeepTheirValues)
{
    const int rows = 4, columns = 6;
    for (int pixel : {PIXEL_1BIT, PIXEL_4BITS, PIXEL_SBYTE, PIXEL_BYTE, PIXEL_SHORT, PIXEL_USHORT, PIXEL_LONG,
                      PIXEL_ULONG, PIXEL_FLOAT}) {
        SCOPED_TRACE(pixelName(pixel));
        test::TestImages images;
        std::vector<float> in;
        // Samples in band, row, column order, the order make and at use.
        for (int b = 0; b < 2; b++)
            for (int y = 0; y < rows; y++)
                for (int x = 0; x < columns; x++)
                    in.push_back(sample(pixel, b, x, y));
        images.make("px-in", rows, columns, pixel, in, 2);
        auto at = [&](int b, int y, int x) { return in[std::size_t((b * rows + y) * columns + x)]; };
        // check runs a program and compares both bands of its output with want(b, y, x) exactly;
        // the pixel type must stay the input's.
        auto check = [&](const char *what, const std::vector<std::string> &words, Program program,
                         const std::string &out, int outRows, int outColumns,
                         const std::function<float(int, int, int)> &want) {
            SCOPED_TRACE(what);
            Ran r = run(program, what, words);
            ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
            RAMIMG *img = test::imageOf(out);
            ASSERT_NE(img, nullptr);
            ASSERT_EQ(img->def.rows, outRows);
            ASSERT_EQ(img->def.columns, outColumns);
            EXPECT_EQ(img->def.pixel, pixel);
            for (int b = 0; b < 2; b++) {
                std::vector<float> got = test::bandValues(img, b), expected;
                for (int y = 0; y < outRows; y++)
                    for (int x = 0; x < outColumns; x++)
                        expected.push_back(want(b, y, x));
                EXPECT_EQ(got, expected) << "band " << b;
            }
        };
        for (const char *out : {"px-right", "px-flip", "px-crop", "px-nn", "px-calc", "px-avg", "px-bi"})
            images.forget(out);
        // RIGHT: output (y, x) comes from input (rows - 1 - x, y), giving a 6 x 4 image.
        check("rimage rotate", {"-in", "px-in", "-out", "px-right", "-dir", "RIGHT"}, analysis::runRotate, "px-right",
              columns, rows, [&](int b, int y, int x) { return at(b, rows - 1 - x, y); });
        check("rimage rotate", {"-in", "px-in", "-out", "px-flip", "-dir", "XYFLIP"}, analysis::runRotate, "px-flip",
              rows, columns, [&](int b, int y, int x) { return at(b, rows - 1 - y, columns - 1 - x); });
        // Every second column from row 1: 3 columns; the new image keeps 4 rows, and its last row,
        // beyond the input, stays 0.
        check("rimage crop", {"-in", "px-in", "-out", "px-crop", "-dx", "2", "-ir", "1"}, analysis::runCopy, "px-crop",
              rows, columns / 2, [&](int b, int y, int x) { return y < rows - 1 ? at(b, y + 1, 2 * x) : 0.0f; });
        // The resample target is made beforehand with the input's size, so NN must give back the
        // input.
        images.make("px-nn", rows, columns, pixel, {}, 2);
        check("rimage resample", {"-in", "px-in", "-out", "px-nn", "-rsp", "NN"}, analysis::runResample, "px-nn", rows,
              columns, at);
        // stretch with no parameters, and AVG with s = 1 below, must leave every sample as it was.
        check("rimage calc", {"-in", "px-in", "-out", "px-calc", "-f", "stretch", "-imgid", "MBSQ"}, analysis::runCalc,
              "px-calc", rows, columns, at);
        check("rimage gsfzoom", {"-in", "px-in", "-out", "px-avg", "-rs", "AVG", "-s", "1"}, analysis::runGsfzoom,
              "px-avg", rows, columns, at);
        // Magnified samples keep the input's at every second position.
        Ran r = run(analysis::runGsfzoom, "rimage gsfzoom", {"-in", "px-in", "-out", "px-bi", "-rs", "BI"});
        ASSERT_EQ(r.outcome, Outcome::Succeeded) << r.err;
        std::vector<float> zoomed = test::bandValues(test::imageOf("px-bi"), 1), even;
        // The default factor gives (4 - 1) x 2 + 1 = 7 rows and 11 columns; the even positions are
        // compared with band 1 of the input, the second half of in.
        for (int y = 0; y < 2 * rows - 1; y += 2)
            for (int x = 0; x < 2 * columns - 1; x += 2)
                even.push_back(zoomed[std::size_t(y * (2 * columns - 1) + x)]);
        std::vector<float> second(in.begin() + rows * columns, in.end());
        EXPECT_EQ(even, second);
    }
}

}  // namespace
