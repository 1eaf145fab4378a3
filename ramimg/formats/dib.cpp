// Windows device-independent bitmaps: "BM" files with an info header of 40
// bytes or one of its larger successors, uncompressed rows of 1, 4, 8, 24 or
// 32 bits. Bottom-up files are plain records for the generic cache; top-down
// files (negative height) go through a small reader.
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/byteio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/messages.h"
#include "ramimg/formats/probe_util.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/layout.h"

namespace quib::ramimg {

namespace {

using namespace byteio;

// File header of 14 bytes: signature, file size, and at byte 10 the offset of the pixels; the info
// header size follows at byte 14.
constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

bool knownInfoSize(std::uint32_t size)
{
    // Only these sizes are read as Windows headers; 12 and 64 are turned down separately by
    // probeDib.
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Samples of band band sit at this position of a pixel: B, G, R(, A).
int recordBandOf(int nbands, int band)
{
    // Files store B, G, R(, A), so for three or four bands bands 0 to 2 reverse (band 0 sits at
    // position 2) while band 3 and single-band images keep their index.
    return nbands >= 3 && band < 3 ? 2 - band : band;
}

// Rows stored top-down: record r holds line r.
class TopDownReader : public FormatReader {
public:
    // Reads the whole padded record at dataOffset + line * block; bytes past end of file stay zero
    // because the vector starts zeroed and the count read is ignored. Every band is split out at
    // once, the asked one into dest and the others into whatever slots claimSlot offers, skipping
    // those it refuses.
    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override
    {
        const IMAGEDEF &d = img->def;
        std::vector<std::uint8_t> record(std::size_t(d.block), 0);
        readSome(img->fd, record.data(), record.size(), img->dataOffset + std::int64_t(line) * d.block);
        for (int b = 0; b < d.nbands; b++) {
            std::uint8_t *out = b == band ? dest : claimSlot(img, line, b);
            if (out)
                deinterleave(record.data(), d.nbands, recordBandOf(d.nbands, b), d.columns, d.bits, d.msbf, out);
        }
        return true;
    }

    // Read, modify, write: the stored record is read first so other bands' samples and the row
    // padding survive, then only this band is put in. False when the line and band are not held.
    bool writeBack(RAMIMG *img, int line, int band) override
    {
        const IMAGEDEF &d = img->def;
        const int slot = heldSlot(img, line, band);
        if (slot < 0)
            return false;
        const std::uint8_t *src = slotData(img, slot);
        std::vector<std::uint8_t> record(std::size_t(d.block), 0);
        std::int64_t offset = img->dataOffset + std::int64_t(line) * d.block;
        readSome(img->fd, record.data(), record.size(), offset);
        interleave(src, d.nbands, recordBandOf(d.nbands, band), d.columns, d.bits, d.msbf, record.data());
        return writeAt(img->fd, record.data(), record.size(), offset);
    }
};

// The palette area of a file: where its entries start and how many fit
// before the pixels.
struct PaletteArea {
    // File position of the first palette entry.
    std::int64_t start = 0;
    // Four-byte entries that fit before the pixels.
    int entries = 0;
};

}  // namespace

// Returns 0 when the bytes are not a DIB, -1 after reporting why a DIB cannot be used, and IMG_DIB
// once d describes the file.
int probeDib(int fd, const std::string &, IMAGEDEF &d, std::unique_ptr<FormatReader> &reader)
{
    // Room for the file header and the largest info header accepted, 124 bytes.
    std::uint8_t h[kFileHeader + 124] = {};
    std::int64_t got = readSome(fd, h, sizeof h, 0);
    // At least the info size field, bytes 14 to 17, must be present.
    if (got < kFileHeader + 4 || h[0] != 'B' || h[1] != 'M')
        return 0;
    const std::uint32_t infoSize = le32(h + 14);
    if (infoSize == 12 || infoSize == 64) {
        console::err(msg::kDibHeader);  // OS/2 headers
        return -1;
    }
    if (!knownInfoSize(infoSize))
        return 0;
    // The whole info header must have been read.
    if (got < kFileHeader + std::int64_t(infoSize)) {
        console::err(msg::kDibShort);
        return -1;
    }
    const std::uint32_t offBits = le32(h + 10);
    const std::int32_t width = std::int32_t(le32(h + 18));
    // Signed: a negative height marks rows stored top-down.
    const std::int32_t height = std::int32_t(le32(h + 22));
    const int bitCount = le16(h + 28);
    const std::uint32_t compression = le32(h + 30);
    const std::uint32_t clrUsed = le32(h + 46);

    initProbeDef(d);
    d.imgid = IMG_DIB;
    switch (bitCount) {
    case 1: d.pixel = PIXEL_1BIT; d.msbf = 1; break;
    case 4: d.pixel = PIXEL_4BITS; d.msbf = 1; break;
    case 8: d.pixel = PIXEL_BYTE; break;
    case 24: d.pixel = PIXEL_BYTE; d.nbands = 3; break;
    case 32: d.pixel = PIXEL_BYTE; d.nbands = 4; break;
    default: console::err(msg::kDibBitCount); return -1;
    }
    d.bits = bitsOfPixel(d.pixel);

    // Bit fields are accepted when they name the plain B, G, R(, A) bytes.
    std::int64_t masksEnd = kFileHeader + infoSize;
    // With bit fields only 32-bit pixels whose masks are exactly red, green and blue bytes pass,
    // the same layout as plain B, G, R, A.
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        std::uint8_t m[12] = {};
        // Headers of 52 bytes or more hold the masks themselves at byte 54; with a 40-byte header
        // they follow it, also at 54, and masksEnd moves past their 12 or 16 bytes so the palette
        // starts after them.
        std::int64_t at = infoSize >= 52 ? kFileHeader + kInfoHeader : kFileHeader + infoSize;
        if (infoSize < 52)
            masksEnd = at + (compression == kBiAlphaBitfields ? 16 : 12);
        if (bitCount != 32 || !readAt(fd, m, sizeof m, at) || le32(m) != 0x00ff0000u ||
            le32(m + 4) != 0x0000ff00u || le32(m + 8) != 0x000000ffu) {
            console::err(msg::kDibCompressed);
            return -1;
        }
    } else if (compression != kBiRgb) {
        console::err(msg::kDibCompressed);
        return -1;
    }

    // INT32_MIN is refused because negating it for rows would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        console::err(msg::kDibSize);
        return -1;
    }
    d.columns = width;
    d.rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of 4 bytes: 24 bits by 5 columns is 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes.
    const std::int64_t block = ((std::int64_t(bitCount) * width + 31) / 32) * 4;
    // The block must fit an int, and a non-empty result from checkGeometry counts as failure.
    if (block > 0x7fffffff || !checkGeometry(d).empty()) {
        console::err(msg::kDibSize);
        return -1;
    }
    d.block = int(block);

    if (bitCount <= 8) {
        const int most = 1 << bitCount;
        // Zero, or a count above 2^bits, means the full 2^bits entries.
        int n = clrUsed == 0 || clrUsed > std::uint32_t(most) ? most : int(clrUsed);
        // Entries that would overlap the pixels are not palette entries.
        std::int64_t room = (std::int64_t(offBits) - masksEnd) / 4;
        // Limited to the entries between the header and offBits: an 8-bit file with offBits 1078
        // and a 40-byte header has room for (1078 - 54) / 4 = 256; with offBits 54 the room is 0
        // and no palette is read.
        n = int(std::clamp<std::int64_t>(room, 0, n));
        std::vector<std::uint8_t> pal(std::size_t(n) * 4);
        if (n > 0 && !readAt(fd, pal.data(), pal.size(), masksEnd)) {
            console::err(msg::kDibShort);
            return -1;
        }
        d.nindices = n;
        for (int i = 0; i < n; i++) {
            // Stored entries are B, G, R, reserved; d.palette keeps R, G, B.
            d.palette[i][0] = pal[std::size_t(i) * 4 + 2];
            d.palette[i][1] = pal[std::size_t(i) * 4 + 1];
            d.palette[i][2] = pal[std::size_t(i) * 4];
        }
    }

    // The pixels must start after the header, masks and palette area, and their offset must fit an
    // int.
    if (offBits < std::uint32_t(masksEnd) || offBits > 0x7fffffffu) {
        console::err(msg::kDibSize);
        return -1;
    }
    d.offset = int(offBits);
    const std::int64_t size = fileSize(fd);
    // The file must hold every padded row; when its size is unknown (-1) this check is skipped.
    if (size >= 0 && size < std::int64_t(offBits) + std::int64_t(d.rows) * block) {
        console::err(msg::kDibShort);
        return -1;
    }
    // Only top-down files get a reader; for bottom-up files reader is left as it was.
    if (height < 0)
        reader = std::make_unique<TopDownReader>();
    return IMG_DIB;
}

// Writes a 40-byte header for a bottom-up uncompressed file and, for 8 bits or fewer, a full
// palette; then stores block, offset, msbf and nindices in d and returns the pixel offset, or -1.
int writeDibHeader(int fd, IMAGEDEF &d)
{
    int bitCount;
    if (d.nbands == 1 && d.pixel == PIXEL_1BIT)
        bitCount = 1;
    else if (d.nbands == 1 && d.pixel == PIXEL_4BITS)
        bitCount = 4;
    else if (d.nbands == 1 && d.pixel == PIXEL_BYTE)
        bitCount = 8;
    else if (d.nbands == 3 && d.pixel == PIXEL_BYTE)
        bitCount = 24;
    else if (d.nbands == 4 && d.pixel == PIXEL_BYTE)
        bitCount = 32;
    else {
        console::err(msg::kDibWriteLayout);
        return -1;
    }
    const std::int64_t block = ((std::int64_t(bitCount) * d.columns + 31) / 32) * 4;
    const int entries = bitCount <= 8 ? 1 << bitCount : 0;
    // An 8-bit file gets 14 + 40 + 1024 = 1078; a 24-bit file 54.
    const std::int64_t offset = kFileHeader + kInfoHeader + 4 * entries;
    const std::int64_t size = offset + block * d.rows;
    // Sizes past 32 bits cannot be stored in the file size field; this fails without a message.
    if (block > 0x7fffffff || size > 0xffffffffLL)
        return -1;

    std::vector<std::uint8_t> h(std::size_t(offset), 0);
    h[0] = 'B';
    h[1] = 'M';
    putLe32(&h[2], std::uint32_t(size));
    putLe32(&h[10], std::uint32_t(offset));
    putLe32(&h[14], kInfoHeader);
    putLe32(&h[18], std::uint32_t(d.columns));
    // Positive height, so readers take the rows as bottom-up.
    putLe32(&h[22], std::uint32_t(d.rows));
    putLe16(&h[26], 1);
    putLe16(&h[28], std::uint32_t(bitCount));
    putLe32(&h[30], kBiRgb);
    putLe32(&h[34], std::uint32_t(block * d.rows));
    putLe32(&h[46], std::uint32_t(entries));
    for (int i = 0; i < entries; i++) {
        std::uint8_t r, g, b;
        if (i < d.nindices) {
            r = d.palette[i][0];
            g = d.palette[i][1];
            b = d.palette[i][2];
        } else {
            // A grey ramp over the index range: 1-bit images black and white.
            r = g = b = std::uint8_t(i * 255 / (entries - 1));
        }
        std::uint8_t *e = &h[std::size_t(kFileHeader + kInfoHeader + 4 * i)];
        e[0] = b;
        e[1] = g;
        e[2] = r;
    }
    if (!writeAt(fd, h.data(), h.size(), 0))
        return -1;
    d.block = int(block);
    d.offset = int(offset);
    d.msbf = bitCount < 8 ? 1 : 0;
    // The full table count is recorded, including ramp entries added beyond d's own colours.
    d.nindices = entries;
    return int(offset);
}

// Rewrites palette entries in place in an existing single-band uncompressed DIB without touching
// its header, so only entries that fit before the pixels (at most 256) are written; true only when
// all of d's nindices entries went out.
bool writeDibPalette(RAMIMG *img)
{
    if (!img || img->fd < 0 || img->def.imgid != IMG_DIB || img->def.nbands != 1 || img->def.nindices <= 0)
        return false;
    std::uint8_t h[kFileHeader + kInfoHeader];
    if (!readAt(img->fd, h, sizeof h, 0) || h[0] != 'B' || h[1] != 'M')
        return false;
    const std::uint32_t infoSize = le32(h + 14);
    const std::uint32_t offBits = le32(h + 10);
    if (!knownInfoSize(infoSize) || le32(h + 30) != kBiRgb)
        return false;
    PaletteArea area;
    area.start = kFileHeader + std::int64_t(infoSize);
    // A 40-byte header with offBits 1078 gives start 54 and 256 entries.
    area.entries = int(std::clamp<std::int64_t>((std::int64_t(offBits) - area.start) / 4, 0, 256));
    const int n = std::min(area.entries, img->def.nindices);
    if (n <= 0)
        return false;
    std::vector<std::uint8_t> pal(std::size_t(n) * 4, 0);
    for (int i = 0; i < n; i++) {
        // Written back as B, G, R with the fourth byte zero.
        pal[std::size_t(i) * 4] = img->def.palette[i][2];
        pal[std::size_t(i) * 4 + 1] = img->def.palette[i][1];
        pal[std::size_t(i) * 4 + 2] = img->def.palette[i][0];
    }
    return writeAt(img->fd, pal.data(), pal.size(), area.start) && n == img->def.nindices;
}

}  // namespace quib::ramimg
