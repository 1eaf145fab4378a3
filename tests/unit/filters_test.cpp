// The kernel filter, terrain shading and DEM slope programs: kernel text,
// results of small images against the independent ones of
// fixtures/filters/make_filters.py (edges and corners included), and the
// inputs they refuse.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/kernel.h"
#include "analysis_util.h"
#include "console/console.h"
#include "ramimg/fileio.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"
#include "scratch.h"

namespace {

using namespace quib;
using namespace quib::test;
using analysis::Kernel;
using analysis::KernelType;
using program::Failed;
using program::Succeeded;

// ------------------------------------------------------------ kernel text

TEST(KernelTextTest, ParsesOrSaysWhatIsWrong)
{
    // An empty problem means the text parses; type and weight count are checked only then. A
    // separable kernel has nx + ny weights, 3 + 2 = 5. Commas, semicolons and newlines also
    // separate numbers. A width beyond int, such as 99999999999, is reported as 2147483647.
    const struct {
        const char *text;
        const char *problem;  // empty: parses
        KernelType type;
        int weights;
    } cases[] = {
        {"2D 3 3 1 1 1 1 1 1 1 1 1", "", KernelType::Full, 9},
        {"2D,3;3\n1 1 1\n1 1 1\n1 1 1\n", "", KernelType::Full, 9},
        {"1Ds 3 2 1 2 1 -1 1", "", KernelType::Separable, 5},
        {"dynamic 5 3", "", KernelType::Dynamic, 0},
        {"median 3 3", "", KernelType::Median, 0},
        {"2D 3 3 1 1 1 1 1 1 1 1", "Not enough kernel elements: 8 (expected: 9).\n", KernelType::Full, 0},
        {"2D 0 3", "Invalid kernel dimension (must be > 0) - nx:0 ny:3\n", KernelType::Full, 0},
        {"1Ds 3 -2 1 2 1", "Invalid kernel dimension (must be > 0) - nx:3 ny:-2\n", KernelType::Full, 0},
        {"2D 23 23", "Kernel size overflow: 23x23.\n", KernelType::Full, 0},
        {"median 600 1", "Kernel size overflow: 600x1.\n", KernelType::Full, 0},
        {"2D 99999999999 1", "Kernel size overflow: 2147483647x1.\n", KernelType::Full, 0},
        {"2D 1 1 1 2", "Unexpected kernel end 2.\n", KernelType::Full, 0},
        {"dynamic 3 3 0.5", "Unexpected kernel end 0.5.\n", KernelType::Full, 0},
        {"3D 3 3", "Unknown kernel type: 3D\n", KernelType::Full, 0},
        {"2D 3 x", "Error in parsing conv kernel.\n", KernelType::Full, 0},
        {"2D 1 1 one", "Error in parsing conv kernel.\n", KernelType::Full, 0},
        {"2D 1 1 nan", "Error in parsing conv kernel.\n", KernelType::Full, 0},
        {"2D 3", "Error in parsing conv kernel.\n", KernelType::Full, 0},
        {" \n ", "Error in parsing conv kernel.\n", KernelType::Full, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Kernel k;
        EXPECT_EQ(analysis::parseKernel(c.text, k), c.problem);
        // c.problem is never null, so testing its first character tells the empty message apart.
        if (!*c.problem) {
            EXPECT_EQ(k.type, c.type);
            EXPECT_EQ(int(k.weights.size()), c.weights);
        }
    }
    // 512 weights are the most a kernel may have.
    std::string big = "2D 16 32";
    // 16 × 32 = 512 weights is exactly the limit, and one more weight is refused as an unexpected
    // trailing token.
    for (int i = 0; i < 512; i++)
        big += " 1";
    Kernel k;
    EXPECT_EQ(analysis::parseKernel(big, k), "");
    EXPECT_EQ(k.weights.size(), 512u);
    EXPECT_EQ(analysis::parseKernel(big + " 1", k), "Unexpected kernel end 1.\n");
}

TEST(KernelTextTest, NormalisationDividesBySumsThatAreNotZero)
{
    Kernel k;
    // Each axis of a separable kernel is normalised on its own: 1 2 1 sums to 4, giving 0.25 0.5
    // 0.25, and 3 1 sums to 4, giving 0.75 0.25.
    ASSERT_EQ(analysis::parseKernel("1Ds 3 2 1 2 1 3 1", k), "");
    analysis::normaliseKernel(k);
    EXPECT_EQ(k.weights, (std::vector<double>{0.25, 0.5, 0.25, 0.75, 0.25}));
    // Balanced kernels stay as they are, also when rounding leaves a sum
    // near zero.
    for (const char *text : {"2D 3 1 -1 2 -1", "2D 3 1 0.1 0.2 -0.3"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(analysis::parseKernel(text, k), "");
        std::vector<double> before = k.weights;
        analysis::normaliseKernel(k);
        EXPECT_EQ(k.weights, before);
    }
}

// --------------------------------------------------------- the store rule

template <class T>
class StoreRuleTest : public ::testing::Test {};
using StoreTypes = ::testing::Types<std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t>;
// The same rounding rule is checked for every integer pixel type.
TYPED_TEST_SUITE(StoreRuleTest, StoreTypes);

// Clamped to the type, halves away from zero, NaN to 0: the reference
// written plainly, against the rule the row loops use.
TYPED_TEST(StoreRuleTest, ClampsAndRoundsHalvesAwayFromZero)
{
    using T = TypeParam;
    // The limits of T are taken as doubles, so comparing floats with them never overflows.
    const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    const float inf = std::numeric_limits<float>::infinity();
    // Values sit on halves and at the edges of each type. 0.49999997f is the float just below 0.5
    // and must become 0. 2147483520 and 4294967040 are the largest floats below 2³¹ and 2³².
    for (float v : {0.0f, -0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f, -0.5f, -2.5f, -2.4f, -2.6f, 126.5f, 127.5f, 254.5f,
                    255.3f, 255.5f, -128.5f, -129.0f, 32767.4f, 32767.5f, -32768.6f, 65534.5f, 65536.0f,
                    2147483520.0f, 2147483648.0f, -2147483648.0f, -3e9f, 4294967040.0f, 5e9f, 1e30f, -1e30f, inf,
                    -inf, std::nanf("")}) {
        SCOPED_TRACE(v);
        // Reference rule: NaN becomes 0; values beyond the range are clamped; the rest are rounded
        // half away from zero in double. So 2.5 becomes 3, −2.5 becomes −3, and for int8 −128.5
        // becomes −128. For unsigned types any negative value becomes 0.
        double expected;
        if (std::isnan(v))
            expected = 0;
        else if (v >= hi)
            expected = hi;
        else if (std::is_signed_v<T> ? v <= lo : v < 0)
            expected = lo;
        else
            expected = std::trunc(double(v) + (v < 0 ? -0.5 : 0.5));
        EXPECT_EQ(double(ramimg::storeFromFloat<T>(v)), expected);
    }
}

// ------------------------------------------------------ independent results

struct Grid {
    // Image read from a fixture text file. Spacing, zscale and imgtype keep their defaults when
    // the header omits them.
    int rows = 0, columns = 0, pixel = PIXEL_FLOAT;
    double dx = 1, dy = 1, zscale = 1;
    int imgtype = 0;
    std::vector<float> values;
};

// The first line holds rows, columns, a pixel name and, optionally, dx, dy, zscale and imgtype.
// The numbers that follow are the samples in row-major order, and their count must be rows ×
// columns. An unknown pixel name falls back to FLOAT.
Grid readGrid(const std::string &path)
{
    std::ifstream in(path);
    Grid g;
    std::string header, pixel;
    std::getline(in, header);
    std::istringstream h(header);
    h >> g.rows >> g.columns >> pixel;
    if (h >> g.dx)
        h >> g.dy >> g.zscale >> g.imgtype;
    g.pixel = ramimg::pixelFromName(pixel).value_or(PIXEL_FLOAT);
    float v;
    while (in >> v)
        g.values.push_back(v);
    EXPECT_EQ(g.values.size(), std::size_t(g.rows) * g.columns) << path;
    return g;
}

// Makes an in-memory image of the grid and copies the grid's spacing and type into its definition.
RAMIMG *makeFromGrid(TestImages &images, const std::string &tag, const Grid &g)
{
    RAMIMG *img = images.make(tag, g.rows, g.columns, g.pixel, g.values);
    img->def.dx = g.dx;
    img->def.dy = g.dy;
    img->def.zscale = g.zscale;
    img->def.imgtype = g.imgtype;
    return img;
}

// Splits a line at tabs. Two tabs in a row give an empty field, and a trailing empty field is
// dropped.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    while (std::getline(in, word, '\t'))
        out.push_back(word);
    return out;
}

// Each line of cases.tsv holds a case name, which also names the expected file; WORD=name inputs
// separated by commas; "-" or an output pixel spec whose name follows its first four characters;
// and then the program words.
TEST(FilterResultsTest, EveryCaseMatchesTheIndependentResult)
{
    std::ifstream cases(fixture("filters/cases.tsv"));
    ASSERT_TRUE(cases) << "run tests/fixtures/filters/make_filters.py";
    std::string line;
    int count = 0;
    while (std::getline(cases, line)) {
        if (line.empty())
            continue;
        const std::vector<std::string> f = splitTabs(line);
        ASSERT_GE(f.size(), 4u);
        SCOPED_TRACE(f[0]);
        ConsoleErrors errors;
        TestImages images;
        // WORD placeholders among the program words are replaced by image names; OUT is always
        // fx-out.
        std::map<std::string, std::string> tags{{"OUT", "fx-out"}};
        std::istringstream inputs(f[1]);
        std::string input;
        // The IN grid gives the size of any output made ahead of the run.
        Grid first;
        while (std::getline(inputs, input, ',')) {
            const std::string word = input.substr(0, input.find('=')), name = input.substr(input.find('=') + 1);
            const Grid g = readGrid(fixture("filters/" + name + ".txt"));
            if (word == "IN")
                first = g;
            tags[word] = "fx-" + name;
            makeFromGrid(images, tags[word], g);
        }
        // Each case starts without fx-out. With "-" in the third field the program makes the
        // output; otherwise it is made here with the given pixel type.
        images.forget("fx-out");
        if (f[2] != "-")
            images.make("fx-out", first.rows, first.columns, *ramimg::pixelFromName(f[2].substr(4)));
        std::vector<std::string> words(f.begin() + 3, f.end());
        for (std::string &w : words)
            if (tags.count(w))
                w = tags[w];
        ASSERT_EQ(runProgram(words), Succeeded) << errors.text();
        const Grid expected = readGrid(fixture("filters/expected/" + f[0] + ".txt"));
        RAMIMG *out = imageOf("fx-out");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->def.rows, expected.rows);
        ASSERT_EQ(out->def.columns, expected.columns);
        const std::vector<float> got = bandValues(out);
        // The tolerance is relative, with an absolute floor, and a failure reports the row and
        // column.
        for (std::size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], expected.values[i], 1e-4 * (1 + std::fabs(expected.values[i])))
                << "row " << i / std::size_t(expected.columns) << " column " << i % std::size_t(expected.columns);
        count++;
    }
    // More than 20 cases must have run, so an empty or truncated cases file cannot pass.
    EXPECT_GT(count, 20);
}

// ------------------------------------------------------------------- gconv

TEST(GconvTest, RefusesWhatItCannotFilter)
{
    // A leading @ gives kernel text inline; any other word is read as a file path, as the
    // /no/such/kernel case shows. Flags are case sensitive, so "YES" is refused. Filtering an
    // image into itself is refused when -or exceeds -ir.
    TestImages images;
    images.make("gc-in", 4, 5, PIXEL_FLOAT);
    images.make("gc-small", 2, 2, PIXEL_FLOAT);
    images.forget("gc-out");
    const std::string ones = "@2D 3 3 1 1 1 1 1 1 1 1 1";
    expectRefusals({
        {{"gconv", "-out", "gc-out", "-kn", ones}, "missing input image file.\n"},
        {{"gconv", "-in", "gc-in", "-kn", ones}, "missing output image file.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out"}, "missing kernel.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", ones, "-norm", "YES"}, "-norm flag must be yes or no.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", ones, "-fb", "1"}, "-fb flag must be yes or no.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", "/no/such/kernel"},
         "Error in open kernel file: /no/such/kernel.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", "@2D 3 3 1 1"}, "Not enough kernel elements: 2 (expected: 9).\n"},
        {{"gconv", "-in", "no-such-image", "-out", "gc-out", "-kn", ones}, "Error in open input image: no-such-image\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", ones, "-ir", "4"}, "Start input row out of range.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", ones, "-ic", "-1"}, "Start input column out of range.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-small", "-kn", ones, "-ir", "2"}, "Start output row out of range.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-small", "-kn", ones, "-oc", "2"}, "Start output column out of range.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", ones, "-b", "2"}, "Error in band params.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-in", "-kn", ones, "-ir", "1", "-or", "2"},
         "The output rows would overwrite input rows not read yet: with the same image, -or must not exceed -ir.\n"},
        {{"gconv", "-in", "gc-in", "-out", "gc-out", "-kn", ones, "-bogus", "1"}, "Error: 1 unknown param(s).\n"},
    }, "gc-out");
}

// A kernel file, and a mean filter of an image into itself: the windows
// hold the rows they need, so the result equals that of a new output.
TEST(GconvTest, KernelFilesAndFilteringInPlace)
{
    Scratch dir;
    writeText(dir.path("mean.kn"), "2D 3 3\n1 1 1\n1 1 1\n1 1 1\n");
    TestImages images;
    std::vector<float> v(30);
    for (std::size_t i = 0; i < v.size(); i++)
        v[i] = float((i * 37) % 11);
    images.make("gc-self", 5, 6, PIXEL_FLOAT, v);
    images.forget("gc-copy");
    ConsoleErrors errors;
    // The copy is made first, from the untouched image, as the reference for the run in place.
    ASSERT_EQ(runProgram({"gconv", "-in", "gc-self", "-out", "gc-copy", "-kn", dir.path("mean.kn"), "-norm", "yes"}),
              Succeeded)
        << errors.text();
    ASSERT_EQ(runProgram({"gconv", "-in", "gc-self", "-out", "gc-self", "-kn", dir.path("mean.kn"), "-norm", "yes"}),
              Succeeded)
        << errors.text();
    EXPECT_EQ(bandValues(imageOf("gc-self")), bandValues(imageOf("gc-copy")));
}

// Bands swapped within one image: every pair reads its band before any
// pair writes.
TEST(GconvTest, PairsWritingIntoEachOthersBands)
{
    // Two bands filtered into each other's places with an identity kernel must come out swapped.
    TestImages images;
    std::vector<float> v(24);
    for (std::size_t i = 0; i < v.size(); i++)
        v[i] = float(i);
    // Band 0 holds 0 … 11 and band 1 holds 12 … 23.
    images.make("gc-two", 3, 4, PIXEL_FLOAT, v, 2);
    ConsoleErrors errors;
    ASSERT_EQ(runProgram({"gconv", "-in", "gc-two", "-out", "gc-two", "-kn", "@2D 1 1 1", "-b", "1:2;2:1"}), Succeeded)
        << errors.text();
    EXPECT_EQ(bandValues(imageOf("gc-two"), 0), std::vector<float>(v.begin() + 12, v.end()));
    EXPECT_EQ(bandValues(imageOf("gc-two"), 1), std::vector<float>(v.begin(), v.begin() + 12));
}

// A palette image is filtered as red, green and blue into a new image of
// three byte bands.
TEST(GconvTest, PaletteImagesAsTheirColours)
{
    // Kernel 2 doubles each colour: indices 0, 1, 2 give red 20, 80, 140 and blue 60, 120, 180.
    TestImages images;
    RAMIMG *pal = images.make("gc-pal", 2, 3, PIXEL_BYTE, {0, 1, 2, 2, 1, 0});
    // Three palette entries, each a red, green, blue triple.
    pal->def.nindices = 3;
    const unsigned char colours[3][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    std::memcpy(pal->def.palette, colours, sizeof colours);
    images.forget("gc-rgb");
    ConsoleErrors errors;
    ASSERT_EQ(runProgram({"gconv", "-in", "gc-pal", "-out", "gc-rgb", "-kn", "@2D 1 1 2"}), Succeeded) << errors.text();
    RAMIMG *rgb = imageOf("gc-rgb");
    ASSERT_EQ(rgb->def.nbands, 3);
    // The output is plain RGB and keeps no palette.
    EXPECT_EQ(rgb->def.nindices, 0);
    EXPECT_EQ(bandValues(rgb, 0), (std::vector<float>{20, 80, 140, 140, 80, 20}));
    EXPECT_EQ(bandValues(rgb, 2), (std::vector<float>{60, 120, 180, 180, 120, 60}));
}

// A NaN sample spoils only the windows that hold it; integer outputs store
// it as 0.
TEST(GconvTest, NanSamplesStayLocal)
{
    // The NaN sits at row 2, column 2. The 3 × 3 kernel is not normalised, so each window of ones
    // sums to 9, border cells included.
    TestImages images;
    std::vector<float> v(36, 1.0f);
    v[2 * 6 + 2] = std::nanf("");
    images.make("gc-nan", 6, 6, PIXEL_FLOAT, v);
    images.make("gc-nan-byte", 6, 6, PIXEL_BYTE);
    images.forget("gc-nan-out");
    ConsoleErrors errors;
    ASSERT_EQ(runProgram({"gconv", "-in", "gc-nan", "-out", "gc-nan-out", "-kn", "@2D 3 3 1 1 1 1 1 1 1 1 1"}),
              Succeeded);
    // The median output is a byte image, so a NaN median is stored as 0, while the others are 1.
    ASSERT_EQ(runProgram({"gconv", "-in", "gc-nan", "-out", "gc-nan-byte", "-kn", "@median 3 3"}), Succeeded);
    const std::vector<float> f = bandValues(imageOf("gc-nan-out")), b = bandValues(imageOf("gc-nan-byte"));
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            // near marks the nine cells whose 3 × 3 window holds the NaN.
            const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_EQ(std::isnan(f[std::size_t(y * 6 + x)]), near);
            EXPECT_EQ(b[std::size_t(y * 6 + x)], near ? 0.0f : 1.0f);
            if (!near) {
                EXPECT_EQ(f[std::size_t(y * 6 + x)], 9.0f);
            }
        }
}

// Stopped by the console: the run fails, says so, and the new output file
// it began is gone.
TEST(GconvTest, AbortRemovesTheNewOutput)
{
    // The output is a new file path, which must neither remain on disk nor stay registered as an
    // image.
    Scratch dir;
    TestImages images;
    images.make("gc-abort", 4, 4, PIXEL_BYTE);
    const std::string out = dir.path("out.bsq");
    ConsoleErrors errors;
    // The status is set just before the run and reset right after it, so later runs are not
    // cancelled.
    console::state().status = 3;
    const program::Outcome o = runProgram({"gconv", "-in", "gc-abort", "-out", out, "-kn", "@2D 1 1 1"});
    console::state().status = 0;
    EXPECT_EQ(o, Failed);
    EXPECT_EQ(errors.text(), "rimage gconv canceled...\n");
    EXPECT_FALSE(ramimg::fileExists(out));
    EXPECT_EQ(quib_getRAMImageByName(out.c_str()), nullptr);
}

// -------------------------------------------------------------------- gdem

TEST(GdemTest, FlatGroundAndItsSlopeMarks)
{
    // Flat ground gives LAMBERT and NORM 255 · sin(π/4) ≈ 180.3, and the slope ops give 0.
    TestImages images;
    images.make("gd-flat", 4, 5, PIXEL_FLOAT, std::vector<float>(20, 50.0f));
    const struct {
        const char *op;
        float value;
    } cases[] = {{"LAMBERT", float(255 * std::sin(M_PI / 4))}, {"SINE", 0}, {"TANG", 0}, {"NORM", float(255 * std::sin(M_PI / 4))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        images.make("gd-shade", 4, 5, PIXEL_FLOAT);
        ConsoleErrors errors;
        ASSERT_EQ(runProgram({"gdem", "-dem", "gd-flat", "-shade", "gd-shade", "-op", c.op}), Succeeded) << errors.text();
        for (float v : bandValues(imageOf("gd-shade")))
            ASSERT_NEAR(v, c.value, 1e-3);
        // A slope image seen from straight above carries its range and
        // scale.
        const IMAGEDEF &d = imageOf("gd-shade")->def;
        // A case is a slope op exactly when its flat value is 0.
        const bool slope = c.value == 0;
        // 102 is the type that gslope's output names SLOPE.
        EXPECT_EQ(d.imgtype, slope ? 102 : IMGTYPE_GENERAL);
        if (slope) {
            EXPECT_EQ(d.zscale, 255.0);
            EXPECT_EQ(d.zmin, 0.0);
            // On flat ground the maximum is DBL_MIN, the smallest positive double, not 0.
            EXPECT_EQ(d.zmax, DBL_MIN);
        }
    }
}

// A plane rising 1 per column: tangent 1 everywhere (also with one row),
// sine 1/sqrt(2); a new shade image of byte samples for shading.
TEST(GdemTest, PlanesOfKnownSlope)
{
    // A plane rising 1 per column has tangent 1 and sine sqrt(0.5), the sine of 45°; one row is
    // enough, since gdem needs only two columns.
    TestImages images;
    std::vector<float> plane(20);
    for (int i = 0; i < 20; i++)
        plane[std::size_t(i)] = float(i % 5);
    images.make("gd-plane", 4, 5, PIXEL_FLOAT, plane);
    images.make("gd-row", 1, 5, PIXEL_FLOAT, plane);
    images.forget("gd-new");
    ConsoleErrors errors;
    for (const char *dem : {"gd-plane", "gd-row"}) {
        SCOPED_TRACE(dem);
        images.make("gd-out", imageOf(dem)->def.rows, 5, PIXEL_FLOAT);
        ASSERT_EQ(runProgram({"gdem", "-dem", dem, "-shade", "gd-out", "-op", "TANG", "-s", "1"}), Succeeded)
            << errors.text();
        for (float v : bandValues(imageOf("gd-out")))
            EXPECT_NEAR(v, 1.0, 1e-6);
        ASSERT_EQ(runProgram({"gdem", "-dem", dem, "-shade", "gd-out", "-op", "SINE", "-s", "1", "-avg", "0"}),
                  Succeeded);
        for (float v : bandValues(imageOf("gd-out")))
            EXPECT_NEAR(v, std::sqrt(0.5), 1e-6);
    }
    // A shade image that does not exist yet is made with byte samples.
    ASSERT_EQ(runProgram({"gdem", "-dem", "gd-plane", "-shade", "gd-new", "-op", "HLE2"}), Succeeded) << errors.text();
    EXPECT_EQ(imageOf("gd-new")->def.pixel, PIXEL_BYTE);
}

// The specular term: only where the mirrored light meets the viewer, and
// the focal point turns the view per cell.
TEST(GdemTest, SpecularHighlights)
{
    // With a flat DEM at 0 and both factors at 1, the specular term is 1 where the viewer sees the
    // mirrored light, and 0 elsewhere.
    TestImages images;
    std::vector<float> flat(25, 0.0f);
    images.make("gd-sflat", 5, 5, PIXEL_FLOAT, flat);
    images.make("gd-spec", 5, 5, PIXEL_FLOAT);
    ConsoleErrors errors;
    // Light from the south at 45 degrees, seen from the north at 45: the
    // mirror of the light.
    ASSERT_EQ(runProgram({"gdem", "-dem", "gd-sflat", "-shade", "gd-spec", "-op", "SL", "-az", "180", "-va", "45",
                          "-vaz", "0", "-vva", "45", "-g", "1", "-s", "1"}),
              Succeeded)
        << errors.text();
    for (float v : bandValues(imageOf("gd-spec")))
        EXPECT_NEAR(v, 1.0, 1e-6);
    // Viewer and light on the same side: the mirrored light misses the viewer, so the term is 0.
    ASSERT_EQ(runProgram({"gdem", "-dem", "gd-sflat", "-shade", "gd-spec", "-op", "SL", "-az", "180", "-va", "45",
                          "-vaz", "180", "-vva", "45", "-g", "1", "-s", "1"}),
              Succeeded);
    for (float v : bandValues(imageOf("gd-spec")))
        EXPECT_NEAR(v, 0.0, 1e-6);
    // HL adds the highlight to the shading; from a focal point straight
    // above the middle the view is vertical there only.
    ASSERT_EQ(runProgram({"gdem", "-dem", "gd-sflat", "-shade", "gd-spec", "-op", "HL", "-va", "90", "-g", "1",
                          "-s", "1", "-h", "10", "-xc", "2.5", "-yc", "2.5", "-avg", "0", "-p", "4"}),
              Succeeded);
    const std::vector<float> hl = bandValues(imageOf("gd-spec"));
    // The middle cell must be brighter than the corner, since the view is vertical only under the
    // focal point.
    EXPECT_GT(hl[2 * 5 + 2], hl[0]);
    // 2 is the shading plus the highlight, each 1 at that cell.
    EXPECT_NEAR(hl[3 * 5 + 3], 2.0, 1e-6);  // the cell under the focal point
}

// gd-narrow has one column, and gd-pal is a palette image; TANG gives 0 on flat ground, so it
// cannot calibrate.
TEST(GdemTest, RefusesWhatItCannotShade)
{
    TestImages images;
    images.make("gd-dem", 3, 4, PIXEL_FLOAT);
    images.make("gd-narrow", 3, 1, PIXEL_FLOAT);
    images.make("gd-img", 3, 4, PIXEL_BYTE, {}, 2);
    images.make("gd-other", 2, 4, PIXEL_BYTE);
    RAMIMG *pal = images.make("gd-pal", 3, 4, PIXEL_BYTE);
    pal->def.nindices = 4;
    images.forget("gd-out");
    expectRefusals({
        {{"gdem", "-shade", "gd-out"}, "Missing DEM image!\n"},
        {{"gdem", "-dem", "gd-dem"}, "Missing output shade/calib image(s)!\n"},
        {{"gdem", "-dem", "gd-dem", "-img", "gd-img"}, "Missing output shade/calib image(s)!\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-dem"}, "DEM image should not be the same as the shade or slope image.\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-out", "-op", "SHADE"}, "Unknown operation.\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-out", "-op", "HLE"}, "Unknown operation.\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-out", "-op", "HLE2x"}, "Unknown operation.\n"},
        {{"gdem", "-dem", "gd-pal", "-shade", "gd-out"}, "Index image is not supported.\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-other"}, "The shade image must have the DEM's rows and columns.\n"},
        {{"gdem", "-dem", "gd-narrow", "-shade", "gd-out"}, "The DEM must have at least two columns.\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-out", "-dx", "0"}, "Invalid pixel size: dx:0 dy:1\n"},
        {{"gdem", "-dem", "gd-dem", "-shade", "gd-out", "-p", "-1"}, "The power of the specular term must be 0 or more.\n"},
        {{"gdem", "-dem", "gd-dem", "-img", "gd-pal", "-calib", "gd-out"}, "Index image can not be calibarated.\n"},
        {{"gdem", "-dem", "gd-dem", "-img", "gd-other", "-calib", "gd-out"},
         "The image to be calibrated must have the DEM's rows and columns.\n"},
        {{"gdem", "-dem", "gd-dem", "-img", "gd-img", "-calib", "gd-out", "-cb", "3"},
         "Invalid band of the image to be calibarated\n"},
        {{"gdem", "-dem", "gd-dem", "-img", "gd-img", "-calib", "gd-out", "-op", "TANG"},
         "Only shadings whose flat value is above 0 can calibrate an image.\n"},
    }, "gd-out");
}

// ------------------------------------------------------------------ gslope

// A DEM in a native file, and its slope read back with the header marks.
TEST(GslopeTest, SlopeFileCarriesRangeMeanAndPlace)
{
    // A 3 × 4 short DEM in a file, 2 units per sample step and 2 units apart, is turned into
    // slopes that are checked with their header fields.
    Scratch dir;
    const std::string demPath = dir.path("dem.bsq"), outPath = dir.path("slope.bsq");
    IMAGEDEF d = newImageDef(demPath, IMG_BSQ, PIXEL_SHORT, 1, 3, 4);
    d.imgtype = 100;
    d.x0 = 1000;
    d.y0 = 2000;
    d.dx = d.dy = 2;
    d.zscale = 2;
    int status = 0;
    // The DEM file is created, filled and closed, so gslope has to open it from disk.
    RAMIMG *dem = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(dem, nullptr);
    // Rising 1 sample (2 units) per column over 2 units: 45 degrees;
    // the last row steeper across rows too.
    const float rows[3][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, 4}};
    // Samples are written one row at a time through the float path, so they are stored in the
    // short pixel type.
    for (int y = 0; y < 3; y++)
        ramimg::storeFloatSpan(dem, y, 0, 4, 0, rows[y]);
    quib_closeRAMImage(dem, nullptr);

    ConsoleErrors errors;
    ASSERT_EQ(runProgram({"gslope", "-in", demPath, "-out", outPath}), Succeeded) << errors.text();
    // gslope closes the DEM it opened, so it is no longer registered by name.
    ASSERT_EQ(quib_getRAMImageByName(demPath.c_str()), nullptr);  // closed again
    Opened out(outPath);
    ASSERT_TRUE(out);
    // Each slope cell spans four samples, so 3 × 4 samples give 2 × 3 cells.
    EXPECT_EQ(out->def.rows, 2);
    EXPECT_EQ(out->def.columns, 3);
    EXPECT_EQ(out->def.pixel, PIXEL_SHORT);
    EXPECT_EQ(out->def.imgtype, 102);
    EXPECT_EQ(ramimg::imgtypeName(out->def.imgtype), "SLOPE");
    EXPECT_EQ(out->def.zscale, 100.0);
    // The origin shifts half a cell: x0 = 1000 + 2/2 and y0 = 2000 − 2/2.
    EXPECT_DOUBLE_EQ(out->def.x0, 1001);
    EXPECT_DOUBLE_EQ(out->def.y0, 1999);
    // Rows 0–1 rise 2 units over 2 in one direction, a gradient of 1, stored as 100 at zscale 100.
    // Rows 1–2 rise that much in both directions, giving 100·√2 ≈ 141.42, stored as the short 141.
    const double steep = 100 * std::sqrt(2.0);
    EXPECT_EQ(bandValues(out.get()), (std::vector<float>{100, 100, 100, 141, 141, 141}));
    EXPECT_DOUBLE_EQ(out->def.zmin, 100);
    // zmax keeps the unrounded 141.42, while the sample holds 141.
    EXPECT_NEAR(out->def.zmax, steep, 1e-4);
    // z0 is the mean of three cells of 100 and three of 141.42, which equals their midpoint.
    EXPECT_NEAR(out->def.z0, (100 + steep) / 2, 1e-4);
}

// A flat DEM, and a DEM with a NaN and an infinite sample.
TEST(GslopeTest, FlatAndBrokenDems)
{
    TestImages images;
    RAMIMG *flat = images.make("gs-flat", 3, 3, PIXEL_FLOAT, std::vector<float>(9, 7.0f));
    flat->def.imgtype = 100;
    std::vector<float> holes(16, 1.0f);
    holes[5] = std::nanf("");
    holes[10] = std::numeric_limits<float>::infinity();
    RAMIMG *broken = images.make("gs-holes", 4, 4, PIXEL_FLOAT, holes);
    broken->def.imgtype = IMGTYPE_ELEVATION;
    images.forget("gs-out");
    images.forget("gs-out2");
    ConsoleErrors errors;
    ASSERT_EQ(runProgram({"gslope", "-in", "gs-flat", "-out", "gs-out"}), Succeeded) << errors.text();
    EXPECT_EQ(bandValues(imageOf("gs-out")), std::vector<float>(4, 0.0f));
    // The value written is DBL_MIN: the maximum of a flat slope image is the smallest positive
    // double.
    EXPECT_EQ(imageOf("gs-out")->def.zmax, 2.2250738585072014e-308);
    EXPECT_EQ(imageOf("gs-out")->def.z0, 0.0);
    // Cells touching a NaN or infinite sample hold no slope; the range and
    // mean come from the others.
    ASSERT_EQ(runProgram({"gslope", "-in", "gs-holes", "-out", "gs-out2"}), Succeeded) << errors.text();
    const IMAGEDEF &d = imageOf("gs-out2")->def;
    EXPECT_EQ(d.z0, 0.0);
    EXPECT_EQ(d.zmin, 0.0);
    EXPECT_FALSE(std::isfinite(bandValues(imageOf("gs-out2"))[0]));
}

// The output name matches the input without regard to case (GS-DEM). A general image type is
// refused. An existing output image is refused with an open error.
TEST(GslopeTest, RefusesWhatIsNoNormalisedDem)
{
    TestImages images;
    images.make("gs-general", 3, 3, PIXEL_FLOAT);
    RAMIMG *row = images.make("gs-row", 1, 5, PIXEL_FLOAT);
    row->def.imgtype = 100;
    RAMIMG *flatScale = images.make("gs-zero", 3, 3, PIXEL_FLOAT);
    flatScale->def.imgtype = 100;
    // zscale 0 makes the spacing invalid even though dx and dy are 1.
    flatScale->def.zscale = 0;
    RAMIMG *taken = images.make("gs-dem", 3, 3, PIXEL_FLOAT);
    taken->def.imgtype = 100;
    images.make("gs-exists", 2, 2, PIXEL_FLOAT);
    images.forget("gs-out");
    expectRefusals({
        {{"gslope", "-out", "gs-out"}, "Input image file missing!\n"},
        {{"gslope", "-in", "gs-dem"}, "Output file missing!\n"},
        {{"gslope", "-in", "gs-dem", "-out", "gs-out", "-scale", "0"}, "Scale should be greater than 0.\n"},
        {{"gslope", "-in", "gs-dem", "-out", "GS-DEM"}, "Input file must not be the same as the output.\n"},
        {{"gslope", "-in", "gs-none", "-out", "gs-out"}, "Error in open:gs-none\n"},
        {{"gslope", "-in", "gs-general", "-out", "gs-out"}, "Must be normalized DEM image.\n"},
        {{"gslope", "-in", "gs-row", "-out", "gs-out"}, "The DEM must have at least two rows and two columns.\n"},
        {{"gslope", "-in", "gs-zero", "-out", "gs-out"}, "Invalid DEM spacing: dx:1 dy:1 zscale:0\n"},
        {{"gslope", "-in", "gs-dem", "-out", "gs-exists"}, "Error in open gs-exists.\n"},
        {{"gslope", "-in", "gs-dem", "-out", "gs-out", "-x", "1"}, "Error: 1 unknown param(s).\n"},
    }, "gs-out");
}

}  // namespace
