// The raster display driver: drawing through the exported R_* functions
// compared pixel by pixel with an independent rasterisation, stroke-font
// files that are cut or lie, and the parsing of form answers.
#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "fixtures.h"
#include "quib/rdriver.h"
#include "rdriver/forms.h"
#include "rdriver/glyphs.h"
#include "rdriver/strokefont.h"
#include "tcl_env.h"

namespace {

using namespace quib::rdriver;
using quib::test::eval;
using quib::test::fixture;

// Replays the operations of drawing.txt through the R_* functions.
void replay(const std::string &ops)
{
    std::istringstream in(ops);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string op;
        words >> op;
        if (op == "text") {
            // The text is everything after the word and one separator, so any further leading
            // spaces are drawn as part of it.
            std::string text = line.substr(5);
            // The two characters backslash and n in the file stand for a line break; each pair
            // becomes a real newline, so "AB\nA" reaches R_text as two lines.
            for (std::size_t at; (at = text.find("\\n")) != std::string::npos;)
                text.replace(at, 2, "\n");
            R_text(text.c_str());
            continue;
        }
        if (op == "font") {
            std::string name;
            words >> name;
            // An ASSERT in a void function returns from it, so a font that fails to load stops the
            // rest of the replay.
            ASSERT_EQ(R_font(name.c_str()), 1);
            continue;
        }
        std::vector<int> v;
        // Numbers are read until the first word that is not an integer; everything after it on the
        // line is ignored.
        for (int n; words >> n;)
            v.push_back(n);
        std::vector<int> xs, ys;
        // Numbers are paired in order as x, y. An odd last number stays in v but joins no pair,
        // e.g. "polyline 1 2 3 4 5" gives xs {1, 3}, ys {2, 4} and n 2.
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            xs.push_back(v[i]);
            ys.push_back(v[i + 1]);
        }
        const int n = int(xs.size());
        // Other operations take their arguments from v by position. raster passes its first two
        // numbers as the second and third arguments and the remaining numbers as the values, with
        // their count first. "size" is accepted and does nothing; an unknown word records a
        // failure but the replay goes on.
        if (op == "color")
            R_color(v[0]);
        else if (op == "move")
            R_move_abs(v[0], v[1]);
        else if (op == "cont")
            R_cont_abs(v[0], v[1]);
        else if (op == "cont_rel")
            R_cont_rel(v[0], v[1]);
        else if (op == "box")
            R_box_abs(v[0], v[1], v[2], v[3]);
        else if (op == "box_rel")
            R_box_rel(v[0], v[1]);
        else if (op == "polyline")
            R_polyline_abs(xs.data(), ys.data(), n);
        else if (op == "polyline_rel")
            R_polyline_rel(xs.data(), ys.data(), n);
        else if (op == "dots")
            R_polydots_abs(xs.data(), ys.data(), n);
        else if (op == "polygon")
            R_polygon_abs(xs.data(), ys.data(), n);
        else if (op == "polygon_rel")
            R_polygon_rel(xs.data(), ys.data(), n);
        else if (op == "raster")
            R_raster(int(v.size()) - 2, v[0], v[1], v.data() + 2);
        else if (op == "window")
            R_set_window(v[0], v[1], v[2], v[3]);
        else if (op == "textsize")
            R_text_size(v[0], v[1]);
        else if (op == "rotation")
            R_text_rotation(float(v[0]));
        else if (op != "size")
            ADD_FAILURE() << "unknown operation " << line;
    }
}

std::string readText(const std::string &path)
{
    // Binary mode keeps the bytes of drawing.txt as written, line endings included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DriverTest, DrawingMatchesIndependentRasterisation)
{
    Tcl_Interp *interp = quib::test::packageInterp();
    ASSERT_NE(interp, nullptr);
    const std::string dir = fixture("rdriver");
    // The stroke font is loaded once for all three image kinds. fontLoad reads the glyph file and
    // fontDef names it tiny from its index; each command must give an empty result.
    ASSERT_STREQ(eval(interp, ("grass fontLoad " + dir + "/tiny.hf; grass fontDef tiny " + dir + "/tiny.fnt").c_str()),
                 "");
    const quib::test::Pnm expected = quib::test::parsePnm(quib::test::readFile(dir + "/drawing.pgm"));
    // The replay draws into a 96-column image, so the reference must have the same width for its
    // samples to be indexed as y * 96 + x.
    ASSERT_EQ(expected.width, 96);
    const std::string ops = readText(dir + "/drawing.txt");
    // Images written in place, through the line cache, and of another
    // sample type.
    for (const char *kind : {"MBSQ -pixel BYTE", "MBIL -pixel BYTE -nbands 2", "MBSQ -pixel USHORT"}) {
        SCOPED_TRACE(kind);
        const std::string open = std::string("rimage open drawn ") + kind + " -rows 72 -columns 96";
        ASSERT_STREQ(eval(interp, open.c_str()), "drawn");
        // The _comb entries bind the virtual display .d to the image drawn; array unset clears
        // what the previous kind left, then open_driver draws into that image.
        ASSERT_STREQ(eval(interp, "array unset _comb; set _comb(.d,class) vdisp; set _comb(.d,rimage) drawn;"
                                  "set virtural_display .d;"
                                  "grass driver open_driver"),
                     "");
        // The last column and row of a 96 by 72 image are 95 and 71.
        EXPECT_EQ(R_screen_rite(), 95);
        EXPECT_EQ(R_screen_bot(), 71);
        replay(ops);
        RAMIMG *img = quib_getRAMImageByTag("drawn");
        ASSERT_NE(img, nullptr);
        // Every mismatch is counted, but only the first ten are reported one by one.
        int wrong = 0;
        std::vector<float> row(96);
        for (int y = 0; y < 72; y++) {
            // Only band 0 is read back, so the second band of the MBIL image is never compared;
            // the float sample is truncated to int for comparison.
            quib::ramimg::readFloatSpan(img, y, 0, 96, 0, row.data(), false);
            for (int x = 0; x < 96; x++) {
                const int want = expected.samples[std::size_t(y * 96 + x)];
                if (int(row[std::size_t(x)]) != want && ++wrong <= 10)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << row[std::size_t(x)] << ", not " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        // The position after the last operation, and the text box there.
        EXPECT_EQ(R_curx(), 73);
        EXPECT_EQ(R_cury(), 71);
        int top, bottom, left, right;
        // The box starts at the current position, top 71 and left 73, and grows from there.
        R_get_text_box("AB\nA", &top, &bottom, &left, &right);
        // Widest line 11 + 9 glyph units of 0.7, plus 0.7; two lines of
        // 10 x 0.8 plus 0.8.
        EXPECT_EQ(std::vector<int>({top, bottom, left, right}), std::vector<int>({71, 71 + 17, 73, 73 + 15}));
        // After the erase, row 30 serves as a sample that every pixel is 0.
        R_erase();
        quib::ramimg::readFloatSpan(img, 30, 0, 96, 0, row.data(), false);
        EXPECT_EQ(std::count(row.begin(), row.end(), 0.0f), 96);
        // Closing both the driver and the image lets the next kind open drawn again from nothing.
        EXPECT_EQ(R_close_driver(), 1);
        ASSERT_STREQ(eval(interp, "rimage close drawn"), "0");
    }
}

TEST(StrokeFontTest, GlyphFilesThatAreCutOrLie)
{
    struct Case {
        const char *name;
        std::string text;
        bool ok;
        int records;
    };
    // A record is a five-character glyph number, a three-character pair count and two letters per
    // pair, e.g. "   11  3MWRMNV" is glyph 11 with 3 pairs. The cases expect newlines inside a
    // record to be skipped, blank text to give no records, and a zero count, a sign, a control
    // character, a byte above 127 or a count running past the text to refuse the whole file.
    const Case cases[] = {
        {"two records", "   10  1JZ\n   11  3MWRMNV\n", true, 2},
        {"newlines inside fields", "   1\n1  3MW\nRMNV\n\n", true, 1},
        {"nothing", "\n \n", true, 0},
        {"cut in the coordinates", "   11  3MWRMN", false, 0},
        {"cut in the head", "   11  3MWRMNV\n   12", false, 0},
        {"count of no pairs", "   11  0\n", false, 0},
        {"count that is no number", "   11  xMWRM", false, 0},
        {"negative glyph number", "  -11  1MW", false, 0},
        {"glyph number with a sign", "  +11  1MW", false, 0},
        {"control character", std::string("   11  2MW\x01M"), false, 0},
        {"high byte", std::string("   11  2MW\xc3M"), false, 0},
        {"count beyond the file", "   11999MW", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto records = parseGlyphFile(c.text);
        // A refused file gives an empty optional, not the records read before the fault.
        ASSERT_EQ(records.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(int(records->size()), c.records);
        }
    }
    auto records = parseGlyphFile("   11  3MWRMNV\n");
    ASSERT_TRUE(records);
    EXPECT_EQ((*records)[0].number, 11);
    // The three-character count is not part of the coordinates.
    EXPECT_EQ((*records)[0].coords, "MWRMNV");
}

TEST(StrokeFontTest, FontIndexFiles)
{
    struct Case {
        const char *text;
        bool ok;
        std::vector<int> glyphs;
    };
    // An index lists glyph numbers and inclusive ranges, separated by spaces, tabs or newlines;
    // ranges expand in place and the order is kept, e.g. "3-5" adds 3, 4, 5 and "7-7" adds only 7.
    // A descending or open range, a word that is not a number, 100000 on its own and two ranges
    // 0-99999 together are all refused.
    const Case cases[] = {
        {"1 3-5\n 2\t7-7", true, {1, 3, 4, 5, 2, 7}},
        {"", true, {}},
        {"5-3", false, {}},
        {"1-", false, {}},
        {"-4", false, {}},
        {"1 x", false, {}},
        {"100000", false, {}},
        {"0-99999 0-99999", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto glyphs = parseFontIndex(c.text);
        ASSERT_EQ(glyphs.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*glyphs, c.glyphs);
        }
    }
}

TEST(StrokeFontTest, MetricsCoordinatesAndFontHeight)
{
    GlyphStore store;
    // Glyph 600 holds three strokes separated by spaces.
    ASSERT_TRUE(store.add({{7, "JZ"}, {600, "MWRMNV RRMVV RPSTS"}}));
    const Glyph *space = store.glyph(7), *a = store.glyph(600);
    ASSERT_TRUE(space && a);
    // Glyph 8 was never added and 100000 lies beyond the numbers a store holds, so both lookups
    // give null.
    EXPECT_EQ(store.glyph(8), nullptr);
    EXPECT_EQ(store.glyph(100000), nullptr);
    // No points: bottom 'R' and height 20.
    EXPECT_EQ(std::vector<int>({space->width, space->height, space->left, space->bottom}),
              std::vector<int>({17, 20, 'J', 'R'}));
    // The first pair gives left and right, and the expected width counts both ends: 'W' - 'M' + 1
    // is 11, just as 'Z' - 'J' + 1 is 17 for glyph 7.
    EXPECT_EQ(std::vector<int>({a->width, a->height, a->left, a->bottom}), std::vector<int>({11, 10, 'M', 'M'}));
    // Inside the braces the points are made relative to the base 'R', e.g. 'N' gives -4 and 'V'
    // gives 4 in x, 'M' gives -5 in y.
    EXPECT_EQ(glyphCoordinates(store, *a, 'R'), "2 -5 5 {0 -5 -4 4} {0 -5 4 4} {-2 1 2 1}");
    EXPECT_EQ(glyphCoordinates(store, *space, 0), "0 74 90");
    EXPECT_EQ(store.fontHeight(), 30);
    // Font f gives its glyph numbers to characters in order from the space: 7 to ' ', 600 to '!',
    // 9 to '"'. Defining a font does not make it current.
    store.defineFont("f", {7, 600, 9});
    EXPECT_EQ(store.current(), nullptr);
    EXPECT_FALSE(store.setCurrent("g"));
    ASSERT_TRUE(store.setCurrent("f"));
    EXPECT_EQ(store.fontHeight(), 10);  // 'M' ... 'V'; the space has no points
    EXPECT_EQ(store.glyphOf(' '), space);
    EXPECT_EQ(store.glyphOf('!'), a);
    EXPECT_EQ(store.glyphOf('"'), nullptr);  // not loaded
    // A newline never maps to a glyph, even while a font is current.
    EXPECT_EQ(store.glyphOf('\n'), nullptr);
    // A glyph loaded again takes the new strokes; the old ones, most of
    // the store now, are packed away.
    ASSERT_TRUE(store.add({{600, "MWRARa"}}));
    // The new strokes relative to 'R': 'A' is 65 - 82 = -17 and 'a' is 97 - 82 = 15.
    EXPECT_EQ(glyphCoordinates(store, *store.glyph(600), 'R'), "2 -5 5 {0 -17 0 15}");
    // Packing away the old strokes of glyph 600 leaves the space untouched.
    EXPECT_EQ(glyphCoordinates(store, *space, 0), "0 74 90");
    // With base INT_MIN the result is 74 + 2147483648 = 2147483722, printed without wrapping, so
    // the subtraction is done wider than int.
    EXPECT_EQ(glyphCoordinates(store, *space, INT_MIN), "0 2147483722 2147483738");
    store.defineFont("e", {});
    // Names come in the order of definition, comma-separated, an empty font included.
    EXPECT_EQ(fontNames(store), "f,e");
}

// Form answers reach the caller's variables as their types; the form's
// script procedures are stood in for, since there is no display here.
TEST(FormsTest, AnswersParseAsTheirTypes)
{
    Tcl_Interp *interp = quib::test::packageInterp();
    ASSERT_NE(interp, nullptr);
    // _vask.ques records each question's value in ::_vask(id) and makes an entry only when Tk is
    // loaded; bind is defined as a no-op when absent, and _vask.call sets _vask(return) to 1.
    ASSERT_STREQ(eval(interp, "proc _vask.clear {} {}; proc _vask.ques {id value args} {set ::_vask($id) $value;"
                              " if {[info commands entry] ne {} && ![winfo exists .q$id]} {entry .q$id}; return .q$id};"
                              "if {[info commands bind] eq {}} {proc bind args {}};"
                              "proc _vask.call {} {set ::_vask(return) 1}"),
                 "");
    int i = 3;
    long l = 4;
    float f = 1.5f;
    double d = 2.25;
    char s[6] = "abc";
    // The questions after V_clear take ids from 0 in the order they are asked, as the _vask(0) to
    // _vask(4) values below show.
    ASSERT_EQ(V_clear(), 0);
    // Each tuple holds the variable's address, its type letter and its length; the string's length
    // 5 leaves room for the NUL in s[6].
    for (auto [var, type, len] : {std::tuple<void *, char, int>{&i, 'i', 5}, {&l, 'l', 5}, {&f, 'f', 8}, {&d, 'd', 8},
                                  {s, 's', 5}})
        ASSERT_EQ(V_ques(var, type, 1, 1, len), 0);
    // A question of an unknown type is refused with -1 and takes no id, so id 5 stays invalid
    // below.
    EXPECT_EQ(V_ques(&i, 'x', 1, 1, 5), -1);
    // The entries hold the values as their types print.
    EXPECT_STREQ(eval(interp, "list $_vask(0) $_vask(1) $_vask(2) $_vask(3) $_vask(4)"),
                 "3 4 1.500000 2.250000 abc");

    struct Case {
        int id;
        const char *type;
        const char *text;
        int len;
        const char *message;
    };
    // An empty message is success. The cases expect surrounding spaces to be allowed, trailing
    // letters and values beyond int or float to fail, a string to be cut to the length of its
    // question whatever len is passed, and a type other than the question's to be reported as an
    // invalid id.
    const Case cases[] = {
        {0, "i", " -12 ", 5, ""},
        {0, "i", "12abc", 5, "vask error - id: 0 type: i value: 12abc\n"},
        {0, "i", "99999999999", 5, "vask error - id: 0 type: i value: 99999999999\n"},
        {1, "l", "99999999999", 5, ""},
        {2, "f", "2.5e1", 8, ""},
        {2, "f", "1e39", 8, "vask error - id: 2 type: f value: 1e39\n"},
        {3, "d", "-0.125", 8, ""},
        {3, "d", "x", 8, "vask error - id: 3 type: d value: x\n"},
        {4, "s", "longer than five", 5, ""},
        {4, "s", "longer", 99, ""},  // the question's length holds
        {5, "i", "1", 5, "invalid vask id: 5\n"},
        {-1, "i", "1", 5, "invalid vask id: -1\n"},
        {0, "d", "1", 5, "invalid vask id: 0\n"},  // not the question's type
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Tcl_SetVar2(interp, "_vask", std::to_string(c.id).c_str(), c.text, TCL_GLOBAL_ONLY);
        EXPECT_EQ(forms::parseInput(interp, c.id, c.type, c.len), c.message);
    }
    // Each variable keeps its last accepted answer: a failing case leaves it unchanged, e.g. d
    // stays -0.125 after "x" and f holds 25 from "2.5e1".
    EXPECT_EQ(i, -12);
    EXPECT_EQ(l, 99999999999L);
    EXPECT_EQ(f, 25.0f);
    EXPECT_EQ(d, -0.125);
    EXPECT_STREQ(s, "longe");
    // A missing entry, and the questions after V_call has returned.
    Tcl_UnsetVar2(interp, "_vask", "0", TCL_GLOBAL_ONLY);
    EXPECT_EQ(forms::parseInput(interp, 0, "i", 5), "invalid vask id: 0\n");
    EXPECT_EQ(V_call(), 1);
    // After V_call the questions are gone, so even an id that was valid is refused.
    EXPECT_EQ(forms::parseInput(interp, 1, "l", 5), "invalid vask id: 1\n");

    std::string text;
    // V_float_accuracy returns the value it replaces: -1 here, then 2 when it is set back to 0.
    EXPECT_EQ(V_float_accuracy(2), -1);
    ASSERT_TRUE(forms::formatValue(&d, 'd', 0, 2, text));
    // -0.125 printed with two decimals gives "-0.12".
    EXPECT_EQ(text, "-0.12");
    EXPECT_EQ(V_float_accuracy(0), 2);
    // Removing the procedures keeps them from outlasting this test in the interpreter.
    ASSERT_STREQ(eval(interp, "rename _vask.clear {}; rename _vask.ques {}; rename _vask.call {}"), "");
}

}  // namespace
