// Window transforms, sections, per-pixel calibration and pixel tables
// against independent computations (numpy, scipy; made once by
// tests/fixtures/transforms/make_transforms.py): principal components
// against numpy's eigen-decomposition, sections against scipy's
// interpolation, fits against numpy.polyfit, tables against numpy.unique;
// and the refusals of each program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/feature.h"
#include "analysis_util.h"
#include "fixtures.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/ptable.h"
#include "ramimg/sample.h"
#include "scratch.h"

namespace {

using namespace quib;
using program::Failed;
using program::Succeeded;
using test::ConsoleErrors;
using test::fixture;
using test::Opened;
using test::Scratch;
using test::TestImages;
using test::runProgram;

// Reinterprets a fixture's raw bytes as 4-byte floats in the host's byte order; memcpy avoids
// aliasing the byte buffer, and any trailing bytes beyond a multiple of four are dropped.
std::vector<float> readFloats(const std::string &path)
{
    const std::vector<std::uint8_t> bytes = test::readFile(path);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Every band of an image, band after band, row after row.
std::vector<float> allBands(RAMIMG *img)
{
    // The bands are concatenated, so a value sits at index (b * rows + y) * columns + x; later
    // window and sign lookups rely on this layout.
    std::vector<float> out;
    for (int b = 0; b < img->def.nbands; b++) {
        const std::vector<float> band = test::bandValues(img, b);
        out.insert(out.end(), band.begin(), band.end());
    }
    return out;
}

// Returns the largest absolute element-wise difference, or 0 for two empty vectors. A size
// mismatch is reported through EXPECT_EQ, but only the common prefix is compared, so the test
// keeps running and still reports a number.
float maxDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    EXPECT_EQ(a.size(), b.size());
    float d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); i++)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// ------------------------------------------------------------------ trans

// Statistics and eigenvectors of the 4-band scene, as rimage gstat and egv
// make them.
struct Eigen {
    // Runs gstat and then egv on the fixture scene, so each Eigen costs two program runs. The cov
    // and cor file names differ so that both variants can live in one Scratch directory within the
    // same test.
    Eigen(const Scratch &dir, bool normalised)
    {
        stats = dir.path(normalised ? "cor.sta" : "cov.sta");
        file = dir.path(normalised ? "cor.egv" : "cov.egv");
        EXPECT_EQ(runProgram({"gstat", "-in", fixture("transforms/ms.tif"), "-out", stats, "-stat", "all"}),
                  Succeeded);
        std::vector<std::string> words{"egv", "-in", stats, "-out", file, "-stat", "all"};
        if (normalised) {
            words.push_back("-o");
            words.push_back("NORM");
        }
        // The -o NORM words are appended after the common words; without them egv works from the
        // statistics as gstat wrote them, which the cases below call cov.
        EXPECT_EQ(runProgram(words), Succeeded);
    }
    // Paths of the statistics file and the eigenvector file, both inside the caller's Scratch; the
    // Refusals test passes the statistics path as a wrong kind of feature file.
    std::string stats, file;
};

// The sign numpy gave each eigenvector relative to ours.
std::vector<float> signsAgainst(const std::string &egv, const std::vector<float> &numpy)
{
    // Eigenvectors are defined only up to sign, so each of ours is dotted with numpy's vector k,
    // stored as 4 consecutive floats at k * 4. For unit vectors the dot product is +1 or -1; for
    // example, -0.99999 gives sign -1.
    analysis::Feature ev = analysis::Feature::read(egv, analysis::FeatureKind::Eigen);
    std::vector<float> signs;
    for (int k = 0; k < ev.itemCount(); k++) {
        double dot = 0;
        for (int b = 0; b < 4; b++)
            dot += ev.eigen(k).component(b) * numpy[std::size_t(k * 4 + b)];
        // A magnitude far from 1 means the two vector sets differ, not just their signs, so the
        // signs returned from that point on are meaningless.
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4);  // the same vectors
        signs.push_back(dot < 0 ? -1.0f : 1.0f);
    }
    return signs;
}

TEST(TransTest, PrincipalComponentsAgreeWithNumpy)
{
    Scratch dir;
    const std::string ms = fixture("transforms/ms.tif");
    struct Case {
        bool normalised;
        const char *vectors, *components;
    };
    // Each case names the numpy eigenvectors used only to find the signs, and the components they
    // produce for the same scene.
    const Case cases[] = {{false, "ms_ev_cov.f32", "ms_pc_cov.f32"}, {true, "ms_ev_cor.f32", "ms_pc_cor.f32"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.components);
        Eigen eigen(dir, c.normalised);
        const std::vector<float> signs =
            signsAgainst(eigen.file, readFloats(fixture(std::string("transforms/") + c.vectors)));
        const std::vector<float> want = readFloats(fixture(std::string("transforms/") + c.components));
        // The same transform is written once as float and once as byte pixels, to check the byte
        // scaling.
        for (const char *pixel : {"FLOAT", "BYTE"}) {
            SCOPED_TRACE(pixel);
            const std::string out = dir.path(std::string("pc_") + pixel + ".bsq");
            ConsoleErrors errors;
            // ASSERT stops the test on failure, so the captured console errors are printed with
            // it; later checks would only fail on a missing file.
            ASSERT_EQ(
                runProgram({"trans", "-in", ms, "-out", out, "-ev", eigen.file, "-imgid", "BSQ", "-pixel", pixel}),
                Succeeded)
                << errors.text();
            Opened img(out);
            ASSERT_TRUE(img);
            ASSERT_EQ(img->def.nbands, 4);
            const std::vector<float> got = allBands(img.get());
            const bool bytes = std::string(pixel) == "BYTE";
            std::vector<float> expected(want.size());
            for (std::size_t i = 0; i < want.size(); i++) {
                // The scene is 24 rows by 32 columns, so i / 768 is the band index. Index 800, for
                // example, falls in band 1 and is multiplied by the sign of eigenvector 1.
                const float v = signs[i / (24 * 32)] * want[i];
                // Bytes are centred on 127.5.
                expected[i] = bytes ? float(ramimg::storeFromFloat<std::uint8_t>(v + 127.5f)) : v;
            }
            // One grey level of slack for bytes, and 2e-3 for floats to cover single-precision
            // sums.
            EXPECT_LT(maxDifference(got, expected), bytes ? 1.0f : 2e-3f);
        }
    }
}

// Rebuilds bands from principal components with RPC. Keeping only component 1 must match numpy's
// rank-one reconstruction. Keeping all four, in any order or list syntax, must return the original
// bands.
TEST(TransTest, BandsRebuiltFromComponents)
{
    Scratch dir;
    const std::string ms = fixture("transforms/ms.tif");
    Eigen eigen(dir, false);
    Opened input(ms);
    const std::vector<float> original = allBands(input.get());
    input.close();
    struct Case {
        std::vector<std::string> words;
        std::vector<float> want;
        float tolerance;
    };
    const Case cases[] = {
        {{"-o", "RPC", "-pc", "1"}, readFloats(fixture("transforms/ms_rpc1.f32")), 2e-3f},
        {{"-o", "RPC"}, original, 2e-3f},
        {{"-o", "RPC", "-pc", "1-4"}, original, 2e-3f},
        {{"-o", "RPC", "-pc", "4,1 2-3"}, original, 2e-3f},
    };
    for (const Case &c : cases) {
        // The last word distinguishes most cases; the case without -pc is traced as RPC.
        SCOPED_TRACE(c.words.back());
        const std::string out = dir.path("rpc.bsq");
        // Each case must start without an output, because an output that already exists is written
        // differently (see the AVG case in the next test).
        std::filesystem::remove(out);
        std::vector<std::string> words{"trans", "-in", ms, "-out", out, "-ev", eigen.file, "-imgid", "BSQ",
                                       "-pixel", "FLOAT"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ConsoleErrors errors;
        ASSERT_EQ(runProgram(words), Succeeded) << errors.text();
        Opened img(out);
        EXPECT_LT(maxDifference(allBands(img.get()), c.want), c.tolerance);
    }
}

// BIN sums and AVG averages dx by dy blocks, while RSP and the default with only -dx/-dy take the
// block's top-left pixel. Both of the latter are compared with the every2 sample.
TEST(TransTest, BlocksSummedAveragedAndSubsampled)
{
    Scratch dir;
    const std::string ms = fixture("transforms/ms.tif");
    Opened input(ms);
    const std::vector<float> original = allBands(input.get());
    input.close();
    // Built from the original bands with the allBands index (b * 24 + y) * 32 + x: 4 bands, 12
    // rows, 16 columns.
    std::vector<float> every2;  // every second pixel of every second row
    for (int b = 0; b < 4; b++)
        for (int y = 0; y < 24; y += 2)
            for (int x = 0; x < 32; x += 2)
                every2.push_back(original[std::size_t((b * 24 + y) * 32 + x)]);
    struct Case {
        std::vector<std::string> words;
        int rows, columns;
        std::vector<float> want;
    };
    // 24 rows by 32 columns give 12 by 16 for 2 by 2 blocks. For 3 columns by 5 rows, 32 / 3 and
    // 24 / 5 would truncate to 10 by 4, but the case expects 11 by 5, which is the partial edge
    // blocks of a pre-made output.
    const Case cases[] = {
        {{"-o", "BIN", "-dx", "2", "-dy", "2"}, 12, 16, readFloats(fixture("transforms/ms_bin22.f32"))},
        {{"-o", "AVG", "-dx", "3", "-dy", "5"}, 5, 11, readFloats(fixture("transforms/ms_avg35.f32"))},
        {{"-dx", "2", "-dy", "2"}, 12, 16, every2},
        {{"-o", "RSP", "-dx", "2", "-dy", "2"}, 12, 16, every2},
    };
    for (const Case &c : cases) {
        // words[1] is the operation name, or the dx value "2" for the default case.
        SCOPED_TRACE(c.words[1]);
        const std::string out = dir.path("blocks.bsq");
        std::filesystem::remove(out);
        // A new output has the input's size divided by the intervals; one
        // that exists takes as much as fits, blocks cut by the input's edge
        // included.
        IMAGEDEF d = test::newImageDef(out, IMG_BSQ, PIXEL_FLOAT, 4, c.rows, c.columns);
        int status = 0;
        // Only the AVG case pre-creates its output at the expected 5 by 11 size, so the program
        // fills an existing image rather than deriving the size from the intervals.
        RAMIMG *made = c.words[1] == "AVG" ? quib_openRAMImageNew(&d, nullptr, 0, &status) : nullptr;
        if (made)
            quib_closeRAMImage(made, nullptr);
        std::vector<std::string> words{"trans", "-in", ms, "-out", out, "-imgid", "BSQ", "-pixel", "FLOAT"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ConsoleErrors errors;
        ASSERT_EQ(runProgram(words), Succeeded) << errors.text();
        Opened img(out);
        ASSERT_TRUE(img);
        const std::vector<float> got = allBands(img.get());
        // Cuts the top-left rows by columns of each band, using the output's actual dimensions to
        // index, so a larger output would still be compared only on the expected window.
        std::vector<float> window;
        for (int b = 0; b < 4; b++)
            for (int y = 0; y < c.rows; y++)
                for (int x = 0; x < c.columns; x++)
                    window.push_back(got[std::size_t((b * img->def.rows + y) * img->def.columns + x)]);
        // 1e-4 allows for float rounding in the sums and averages computed by numpy.
        EXPECT_LT(maxDifference(window, c.want), 1e-4f);
    }
}

TEST(TransTest, Refusals)
{
    Scratch dir;
    TestImages images;
    const std::string ms = fixture("transforms/ms.tif");
    Eigen eigen(dir, false);
    // tr-two has 2 bands against the 4-band eigenvectors. Setting nindices on tr-palette makes it
    // an index image, which BIN refuses.
    images.make("tr-two", 4, 4, PIXEL_BYTE, {}, 2);
    images.make("tr-palette", 4, 4, PIXEL_BYTE);
    test::imageOf("tr-palette")->def.nindices = 16;
    const std::string out = dir.path("out.bsq");
    const std::string nb = "nBands:4 k:";
    // Each refusal gives the exact console text. In the eigen messages k is the offending
    // component or band number and maxb the image's band count; for example, -pc 2,7 reports k:7
    // against 4 bands.
    const std::vector<test::Refusal> cases = {
        {{"trans", "-out", out}, "Missing input file.\n"},
        {{"trans", "-in", ms}, "Missing output file.\n"},
        {{"trans", "-in", ms, "-out", out, "-u", "3"}, "invalid update flag (must be 0,1,or 2).\n"},
        {{"trans", "-in", ms, "-out", out, "-o", "FOO"}, "Unknown operation.\n"},
        {{"trans", "-in", ms, "-out", out, "-o", "AVG", "-ev", eigen.file}, "Invalid operation with the -ev option.\n"},
        {{"trans", "-in", ms, "-out", out, "-o", "PC"}, "Eigen vector file missing.\n"},
        {{"trans", "-in", ms, "-out", out, "-ev", dir.path("none.egv")},
         "Error in get eigen features.\n"},
        {{"trans", "-in", ms, "-out", out, "-ev", eigen.stats},
         eigen.stats + " is not a EIGENID feature file.\nError in get eigen features.\n"},
        {{"trans", "-in", ms, "-out", out, "-ev", eigen.file, "-pc", "x"}, "Error in parse pc bands.\n"},
        {{"trans", "-in", ms, "-out", out, "-ev", eigen.file, "-pc", "2,7"},
         "Invalid eigen vector features - nBands:4 k:7 bi:0 maxb:4\n"},
        {{"trans", "-in", "tr-two", "-out", out, "-ev", eigen.file},
         "Invalid eigen vector features - nBands:4 k:0 bi:3 maxb:2\n"},
        {{"trans", "-in", ms, "-out", out, "-ev", eigen.file, "-b", "5:1"},
         "Invalid eigen vector features - nBands:4 k:5 bi:0 maxb:4\n"},
        {{"trans", "-in", ms, "-out", out, "-ic", "32"}, "Start point is out of input region."},
        {{"trans", "-in", ms, "-out", out, "-or", "-1"}, "Start point is out of output region."},
        {{"trans", "-in", ms, "-out", out, "-dx", "0"}, "Invalid row or column interval (must be 1 or more).\n"},
        {{"trans", "-in", ms, "-out", out, "-b", "0"}, "Invalid indice.\n"},
        {{"trans", "-in", ms, "-out", out, "-b", "1:9"}, "Error in band params.\n"},
        {{"trans", "-in", ms, "-out", out, "-b", "1;x"}, "Invalid band specification.\n"},
        {{"trans", "-in", "tr-palette", "-out", out, "-o", "BIN"}, "Index image for the operation is not supported.\n"},
        {{"trans", "-in", ms, "-out", out, "-imgid", "NOPE"}, "Invalid image ID\n"},
        {{"trans", "-in", ms, "-out", out, "-pixel", "NOPE"}, "Invalid pixel ID\n"},
    };
    for (const test::Refusal &c : cases) {
        SCOPED_TRACE(c.message);
        ConsoleErrors errors;
        EXPECT_EQ(runProgram(c.words), Failed);
        EXPECT_EQ(errors.text(), c.message);
        // A failed run must not leave a partial output behind. This also keeps each case
        // independent of the one before, since they share one path.
        EXPECT_FALSE(ramimg::fileExists(out));
    }
    // Stopped by the console: the run fails and its new output goes.
    ConsoleErrors errors;
    // A console status of 3 makes the run stop as if cancelled. It is reset right after the run so
    // that the later checks and other tests run normally.
    console::state().status = 3;
    EXPECT_EQ(runProgram({"trans", "-in", ms, "-out", out, "-ev", eigen.file}), Failed);
    console::state().status = 0;
    EXPECT_EQ(errors.text(), "rimage trans canceled...\n");
    EXPECT_FALSE(ramimg::fileExists(out));
}

// --------------------------------------------------------------- section

TEST(SectionTest, ProfilesAgreeWithScipyInterpolation)
{
    // Samples a 17-point section between (2.3, 3.7) and (25.6, 15.2), using bilinear and
    // nearest-neighbour resampling. It writes the profile along an output row, down a column and
    // across the bands of one pixel, and all three must equal scipy's values.
    TestImages images;
    const std::string sect = fixture("transforms/sect.tif");
    struct Case {
        const char *rs;
        const char *expected;
    };
    for (const Case &c : {Case{"BI", "sect_bi.f32"}, Case{"NN", "sect_nn.f32"}}) {
        SCOPED_TRACE(c.rs);
        const std::vector<float> want = readFloats(fixture(std::string("transforms/") + c.expected));
        // Into a row, a column and the bands of one pixel.
        images.make("sc-row", 3, 20, PIXEL_FLOAT);
        images.make("sc-col", 20, 3, PIXEL_FLOAT);
        images.make("sc-pix", 2, 2, PIXEL_FLOAT, {}, 17);
        // The four numbers are x0, y0, x1, y1 of the section line.
        const std::string sp = "2.3,3.7,25.6,15.2";
        ConsoleErrors errors;
        // "2,1,17" writes 17 points starting at column 2 of row 1. In the 20-column output that is
        // indices 22 to 38, which fromRow reads back.
        ASSERT_EQ(runProgram({"section", "-in", sect, "-out", "sc-row", "-sect", sp, "-row", "2,1,17", "-rs", c.rs}),
                  Succeeded)
            << errors.text();
        // "1,2,17" writes down column 1 from row 2, at indices (2 + k) * 3 + 1 of the 3-column
        // output.
        ASSERT_EQ(runProgram({"section", "-in", sect, "-out", "sc-col", "-sect", sp, "-col", "1,2,17", "-rs", c.rs}),
                  Succeeded);
        // The points go to the output bands of the selection.
        std::string spectrum;
        // Builds "1:1;1:2;...;1:17;", one selection per output band, so that point k lands in band
        // k of pixel (1, 1).
        for (int k = 1; k <= 17; k++)
            spectrum += "1:" + std::to_string(k) + ";";
        ASSERT_EQ(runProgram({"section", "-in", sect, "-out", "sc-pix", "-sect", sp, "-pix", "1,1,17", "-rs", c.rs,
                              "-b", spectrum}),
                  Succeeded);
        const std::vector<float> row = test::bandValues(test::imageOf("sc-row"));
        const std::vector<float> col = test::bandValues(test::imageOf("sc-col"));
        std::vector<float> fromRow(row.begin() + 22, row.begin() + 39), fromCol, fromPix;
        for (int k = 0; k < 17; k++) {
            fromCol.push_back(col[std::size_t((2 + k) * 3 + 1)]);
            // Index 3 of a 2 by 2 band is row 1, column 1, the pixel named by "-pix 1,1,17".
            fromPix.push_back(test::bandValues(test::imageOf("sc-pix"), k)[3]);
        }
        EXPECT_LT(maxDifference(fromRow, want), 1e-4f);
        EXPECT_LT(maxDifference(fromCol, want), 1e-4f);
        EXPECT_LT(maxDifference(fromPix, want), 1e-4f);
        // Cells just before and after the written run stay 0, so the program writes exactly 17
        // values.
        EXPECT_EQ(row[21], 0.0f);
        EXPECT_EQ(row[39], 0.0f);
    }
}

TEST(SectionTest, EdgesOneSampleAndDrawing)
{
    TestImages images;
    std::vector<float> ramp;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            ramp.push_back(float(10 * y + x));
    // Each input value is 10 * y + x, so any sampled value names the pixel it came from; for
    // example, 43 is row 4, column 3.
    images.make("se-in", 6, 8, PIXEL_FLOAT, ramp);
    images.make("se-out", 6, 8, PIXEL_FLOAT);
    // Points outside the input sample 0; np = 1 takes (x0, y0) only.
    ASSERT_EQ(runProgram({"section", "-in", "se-in", "-out", "se-out", "-sect", "5,1,11,1", "-row", "0,0,4"}),
              Succeeded);
    // With one point only (3, 4) is sampled, giving 43 at row 1, column 0. The cell after it,
    // out[9], stays 0.
    ASSERT_EQ(runProgram({"section", "-in", "se-in", "-out", "se-out", "-sect", "3,4,7,0", "-row", "0,1,1"}),
              Succeeded);
    std::vector<float> out = test::bandValues(test::imageOf("se-out"));
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), (std::vector<float>{15, 17, 0, 0, 0}));
    EXPECT_EQ(out[8], 43.0f);
    EXPECT_EQ(out[9], 0.0f);

    // A column of the input drawn along a diagonal: every crossed pixel
    // once, the profile stretched over it; outside the output nothing.
    images.make("se-out", 6, 8, PIXEL_FLOAT);
    // OSECT draws the input profile, column 3 rows 0 to 5 (values 3 to 53), along the line from
    // (-2, -2) to (5, 5) in the output. Only the diagonal cells (0, 0) to (5, 5) lie inside the
    // image, and the expected values there leave out 3 and repeat 33.
    ASSERT_EQ(runProgram({"section", "-in", "se-in", "-out", "se-out", "-op", "OSECT", "-sect", "-2,-2,5,5",
                          "-col", "3,0,6"}),
              Succeeded);
    out = test::bandValues(test::imageOf("se-out"));
    std::vector<float> diagonal;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            if (x == y)
                diagonal.push_back(out[std::size_t(y * 8 + x)]);
            else
                EXPECT_EQ(out[std::size_t(y * 8 + x)], 0.0f) << x << "," << y;
    EXPECT_EQ(diagonal, (std::vector<float>{13, 23, 33, 33, 43, 53}));
    // A spectrum drawn along a row with bilinear steps between its points.
    images.make("se-bands", 1, 1, PIXEL_FLOAT, {1, 3, 5}, 3);
    images.make("se-out", 6, 8, PIXEL_FLOAT);
    ASSERT_EQ(runProgram({"section", "-in", "se-bands", "-out", "se-out", "-op", "OSECT", "-sect", "0,2,4,2",
                          "-pix", "0,0,3", "-rs", "BI"}),
              Succeeded);
    out = test::bandValues(test::imageOf("se-out"));
    // Indices 16 to 20 are columns 0 to 4 of row 2 in the 8-column output, the cells the line from
    // (0, 2) to (4, 2) covers.
    EXPECT_EQ(std::vector<float>(out.begin() + 16, out.begin() + 21), (std::vector<float>{1, 1.5, 2.5, 3.5, 4.5}));
}

TEST(SectionTest, Refusals)
{
    TestImages images;
    images.make("sr-in", 4, 4, PIXEL_BYTE);
    // The lowercase "isect" and "bi" are refused, so these option values are case-sensitive. A NaN
    // coordinate and a wrong number of section values are refused alike.
    const std::vector<test::Refusal> cases = {
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1", "-row", "0,0,2", "-op", "isect"},
         "Unknown option: isect\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1", "-row", "0,0,2", "-rs", "bi"},
         "Invalid resampling option.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-row", "0,0,2"}, "Section specification missing.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1", "-row", "0,0,2"},
         "Invalid section specification.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1,1", "-row", "0,0,2"},
         "Invalid section specification.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,nan", "-row", "0,0,2"},
         "Invalid section specification.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1", "-row", "0,0"},
         "Invalid row specification.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1", "-col", "0,0,x"},
         "Invalid col specification.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1", "-pix", "0,0,0"},
         "Invalid pix specification.\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1"}, "Row, col or pix specification missing.\n"},
        {{"section", "-out", "sr-in", "-sect", "0,0,1,1", "-row", "0,0,2"}, "Input image missing.\n"},
        {{"section", "-in", "sr-in", "-sect", "0,0,1,1", "-row", "0,0,2"}, "Output image missing.\n"},
        {{"section", "-in", "/nonexistent/x", "-out", "sr-in", "-sect", "0,0,1,1", "-row", "0,0,2"},
         "Error in open: /nonexistent/x\n"},
        {{"section", "-in", "sr-in", "-out", "sr-in", "-sect", "0,0,1,1", "-row", "0,0,2", "-b", "2"},
         "Error in band params.\n"},
    };
    test::expectRefusals(cases, "sr-none");
}

// ------------------------------------------------------------------ pcalc

TEST(PcalcTest, FitsAgreeWithPolyfit)
{
    TestImages images;
    // Order 2 needs three coefficient bands in the parameter image, plus one band for the fit
    // error.
    images.make("pc-par", 8, 10, PIXEL_FLOAT, {}, 3);
    images.make("pc-err", 8, 10, PIXEL_FLOAT);
    std::string out;
    // Collects everything the program prints, including the note about pixels it could not fit.
    console::setSink([&](int, std::string_view text) { out += text; });
    const program::Outcome o = runProgram({"pcalc", "-in", fixture("transforms/cal.tif"), "-out", "pc-err", "-par",
                                           "pc-par", "-op", "2,0,10,25,40,60,85,1000"});
    // The sink captures out by reference, so it is removed before the ASSERT can return from the
    // test and destroy out.
    console::setSink(nullptr);
    ASSERT_EQ(o, Succeeded) << out;
    // Exactly one fixture pixel has too few usable values. Its coefficients and error come out
    // NaN, and the fixtures hold NaN at the same places.
    EXPECT_EQ(out, "1 pixel(s) had too few distinct values below the limit for a polynomial of order 2: no fit.\n");
    const std::vector<float> coef = readFloats(fixture("transforms/cal_coef.f32"));
    const std::vector<float> rms = readFloats(fixture("transforms/cal_rms.f32"));
    const std::vector<float> got = allBands(test::imageOf("pc-par"));
    const std::vector<float> err = test::bandValues(test::imageOf("pc-err"));
    for (std::size_t i = 0; i < coef.size(); i++) {
        SCOPED_TRACE(i);
        if (std::isnan(coef[i]))
            EXPECT_TRUE(std::isnan(got[i]));
        else
            EXPECT_NEAR(got[i], coef[i], 1e-4 * std::fabs(coef[i]) + 1e-6);
    }
    for (std::size_t i = 0; i < rms.size(); i++) {
        SCOPED_TRACE(i);
        if (std::isnan(rms[i]))
            EXPECT_TRUE(std::isnan(err[i]));
        else
            EXPECT_NEAR(err[i], rms[i], 1e-4);
    }
}

TEST(PcalcTest, PolynomialsTablesAndNormalisation)
{
    TestImages images;
    struct Case {
        const char *what;
        std::vector<float> in, par;  // in: 1 band of 1 x 3; par: bands of 1 x 3
        int parBands;
        std::vector<std::string> words;
        std::vector<float> want;
    };
    // Traces: 10 + 2 * 5 = 20. For the cubic, 1 + v^3 turns 2 into 9. The knots 0 and 100 map to 0
    // and 1, so 150 extrapolates to 1.5. With the limit 400, 250 gives 2.5 = 1 + 150 / 100, the
    // line through the first two knots, so the knot at 500 above the limit is not used. Equal
    // knots send every value to 3.
    const Case cases[] = {
        {"c0 + c1 v", {5, 0, -1}, {10, 10, 10, 2, 2, 2}, 2, {}, {20, 10, 8}},
        {"order given", {5, 0, -1}, {10, 10, 10, 2, 2, 2}, 2, {"-op", "1"}, {20, 10, 8}},
        {"cubic", {2, 0, 1}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 4, {}, {9, 1, 2}},
        {"knots 0 100", {50, 150, -50}, {0, 0, 0, 100, 100, 100}, 2, {"-op", "-1,0,1"}, {0.5, 1.5, -0.5}},
        {"knots with a limit", {50, 150, 250}, {0, 0, 0, 100, 100, 100, 500, 500, 500}, 3,
         {"-op", "-1 0 1 2 400"}, {0.5, 1.5, 2.5}},
        {"equal knots", {50, 150, 250}, {7, 7, 7, 7, 7, 7}, 2, {"-op", "-1,3,4"}, {3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        images.make("pp-in", 1, 3, PIXEL_FLOAT, c.in);
        images.make("pp-par", 1, 3, PIXEL_FLOAT, c.par, c.parBands);
        images.make("pp-out", 1, 3, PIXEL_FLOAT);
        std::vector<std::string> words{"pcalc", "-in", "pp-in", "-out", "pp-out", "-par", "pp-par"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ConsoleErrors errors;
        ASSERT_EQ(runProgram(words), Succeeded) << errors.text();
        EXPECT_EQ(test::bandValues(test::imageOf("pp-out")), c.want);
    }
    // XZ: a parameter row per band; H scales columns by the slope factor
    // of the middle row, V bands by that of the middle column.
    images.make("px-in", 2, 2, PIXEL_FLOAT, {1, 1, 1, 1, 1, 1, 1, 1}, 2);
    // Band 0: c1 = 1, 2 (columns); band 1: c1 = 4, 8. c0 = 0.
    images.make("px-par", 2, 2, PIXEL_FLOAT, {0, 0, 0, 0, 1, 2, 4, 8}, 2);
    const struct {
        const char *norm;
        std::vector<float> want;  // band 0 row 0, band 1 row 0
    } norms[] = {{"NONE", {1, 2, 4, 8}}, {"h", {1, 1, 4, 4}}, {"V", {1, 2, 1, 2}}};
    for (const auto &n : norms) {
        SCOPED_TRACE(n.norm);
        images.make("px-out", 2, 2, PIXEL_FLOAT, {}, 2);
        ConsoleErrors errors;
        ASSERT_EQ(runProgram({"pcalc", "-in", "px-in", "-out", "px-out", "-par", "px-par", "-layer", "xz", "-norm",
                              n.norm}),
                  Succeeded)
            << errors.text();
        const std::vector<float> all = allBands(test::imageOf("px-out"));
        // In 2 by 2 bands, indices 0 and 1 are band 0 row 0, and 4 and 5 are band 1 row 0.
        EXPECT_EQ((std::vector<float>{all[0], all[1], all[4], all[5]}), n.want);
        EXPECT_EQ(all[2], all[0]);  // every input row alike
    }
}

TEST(PcalcTest, Refusals)
{
    TestImages images;
    images.make("pr-in", 2, 3, PIXEL_FLOAT, {}, 3);
    images.make("pr-out", 2, 3, PIXEL_FLOAT);
    images.make("pr-par2", 2, 3, PIXEL_FLOAT, {}, 2);
    images.make("pr-small", 1, 3, PIXEL_FLOAT, {}, 2);
    // The input has 3 bands and pr-par2 has 2, so the default order 1 fits. The with helper
    // appends one option to this valid command so that each case tests a single fault.
    const std::vector<std::string> base{"pcalc", "-in", "pr-in", "-out", "pr-out", "-par", "pr-par2"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> w = base;
        w.insert(w.end(), more.begin(), more.end());
        return w;
    };
    const std::vector<test::Refusal> cases = {
        {{"pcalc", "-out", "pr-out", "-par", "pr-par2"}, "Input image missing.\n"},
        {{"pcalc", "-in", "pr-in", "-par", "pr-par2"}, "Output image missing.\n"},
        {{"pcalc", "-in", "pr-in", "-out", "pr-out"}, "image of parameter missing.\n"},
        {{"pcalc", "-in", "pr-in", "-out", "/nonexistent/o", "-par", "pr-par2"}, "Error in open: /nonexistent/o\n"},
        {with({"-layer", "XYZ"}), "Unknown data layer.\n"},
        {with({"-op", "x"}), "Error in parsing operator.\n"},
        {with({"-op", "1.5"}), "Error in parsing operator.\n"},
        {with({"-op", "3"}), "Unmatched parameters in par image file.\n"},
        {with({"-op", "-1,0,1,2,3"}), "Unmatched parameters in par image file.\n"},
        {with({"-op", "1,1,2"}), "Unmatched parameters in input image file.\n"},
        {with({"-op", "3,1,2,3"}), "A lower order of a polynomial is expected.\n"},
        {with({"-op", "2,1,2,3"}), "Unmatched parameters in par image file.\n"},
        {with({"-norm", "X"}), "Unknown flag of normilze.\n"},
        {{"pcalc", "-in", "pr-in", "-out", "pr-out", "-par", "pr-small"},
         "The parameter image must have 2 rows and 3 columns.\n"},
        {{"pcalc", "-in", "pr-in", "-out", "pr-out", "-par", "pr-par2", "-layer", "XZ"},
         "The parameter image must have 3 rows and 3 columns.\n"},
    };
    test::expectRefusals(cases, "pr-none");
}

// ------------------------------------------------------------------ ptable

std::unique_ptr<ramimg::ptable::PixelTable> tableOf(const std::vector<std::string> &words,
                                                    std::string *output = nullptr)
{
    std::string out;
    console::setSink([&](int channel, std::string_view text) { out += text; });
    const program::Outcome o = runProgram(words);
    console::setSink(nullptr);
    if (output)
        *output = out;
    // EXPECT rather than ASSERT, so that a failed run still goes on to read whatever table exists
    // and the caller's checks report on it.
    EXPECT_EQ(o, Succeeded) << out;
    for (std::size_t i = 0; i + 1 < words.size(); i++)
        if (words[i] == "-pt")
            return ramimg::ptable::read(words[i + 1]);
    return nullptr;
}

TEST(PtableTest, CountsAgreeWithNumpyUnique)
{
    Scratch dir;
    std::string output;
    const auto t = tableOf({"ptable", "-in", fixture("transforms/pt.tif"), "-pt", dir.path("pt.lku")}, &output);
    ASSERT_TRUE(t);
    const std::vector<std::uint8_t> vectors = test::readFile(fixture("transforms/pt_vectors.u8"));
    const std::vector<std::uint8_t> countBytes = test::readFile(fixture("transforms/pt_counts.u16"));
    // The numpy fixtures hold 3 bytes per distinct pixel vector, in numpy.unique's sorted order,
    // and one 16-bit count per vector.
    ASSERT_EQ(t->count, vectors.size() / 3);
    EXPECT_EQ(t->nb, 3u);
    EXPECT_EQ(t->bands, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(std::equal(vectors.begin(), vectors.end(), t->vectors.begin()));
    for (std::uint32_t i = 0; i < t->count; i++)
        EXPECT_EQ(t->counts[i], countBytes[2 * i] | countBytes[2 * i + 1] << 8);
    // The ratio is U / N, so 24 distinct vectors among 2000 pixels gives 0.012.
    EXPECT_NE(output.find("\nN = 2000 U = 24 Ratio =  0.012\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Time used for counting:"), std::string::npos);
    EXPECT_NE(output.find(" Miss counting: 0\n"), std::string::npos);
}

TEST(PtableTest, OrderRowsBandsNamesAndLargeCounts)
{
    Scratch dir;
    TestImages images;
    // (1, 2), (1, 3), (0, 9) in this order of pixels.
    images.make("pt-two", 1, 3, PIXEL_BYTE, {1, 1, 0, 2, 3, 9}, 2);
    auto t = tableOf({"ptable", "-in", "pt-two", "-pt", dir.path("two.lku")});
    ASSERT_TRUE(t);
    // The vectors are sorted, so (0, 9) comes first, ahead of (1, 2) and (1, 3), whatever the
    // pixel order.
    EXPECT_EQ(std::vector<std::uint8_t>(t->vectors.begin(), t->vectors.end()),
              (std::vector<std::uint8_t>{0, 9, 1, 2, 1, 3}));
    // first and last are indexed by the first band's value. Value 1 spans entries 1 to 2, and an
    // absent value such as 5 gets -1 and -2, an empty range.
    EXPECT_EQ(t->first[1], 1);
    EXPECT_EQ(t->last[1], 2);
    EXPECT_EQ(t->first[5], -1);
    EXPECT_EQ(t->last[5], -2);
    // Bands in the order given; rows SR (1-based) to ER.
    t = tableOf({"ptable", "-in", "pt-two", "-pt", dir.path("two.lku"), "-b", "2,1"});
    EXPECT_EQ(std::vector<std::uint8_t>(t->vectors.begin(), t->vectors.end()),
              (std::vector<std::uint8_t>{2, 1, 3, 1, 9, 0}));
    EXPECT_EQ(t->bands, (std::vector<std::int32_t>{1, 0}));
    std::vector<float> rows(5 * 4);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 4; x++)
            rows[std::size_t(y * 4 + x)] = float(y);
    images.make("pt-rows", 5, 4, PIXEL_BYTE, rows);
    // Each row holds its own index. Rows 2 to 4 (1-based) are rows 1 to 3, so the values are 1, 2
    // and 3, with 4 pixels each.
    t = tableOf({"ptable", "-in", "pt-rows", "-pt", dir.path("rows.lku"), "-sr", "2", "-er", "4"});
    ASSERT_EQ(t->count, 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(t->vectors.begin(), t->vectors.end()), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(t->counts[0], 4);
    // A count beyond 16 bits stays at the largest.
    images.make("pt-flat", 300, 300, PIXEL_BYTE, std::vector<float>(90000, 7));
    t = tableOf({"ptable", "-in", "pt-flat", "-pt", dir.path("flat.lku")});
    ASSERT_EQ(t->count, 1u);
    EXPECT_EQ(t->counts[0], 65535);
    // Without -pt: the input's name to its first dot, then ".lku", in the
    // input's folder whatever dots the folders have.
    std::filesystem::create_directories(dir.path("a.b"));
    // The folder name contains a dot, and so does the file name beyond its first dot, so the
    // default table must become a.b/scene.lku.
    const std::string scene = dir.path("a.b/scene.v2.lan");
    std::filesystem::copy_file(fixture("transforms/pt.tif"), scene);
    std::string out;
    console::setSink([&](int, std::string_view text) { out += text; });
    EXPECT_EQ(runProgram({"ptable", "-in", scene}), Succeeded);
    console::setSink(nullptr);
    EXPECT_TRUE(ramimg::fileExists(dir.path("a.b/scene.lku")));
}

TEST(PtableTest, Refusals)
{
    Scratch dir;
    TestImages images;
    // Short pixels and index images are refused, and pt-bytes has 2 bands, so band 3 or band 0 is
    // illegal.
    images.make("pt-short", 2, 2, PIXEL_SHORT);
    images.make("pt-index", 2, 2, PIXEL_BYTE);
    test::imageOf("pt-index")->def.nindices = 4;
    images.make("pt-bytes", 2, 2, PIXEL_BYTE, {}, 2);
    const std::string pt = dir.path("t.lku");
    const std::vector<test::Refusal> cases = {
        {{"ptable", "-pt", pt}, "Input file missing.\n"},
        {{"ptable", "-in", "/nonexistent/x", "-pt", pt}, "Error in open:/nonexistent/x\n"},
        {{"ptable", "-in", "pt-index", "-pt", pt}, "Unsupported index image.\n"},
        {{"ptable", "-in", "pt-short", "-pt", pt}, "Unsupported pixel type.\n"},
        {{"ptable", "-in", "pt-bytes", "-pt", pt, "-b", "0"}, "Illegal band number.\n"},
        {{"ptable", "-in", "pt-bytes", "-pt", pt, "-b", "1,3"}, "Illegal band number.\n"},
        {{"ptable", "-in", "pt-bytes", "-pt", "/nonexistent/t.lku"}, "Error in open: /nonexistent/t.lku\n"},
        {{"ptable", "-in", "pt-bytes", "-pt", pt, "-x", "1"}, "Error: 1 unknown param(s).\n"},
    };
    test::expectRefusals(cases, "pt-none");
    // None of the refusals leaves a table file behind.
    EXPECT_FALSE(ramimg::fileExists(pt));
    // A table that exists stays as it was when a run stops.
    test::writeText(pt, "old");
    ConsoleErrors errors;
    console::state().status = 3;
    EXPECT_EQ(runProgram({"ptable", "-in", "pt-bytes", "-pt", pt}), Failed);
    console::state().status = 0;
    EXPECT_EQ(errors.text(), "rimage ptable canceled...\n");
    // A cancelled run leaves the existing table's contents untouched.
    EXPECT_EQ(test::readFile(pt), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // The scratch folder holds only t.lku afterwards, so the cancelled run left no other file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.dir()), {}), 1);
}

}  // namespace
