// The classification programs against independent computations: the
// decision rules and the training statistics of a scene of known class
// regions (numpy, made once by tests/fixtures/classify/make_classify.py),
// and runs that are stopped from the console.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/feature.h"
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
            differ += got[i] != want[i];
            unknown += got[i] == 4;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(compared, int(got.size()) - 10);
        EXPECT_GE(unknown, c.band == 0 ? 0 : 16);  // the bright patch belongs to no class
    }
}

TEST(ClassifyTest, TrainingStatisticsAgreeWithAnIndependentComputation)
{
    Scratch dir;
    const std::string sta = dir.path("train.sta");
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
        for (std::size_t p = 0; p < analysis::packedSize(4); p++)
            EXPECT_NEAR(g.packed(p), w.packed(p), 1e-4 * std::fabs(w.packed(p)) + 1e-4);
    }
    analysis::StatsInfo info(got.privateArea());
    EXPECT_EQ(info.note(), "Created by ZOREVE");

    // The same window again pools the samples: twice the count, the same
    // mean.
    ASSERT_EQ(runProgram("gstat", {"-in", fixture("classify/scene.tif"), "-out", sta, "-mask",
                                   fixture("classify/train.tif"), "-maskid", "2", "-stat", "C2"}),
              program::Succeeded);
    Feature again = Feature::read(sta, FeatureKind::Stats);
    ASSERT_EQ(again.itemCount(), 4);
    EXPECT_EQ(again.stat(1).nPixels(), 2 * want.stat(1).nPixels());
    EXPECT_NEAR(again.stat(1).mean(2), want.stat(1).mean(2), 1e-4);
    EXPECT_NEAR(again.stat(1).cov(1, 3), want.stat(1).cov(1, 3), 1e-3);
}

// A console that asks for an abort as soon as the meter moves.
class AbortingConsole {
public:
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
    const Case cases[] = {
        {"classify", {"-in", scene, "-out", dir.path("c.bmp"), "-stat", fixture("classify/train.sta")}, dir.path("c.bmp")},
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
        EXPECT_FALSE(ramimg::fileExists(c.output));
        EXPECT_EQ(quib_getRAMImageByName(c.output.c_str()), nullptr);
    }
}

}  // namespace
