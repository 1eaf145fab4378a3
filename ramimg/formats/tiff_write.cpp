// New TIFF and GeoTIFF files: uncompressed contiguous strips after the
// directory, as BigTIFF when the pixels reach beyond 4 GiB; and the colour
// map written back after a palette change.
#include <algorithm>
#include <cstring>

#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/tiff.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg {

using namespace tiff;

namespace {

// Directory entries of a new file, written in tag order.
struct NewEntry {
    // The tag number and the TIFF field type, whose size typeSize gives.
    std::uint16_t tag, type;
    std::vector<std::uint8_t> data;  // values, little-endian
    // The number of values: for text this is the byte count including the closing zero.
    std::uint64_t count;
};

// The directory gets the entries in the order they are added, so the add calls below must come in
// ascending tag order.
struct EntryList {
    std::vector<NewEntry> list;

    // Packs each value into typeSize(type) little-endian bytes; for example three kShort values
    // give 6 bytes and a count of 3.
    void add(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint64_t> &values)
    {
        int size = typeSize(type);
        NewEntry e{tag, type, std::vector<std::uint8_t>(values.size() * std::size_t(size)), values.size()};
        for (std::size_t i = 0; i < values.size(); i++)
            putUint(e.data.data() + i * std::size_t(size), size, false, values[i]);
        list.push_back(std::move(e));
    }
    // One rational of num / den.
    void addRational(std::uint16_t tag, std::uint32_t num, std::uint32_t den)
    {
        // A rational is two 4-byte words, numerator first, and counts as one value.
        NewEntry e{tag, kRational, std::vector<std::uint8_t>(8), 1};
        putUint(e.data.data(), 4, false, num);
        putUint(e.data.data() + 4, 4, false, den);
        list.push_back(std::move(e));
    }
    void addDoubles(std::uint16_t tag, const std::vector<double> &values)
    {
        // The bit pattern of each double is copied into an integer, so add writes it as 8
        // little-endian bytes whatever the host byte order.
        std::vector<std::uint64_t> bits(values.size());
        for (std::size_t i = 0; i < values.size(); i++)
            std::memcpy(&bits[i], &values[i], 8);
        add(tag, kDouble, bits);
    }
    void addText(std::uint16_t tag, const std::string &text)
    {
        // The count is set once the closing zero is added: "abc" gives 4 bytes and a count of 4.
        NewEntry e{tag, kAscii, std::vector<std::uint8_t>(text.begin(), text.end()), 0};
        e.data.push_back(0);
        e.count = e.data.size();
        list.push_back(std::move(e));
    }
};

// The TIFF SampleFormat code: 2 for signed integers, 3 for floating point, and 1 (unsigned) for
// every other pixel type.
int sampleFormatOf(int pixel)
{
    switch (pixel) {
    case PIXEL_SBYTE:
    case PIXEL_SHORT:
    case PIXEL_LONG: return 2;
    case PIXEL_FLOAT: return 3;
    default: return 1;
    }
}

}  // namespace

// Writes the header, the directory and its out-of-line values at the start of fd, and returns the
// offset where the caller must write the pixels. It also sets d.offset and d.block, and returns -1
// on bad geometry or a failed write.
int writeTiffHeader(int fd, IMAGEDEF &d)
{
    d.bits = bitsOfPixel(d.pixel);
    if (!checkGeometry(d).empty())
        return -1;
    // Bytes per row, rounded up to whole bytes: 10 columns of one 1-bit band give ceilDiv(10, 8) =
    // 2.
    const std::int64_t block = ceilDiv(std::int64_t(d.columns) * d.nbands * d.bits, 8);
    const std::int64_t dataBytes = block * d.rows;
    // Strips of about 32 KB, at least one row, and at most about a million
    // strips (larger ones for huge images), so that the directory stays small.
    const std::int64_t rps = std::clamp<std::int64_t>(
        std::max<std::int64_t>(32768 / std::max<std::int64_t>(block, 1), ceilDiv(d.rows, 1 << 20)), 1, d.rows);
    // Example: with 1000-byte rows, rps is 32768 / 1000 = 32, so 100 rows give 4 strips.
    const std::int64_t strips = ceilDiv(d.rows, rps);
    // Single-band images of up to 8 bits that carry indices get photometric 3 and a colour map;
    // RGB gets 2; everything else gets 1.
    const bool palette = d.nindices > 0 && d.nbands == 1 && d.bits <= 8;
    const bool rgb = !palette && d.nbands >= 3 && (d.pixel == PIXEL_BYTE || d.pixel == PIXEL_USHORT);

    // Offsets of classic TIFF are 32-bit: an image that reaches beyond
    // 4 GiB is written as BigTIFF, with 8-byte offsets and counts.
    for (const bool big : {false, true}) {
        const std::uint16_t offsetType = big ? kLong8 : kLong;
        const std::size_t word = big ? 8 : 4;
        EntryList e;
        e.add(kImageWidth, kLong, {std::uint64_t(d.columns)});
        e.add(kImageLength, kLong, {std::uint64_t(d.rows)});
        e.add(kBitsPerSample, kShort, std::vector<std::uint64_t>(std::size_t(d.nbands), std::uint64_t(d.bits)));
        e.add(kCompression, kShort, {1});
        e.add(kPhotometric, kShort, {std::uint64_t(palette ? 3 : rgb ? 2 : 1)});
        // strnlen keeps the description inside imgdes even when it has no closing zero.
        std::string description = d.imgid == IMG_GEOTIFF ? georefLine(d) : std::string(d.imgdes, strnlen(d.imgdes, sizeof d.imgdes));
        if (!description.empty())
            e.addText(kImageDescription, description);
        // The zero offsets only reserve space, because the pixel offset depends on the size of the
        // directory.
        e.add(kStripOffsets, offsetType, std::vector<std::uint64_t>(std::size_t(strips), 0));  // settled below
        e.add(kSamplesPerPixel, kShort, {std::uint64_t(d.nbands)});
        e.add(kRowsPerStrip, kLong, {std::uint64_t(rps)});
        std::vector<std::uint64_t> counts(std::size_t(strips), std::uint64_t(rps * block));
        // The last strip takes the rows that are left: in the example above, 100 - 3 * 32 = 4
        // rows.
        counts.back() = std::uint64_t((d.rows - (strips - 1) * rps) * block);
        e.add(kStripByteCounts, offsetType, counts);
        e.addRational(kXResolution, 1, 1);
        e.addRational(kYResolution, 1, 1);
        e.add(kPlanarConfig, kShort, {1});
        e.add(kResolutionUnit, kShort, {1});
        if (palette) {
            // The map has 2^bits entries for each channel, stored as all reds, then all greens,
            // then all blues. Entries past nindices stay 0, and multiplying by 257 maps 8-bit 255
            // to 16-bit 65535.
            std::size_t n = std::size_t(1) << d.bits;
            std::vector<std::uint64_t> map(3 * n, 0);
            for (std::size_t i = 0; i < n && int(i) < d.nindices; i++)
                for (std::size_t c = 0; c < 3; c++)
                    map[c * n + i] = std::uint64_t(d.palette[i][c]) * 257;
            e.add(kColorMap, kShort, map);
        }
        // Bands beyond the colour ones are marked 0: a 4-band RGB image has one extra sample, and
        // a 2-band grey image also has one.
        int extra = d.nbands - (rgb ? 3 : 1);
        if (extra > 0)
            e.add(kExtraSamples, kShort, std::vector<std::uint64_t>(std::size_t(extra), 0));
        e.add(kSampleFormat, kShort, std::vector<std::uint64_t>(std::size_t(d.nbands), std::uint64_t(sampleFormatOf(d.pixel))));
        if (d.imgid == IMG_GEOTIFF) {
            e.addDoubles(kModelPixelScale, {d.dx, d.dy, 0.0});
            e.addDoubles(kModelTiepoint, {0.0, 0.0, 0.0, d.x0, d.y0, 0.0});
            // Version 1.1.0; the raster is of areas (pixel corners); a map id
            // that is an EPSG projected system names it.
            const bool pcs = d.mapid >= 20000 && d.mapid < 65536;
            // The header is version 1, revision 1.0 and the key count. Each key is an id, a
            // location of 0 (value stored in the entry), a count of 1 and the value.
            std::vector<std::uint64_t> keys = {1, 1, 0, pcs ? 3u : 1u};
            if (pcs)
                keys.insert(keys.end(), {kModelTypeKey, 0, 1, 1});
            keys.insert(keys.end(), {kRasterTypeKey, 0, 1, 1});
            if (pcs)
                keys.insert(keys.end(), {kProjectedCsKey, 0, 1, std::uint64_t(d.mapid)});
            e.add(kGeoKeyDirectory, kShort, keys);
        }

        // Header, directory, values that do not fit in an entry, then pixels.
        const std::size_t headerBytes = big ? 16 : 8, entryBytes = big ? 20 : 12, countBytes = big ? 8 : 2;
        // Includes the trailing next-directory word, which stays zero because out is zero-filled,
        // so the file has a single directory.
        const std::size_t dirBytes = countBytes + entryBytes * e.list.size() + word;
        std::size_t extraBytes = 0;
        for (const NewEntry &n : e.list)
            if (n.data.size() > word)
                extraBytes += (n.data.size() + 1) & ~std::size_t(1);
        // Pixels start at the next multiple of 16 after the values.
        const std::int64_t offset = (std::int64_t(headerBytes + dirBytes + extraBytes) + 15) & ~std::int64_t(15);
        // The classic layout is abandoned once the pixels end past 32-bit reach, and the second
        // pass writes BigTIFF.
        if (!big && offset + dataBytes > 0xffffffffLL)
            continue;
        for (NewEntry &n : e.list)
            if (n.tag == kStripOffsets)
                for (std::int64_t s = 0; s < strips; s++)
                    putUint(n.data.data() + std::size_t(s) * word, int(word), false, std::uint64_t(offset + s * rps * block));

        std::vector<std::uint8_t> out(std::size_t(offset), 0);
        // "II" marks the file as little-endian, which matches every putUint call here.
        std::memcpy(out.data(), "II", 2);
        if (big) {
            // BigTIFF is version 43 with an offset size of 8, two zero bytes, and the first
            // directory at byte 8.
            putUint(out.data() + 2, 2, false, 43);
            putUint(out.data() + 4, 2, false, 8);
            putUint(out.data() + 8, 8, false, headerBytes);
        } else {
            putUint(out.data() + 2, 2, false, 42);
            putUint(out.data() + 4, 4, false, headerBytes);
        }
        putUint(out.data() + headerBytes, int(countBytes), false, e.list.size());
        std::size_t valueAt = headerBytes + dirBytes;
        for (std::size_t i = 0; i < e.list.size(); i++) {
            const NewEntry &n = e.list[i];
            std::uint8_t *p = out.data() + headerBytes + countBytes + entryBytes * i;
            putUint(p, 2, false, n.tag);
            putUint(p + 2, 2, false, n.type);
            putUint(p + 4, int(word), false, n.count);
            // Short values sit left-justified in the value word; the rest of the word stays zero.
            if (n.data.size() <= word) {
                std::memcpy(p + 4 + word, n.data.data(), n.data.size());
            } else {
                putUint(p + 4 + word, int(word), false, valueAt);
                std::memcpy(out.data() + valueAt, n.data.data(), n.data.size());
                // valueAt advances in the same padded steps that extraBytes counted, so the values
                // end before offset.
                valueAt += (n.data.size() + 1) & ~std::size_t(1);
            }
        }
        if (!writeAt(fd, out.data(), out.size(), 0))
            return -1;
        d.offset = int(offset);
        d.block = int(block);
        d.msbf = d.bits < 8;
        return d.offset;
    }
    return -1;
}

// Rewrites the colour map of an open TIFF in place, using the layout its reader found. Only the
// first n entries of each channel change, and any later entries keep their old values.
bool writeTiffPalette(RAMIMG *img)
{
    if (!img || !img->state || img->fd < 0 || !img->state->writable)
        return false;
    auto *reader = dynamic_cast<Reader *>(img->state->reader.get());
    if (!reader)
        return false;
    const Layout &lay = reader->layout();
    const int n = img->def.nindices;
    // Fails when the file has no colour map, or when there are more indices than the map or 256
    // entries can hold.
    if (lay.colorMapAt < 0 || n < 1 || n > lay.colorMapEntries || n > 256)
        return false;
    const bool big = reader->file().big;
    std::vector<std::uint8_t> part(std::size_t(n) * 2);
    for (int c = 0; c < 3; c++) {
        for (int i = 0; i < n; i++)
            putUint(part.data() + 2 * i, 2, big, std::uint64_t(img->def.palette[i][c]) * 257);
        // Channel c starts c * entries * 2 bytes into the map: with 256 entries, green is at +512
        // and blue at +1024.
        std::int64_t at = lay.colorMapAt + std::int64_t(c) * lay.colorMapEntries * 2;
        if (!writeAt(img->fd, part.data(), part.size(), at))
            return false;
    }
    return true;
}

}  // namespace quib::ramimg
