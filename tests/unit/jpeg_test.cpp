// JPEG files and encoded JPEG bytes: decoding against djpeg's output of the
// same fixtures, the georeference comment, refused and damaged files, and
// the writer checked by djpeg and ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
using quib::test::parsePnm;
using quib::test::readFile;
using quib::test::Scratch;
using quib::test::writeFile;

// Every argument except the path and status is null; the call sets status whether or not it opens
// the file.
RAMIMG *openPath(const std::string &path, int &status)
{
    return quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
}

// Samples interleaved by band, as a PNM holds them.
std::vector<std::uint8_t> interleaved(RAMIMG *img)
{
    const IMAGEDEF &d = img->def;
    // Sample (y, x, band b) goes to (y * columns + x) * nbands + b. For example, in the 37-wide
    // colour image, row 1, column 2, band 1 lands at (37 + 2) * 3 + 1 = 118.
    std::vector<std::uint8_t> out(std::size_t(d.rows) * d.columns * d.nbands);
    for (int y = 0; y < d.rows; y++)
        for (int b = 0; b < d.nbands; b++) {
            const std::uint8_t *row = getLine(img, y, b, true);
            for (int x = 0; x < d.columns; x++)
                out[(std::size_t(y) * d.columns + x) * d.nbands + b] = row[x];
        }
    return out;
}

// Each fixture is opened both from its path and from its bytes through openEncoded, and both must
// equal djpeg's PNM sample for sample. georef.jpg has the same pixels as grey.jpg.
TEST(JpegTest, FixturesDecodeExactlyAsDjpeg)
{
    const struct {
        const char *jpeg, *pnm;
        int nbands;
    } cases[] = {
        {"grey.jpg", "grey.pgm", 1},
        {"colour.jpg", "colour.ppm", 3},
        {"progressive.jpg", "progressive.ppm", 3},
        {"georef.jpg", "grey.pgm", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.jpeg);
        // The reference PNM must have the band count the case expects before any samples are
        // compared.
        quib::test::Pnm expected = parsePnm(readFile(fixture(std::string("jpeg/") + c.pnm)));
        ASSERT_EQ(expected.channels, c.nbands);
        std::string path = fixture(std::string("jpeg/") + c.jpeg);
        int status = 0;
        RAMIMG *fromFile = openPath(path, status);
        ASSERT_NE(fromFile, nullptr) << quib_statusMessage(status);
        RAMIMG *fromBytes = openEncoded(c.jpeg, readFile(path), status);
        ASSERT_NE(fromBytes, nullptr) << quib_statusMessage(status);
        for (RAMIMG *img : {fromFile, fromBytes}) {
            const IMAGEDEF &d = img->def;
            EXPECT_EQ(d.imgid, IMG_JPEG);
            EXPECT_EQ(d.pixel, PIXEL_BYTE);
            EXPECT_EQ(d.nbands, c.nbands);
            EXPECT_EQ(d.columns, 37);
            EXPECT_EQ(d.rows, 23);
            EXPECT_EQ(d.nindices, 0);
            EXPECT_EQ(d.background, -1);
            EXPECT_EQ(interleaved(img), expected.samples);
            // Through a cache of a line or two.
            ASSERT_TRUE(setupCache(img, 1));
            EXPECT_LE(img->cachedLines, 2);
            EXPECT_EQ(interleaved(img), expected.samples);
        }
        quib_closeRAMImage(fromFile, nullptr);
        quib_closeRAMImage(fromBytes, nullptr);
    }
}

TEST(JpegTest, ChangedLinesOutOfASmallCacheAreKeptAndSaved)
{
    Scratch dir;
    std::string path = dir.path("c.jpg");
    writeFile(path, readFile(fixture("jpeg/colour.jpg")));
    quib::test::Pnm original = parsePnm(readFile(fixture("jpeg/colour.ppm")));
    int status = 0;
    RAMIMG *img = openPath(path, status);
    ASSERT_NE(img, nullptr);
    // A cache of one or two lines makes the edited rows leave it while the rest of the image is
    // read.
    ASSERT_TRUE(setupCache(img, 1));
    // Lines 6 and 7 (one pair of the halved colour rows) become flat grey.
    std::vector<std::uint8_t> expected = original.samples;
    for (int y : {6, 7})
        for (int b = 0; b < 3; b++) {
            std::memset(getLine(img, y, b, true), 200, 37);
            markDirty(img, y, b);
            for (int x = 0; x < 37; x++)
                expected[std::size_t(y * 37 + x) * 3 + std::size_t(b)] = 200;
        }
    // Read down and up again: the changed line left the cache and is kept.
    EXPECT_EQ(interleaved(img), expected);
    EXPECT_TRUE(img->state->reader->hasChanges());
    EXPECT_EQ(getLine(img, 6, 1, true)[20], 200);
    // flush encodes the image again into c.jpg.
    ASSERT_TRUE(flush(img));
    quib_closeRAMImage(img, nullptr);
    // Encoded again at quality 90: near what was there.
    img = openPath(path, status);
    ASSERT_NE(img, nullptr);
    std::vector<std::uint8_t> back = interleaved(img);
    // The lines away from the stripe as they were, within the loss of a
    // second encoding.
    double error = 0;
    int n = 0;
    for (int y = 0; y < 23; y++)
        for (int i = 0; i < 37 * 3 && (y < 4 || y > 9); i++, n++)
            error += std::abs(int(back[std::size_t(y * 37 * 3 + i)]) - int(expected[std::size_t(y * 37 * 3 + i)]));
    // Rows 4 to 9 are left out around the changed rows, and the mean absolute error per sample
    // over the rest must be at most 7.
    EXPECT_LE(error / n, 7.0);
    int row6 = 0;
    for (int x = 0; x < 37; x++)
        row6 += back[std::size_t(6 * 37 + x) * 3 + 1];
    // The mean of band 1 in row 6 must stay within 8 of the 200 written.
    EXPECT_NEAR(row6 / 37.0, 200.0, 8.0);
    quib_closeRAMImage(img, nullptr);
}

TEST(JpegTest, LargeImagesAreNotHeldWhole)
{
    Scratch dir;
    std::string path = dir.path("large.jpg");
    IMAGEDEF d = quib::test::newImageDef(path, IMG_JPEG, PIXEL_BYTE, 3, 2400, 1600);
    d.background = 100;
    int status = 0;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(img, nullptr) << quib_statusMessage(status);
    // The cache for three bands must stay under 512 KiB, far less than the 2400 by 1600 by 3 bytes
    // of the whole image.
    EXPECT_LT(std::int64_t(img->cachedLines) * img->lineBytes * 3, 512 * 1024);
    int bad = 0;
    // Rows are read from the bottom up in steps of 97, at column y % 1600, and each sample must
    // lie within 2 of the background of 100.
    for (int y = 2399; y >= 0; y -= 97)
        for (int b = 0; b < 3; b++)
            bad += std::abs(int(getLine(img, y, b, true)[y % 1600]) - 100) > 2;
    EXPECT_EQ(bad, 0);
    quib_closeRAMImage(img, nullptr);
}

TEST(JpegTest, CommentCarriesTheGeoreference)
{
    int status = 0;
    RAMIMG *img = openPath(fixture("jpeg/georef.jpg"), status);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(mapidName(img->def.mapid), "UTM33");
    EXPECT_DOUBLE_EQ(img->def.x0, 350000.0);
    EXPECT_DOUBLE_EQ(img->def.y0, 5800000.25);
    EXPECT_DOUBLE_EQ(img->def.dx, 10.0);
    EXPECT_DOUBLE_EQ(img->def.dy, -10.0);
    quib_closeRAMImage(img, nullptr);
    img = openPath(fixture("jpeg/grey.jpg"), status);
    ASSERT_NE(img, nullptr);
    // A JPEG with no georeference comment gets GRID and a dx of 1.
    EXPECT_EQ(img->def.mapid, MAPID_GRID);
    EXPECT_EQ(img->def.dx, 1.0);
    quib_closeRAMImage(img, nullptr);
}

// Each input is tried as a file and as bytes; the status and the console error text must both
// match. Data cut short still opens, with a warning; a file missing its start marker is not
// recognised and prints nothing.
TEST(JpegTest, RefusedAndDamagedFiles)
{
    std::vector<std::uint8_t> grey = readFile(fixture("jpeg/grey.jpg"));
    std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0x56};
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
        int status;  // RAMIMG_OK when it opens
        const char *message;
    } cases[] = {
        {"CMYK", readFile(fixture("jpeg/cmyk.jpg")), RAMIMG_CANNOT_HANDLE,
         "Unsupported jpeg colour space with 4 components.\n"},
        {"no header after the start marker", garbage, RAMIMG_CANNOT_HANDLE, "not a jpeg file...\n"},
        {"cut in the header", std::vector<std::uint8_t>(grey.begin(), grey.begin() + 100), RAMIMG_CANNOT_HANDLE,
         "not a jpeg file...\n"},
        {"cut in the data", std::vector<std::uint8_t>(grey.begin(), grey.end() - 200), RAMIMG_OK,
         "jpeg warning: Premature end of JPEG file\n"},
        {"no start marker", std::vector<std::uint8_t>(grey.begin() + 2, grey.end()), RAMIMG_UNKNOWN_TYPE, ""},
    };
    Scratch dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool encoded : {false, true}) {
            SCOPED_TRACE(encoded ? "encoded" : "file");
            ConsoleErrors errors;
            int status = 0;
            // Depending on encoded, the helper opens the bytes directly or writes them to the
            // scratch path first.
            RAMIMG *img = quib::test::openAsFileOrBytes(c.bytes, encoded, dir.path("d.jpg"), status);
            EXPECT_EQ(status, c.status);
            if (img) {
                // Every line is read so that any message printed while decoding is captured before
                // the text is compared.
                interleaved(img);
                quib_closeRAMImage(img, nullptr);
            }
            EXPECT_EQ(errors.text(), c.message);
        }
    }
}

IMAGEDEF jpegDef(const std::string &path, int nbands, int rows, int columns)
{
    return quib::test::newImageDef(path, IMG_JPEG, PIXEL_BYTE, nbands, rows, columns);
}

// A smooth picture that JPEG keeps well.
std::uint8_t smooth(int band, int x, int y)
{
    return std::uint8_t(128 + 100 * std::sin(0.05 * x + 0.8 * band) * std::cos(0.07 * y));
}

double meanDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b)
{
    // Mismatched sizes or empty input return 1e9, which makes any EXPECT_LT against a small bound
    // fail.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// Writes a grey and a colour picture through a new file and the cache; our
// reading of the file is djpeg's to the sample and close to what was
// written, ImageMagick reads the same, and the comment comes back.
TEST(JpegTest, WrittenFilesReadBackAndOpenInTheTools)
{
    Scratch dir;
    for (int nbands : {1, 3}) {
        SCOPED_TRACE(nbands);
        std::string path = dir.path("w.jpg");
        IMAGEDEF d = jpegDef(path, nbands, 61, 83);
        d.mapid = *mapidFromName("UTM12");
        d.x0 = 440000.5;
        d.dy = -5;
        int status = 0;
        // Each row of each band is filled through the cache and marked dirty, then flushed to the
        // new file.
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        ASSERT_NE(img, nullptr) << quib_statusMessage(status);
        ASSERT_EQ(img->def.nbands, nbands);
        for (int y = 0; y < 61; y++)
            for (int b = 0; b < nbands; b++) {
                std::uint8_t *row = getLine(img, y, b, true);
                for (int x = 0; x < 83; x++)
                    row[x] = smooth(b, x, y);
                markDirty(img, y, b);
            }
        // Captured before flush, so this holds the exact samples handed to the encoder.
        std::vector<std::uint8_t> written = interleaved(img);
        ASSERT_TRUE(flush(img));
        quib_closeRAMImage(img, nullptr);

        img = openPath(path, status);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->def.nbands, nbands);
        EXPECT_EQ(mapidName(img->def.mapid), "UTM12");
        EXPECT_DOUBLE_EQ(img->def.x0, 440000.5);
        EXPECT_DOUBLE_EQ(img->def.dy, -5.0);
        std::vector<std::uint8_t> ours = interleaved(img);
        quib_closeRAMImage(img, nullptr);
        // After lossy encoding the mean difference must stay below 2, and the georeference written
        // through mapid, x0 and dy must come back.
        EXPECT_LT(meanDifference(ours, written), 2.0);

        if (quib::test::hasTool("djpeg")) {
            bool ok = false;
            // djpeg decoding with the integer DCT must match our own decoding exactly. When the
            // tool is absent, a line is printed and only this check is skipped.
            quib::test::Pnm theirs = parsePnm(quib::test::runTool("djpeg -dct int -pnm '" + path + "'", ok));
            ASSERT_TRUE(ok);
            EXPECT_EQ(theirs.samples, ours);
        } else {
            std::printf("djpeg is not installed: skipped its reading\n");
        }
        if (quib::test::hasTool("convert")) {
            bool ok = false;
            std::vector<std::uint8_t> theirs = quib::test::runTool(
                "convert '" + path + "' -depth 8 " + (nbands == 1 ? "gray:-" : "rgb:-"), ok);
            ASSERT_TRUE(ok);
            EXPECT_LT(meanDifference(theirs, written), 2.0);
        } else {
            std::printf("ImageMagick's convert is not installed: skipped its reading\n");
        }
    }
}

TEST(JpegTest, NewFileHoldsTheBackground)
{
    Scratch dir;
    IMAGEDEF d = jpegDef(dir.path("n.jpg"), 3, 9, 13);
    d.background = 200;
    int status = 0;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    ASSERT_NE(img, nullptr);
    // Before anything is written, every sample of the new file reads within 1 of the background of
    // 200.
    for (std::uint8_t v : interleaved(img))
        ASSERT_NEAR(v, 200, 1);
    quib_closeRAMImage(img, nullptr);
}

// The quality follows the block field when a caller sets it (1 ... 100),
// else 90: a lower quality gives a smaller file.
TEST(JpegTest, BlockFieldSetsTheQuality)
{
    // Block 0 leaves the default quality of 90, and block 30 sets quality 30, so the second file
    // must be smaller.
    Scratch dir;
    std::vector<std::size_t> sizes;
    for (int block : {0, 30}) {
        std::string path = dir.path("q" + std::to_string(block) + ".jpg");
        writeFile(path, readFile(fixture("jpeg/colour.jpg")));
        int status = 0;
        RAMIMG *img = openPath(path, status);
        ASSERT_NE(img, nullptr);
        if (block)
            img->def.block = block;
        // Flipping one bit of the first sample and marking the line dirty makes flush encode the
        // file again.
        getLine(img, 0, 0, true)[0] ^= 0x40;
        markDirty(img, 0, 0);
        ASSERT_TRUE(flush(img));
        quib_closeRAMImage(img, nullptr);
        sizes.push_back(readFile(path).size());
    }
    EXPECT_LT(sizes[1], sizes[0]);
}

TEST(JpegTest, ChangedEncodedImageIsEncodedAgain)
{
    int status = 0;
    RAMIMG *img = openEncoded("jenc", readFile(fixture("jpeg/grey.jpg")), status);
    ASSERT_NE(img, nullptr);
    for (int y = 0; y < 23; y++) {
        std::memset(getLine(img, y, 0, true), 77, 37);
        markDirty(img, y, 0);
    }
    ASSERT_TRUE(flush(img));
    // After flush, state->encoded holds the new bytes, and reopening them must give a flat 77
    // within 1.
    std::vector<std::uint8_t> bytes = img->state->encoded;
    quib_closeRAMImage(img, nullptr);
    img = openEncoded("jenc2", bytes, status);
    ASSERT_NE(img, nullptr);
    for (std::uint8_t v : interleaved(img))
        ASSERT_NEAR(v, 77, 1);
    quib_closeRAMImage(img, nullptr);
}

TEST(JpegTest, CrashersFailCleanlyOrOpen)
{
    quib::test::checkCrashers("jpeg", true);
}

}  // namespace
