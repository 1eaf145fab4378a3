// Pixel tables: the first/last index, the lookup, and the "PTABLEHD" file
// written, read back and refused when it lies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "fixtures.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/byteio.h"
#include "ramimg/formats/ptable.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::ConsoleErrors;
using quib::test::Scratch;

// The two-band table of vectors (0, 9), (1, 2), (1, 3) with counts 5, 6, 7.
std::unique_ptr<ptable::PixelTable> smallTable()
{
    // Tests the pixel table module through its create, rebuildIndex, lookup, write and read
    // functions. smallTable fills a table by hand and then calls rebuildIndex, which derives the
    // first and last arrays keyed by each vector's first byte; lookup depends on these. The file
    // tests write that table, check the byte offsets of the header and body, and read it back.
    // Patched copies test that corrupt headers, counts, bands, order or truncation are refused
    // with a console message. Indices stored in the file are ignored on read.
    auto t = ptable::create(8, {2, 0});
    const std::uint8_t v[] = {0, 9, 1, 2, 1, 3};
    std::memcpy(t->vectors.data(), v, sizeof v);
    t->counts[0] = 5;
    t->counts[1] = 6;
    t->counts[2] = 7;
    t->count = 3;
    // Must follow the count update, since first/last are computed from the vectors actually
    // present.
    ptable::rebuildIndex(*t);
    return t;
}

bool writeFile(const ptable::PixelTable &t, const std::string &path)
{
    // Truncating keeps a rerun from leaving stale bytes past the new end. A failed open yields an
    // invalid Fd, and the function returns false.
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    return fd && ptable::write(t, fd.get());
}

TEST(PixelTableTest, IndexAndLookup)
{
    auto t = smallTable();
    ASSERT_TRUE(t);
    // first and last are indexed by a vector's first byte. Byte 1 holds entries 1..2.
    EXPECT_EQ(t->first[0], 0);
    EXPECT_EQ(t->last[0], 0);
    EXPECT_EQ(t->first[1], 1);
    EXPECT_EQ(t->last[1], 2);
    // An empty bucket has first = -1 and last = -2, so last - first + 1 counts zero entries.
    EXPECT_EQ(t->first[5], -1);
    EXPECT_EQ(t->last[5], -2);
    const struct {
        std::uint8_t v[2];
        std::int64_t index;
    } cases[] = {{{0, 9}, 0}, {{1, 2}, 1}, {{1, 3}, 2}, {{1, 4}, -1}, {{0, 8}, -1}, {{5, 0}, -1}, {{255, 255}, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.v[0]) * 256 + c.v[1]);
        EXPECT_EQ(ptable::lookup(*t, c.v), c.index);
    }
}

TEST(PixelTableTest, FileLayoutAndReadingBack)
{
    Scratch dir;
    auto t = smallTable();
    std::string path = dir.path("t.lku");
    ASSERT_TRUE(writeFile(*t, path));
    auto bytes = quib::test::readFile(path);
    // For two bands the header is 2084 + 4 = 2088 bytes. The body holds 3 vectors of 2 bytes
    // followed by 3 counts of 2 bytes, 2100 bytes in all.
    const std::size_t h = (2 - 1) * 4 + 2084;
    ASSERT_EQ(bytes.size(), h + 3 * 2 + 3 * 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "PTABLEHD");
    EXPECT_EQ(byteio::le32(&bytes[8]), h);
    EXPECT_EQ(byteio::le32(&bytes[12]), 3u);  // the count stands in the capacity field
    EXPECT_EQ(byteio::le32(&bytes[16]), 3u);
    // first[] starts at offset 20 and last[] at 1044, each 256 four-byte entries.
    EXPECT_EQ(std::int32_t(byteio::le32(&bytes[20 + 4 * 1])), 1);     // first[1]
    EXPECT_EQ(std::int32_t(byteio::le32(&bytes[1044 + 4 * 5])), -2);  // last[5]
    EXPECT_EQ(byteio::le32(&bytes[2076]), 2u);                        // nb
    EXPECT_EQ(byteio::le32(&bytes[2080]), 2u);                        // bands
    EXPECT_EQ(byteio::le32(&bytes[2084]), 0u);
    // h + 2 is the first byte of vector 1, h + 5 the second byte of vector 2, and h + 6 + 4 the
    // third 16-bit count.
    EXPECT_EQ(bytes[h + 2], 1);
    EXPECT_EQ(bytes[h + 5], 3);
    EXPECT_EQ(byteio::le16(&bytes[h + 6 + 4]), 7);

    auto back = ptable::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->capacity, 3u);
    EXPECT_EQ(back->count, 3u);
    EXPECT_EQ(back->nb, 2u);
    EXPECT_EQ(back->bands, (std::vector<std::int32_t>{2, 0}));
    EXPECT_EQ(back->counts, (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_EQ(std::memcmp(back->first, t->first, sizeof t->first), 0);
    EXPECT_EQ(std::memcmp(back->last, t->last, sizeof t->last), 0);
    const std::uint8_t v[] = {1, 3};
    EXPECT_EQ(ptable::lookup(*back, v), 2);
}

TEST(PixelTableTest, FilesThatLieAreRefused)
{
    Scratch dir;
    auto t = smallTable();
    std::string good = dir.path("good.lku");
    ASSERT_TRUE(writeFile(*t, good));
    const auto bytes = quib::test::readFile(good);
    auto variant = [&](const char *name, std::size_t at, std::vector<std::uint8_t> patch, std::size_t cut = 0) {
        auto b = bytes;
        std::memcpy(&b[at], patch.data(), patch.size());
        if (cut)
            b.resize(cut);
        std::string path = dir.path(name);
        quib::test::writeFile(path, b);
        return path;
    };
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.path("missing.lku"), "Error in open table:" + dir.path("missing.lku") + "\n"},
        {variant("id.lku", 0, {'N', 'O', 'T', 'A', 'T', 'A', 'B', 'L'}), "Wrong PTABLE file ID NOTATABL.\n"},
        {variant("count.lku", 12, {0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f}), "Corrupt pixel table:"},
        {variant("capacity.lku", 12, {4, 0, 0, 0}), "Corrupt pixel table:"},
        {variant("nb.lku", 2076, {0, 0, 0, 0}), "Corrupt pixel table:"},
        {variant("bignb.lku", 2076, {0, 1, 1, 0}), "Corrupt pixel table:"},
        {variant("header.lku", 8, {0, 0, 1, 0}), "Corrupt pixel table:"},
        {variant("band.lku", 2080, {0xff, 0xff, 0xff, 0xff}), "Corrupt pixel table:"},
        {variant("order.lku", 2088 + 2, {0, 0}), "Corrupt pixel table:"},
        {variant("cut.lku", 0, {'P'}, 2090), "Corrupt pixel table:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ConsoleErrors err;
        EXPECT_EQ(ptable::read(c.path), nullptr);
        EXPECT_EQ(err.text().substr(0, c.message.size()), c.message);
    }
    // Indices in the file are derived again from the vectors.
    auto b = bytes;
    // first[1] is made absurd in the file. The read still yields 1 because the index is rebuilt
    // from the vectors.
    byteio::putLe32(&b[20 + 4 * 1], 0x7fffffff);
    std::string path = dir.path("index.lku");
    quib::test::writeFile(path, b);
    auto back = ptable::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first[1], 1);
}

TEST(PixelTableTest, CreateRefusesImpossibleTables)
{
    ConsoleErrors err;
    // Both an empty band list and a list of 257 bands are refused, each logging one line.
    EXPECT_EQ(ptable::create(10, {}), nullptr);
    EXPECT_EQ(ptable::create(10, std::vector<std::int32_t>(257, 0)), nullptr);
    EXPECT_EQ(err.text(), "Error in createPTable...\nError in createPTable...\n");
    // A table with zero capacity is still valid and simply finds nothing.
    auto t = ptable::create(0, {0});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, 0u);
    const std::uint8_t v[] = {0};
    EXPECT_EQ(ptable::lookup(*t, v), -1);
}

}  // namespace
