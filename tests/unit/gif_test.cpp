// GIF files and encoded GIF bytes: decoding against ImageMagick's reading
// of the same fixtures, interlace, transparency, several images, the
// georeference comment, damaged files, and the writer read back by us and
// by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::ConsoleErrors;
using quib::test::fixture;
using quib::test::readFile;
using quib::test::Scratch;
using quib::test::writeFile;

RAMIMG *openPath(const std::string &path, int &status)
{
    // Opens the file by path alone, leaving the type to be detected. The status tells why on
    // failure.
    return quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
}

RAMIMG *openPath(const std::string &path)
{
    int status = 0;
    // Discards the status for callers that only check for nullptr.
    return openPath(path, status);
}

// Red, green, blue of every pixel of the window x0, y0, w, h, through the
// palette.
std::vector<std::uint8_t> rgbOf(RAMIMG *img, int x0 = 0, int y0 = 0, int w = -1, int h = -1)
{
    // A negative width or height means the full width or height of the image.
    if (w < 0)
        w = img->def.columns;
    if (h < 0)
        h = img->def.rows;
    std::vector<std::uint8_t> out;
    for (int y = y0; y < y0 + h; y++) {
        const std::uint8_t *row = getLine(img, y, 0, true);
        for (int x = x0; x < x0 + w; x++)
            for (int c = 0; c < 3; c++)
                out.push_back(img->def.nindices > 0 ? img->def.palette[row[x]][c] : row[x]);
    }
    return out;
}

std::vector<std::uint8_t> indicesOf(RAMIMG *img)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < img->def.rows; y++) {
        const std::uint8_t *row = getLine(img, y, 0, true);
        // Raw indices of band 0 in row-major order, without the palette.
        out.insert(out.end(), row, row + img->def.columns);
    }
    return out;
}

struct FixtureCase {
    const char *name;
    int imgid;
    int nindices;
};

TEST(GifTest, FixturesDecodeAsImageMagickReadsThem)
{
    const FixtureCase cases[] = {
        {"pal256", IMG_GIF89A, 256}, {"pal16_87a", IMG_GIF87A, 16}, {"pal2", IMG_GIF89A, 2},
        {"interlaced", IMG_GIF89A, 16}, {"comment", IMG_GIF89A, 8},
    };
    for (const FixtureCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fixture(std::string("gif/") + c.name + ".gif");
        std::vector<std::uint8_t> expected = readFile(fixture(std::string("gif/") + c.name + ".rgb"));
        // Each fixture's RGB file holds 37 × 23 pixels of three bytes, 2553 bytes in all.
        ASSERT_EQ(expected.size(), 37u * 23u * 3u);
        int status = 0;
        RAMIMG *fromFile = openPath(path, status);
        ASSERT_NE(fromFile, nullptr) << quib_statusMessage(status);
        // The same file decoded from bytes in memory must give the same definition and colours as
        // decoding it from disk.
        RAMIMG *fromBytes = openEncoded(c.name, readFile(path), status);
        ASSERT_NE(fromBytes, nullptr) << quib_statusMessage(status);
        for (RAMIMG *img : {fromFile, fromBytes}) {
            const IMAGEDEF &d = img->def;
            EXPECT_EQ(d.imgid, c.imgid);
            EXPECT_EQ(d.pixel, PIXEL_BYTE);
            EXPECT_EQ(d.nbands, 1);
            EXPECT_EQ(d.columns, 37);
            EXPECT_EQ(d.rows, 23);
            // The decoder may report fewer palette entries than the fixture's nominal count, but
            // never fewer than half of them.
            EXPECT_GE(d.nindices, c.nindices / 2);
            EXPECT_LE(d.nindices, c.nindices);
            // A background of −1 means the file has no transparent index.
            EXPECT_EQ(d.background, -1);
            EXPECT_EQ(d.frames, 1);
            EXPECT_EQ(rgbOf(img), expected);
            // Through a cache of a line or two, down and up again.
            ASSERT_TRUE(setupCache(img, 1));
            EXPECT_LE(img->cachedLines, 2);
            EXPECT_EQ(rgbOf(img), expected);
            for (int y = d.rows - 1; y >= 0; y--)
                EXPECT_EQ(rgbOf(img, 0, y, d.columns, 1),
                          std::vector<std::uint8_t>(expected.begin() + y * 37 * 3, expected.begin() + (y + 1) * 37 * 3));
        }
        quib_closeRAMImage(fromFile, nullptr);
        quib_closeRAMImage(fromBytes, nullptr);
    }
}

TEST(GifTest, CommentCarriesTheGeoreference)
{
    RAMIMG *img = openPath(fixture("gif/comment.gif"));
    ASSERT_NE(img, nullptr);
    // The fixture's comment sets the map id and the origin. It also sets a negative dy, so rows
    // run downward in y.
    EXPECT_EQ(mapidName(img->def.mapid), "UTM10");
    EXPECT_DOUBLE_EQ(img->def.x0, 500000.5);
    EXPECT_DOUBLE_EQ(img->def.y0, 4100000.0);
    EXPECT_DOUBLE_EQ(img->def.dx, 30.0);
    EXPECT_DOUBLE_EQ(img->def.dy, -30.0);
    quib_closeRAMImage(img, nullptr);

    img = openPath(fixture("gif/pal2.gif"));
    ASSERT_NE(img, nullptr);
    // Without the comment the image falls back to a grid with origin 0 and unit pixels.
    EXPECT_EQ(img->def.mapid, MAPID_GRID);
    EXPECT_EQ(img->def.x0, 0.0);
    EXPECT_EQ(img->def.dx, 1.0);
    quib_closeRAMImage(img, nullptr);
}

TEST(GifTest, TransparentIndexBecomesTheBackground)
{
    RAMIMG *img = openPath(fixture("gif/transparent.gif"));
    ASSERT_NE(img, nullptr);
    const int bg = img->def.background;
    ASSERT_GE(bg, 0);
    ASSERT_LT(bg, img->def.nindices);
    std::vector<std::uint8_t> idx = indicesOf(img);
    // The most common colour was made transparent.
    std::vector<int> counts(256);
    for (std::uint8_t v : idx)
        counts[v]++;
    // The index with the most pixels must be the reported background, since the fixture made its
    // most common colour transparent.
    EXPECT_EQ(std::max_element(counts.begin(), counts.end()) - counts.begin(), bg);
    quib_closeRAMImage(img, nullptr);
}

TEST(GifTest, ImagesAreVolumesWithTheirDelays)
{
    RAMIMG *img = openPath(fixture("gif/frames.gif"));
    ASSERT_NE(img, nullptr);
    FormatReader &reader = *img->state->reader;
    EXPECT_EQ(img->def.frames, 2);
    ASSERT_EQ(reader.volumes(), 2);
    EXPECT_EQ(rgbOf(img), readFile(fixture("gif/frames0.rgb")));
    // Each image keeps its own delay in frameTime: 200 for the first, 500 for the second.
    EXPECT_FLOAT_EQ(img->frameTime, 200.0f);

    ASSERT_TRUE(reader.selectVolume(img, 1));
    EXPECT_EQ(reader.currentVolume(), 1);
    EXPECT_FLOAT_EQ(img->frameTime, 500.0f);
    EXPECT_EQ(img->def.columns, 37);
    // The second image covers columns 5–15 and rows 3–9 of the 37 × 23 screen, an 11 × 7
    // rectangle.
    EXPECT_EQ(rgbOf(img, 5, 3, 11, 7), readFile(fixture("gif/frames1.rgb")));
    // Outside the second image's rectangle lies the background.
    const std::uint8_t bg = std::uint8_t(img->def.background < 0 ? 0 : img->def.background);
    for (int y = 0; y < 23; y++) {
        const std::uint8_t *row = getLine(img, y, 0, true);
        for (int x = 0; x < 37; x++)
            if (y < 3 || y >= 10 || x < 5 || x >= 16) {
                ASSERT_EQ(row[x], bg) << x << "," << y;
            }
    }
    // There are only volumes 0 and 1, so selecting 2 fails. Going back to 0 must give the first
    // image again.
    EXPECT_FALSE(reader.selectVolume(img, 2));
    ASSERT_TRUE(reader.selectVolume(img, 0));
    EXPECT_EQ(rgbOf(img), readFile(fixture("gif/frames0.rgb")));
    quib_closeRAMImage(img, nullptr);
}

// A minimal GIF: header, a 2-colour global table, the given blocks.
std::vector<std::uint8_t> gifWith(const std::vector<std::uint8_t> &blocks, int width = 3, int height = 2)
{
    // The 13-byte header is "GIF89a", then width and height little-endian, then flags 0x80, a
    // global table of two entries. The background index and aspect ratio are 0, followed by black
    // and white as entries 0 and 1.
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(width), std::uint8_t(width >> 8),
                                   std::uint8_t(height), std::uint8_t(height >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    g.insert(g.end(), blocks.begin(), blocks.end());
    return g;
}

// A 3x2 image of indices 0 1 0 / 1 0 1: codes clear, 0, 1, 6, 6, end of 3,
// 3, 3, 3, 4 and 4 bits, packed by hand.
const std::vector<std::uint8_t> kImage = {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 3, 0x44, 0x6C, 0x05, 0};

struct DamageCase {
    const char *what;
    std::vector<std::uint8_t> bytes;
    bool opens;
    const char *message;   // after opening (and reading, when it opens)
};

TEST(GifTest, DamagedFilesFailOrOpenWithAMessage)
{
    // whole is the 19 header bytes, the 16 image bytes and the trailer 0x3B, 36 bytes in all.
    std::vector<std::uint8_t> whole = gifWith(kImage);
    whole.push_back(0x3B);
    // An extension with label 0x77 and one 2-byte sub-block. The decoder reports it and then
    // decodes the image that follows.
    std::vector<std::uint8_t> unknownLabel = gifWith({0x21, 0x77, 2, 'x', 'y', 0});
    unknownLabel.insert(unknownLabel.end(), kImage.begin(), kImage.end());
    // Codes clear, 0, then 7 while the table ends at 6.
    std::vector<std::uint8_t> corrupt = gifWith({0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 2, 0xC4, 0x01, 0});
    // Cutting at 9 ends inside the screen descriptor, and at 15 inside the colour table. Cutting
    // at 33 keeps the image descriptor but ends inside the LZW data, so the file opens and the EOF
    // shows up when it is read. A 60000 × 60000 screen is refused before any pixels are read.
    const DamageCase cases[] = {
        {"intact", whole, true, ""},
        {"no trailer", gifWith(kImage), true, ""},
        {"cut in the header", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 9), false,
         "Unexpected GIF EOF\n"},
        {"cut in the colour table", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 15), false,
         "Unexpected GIF EOF\n"},
        {"cut in the image data", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 33), true,
         "Unexpected GIF EOF\n"},
        {"bad introducer", gifWith({0x99}), false, "Unknown GIF Introducer: 0x99.\n"},
        {"no image", gifWith({0x3B}), false, "No image in GIF file.\n"},
        {"unknown extension", unknownLabel, true, "Unknown label in extension block\n"},
        {"code past the table", corrupt, true, "Corrupt GIF image data in image 0.\n"},
        {"screen beyond any data", gifWith(kImage, 60000, 60000), false, "GIF image too large: 60000x60000.\n"},
    };
    Scratch dir;
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is tried twice, as a file on disk and as bytes in memory, with the same
        // result and message.
        for (bool encoded : {false, true}) {
            SCOPED_TRACE(encoded ? "encoded" : "file");
            ConsoleErrors errors;
            int status = 0;
            RAMIMG *img = quib::test::openAsFileOrBytes(c.bytes, encoded, dir.path("d.gif"), status);
            EXPECT_EQ(img != nullptr, c.opens);
            if (img) {
                std::vector<std::uint8_t> idx = indicesOf(img);
                // Only these three cases decode a whole image, so only their indices are checked.
                if (std::string(c.what) == "intact" || std::string(c.what) == "no trailer" ||
                    std::string(c.what) == "unknown extension") {
                    EXPECT_EQ(idx, (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 1}));
                }
                quib_closeRAMImage(img, nullptr);
            } else {
                // A file that starts like a GIF but is refused gets RAMIMG_CANNOT_HANDLE, unlike
                // the unknown type of the next test.
                EXPECT_EQ(status, RAMIMG_CANNOT_HANDLE);
            }
            EXPECT_EQ(errors.text(), c.message);
        }
    }
}

TEST(GifTest, NotAGifIsLeftToOtherFormats)
{
    Scratch dir;
    std::vector<std::uint8_t> bytes = gifWith(kImage);
    // Changing "89a" to "8b" leaves no GIF version. Both openers then report an unknown type, so
    // other formats may claim the file.
    bytes[4] = '8';
    bytes[5] = 'b';
    writeFile(dir.path("x.gif"), bytes);
    int status = 0;
    EXPECT_EQ(openPath(dir.path("x.gif"), status), nullptr);
    EXPECT_EQ(status, RAMIMG_UNKNOWN_TYPE);
    EXPECT_EQ(openEncoded("x", bytes, status), nullptr);
    EXPECT_EQ(status, RAMIMG_UNKNOWN_TYPE);
}

// Pictures for the writer: size, palette entries (0 none) and how the
// pixels are drawn.
struct WriteCase {
    const char *what;
    int imgid;
    int columns, rows;
    int colours;     // palette entries; 0 none
    int duplicates;  // entries that repeat an earlier colour
    // Noise draws random indices, Flat uses the last index everywhere, and Stripes changes every
    // three columns and shifts by one per row.
    enum { Noise, Flat, Stripes } pattern;
};

IMAGEDEF gifDef(const std::string &path, const WriteCase &c)
{
    IMAGEDEF d = defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", path.c_str());
    d.imgid = c.imgid;
    d.pixel = PIXEL_BYTE;
    d.nbands = 1;
    d.rows = c.rows;
    d.columns = c.columns;
    d.nindices = c.colours;
    for (int i = 0; i < c.colours; i++) {
        // The last duplicates entries start over from colour 0. With 16 colours and 5 duplicates,
        // entries 11–15 repeat entries 0–4.
        int k = i < c.colours - c.duplicates ? i : i - (c.colours - c.duplicates);
        // Components come from k and wrap in a byte: k = 7 gives 259 → 3 for red.
        d.palette[i][0] = std::uint8_t(k * 37);
        d.palette[i][1] = std::uint8_t(k * 91 + 5);
        d.palette[i][2] = std::uint8_t(255 - k);
    }
    return d;
}

std::uint8_t pixelAt(const WriteCase &c, int x, int y, std::mt19937 &rng)
{
    // Without a palette every byte value 0–255 may be drawn.
    const int range = c.colours > 0 ? c.colours : 256;
    switch (c.pattern) {
    case WriteCase::Noise: return std::uint8_t(rng() % unsigned(range));
    case WriteCase::Flat: return std::uint8_t(range - 1);
    // Stripes: for example at x = 7, y = 2 with 16 colours, (2 + 2) % 16 gives index 4.
    default: return std::uint8_t((x / 3 + y) % range);
    }
}

// Each case drives the encoder differently. One pixel is the smallest image. Random noise over 256
// colours is used at the largest size. A flat 997 × 611 image in 4 colours gives strings much
// longer than one row.
const WriteCase kWriteCases[] = {
    {"one pixel", IMG_GIF89A, 1, 1, 2, 0, WriteCase::Flat},
    {"odd size, 16 colours", IMG_GIF89A, 37, 23, 16, 0, WriteCase::Stripes},
    {"87a, 2 colours", IMG_GIF87A, 41, 9, 2, 0, WriteCase::Noise},
    {"duplicate colours", IMG_GIF89A, 33, 17, 16, 5, WriteCase::Noise},
    {"noise fills the code table again and again", IMG_GIF89A, 301, 203, 256, 0, WriteCase::Noise},
    {"long strings across rows", IMG_GIF89A, 997, 611, 4, 0, WriteCase::Flat},
    {"no palette", IMG_GIF89A, 129, 65, 0, 0, WriteCase::Noise},
};

// Writes the case through a new file and the cache, flushes, and reads it
// back: the colours of every pixel survive.
TEST(GifTest, WrittenFilesReadBackWithTheSameColours)
{
    Scratch dir;
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.path("w.gif");
        IMAGEDEF d = gifDef(path, c);
        int status = 0;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        ASSERT_NE(img, nullptr) << quib_statusMessage(status);
        EXPECT_EQ(img->def.imgid, c.imgid);
        // A fixed seed makes every run draw the same pixels.
        std::mt19937 rng(7);
        for (int y = 0; y < c.rows; y++) {
            std::uint8_t *row = getLine(img, y, 0, true);
            for (int x = 0; x < c.columns; x++)
                row[x] = pixelAt(c, x, y, rng);
            // Only lines marked dirty are written by flush.
            markDirty(img, y, 0);
        }
        img->frameTime = 120.0f;
        // Colours are taken from the cache before flushing. The file read back must show the same.
        std::vector<std::uint8_t> written = rgbOf(img);
        ASSERT_TRUE(flush(img));
        quib_closeRAMImage(img, nullptr);

        img = openPath(path, status);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->def.columns, c.columns);
        EXPECT_EQ(img->def.rows, c.rows);
        EXPECT_EQ(rgbOf(img), written);
        EXPECT_FLOAT_EQ(img->frameTime, 120.0f);
        // The file keeps at least the distinct colours. With no palette, the colours read back
        // equal the greys rgbOf produced, so the file carries at least 256 entries.
        EXPECT_GE(img->def.nindices, c.colours > 0 ? c.colours - c.duplicates : 256);
        quib_closeRAMImage(img, nullptr);
    }
}

TEST(GifTest, WrittenFilesOpenInImageMagickWithTheSameColours)
{
    if (!quib::test::hasTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    Scratch dir;
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.path("m.gif");
        IMAGEDEF d = gifDef(path, c);
        int status = 0;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        ASSERT_NE(img, nullptr);
        std::mt19937 rng(11);
        for (int y = 0; y < c.rows; y++) {
            std::uint8_t *row = getLine(img, y, 0, true);
            for (int x = 0; x < c.columns; x++)
                row[x] = pixelAt(c, x, y, rng);
            markDirty(img, y, 0);
        }
        std::vector<std::uint8_t> ours = rgbOf(img);
        ASSERT_TRUE(flush(img));
        quib_closeRAMImage(img, nullptr);
        bool ok = false;
        // Has ImageMagick write the file as raw 8-bit RGB to standard output, for comparison with
        // our own colours.
        std::vector<std::uint8_t> theirs = quib::test::runTool("convert '" + path + "' -depth 8 rgb:-", ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(theirs, ours);
    }
}

// The same data read as an interlaced image goes through the row-by-row
// decoder: stream row i lands on the i-th row of the interlace passes, long
// strings crossing rows included.
TEST(GifTest, InterlacedReadingPlacesStreamRowsByPass)
{
    Scratch dir;
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.path("i.gif");
        IMAGEDEF d = gifDef(path, c);
        int status = 0;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        ASSERT_NE(img, nullptr);
        std::mt19937 rng(3);
        for (int y = 0; y < c.rows; y++) {
            std::uint8_t *row = getLine(img, y, 0, true);
            for (int x = 0; x < c.columns; x++)
                row[x] = pixelAt(c, x, y, rng);
            markDirty(img, y, 0);
        }
        ASSERT_TRUE(flush(img));
        quib_closeRAMImage(img, nullptr);
        img = openPath(path);
        ASSERT_NE(img, nullptr);
        std::vector<std::uint8_t> plain = indicesOf(img);
        quib_closeRAMImage(img, nullptr);

        std::vector<std::uint8_t> bytes = readFile(path);
        const std::uint8_t control[3] = {0x21, 0xF9, 0x04};
        // The writer puts a graphic control extension (0x21 0xF9 0x04, four data bytes and a
        // terminator) before the image. The image descriptor 0x2C therefore starts 8 bytes after
        // it.
        auto at = std::search(bytes.begin(), bytes.end(), control, control + 3) - bytes.begin();
        ASSERT_EQ(bytes[std::size_t(at + 8)], 0x2C);
        // Byte 9 of the descriptor is its flags. Setting 0x40 marks the same LZW stream as
        // interlaced without re-encoding it.
        bytes[std::size_t(at + 8 + 9)] |= 0x40;
        img = openEncoded("interlaced", bytes, status);
        ASSERT_NE(img, nullptr);
        std::vector<std::uint8_t> got = indicesOf(img);
        quib_closeRAMImage(img, nullptr);
        // The four interlace passes start at rows 0, 4, 2 and 1 and step 8, 8, 4 and 2.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        std::vector<int> order;
        // order[i] is the image row that stream row i fills. For 9 rows the order is 0, 8, 4, 2,
        // 6, 1, 3, 5, 7.
        for (int pass = 0; pass < 4; pass++)
            for (int r = start[pass]; r < c.rows; r += step[pass])
                order.push_back(r);
        for (int i = 0; i < c.rows; i++)
            ASSERT_EQ(std::memcmp(&got[std::size_t(order[std::size_t(i)]) * c.columns],
                                  &plain[std::size_t(i) * c.columns], std::size_t(c.columns)),
                      0)
                << "stream row " << i;
    }
}

TEST(GifTest, NewFileHoldsTheBackgroundAndTheGeoreference)
{
    Scratch dir;
    for (int imgid : {IMG_GIF87A, IMG_GIF89A}) {
        SCOPED_TRACE(imgid);
        WriteCase c{"", imgid, 19, 5, 16, 0, WriteCase::Flat};
        IMAGEDEF d = gifDef(dir.path("n.gif"), c);
        d.background = 3;
        // mapidFromName returns an optional, and UTM33 must resolve.
        d.mapid = *mapidFromName("UTM33");
        d.x0 = 1234.5;
        d.y0 = -77.25;
        d.dx = 2.5;
        d.dy = -2.5;
        int status = 0;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->def.background, 3);
        // A new image starts filled with its background index.
        for (std::uint8_t v : indicesOf(img))
            ASSERT_EQ(v, 3);
        // Only GIF89a files carry the comment.
        if (imgid == IMG_GIF89A) {
            EXPECT_EQ(mapidName(img->def.mapid), "UTM33");
            EXPECT_DOUBLE_EQ(img->def.x0, 1234.5);
            EXPECT_DOUBLE_EQ(img->def.dy, -2.5);
        } else {
            EXPECT_EQ(img->def.mapid, MAPID_GRID);
        }
        quib_closeRAMImage(img, nullptr);
    }
}

TEST(GifTest, ChangedEncodedImageIsEncodedAgain)
{
    int status = 0;
    RAMIMG *img = openEncoded("enc", readFile(fixture("gif/pal16_87a.gif")), status);
    ASSERT_NE(img, nullptr);
    std::uint8_t *row = getLine(img, 4, 0, true);
    std::memset(row, 2, 37);
    markDirty(img, 4, 0);
    std::vector<std::uint8_t> expected = rgbOf(img);
    ASSERT_TRUE(flush(img));
    // After the flush, the re-encoded image is in the state's encoded bytes, not in a file.
    std::vector<std::uint8_t> bytes = img->state->encoded;
    quib_closeRAMImage(img, nullptr);
    img = openEncoded("enc2", bytes, status);
    ASSERT_NE(img, nullptr);
    // The re-encoded bytes keep the 87a version of the source.
    EXPECT_EQ(img->def.imgid, IMG_GIF87A);
    EXPECT_EQ(rgbOf(img), expected);
    quib_closeRAMImage(img, nullptr);
}

// Changing one line of a file never read before keeps the other lines.
TEST(GifTest, LineWrittenBeforeAnyReadKeepsTheRest)
{
    Scratch dir;
    std::string path = dir.path("p.gif");
    writeFile(path, readFile(fixture("gif/interlaced.gif")));
    RAMIMG *img = openPath(path);
    ASSERT_NE(img, nullptr);
    // The line is fetched with false and then overwritten whole. Only row 10 is expected to
    // change.
    std::uint8_t *row = getLine(img, 10, 0, false);
    std::memset(row, 1, 37);
    markDirty(img, 10, 0);
    ASSERT_TRUE(flush(img));
    std::vector<std::uint8_t> expected = readFile(fixture("gif/interlaced.rgb"));
    for (int x = 0; x < 37; x++)
        std::memcpy(&expected[std::size_t(10 * 37 + x) * 3], img->def.palette[1], 3);
    quib_closeRAMImage(img, nullptr);
    img = openPath(path);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(rgbOf(img), expected);
    quib_closeRAMImage(img, nullptr);
}

TEST(GifTest, ChangedLinesOutOfASmallCacheAreKeptAndSaved)
{
    Scratch dir;
    for (const char *name : {"pal16_87a", "interlaced"}) {
        SCOPED_TRACE(name);
        std::string path = dir.path(std::string(name) + ".gif");
        writeFile(path, readFile(fixture(std::string("gif/") + name + ".gif")));
        RAMIMG *img = openPath(path);
        ASSERT_NE(img, nullptr);
        // A cache of one line or two, so reading other lines pushes out the two changed ones
        // before the flush.
        ASSERT_TRUE(setupCache(img, 1));
        std::vector<std::uint8_t> expected = readFile(fixture(std::string("gif/") + name + ".rgb"));
        for (int y : {3, 17}) {
            std::uint8_t *row = getLine(img, y, 0, true);
            std::memset(row, y == 3 ? 1 : 2, 37);
            markDirty(img, y, 0);
            for (int x = 0; x < 37; x++)
                std::memcpy(&expected[std::size_t(y * 37 + x) * 3], img->def.palette[y == 3 ? 1 : 2], 3);
        }
        // Reading every line pushes the changed ones out of the cache; they
        // read back changed all the same.
        EXPECT_EQ(rgbOf(img), expected);
        // Changes pushed out of the cache are kept by the reader until flush writes them. After
        // that nothing is pending.
        EXPECT_TRUE(img->state->reader->hasChanges());
        ASSERT_TRUE(flush(img));
        EXPECT_FALSE(img->state->reader->hasChanges());
        EXPECT_EQ(rgbOf(img), expected);
        quib_closeRAMImage(img, nullptr);
        img = openPath(path);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(rgbOf(img), expected);
        quib_closeRAMImage(img, nullptr);
    }
    // Emptying the cache forgets the changes.
    std::string path = dir.path("drop.gif");
    writeFile(path, readFile(fixture("gif/pal16_87a.gif")));
    RAMIMG *img = openPath(path);
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(setupCache(img, 1));
    std::memset(getLine(img, 5, 0, true), 1, 37);
    markDirty(img, 5, 0);
    getLine(img, 20, 0, true);
    ASSERT_TRUE(img->state->reader->hasChanges());
    // Dropping the cache discards pending changes, so the lines read back as in the fixture.
    dropCache(img);
    EXPECT_FALSE(img->state->reader->hasChanges());
    EXPECT_EQ(rgbOf(img), readFile(fixture("gif/pal16_87a.rgb")));
    quib_closeRAMImage(img, nullptr);
}

TEST(GifTest, LargeImagesAreNotHeldWhole)
{
    Scratch dir;
    std::string path = dir.path("large.gif");
    IMAGEDEF d = quib::test::newImageDef(path, IMG_GIF89A, PIXEL_BYTE, 1, 3000, 2000);
    int status = 0;
    // A new 3000 × 2000 byte image would take 6,000,000 bytes if held whole.
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(img, nullptr) << quib_statusMessage(status);
    // A cache of a few hundred kilobytes, not the image.
    EXPECT_LT(std::int64_t(img->cachedLines) * img->lineBytes, 512 * 1024);
    for (int y = 0; y < 3000; y++) {
        std::uint8_t *row = getLine(img, y, 0, false);
        for (int x = 0; x < 2000; x++)
            row[x] = std::uint8_t((x * 7 + y * 3) % 5 == 0 ? x + y : 9);
        markDirty(img, y, 0);
    }
    ASSERT_TRUE(flush(img));
    quib_closeRAMImage(img, nullptr);
    img = openPath(path);
    ASSERT_NE(img, nullptr);
    // After reopening, the cache still holds fewer lines than the image.
    EXPECT_LT(img->cachedLines, 3000);
    int bad = 0;
    for (int y = 0; y < 3000; y++) {
        const std::uint8_t *row = getLine(img, y, 0, true);
        for (int x = 0; x < 2000; x++)
            bad += row[x] != std::uint8_t((x * 7 + y * 3) % 5 == 0 ? x + y : 9);
    }
    EXPECT_EQ(bad, 0);
    quib_closeRAMImage(img, nullptr);
}

TEST(GifTest, FileOfSeveralImagesIsNotRewritten)
{
    Scratch dir;
    std::string path = dir.path("f.gif");
    std::vector<std::uint8_t> original = readFile(fixture("gif/frames.gif"));
    writeFile(path, original);
    RAMIMG *img = openPath(path);
    ASSERT_NE(img, nullptr);
    getLine(img, 0, 0, true)[0] ^= 1;
    markDirty(img, 0, 0);
    ConsoleErrors errors;
    // A file with several images is not rewritten: the flush fails and reports to the console.
    EXPECT_FALSE(flush(img));
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
    // The file on disk keeps every byte it had before.
    EXPECT_EQ(readFile(path), original);
}

TEST(GifTest, CrashersFailCleanlyOrOpen)
{
    quib::test::checkCrashers("gif", true);
}

}  // namespace
