// DICOM files made by pydicom: value representations, preambles, sample
// types, palettes, colour planes and frames; elements, the dictionary,
// lines written back, and files cut or refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "fixtures.h"
#include "ramimg/formats/dicom.h"
#include "ramimg/imagedef.h"
#include "scratch.h"
#include "tcl_env.h"

namespace {

using namespace quib::ramimg;
using quib::test::ConsoleErrors;
using quib::test::fixture;
using quib::test::Opened;
using quib::test::Scratch;

// The patterns fit 16 bits for 37 by 23: s16 spans -4382 to 1992 in frame 0, and each frame adds
// 1000, so u16 in frame 2 tops out at 8374.
int s16(int x, int y, int f = 0) { return x * 97 - y * 131 + 1000 * f - 1500; }
int u16(int x, int y, int f = 0) { return x * 97 + y * 131 + 1000 * f; }

class DicomTest : public ::testing::Test {
protected:
    // One interpreter is made before any test in the suite runs; the element tables these tests
    // read are Tcl hash tables.
    static void SetUpTestSuite() { ASSERT_NE(quib::test::newInterp(false), nullptr); }
};

TEST_F(DicomTest, FixturesReadAsTheirPattern)
{
    auto rgb = [](int x, int y, int b) { return quib::test::rgbPattern(x, y, b); };
    const struct {
        const char *file;
        int pixel, nbands;
        std::function<int(int, int, int)> expected;
    } cases[] = {
        {"dicom/explicit_s16_37x23.dcm", PIXEL_SHORT, 1, [](int x, int y, int) { return s16(x, y); }},
        {"dicom/bigendian_s16_37x23.dcm", PIXEL_SHORT, 1, [](int x, int y, int) { return s16(x, y); }},
        {"dicom/implicit_u8_37x23.dcm", PIXEL_BYTE, 1, [](int x, int y, int) { return quib::test::rampPattern(x, y); }},
        {"dicom/implicit_u12_37x23.dcm", PIXEL_USHORT, 1, [](int x, int y, int) { return u16(x, y) & 0xfff; }},
        {"dicom/palette_37x23.dcm", PIXEL_BYTE, 1, [](int x, int y, int) { return quib::test::rampPattern(x, y); }},
        {"dicom/rgb_37x23.dcm", PIXEL_BYTE, 3, rgb},
        {"dicom/rgbplanar_37x23.dcm", PIXEL_BYTE, 3, rgb},
        {"dicom/frames_u16_37x23.dcm", PIXEL_USHORT, 1, [](int x, int y, int) { return u16(x, y); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Opened img(fixture(c.file));
        ASSERT_TRUE(img) << quib_statusMessage(img.status());
        EXPECT_EQ(img->def.imgid, IMG_DICOM);
        EXPECT_EQ(img->def.pixel, c.pixel);
        EXPECT_EQ(img->def.nbands, c.nbands);
        EXPECT_EQ(img->def.rows, 23);
        EXPECT_EQ(img->def.columns, 37);
        int bad = 0;
        for (int y = 0; y < 23; y++)
            for (int b = 0; b < c.nbands; b++)
                for (int x = 0; x < 37; x++)
                    if (int(img.at(y, x, b)) != c.expected(x, y, b) && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << " band " << b << ": " << img.at(y, x, b) << " not "
                                      << c.expected(x, y, b);
    }
}

// Each YBR file is compared with the colour pydicom gives for it, kept as a PPM, allowing a
// difference of 1 per sample.
TEST_F(DicomTest, YbrColourReadsAsPydicomConvertsIt)
{
    const struct {
        const char *file, *ppm;
    } cases[] = {
        {"dicom/ybr_37x23.dcm", "dicom/ybr_37x23.ppm"},
        {"dicom/ybrplanar_37x23.dcm", "dicom/ybr_37x23.ppm"},
        {"dicom/ybr422_38x23.dcm", "dicom/ybr422_38x23.ppm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        quib::test::Pnm want = quib::test::parsePnm(quib::test::readFile(fixture(c.ppm)));
        ASSERT_EQ(want.channels, 3);
        Opened img(fixture(c.file));
        ASSERT_TRUE(img) << quib_statusMessage(img.status());
        ASSERT_EQ(img->def.nbands, 3);
        ASSERT_EQ(img->def.columns, want.width);
        ASSERT_EQ(img->def.rows, want.height);
        // Rounded the same way; pydicom computes in single precision.
        int bad = 0;
        for (int y = 0; y < want.height; y++)
            for (int b = 0; b < 3; b++)
                for (int x = 0; x < want.width; x++) {
                    // PPM samples are interleaved RGB: x 2, y 1, width 37 gives index (37 + 2) * 3
                    // + b = 117 + b.
                    int v = int(img.at(y, x, b)), w = want.samples[std::size_t((y * want.width + x) * 3 + b)];
                    if (std::abs(v - w) > 1 && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << " band " << b << ": " << v << " not " << w;
                }
    }
    // Such a file is not changed: its colour would not survive the way back.
    Scratch dir;
    std::string path = dir.path("ybr.dcm");
    quib::test::writeFile(path, quib::test::readFile(fixture("dicom/ybr_37x23.dcm")));
    Opened img(path);
    ASSERT_TRUE(img);
    std::uint8_t v = 9;
    // Flushing the changed sample must fail and return 0, with its message kept in the console
    // capture.
    quib_putByteSpan(img.get(), 2, 0, 1, 0, &v);
    {
        ConsoleErrors errors;
        EXPECT_EQ(quib_flushRAMImage(img.get()), 0);
    }
    // The dirty flags are cleared so that closing does not try the write again; the file must then
    // equal the fixture byte for byte.
    img->state->dirty.assign(img->state->dirty.size(), 0);
    img.close();
    EXPECT_EQ(quib::test::readFile(path), quib::test::readFile(fixture("dicom/ybr_37x23.dcm")));
}

TEST_F(DicomTest, DescriptionComesFromTheElements)
{
    Opened img(fixture("dicom/explicit_s16_37x23.dcm"));
    ASSERT_TRUE(img);
    // dy takes the first value of the spacing element, 0.5\0.25, and dx the second.
    EXPECT_EQ(img->def.dy, 0.5);
    EXPECT_EQ(img->def.dx, 0.25);
    EXPECT_EQ(img->def.z0, -1024.0);
    EXPECT_EQ(img->def.zscale, 2.0);
    EXPECT_EQ(img->def.mapid, MAPID_GRID);
    EXPECT_EQ(img->def.frames, 1);

    Opened pal(fixture("dicom/palette_37x23.dcm"));
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->def.nindices, 256);
    for (int i : {0, 1, 100, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pal->def.palette[i][0], i);
        EXPECT_EQ(pal->def.palette[i][1], 255 - i);
        // The palette fixture's entry i is red i, green 255 - i, blue 7 * i mod 256: entry 100 is
        // (100, 155, 188).
        EXPECT_EQ(pal->def.palette[i][2], (7 * i) & 255);
    }
    // Band 1 through the palette is the green component, 255 minus the index.
    EXPECT_EQ(pal.at(3, 4, 1, true), 255 - quib::test::rampPattern(4, 3));

    Opened frames(fixture("dicom/frames_u16_37x23.dcm"));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->def.frames, 3);
    EXPECT_EQ(frames->frameTime, 40.0f);
    FormatReader &r = *frames->state->reader;
    EXPECT_EQ(r.volumes(), 3);
    // Before any selection the first frame is read: row 5, column 6 is u16(6, 5) = 1237, and 3237
    // once frame 2 is selected.
    EXPECT_EQ(frames.at(5, 6, 0), u16(6, 5, 0));
    ASSERT_TRUE(r.selectVolume(frames.get(), 2));
    EXPECT_EQ(r.currentVolume(), 2);
    EXPECT_EQ(frames.at(5, 6, 0), u16(6, 5, 2));
    // Frames are numbered 0 to 2, so 3 and -1 are refused.
    EXPECT_FALSE(r.selectVolume(frames.get(), 3));
    EXPECT_FALSE(r.selectVolume(frames.get(), -1));
}

TEST_F(DicomTest, ElementsAreKeptByTagAndSequencesSkipped)
{
    Opened img(fixture("dicom/explicit_s16_37x23.dcm"));
    ASSERT_TRUE(img);
    bool big = true;
    Tcl_HashTable *elements = dicom::imageElements(img.get(), &big);
    ASSERT_NE(elements, nullptr);
    // The flag reports the file's byte order; this fixture is little-endian.
    EXPECT_FALSE(big);
    const dicom::Element *name = dicom::findElement(elements, dicom::tagOf(0x10, 0x10));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->vr, "PN");
    EXPECT_EQ(dicom::valueText(*name, false), "Test^Quib");
    const dicom::Element *seq = dicom::findElement(elements, dicom::tagOf(0x08, 0x1140));
    ASSERT_NE(seq, nullptr);
    // The sequence is kept only as an element of undefined length; its items are skipped, as the
    // next two lookups show.
    EXPECT_EQ(seq->length, dicom::kUndefined);
    // Elements inside the sequence are not top-level elements.
    EXPECT_EQ(dicom::findElement(elements, dicom::tagOf(0x08, 0x1155)), nullptr);
    EXPECT_EQ(dicom::findElement(elements, dicom::tagOf(0x08, 0x0100)), nullptr);
    const dicom::Element *rows = dicom::findElement(elements, dicom::tagOf(0x28, 0x10));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(dicom::valueText(*rows, false), "23");
    const dicom::Element *spacing = dicom::findElement(elements, dicom::tagOf(0x28, 0x30));
    ASSERT_NE(spacing, nullptr);
    // Several values are joined by one backslash, written twice in the C++ literal.
    EXPECT_EQ(dicom::valueText(*spacing, false), "0.5\\0.25");
    auto all = dicom::sortedElements(elements);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front()->group, 2);
    // tagOf puts the group in the upper 16 bits: the last element is the pixel data, (7FE0,0010).
    EXPECT_EQ(dicom::tagOf(all.back()->group, all.back()->element), 0x7fe00010u);

    // Implicit files take their representations from the dictionary.
    Opened implicit(fixture("dicom/implicit_u8_37x23.dcm"));
    ASSERT_TRUE(implicit);
    const dicom::Element *cols = dicom::findElement(dicom::imageElements(implicit.get()), dicom::tagOf(0x28, 0x11));
    ASSERT_NE(cols, nullptr);
    EXPECT_STREQ(cols->vr, "US");
    EXPECT_EQ(dicom::valueText(*cols, false), "37");

    Opened big16(fixture("dicom/bigendian_s16_37x23.dcm"));
    ASSERT_TRUE(big16);
    bool isBig = false;
    Tcl_HashTable *be = dicom::imageElements(big16.get(), &isBig);
    EXPECT_TRUE(isBig);
    EXPECT_EQ(big16->def.msbf, 1);
    // The second argument gives the byte order the value is read in; this file's transfer syntax,
    // 1.2.840.10008.1.2.2, is explicit VR big-endian.
    EXPECT_EQ(dicom::valueText(*dicom::findElement(be, dicom::tagOf(0x28, 0x10)), true), "23");
    EXPECT_EQ(dicom::valueText(*dicom::findElement(be, dicom::tagOf(0x02, 0x10)), true), "1.2.840.10008.1.2.2");
}

TEST_F(DicomTest, DictionaryEntriesAreAddedReplacedAndPrinted)
{
    const dicom::DictEntry *rows = dicom::lookup(dicom::tagOf(0x28, 0x10));
    ASSERT_NE(rows, nullptr);
    // Entries print as group, element, VR, two multiplicities and name; a name with a space is
    // quoted, as the next entry shows.
    EXPECT_EQ(dicom::entryText(*rows), "0028 0010 US 1 1 Rows");
    ASSERT_TRUE(dicom::addEntry(0x0029, 0x1010, "LO", 1, 2, "Private Thing"));
    EXPECT_EQ(dicom::entryText(*dicom::lookup(dicom::tagOf(0x29, 0x1010))), "0029 1010 LO 1 2 \"Private Thing\"");
    // Adding the same tag again replaces the entry rather than keeping both.
    ASSERT_TRUE(dicom::addEntry(0x0029, 0x1010, "SH", 1, 1, "Other"));
    EXPECT_EQ(dicom::entryText(*dicom::lookup(dicom::tagOf(0x29, 0x1010))), "0029 1010 SH 1 1 Other");
    EXPECT_EQ(dicom::lookup(dicom::tagOf(0x29, 0x1011)), nullptr);
}

TEST_F(DicomTest, ReleasingTablesAtExitLeavesOpenImagesReadable)
{
    Opened img(fixture("dicom/frames_u16_37x23.dcm"));
    ASSERT_TRUE(img);
    ASSERT_NE(dicom::imageElements(img.get()), nullptr);
    dicom::releaseAll();
    // Once released, the element tables are gone, yet the pixels still read: row 22, column 36 is
    // u16(36, 22) = 6374.
    EXPECT_EQ(dicom::imageElements(img.get()), nullptr);
    EXPECT_EQ(img.at(22, 36, 0), u16(36, 22));
    // The dictionary comes back with its defaults when it is used again.
    ASSERT_NE(dicom::lookup(dicom::tagOf(0x28, 0x11)), nullptr);
    // The private entry added by the dictionary test is not among the defaults that return.
    EXPECT_EQ(dicom::lookup(dicom::tagOf(0x29, 0x1010)), nullptr);
}

TEST_F(DicomTest, LinesAreWrittenBackIntoTheirFrameAndStoredBits)
{
    Scratch dir;
    const struct {
        const char *file;
        int frame;
        float value;
    } cases[] = {
        {"dicom/frames_u16_37x23.dcm", 1, 4321},
        {"dicom/explicit_s16_37x23.dcm", 0, -77},
        {"dicom/bigendian_s16_37x23.dcm", 0, -300},
        {"dicom/implicit_u12_37x23.dcm", 0, 0x0abc},
        {"dicom/rgbplanar_37x23.dcm", 0, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir.path("copy.dcm");
        auto original = quib::test::readFile(fixture(c.file));
        quib::test::writeFile(path, original);
        {
            Opened img(path);
            ASSERT_TRUE(img);
            ASSERT_TRUE(img->state->reader->selectVolume(img.get(), c.frame));
            std::vector<float> row(37, c.value);
            // Row 7 is overwritten in full in the last band: band 2 for the planar RGB file, band
            // 0 otherwise. The block's end closes the image so the row reaches the file.
            storeFloatSpan(img.get(), 7, 0, 37, img->def.nbands - 1, row.data());
        }
        Opened img(path);
        ASSERT_TRUE(img);
        ASSERT_TRUE(img->state->reader->selectVolume(img.get(), c.frame));
        const int band = img->def.nbands - 1;
        EXPECT_EQ(img.at(7, 0, band), c.value);
        EXPECT_EQ(img.at(7, 36, band), c.value);
        // Row 6 must keep its pattern, so only the stored row changed.
        EXPECT_NE(img.at(6, 3, band), c.value);
        if (band > 0) {
            EXPECT_EQ(img.at(7, 3, 0), quib::test::rgbPattern(3, 7, 0));
        }
        auto bytes = quib::test::readFile(path);
        ASSERT_EQ(bytes.size(), original.size());
        if (std::string(c.file).find("u12") != std::string::npos) {
            // The overlay bits above the stored twelve stay as they were.
            const std::size_t at = std::size_t(img->def.offset) + (7 * 37 + 1) * 2 + 1;
            EXPECT_EQ(bytes[at] & 0xf0, original[at] & 0xf0);
            EXPECT_EQ(bytes[at] & 0x0f, 0x0a);
        }
        if (c.frame > 0) {
            img.close();
            Opened again(path);
            // A reopened image starts at frame 0; row 7, column 0 must still be u16(0, 7, 0) =
            // 917.
            EXPECT_EQ(again.at(7, 0, 0), u16(0, 7, 0));  // frame 0 untouched
        }
    }
}

TEST_F(DicomTest, RefusedAndCutFilesFailCleanly)
{
    {
        ConsoleErrors err;
        Opened img(fixture("dicom/jpeg_37x23.dcm"));
        EXPECT_FALSE(img);
        EXPECT_EQ(img.status(), RAMIMG_CANNOT_HANDLE);
        EXPECT_EQ(err.text(), "Unable to read compressed DICOM image.\n");
    }
    // Every prefix of a file either opens (a cut that keeps whole frames)
    // or fails with a status; none reads outside the file.
    Scratch dir;
    for (const char *file : {"dicom/explicit_s16_37x23.dcm", "dicom/implicit_u8_37x23.dcm", "dicom/frames_u16_37x23.dcm"}) {
        SCOPED_TRACE(file);
        auto full = quib::test::readFile(fixture(file));
        // Prefixes of every thirteenth length, from empty up, are written over the same scratch
        // file and opened in turn.
        for (std::size_t n = 0; n < full.size(); n += 13) {
            std::string path = dir.path("cut.dcm");
            quib::test::writeFile(path, std::vector<std::uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(n)));
            ConsoleErrors err;
            Opened img(path);
            if (img) {
                // Only whole frames of the pixels that are there.
                const std::int64_t frame = std::int64_t(img->def.rows) * img->def.columns * 2;
                EXPECT_LE(img->def.offset + img->def.frames * frame, std::int64_t(n));
                // Reading the last sample must stay within the cut file.
                img.at(img->def.rows - 1, img->def.columns - 1, 0);
            } else {
                EXPECT_NE(img.status(), RAMIMG_OK);
            }
        }
    }
    ConsoleErrors err;
    Scratch d2;
    std::string noPixels = d2.path("nopixels.dcm");
    auto bytes = quib::test::readFile(fixture("dicom/explicit_s16_37x23.dcm"));
    // The removed tail is the pixel values, 37 * 23 * 2 = 1702 bytes, plus the 12 bytes an
    // explicit-VR OW element header takes.
    bytes.resize(bytes.size() - 37 * 23 * 2 - 12);  // the pixel data element gone
    quib::test::writeFile(noPixels, bytes);
    Opened img(noPixels);
    EXPECT_FALSE(img);
    EXPECT_EQ(err.text(), "Error in DICOM file: no pixel data.\n");
}

}  // namespace
