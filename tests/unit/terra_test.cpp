// Tile groups: indices and map places of tiles, group files byte for byte
// in both byte orders, damaged group files, saving loaded groups.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>

#include "fixtures.h"
#include "scratch.h"
#include "vector/terra.h"

namespace {

using quib::terra::Definition;
using quib::terra::Group;
using quib::test::fixture;
using quib::test::readFile;
using quib::test::writeFile;

// The group of the fixture files: 2 x 2 tiles of Photo at Scale1m in
// zone 10 at group position (5, 3), tiles (10, 6) and (11, 7).
const Definition kFixtureGroup{2, 1, 11, 10, 5, 3};

// Fetches a tile through Group::get, recording a non-fatal failure when get returns false but
// still returning whatever bytes holds.
std::vector<std::uint8_t> tileOf(const Group &g, int index)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(g.get(index, bytes));
    return bytes;
}

// Theme names are case-sensitive: "photo" is refused. A scale's index, its name and its pixel size
// must agree, as with index 7, Scale63mm and 0.063.
TEST(TerraTest, NamesOfThemesAndScales)
{
    EXPECT_EQ(*quib::terra::themeFromName("Relief"), 3);
    EXPECT_FALSE(quib::terra::themeFromName("photo"));
    EXPECT_FALSE(quib::terra::themeFromName("UNKNOWN"));
    EXPECT_EQ(*quib::terra::scaleFromName("Scale63mm"), 7);
    EXPECT_EQ(*quib::terra::scaleFromName("Scale16km"), 25);
    EXPECT_EQ(quib::terra::pixelSize(7), 0.063);
    EXPECT_EQ(quib::terra::pixelSize(21), 1000);
    EXPECT_STREQ(quib::terra::scaleName(12), "Scale2m");
}

// Fields in order: n, theme, scale, zone, gx, gy. Accepted: n 1..1024, theme 0..3, scale up to 25,
// zone 1..60, gx of at least 1, and gy not negative. The last tile column is (gx + 1) n - 1. For
// gx = INT_MAX / 8 = 268435455 that is 268435456 x 8 - 1 = INT_MAX, which still fits; one more
// makes it overflow.
TEST(TerraTest, DefinitionsInAndOutOfRange)
{
    const struct {
        Definition d;
        bool valid;
    } cases[] = {
        {{8, 1, 11, 10, 5, 3}, true},     {{1, 0, 1, 1, 1, 1}, true},       {{1024, 3, 25, 60, 1, 1}, true},
        {{0, 1, 11, 10, 5, 3}, false},    {{1025, 1, 11, 10, 5, 3}, false}, {{8, 1, 11, 0, 5, 3}, false},
        {{8, 1, 11, 61, 5, 3}, false},    {{8, 1, 11, 10, 0, 3}, false},    {{8, 1, 11, 10, 5, -3}, false},
        {{8, 4, 11, 10, 5, 3}, false},    {{8, 1, 26, 10, 5, 3}, false},
        {{8, 1, 11, 10, INT_MAX / 8 + 1, 3}, false},  // the last tile column would pass INT_MAX
        {{8, 1, 11, 10, INT_MAX / 8, 3}, true},       // ... and here is INT_MAX
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.d.n << " " << c.d.zone << " " << c.d.gx << " " << c.d.gy);
        EXPECT_EQ(Group::validDefinition(c.d), c.valid);
    }
}

TEST(TerraTest, TileIndicesAndMapPlaces)
{
    Group g;
    g.define({8, 1, 11, 10, 5, 3});
    // The group covers tile columns gx n .. (gx + 1) n - 1: 5 x 8 = 40 to 47, and rows 3 x 8 = 24
    // to 31. The header is 48 bytes plus 8 index bytes per tile: 48 + 8 x 64 = 56 + 8 x 63.
    EXPECT_EQ(g.firstColumn(), 40);
    EXPECT_EQ(g.firstRow(), 24);
    EXPECT_EQ(g.lastColumn(), 47);
    EXPECT_EQ(g.lastRow(), 31);
    EXPECT_EQ(g.headerSize(), 56u + 8 * 63);
    EXPECT_EQ(g.dataEnd(), g.headerSize());
    const struct {
        int tx, ty, index;
    } indices[] = {{40, 24, 0}, {47, 24, 7}, {40, 25, 8}, {47, 31, 63}, {43, 26, 19},
                   {48, 24, -1}, {39, 24, -1}, {40, 32, -1}, {40, 23, -1}};
    // The index is (ty - firstRow) n + (tx - firstColumn): (43, 26) gives 2 x 8 + 3 = 19. Any tile
    // outside the group gives -1.
    for (const auto &c : indices) {
        SCOPED_TRACE(testing::Message() << c.tx << " " << c.ty);
        EXPECT_EQ(g.indexOf(c.tx, c.ty), c.index);
    }
    // Places worked out by hand: tile (tx, ty) of pixel size p starts at
    // easting 200 tx p; its top row lies at northing (200 ty + 199) p.
    const struct {
        Definition d;
        int tx, ty;
        double x0, y0, pixel;
    } places[] = {
        {{8, 1, 11, 10, 5, 3}, 40, 24, 8000, 4999, 1},
        {{8, 1, 11, 10, 5, 3}, 47, 31, 9400, 6399, 1},
        {{4, 2, 13, 33, 500, 1500}, 2001, 6002, 1600800, 4802396, 4},
        {{16, 1, 9, 17, 100, 200}, 1615, 3200, 80750, 160049.75, 0.25},
    };
    // The third row works out as 200 x 2001 x 4 = 1600800 for the easting and (200 x 6002 + 199) x
    // 4 = 4802396 for the northing. Scale 13 has pixel size 4, and scale 9 has pixel size 0.25.
    for (const auto &c : places) {
        SCOPED_TRACE(testing::Message() << c.tx << " " << c.ty);
        Group h;
        h.define(c.d);
        const int index = h.indexOf(c.tx, c.ty);
        ASSERT_GE(index, 0);
        const quib::terra::Place p = h.place(index);
        EXPECT_EQ(p.zone, c.d.zone);
        EXPECT_DOUBLE_EQ(p.x0, c.x0);
        EXPECT_DOUBLE_EQ(p.y0, c.y0);
        EXPECT_DOUBLE_EQ(p.pixel, c.pixel);
    }
}

TEST(TerraTest, TileIds)
{
    const struct {
        const char *text;
        bool ok;
        int tx, ty;
    } cases[] = {{"40 24", true, 40, 24}, {" -3\t7 ", true, -3, 7}, {"40", false, 0, 0}, {"40 24 1", false, 0, 0},
                 {"40,24", false, 0, 0},  {"a b", false, 0, 0},     {"", false, 0, 0},   {"99999999999 1", false, 0, 0}};
    // A tile id is exactly two whitespace-separated integers, with signs and tabs allowed. A
    // single number, a third number, a comma, letters, an empty string or a number too big for int
    // are refused. tx and ty are checked only on success.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int tx = 0, ty = 0;
        EXPECT_EQ(quib::terra::parseTileId(c.text, tx, ty), c.ok);
        if (c.ok) {
            EXPECT_EQ(tx, c.tx);
            EXPECT_EQ(ty, c.ty);
        }
    }
}

TEST(TerraTest, GroupFilesByteForByteInBothOrders)
{
    quib::test::Scratch scratch;
    const auto jpeg = readFile(fixture("jpeg/colour.jpg")), gif = readFile(fixture("gif/pal256.gif"));
    const auto expected = readFile(fixture("terra/group_le.terra"));
    ASSERT_FALSE(expected.empty());

    Group g;
    g.define(kFixtureGroup);
    // With n = 2 at (5, 3), the first tile is (10, 6), so (10, 6) is index 0 and (11, 7) is index
    // 3.
    EXPECT_EQ(g.put(g.indexOf(10, 6), jpeg), Group::PutStatus::Stored);
    EXPECT_EQ(g.put(g.indexOf(11, 7), gif), Group::PutStatus::Stored);
    // A filled slot is not replaced: the second put reports Exists and keeps the GIF. Empty data
    // is refused with Failed.
    EXPECT_EQ(g.put(g.indexOf(11, 7), jpeg), Group::PutStatus::Exists);
    EXPECT_EQ(g.put(g.indexOf(10, 7), {}), Group::PutStatus::Failed);
    EXPECT_EQ(g.stored(), 2);
    EXPECT_TRUE(g.modified());
    ASSERT_TRUE(g.save(scratch.path("new.terra")));
    EXPECT_FALSE(g.modified());
    EXPECT_EQ(readFile(scratch.path("new.terra")), expected);
    // Readable and writable by the owner only.
    struct stat st;
    ASSERT_EQ(::stat(scratch.path("new.terra").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and then restored. The saved file
    // must have mode 0600 with the umask bits taken away.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0600u & ~mask);

    for (const char *name : {"terra/group_le.terra", "terra/group_be.terra"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Group> loaded = Group::load(fixture(name));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->stored(), 2);
        EXPECT_FALSE(loaded->modified());
        EXPECT_EQ(loaded->dataEnd(), expected.size());
        EXPECT_EQ(tileOf(*loaded, 0), jpeg);
        EXPECT_EQ(tileOf(*loaded, 3), gif);
        EXPECT_TRUE(tileOf(*loaded, 1).empty());
        // Tile data starts right after the 80-byte header of a 2 x 2 group (48 + 4 x 8), in index
        // order. So tile 3 starts after the JPEG of tile 0.
        EXPECT_EQ(loaded->tileOffset(3), 80u + jpeg.size());
        // Saved again in this host's order.
        ASSERT_TRUE(loaded->save(scratch.path("again.terra")));
        // Both fixtures, whatever their byte order, must save to the same bytes as group_le.terra.
        EXPECT_EQ(readFile(scratch.path("again.terra")), expected);
    }
}

TEST(TerraTest, SavingALoadedGroupWritesEveryTile)
{
    quib::test::Scratch scratch;
    const std::string path = scratch.path("g.terra");
    writeFile(path, readFile(fixture("terra/group_le.terra")));
    const auto grey = readFile(fixture("jpeg/grey.jpg"));
    std::unique_ptr<Group> g = Group::load(path);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->put(g->indexOf(11, 6), grey), Group::PutStatus::Stored);
    EXPECT_TRUE(g->modified());
    // Over its own file: the tiles still come from the old one while the
    // new one is written.
    ASSERT_TRUE(g->save(path));
    // Reloading the rewritten file must give the two old tiles plus the new one in index 1. The
    // old group g must still serve tile 3 after its file was replaced.
    std::unique_ptr<Group> h = Group::load(path);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->stored(), 3);
    EXPECT_EQ(tileOf(*h, 0), readFile(fixture("jpeg/colour.jpg")));
    EXPECT_EQ(tileOf(*h, 3), readFile(fixture("gif/pal256.gif")));
    EXPECT_EQ(tileOf(*h, 1), grey);
    EXPECT_EQ(tileOf(*g, 3), tileOf(*h, 3));
    EXPECT_EQ(readFile(path).size(), 2978 + grey.size());

    // A clone holds every tile itself and outlives the file.
    std::unique_ptr<Group> copy = h->clone();
    ASSERT_TRUE(copy);
    h.reset();
    g.reset();
    ::unlink(path.c_str());
    EXPECT_EQ(tileOf(*copy, 1), grey);
    ASSERT_TRUE(copy->save(scratch.path("copy.terra")));
    EXPECT_EQ(readFile(scratch.path("copy.terra")).size(), 2978 + grey.size());
    EXPECT_GE(copy->capacity(), 2978 + grey.size());
}

// The 32-bit integer at an offset of a little-endian group file.
void setInt(std::vector<std::uint8_t> &b, std::size_t at, std::int32_t v)
{
    // Copies v's four bytes at the given offset in host byte order. The index entries under test
    // sit at 48 (offset of tile 0), 52 (its size), 56 and 60 (offset and size of tile 1).
    std::memcpy(b.data() + at, &v, 4);
}

TEST(TerraTest, DamagedGroupFilesAreRefused)
{
    quib::test::Scratch scratch;
    const auto good = readFile(fixture("terra/group_le.terra"));
    using Change = std::function<void(std::vector<std::uint8_t> &)>;
    // The header fields changed here lie at byte 0 (magic), 8 (order mark), 12 (data end), 16
    // (header size), 20 (side), 24 (tile count), 28 (theme), 32 (scale), 36 (zone) and 40 (group
    // column). A load succeeds only with bytes left unchanged or with extra bytes after the data
    // end. Giving index 1 its own tile makes the index hold more tiles than the header counts, and
    // the load must refuse it.
    const struct {
        const char *what;
        Change change;
        bool loads;
    } cases[] = {
        {"unchanged", [](auto &) {}, true},
        {"bytes after the data", [](auto &b) { b.push_back(0); }, true},
        {"empty", [](auto &b) { b.clear(); }, false},
        {"cut in the header", [](auto &b) { b.resize(40); }, false},
        {"cut in the index", [](auto &b) { b.resize(70); }, false},
        {"cut in the data", [](auto &b) { b.resize(b.size() - 1); }, false},
        {"foreign magic", [](auto &b) { b[0] = 'X'; }, false},
        {"unknown order mark", [](auto &b) { b[8] = 2; }, false},
        {"other order mark", [](auto &b) { b[8] = 1; }, false},
        {"data end past the file", [](auto &b) { setInt(b, 12, 2979); }, false},
        {"data end inside the header", [](auto &b) { setInt(b, 12, 60); }, false},
        {"header size", [](auto &b) { setInt(b, 16, 88); }, false},
        {"side 0", [](auto &b) { setInt(b, 20, 0); }, false},
        {"side 3 for a 2 x 2 header", [](auto &b) { setInt(b, 20, 3); }, false},
        {"side past the largest", [](auto &b) { setInt(b, 20, 1 << 16); }, false},
        {"tile count", [](auto &b) { setInt(b, 24, 3); }, false},
        {"negative tile count", [](auto &b) { setInt(b, 24, -1); }, false},
        {"theme", [](auto &b) { setInt(b, 28, 4); }, false},
        {"scale", [](auto &b) { setInt(b, 32, 26); }, false},
        {"zone", [](auto &b) { setInt(b, 36, 61); }, false},
        {"group column", [](auto &b) { setInt(b, 40, INT_MAX); }, false},
        {"tile inside the header", [](auto &b) { setInt(b, 48, 40); }, false},
        {"tile past the data end", [](auto &b) { setInt(b, 52, 1178 + 1721); }, false},
        {"negative tile size", [](auto &b) { setInt(b, 52, -5); }, false},
        {"negative tile offset", [](auto &b) { setInt(b, 48, INT_MIN); }, false},
        {"a tile too many in the index", [](auto &b) { setInt(b, 60, 1); setInt(b, 56, 80); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.change(bytes);
        writeFile(scratch.path("d.terra"), bytes);
        std::unique_ptr<Group> g = Group::load(scratch.path("d.terra"));
        EXPECT_EQ(bool(g), c.loads);
    }
    // A missing path and a directory must both fail to load, just as damaged files do.
    EXPECT_FALSE(Group::load(scratch.path("missing.terra")));
    EXPECT_FALSE(Group::load(scratch.dir()));
}

TEST(TerraTest, TilesNeverPassTheFileOffsets)
{
    // A group file whose data end sits just below 2 GB (a sparse file).
    quib::test::Scratch scratch;
    // The data end is set to INT32_MAX - 10, and truncate makes the file exactly that long. Its
    // tail stays sparse, so the test needs no 2 GB of disk.
    auto bytes = readFile(fixture("terra/group_le.terra"));
    const std::int32_t end = INT32_MAX - 10;
    setInt(bytes, 12, end);
    const std::string path = scratch.path("big.terra");
    writeFile(path, bytes);
    ASSERT_EQ(::truncate(path.c_str(), end), 0);
    std::unique_ptr<Group> g = Group::load(path);
    ASSERT_TRUE(g);
    // 11 more bytes would carry the data end to INT32_MAX + 1 and are refused. 10 bytes reach
    // exactly INT32_MAX and are stored, and after that even one byte is refused.
    EXPECT_EQ(g->put(1, std::vector<std::uint8_t>(11, 1)), Group::PutStatus::Failed);
    EXPECT_EQ(g->put(1, std::vector<std::uint8_t>(10, 1)), Group::PutStatus::Stored);
    EXPECT_EQ(g->dataEnd(), std::uint32_t(INT32_MAX));
    EXPECT_EQ(g->put(2, std::vector<std::uint8_t>(1, 1)), Group::PutStatus::Failed);
}

}  // namespace
