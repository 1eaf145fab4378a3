// TIFF and GeoTIFF: every sample type, byte order, strips and tiles,
// PackBits, planes, palettes, directories and georeference from fixture
// files; write-back and new files (checked by GDAL and tiffinfo); damaged
// and hostile files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "frame/registry.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/tiff.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"
#include "fixtures.h"
#include "scratch.h"
#include "tcl_env.h"

namespace {

using namespace quib::ramimg;
using quib::test::Scratch;

// QUIB_FIXTURES_DIR comes from the build. Every fixture name below is appended to this prefix.
const std::string kFixtures = QUIB_FIXTURES_DIR "/tiff/";

// The pattern of make_tiff.sh.
enum Kind { Byte, SByte, UShort, Short, ULong, Long, Float, Bits4, Bits1, Pal };

double expected(Kind k, int b, int y, int x)
{
    long long base = 7LL * x + 13LL * y + 50LL * b;
    switch (k) {
    case Byte: return double(base % 256);
    case SByte: return double(base % 256 - 128);
    case UShort: return double(base * 97);
    case Short: return double(base * 97 - 30000);
    case ULong: return double(base * 100003 + 3000000000LL);
    case Long: return double(base * 100003 - 40000000);
    case Float: return double(base) / 4.0 - 3.5;
    case Bits4: return double(base % 16);
    case Bits1: return (x + 2 * y) % 3 == 0 ? 1.0 : 0.0;
    case Pal: return double(base % 6);
    }
    return 0;
}

// A sample of a band-line, exactly (ULONG does not fit a float).
double sampleAt(RAMIMG *img, int line, int band, int x)
{
    // Mode 1 asks for the line for reading. A null line gives NaN, which differs from every
    // expected value, so it counts as a mismatch.
    const std::uint8_t *p = quib_getRAMImageLine(img, line, band, 1);
    if (!p)
        return NAN;
    // memcpy reads the sample from any alignment; packed types use the image's bit order through
    // T::get.
    return withSampleType(img->def.pixel, [&](auto tag) -> double {
        using T = typename decltype(tag)::type;
        if constexpr (isPacked<T>) {
            return T::get(p, x, img->def.msbf);
        } else {
            T v;
            std::memcpy(&v, p + std::size_t(x) * sizeof(T), sizeof(T));
            return double(v);
        }
    });
}

// Mismatches of the whole image against a pattern, bands and lines read
// backwards so that the cache keeps evicting.
int mismatches(RAMIMG *img, const std::function<double(int, int, int)> &want)
{
    // Every mismatch is counted, but only the first five are reported; bad++ < 5 runs only when a
    // sample differs. The reported value is read a second time.
    int bad = 0;
    for (int b = img->def.nbands - 1; b >= 0; b--)
        for (int y = img->def.rows - 1; y >= 0; y--)
            for (int x = 0; x < img->def.columns; x++)
                if (sampleAt(img, y, b, x) != want(b, y, x) && bad++ < 5)
                    ADD_FAILURE() << "band " << b << " line " << y << " column " << x << ": "
                                  << sampleAt(img, y, b, x) << " != " << want(b, y, x);
    return bad;
}

RAMIMG *openPath(const std::string &path, int *status = nullptr)
{
    // No tag and no reader hints: the format is found from the file itself. status is written only
    // when the caller passes one.
    int st = 0;
    RAMIMG *img = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &st);
    if (status)
        *status = st;
    return img;
}

void closeImage(RAMIMG *img)
{
    // Accepts null, so failed opens can be passed straight in.
    if (img)
        quib_closeRAMImage(img, nullptr);
}

// Console output of the error channel while f runs.
std::string errorsOf(const std::function<void()> &f)
{
    // Collects console channel 8, the error channel, while f runs, then removes the sink. An
    // ASSERT inside f returns only from f, so the sink is still removed and the test goes on.
    std::string out;
    quib::console::setSink([&](int channel, std::string_view text) {
        if (channel == 8)
            out += text;
    });
    f();
    quib::console::setSink(nullptr);
    return out;
}

std::string copyFixture(const Scratch &dir, const std::string &name)
{
    // copy_file fails when the target exists, so each name is copied at most once per Scratch
    // directory. Tests that change files work on these copies, never on the fixtures.
    std::string to = dir.path(name);
    std::filesystem::copy_file(kFixtures + name, to);
    return to;
}

TEST(TiffTest, FixturesOfEverySampleTypeReadExactly)
{
    // unit: lines a read brings (rows of uncompressed strips one by one,
    // else a strip or a row of tiles).
    struct Case {
        const char *file;
        Kind kind;
        int pixel, nbands, unit, msbf;
    } cases[] = {
        {"byte_strips.tif", Byte, PIXEL_BYTE, 1, 1, 0},
        {"sbyte.tif", SByte, PIXEL_SBYTE, 1, 1, 0},
        {"rgb_mm_tiles.tif", Byte, PIXEL_BYTE, 3, 16, 1},
        {"rgb_planar.tif", Byte, PIXEL_BYTE, 3, 1, 0},
        {"ushort_mm.tif", UShort, PIXEL_USHORT, 2, 1, 1},
        {"short_packbits.tif", Short, PIXEL_SHORT, 1, 3, 0},
        {"ulong.tif", ULong, PIXEL_ULONG, 1, 1, 0},
        {"long_mm_packbits_tiles.tif", Long, PIXEL_LONG, 2, 16, 1},
        {"float_mm.tif", Float, PIXEL_FLOAT, 1, 1, 1},
        {"byte_packbits.tif", Byte, PIXEL_BYTE, 1, 3, 0},
        {"bits4.tif", Bits4, PIXEL_4BITS, 1, 1, 1},
        {"bits1_black.tif", Bits1, PIXEL_1BIT, 1, 1, 1},
        {"bits1_white.tif", Bits1, PIXEL_1BIT, 1, 1, 1},
        {"palette.tif", Pal, PIXEL_BYTE, 1, 1, 0},
        {"lzw.tif", Byte, PIXEL_BYTE, 1, 23, 0},
        {"lzw_pred2_ushort_mm_tiles.tif", UShort, PIXEL_USHORT, 2, 16, 1},
        {"deflate_pred2_rgb.tif", Byte, PIXEL_BYTE, 3, 5, 0},
        {"deflate_pred3_float_planar_tiles.tif", Float, PIXEL_FLOAT, 2, 16, 0},
        {"lzw_pred3_float.tif", Float, PIXEL_FLOAT, 1, 4, 0},
        {"lzw_pred2_long.tif", Long, PIXEL_LONG, 1, 6, 0},
        {"deflate_short_planar_mm.tif", Short, PIXEL_SHORT, 2, 7, 1},
        {"bigtiff_lzw_tiles.tif", Byte, PIXEL_BYTE, 1, 16, 0},
        {"bigtiff_ushort_mm.tif", UShort, PIXEL_USHORT, 2, 1, 1},
        {"tiffcp_lzw_bits1.tif", Bits1, PIXEL_1BIT, 1, 23, 1},
        {"tiffcp_zip_bits4_tiles.tif", Bits4, PIXEL_4BITS, 1, 16, 1},
        {"tiffcp_zip_pred2_planar.tif", Byte, PIXEL_BYTE, 3, 4, 0},
        {"tiffcp_lzw_pred2_ushort.tif", UShort, PIXEL_USHORT, 2, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Every fixture must also read without a single console error.
        quib::test::ConsoleErrors errors;
        int status = 0;
        RAMIMG *img = openPath(kFixtures + c.file, &status);
        ASSERT_NE(img, nullptr) << quib_statusMessage(status);
        EXPECT_EQ(img->def.imgid, IMG_TIFF);
        EXPECT_EQ(img->def.pixel, c.pixel);
        EXPECT_EQ(img->def.nbands, c.nbands);
        EXPECT_EQ(img->def.rows, 23);
        EXPECT_EQ(img->def.columns, 37);
        EXPECT_EQ(img->def.msbf, c.msbf);
        EXPECT_EQ(img->def.mapid, MAPID_GRID);
        EXPECT_EQ(img->def.background, -1);
        // The smallest cache: two units, at most every row; a single line
        // for rows read one by one.
        ASSERT_TRUE(setupCache(img, 1));
        // Strip files read row by row cache one line. Otherwise two units are cached, capped at
        // the 23 rows: 16-row tiles give min(23, 32) = 23, 3-row PackBits strips give 6, and the
        // single 23-row LZW strip gives 23.
        EXPECT_EQ(img->cachedLines, c.unit == 1 ? 1 : std::min(23, 2 * c.unit));
        EXPECT_EQ(mismatches(img, [&](int b, int y, int x) { return expected(c.kind, b, y, x); }), 0);
        EXPECT_EQ(errors.text(), "");
        closeImage(img);
    }
}

TEST(TiffTest, LongLzwAndDeflateStreamsOfOneStrip)
{
    // Enough codes for every LZW code width and table reset.
    for (const char *file : {"wide_lzw.tif", "wide_deflate.tif"}) {
        SCOPED_TRACE(file);
        quib::test::ConsoleErrors errors;
        RAMIMG *img = openPath(kFixtures + file);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->def.columns, 160);
        ASSERT_EQ(img->def.rows, 100);
        // Every fixture is a single strip of 160 x 100 samples of (x^2 + 3y^2 + xy) % 251, so a
        // decoding slip shows up as a mismatch somewhere in the image.
        EXPECT_EQ(mismatches(img, [](int, int y, int x) { return double((x * x + 3 * y * y + x * y) % 251); }), 0);
        EXPECT_EQ(errors.text(), "");
        closeImage(img);
    }
}

// The stored row and column of line y, column x of an image turned by
// orientation o; w and h are the stored width and height.
std::pair<int, int> storedAt(int o, int y, int x, int w, int h)
{
    // Maps a displayed (line, column) back to the stored row and column for orientations 1..8.
    // Orientations 5..8 swap the axes. For example, orientation 6 maps displayed (0, 0) to stored
    // (22, 0) of the 37 x 23 stored image.
    switch (o) {
    case 2: return {y, w - 1 - x};
    case 3: return {h - 1 - y, w - 1 - x};
    case 4: return {h - 1 - y, x};
    case 5: return {x, y};
    case 6: return {h - 1 - x, y};
    case 7: return {h - 1 - x, w - 1 - y};
    case 8: return {x, w - 1 - y};
    default: return {y, x};
    }
}

TEST(TiffTest, OrientationsTurnTheStoredPixels)
{
    struct Case {
        const char *file;
        int orientation;
        Kind kind;
        int nbands;
    } cases[] = {
        {"orient2.tif", 2, Byte, 1}, {"orient3.tif", 3, Byte, 1},           {"orient4.tif", 4, Byte, 1},
        {"orient5.tif", 5, Byte, 1}, {"orient6.tif", 6, Byte, 1},           {"orient7.tif", 7, Byte, 1},
        {"orient8.tif", 8, Byte, 1}, {"orient6_lzw_tiles.tif", 6, UShort, 2}, {"orient3_bits4.tif", 3, Bits4, 1},
        {"orient8_bits1.tif", 8, Bits1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        RAMIMG *img = openPath(kFixtures + c.file);
        ASSERT_NE(img, nullptr);
        // Orientations 5..8 swap the axes, so the image opens 23 columns wide and 37 rows tall.
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(img->def.columns, turned ? 23 : 37);
        EXPECT_EQ(img->def.rows, turned ? 37 : 23);
        EXPECT_EQ(img->def.nbands, c.nbands);
        // The smallest cache too, so that lines are decoded again.
        for (int lines : {1000, 1}) {
            // First with a cache large enough for the whole image, then with the smallest one, so
            // that turned lines are decoded again on eviction.
            ASSERT_TRUE(setupCache(img, lines));
            EXPECT_EQ(mismatches(img, [&](int b, int y, int x) {
                          auto [r, col] = storedAt(c.orientation, y, x, 37, 23);
                          return expected(c.kind, b, r, col);
                      }),
                      0);
        }
        closeImage(img);
    }
}

TEST(TiffTest, PalettesFromColourMapsAndBilevelImages)
{
    RAMIMG *img = openPath(kFixtures + "palette.tif");
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->def.nindices, 256);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        // The fixture's colour map gives entry i the colours (40i, 255 - 40i, 10i). These are
        // checked through the 8-bit palette for entries 0..5, the values the Pal pattern uses.
        EXPECT_EQ(img->def.palette[i][0], i * 40);
        EXPECT_EQ(img->def.palette[i][1], 255 - i * 40);
        EXPECT_EQ(img->def.palette[i][2], i * 10);
    }
    closeImage(img);

    // Without a colour map a bilevel image gets two entries; zero is white
    // unless the file calls it black.
    struct Case {
        // first is the colour of index 0 in all three components; index 1 gets 255 - first.
        const char *file;
        int first;
    } cases[] = {{"bits1_white.tif", 255}, {"bits1_black.tif", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        img = openPath(kFixtures + c.file);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->def.nindices, 2);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(img->def.palette[0][k], c.first);
            EXPECT_EQ(img->def.palette[1][k], 255 - c.first);
        }
        closeImage(img);
    }
}

TEST(TiffTest, GeoTiffTagsGiveTheGeoreference)
{
    RAMIMG *img = openPath(kFixtures + "geotiff.tif");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->def.imgid, IMG_GEOTIFF);
    // EPSG code 32610 becomes the mapid itself and is named PCS32610.
    EXPECT_EQ(img->def.mapid, 32610);
    EXPECT_EQ(mapidName(img->def.mapid), "PCS32610");
    EXPECT_EQ(img->def.x0, 500000.0);
    EXPECT_EQ(img->def.y0, 4100000.0);
    EXPECT_EQ(img->def.dx, 30.0);
    EXPECT_EQ(img->def.dy, 30.0);
    EXPECT_EQ(mismatches(img, [](int b, int y, int x) { return expected(Byte, b, y, x); }), 0);
    closeImage(img);
}

TEST(TiffTest, DirectoriesAreVolumes)
{
    RAMIMG *img = openPath(kFixtures + "two_dirs.tif");
    ASSERT_NE(img, nullptr);
    FormatReader *reader = img->state->reader.get();
    ASSERT_NE(reader, nullptr);
    // Each TIFF directory is a volume, and the image starts on volume 0.
    EXPECT_EQ(reader->volumes(), 2);
    EXPECT_EQ(reader->currentVolume(), 0);
    EXPECT_EQ(img->def.pixel, PIXEL_BYTE);
    EXPECT_EQ(mismatches(img, [](int b, int y, int x) { return expected(Byte, b, y, x); }), 0);
    // Beyond the last directory means the last.
    for (int v : {1, 7}) {
        SCOPED_TRACE(v);
        // Volume 7 is past the last directory and selects volume 1. The definition then changes to
        // two ushort bands, whose band lines are 37 x 2 = 74 bytes.
        ASSERT_TRUE(reader->selectVolume(img, v));
        EXPECT_EQ(reader->currentVolume(), 1);
        EXPECT_EQ(img->def.pixel, PIXEL_USHORT);
        EXPECT_EQ(img->def.nbands, 2);
        EXPECT_EQ(img->lineBytes, 74);
        EXPECT_EQ(mismatches(img, [](int b, int y, int x) { return expected(UShort, b, y, x); }), 0);
    }
    // Going back to volume 0 must restore the single byte band and its samples.
    ASSERT_TRUE(reader->selectVolume(img, 0));
    EXPECT_EQ(img->def.nbands, 1);
    EXPECT_EQ(mismatches(img, [](int b, int y, int x) { return expected(Byte, b, y, x); }), 0);
    closeImage(img);
}

TEST(TiffTest, ChangedLinesGoBackIntoUncompressedFiles)
{
    struct Case {
        const char *file;
        Kind kind;
    } cases[] = {
        {"byte_strips.tif", Byte},      {"rgb_mm_tiles.tif", Byte}, {"rgb_planar.tif", Byte},
        {"ushort_mm.tif", UShort},      {"float_mm.tif", Float},    {"bits4.tif", Bits4},
        {"bits1_white.tif", Bits1},
    };
    Scratch dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = copyFixture(dir, c.file);
        RAMIMG *img = openPath(path);
        ASSERT_NE(img, nullptr);
        // A one-line cache makes the reads below evict the changed lines and write them back
        // before the flush.
        ASSERT_TRUE(setupCache(img, 1));
        const int nb = img->def.nbands;
        // Change every third line of the last band (only part of a
        // chunky record), so the other bands must survive the rewrite.
        auto changed = [&](int b, int y, int x) {
            double v = expected(c.kind, b, y, x);
            if (b != nb - 1 || y % 3 != 0)
                return v;
            // The changes stay inside each type's range: 1-bit samples flip, 4-bit samples add 5
            // mod 16, floats add 0.5 (exact, since the pattern is in quarters), and the rest add 9
            // mod 256.
            return c.kind == Bits1 ? 1.0 - v : c.kind == Bits4 ? double((int(v) + 5) % 16) : c.kind == Float ? v + 0.5 : double((int(v) + 9) % 256);
        };
        std::vector<float> row(37);
        for (int y = 0; y < 23; y += 3) {
            for (int x = 0; x < 37; x++)
                row[std::size_t(x)] = float(changed(nb - 1, y, x));
            quib_putFloatSpan(img, y, 0, 37, nb - 1, row.data());
        }
        EXPECT_EQ(mismatches(img, changed), 0);  // reading evicts and writes back
        // quib_flushRAMImage returns 1 here because the data are uncompressed and can be written
        // in place.
        EXPECT_EQ(quib_flushRAMImage(img), 1);
        closeImage(img);
        img = openPath(path);
        ASSERT_NE(img, nullptr);
        // After reopening, the changed lines and every other band must come from the file itself.
        EXPECT_EQ(mismatches(img, changed), 0);
        closeImage(img);
    }
}

TEST(TiffTest, CompressedFilesKeepChangesInMemory)
{
    Scratch dir;
    for (const char *file : {"byte_packbits.tif", "lzw.tif", "orient5.tif"}) {
        SCOPED_TRACE(file);
        std::string path = copyFixture(dir, file);
        std::vector<std::uint8_t> before = quib::test::readFile(path);
        RAMIMG *img = openPath(path);
        ASSERT_NE(img, nullptr);
        std::uint8_t v = 200;
        quib_putByteSpan(img, 4, 0, 1, 0, &v);
        EXPECT_EQ(sampleAt(img, 4, 0, 0), 200);
        std::string errors = errorsOf([&] { EXPECT_EQ(quib_flushRAMImage(img), 0); });
        EXPECT_NE(errors.find("changed lines are kept in memory only"), std::string::npos);
        // Kept while the cache is built again and every line read.
        ASSERT_TRUE(setupCache(img, 1));
        // The change must survive setupCache building the cache again.
        EXPECT_EQ(sampleAt(img, 4, 0, 0), 200);
        // Column 1 of every line is read, bottom to top, to force decoding. orient5.tif swaps the
        // axes, so its displayed (y, 1) is stored row 1, column y.
        for (int y = img->def.rows - 1; y >= 0; y--)
            EXPECT_EQ(sampleAt(img, y, 0, 1), std::string(file) == "orient5.tif" ? expected(Byte, 0, 1, y)
                                                                                  : expected(Byte, 0, y, 1));
        EXPECT_EQ(sampleAt(img, 4, 0, 0), 200);
        // Dirty flags are cleared by hand before closing, and the file must then equal its bytes
        // from before the open.
        img->state->dirty.assign(img->state->dirty.size(), 0);
        closeImage(img);
        EXPECT_EQ(quib::test::readFile(path), before);
    }
}

// ---------------------------------------------------------------- new files

double pattern(int pixel, int b, int y, int x)
{
    // Same base as expected(), folded into each type's range: SHORT gives 31v - 30000, USHORT 97v
    // mod 65536, and any other type, float included, v / 4 - 3.5.
    long long v = 7LL * x + 13LL * y + 50LL * b;
    switch (pixel) {
    case PIXEL_1BIT: return double(v % 2);
    case PIXEL_4BITS: return double(v % 16);
    case PIXEL_BYTE: return double(v % 256);
    case PIXEL_SBYTE: return double(v % 256 - 128);
    case PIXEL_SHORT: return double(v * 31 - 30000);
    case PIXEL_USHORT: return double(v * 97 % 65536);
    case PIXEL_LONG: return double(v * 100003 - 40000000);
    case PIXEL_ULONG: return double(v * 100003 + 3000000000LL);
    default: return double(v) / 4.0 - 3.5;
    }
}

void putPattern(RAMIMG *img)
{
    const IMAGEDEF &d = img->def;
    for (int y = 0; y < d.rows; y++)
        for (int b = 0; b < d.nbands; b++) {
            // Mode 0 takes the line for writing. Samples go straight into the line buffer, in the
            // image's bit order for packed types, and quib_setRAMImageLineDirty marks each
            // band-line so that closing writes it out.
            std::uint8_t *p = quib_getRAMImageLine(img, y, b, 0);
            ASSERT_NE(p, nullptr);
            withSampleType(d.pixel, [&](auto tag) {
                using T = typename decltype(tag)::type;
                for (int x = 0; x < d.columns; x++) {
                    if constexpr (isPacked<T>) {
                        T::set(p, x, d.msbf, unsigned(pattern(d.pixel, b, y, x)));
                    } else {
                        T v = T(pattern(d.pixel, b, y, x));
                        std::memcpy(p + std::size_t(x) * sizeof(T), &v, sizeof(T));
                    }
                }
            });
            quib_setRAMImageLineDirty(img, y, b);
        }
}


bool haveGdal()
{
    int code = 0;
    // The shell gives exit code 0 only when python3 can import osgeo.gdal.
    quib::test::runText("/usr/bin/python3 -c 'from osgeo import gdal' 2>/dev/null", code);
    return code == 0;
}

// GDAL's view of a file: size, bands, geotransform and every sample.
// GDAL's view of files: per file its size, bands, geotransform and every
// sample.
const char *kGdalDump = R"PY(
import sys
from osgeo import gdal
for name in sys.argv[1:]:
    ds = gdal.Open(name)
    print(ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
    print(' '.join(repr(v) for v in ds.GetGeoTransform()))
    srs = ds.GetSpatialRef()
    print(srs.GetAuthorityCode(None) if srs and srs.GetAuthorityCode(None) else 0)
    for b in range(ds.RasterCount):
        a = ds.GetRasterBand(b + 1).ReadAsArray()
        print(' '.join(repr(float(v)) for v in a.flatten()))
)PY";

TEST(TiffTest, NewFilesOfEveryTypeReopenAndMatchGdal)
{
    Scratch dir;
    struct Made {
        std::string path;
        int imgid, pixel, nbands, rows;
    };
    std::vector<Made> made;
    const int columns = 37;
    const int pixels[] = {PIXEL_1BIT, PIXEL_4BITS, PIXEL_BYTE, PIXEL_SBYTE, PIXEL_SHORT,
                          PIXEL_USHORT, PIXEL_LONG, PIXEL_ULONG, PIXEL_FLOAT};
    // 2 formats x 9 sample types x 1 or 3 bands make 36 new files, each checked here and collected
    // in made for tiffinfo and GDAL.
    for (int imgid : {IMG_TIFF, IMG_GEOTIFF})
        for (int pixel : pixels)
            for (int nbands : {1, 3}) {
                SCOPED_TRACE(imgidName(imgid) + " " + pixelName(pixel) + " x" + std::to_string(nbands));
                std::string path = dir.path("new" + std::to_string(made.size()) + ".tif");
                // Tall enough for several strips of about 32 KB.
                const int rows = pixel == PIXEL_FLOAT ? 700 : 61;
                // The georeference set below must come back on reopening GeoTIFFs. Three-band
                // files get EPSG 32610, and one-band files a UTM zone keyword.
                IMAGEDEF d = quib::test::newImageDef(path, imgid, pixel, nbands, rows, columns);
                d.x0 = 1000.5;
                d.y0 = 2000.25;
                d.dx = 2.5;
                d.dy = 4.0;
                // A UTM keyword rides on the description line only; an EPSG
                // system also goes into the GeoTIFF keys.
                d.mapid = nbands == 3 ? 32610 : MAPID_UTM + 10;
                int status = 0;
                RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
                ASSERT_NE(img, nullptr) << quib_statusMessage(status);
                EXPECT_EQ(img->def.imgid, imgid);
                putPattern(img);
                const std::int64_t offset = img->def.offset;
                closeImage(img);

                // The file holds the header and exactly the pixel rows.
                std::int64_t block = (std::int64_t(columns) * nbands * bitsOfPixel(pixel) + 7) / 8;
                // block is the bytes of one row with all its bands packed: for 1-bit with 3 bands,
                // (37 x 3 + 7) / 8 = 14. The file size must be the pixel offset plus block x rows,
                // so nothing follows the pixels.
                EXPECT_EQ(std::int64_t(std::filesystem::file_size(path)), offset + block * rows);

                img = openPath(path, &status);
                ASSERT_NE(img, nullptr) << quib_statusMessage(status);
                EXPECT_EQ(img->def.imgid, imgid);
                EXPECT_EQ(img->def.pixel, pixel);
                EXPECT_EQ(img->def.nbands, nbands);
                EXPECT_EQ(img->def.block, block);
                if (imgid == IMG_GEOTIFF) {
                    EXPECT_EQ(img->def.mapid, d.mapid);
                    EXPECT_EQ(img->def.x0, 1000.5);
                    EXPECT_EQ(img->def.y0, 2000.25);
                    EXPECT_EQ(img->def.dx, 2.5);
                    EXPECT_EQ(img->def.dy, 4.0);
                }
                EXPECT_EQ(mismatches(img, [&](int b, int y, int x) { return pattern(pixel, b, y, x); }), 0);
                closeImage(img);
                made.push_back({path, imgid, pixel, nbands, rows});
            }

    std::string names;
    for (const Made &m : made)
        names += " " + m.path;
    int code = 0;
    // One run checks all files. Exit code 127 means the shell found no tiffinfo, so its check is
    // skipped.
    std::string info = quib::test::runText("tiffinfo" + names + " 2>&1", code);
    if (code == 127) {
        std::fprintf(stderr, "tiffinfo is missing: its check is skipped\n");
    } else {
        EXPECT_EQ(code, 0) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    }
    if (!haveGdal()) {
        std::fprintf(stderr, "python3-gdal is missing: the GDAL checks are skipped\n");
        return;
    }
    std::string script = dir.path("dump.py");
    std::ofstream(script) << kGdalDump;
    // One python run dumps all files in the order of made, and the stream is read back in that
    // same order below.
    std::istringstream out(quib::test::runText("/usr/bin/python3 " + script + names + " 2>&1", code));
    ASSERT_EQ(code, 0) << out.str().substr(0, 500);
    for (const Made &m : made) {
        SCOPED_TRACE(imgidName(m.imgid) + " " + pixelName(m.pixel) + " x" + std::to_string(m.nbands));
        int w = 0, h = 0, count = 0;
        out >> w >> h >> count;
        ASSERT_EQ(w, columns) << out.str().substr(0, 500);
        ASSERT_EQ(h, m.rows);
        ASSERT_EQ(count, m.nbands);
        double gt[6];
        for (double &g : gt)
            out >> g;
        int epsg = -1;
        out >> epsg;
        // Only three-band GeoTIFFs carry EPSG 32610. A UTM keyword gives GDAL no authority code,
        // so the dump prints 0.
        EXPECT_EQ(epsg, m.imgid == IMG_GEOTIFF && m.nbands == 3 ? 32610 : 0);
        if (m.imgid == IMG_GEOTIFF) {
            EXPECT_EQ(gt[0], 1000.5);
            EXPECT_EQ(gt[1], 2.5);
            EXPECT_EQ(gt[3], 2000.25);
            // GDAL's geotransform puts y falling with rows, so dy 4.0 appears as -4.0.
            EXPECT_EQ(gt[5], -4.0);
        }
        int bad = 0;
        for (int b = 0; b < m.nbands; b++)
            for (int y = 0; y < m.rows; y++)
                for (int x = 0; x < columns; x++) {
                    double v = NAN;
                    out >> v;
                    double want = pattern(m.pixel, b, y, x);
                    // GDAL before 3.7 reads signed bytes as unsigned.
                    if (m.pixel == PIXEL_SBYTE && v > 127)
                        v -= 256;
                    if (v != want && bad++ < 3)
                        ADD_FAILURE() << "GDAL band " << b << " line " << y << " column " << x << ": " << v
                                      << " != " << want;
                }
        EXPECT_EQ(bad, 0);
    }
}

TEST(TiffTest, PaletteGoesBackIntoTheColourMap)
{
    Scratch dir;
    std::string path = dir.path("pal.tif");
    IMAGEDEF d = quib::test::newImageDef(path, IMG_TIFF, PIXEL_4BITS, 1, 9, 11);
    d.nindices = 5;
    for (int i = 0; i < 5; i++) {
        d.palette[i][0] = std::uint8_t(10 * i);
        d.palette[i][1] = std::uint8_t(20 * i);
        d.palette[i][2] = std::uint8_t(255 - i);
    }
    int status = 0;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(img, nullptr) << quib_statusMessage(status);
    // A colour map holds 2^bits entries, so the 5 palette entries grow to 16 for a 4-bit image;
    // entry 4 keeps the 251 it was given.
    EXPECT_EQ(img->def.nindices, 16);  // a colour map has an entry per value
    EXPECT_EQ(img->def.palette[4][2], 251);
    img->def.palette[3][0] = 77;
    img->def.palette[15][2] = 9;
    EXPECT_TRUE(writeTiffPalette(img));
    // No room for more entries than the colour map has.
    img->def.nindices = 17;
    EXPECT_FALSE(writeTiffPalette(img));
    closeImage(img);
    img = openPath(path);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->def.palette[3][0], 77);
    // Entry 3 keeps its other components from creation (20 x 3 = 60); only the changed component
    // is new.
    EXPECT_EQ(img->def.palette[3][1], 60);
    EXPECT_EQ(img->def.palette[15][2], 9);
    closeImage(img);

    // A file without a colour map cannot take one.
    img = openPath(copyFixture(dir, "byte_strips.tif"));
    ASSERT_NE(img, nullptr);
    img->def.nindices = 2;
    // byte_strips.tif has no colour map, so no palette can be written into it.
    EXPECT_FALSE(writeTiffPalette(img));
    closeImage(img);
}

// ------------------------------------------------------------ hand-made files

// A little-endian TIFF with the given entries (values after the directory)
// and pixel bytes after them; the first strip offset is patched in when an
// entry of tag 273 has the single value 0.
struct Field {
    // Tag and TIFF field type. Each value is written with the byte size of that type.
    std::uint16_t tag, type;
    std::vector<std::uint64_t> values;  // doubles as their bits for type 12
};

std::vector<std::uint8_t> tinyTiff(const std::vector<Field> &fields, const std::vector<std::uint8_t> &pixels,
                                   std::uint32_t next = 0)
{
    // Writes the low n bytes of v in little-endian order.
    auto put = [](std::vector<std::uint8_t> &out, std::size_t at, int n, std::uint64_t v) {
        for (int i = 0; i < n; i++)
            out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    // 8 header bytes, a 2-byte entry count, 12 bytes per entry and the 4-byte next-directory
    // offset. For grey(3, 2) that is 8 + 2 + 72 + 4 = 86.
    std::size_t dirEnd = 8 + 2 + 12 * fields.size() + 4;
    std::size_t valuesSize = 0;
    for (const Field &f : fields) {
        std::size_t bytes = f.values.size() * std::size_t(tiff::typeSize(f.type));
        // Values of more than 4 bytes do not fit in their entry; they are laid out after the
        // directory, in field order, and the pixels follow them.
        if (bytes > 4)
            valuesSize += bytes;
    }
    std::size_t pixelsAt = dirEnd + valuesSize;
    std::vector<std::uint8_t> out(pixelsAt + pixels.size(), 0);
    std::memcpy(out.data(), "II", 2);
    put(out, 2, 2, 42);
    put(out, 4, 4, 8);
    put(out, 8, 2, fields.size());
    std::size_t valueAt = dirEnd;
    for (std::size_t i = 0; i < fields.size(); i++) {
        const Field &f = fields[i];
        int size = tiff::typeSize(f.type);
        std::size_t at = 10 + 12 * i;
        put(out, at, 2, f.tag);
        put(out, at + 2, 2, f.type);
        put(out, at + 4, 4, f.values.size());
        // Short values sit in the entry's last 4 bytes. Longer ones get their offset written there
        // and take the next room in the value area.
        std::size_t where = f.values.size() * std::size_t(size) > 4 ? valueAt : at + 8;
        if (where == valueAt) {
            put(out, at + 8, 4, valueAt);
            valueAt += f.values.size() * std::size_t(size);
        }
        for (std::size_t k = 0; k < f.values.size(); k++) {
            std::uint64_t v = f.values[k];
            // Only a single StripOffsets value of 0 is patched to where the pixels start. Several
            // offsets have to be given by the caller.
            if (f.tag == tiff::kStripOffsets && f.values.size() == 1 && v == 0)
                v = pixelsAt;
            put(out, where + k * std::size_t(size), size, v);
        }
    }
    // next is the offset of the following directory; 0 ends the chain.
    put(out, 10 + 12 * fields.size(), 4, next);
    std::memcpy(out.data() + pixelsAt, pixels.data(), pixels.size());
    return out;
}

std::uint64_t bitsOf(double v)
{
    std::uint64_t u;
    // The raw bits of a double, so that type-12 values can travel in the uint64 list.
    std::memcpy(&u, &v, 8);
    return u;
}

std::vector<Field> grey(int width, int height, int bits = 8)
{
    // A one-strip grey image: width (256), height (257), bits per sample (258), photometric 1 with
    // zero as black (262), strip offset (273, patched by tinyTiff) and strip byte count (279) of w
    // h bits / 8.
    return {{256, tiff::kShort, {std::uint64_t(width)}},
            {257, tiff::kShort, {std::uint64_t(height)}},
            {258, tiff::kShort, {std::uint64_t(bits)}},
            {262, tiff::kShort, {1}},
            {273, tiff::kLong, {0}},
            {279, tiff::kLong, {std::uint64_t(width * height * bits / 8)}}};
}

std::string writeBytes(const Scratch &dir, const std::string &name, const std::vector<std::uint8_t> &bytes)
{
    std::string path = dir.path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<Field> with(std::vector<Field> fields, const Field &f)
{
    // Replaces the field with the same tag, or else appends it at the end. The directory then
    // lists tags in the order they were given.
    for (Field &g : fields)
        if (g.tag == f.tag) {
            g = f;
            return fields;
        }
    fields.push_back(f);
    return fields;
}

std::vector<Field> without(std::vector<Field> fields, int tag)
{
    for (std::size_t i = 0; i < fields.size(); i++)
        if (fields[i].tag == tag)
            fields.erase(fields.begin() + std::ptrdiff_t(i));
    return fields;
}

TEST(TiffTest, TiePointAwayFromTheCornerAndTheDescriptionLine)
{
    Scratch dir;
    std::vector<std::uint8_t> px(6, 1);
    auto fields = with(grey(3, 2), {33550, tiff::kDouble, {bitsOf(2.0), bitsOf(5.0), 0}});
    fields = with(fields, {33922, tiff::kDouble, {bitsOf(1), bitsOf(2), 0, bitsOf(100), bitsOf(50), 0}});
    RAMIMG *img = openPath(writeBytes(dir, "tie.tif", tinyTiff(fields, px)));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->def.imgid, IMG_GEOTIFF);
    // Map y falls with the rows: the first row is two rows north of J = 2.
    EXPECT_EQ(img->def.x0, 98.0);
    EXPECT_EQ(img->def.y0, 60.0);
    closeImage(img);

    // A transformation without rotation.
    fields = with(grey(3, 2), {34264, tiff::kDouble, {bitsOf(2.0), 0, 0, bitsOf(100), 0, bitsOf(-5.0), 0, bitsOf(60),
                                                      0, 0, 0, 0, 0, 0, 0, bitsOf(1)}});
    // Tag 34264 holds a 4 x 4 row-major matrix: x = 2 I + 100 and y = -5 J + 60. This gives dx 2,
    // a positive dy of 5, and the origin (100, 60).
    img = openPath(writeBytes(dir, "matrix.tif", tinyTiff(fields, px)));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->def.imgid, IMG_GEOTIFF);
    EXPECT_EQ(img->def.x0, 100.0);
    EXPECT_EQ(img->def.y0, 60.0);
    EXPECT_EQ(img->def.dx, 2.0);
    EXPECT_EQ(img->def.dy, 5.0);
    closeImage(img);

    // Only a scale is no GeoTIFF; a description line sets the georeference.
    std::string line = "quib proj:UTM x0:7 y0:8 dx:0.5 dy:0.25";
    std::vector<std::uint64_t> text(line.begin(), line.end());
    text.push_back(0);
    // ModelPixelScale alone gives no GeoTIFF. The ImageDescription (tag 270) carries the keyword
    // line, NUL-terminated, and it sets the georeference of a plain TIFF.
    fields = with(grey(3, 2), {33550, tiff::kDouble, {bitsOf(2.0), bitsOf(5.0), 0}});
    fields = with(fields, {270, tiff::kAscii, text});
    img = openPath(writeBytes(dir, "line.tif", tinyTiff(fields, px)));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->def.imgid, IMG_TIFF);
    EXPECT_EQ(img->def.mapid, MAPID_UTM);
    EXPECT_EQ(img->def.x0, 7.0);
    EXPECT_EQ(img->def.dy, 0.25);
    closeImage(img);
}

TEST(TiffTest, BrokenHeadersFailWithTheirMessages)
{
    Scratch dir;
    std::vector<std::uint8_t> px(6 * 4, 3);
    struct Case {
        const char *name;
        std::vector<Field> fields;
        const char *message;
    } cases[] = {
        {"bits", with(grey(3, 2), {258, tiff::kShort, {12}}), "imgTiff - invalid nBits: 12\n"},
        {"mixed bits", with(grey(3, 2), {258, tiff::kShort, {8, 16}}), "imgTiff - invalid nBits: 16\n"},
        {"bands", with(grey(3, 2), {277, tiff::kShort, {0}}), "imgTiff - invalid nBands: 0\n"},
        {"width", with(grey(3, 2), {256, tiff::kShort, {0}}), "imgTiff - invalid col/row: 0/2\n"},
        {"format", with(grey(3, 2, 16), {339, tiff::kShort, {5}}), "imgTiff - invalid sample format:5\n"},
        {"float bytes", with(grey(3, 2), {339, tiff::kShort, {3}}), "imgTiff - invalid sample format:3\n"},
        {"no strips", without(grey(3, 2), 273), "imgTiff - Fail to find Tiff strip offset.\n"},
        {"few strips", with(with(grey(3, 2), {278, tiff::kShort, {1}}), {273, tiff::kLong, {0}}),
         "imgTiff - Fail to find Tiff strip offset.\n"},
        {"jpeg", with(grey(3, 2), {259, tiff::kShort, {7}}), "imgTiff - Can't read the Tiff with a compression ID:7\n"},
        {"huge", with(with(grey(3, 2), {256, tiff::kLong, {60000}}), {257, tiff::kLong, {60000}}),
         "imgTiff - invalid strip or tile layout.\n"},
        {"huge tiles", with(with(grey(3, 2), {322, tiff::kShort, {60000}}), {324, tiff::kLong, {10}}),
         "imgTiff - invalid strip or tile layout.\n"},
        {"offsets outside", with(grey(3, 2), {273, tiff::kLong, {1, 2, 3, 4, 5}}), nullptr},
    };
    // Every broken case must fail with status RAMIMG_CANNOT_HANDLE and exactly its message on the
    // error channel. The case without a message must open, and every row read from it must return
    // a line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writeBytes(dir, "broken.tif", tinyTiff(c.fields, px));
        int status = 0;
        RAMIMG *img = nullptr;
        std::string errors = errorsOf([&] { img = openPath(path, &status); });
        if (!c.message) {
            // Opens; whatever it reads stays inside the file.
            ASSERT_NE(img, nullptr);
            for (int y = 0; y < img->def.rows; y++)
                EXPECT_NE(quib_getRAMImageLine(img, y, 0, 1), nullptr);
            closeImage(img);
            continue;
        }
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(status, RAMIMG_CANNOT_HANDLE);
        EXPECT_EQ(errors, c.message);
        closeImage(img);
    }
}

// LZW codes of the given widths, most significant bit first.
std::vector<std::uint8_t> lzwCodes(const std::vector<std::pair<unsigned, int>> &codes)
{
    // Codes are packed most significant bit first. Whole bytes leave the accumulator as soon as 8
    // bits are present, and any remaining bits go into one last byte padded with zero bits.
    std::vector<std::uint8_t> out;
    std::uint64_t acc = 0;
    int n = 0;
    for (auto [code, width] : codes) {
        acc = acc << width | code;
        n += width;
        while (n >= 8) {
            out.push_back(std::uint8_t(acc >> (n - 8)));
            n -= 8;
        }
    }
    if (n > 0)
        out.push_back(std::uint8_t(acc << (8 - n)));
    return out;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t> &raw)
{
    // compressBound gives room for the worst case, and the buffer is then cut to the zlib stream's
    // real size.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

TEST(TiffTest, BadCompressedStripsAreToldByNumberAndReadAsFarAsTheyGo)
{
    Scratch dir;
    // Two strips of 3 x 2 bytes; the first is sound, the second is not.
    const std::vector<std::uint8_t> good = lzwCodes({{256, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {257, 9}});
    struct Case {
        const char *name;
        int compression;
        std::vector<std::uint8_t> second;
        const char *message;
        std::vector<int> line3;  // the second strip's second line as read
    } cases[] = {
        {"code beyond the table", 5, lzwCodes({{256, 9}, {7, 9}, {8, 9}, {300, 9}, {9, 9}, {257, 9}}),
         "imgTiff - strip 1: LZW code beyond the table.\n", {0, 0, 0}},
        {"first code not a byte", 5, lzwCodes({{256, 9}, {258, 9}, {257, 9}}),
         "imgTiff - strip 1: LZW code beyond the table.\n", {0, 0, 0}},
        {"short", 5, lzwCodes({{256, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {257, 9}}),
         "imgTiff - strip 1 ends after 4 of its 6 bytes.\n", {10, 0, 0}},
        {"no end code", 5, lzwCodes({{256, 9}, {7, 9}, {8, 9}, {9, 9}}),
         "imgTiff - strip 1 ends after 3 of its 6 bytes.\n", {0, 0, 0}},
        {"long", 5, lzwCodes({{256, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {11, 9}, {12, 9}, {13, 9}, {257, 9}}),
         "imgTiff - strip 1 decodes to more than its 6 bytes.\n", {10, 11, 12}},
        // A string of the table that crosses the end of the strip.
        {"long string", 5, lzwCodes({{256, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {11, 9}, {258, 9}, {257, 9}}),
         "imgTiff - strip 1 decodes to more than its 6 bytes.\n", {10, 11, 7}},
        {"deflate short", 8, deflated({7, 8, 9, 10}), "imgTiff - strip 1 ends after 4 of its 6 bytes.\n", {10, 0, 0}},
        {"deflate long", 8, deflated({7, 8, 9, 10, 11, 12, 13, 14}),
         "imgTiff - strip 1 decodes to more than its 6 bytes.\n", {10, 11, 12}},
        {"deflate broken", 8, {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff},
         "imgTiff - strip 1: Deflate data error: invalid block type.\n", {0, 0, 0}},
        {"deflate cut", 8, [] { auto d = deflated({7, 8, 9, 10, 11, 12}); d.resize(4); return d; }(),
         "imgTiff - strip 1 ends after 1 of its 6 bytes.\n", {0, 0, 0}},
        {"empty", 5, {}, "imgTiff - strip 1 ends after 0 of its 6 bytes.\n", {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> first = c.compression == 5 ? good : deflated({1, 2, 3, 4, 5, 6});
        std::vector<std::uint8_t> px = first;
        px.insert(px.end(), c.second.begin(), c.second.end());
        // Offsets and counts by hand: the pixels start after the
        // directory, whose size tinyTiff fixes by the field count.
        auto fields = with(grey(3, 4), {259, tiff::kShort, {std::uint64_t(c.compression)}});
        fields = with(fields, {278, tiff::kShort, {2}});
        fields = with(fields, {273, tiff::kLong, {0, 0}});
        fields = with(fields, {279, tiff::kLong, {first.size(), c.second.size()}});
        // The first build, with zero offsets, only finds where the pixels start. Both offsets and
        // counts take 8 bytes in either build, so the layout does not move when the real offsets
        // go in.
        std::vector<std::uint8_t> bytes = tinyTiff(fields, px);
        const std::size_t pixelsAt = bytes.size() - px.size();
        for (Field &f : fields)
            if (f.tag == 273)
                f.values = {pixelsAt, pixelsAt + first.size()};
        bytes = tinyTiff(fields, px);
        std::string path = writeBytes(dir, "bad.tif", bytes);
        RAMIMG *img = nullptr;
        std::string errors = errorsOf([&] {
            img = openPath(path);
            ASSERT_NE(img, nullptr);
            for (int y = 0; y < 4; y++)
                ASSERT_NE(quib_getRAMImageLine(img, y, 0, 1), nullptr);
            // Decoded again, told no more.
            dropCache(img);
            // After dropCache the bad strip is decoded again. errors must still hold its message
            // once, so a strip is reported only the first time.
            ASSERT_NE(quib_getRAMImageLine(img, 3, 0, 1), nullptr);
        });
        EXPECT_EQ(errors, c.message);
        ASSERT_NE(img, nullptr);
        for (int x = 0; x < 3; x++) {
            EXPECT_EQ(sampleAt(img, 1, 0, x), 4 + x);
            EXPECT_EQ(sampleAt(img, 3, 0, x), c.line3[std::size_t(x)]) << "column " << x;
        }
        closeImage(img);
    }
}

TEST(TiffTest, PredictorsOnlyWhereTheyFit)
{
    Scratch dir;
    std::vector<std::uint8_t> px(6, 0);
    struct Case {
        const char *name;
        std::vector<Field> fields;
        const char *message;
    } cases[] = {
        {"horizontal on 4 bits", with(with(grey(3, 2, 4), {259, tiff::kShort, {5}}), {317, tiff::kShort, {2}}),
         "imgTiff - invalid predictor:2\n"},
        {"floating point on bytes", with(with(grey(3, 2), {259, tiff::kShort, {8}}), {317, tiff::kShort, {3}}),
         "imgTiff - invalid predictor:3\n"},
        {"unknown", with(with(grey(3, 2), {259, tiff::kShort, {8}}), {317, tiff::kShort, {4}}),
         "imgTiff - invalid predictor:4\n"},
        // Uncompressed data have no predictor, whatever the tag says.
        {"uncompressed", with(grey(3, 2), {317, tiff::kShort, {2}}), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        RAMIMG *img = nullptr;
        std::string errors = errorsOf([&] { img = openPath(writeBytes(dir, "pred.tif", tinyTiff(c.fields, px)), &status); });
        EXPECT_EQ(errors, c.message ? c.message : "");
        EXPECT_EQ(img != nullptr, c.message == nullptr);
        closeImage(img);
    }
}

TEST(TiffTest, DirectoryChainsEndAtLoopsAndTheFileEnd)
{
    Scratch dir;
    std::vector<std::uint8_t> px(6, 9);
    // The next directory is the first again, or beyond the file.
    for (std::uint32_t next : {8u, 1u << 30, 3u}) {
        SCOPED_TRACE(next);
        // Next offset 8 points back to the first directory, and 1 << 30 lies past the file. In
        // every case the chain ends with a single volume and the pixels still read.
        RAMIMG *img = openPath(writeBytes(dir, "loop.tif", tinyTiff(grey(3, 2), px, next)));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->state->reader->volumes(), 1);
        EXPECT_EQ(sampleAt(img, 1, 0, 2), 9);
        closeImage(img);
    }
    // A first directory outside the file, or a truncated one.
    std::vector<std::uint8_t> bytes = tinyTiff(grey(3, 2), px);
    std::vector<std::uint8_t> outside = bytes;
    // Byte 4 is the low byte of the first directory's offset. 0xff moves it past the 92-byte file,
    // and cutting the file at 30 bytes breaks the directory that starts at 8.
    outside[4] = 0xff;
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 30);
    for (const auto &b : {outside, cut}) {
        int status = 0;
        RAMIMG *img = nullptr;
        std::string errors = errorsOf([&] { img = openPath(writeBytes(dir, "bad.tif", b), &status); });
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(status, RAMIMG_CANNOT_HANDLE);
        EXPECT_EQ(errors, "imgTiff - Can't read the Tiff directory.\n");
    }
    // Not TIFF at all: another format may have it.
    std::vector<std::uint8_t> other = bytes;
    // 44 replaces the 42 of the TIFF header. The file is then no TIFF at all, so the status is
    // RAMIMG_UNKNOWN_TYPE rather than a TIFF failure.
    other[2] = 44;
    int status = 0;
    EXPECT_EQ(openPath(writeBytes(dir, "other.tif", other), &status), nullptr);
    EXPECT_EQ(status, RAMIMG_UNKNOWN_TYPE);
}

TEST(TiffTest, CommandDataOnARegisteredImageSelectsItsDirectory)
{
    Tcl_Interp *interp = quib::test::newInterp(false);
    ASSERT_NE(interp, nullptr);
    ASSERT_EQ(quib::registerTiff(interp), TCL_OK);
    int status = 0;
    RAMIMG *img = quib_openRAMImage("tiffcmd", (kFixtures + "two_dirs.tif").c_str(), nullptr, nullptr, &status);
    ASSERT_NE(img, nullptr);
    // The "tiff data" command finds the image by its tag. -volume alone returns the directory
    // count, and a tag number returns its name and values from the current directory.
    EXPECT_STREQ(quib::test::eval(interp, "tiff data tiffcmd -volume"), "2");
    EXPECT_STREQ(quib::test::eval(interp, "tiff data tiffcmd 258"), "BitsPerSample 8");
    // -volume counts directories from 1 and switches the image to that directory, which is 1 in
    // the reader's 0-based count. The pixel type and samples change with it.
    EXPECT_STREQ(quib::test::eval(interp, "lindex [tiff data tiffcmd -volume 2] 2"), "258 3 2 16 BitsPerSample");
    EXPECT_EQ(img->def.pixel, PIXEL_USHORT);
    EXPECT_EQ(img->state->reader->currentVolume(), 1);
    EXPECT_STREQ(quib::test::eval(interp, "tiff data tiffcmd 258"), "BitsPerSample 16 16");
    EXPECT_EQ(sampleAt(img, 22, 1, 36), expected(UShort, 1, 22, 36));
    closeImage(img);

    // A registered image of another format.
    Scratch dir;
    IMAGEDEF d = quib::test::newImageDef(dir.path("plain.bil"), IMG_BIL, PIXEL_BYTE, 1, 3, 3);
    img = quib_openRAMImageNew(&d, nullptr, 0, &status);
    ASSERT_NE(img, nullptr);
    std::string cmd = std::string("tiff data ") + img->tag;
    // A registered image in another format is refused with this error.
    EXPECT_STREQ(quib::test::eval(interp, cmd.c_str()), "ERROR: Not a TIFF image");
    closeImage(img);
    Tcl_DeleteInterp(interp);
}

TEST(TiffTest, CrashingInputsFailCleanlyOrOpen)
{
    // Runs the shared crash check with the format name "tiff" and false; each input must either
    // fail to open or open without crashing.
    quib::test::checkCrashers("tiff", false);
}

}  // namespace
