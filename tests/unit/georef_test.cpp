// rimage georef against the fixture script's own resampling of the same
// mappings (numpy), every sample type and layout with band pairs, the
// column bands of a small input budget, the meter and abort, and the
// messages of bad options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analysis/georef.h"
#include "console/console.h"
#include "fixtures.h"
#include "quib/console.h"
#include "ramimg/image.h"
#include "scratch.h"
#include "tcl_env.h"

namespace {

using namespace quib;
using quib::test::ConsoleErrors;
using quib::test::fixture;
using quib::test::newImageDef;
using quib::test::Opened;
using quib::test::readFile;
using quib::test::Scratch;

// The input is 64 columns by 48 rows and the output 56 by 40. The fixtures were resampled at these
// sizes.
constexpr int kInRows = 48, kInColumns = 64, kOutRows = 40, kOutColumns = 56;

const std::vector<std::uint8_t> &source()
{
    // Read once and kept for the whole run: one byte per input pixel, rows of kInColumns.
    static const std::vector<std::uint8_t> bytes = readFile(fixture("gcp/src_u8.raw"));
    return bytes;
}

using Values = std::function<float(int x, int y, int band)>;

// A new image file filled with values.
RAMIMG *makeImage(const std::string &path, int imgid, int pixel, int nbands, int rows, int columns,
                  const Values &value)
{
    IMAGEDEF d = newImageDef(path, imgid, pixel, nbands, rows, columns);
    int status = 0;
    // A failed open is reported with its path and status, and the caller gets nullptr.
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    EXPECT_NE(img, nullptr) << path << " " << status;
    if (!img)
        return nullptr;
    std::vector<float> row(static_cast<std::size_t>(columns));
    // Writes every band row by row as floats. The image converts them to its pixel type when
    // storing.
    for (int b = 0; b < nbands; b++)
        for (int y = 0; y < rows; y++) {
            for (int x = 0; x < columns; x++)
                row[std::size_t(x)] = value(x, y, b);
            ramimg::storeFloatSpan(img, y, 0, columns, b, row.data());
        }
    // Flushes so the file holds the values.
    ramimg::flush(img);
    return img;
}

std::vector<float> samples(RAMIMG *img, int band)
{
    // Reads one band of the whole image into a row-major float vector of rows × columns.
    std::vector<float> out(std::size_t(img->def.rows) * std::size_t(img->def.columns));
    for (int y = 0; y < img->def.rows; y++)
        ramimg::readFloatSpan(img, y, 0, img->def.columns, band, out.data() + std::size_t(y) * img->def.columns,
                              false);
    return out;
}

program::Outcome georef(const std::vector<std::string> &words)
{
    // The pointers refer to the strings in words, which outlive the call below. Only options go in
    // argv; the program name is passed separately.
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    return analysis::runGeoref("rimage georef", int(argv.size()), argv.data());
}

float sourceAt(int x, int y, int)
{
    // The band is ignored: every band gets the same byte source value.
    return source()[std::size_t(y) * kInColumns + std::size_t(x)];
}

TEST(GeorefProgramTest, MatchesTheIndependentResamplingOfTheFixtures)
{
    struct Case {
        const char *what;
        std::vector<std::string> options;
        int pixel;
        float init;
        const char *expected;
        bool map;  // georeferenced images
        int window[4];
    };
    const std::string order2 = fixture("gcp/order2.grd");
    // The "@" form gives angle, x shift, y shift and scale inline. Other cases name a parameter
    // file. The window case expects the full nearest fixture inside rows 5–24 and columns 10–39 of
    // the output, and the initial value elsewhere.
    const Case cases[] = {
        {"@ form, nearest, the rest kept", {"-p", "@30,2.5,-1.5,0.8", "-ov", "N", "-rs", "NN"}, PIXEL_BYTE, 7,
         "at_nn_u8.raw", false, {}},
        {"@ form, bilinear, the overlap cleared", {"-p", "@30,2.5,-1.5,0.8", "-ov", "N", "-rs", "BI", "-o", "Y"},
         PIXEL_BYTE, 7, "at_bi_clear_u8.raw", false, {}},
        {"order 2, bilinear, float", {"-p", order2, "-rs", "BI"}, PIXEL_FLOAT, 0, "order2_bi_f32.raw", false, {}},
        {"order 2, nearest", {"-p", order2}, PIXEL_BYTE, 0, "order2_nn_u8.raw", false, {}},
        {"order 2, nearest, a window", {"-p", order2, "-sr", "5", "-sc", "10", "-r", "20", "-c", "30"}, PIXEL_BYTE,
         0, "order2_nn_u8.raw", false, {5, 10, 20, 30}},
        {"map coordinates", {"-p", fixture("gcp/overlay1.grd"), "-ov", "Y", "-rs", "BI"}, PIXEL_BYTE, 0,
         "overlay_bi_u8.raw", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        ConsoleErrors errors;
        Opened in(makeImage(scratch.path("in.bsq"), IMG_BSQ, PIXEL_BYTE, 1, kInRows, kInColumns, sourceAt));
        // The output is pre-filled with init. Pixels the program leaves alone can then be told
        // from written ones.
        Opened out(makeImage(scratch.path("out.bsq"), IMG_BSQ, c.pixel, 1, kOutRows, kOutColumns,
                             [&](int, int, int) { return c.init; }));
        // For map coordinates both images get origins and pixel sizes. The input starts at
        // (300000, 4100000) with 30-unit pixels and the output at (300100, 4099900) with 25-unit
        // pixels.
        if (c.map) {
            in->def.x0 = 300000.0, in->def.y0 = 4100000.0, in->def.dx = in->def.dy = 30.0;
            out->def.x0 = 300100.0, out->def.y0 = 4099900.0, out->def.dx = out->def.dy = 25.0;
        }
        std::vector<std::string> words = {"-in", in->tag, "-out", out->tag};
        words.insert(words.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(georef(words), program::Succeeded);
        EXPECT_EQ(errors.text(), "");
        // What the file holds once the program is done.
        out.close();
        Opened back(scratch.path("out.bsq"));
        ASSERT_TRUE(back);
        const std::vector<float> got = samples(back.get(), 0);
        const std::vector<std::uint8_t> bytes = readFile(fixture(std::string("gcp/") + c.expected));
        int bad = 0;
        for (int y = 0; y < kOutRows; y++)
            for (int x = 0; x < kOutColumns; x++) {
                const std::size_t i = std::size_t(y) * kOutColumns + std::size_t(x);
                float want;
                // Float fixtures hold 4 raw bytes per pixel in host order. The byte fixtures hold
                // one byte each.
                if (c.pixel == PIXEL_FLOAT)
                    std::memcpy(&want, &bytes[4 * i], 4);
                else
                    want = bytes[i];
                const int *w = c.window;
                // A window is {start row, start column, rows, columns}. A zero row count means no
                // window. Outside it, for example at y = 4, the initial value is expected.
                if (w[2] && (y < w[0] || y >= w[0] + w[2] || x < w[1] || x >= w[1] + w[3]))
                    want = c.init;
                // Every mismatch is counted, but only the first five are reported.
                if (std::fabs(got[i] - want) > 1e-4f && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[i] << " not " << want;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST(GeorefProgramTest, SmallInputBudgetsCutTheAreaIntoColumnBandsWithTheSameResult)
{
    ConsoleErrors errors;
    Scratch scratch;
    Opened in(makeImage(scratch.path("in.bsq"), IMG_BSQ, PIXEL_BYTE, 1, kInRows, kInColumns, sourceAt));
    auto mapping = analysis::loadParameters(fixture("gcp/order2.grd"));
    ASSERT_TRUE(mapping);
    const std::vector<std::uint8_t> bytes = readFile(fixture("gcp/order2_bi_f32.raw"));
    // Budgets run from 4 MiB, where the whole area fits at once, down to 1 byte. Each must cut the
    // work into column bands that give the same floats.
    for (std::size_t budget : {std::size_t(4194304), std::size_t(600), std::size_t(40), std::size_t(1)}) {
        SCOPED_TRACE(budget);
        Opened out(makeImage(scratch.path("out.bsq"), IMG_BSQ, PIXEL_FLOAT, 1, kOutRows, kOutColumns,
                             [](int, int, int) { return 0.0f; }));
        // The job is filled in directly rather than through options. Band pair {0, 0} sends input
        // band 0 to output band 0 with bilinear resampling.
        analysis::GeorefJob job;
        job.mapping = *mapping;
        job.rows = kOutRows;
        job.columns = kOutColumns;
        job.bands = {{0, 0}};
        job.bilinear = true;
        job.blockBytes = budget;
        ASSERT_TRUE(analysis::georefImage(in.get(), out.get(), job, "rimage georef"));
        const std::vector<float> got = samples(out.get(), 0);
        for (std::size_t i = 0; i < got.size(); i++) {
            float want;
            std::memcpy(&want, &bytes[4 * i], 4);
            ASSERT_NEAR(got[i], want, 1e-4f) << i;
        }
    }
}

// Per-type samples from the byte source: values that use each type's range.
struct TypeCase {
    int pixel;
    int imgid;
    // Turns a byte value into a value of the pixel type. For example, USHORT gives 255·250 = 63750
    // and SHORT gives 1·100 − 12000 = −11900.
    std::function<float(float)> convert;
};

TEST(GeorefProgramTest, EveryPixelTypeAndLayoutWithBandPairs)
{
    const TypeCase cases[] = {
        {PIXEL_1BIT, IMG_BSQ, [](float v) { return v > 128 ? 1.0f : 0.0f; }},
        {PIXEL_4BITS, IMG_BIL, [](float v) { return std::floor(v / 16); }},
        {PIXEL_BYTE, IMG_BIP, [](float v) { return v; }},
        {PIXEL_SBYTE, IMG_BSQ, [](float v) { return v - 128; }},
        {PIXEL_SHORT, IMG_BIL, [](float v) { return v * 100 - 12000; }},
        {PIXEL_USHORT, IMG_BIP, [](float v) { return v * 250; }},
        {PIXEL_LONG, IMG_BSQ, [](float v) { return v * 1000 - 100000; }},
        {PIXEL_ULONG, IMG_BIL, [](float v) { return v * 5000; }},
        {PIXEL_FLOAT, IMG_BIP, [](float v) { return v / 8 - 3.5f; }},
    };
    // Nearest neighbour copies samples, so it commutes with any conversion:
    // the expected output is the converted byte expectation. The byte source
    // never holds 0, which there marks pixels off the input.
    const std::vector<std::uint8_t> nn = readFile(fixture("gcp/order2_nn_u8.raw"));
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.pixel);
        Scratch scratch;
        ConsoleErrors errors;
        Opened in(makeImage(scratch.path("in.img"), c.imgid, c.pixel, 2, kInRows, kInColumns,
                            [&](int x, int y, int b) {
                                // Band 0 holds the converted source and band 1 its inverse 255 −
                                // v. Each output band then shows which input band reached it.
                                float v = sourceAt(x, y, 0);
                                return c.convert(b == 0 ? v : 255 - v);
                            }));
        // The initial value is the converted 7. Any pixel the program does not write keeps it.
        const float init = c.convert(7);
        Opened out(makeImage(scratch.path("out.img"), c.imgid, c.pixel, 3, kOutRows, kOutColumns,
                             [&](int, int, int) { return init; }));
        // "-b 2:1,1:3" sends input band 2 (the inverse) to output band 1 and input band 1 to
        // output band 3. Output band 2 is untouched.
        ASSERT_EQ(georef({"-in", in->tag, "-out", out->tag, "-p", fixture("gcp/order2.grd"), "-b", "2:1,1:3"}),
                  program::Succeeded);
        EXPECT_EQ(errors.text(), "");
        const std::vector<float> first = samples(out.get(), 0), second = samples(out.get(), 1),
                                 third = samples(out.get(), 2);
        for (std::size_t i = 0; i < nn.size(); i++) {
            // Where the nearest fixture holds 0, the output pixel lies off the input. Every output
            // band there keeps init.
            const bool off = nn[i] == 0;
            ASSERT_EQ(first[i], off ? init : c.convert(255 - float(nn[i]))) << i;
            ASSERT_EQ(second[i], init) << i;
            ASSERT_EQ(third[i], off ? init : c.convert(nn[i])) << i;
        }
    }
}

TEST(GeorefProgramTest, MeterRunsToTheEndAndAnAbortStopsTheRun)
{
    Scratch scratch;
    Opened in(makeImage(scratch.path("in.bsq"), IMG_BSQ, PIXEL_BYTE, 1, kInRows, kInColumns, sourceAt));
    Opened out(makeImage(scratch.path("out.bsq"), IMG_BSQ, PIXEL_BYTE, 1, kOutRows, kOutColumns,
                         [](int, int, int) { return 0.0f; }));
    Tcl_Interp *con = test::newInterp(false);
    ASSERT_NE(con, nullptr);
    // Installs the test interpreter for the console and keeps the one it replaces, which is
    // restored below.
    Tcl_Interp *previous = console::setInterp(con);
    // Replaces the meter procedures so each update appends its text and value to the Tcl list
    // ::meter.
    test::eval(con, "proc meter.set {w value text} {lappend ::meter $text $value}; proc meter.reset {w} {}");
    ConsoleErrors errors;
    const std::vector<std::string> words = {"-in", in->tag, "-out", out->tag, "-p", fixture("gcp/order2.grd")};
    EXPECT_EQ(georef(words), program::Succeeded);
    // The last two list items are the final meter update. Its text is "georef" and its value
    // 1.000000.
    const std::string meter = test::eval(con, "lrange $::meter end-1 end");
    // A console status of 3 makes the next run stop with the canceled message. The status is reset
    // to 0 right after, so it does not carry over.
    console::state().status = 3;
    EXPECT_EQ(georef(words), program::Failed);
    console::state().status = 0;
    console::setInterp(previous);
    Tcl_DeleteInterp(con);
    EXPECT_EQ(meter, "georef 1.000000");
    // Only the canceled run printed anything. The successful run wrote no error.
    EXPECT_EQ(errors.text(), "rimage georef canceled...\n");
}

TEST(GeorefProgramTest, BadOptionsAreReportedAndFail)
{
    Scratch scratch;
    Opened in(makeImage(scratch.path("in.bsq"), IMG_BSQ, PIXEL_BYTE, 1, kInRows, kInColumns, sourceAt));
    Opened out(makeImage(scratch.path("out.bsq"), IMG_BSQ, PIXEL_BYTE, 1, kOutRows, kOutColumns,
                         [](int, int, int) { return 0.0f; }));
    const std::string par = fixture("gcp/order2.grd"), none = scratch.path("none.grd");
    const std::string i = in->tag, o = out->tag;
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // Each case fails on one point: a missing image, file or parameter; a bad -ov or -rs value; an
    // "@" form with three values or a zero scale; a parameter file that does not exist; an input
    // that cannot be opened; the same image for input and output; a band list without a pair; or
    // an unknown option.
    const Case cases[] = {
        {{"-out", o, "-p", par}, "input image is missing!\n"},
        {{"-in", i, "-p", par}, "Output file is missing!\n"},
        {{"-in", i, "-out", o}, "rectification parameter missing!\n"},
        {{"-in", i, "-out", o, "-p", par, "-ov", "yes"}, "Illegal params for 'ov'.\n"},
        {{"-in", i, "-out", o, "-p", par, "-rs", "CC"}, "Illegal parameter for rs.\n"},
        {{"-in", i, "-out", o, "-p", "@10,1,2"},
         "Invalid rectification parameters @10,1,2: \"@angle,xshift,yshift,scale\" with a scale other than 0.\n"},
        {{"-in", i, "-out", o, "-p", "@10,1,2,0"},
         "Invalid rectification parameters @10,1,2,0: \"@angle,xshift,yshift,scale\" with a scale other than 0.\n"},
        {{"-in", i, "-out", o, "-p", none}, none + " open error.\n"},
        {{"-in", scratch.path("nothing.bsq"), "-out", o, "-p", par},
         "Error in open " + scratch.path("nothing.bsq") + ".\n"},
        {{"-in", i, "-out", i, "-p", par}, "The output image must not be the input image.\n"},
        {{"-in", i, "-out", o, "-p", par, "-b", "2"}, "Error in band params.\n"},
        {{"-in", i, "-out", o, "-p", par, "-x", "1"}, "Error: 1 unknown param(s).\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ConsoleErrors errors;
        EXPECT_EQ(georef(c.words), program::Failed);
        EXPECT_EQ(errors.text(), c.message);
    }
    // Nothing was written.
    for (float v : samples(out.get(), 0))
        ASSERT_EQ(v, 0.0f);
}

}  // namespace
