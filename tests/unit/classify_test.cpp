// The classification programs against independent computations: the
// decision rules and the training statistics of a scene of known class
// regions (numpy, made once by tests/fixtures/classify/make_classify.py),
// and runs that are stopped from the console.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/feature.h"
#include "ramimg/formats/ptable.h"
#include "console/console.h"
#include "fixtures.h"
#include "ramimg/fileio.h"
#include "rimage/program.h"
#include "scratch.h"
#include "tcl_env.h"

namespace {

using namespace quib;
using analysis::Feature;
using analysis::FeatureKind;
using test::ConsoleErrors;
using test::fixture;
using test::Opened;
using test::Scratch;

// Runs the classification programs classify, gisoc and gstat and compares what they write with
// fixture results. The comparisons are each decision rule against a precomputed class image,
// training statistics against a precomputed statistics file, clustering started from a pixel table
// built here, and runs stopped by a console that requests an abort. runProgram looks up a program
// by subcommand and passes the words as its arguments. samples reads a band of a written image
// back from its path, and FewVectors and AbortingConsole build the memory image, pixel table and
// console a test needs and undo them on destruction.
program::Outcome runProgram(const char *subcommand, const std::vector<std::string> &words)
{
    const program::Program *p = program::findProgram(subcommand);
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    return program::run(*p, std::string("rimage ") + subcommand, int(argv.size()), argv.data());
}

// The samples of band 0 of an image, row after row.
std::vector<float> samples(const std::string &path, int band = 0)
{
    // An image that fails to open yields an empty list.
    Opened img(path);
    std::vector<float> out;
    if (!img)
        return out;
    std::vector<float> row(std::size_t(img->def.columns));
    for (int y = 0; y < img->def.rows; y++) {
        ramimg::readFloatSpan(img.get(), y, 0, img->def.columns, band, row.data(), false);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(ClassifyTest, DecisionRulesAgreeWithAnIndependentComputation)
{
    Scratch dir;
    struct Case {
        const char *rule;
        const char *threshold;
        int band;  // of expected.tif
    };
    // Each rule runs at its threshold, and its result is compared with its own band of
    // expected.tif.
    const Case cases[] = {
        {"EUCLIDEAN", "10", 0}, {"P", "10", 1}, {"MAHA", "10", 2}, {"B", "10", 3}, {"E", "3", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.threshold);
        const std::string out = dir.path(std::string("class_") + c.rule + c.threshold + ".bsq");
        ConsoleErrors errors;
        ASSERT_EQ(runProgram("classify", {"-in", fixture("classify/scene.tif"), "-out", out, "-stat",
                                          fixture("classify/train.sta"), "-o", c.rule, "-tshd", c.threshold,
                                          "-imgid", "1"}),
                  program::Succeeded)
            << errors.text();
        const std::vector<float> got = samples(out), want = samples(fixture("classify/expected.tif"), c.band);
        ASSERT_EQ(got.size(), want.size());
        int compared = 0, differ = 0, unknown = 0;
        for (std::size_t i = 0; i < got.size(); i++) {
            if (want[i] == 255)
                continue;  // too close to call in single precision
            compared++;
            // differ counts disagreements; unknown counts pixels given class 4, the value no
            // trained class takes here.
            differ += got[i] != want[i];
            unknown += got[i] == 4;
        }
        EXPECT_EQ(differ, 0);
        // At most 9 pixels may be skipped as too close to call.
        EXPECT_GT(compared, int(got.size()) - 10);
        // The rule of band 0 need not leave any pixel unknown, while every other rule must leave
        // at least 16.
        EXPECT_GE(unknown, c.band == 0 ? 0 : 16);  // the bright patch belongs to no class
    }
}

TEST(ClassifyTest, TrainingStatisticsAgreeWithAnIndependentComputation)
{
    Scratch dir;
    const std::string sta = dir.path("train.sta");
    // Each mask id from 1 to 4 adds one item, named c1 to c4, to the same statistics file.
    for (int k = 1; k <= 4; k++) {
        ConsoleErrors errors;
        ASSERT_EQ(runProgram("gstat", {"-in", fixture("classify/scene.tif"), "-out", sta, "-mask",
                                       fixture("classify/train.tif"), "-maskid", std::to_string(k), "-stat",
                                       "c" + std::to_string(k)}),
                  program::Succeeded)
            << errors.text();
    }
    Feature got = Feature::read(sta, FeatureKind::Stats);
    Feature want = Feature::read(fixture("classify/train.sta"), FeatureKind::Stats);
    ASSERT_TRUE(got);
    ASSERT_TRUE(want);
    // Four runs give four items, whose ids are 0 to 3 in the order they were made.
    ASSERT_EQ(got.itemCount(), 4);
    EXPECT_EQ(got.bands(), want.bands());
    EXPECT_EQ(got.itemSize(), want.itemSize());
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        analysis::StatItem g = got.stat(k), w = want.stat(k);
        EXPECT_EQ(g.name(), w.name());
        EXPECT_EQ(g.id(), k);
        EXPECT_EQ(g.nPixels(), w.nPixels());
        EXPECT_EQ(g.note().size(), 24u);  // the calendar text
        for (int b = 0; b < 4; b++)
            EXPECT_NEAR(g.mean(b), w.mean(b), 1e-4);
        // The tolerance is relative to the expected value, with an absolute floor of 1e-4.
        for (std::size_t p = 0; p < analysis::packedSize(4); p++)
            EXPECT_NEAR(g.packed(p), w.packed(p), 1e-4 * std::fabs(w.packed(p)) + 1e-4);
    }
    // The note checked here is read from the file's private area.
    analysis::StatsInfo info(got.privateArea());
    EXPECT_EQ(info.note(), "Created by ZOREVE");

    // The same window again pools the samples: twice the count, the same
    // mean.
    ASSERT_EQ(runProgram("gstat", {"-in", fixture("classify/scene.tif"), "-out", sta, "-mask",
                                   fixture("classify/train.tif"), "-maskid", "2", "-stat", "C2"}),
              program::Succeeded);
    Feature again = Feature::read(sta, FeatureKind::Stats);
    ASSERT_EQ(again.itemCount(), 4);
    // Mask 2 run again under the name C2 lands on item 1 and does not add a fifth item, so c2 is
    // matched despite the case, and the new samples pool into it.
    EXPECT_EQ(again.stat(1).nPixels(), 2 * want.stat(1).nPixels());
    EXPECT_NEAR(again.stat(1).mean(2), want.stat(1).mean(2), 1e-4);
    EXPECT_NEAR(again.stat(1).cov(1, 3), want.stat(1).cov(1, 3), 1e-3);
}

// A memory image of three bands whose pixels take a few vectors around
// three centres, and the pixel table of its pixels.
struct FewVectors {
    // Builds a 30 by 40 byte image of three bands in which each pixel takes the centre chosen by
    // its position, with only the band of that centre's index shifted by -2 to 2. It then writes a
    // pixel table of every distinct vector and its count to tableFile, under the given band list.
    FewVectors(const char *tag, const std::string &tableFile, std::vector<std::int32_t> tableBands = {0, 1, 2})
    {
        IMAGEDEF d = test::newImageDef(tag, IMG_MBSQ, PIXEL_BYTE, 3, 30, 40);
        int status = 0;
        img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        const int centres[3][3] = {{40, 200, 90}, {180, 60, 70}, {120, 130, 220}};
        std::map<std::vector<std::uint8_t>, int> seen;
        for (int y = 0; y < 30; y++) {
            float row[3][40];
            for (int x = 0; x < 40; x++) {
                // Centres change every 14 columns and every 11 rows; x = 20, y = 15 gives (1 + 1)
                // % 3 = 2, and wobble (140 + 45) % 5 - 2 = -2.
                const int c = (x / 14 + y / 11) % 3, wobble = (x * 7 + y * 3) % 5 - 2;
                centre.push_back(c);
                std::vector<std::uint8_t> v(3);
                for (int b = 0; b < 3; b++) {
                    v[std::size_t(b)] = std::uint8_t(centres[c][b] + (b == c ? wobble : 0));
                    row[b][x] = v[std::size_t(b)];
                }
                // The map counts each distinct vector and keeps the vectors sorted, which fixes
                // their order in the table.
                seen[v]++;
            }
            for (int b = 0; b < 3; b++)
                ramimg::storeFloatSpan(img, y, 0, 40, b, row[b]);
        }
        auto t = ramimg::ptable::create(std::uint32_t(seen.size()), tableBands);
        t->count = std::uint32_t(seen.size());
        // Vectors are copied three bytes each, in map order, with their pixel counts beside them.
        std::uint32_t i = 0;
        for (const auto &[v, n] : seen) {
            std::copy(v.begin(), v.end(), t->vectors.begin() + std::ptrdiff_t(i * 3));
            // Counts are stored in 16 bits; 1200 pixels in all cannot overflow them.
            t->counts[i++] = std::uint16_t(n);
        }
        // The index is rebuilt from the filled vectors before the table is written.
        ramimg::ptable::rebuildIndex(*t);
        ramimg::Fd fd(::open(tableFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ramimg::ptable::write(*t, fd.get());
    }
    ~FewVectors()
    {
        // resident is cleared before the close, as TestImages does.
        img->resident = 0;
        quib_closeRAMImage(img, nullptr);
    }
    RAMIMG *img = nullptr;
    std::vector<int> centre;  // of every pixel, row after row
};

TEST(ClassifyTest, ClusteringStartsFromAPixelTable)
{
    Scratch dir;
    const std::string table = dir.path("few.ptb");
    FewVectors few("few", table);
    struct Case {
        const char *start;
        const char *message;
    };
    // Each start method must announce itself in the first line printed.
    const Case cases[] = {{"POP", "Initiate classes with popular pixels.\n"},
                          {"EQ", "Initiate classes with equal number of pixels.\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        const std::string out = dir.path(std::string(c.start) + ".bsq"), ftr = dir.path(std::string(c.start) + ".ftr");
        std::string printed;
        // Every channel is captured, so both the start message and any failure text are seen.
        console::setSink([&](int, std::string_view text) { printed += text; });
        ASSERT_EQ(runProgram("gisoc", {"-in", "few", "-out", out, "-imgid", "1", "-pt", table, "-ini", c.start, "-nc",
                                       "3", "-f", ftr}),
                  program::Succeeded)
            << printed;
        console::setSink(nullptr);
        EXPECT_EQ(printed.rfind(c.message, 0), 0u) << printed;
        Feature f = Feature::read(ftr, FeatureKind::Iso);
        ASSERT_TRUE(f);
        ASSERT_EQ(f.itemCount(), 3);
        // The classes are the three centres, and the file counts them.
        std::vector<int> counts(3, 0), centreOf(3, -1);
        const std::vector<float> classes = samples(out);
        // Every pixel of a class must come from one centre: the first pixel seen in a class fixes
        // that centre, and the rest must match it.
        for (std::size_t i = 0; i < classes.size(); i++) {
            ASSERT_LT(classes[i], 3.0f);
            const std::size_t k = std::size_t(classes[i]);
            counts[k]++;
            if (centreOf[k] < 0)
                centreOf[k] = few.centre[i];
            EXPECT_EQ(centreOf[k], few.centre[i]);
        }
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(f.iso(k).samples(), counts[std::size_t(k)]);
    }

    const std::string other = dir.path("other.ptb");
    // The same pixels with bands listed as 0, 2, 1 give a table whose band list does not match the
    // run's, which gisoc refuses with the message below.
    FewVectors wrongBands("other", other, {0, 2, 1});
    ConsoleErrors errors;
    EXPECT_EQ(runProgram("gisoc", {"-in", "other", "-out", dir.path("x.bsq"), "-imgid", "1", "-pt", other}),
              program::Failed);
    EXPECT_EQ(errors.text(), "The pixel table's bands differ from the bands of the run.\n");
}

// A console that asks for an abort as soon as the meter moves.
class AbortingConsole {
public:
    // Makes a fresh interpreter the console while saving the previous state, and sets a meter step
    // so the meter is used. It defines meter.set to set status 3, which polling treats as an abort
    // request.
    AbortingConsole()
    {
        interp_ = test::newInterp(false);
        saved_ = console::state();
        previous_ = console::setInterp(interp_);
        console::state().meterStep = 0.05f;
        Tcl_CreateObjCommand(
            interp_, "meter.set",
            [](ClientData, Tcl_Interp *, int, Tcl_Obj *const[]) {
                console::state().status = 3;
                return TCL_OK;
            },
            nullptr, nullptr);
    }
    ~AbortingConsole()
    {
        console::setSink(nullptr);
        console::setInterp(previous_);
        // The interpreter is kept across restoring the saved state, since setInterp has just put
        // the previous one back.
        Tcl_Interp *keep = console::state().interp;
        console::state() = saved_;
        console::state().interp = keep;
        Tcl_DeleteInterp(interp_);
    }

private:
    Tcl_Interp *interp_ = nullptr;
    Tcl_Interp *previous_ = nullptr;
    console::State saved_;
};

TEST(ClassifyTest, AbortedRunsStopAndLeaveNoClassImage)
{
    Scratch dir;
    struct Case {
        const char *program;
        std::vector<std::string> words;
        std::string output;
    };
    const std::string scene = fixture("classify/scene.tif");
    // Two classify rules, gisoc and gstat must each stop at the first meter move.
    const Case cases[] = {
        {"classify",
         {"-in", scene, "-out", dir.path("c.bmp"), "-stat", fixture("classify/train.sta")},
         dir.path("c.bmp")},
        {"classify", {"-in", scene, "-out", dir.path("b.bmp"), "-stat", fixture("classify/train.sta"), "-o", "B"},
         dir.path("b.bmp")},
        {"gisoc", {"-in", scene, "-out", dir.path("g.bsq"), "-imgid", "1", "-f", dir.path("g.ftr")}, dir.path("g.bsq")},
        {"gstat", {"-in", scene, "-out", dir.path("s.sta"), "-stat", "all"}, dir.path("s.sta")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        AbortingConsole console;
        ConsoleErrors errors;
        EXPECT_EQ(runProgram(c.program, c.words), program::Failed);
        EXPECT_NE(errors.text().find(std::string("rimage ") + c.program + " canceled...\n"), std::string::npos)
            << errors.text();
        // Neither a file nor a memory image may remain under the output name.
        EXPECT_FALSE(ramimg::fileExists(c.output));
        EXPECT_EQ(quib_getRAMImageByName(c.output.c_str()), nullptr);
    }
}

}  // namespace
