// Native headers: bytes built by hand in both byte orders, and the rules of
// block sizes and offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ramimg/formats/native.h"
#include "ramimg/imagedef.h"

namespace {

using namespace quib::ramimg;
using namespace quib::ramimg::native;

// Writes v as four bytes starting at index at, most significant byte first when big and least
// significant first otherwise; 2048 (0x800) becomes 00 00 08 00 big and 00 08 00 00 little. The
// caller must leave room for four bytes at at, since vector indexing is unchecked.
void put32(std::vector<std::uint8_t> &h, std::size_t at, std::uint32_t v, bool big)
{
    for (int i = 0; i < 4; i++)
        h[at + std::size_t(i)] = std::uint8_t(v >> (big ? 8 * (3 - i) : 8 * i));
}

// Works like put32 over eight bytes, taking the double's bit pattern through memcpy into a 64-bit
// integer, so the header holds the host's binary layout of the double in the chosen byte order.
void put64(std::vector<std::uint8_t> &h, std::size_t at, double d, bool big)
{
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; i++)
        h[at + std::size_t(i)] = std::uint8_t(v >> (big ? 8 * (7 - i) : 8 * i));
}

// An IMAGEDEF header written field by field, as another program would.
std::vector<std::uint8_t> handHeader(bool big, int imgid, int pixel, int nbands, int rows, int columns)
{
    // Every byte the function does not write stays zero. 1152 is the size buildImagedefHeader
    // produces in the test below.
    std::vector<std::uint8_t> h(1152, 0);
    // Fourteen bytes copy the 13-character magic and its terminating NUL, so byte 13 is zero.
    std::memcpy(h.data(), big ? "IMAGEDEF_MSBF" : "IMAGEDEF_MSBL", 14);
    // The word at 16 is 1 in big-endian headers and 0 otherwise, written in its own byte order;
    // the parser's msbf is expected to match it.
    put32(h, 16, big, big);
    put32(h, 20, std::uint32_t(imgid), big);
    put32(h, 24, 12, big);  // UTM10
    put32(h, 28, 3, big);   // ELEVATION
    // The pixel offset lies past the 1152-byte header; the rejection test below writes 100 here
    // and expects -1.
    put32(h, 32, 2048, big);
    put32(h, 36, std::uint32_t(pixel), big);
    put32(h, 40, std::uint32_t(nbands), big);
    put32(h, 44, std::uint32_t(rows), big);
    put32(h, 48, std::uint32_t(columns), big);
    put32(h, 52, 7, big);
    put32(h, 56, 9, big);
    // Each double is exactly representable in binary (halves, quarters and whole numbers), so the
    // exact EXPECT_EQ comparisons after parsing hold.
    put64(h, 60, 500000.5, big);
    put64(h, 68, 4200000.25, big);
    put64(h, 76, -10.0, big);
    put64(h, 84, 0.5, big);
    put64(h, 92, 1.0, big);
    put64(h, 100, 99.0, big);
    put64(h, 108, 30.0, big);
    put64(h, 116, -30.0, big);
    // Two palette entries follow at 128 as three-byte triplets, so palette[1][2] is the sixth
    // byte, 252.
    put32(h, 124, 2, big);
    const std::uint8_t palette[6] = {1, 2, 3, 250, 251, 252};
    std::memcpy(h.data() + 128, palette, 6);
    // The description has no NUL of its own; the zero fill behind it ends the string.
    std::memcpy(h.data() + 896, "hand made", 9);
    return h;
}

// The same field values are built in both byte orders, and everything except msbf must parse
// identically. bits and block are not in the header bytes and are derived by the parser.
// background is never written and must come back as -1.
TEST(ImagedefHeaderTest, ReadsBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MSBF" : "MSBL");
        std::vector<std::uint8_t> h = handHeader(big, IMG_BIL, PIXEL_SHORT, 3, 40, 100);
        IMAGEDEF d;
        ASSERT_EQ(parseImagedefHeader(h.data(), h.size(), d), 1);
        EXPECT_EQ(d.msbf, big ? 1 : 0);
        EXPECT_EQ(d.imgid, IMG_BIL);
        EXPECT_EQ(d.mapid, 12);
        EXPECT_EQ(d.imgtype, 3);
        EXPECT_EQ(d.offset, 2048);
        EXPECT_EQ(d.pixel, PIXEL_SHORT);
        EXPECT_EQ(d.bits, 16);
        EXPECT_EQ(d.nbands, 3);
        EXPECT_EQ(d.rows, 40);
        EXPECT_EQ(d.columns, 100);
        EXPECT_EQ(d.top, 7);
        EXPECT_EQ(d.left, 9);
        EXPECT_EQ(d.x0, 500000.5);
        EXPECT_EQ(d.y0, 4200000.25);
        EXPECT_EQ(d.z0, -10.0);
        EXPECT_EQ(d.zscale, 0.5);
        EXPECT_EQ(d.zmax, 99.0);
        EXPECT_EQ(d.dx, 30.0);
        EXPECT_EQ(d.dy, -30.0);
        EXPECT_EQ(d.nindices, 2);
        EXPECT_EQ(d.palette[1][2], 252);
        EXPECT_STREQ(d.imgdes, "hand made");
        // 100 columns of 2-byte SHORT give 200. A BIL record holds one band's row, whereas in the
        // BIP test below it holds every band.
        EXPECT_EQ(d.block, 200);
        EXPECT_EQ(d.background, -1);
    }
}

// The test expects an MSBL magic and a low byte at h[20], so it holds only when the host is
// little-endian.
TEST(ImagedefHeaderTest, WritesTheHostOrderAndReadsBack)
{
    IMAGEDEF d = defaultImageDef();
    d.imgid = IMG_BIP;
    d.pixel = PIXEL_FLOAT;
    d.bits = 32;
    d.nbands = 4;
    d.rows = 3;
    d.columns = 5;
    d.offset = 1152;
    d.x0 = 12.5;
    d.nindices = 1;
    d.palette[0][0] = 9;
    std::strcpy(d.imgdes, "written");
    std::vector<std::uint8_t> h = buildImagedefHeader(d);
    ASSERT_EQ(h.size(), 1152u);
    // The string built from the data stops at the NUL in byte 13, leaving just the magic.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h.data())), "IMAGEDEF_MSBL");
    EXPECT_EQ(h[20], IMG_BIP);
    EXPECT_EQ(h[36], PIXEL_FLOAT);
    EXPECT_EQ(h[128], 9);
    IMAGEDEF back;
    ASSERT_EQ(parseImagedefHeader(h.data(), h.size(), back), 1);
    // 4 bytes per FLOAT × 5 columns × 4 bands = 80.
    EXPECT_EQ(back.block, 4 * 5 * 4);  // BIP records hold every band
    EXPECT_EQ(back.x0, 12.5);
    EXPECT_STREQ(back.imgdes, "written");
}

// Return codes are 1 for a parsed header, 0 for bytes that are not this header kind, and -1 for a
// recognised header with impossible fields. Each case starts from a valid little-endian BSQ FLOAT
// header and overwrites one word.
TEST(ImagedefHeaderTest, RejectsAbsurdHeaders)
{
    struct Case {
        const char *what;
        std::size_t at;
        std::uint32_t value;
        int want;
    };
    const Case cases[] = {
        {"imgid DIB", 20, IMG_DIB, -1},      {"negative rows", 44, 0xfffffff6u, -1}, {"zero columns", 48, 0, -1},
        {"palette of 300", 124, 300, -1},   {"pixel 42", 36, 42, -1},               {"offset inside", 32, 100, -1},
        {"huge columns", 48, 0x7ffffff0u, -1}, {"negative bands", 40, 0x80000000u, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> h = handHeader(false, IMG_BSQ, PIXEL_FLOAT, 2, 10, 10);
        // 0xfffffff6 and 0x80000000 read as the signed values -10 and INT_MIN, and 0x7ffffff0 is a
        // positive width just below INT_MAX.
        put32(h, c.at, c.value, false);
        IMAGEDEF d;
        EXPECT_EQ(parseImagedefHeader(h.data(), h.size(), d), c.want);
    }
    std::vector<std::uint8_t> h = handHeader(false, IMG_BSQ, PIXEL_BYTE, 1, 10, 10);
    IMAGEDEF d;
    // 1000 bytes is less than the 1152 a header needs, so the data is not taken for one (0, not
    // -1).
    EXPECT_EQ(parseImagedefHeader(h.data(), 1000, d), 0);  // too short to be one
    // Altering a magic byte also yields 0: the bytes are not recognised at all.
    h[5] = 'X';
    EXPECT_EQ(parseImagedefHeader(h.data(), h.size(), d), 0);
}

// Builds a 128-byte short header. It holds a 6-byte magic, the packing code at byte 6, the band
// count at 8, imgtype at 10 and zscale as a host float at 12. Columns and rows sit at 16 and 20,
// as host floats when floats is set and otherwise as little-endian 32-bit integers. x0 and dx are
// host floats at 112 and 120.
std::vector<std::uint8_t> handShortHeader(const char *magic, int packing, int nbands, float rows, float columns,
                                          bool floats)
{
    std::vector<std::uint8_t> h(128, 0);
    std::memcpy(h.data(), magic, 6);
    h[6] = std::uint8_t(packing);
    h[8] = std::uint8_t(nbands);
    h[10] = 4;  // SLOPE
    float zs = 2.0f;
    std::memcpy(h.data() + 12, &zs, 4);
    if (floats) {
        std::memcpy(h.data() + 16, &columns, 4);
        std::memcpy(h.data() + 20, &rows, 4);
    } else {
        // The integer conversion truncates 7.9 to 7, so the integer layouts also expect 7 rows.
        put32(h, 16, std::uint32_t(columns), false);
        put32(h, 20, std::uint32_t(rows), false);
    }
    float x0 = 100.5f, dx = 25.0f;
    std::memcpy(h.data() + 112, &x0, 4);
    std::memcpy(h.data() + 120, &dx, 4);
    return h;
}

// Packing selects the pixel type and the magic selects imgid. Only packing 1 (4-bit) reports msbf
// 1. block is one row of 33 pixels: 33 bytes, 17 for 4-bit ((33 + 1) / 2), 66 for 2-byte and 132
// for 4-byte pixels.
TEST(ShortHeaderTest, ReadsE73E74AndE74BSQ)
{
    struct Case {
        const char *magic;
        int packing;
        bool floats;
        int imgid, pixel, msbf, block;
    };
    const Case cases[] = {
        {"HEADER", 0, true, IMG_E73, PIXEL_BYTE, 0, 33},
        {"HEAD74", 1, false, IMG_E74, PIXEL_4BITS, 1, 17},
        {"HEAD74", 2, false, IMG_E74, PIXEL_USHORT, 0, 66},
        {"E74BSQ", 3, false, IMG_E74BSQ, PIXEL_LONG, 0, 132},
        {"HEAD74", 4, false, IMG_E74, PIXEL_FLOAT, 0, 132},
        {"HEAD74", 5, false, IMG_E74, PIXEL_SHORT, 0, 66},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.magic) + " packing " + std::to_string(c.packing));
        std::vector<std::uint8_t> h = handShortHeader(c.magic, c.packing, 2, 7.9f, 33.0f, c.floats);
        IMAGEDEF d;
        ASSERT_EQ(parseShortHeader(h.data(), h.size(), d), 1);
        EXPECT_EQ(d.imgid, c.imgid);
        EXPECT_EQ(d.pixel, c.pixel);
        EXPECT_EQ(d.msbf, c.msbf);
        EXPECT_EQ(d.block, c.block);
        EXPECT_EQ(d.rows, 7);  // E73 truncates its single-precision sizes
        EXPECT_EQ(d.columns, 33);
        EXPECT_EQ(d.nbands, 2);
        EXPECT_EQ(d.offset, 128);
        EXPECT_EQ(d.mapid, MAPID_GRID);  // mapid word 0
        EXPECT_EQ(d.imgtype, 4);
        EXPECT_EQ(d.zscale, 2.0);
        EXPECT_EQ(d.x0, 100.5);
        EXPECT_EQ(d.dx, 25.0);
    }
    // Packing 6 gives 0, the answer for bytes of another format.
    std::vector<std::uint8_t> h = handShortHeader("HEAD74", 6, 1, 4, 4, false);
    IMAGEDEF d;
    EXPECT_EQ(parseShortHeader(h.data(), h.size(), d), 0);  // packing 6 is another format
    // A zero band count is recognised but invalid, so -1.
    h = handShortHeader("HEAD74", 0, 0, 4, 4, false);
    EXPECT_EQ(parseShortHeader(h.data(), h.size(), d), -1);  // no bands
    // A row count of 1e30 as a float cannot be a valid size and is rejected as -1.
    h = handShortHeader("HEADER", 0, 1, 1e30f, 4, true);
    EXPECT_EQ(parseShortHeader(h.data(), h.size(), d), -1);
}

// Round trip for each short-header kind. mapid 70 and the negative dy must survive the write and
// read.
TEST(ShortHeaderTest, WrittenHeadersReadBack)
{
    for (int imgid : {IMG_E73, IMG_E74, IMG_E74BSQ}) {
        IMAGEDEF d = defaultImageDef();
        d.imgid = imgid;
        d.pixel = PIXEL_USHORT;
        d.bits = 16;
        d.nbands = 3;
        d.rows = 11;
        d.columns = 13;
        d.mapid = 70;
        d.dy = -2.5;
        std::vector<std::uint8_t> h = buildShortHeader(d);
        IMAGEDEF back;
        ASSERT_EQ(parseShortHeader(h.data(), h.size(), back), 1) << imgid;
        EXPECT_EQ(back.imgid, imgid);
        EXPECT_EQ(back.rows, 11);
        EXPECT_EQ(back.columns, 13);
        EXPECT_EQ(back.mapid, 70);
        EXPECT_EQ(back.dy, -2.5);
    }
}

}  // namespace
