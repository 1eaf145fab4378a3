// The row window of the analysis programs: rows and columns beyond the
// image under both border rules, stepping and jumping, and the output
// description of a new image written and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "analysis/rowwindow.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/program.h"
#include "scratch.h"

namespace {

using quib::analysis::Border;
using quib::analysis::RowWindow;
using namespace quib::ramimg;

// A 4 x 3 SHORT image whose sample at (x, y) is 10 * y + x.
RAMIMG *numbered(const char *tag)
{
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", tag);
    d.imgid = IMG_MBSQ;
    d.pixel = PIXEL_SHORT;
    d.rows = 3;
    d.columns = 4;
    int status;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    for (int y = 0; y < 3; y++) {
        float row[4];
        for (int x = 0; x < 4; x++)
            row[x] = float(10 * y + x);
        storeFloatSpan(img, y, 0, 4, 0, row);
    }
    return img;
}

void release(RAMIMG *img)
{
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
}

std::vector<float> rowOf(const RowWindow &w, int dy, int from, int to)
{
    std::vector<float> v;
    for (int x = from; x <= to; x++)
        v.push_back(w.row(dy)[x]);
    return v;
}

TEST(RowWindowTest, ReplicateRepeatsEdgeRowsAndColumns)
{
    RAMIMG *img = numbered("rw-rep");
    RowWindow w(img, 0, {0, 4, 1, 1, 2, 2, Border::Replicate});
    w.moveTo(0);
    EXPECT_EQ(rowOf(w, -1, -2, 5), (std::vector<float>{0, 0, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(rowOf(w, 1, -2, 5), (std::vector<float>{10, 10, 10, 11, 12, 13, 13, 13}));
    w.moveTo(1);
    w.moveTo(2);  // stepping reads one row each time
    EXPECT_EQ(rowOf(w, -1, 0, 3), (std::vector<float>{10, 11, 12, 13}));
    EXPECT_EQ(rowOf(w, 0, 0, 3), (std::vector<float>{20, 21, 22, 23}));
    EXPECT_EQ(rowOf(w, 1, -1, 4), (std::vector<float>{20, 20, 21, 22, 23, 23}));
    release(img);
}

TEST(RowWindowTest, ZeroBorderAndJumpsAndWindowsBesideTheImage)
{
    RAMIMG *img = numbered("rw-zero");
    RowWindow w(img, 0, {2, 2, 0, 2, 1, 3, Border::Zero});
    w.moveTo(2);  // a jump fills the whole window
    EXPECT_EQ(rowOf(w, 0, -1, 4), (std::vector<float>{21, 22, 23, 0, 0, 0}));
    EXPECT_EQ(rowOf(w, 1, -1, 4), (std::vector<float>(6, 0.0f)));
    w.moveTo(0);
    EXPECT_EQ(rowOf(w, 2, -1, 1), (std::vector<float>{21, 22, 23}));

    RowWindow beside(img, 0, {6, 2, 0, 0, 1, 1, Border::Replicate});
    beside.moveTo(1);
    EXPECT_EQ(rowOf(beside, 0, -1, 2), (std::vector<float>(4, 13.0f)));
    release(img);
}

TEST(RowWindowTest, LinearBorderContinuesTheEdgesAndStepsReadOnlyNewRows)
{
    RAMIMG *img = numbered("rw-lin");
    RowWindow w(img, 0, {0, 4, 1, 2, 2, 2, Border::Linear});
    w.moveTo(0);
    // Rows beyond continue the last two: row -1 is 2 * row 0 - row 1.
    EXPECT_EQ(rowOf(w, -1, 0, 3), (std::vector<float>{-10, -9, -8, -7}));
    // Columns as well: -2, -1 left of 0, 1; 4, 5 right of 2, 3.
    EXPECT_EQ(rowOf(w, 0, -2, 5), (std::vector<float>{-2, -1, 0, 1, 2, 3, 4, 5}));
    w.moveTo(2);  // two rows down: the window keeps row 1 and 2
    EXPECT_EQ(rowOf(w, -1, 0, 3), (std::vector<float>{10, 11, 12, 13}));
    EXPECT_EQ(rowOf(w, 1, 0, 3), (std::vector<float>{30, 31, 32, 33}));
    EXPECT_EQ(rowOf(w, 2, -1, 4), (std::vector<float>{39, 40, 41, 42, 43, 44}));
    // Rows written after a row entered the window are not read again
    // while it stays.
    float row[4] = {7, 7, 7, 7};
    storeFloatSpan(img, 2, 0, 4, 0, row);
    w.moveTo(3);
    EXPECT_EQ(rowOf(w, -1, 0, 3), (std::vector<float>{20, 21, 22, 23}));
    release(img);
}

TEST(OutputDescriptionTest, NewFileKeepsTheGeoreferenceAndReadsBack)
{
    quib::test::Scratch dir;
    RAMIMG *in = numbered("od-in");
    in->def.x0 = 500000;
    in->def.y0 = 4200000;
    in->def.dx = in->def.dy = 30;
    const std::string path = dir.path("out.bsq");
    IMAGEDEF d = quib::program::outputDescription(in->def, path.c_str(), IMG_BSQ, PIXEL_FLOAT, 0, 0, 2);
    int status = 0;
    RAMIMG *out = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(out, nullptr) << quib_statusMessage(status);
    float v[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    storeFloatSpan(out, 2, 0, 4, 1, v);
    quib_closeRAMImage(out, nullptr);

    RAMIMG *back = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
    ASSERT_NE(back, nullptr) << quib_statusMessage(status);
    EXPECT_EQ(back->def.pixel, PIXEL_FLOAT);
    EXPECT_EQ(back->def.nbands, 2);
    EXPECT_EQ(back->def.rows, 3);
    EXPECT_DOUBLE_EQ(back->def.x0, 500000);
    EXPECT_DOUBLE_EQ(back->def.dx, 30);
    float r[4];
    readFloatSpan(back, 2, 0, 4, 1, r, false);
    EXPECT_EQ(std::vector<float>(r, r + 4), std::vector<float>(v, v + 4));
    quib_closeRAMImage(back, nullptr);
    release(in);
}

}  // namespace
