// The RAM image registry and its line cache: opening and closing, users and
// residents, the direct-mapped cache with write-back, every sample type in
// every native layout, and files that lie about themselves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ramimg/formats/native.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/layout.h"
#include "fixtures.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::Scratch;

// A value that every sample type holds exactly, different per position.
float pattern(int pixel, int band, int line, int x)
{
    int v = band * 7 + line * 3 + x * 5;
    switch (pixel) {
    // Each case folds v into the range of its type, so the value survives a store and a load
    // unchanged; a one-bit sample only ever sees 0 or 1.
    case PIXEL_1BIT: return float(v % 2);
    case PIXEL_4BITS: return float(v % 16);
    case PIXEL_BYTE: return float(v % 256);
    // v % 200 - 100 spans -100 to 99, inside a signed byte.
    case PIXEL_SBYTE: return float(v % 200 - 100);
    // The result spans -30000 to 29999, inside a signed 16-bit sample.
    case PIXEL_SHORT: return float(v * 131 % 60000 - 30000);
    case PIXEL_USHORT: return float(v * 131 % 65000);
    // The result spans -1000000 to 999999, well under 2^24, so the float that carries it through
    // the span calls is exact.
    case PIXEL_LONG: return float(v * 100003 % 2000000 - 1000000);
    case PIXEL_ULONG: return float(v * 100003 % 4000000);
    // Multiples of 0.25 are exact in a float, so the float type can also be compared with ==.
    default: return float(v) * 0.25f - 3.5f;
    }
}

// Sweeps every layout, sample type and byte order, each in its own file. It writes every band of
// every line, closes, reopens and compares every sample.
TEST(RamImageTest, EverySampleTypeAndLayoutSurvivesCloseAndReopen)
{
    Scratch dir;
    const int pixels[] = {PIXEL_1BIT, PIXEL_4BITS, PIXEL_BYTE, PIXEL_SBYTE, PIXEL_SHORT,
                          PIXEL_USHORT, PIXEL_LONG, PIXEL_ULONG, PIXEL_FLOAT};
    const int layouts[] = {IMG_BSQ, IMG_BIL, IMG_BIP, IMG_BSQD, IMG_BILD, IMG_BIPD, IMG_E73, IMG_E74, IMG_E74BSQ};
    // More rows than the cache holds, so lines are evicted and reread.
    const int rows = 300, columns = 37, nbands = 3;
    int n = 0;
    for (int layout : layouts)
        for (int pixel : pixels)
            for (int msbf : {0, 1}) {
                // For the three short-header layouts, most-significant-byte-first order and the
                // one-bit, signed-byte and unsigned-long types are left out of the sweep.
                bool shortHeader = layout == IMG_E73 || layout == IMG_E74 || layout == IMG_E74BSQ;
                if (shortHeader && (msbf || pixel == PIXEL_1BIT || pixel == PIXEL_SBYTE || pixel == PIXEL_ULONG))
                    continue;
                SCOPED_TRACE(imgidName(layout) + " " + pixelName(pixel) + " msbf " + std::to_string(msbf));
                // A fresh file name per combination keeps each open from finding an earlier image
                // in the registry.
                std::string path = dir.path("img" + std::to_string(n++));
                IMAGEDEF d = quib::test::newImageDef(path, layout, pixel, nbands, rows, columns);
                d.msbf = msbf;
                int status = -1;
                // Creates the file from the description; status must be 0 and the image non-null
                // before anything is written.
                RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
                ASSERT_NE(img, nullptr) << quib_statusMessage(status);
                ASSERT_EQ(status, 0);
                // If the whole image fit in the cache, the test would never exercise eviction and
                // rereading.
                ASSERT_LT(img->cachedLines, rows);
                std::vector<float> row(columns);
                for (int line = 0; line < rows; line++)
                    for (int b = 0; b < nbands; b++) {
                        for (int x = 0; x < columns; x++)
                            row[std::size_t(x)] = pattern(pixel, b, line, x);
                        // Arguments are line, first column, count, band and source; the whole row
                        // of one band goes in per call.
                        quib_putFloatSpan(img, line, 0, columns, b, row.data());
                    }
                // The description is copied while img is still open, because the headerless
                // layouts must be reopened with it.
                IMAGEDEF written = img->def;
                // A return of 0 means no users remain.
                EXPECT_EQ(quib_closeRAMImage(img, nullptr), 0);
                // The image has left the registry, so the reopen below reads the file rather than
                // finding the old cache.
                ASSERT_EQ(quib_getRAMImageByName(path.c_str()), nullptr);

                // Files with a header describe themselves; headerless ones
                // take the description they were written with.
                bool headerless = layout == IMG_BSQD || layout == IMG_BILD || layout == IMG_BIPD;
                // Arguments are tag, file name, description, client and status; a null description
                // makes the file's own header decide.
                img = quib_openRAMImage(nullptr, path.c_str(), headerless ? &written : nullptr, nullptr, &status);
                ASSERT_NE(img, nullptr) << quib_statusMessage(status);
                EXPECT_EQ(img->def.imgid, layout);
                EXPECT_EQ(img->def.pixel, pixel);
                EXPECT_EQ(img->def.rows, rows);
                EXPECT_EQ(img->def.columns, columns);
                // Read bands in the order that fights the layout most.
                int mismatches = 0;
                // Writing went line by line across the bands; reading takes one whole band at a
                // time, last band first.
                for (int b = nbands - 1; b >= 0; b--)
                    for (int line = 0; line < rows; line++) {
                        quib_getFloatSpan(img, line, 0, columns, b, row.data());
                        for (int x = 0; x < columns; x++)
                            mismatches += row[std::size_t(x)] != pattern(pixel, b, line, x);
                    }
                EXPECT_EQ(mismatches, 0);
                quib_closeRAMImage(img, nullptr);
            }
}

TEST(RamImageTest, MultiByteSamplesAreStoredInTheFileByteOrder)
{
    Scratch dir;
    for (int msbf : {0, 1}) {
        std::string path = dir.path("order" + std::to_string(msbf));
        IMAGEDEF d = quib::test::newImageDef(path, IMG_BSQD, PIXEL_SHORT, 1, 2, 2);
        d.msbf = msbf;
        int status;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
        ASSERT_NE(img, nullptr);
        // -2 is stored as 0xfffe, so big-endian order gives ff fe and little-endian gives fe ff.
        const float v[2] = {0x0102, -2};
        quib_putFloatSpan(img, 0, 0, 2, 0, v);
        // The last argument 1 asks for the line to be read, and the slot holds it in host order,
        // whatever the file order.
        auto *line = reinterpret_cast<std::int16_t *>(quib_getRAMImageLine(img, 0, 0, 1));
        EXPECT_EQ(line[0], 0x0102);  // host order in the cache
        quib_closeRAMImage(img, nullptr);
        std::vector<std::uint8_t> bytes = quib::test::readFile(path);
        ASSERT_EQ(bytes.size(), 8u);
        if (msbf)
            EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)),
                      (std::vector<std::uint8_t>{0x01, 0x02, 0xff, 0xfe}));
        else
            EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)),
                      (std::vector<std::uint8_t>{0x02, 0x01, 0xfe, 0xff}));
    }
}

// The fixture writes its own headerless file of known contents, then opens it with the matching
// description.
class CacheTest : public ::testing::Test {
protected:
    // A one-band byte file whose line l holds the value l (mod 256).
    RAMIMG *openCounting(const std::string &path, int rows = 300, int columns = 16)
    {
        IMAGEDEF d = quib::test::newImageDef(path, IMG_BSQD, PIXEL_BYTE, 1, rows, columns);
        // block is set to the column count, one byte per sample; the tests below take line l to
        // start at byte l * 16 of the file.
        d.block = columns;
        std::vector<std::uint8_t> bytes;
        for (int l = 0; l < rows; l++)
            bytes.insert(bytes.end(), std::size_t(columns), std::uint8_t(l));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
        // The description lives in the fixture, so the pointer handed to the open stays valid for
        // the whole test.
        def = d;
        int status;
        RAMIMG *img = quib_openRAMImage(nullptr, path.c_str(), &def, nullptr, &status);
        EXPECT_NE(img, nullptr) << quib_statusMessage(status);
        return img;
    }
    Scratch dir;
    IMAGEDEF def{};
};

// Shows that line l and line l + n land in the same slot, where n is the number of cached lines.
TEST_F(CacheTest, SlotsAreDirectlyMapped)
{
    RAMIMG *img = openCounting(dir.path("a"));
    ASSERT_NE(img, nullptr);
    const int n = img->cachedLines;
    ASSERT_EQ(img->slots, n);
    std::uint8_t *first = quib_getRAMImageLine(img, 1, 0, 1);
    EXPECT_EQ(first[0], 1);
    // Because the sizing rule caps n at 127, 1 + n stays below 256 and matches the byte stored in
    // that line.
    std::uint8_t *again = quib_getRAMImageLine(img, 1 + n, 0, 1);
    EXPECT_EQ(again, first);  // the same slot
    EXPECT_EQ(again[0], 1 + n);
    EXPECT_NE(quib_getRAMImageLine(img, 2, 0, 1), first);
    EXPECT_EQ(quib_getRAMImageLine(img, 300, 0, 1), nullptr);
    EXPECT_EQ(quib_getRAMImageLine(img, 0, 1, 1), nullptr);
    EXPECT_EQ(quib_getRAMImageLine(img, -1, 0, 1), nullptr);
    quib_closeRAMImage(img, nullptr);
}

// Shows that a put marks the line dirty and that the file changes only when another line takes its
// slot.
TEST_F(CacheTest, EvictionWritesTheDirtyLineFirst)
{
    std::string path = dir.path("b");
    RAMIMG *img = openCounting(path);
    ASSERT_NE(img, nullptr);
    const int n = img->cachedLines;
    const std::uint8_t v[16] = {200, 201, 202};
    quib_putByteSpan(img, 3, 0, 3, 0, v);
    EXPECT_EQ(quib::test::readFile(path)[3 * 16], 3);  // still only in the cache
    quib_getRAMImageLine(img, 3 + n, 0, 1);   // evicts line 3
    std::vector<std::uint8_t> bytes = quib::test::readFile(path);
    EXPECT_EQ(bytes[3 * 16], 200);
    EXPECT_EQ(bytes[3 * 16 + 2], 202);
    // Only three columns were put, so the fourth byte keeps the value 3 from the file.
    EXPECT_EQ(bytes[3 * 16 + 3], 3);
    EXPECT_EQ(quib_getRAMImageLine(img, 3, 0, 1)[1], 201);
    quib_closeRAMImage(img, nullptr);
}

// Shows that with a read flag of 0 the slot is reassigned but not filled from the file, while the
// dirty line it held is still written out first.
TEST_F(CacheTest, ReadZeroAssignsWithoutReadingButWritesTheOldLine)
{
    std::string path = dir.path("c");
    RAMIMG *img = openCounting(path);
    ASSERT_NE(img, nullptr);
    const int n = img->cachedLines;
    std::uint8_t *p = quib_getRAMImageLine(img, 5, 0, 1);
    p[0] = 99;
    quib_setRAMImageLineDirty(img, 5, 0);
    std::uint8_t *q = quib_getRAMImageLine(img, 5 + n, 0, 0);
    EXPECT_EQ(q, p);
    EXPECT_EQ(q[0], 99);  // not read from the file
    EXPECT_EQ(quib::test::readFile(path)[5 * 16], 99);
    // The caller fills the line and the cache writes it back later.
    std::memset(q, 7, 16);
    quib_setRAMImageLineDirty(img, 5 + n, 0);
    // The flush returns 1 here, with exactly one dirty line in the cache.
    EXPECT_EQ(quib_flushRAMImage(img), 1);
    EXPECT_EQ(quib::test::readFile(path)[std::size_t(5 + n) * 16 + 15], 7);
    quib_closeRAMImage(img, nullptr);
}

TEST_F(CacheTest, SizingRule)
{
    // One band of 8192-byte lines; the second case divides the same budget by four bands.
    EXPECT_EQ(defaultCacheLines(1, 8192), 32);   // 32 x 8196 reaches 256 KB
    EXPECT_EQ(defaultCacheLines(4, 8192), 8);
    EXPECT_EQ(defaultCacheLines(1, 100), 127);   // small lines: at most 127
    // The result is held at a floor of 4, however wide the line.
    EXPECT_EQ(defaultCacheLines(3, 1 << 20), 4); // wide lines: at least 4
    RAMIMG *img = openCounting(dir.path("d"), 500, 1000);
    ASSERT_NE(img, nullptr);
    // The open applies the same rule: one band of 1000 one-byte columns.
    EXPECT_EQ(img->cachedLines, defaultCacheLines(1, 1000));
    quib_closeRAMImage(img, nullptr);
}

TEST(RegistryTest, UsersResidentsAndTags)
{
    Scratch dir;
    std::string path = dir.path("r.bsq");
    IMAGEDEF d = quib::test::newImageDef(path, IMG_BSQ, PIXEL_BYTE, 1, 4, 4);
    int status;
    RAMIMG *created = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(created, nullptr);
    // Creating and closing leaves a headered file on disk for the opens below.
    EXPECT_EQ(quib_closeRAMImage(created, nullptr), 0);

    // Opening the same path twice returns the same record and counts two users.
    RAMIMG *a = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
    RAMIMG *b = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->users, 2);
    // rfind at position 0 checks that the tag begins with "rimg".
    EXPECT_EQ(std::string(a->tag).rfind("rimg", 0), 0u);
    EXPECT_EQ(quib_getRAMImageByTag(a->tag), a);
    EXPECT_EQ(quib_getRAMImageByName(path.c_str()), a);
    EXPECT_EQ(quib_getRAMImageByName("r.bsq"), a);  // no such file here: the last component decides
    // Close returns the number of users left; the image stays registered until it reaches 0.
    EXPECT_EQ(quib_closeRAMImage(a, nullptr), 1);
    EXPECT_EQ(quib_getRAMImageByName(path.c_str()), a);
    EXPECT_EQ(quib_closeRAMImage(a, nullptr), 0);
    EXPECT_EQ(quib_getRAMImageByName(path.c_str()), nullptr);

    // Existing files are kept unless overwriting is asked for.
    EXPECT_EQ(quib_openRAMImageNew(&d, nullptr, 0, &status), nullptr);
    EXPECT_EQ(status, RAMIMG_EXISTS);
    EXPECT_STREQ(quib_statusMessage(status), "File already exists");

    // A description under the tag of a file image is refused.
    a = quib_openRAMImage("filetag", path.c_str(), nullptr, nullptr, &status);
    ASSERT_NE(a, nullptr);
    IMAGEDEF m = quib::test::newImageDef("filetag", IMG_MBSQ, PIXEL_BYTE, 1, 2, 2);
    // A memory description under that tag is refused rather than replacing the file image.
    EXPECT_EQ(quib_openRAMImage("filetag", nullptr, &m, nullptr, &status), nullptr);
    EXPECT_EQ(status, RAMIMG_SYSTEM);
    EXPECT_STREQ(quib_statusMessage(status), "Error in modifying a system RAMIMG");
    quib_closeRAMImage(a, nullptr);
}

// Shows that a memory image has no descriptor and is marked resident, so closing its last user
// leaves it registered.
TEST(RegistryTest, MemoryImagesOutliveTheirCreator)
{
    IMAGEDEF m = quib::test::newImageDef("mem1", IMG_MBSQ, PIXEL_FLOAT, 2, 10, 20);
    int status;
    RAMIMG *img = quib_openRAMImageNew(&m, nullptr, 0, &status);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->fd, -1);
    EXPECT_GE(img->resident, 1);
    EXPECT_STREQ(img->def.file, "mem1");
    EXPECT_EQ(quib_closeRAMImage(img, nullptr), 0);
    EXPECT_EQ(quib_getRAMImageByTag("mem1"), img);
    // Band planes lie one after the other.
    EXPECT_EQ(quib_getRAMImageLine(img, 0, 1, 1), quib_getRAMImageLine(img, 0, 0, 1) + 10 * 20 * 4);
    EXPECT_EQ(quib_openRAMImageNew(&m, nullptr, 0, &status), nullptr);
    EXPECT_EQ(status, RAMIMG_EXISTS);
    // With resident cleared, the close below removes the image from the registry.
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
    EXPECT_EQ(quib_getRAMImageByTag("mem1"), nullptr);
}

// Counters the client callbacks bump; onRect also records the width it was given.
int updates = 0, rects = 0, lastWidth = 0;
void onUpdate(ClientData) { updates++; }
void onRect(ClientData, int, int, int w, int) { rects++; lastWidth = w; }

TEST(RegistryTest, ClientsCountThroughTheirListAndHearOfChanges)
{
    IMAGEDEF m = quib::test::newImageDef("clients", IMG_MBIL, PIXEL_BYTE, 1, 4, 8);
    int status;
    RAMIMG *img = quib_openRAMImageNew(&m, nullptr, 0, &status);
    ASSERT_NE(img, nullptr);
    // c1 has an update and a rectangle procedure; c2 has update procedures in its first two places
    // and no rectangle one. The fourth field is the client id.
    RamImgClient c1{onUpdate, nullptr, onRect, 1, nullptr, nullptr};
    RamImgClient c2{onUpdate, onUpdate, nullptr, 2, nullptr, nullptr};
    EXPECT_EQ(quib_openRAMImage("clients", nullptr, nullptr, &c1, &status), img);
    EXPECT_EQ(quib_openRAMImage("clients", nullptr, nullptr, &c2, &status), img);
    // Opening again with a client already in the list changes nothing.
    EXPECT_EQ(quib_openRAMImage("clients", nullptr, nullptr, &c2, &status), img);  // already a client
    // Clients are counted through their list, not in users.
    EXPECT_EQ(img->users, 0);
    // The head of the list is c2, the client added last.
    EXPECT_EQ(img->clients, &c2);
    updates = rects = 0;
    quib_updateClient(img, 2, 3);
    EXPECT_EQ(updates, 1);  // c2 excepted; c1 has only the first procedure
    // With -1 no client is excepted, yet the count rises by only one.
    quib_updateClient(img, -1, 2);
    EXPECT_EQ(updates, 2);
    const unsigned short values[12] = {300, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    quib_putUSHORTBILData(img, 1, 5, 12, 0, values);  // clipped to 3 columns
    EXPECT_EQ(rects, 1);
    EXPECT_EQ(lastWidth, 3);
    std::uint8_t *line = quib_getRAMImageLine(img, 1, 0, 1);
    // 300 % 256 = 44: the value wraps instead of saturating at 255.
    EXPECT_EQ(line[5], 300 % 256);  // plain conversion, no clamping
    // Column 7 gets values[2].
    EXPECT_EQ(line[7], 2);
    img->resident = 0;
    // Closing with a client removes that client from the list.
    quib_closeRAMImage(img, &c1);
    EXPECT_EQ(quib_getRAMImageByTag("clients"), img);  // c2 still holds it
    quib_closeRAMImage(img, &c2);
    EXPECT_EQ(quib_getRAMImageByTag("clients"), nullptr);
}

TEST(RegistryTest, DisplayFormatsPackTheirPixels)
{
    // One band is asked for, yet the 32-bit display format reports 4 bands and a 20-byte block, 5
    // columns of 4 bytes.
    IMAGEDEF m = quib::test::newImageDef("disp32", IMG_MRGB32, PIXEL_BYTE, 1, 3, 5);
    int status;
    RAMIMG *img = quib_openRAMImageNew(&m, nullptr, 0, &status);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->def.nbands, 4);
    EXPECT_EQ(img->def.block, 20);
    const float red[5] = {10, 20, 30, 40, 50}, blue[5] = {1, 2, 3, 4, 5};
    for (int line = 0; line < 3; line++) {
        quib_putFloatSpan(img, line, 0, 5, 0, red);
        quib_putFloatSpan(img, line, 0, 5, 2, blue);
    }
    // The frame is read only after the flush.
    quib_flushRAMImage(img);
    const std::uint8_t *frame = img->state->frame.get();
    EXPECT_EQ(frame[2 * 20 + 4 * 4 + 2], 50);  // B, G, R, X
    EXPECT_EQ(frame[2 * 20 + 4 * 4 + 0], 5);
    float back[5];
    // Reading band 0 back returns the red values.
    quib_getFloatSpan(img, 1, 0, 5, 0, back);
    EXPECT_EQ(back[3], 40);
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);

    m = quib::test::newImageDef("disp565", IMG_MRGB565, PIXEL_BYTE, 3, 1, 2);
    img = quib_openRAMImageNew(&m, nullptr, 0, &status);
    ASSERT_NE(img, nullptr);
    const float px[2] = {255, 128};
    for (int b = 0; b < 3; b++)
        quib_putFloatSpan(img, 0, 0, 2, b, px);
    quib_flushRAMImage(img);
    const std::uint8_t *f = img->state->frame.get();
    // 255 sets every bit of the 5-6-5 pixel; the pixel is read low byte first.
    EXPECT_EQ(f[0] | f[1] << 8, 0xffff);
    // 128 keeps its top bits: 5 bits of red give 16, 6 bits of green give 32, and 5 bits of blue
    // give 16.
    EXPECT_EQ(f[2] | f[3] << 8, (16 << 11) | (32 << 5) | 16);
    // Unpacking widens 6 bits of green: 32 -> 128 + 2.
    std::uint8_t green[2];
    // Unpacks band 1, the green channel, of 2 pixels into green.
    unpackDisplayRow(IMG_MRGB565, f, 1, 2, green);
    // The full six green bits of 255 come back as 255.
    EXPECT_EQ(green[0], 255);
    EXPECT_EQ(green[1], 130);
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
}

// Files whose header is recognised but whose contents cannot be served fail with
// RAMIMG_CANNOT_HANDLE; files whose type is not recognised fail with RAMIMG_UNKNOWN_TYPE.
TEST(BadFileTest, LyingFilesFailWithAStatus)
{
    Scratch dir;
    auto write = [&](const std::string &name, const std::vector<std::uint8_t> &bytes) {
        std::string path = dir.path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    IMAGEDEF d = quib::test::newImageDef("x", IMG_BSQ, PIXEL_FLOAT, 2, 100, 100);
    // The header is 1152 bytes, so the data begins there.
    d.offset = 1152;
    std::vector<std::uint8_t> header = native::buildImagedefHeader(d);
    std::vector<std::uint8_t> truncated = header;
    // Two bands of 100 by 100 floats need 80000 data bytes; only 40000 are present.
    truncated.resize(1152 + 100 * 100 * 4);  // one band of two
    IMAGEDEF huge = d;
    // rows times bands far exceeds anything a file could hold.
    huge.rows = 0x7fff0000;
    huge.nbands = 0x7fff;
    IMAGEDEF neg = d;
    neg.columns = -3;
    std::vector<std::uint8_t> palette = header;
    // Bytes 124 and 125 form the low-byte-first count 0x012c.
    palette[124] = 0x2c;  // 300 entries
    palette[125] = 0x01;
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        int status;
    };
    const Case cases[] = {
        {"truncated", truncated, RAMIMG_CANNOT_HANDLE},
        {"huge", native::buildImagedefHeader(huge), RAMIMG_CANNOT_HANDLE},
        {"negative", native::buildImagedefHeader(neg), RAMIMG_CANNOT_HANDLE},
        {"palette", palette, RAMIMG_CANNOT_HANDLE},
        {"garbage", std::vector<std::uint8_t>(4000, 0x41), RAMIMG_UNKNOWN_TYPE},
        {"empty", {}, RAMIMG_UNKNOWN_TYPE},
        {"header only", std::vector<std::uint8_t>(header.begin(), header.begin() + 600), RAMIMG_UNKNOWN_TYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write(c.name, c.bytes);
        // status starts at 0 so that a status left over from an earlier case cannot pass.
        int status = 0;
        EXPECT_EQ(quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status), nullptr);
        EXPECT_EQ(status, c.status);
    }
    int status = 0;
    // A path that does not exist fails before any type check.
    EXPECT_EQ(quib_openRAMImage(nullptr, dir.path("missing").c_str(), nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status, RAMIMG_OPEN_ERROR);
    EXPECT_STREQ(quib_statusMessage(status), "Open image file error");
    // A description larger than the file is refused too.
    std::string small = write("small", std::vector<std::uint8_t>(10, 1));
    IMAGEDEF big = quib::test::newImageDef(small, IMG_BSQD, PIXEL_BYTE, 1, 4, 4);
    // A 4 by 4 byte image needs 16 bytes and the file has only 10.
    EXPECT_EQ(quib_openRAMImage(nullptr, small.c_str(), &big, nullptr, &status), nullptr);
    EXPECT_EQ(status, RAMIMG_CANNOT_HANDLE);
}

// The child writes a line and exits without closing; the parent checks that the change is in the
// file.
TEST(ExitTest, ChangedLinesReachTheFileWhenTheProcessExits)
{
    Scratch dir;
    std::string path = dir.path("exit.bsq");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        IMAGEDEF d = quib::test::newImageDef(path, IMG_BSQ, PIXEL_BYTE, 1, 4, 4);
        int status;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
        const std::uint8_t v[4] = {9, 8, 7, 6};
        if (img)
            quib_putByteSpan(img, 2, 0, 4, 0, v);
        // std::exit, unlike _exit, runs the exit-time handlers; exit status 1 tells the parent the
        // create failed.
        std::exit(img ? 0 : 1);  // no close: the exit must write
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus));
    ASSERT_EQ(WEXITSTATUS(wstatus), 0);
    std::vector<std::uint8_t> bytes = quib::test::readFile(path);
    ASSERT_EQ(bytes.size(), 1152u + 16);
    EXPECT_EQ(bytes[1152 + 8], 9);
    EXPECT_EQ(bytes[1152 + 11], 6);
}

}  // namespace
