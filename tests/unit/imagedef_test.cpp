// Keyword tables, size rules and the georeference line of image
// descriptions.
#include <gtest/gtest.h>

#include <string>

#include "ramimg/imagedef.h"

namespace {

using namespace quib::ramimg;

TEST(KeywordTest, NamesAndNumbers)
{
    struct Case {
        std::optional<int> (*from)(std::string_view);
        std::string (*to)(int);
        const char *word;
        int id;
    };
    // Each row is checked both ways: the name must map to the id through the optional-returning
    // FromName call, and the id must map back to the same name. The mapid rows show UTMn at n + 2,
    // for example UTM60 at 62, and PCS names carrying their own number as the id.
    const Case cases[] = {
        {pixelFromName, pixelName, "1BIT", PIXEL_1BIT},      {pixelFromName, pixelName, "SBYTE", PIXEL_SBYTE},
        {pixelFromName, pixelName, "FLOAT", PIXEL_FLOAT},    {imgidFromName, imgidName, "BSQ", IMG_BSQ},
        {imgidFromName, imgidName, "GIF89a", IMG_GIF89A},    {imgidFromName, imgidName, "MRGB1", IMG_MRGB1},
        {imgtypeFromName, imgtypeName, "GENERAL", 0},        {imgtypeFromName, imgtypeName, "CLASSIFICATION", 6},
        {mapidFromName, mapidName, "GRID", 1},               {mapidFromName, mapidName, "UTM", 2},
        {mapidFromName, mapidName, "UTM1", 3},               {mapidFromName, mapidName, "UTM60", 62},
        {mapidFromName, mapidName, "POLAR", 63},             {mapidFromName, mapidName, "AEA", 64},
        {mapidFromName, mapidName, "WINTRI", 183},           {mapidFromName, mapidName, "LONGLAT", 112},
        {mapidFromName, mapidName, "PCS20000", 20000},       {mapidFromName, mapidName, "PCS32610", 32610},
        {mapidFromName, mapidName, "PCS65535", 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.from(c.word), c.id);
        EXPECT_EQ(c.to(c.id), c.word);
    }
    // Names must match exactly and in capitals; a different case, an extra letter or an empty
    // string gives no value.
    for (const char *bad : {"UNKNOWN", "byte", "BYTES", ""})
        EXPECT_FALSE(pixelFromName(bad)) << bad;
    // Rejected: PCS numbers outside 20000 to 65535, UTM zones outside 1 to 60, a zone with a
    // leading zero, and lower case.
    for (const char *bad : {"UNKNOWN", "PCS100", "PCS19999", "PCS65536", "PCS", "UTM0", "UTM61", "UTM01", "grid"})
        EXPECT_FALSE(mapidFromName(bad)) << bad;
    // The imgtype ids 100 to 102 have names of their own; ids with no name give "UNKNOWN" rather
    // than failing.
    EXPECT_EQ(imgtypeName(100), "ELEVATION");
    EXPECT_EQ(imgtypeName(101), "GENERAL");
    EXPECT_EQ(imgtypeName(102), "SLOPE");
    EXPECT_EQ(imgtypeName(7), "UNKNOWN");
    EXPECT_EQ(mapidName(184), "UNKNOWN");
    EXPECT_EQ(mapidName(19999), "UNKNOWN");
    EXPECT_EQ(imgidName(31), "UNKNOWN");
}

// The name lists begin at id 1, so imgtypeNames starts at REFLECTION and leaves out GENERAL at 0.
// mapidNames holds the 183 ids from GRID at 1 to WINTRI at 183.
TEST(KeywordTest, ListsStartAtOne)
{
    EXPECT_EQ(pixelNames().front(), "1BIT");
    EXPECT_EQ(pixelNames().size(), 9u);
    EXPECT_EQ(imgidNames().front(), "BSQ");
    EXPECT_EQ(imgidNames().back(), "MRGB1");
    EXPECT_EQ(imgtypeNames().front(), "REFLECTION");
    EXPECT_EQ(mapidNames().front(), "GRID");
    EXPECT_EQ(mapidNames().back(), "WINTRI");
    EXPECT_EQ(mapidNames().size(), 183u);
}

// Line bytes round partial bytes up. Five 4-bit pixels are 20 bits, which gives 3 bytes; nine
// 1-bit pixels give 2, eight give 1. Shorts take 2 bytes, and long, ulong and float take 4.
TEST(SizeTest, LineBytesAndPackedRecords)
{
    struct Case {
        int pixel, columns;
        std::int64_t line, packed;
    };
    const Case cases[] = {
        {PIXEL_4BITS, 5, 3, 3},   {PIXEL_1BIT, 9, 2, 2},    {PIXEL_1BIT, 8, 1, 1},  {PIXEL_BYTE, 100, 100, 100},
        {PIXEL_SHORT, 7, 14, 14}, {PIXEL_USHORT, 7, 14, 14}, {PIXEL_LONG, 3, 12, 12}, {PIXEL_ULONG, 3, 12, 12},
        {PIXEL_FLOAT, 3, 12, 12}, {PIXEL_SBYTE, 3, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(pixelName(c.pixel) + " x " + std::to_string(c.columns));
        EXPECT_EQ(lineBytesOf(c.pixel, c.columns), c.line);
        // packedLineBytes gets its width from bitsOfPixel and agrees with lineBytesOf for every
        // pixel type listed.
        EXPECT_EQ(packedLineBytes(c.columns, bitsOfPixel(c.pixel)), c.packed);
    }
}

// An empty message means the geometry passes. Each copy spoils a single field of the default and
// must produce some message.
TEST(SizeTest, GeometryChecks)
{
    IMAGEDEF d = defaultImageDef();
    EXPECT_EQ(checkGeometry(d), "");
    IMAGEDEF bad = d;
    bad.rows = 0;
    EXPECT_NE(checkGeometry(bad), "");
    bad = d;
    bad.columns = -5;
    EXPECT_NE(checkGeometry(bad), "");
    bad = d;
    bad.nindices = 300;
    EXPECT_NE(checkGeometry(bad), "");
    bad = d;
    bad.pixel = 12;
    EXPECT_NE(checkGeometry(bad), "");
    bad = d;
    bad.pixel = PIXEL_FLOAT;
    // 0x40000000 columns of 4-byte floats make a line of 2^32 bytes, which is refused.
    bad.columns = 0x40000000;
    EXPECT_NE(checkGeometry(bad), "");
}

TEST(GeorefTest, LineRoundTripAndPartialLines)
{
    IMAGEDEF d = defaultImageDef();
    d.mapid = 12;  // UTM10
    d.x0 = 500015.25;
    d.y0 = 4200015.125;
    d.dx = 30;
    d.dy = -30;
    std::string line = georefLine(d);
    // rfind with start 0 checks only that the line begins with this text, written with the
    // shortest decimals.
    EXPECT_EQ(line.rfind("quib proj:UTM10 x0:500015.25 y0:4200015.125 dx:30 dy:-30", 0), 0u);
    IMAGEDEF back = defaultImageDef();
    EXPECT_TRUE(parseGeorefLine(line, back));
    EXPECT_EQ(back.mapid, 12);
    EXPECT_EQ(back.x0, d.x0);
    EXPECT_EQ(back.dy, -30);

    IMAGEDEF keep = defaultImageDef();
    // A line missing dy is refused and leaves the def unchanged, x0 included.
    EXPECT_FALSE(parseGeorefLine("quib proj:UTM10 x0:1 y0:2 dx:3", keep));
    EXPECT_EQ(keep.x0, 0.0);
    // An unknown projection name is still accepted: mapid becomes MAPID_UNKNOWN and the numbers
    // are taken.
    EXPECT_TRUE(parseGeorefLine("quib proj:NOSUCH x0:1 y0:2 dx:3 dy:4", keep));
    EXPECT_EQ(keep.mapid, MAPID_UNKNOWN);
    EXPECT_EQ(keep.dy, 4.0);
}

}  // namespace
