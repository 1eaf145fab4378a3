// GCP lists: the least-squares solver, fits that fail and fits that must
// keep their digits, text records, the parameter and object files (against
// bytes packed by the fixture script), and the console editor driven by
// scripted input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "analysis/gcp.h"
#include "analysis/gcpedit.h"
#include "analysis/lsq.h"
#include "fixtures.h"
#include "frame/text.h"
#include "scratch.h"

namespace {

using namespace quib::analysis;
using quib::test::ConsoleErrors;
using quib::test::fixture;
using quib::test::readFile;
using quib::test::Scratch;
using quib::test::writeFile;

// Builds a record from its six values and leaves every other field of GcpRecord at its default.
// Points are selected unless the caller passes false, so they enter a fit by default.
GcpRecord record(int id, double x, double y, double u, double v, bool selected = true)
{
    GcpRecord r;
    r.id = id;
    r.x = x;
    r.y = y;
    r.u = u;
    r.v = v;
    r.selected = selected;
    return r;
}

TEST(LeastSquaresTest, SolvesOverdeterminedSystemsAndRefusesDependentColumns)
{
    // y = 2 + 3 t - t^2 sampled without noise: the solution is exact.
    std::vector<double> a;
    std::vector<std::vector<double>> rhs(1);
    // Each sample adds one row-major row (1, t, t²) to the 6×3 matrix a. It also adds the exact
    // value of 2 + 3t − t² to the single right-hand side. For t = 3 that row is (1, 3, 9) with
    // value 2 + 9 − 9 = 2.
    for (double t : {-2.0, -1.0, 0.0, 0.5, 1.0, 3.0}) {
        a.insert(a.end(), {1.0, t, t * t});
        rhs[0].push_back(2 + 3 * t - t * t);
    }
    // The arguments are the matrix, its row count, its column count and the right-hand sides.
    // leastSquares overwrites each right-hand side with the solution, so rhs[0] then holds the
    // three coefficients.
    ASSERT_TRUE(leastSquares(a, 6, 3, rhs));
    EXPECT_NEAR(rhs[0][0], 2.0, 1e-13);
    EXPECT_NEAR(rhs[0][1], 3.0, 1e-13);
    EXPECT_NEAR(rhs[0][2], -1.0, 1e-13);

    // The third column is the sum of the first two.
    std::vector<double> b = {1, 0, 1, 0, 1, 1, 1, 1, 2, 1, 2, 3};
    // The four rows of b are (1,0,1), (0,1,1), (1,1,2) and (1,2,3), with one right-hand side of
    // four values. The matrix has rank 2 with three unknowns, so no unique solution exists and the
    // call must return false.
    std::vector<std::vector<double>> r2{{1, 2, 3, 4}};
    EXPECT_FALSE(leastSquares(b, 4, 3, r2));
}

// An order-2 mapping with UTM offsets on both sides.
void utmMapping(double x, double y, double &u, double &v)
{
    // a and b are the offsets from (600000, 4100000) divided by 1e4, so the quadratic terms stay a
    // few metres in size. At x = 615000, a = 1.5, and 3.5·a² adds 7.875 m to u.
    const double a = (x - 600000) / 1e4, b = (y - 4100000) / 1e4;
    // The mapping has a large linear part plus small quadratic and cross terms. An order-2 fit can
    // reproduce it exactly only if no digits are lost to the six-figure offsets.
    u = 612345.678 + 0.999 * (x - 600000) + 0.04 * (y - 4100000) + 3.5 * a * a - 1.25 * a * b;
    v = 4087654.321 - 0.04 * (x - 600000) + 0.999 * (y - 4100000) + 2.0 * b * b + 0.75 * a * b;
}

TEST(GcpFitTest, ExactPointsKeepTheirDigitsAndCheckPointsKeepTheirResiduals)
{
    ConsoleErrors errors;
    GcpList list;
    // Six points, and the fitted mapping has six terms (checked below). The fit is therefore exact
    // at every selected point.
    const double pts[][2] = {{585000, 4085000}, {615000, 4086000}, {600000, 4100000},
                             {588000, 4113000}, {612000, 4114000}, {603000, 4092000}};
    int id = 1;
    for (const auto &p : pts) {
        double u, v;
        utmMapping(p[0], p[1], u, v);
        list.add(record(id++, p[0], p[1], u, v));
    }
    // A check point 2.5 m and -1.5 m off the mapping, left out of the fit.
    double cu, cv;
    utmMapping(595000, 4105000, cu, cv);
    // The check point gets id 7 and selected = false. Its target is moved off the true mapping by
    // +2.5 in u and −1.5 in v.
    list.add(record(id, 595000, 4105000, cu + 2.5, cv - 1.5, false));

    ASSERT_EQ(list.fit(2), FitStatus::Fitted);
    const Mapping &m = *list.mapping();
    EXPECT_EQ(m.terms(), 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        // Six points against six terms leave no freedom, so every selected residual must vanish to
        // within rounding.
        EXPECT_LT(std::fabs(list.records()[std::size_t(i)].dx), 1e-6);
        EXPECT_LT(std::fabs(list.records()[std::size_t(i)].dy), 1e-6);
    }
    // Residuals are the record's target minus the mapped value, so the +2.5 / −1.5 shift shows up
    // unchanged in dx and dy.
    EXPECT_NEAR(list.records()[6].dx, 2.5, 1e-6);
    EXPECT_NEAR(list.records()[6].dy, -1.5, 1e-6);
    // The check point's residuals enter the sums, divided by the 6 selected.
    EXPECT_NEAR(m.rmsU, 2.5 / std::sqrt(6.0), 1e-7);
    EXPECT_NEAR(m.rmsV, 1.5 / std::sqrt(6.0), 1e-7);
    // Total RMS combines both axes over the same divisor: √((6.25 + 2.25)/6) = √(8.5/6) ≈ 1.190.
    EXPECT_NEAR(m.rmsTotal, std::sqrt((2.5 * 2.5 + 1.5 * 1.5) / 6.0), 1e-7);
    // Between the points the mapping is the order-2 one to the millimetre's
    // millionth: no digit of the six-figure eastings is lost.
    double u, v, eu, ev;
    // The evaluation point is none of the GCPs. A match here shows the polynomial, and not just
    // its values at the points, equals utmMapping.
    m.evaluate(601234.5, 4098765.25, u, v);
    utmMapping(601234.5, 4098765.25, eu, ev);
    EXPECT_NEAR(u, eu, 1e-6);
    EXPECT_NEAR(v, ev, 1e-6);
    EXPECT_EQ(errors.text(), "");
}

TEST(GcpFitTest, FailedFitsSayWhyAndKeepThePreviousMapping)
{
    // Each case gives its points, the order to fit, the expected status and the exact console
    // message that fit prints.
    struct Case {
        const char *what;
        std::vector<std::array<double, 2>> points;
        int order;
        FitStatus status;
        const char *message;
    };
    const Case cases[] = {
        {"two points for order 1", {{0, 0}, {1, 0}}, 1, FitStatus::TooFew, "Not enough GCPs !\n"},
        {"three for bilinear", {{0, 0}, {1, 0}, {0, 1}}, 0, FitStatus::TooFew, "Not enough GCPs !\n"},
        {"collinear", {{500000, 4100000}, {500010, 4100020}, {500020, 4100040}, {500035, 4100070}}, 1,
         FitStatus::Degenerate,
         "The selected GCPs are collinear or repeated: they do not fix a polynomial of order 1.\n"},
        {"repeated", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 0}}, 2, FitStatus::Degenerate,
         "The selected GCPs are collinear or repeated: they do not fix a polynomial of order 2.\n"},
        {"order 4", {{0, 0}, {1, 0}, {0, 1}}, 4, FitStatus::BadOrder,
         "Invalid polynomial order 4: 0 (bilinear) to 3.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleErrors errors;
        GcpList list;
        // A good order-1 fit on three other points comes first.
        list.add(record(100, 10, 10, 1, 2));
        list.add(record(101, 20, 10, 3, 2));
        list.add(record(102, 10, 30, 1, 7));
        // A successful order-1 fit on three unrelated points sets a mapping. Each failing fit
        // below is then checked against it.
        ASSERT_EQ(list.fit(1), FitStatus::Fitted);
        const Mapping before = *list.mapping();
        // Deselecting the three baseline records leaves only the case's points in the next fit.
        for (int i = 0; i < 3; i++)
            list.setSelected(i, false);
        int id = 1;
        for (const auto &p : c.points)
            list.add(record(id++, p[0], p[1], p[0] * 2 + 1, p[1] - 3));
        // The cases cover each refusal. Order 1 needs three points and order 0 needs four, so two
        // and three points are too few. Four points along one line, and five distinct points for
        // order 2's six terms, are degenerate. Order 4 lies outside 0 to 3.
        EXPECT_EQ(list.fit(c.order), c.status);
        EXPECT_EQ(errors.text(), c.message);
        // A failed fit must not clear or replace the mapping. Its u polynomial and order stay
        // those of the baseline fit.
        ASSERT_TRUE(list.mapping());
        EXPECT_EQ(list.mapping()->uPoly, before.uPoly);
        EXPECT_EQ(list.mapping()->order, 1);
    }
}

TEST(GcpListTest, TextRecordsAreCheckedAndTheListHoldsThreeHundred)
{
    struct Case {
        const char *text;
        bool added;
        const char *message;
    };
    // The second word is the id, as find shows below. Words after the sixth are ignored. Records
    // are refused when they have only five numbers, a non-number, a NaN or id 0, and the text is
    // echoed after "Invalid record:".
    const Case cases[] = {
        {"1 7 10.5 20 30 40", true, ""},
        {"0 8 1 2 3 4 trailing words", true, ""},
        {"1 9 10 20 30", false, "Invalid record:\n1 9 10 20 30\n"},
        {"1 x 10 20 30 40", false, "Invalid record:\n1 x 10 20 30 40\n"},
        {"1 9 nan 20 30 40", false, "Invalid record:\n1 9 nan 20 30 40\n"},
        {"1 0 10 20 30 40", false, "Invalid record:\n1 0 10 20 30 40\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ConsoleErrors errors;
        GcpList list;
        EXPECT_EQ(list.addText(c.text), c.added);
        EXPECT_EQ(errors.text(), c.message);
        EXPECT_EQ(list.count(), c.added ? 1 : 0);
    }
    ConsoleErrors errors;
    GcpList list;
    // Fills the list to kMaxGcps with ids 1 upward. The count check below shows this is 300.
    for (int i = 1; i <= kMaxGcps; i++)
        ASSERT_TRUE(list.addText("1 " + std::to_string(i) + " 1 2 3 4"));
    // Once the list is full, a record is refused with the overflow message, and the count stays
    // 300.
    EXPECT_FALSE(list.addText("1 301 1 2 3 4"));
    EXPECT_EQ(list.count(), 300);
    EXPECT_EQ(errors.text(), "GCP number overflow.\n");
    // find returns the index, not the id. Id 150 sits at index 149.
    EXPECT_EQ(list.find(150), 149);
    EXPECT_TRUE(list.remove(0));
    // Removing index 0 shifts every later record down one place, so id 150 moves to index 148.
    EXPECT_EQ(list.find(150), 148);
    // Only 299 records are left, so index 299 is past the end and remove returns false.
    EXPECT_FALSE(list.remove(299));
}

TEST(ParameterFileTest, ReadsAndWritesTheFixtureByteForByte)
{
    Scratch scratch;
    ConsoleErrors errors;
    const std::string path = fixture("gcp/order2.grd");
    // loadParameters returns an empty result on failure. It sends the reason to the console, as
    // the next test shows.
    auto m = loadParameters(path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->order, 2);
    EXPECT_EQ(m->terms(), 6);
    EXPECT_EQ(m->xm, 27.5);
    EXPECT_EQ(m->um, 31.3);
    EXPECT_EQ(m->uPoly[0], 31.1);
    EXPECT_EQ(m->vPoly[2], 1.35);
    // parameterBytes must reproduce every byte of the fixture. This checks that the in-memory
    // mapping keeps all the file's fields.
    EXPECT_EQ(parameterBytes(*m), readFile(path));
    // Saving writes the same bytes as parameterBytes, so the copy must equal the fixture.
    ASSERT_TRUE(saveParameters(*m, scratch.path("copy.grd")));
    EXPECT_EQ(readFile(scratch.path("copy.grd")), readFile(path));
    // Order 1: 48 + 48 bytes.
    auto m1 = loadParameters(fixture("gcp/overlay1.grd"));
    ASSERT_TRUE(m1);
    EXPECT_EQ(parameterBytes(*m1).size(), 96u);
    EXPECT_EQ(errors.text(), "");
}

TEST(ParameterFileTest, LyingFilesAreRefusedWithTheirMessage)
{
    Scratch scratch;
    const std::vector<std::uint8_t> good = readFile(fixture("gcp/order2.grd"));
    // Copies the good file and overwrites bytes starting at offset at. The patch must fit inside
    // the file.
    auto changed = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    // The raw bytes of a NaN double, in host byte order. They stand in for a coefficient that is
    // not a number.
    const double nan = std::nan("");
    std::vector<std::uint8_t> nanBytes(8);
    std::memcpy(nanBytes.data(), &nan, 8);
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        const char *message;
    };
    // Each case shows where the loader looks. Fewer than 41 bytes gives a read error. Changing the
    // magic at offset 0 is refused. A term count at 40 that differs from order 2's six, or an
    // absurd one, is refused, as is order 7 at 44. A file one double short gives a read error, and
    // a NaN coefficient at 56 is refused.
    const Case cases[] = {
        {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "%s read error.\n"},
        {"magic", changed(0, {'G', 'E', 'O'}), "%s is not a georectification parameter file.\n"},
        {"terms of another order", changed(40, {10, 0, 0, 0}), "%s is not a georectification parameter file.\n"},
        {"huge term count", changed(40, {0xff, 0xff, 0xff, 0x7f}), "%s is not a georectification parameter file.\n"},
        {"order 7", changed(44, {7, 0, 0, 0}), "%s is not a georectification parameter file.\n"},
        {"short body", std::vector<std::uint8_t>(good.begin(), good.end() - 8), "%s read error.\n"},
        {"not a number", changed(56, nanBytes), "%s is not a georectification parameter file.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.path("bad.grd");
        writeFile(path, c.bytes);
        ConsoleErrors errors;
        EXPECT_FALSE(loadParameters(path));
        // The expected messages are format strings. The bad file's path is spliced in with
        // quib::format, as the loader does.
        EXPECT_EQ(errors.text(), quib::format(c.message, path.c_str()));
    }
    ConsoleErrors errors;
    EXPECT_FALSE(loadParameters(scratch.path("none.grd")));
    // A missing file gives the path followed by " open error.".
    EXPECT_EQ(errors.text(), scratch.path("none.grd") + " open error.\n");
}

TEST(GcpObjectFileTest, SavesLoadsAndRefitsAndRefusesLyingCounts)
{
    Scratch scratch;
    ConsoleErrors errors;
    GcpList list;
    // Five records, the third of them unselected. Order 1 then fits on the four selected points.
    list.add(record(1, 0, 0, 10, 20));
    list.add(record(2, 1, 0, 12, 21));
    list.add(record(3, 0, 1, 11, 23, false));
    list.add(record(4, 1, 1, 13, 24.5));
    list.add(record(5, 2, 1, 15, 25));
    ASSERT_EQ(list.fit(1), FitStatus::Fitted);
    const std::string path = scratch.path("list.gcp");
    // The last argument false writes every record; with true only selected ones are written, as
    // the sel.gcp check shows.
    ASSERT_TRUE(saveGcpObject(list, path, false));
    const std::vector<std::uint8_t> bytes = readFile(path);
    // The file has an 18-byte header (6-byte magic plus three 4-byte integers) and then 48 bytes
    // per record: 18 + 5·48 = 258.
    ASSERT_EQ(bytes.size(), 18u + 5 * 48);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GCPOBJ");
    // The integers are little-endian: count at offset 6, order at 10 and term count at 14. Their
    // low bytes here are 5, 1 and 3.
    EXPECT_EQ(bytes[6], 5);   // count
    EXPECT_EQ(bytes[10], 1);  // order
    EXPECT_EQ(bytes[14], 3);  // terms

    auto loaded = loadGcpObject(path);
    ASSERT_TRUE(loaded);
    // A list just loaded from a file counts as unmodified.
    EXPECT_FALSE(loaded->modified());
    ASSERT_EQ(loaded->count(), 5);
    EXPECT_EQ(loaded->records()[2].selected, 0);
    EXPECT_EQ(loaded->records()[3].v, 24.5);
    ASSERT_TRUE(loaded->mapping());
    // The loaded list carries a mapping equal to the saved one. The "mapping the records cannot
    // carry" case below shows the loader fits the stored order to the records again.
    EXPECT_EQ(loaded->mapping()->uPoly, list.mapping()->uPoly);
    // Selected records only.
    ASSERT_TRUE(saveGcpObject(list, scratch.path("sel.gcp"), true));
    // Only the four selected records were written, so the loaded list has four.
    EXPECT_EQ(loadGcpObject(scratch.path("sel.gcp"))->count(), 4);
    EXPECT_EQ(errors.text(), "");

    struct Case {
        const char *what;
        std::size_t at;
        std::vector<std::uint8_t> patch;
        std::size_t keep;
        const char *message;
    };
    // Offsets match the header layout. 0x2d + 1·256 = 301 exceeds the 300-record limit, and
    // 0xffffffff is −1. A count of 9 asks for more records than the file holds. Three terms are
    // the only count accepted for order 1. Order 3 with 10 terms on four selected points fails
    // with fit's own "Not enough GCPs !".
    const Case cases[] = {
        {"301 records", 6, {0x2d, 1, 0, 0}, bytes.size(), "%s is not a GCP object file.\n"},
        {"negative count", 6, {0xff, 0xff, 0xff, 0xff}, bytes.size(), "%s is not a GCP object file.\n"},
        {"more records than bytes", 6, {9, 0, 0, 0}, bytes.size(), "%s read error.\n"},
        {"terms of another order", 14, {6, 0, 0, 0}, bytes.size(), "%s is not a GCP object file.\n"},
        {"a mapping the records cannot carry", 10, {3, 0, 0, 0, 10, 0, 0, 0}, bytes.size(), "Not enough GCPs !\n"},
        {"magic", 0, {'X'}, bytes.size(), "%s is not a GCP object file.\n"},
        {"cut short", 0, {}, 10, "%s read error.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the first keep bytes and then applies the patch. "cut short" keeps 10 bytes and
        // patches nothing.
        std::vector<std::uint8_t> b(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.keep));
        std::copy(c.patch.begin(), c.patch.end(), b.begin() + std::ptrdiff_t(c.at));
        const std::string bad = scratch.path("bad.gcp");
        writeFile(bad, b);
        ConsoleErrors e;
        EXPECT_FALSE(loadGcpObject(bad));
        EXPECT_EQ(e.text(), quib::format(c.message, bad.c_str()));
    }
}

// The editor run over scripted lines, with everything it shows.
std::string runEditor(GcpList &list, std::deque<std::string> lines)
{
    // Collects everything the console prints together with the echoed input, in order.
    std::string shown;
    // Every console write, whatever its first argument, is appended to shown.
    quib::console::setSink([&](int, std::string_view text) { shown += text; });
    // editGcps asks the callback for each line. Returning false, when the script is used up, tells
    // the editor the input has ended.
    editGcps(list, [&](std::string &line) {
        if (lines.empty())
            return false;
        line = lines.front();
        lines.pop_front();
        // Echoing each line after the prompt makes the transcript read like a terminal session,
        // which the expected dialogue relies on.
        shown += line + "\n";
        return true;
    });
    // The sink captures shown by reference, and shown does not outlive this function. It must be
    // cleared before returning.
    quib::console::setSink(nullptr);
    return shown;
}

TEST(GcpEditorTest, ScriptedSessionEntersFitsAndSaves)
{
    Scratch scratch;
    // The editor's file names are relative. Moving into the scratch directory puts gcps.txt,
    // map.grd and gridgcp.txt there, and the old directory is restored right after.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(scratch.dir());
    GcpList list;
    // The add entries show the input forms: point coordinates may be separated by spaces or commas
    // and wrapped in parentheses. "oops" brings the ID prompt back without adding, and 0 ends add.
    // Four records result.
    const std::string shown = runEditor(list, {
        "add", "1", "0 0", "10 20", "2", "(1,0)", "12,21", "3", "0 1", "11 23", "4", "1 1", "13 24.5",
        "5", "oops", "0",
        "fit 1", "calc 2 2", "unselect 4", "fit 1", "list", "select all", "delete 3", "list",
        "write gcps.txt", "param map.grd", "grid 2 3", "frobnicate", "quit", "list"});
    std::filesystem::current_path(cwd);

    // The dialogue of the entries, word for word.
    const std::string dialogue =
        "\nCML> add\n"
        "\nID Number (ID# <= 0 for quit) ? 1\n\n(X1,Y1)? 0 0\n\n(X2,Y2)? 10 20\n"
        "\nID Number (ID# <= 0 for quit) ? 2\n\n(X1,Y1)? (1,0)\n\n(X2,Y2)? 12,21\n"
        "\nID Number (ID# <= 0 for quit) ? 3\n\n(X1,Y1)? 0 1\n\n(X2,Y2)? 11 23\n"
        "\nID Number (ID# <= 0 for quit) ? 4\n\n(X1,Y1)? 1 1\n\n(X2,Y2)? 13 24.5\n"
        "\nID Number (ID# <= 0 for quit) ? 5\n\n(X1,Y1)? oops\nTwo numbers are needed.\n"
        "\nID Number (ID# <= 0 for quit) ? 0\n"
        "\nCML> fit 1\n"
        "Order 1, 3 terms\n"
        "X2:   1.1500000E+01   2.0000000E+00   1.0000000E+00\n"
        "Y2:   2.2125000E+01   1.2500000E+00   3.2500000E+00\n";
    // The fitted constants are the values at the points' mean (0.5, 0.5). For u = 10 + 2x + y, the
    // constant is 10 + 1 + 0.5 = 11.5. For v, the least-squares slopes are 1.25 and 3.25, and the
    // mean of 20, 21, 23 and 24.5 is 22.125.
    EXPECT_EQ(shown.substr(0, dialogue.size()), dialogue);
    // calc 2 2 evaluates the first fit 1.5 from the mean on each axis: u = 11.5 + 2·1.5 + 1.5 = 16
    // and v = 22.125 + (1.25 + 3.25)·1.5 = 28.875. After point 4 is unselected, the refit is v =
    // 20 + x + 3y, which predicts 24 at (1, 1). That leaves a 0.5 residual, and RMS v = √(0.25/3)
    // ≈ 0.289 over the three selected points.
    for (const char *part : {
             "\nCML> calc 2 2\n16.000000 28.875000\n",
             // Point 4 left out: its residual stays and enters the RMS.
             "      4        1.000        1.000       13.000       24.500     0.000     0.500\n"
             "Order 1  RMS u 0.000 v 0.289 total 0.289\n\nCML> select all\n",
             "\nCML> delete 3\n\nCML> list\n"
             "     ID           X1           Y1           X2           Y2        DX        DY\n"
             "*     1        0.000        0.000       10.000       20.000     0.000     0.000\n"
             "*     2        1.000        0.000       12.000       21.000     0.000     0.000\n"
             "*     4        1.000        1.000       13.000       24.500     0.000     0.500\n",
             "\nCML> write gcps.txt\n\nCML> param map.grd\n\nCML> grid 2 3\n6 GCPs written to gridgcp.txt\n",
             "\nCML> frobnicate\nUnknown command: frobnicate (help lists the commands)\n\nCML> quit\n"})
        EXPECT_NE(shown.find(part), std::string::npos) << part;
    // Nothing is read after quit.
    const std::string last = "\nCML> quit\n";
    // The transcript must end with the quit prompt. This shows the trailing "list" was never asked
    // for.
    ASSERT_GE(shown.size(), last.size());
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
    // "delete 3" removed id 3, as the listing shows, leaving ids 1, 2 and 4.
    EXPECT_EQ(list.count(), 3);
    const std::vector<std::uint8_t> text = readFile(scratch.path("gcps.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "    1        0.000        0.000       10.000       20.000\n"
              "    2        1.000        0.000       12.000       21.000\n"
              "    4        1.000        1.000       13.000       24.500\n");
    // An order-1 parameter file has the same 96-byte size as the order-1 fixture.
    EXPECT_EQ(readFile(scratch.path("map.grd")).size(), 96u);
    const std::vector<std::uint8_t> grid = readFile(scratch.path("gridgcp.txt"));
    // grid 2 3 spans the remaining points' x from 0 to 1 in two columns and y from 0 to 1 in three
    // rows. It maps each grid point through the current fit u = 10 + 2x + y, v = 20 + x + 3y; for
    // example (1, 0.5) gives (12.5, 22.5).
    EXPECT_EQ(std::string(grid.begin(), grid.end()),
              "    1        0.000        0.000       10.000       20.000\n"
              "    2        1.000        0.000       12.000       21.000\n"
              "    3        0.000        0.500       10.500       21.500\n"
              "    4        1.000        0.500       12.500       22.500\n"
              "    5        0.000        1.000       11.000       23.000\n"
              "    6        1.000        1.000       13.000       24.000\n");

    // Reading back what was written, and the end of the input ends the editor.
    GcpList again;
    std::filesystem::current_path(scratch.dir());
    // The script has no quit, so the editor stops when input runs out. After reverse, the fit maps
    // targets back to sources, so (10, 20), point 1's target, maps to (0, 0).
    const std::string second = runEditor(again, {"read gcps.txt", "reverse", "fit 1", "calc 10 20"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(again.count(), 3);
    EXPECT_NE(second.find("3 GCPs read\n"), std::string::npos);
    EXPECT_NE(second.find("\nCML> calc 10 20\n0.000000 0.000000\n\nCML> "), std::string::npos) << second;
}

}  // namespace
