// The mask overlay of gimg views without a display: regions of
// rectangles, polygons and ovals and their joins, value lists, and the
// painting of the layers over display pixels of 8 and 32 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gimg/mask.h"
#include "tcl_env.h"

namespace {

using namespace quib::gimg;

// Region words are Tcl lists: the stub tables must be filled first.
void fillStubs()
{
    // The interpreter is static, so it is created once and kept for every later call.
    static Tcl_Interp *const interp = quib::test::newInterp(false);
    ASSERT_NE(interp, nullptr);
}

// When operators is false, join words are not accepted (see the "or" case below); any parse error
// is shown in the failure message.
std::vector<Region> regions(const std::vector<std::string> &words, bool operators = false)
{
    fillStubs();
    std::vector<Region> out;
    std::string error;
    EXPECT_TRUE(parseRegions(words, operators, out, error)) << error;
    return out;
}

// The rows of a region as text, '#' inside.
std::string picture(const std::vector<Region> &objects, const Combine *join, int w, int h)
{
    std::string out;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(w));
    for (int y = 0; y < h; y++) {
        // Fills w bytes for columns 0 ... w-1 of row y, nonzero meaning inside.
        regionRow(objects, join, y, 0, w, line.data());
        for (int x = 0; x < w; x++)
            out += line[std::size_t(x)] ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(GimgMaskTest, RowsOfShapesAgreeWithTheirPoints)
{
    // The shapes include fractional corners, a rectangle given with its corners reversed, and
    // concave polygons.
    const std::vector<std::vector<std::string>> shapes = {
        {"rc", "1 1 5.5 4"},       {"rc", "6 4 1 1"},          {"ov", "0 0 9 7"},
        {"ov", "2.3 1.7 7.9 6.1"}, {"pl", "1 1 8 1 1 6"},       {"pl", "0 0 8 0 8 6 4 2 0 6"},
        {"pl", "1 1 7 1 7 5 1 5 4 3"},
    };
    for (const auto &words : shapes) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        std::vector<Region> r = regions(words);
        const Combine join = Combine::Or;
        std::vector<std::uint8_t> line(12);
        // Rows -1 ... 8 and columns -1 ... 10 reach past every shape, and each byte must agree
        // with contains() at the pixel centre.
        for (int y = -1; y < 9; y++) {
            regionRow(r, &join, y, -1, 12, line.data());
            for (int i = 0; i < 12; i++)
                EXPECT_EQ(line[std::size_t(i)] != 0, r[0].contains(i - 1 + 0.5, y + 0.5)) << "pixel " << i - 1 << ", " << y;
        }
    }
    // A concave polygon: the notch stays outside.
    EXPECT_EQ(picture(regions({"pl", "0 0 8 0 8 6 4 2 0 6"}), nullptr, 8, 6),
              "########\n"
              "########\n"
              "###.####\n"
              "##...###\n"
              "#.....##\n"
              ".......#\n");
}

TEST(GimgMaskTest, ObjectsJoinInTurn)
{
    struct Case {
        std::vector<std::string> words;
        std::string rows;
    };
    // Without an operator a later object replaces the result so far, and an operator before the
    // first object joins it with an empty region, so "and" there leaves nothing.
    const Case cases[] = {
        {{"rc", "0 0 3 2", "rc", "2 1 5 3"}, ".....\n..###\n..###\n"},
        {{"rc", "0 0 3 2", "or", "rc", "2 1 5 3"}, "###..\n#####\n..###\n"},
        {{"rc", "0 0 3 2", "and", "rc", "2 1 5 3"}, ".....\n..#..\n.....\n"},
        {{"xor", "rc", "0 0 3 2", "rc", "2 1 5 3"}, "###..\n##.##\n..###\n"},
        {{"and", "rc", "0 0 5 3"}, ".....\n.....\n.....\n"},
    };
    for (const Case &c : cases) {
        std::string text;
        for (const std::string &w : c.words)
            text += w + " ";
        SCOPED_TRACE(text);
        std::vector<Region> r = regions(c.words, true);
        EXPECT_EQ(picture(r, nullptr, 5, 3), c.rows);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(regionContains(r, nullptr, x + 0.5, y + 0.5), c.rows[std::size_t(y * 6 + x)] == '#');
    }
}

TEST(GimgMaskTest, ObjectWordsThatDoNotParse)
{
    struct Case {
        std::vector<std::string> words;
        bool operators;
        std::string error;
    };
    // Wrong point counts, non-numbers, unknown types, a join word when operators are off, and a
    // trailing operator with no object all fail.
    const Case cases[] = {
        {{"rc", "1 2 3"}, false, "Error in parsing rectangle.\n"},
        {{"rc", "1 2 3 x"}, false, "Error in parsing rectangle.\n"},
        {{"pl", "1 2 3 4"}, false, "Error in parsing polygon.\n"},
        {{"pl", "1 2 3 4 5 6 7"}, false, "Error in parsing polygon.\n"},
        {{"ov", "1 2 3 4 5"}, false, "Error in parsing oval.\n"},
        {{"sq", "1 2 3 4"}, false, "Unknown obj type: sq"},
        {{"rc"}, false, "error in parsing obj.\n"},
        {{"or", "rc", "1 1 2 2"}, false, "Unknown obj type: or"},
        {{"rc", "1 1 2 2", "xor"}, true, "error in parsing obj.\n"},
    };
    fillStubs();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        // Starting with one entry shows that a failed parse appends nothing.
        std::vector<Region> out(1);
        std::string error;
        EXPECT_FALSE(parseRegions(c.words, c.operators, out, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out.size(), 1u);  // nothing is added
    }
    // Polygon corners are kept as 16-bit integers, rounded.
    std::vector<Region> big = regions({"pl", "1e9 -1e9 2.5 3.4 0 0"});
    ASSERT_EQ(big[0].points.size(), 3u);
    EXPECT_EQ(big[0].points[0][0], 32767);
    EXPECT_EQ(big[0].points[0][1], -32768);
    EXPECT_EQ(big[0].points[1][0], 3);
    EXPECT_EQ(big[0].points[1][1], 3);
}

TEST(GimgMaskTest, ValueLists)
{
    std::array<bool, 256> flags{};
    // Passing true sets the listed values and passing false clears them; commas and spaces both
    // separate items, and the text gives runs as "a-b", each item followed by a space.
    EXPECT_TRUE(parseValueList("1-3, 7", true, flags));
    EXPECT_EQ(valueListText(flags), "1-3 7 ");
    EXPECT_TRUE(parseValueList("0,255 200-202", true, flags));
    EXPECT_TRUE(parseValueList("2, 201", false, flags));
    EXPECT_EQ(valueListText(flags), "0-1 3 7 200 202 255 ");
    for (const char *bad : {"256", "3-1", "-1", "1-", "x", "1,,x"}) {
        SCOPED_TRACE(bad);
        // Even "1,,x", whose first item is valid, must leave every flag as it was.
        std::array<bool, 256> before = flags;
        EXPECT_FALSE(parseValueList(bad, true, flags));
        EXPECT_EQ(flags, before);
    }
    EXPECT_EQ(valueListText({}), "");
}

// Mask values given as rows of text: a digit is the value, '.' none.
class TextValues : public MaskValues {
public:
    explicit TextValues(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    // Fills n values from column x; cells outside the rows or marked '.' give -1.
    void row(int y, int x, int n, int *out) override
    {
        for (int i = 0; i < n; i++) {
            const int c = x + i;
            out[i] = y >= 0 && y < int(rows_.size()) && c >= 0 && c < int(rows_[std::size_t(y)].size()) &&
                             rows_[std::size_t(y)][std::size_t(c)] != '.'
                         ? rows_[std::size_t(y)][std::size_t(c)] - '0'
                         : -1;
        }
    }

private:
    std::vector<std::string> rows_;
};

// Paints a w x h surface of 8-bit pixels that all start as 5; the result
// as text ('F' fg = 1, 'B' bg = 2, 'I' 5 inverted, '.' untouched).
std::string painted(const MaskPaint &p, int w, int h, int bits = 8)
{
    const int nb = bits / 8;
    std::vector<std::uint8_t> data(std::size_t(w * h * nb), 0);
    Surface s;
    s.data = data.data();
    s.width = w;
    s.height = h;
    s.bytesPerLine = w * nb;
    s.bitsPerPixel = bits;
    std::vector<std::uint32_t> fives(std::size_t(w), 5);
    // Every pixel starts as 5 so that pixels the painting leaves alone read back as '.'.
    for (int y = 0; y < h; y++)
        storeRow(s, 0, y, fives.data(), w);
    paintMask(p, 0, 0, w, h, s);
    std::string out;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const std::uint32_t v = s.get(x, y);
            // An inverted pixel reads 5 ^ 3 = 6; any other value shows as '?'.
            out += v == 1 ? 'F' : v == 2 ? 'B' : v == (5u ^ 3u) ? 'I' : v == 5 ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

TEST(GimgMaskTest, PaintedLayers)
{
    TextValues values({"0123", "3210"});
    MaskLayers m;
    // The data layer holds values 1 and 2, the middle two columns of both rows.
    parseValueList("1-2", true, m.data);
    MaskPaint p;
    p.layers = &m;
    p.fg = 1;
    p.bg = 2;
    p.values = &values;
    p.opaque = true;
    struct Case {
        int mode;
        bool opaque;
        std::string rows;
    };
    // Mode 1 paints fg inside the layers, mode 2 paints bg outside them, mode 3 paints bg inside,
    // mode 4 inverts inside and mode 0 paints nothing; with opaque off, mode 1 paints only the
    // pixels of value 2 here.
    const Case cases[] = {
        {1, true, ".FF.\n.FF.\n"}, {1, false, "..F.\n.F..\n"}, {2, true, "B..B\nB..B\n"},
        {3, true, ".BB.\n.BB.\n"}, {4, true, ".II.\n.II.\n"},  {0, true, "....\n....\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " opaque " << c.opaque);
        p.mode = c.mode;
        p.opaque = c.opaque;
        EXPECT_EQ(painted(p, 4, 2), c.rows);
        // The same rows must come out with 32-bit pixels.
        EXPECT_EQ(painted(p, 4, 2, 32), c.rows);
    }
    // Class values count as well; a cleared layer is not painted.
    p.mode = 1;
    p.opaque = true;
    // Class value 3 adds the outer columns; hiding the data layer then leaves only the value-3
    // pixels.
    m.classes[3] = true;
    EXPECT_EQ(painted(p, 4, 2), ".FFF\nFFF.\n");
    m.dataShown = false;
    EXPECT_EQ(painted(p, 4, 2), "...F\nF...\n");
    m.classShown = false;
    EXPECT_EQ(painted(p, 4, 2), "....\n....\n");
}

TEST(GimgMaskTest, ClipsAndFrames)
{
    MaskLayers m;
    MaskPaint p;
    p.layers = &m;
    p.fg = 1;
    p.bg = 2;
    // Everything outside the clip rectangle, columns 1 ... 3 of rows 1 ... 2, is painted bg; the
    // inside is left alone.
    m.clips = regions({"rc", "1 1 4 3"});
    EXPECT_EQ(painted(p, 5, 4), "BBBBB\nB...B\nB...B\nBBBBB\n");
    m.clips.clear();
    m.frames = regions({"rc", "0 0 4 4", "rc", "2 2 5 4"});
    // The two rectangles are outlined in fg as one joined shape.
    EXPECT_EQ(painted(p, 5, 4), "FFFF.\nF..F.\nF...F\nFFFFF\n");
    m.frameXor = true;
    // With frameXor the outline follows the xor of the two rectangles, so the overlap is outlined
    // too.
    EXPECT_EQ(painted(p, 5, 4), "FFFF.\nF.FF.\nFF..F\nFF..F\n");
    m.frameDynamic = true;
    // frameDynamic inverts the frame pixels instead of painting them fg.
    EXPECT_EQ(painted(p, 5, 4), "IIII.\nI.II.\nII..I\nII..I\n");
    m.frameShown = false;
    EXPECT_EQ(painted(p, 5, 4), ".....\n.....\n.....\n.....\n");
}

}  // namespace
