// TIFF, BigTIFF and GeoTIFF: the directories and the description of one as
// an image (sample types, strips or tiles, compression, predictor,
// orientation, colour map and the GeoTIFF georeference).
#include "ramimg/formats/probe_util.h"
#include "ramimg/formats/tiff.h"
#include "ramimg/formats/tiff_codec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"

namespace quib::ramimg::tiff {

namespace {

// Caps on how many directories of the chain are followed and how many entries one directory may
// declare.
constexpr int kMaxDirectories = 4096;
constexpr int kMaxEntries = 4096;
// Uncompressed units beyond this multiple of the file cannot be there
// (they would read as zeros).
constexpr std::int64_t kMaxExpansion = 64;

// Reads the bytes of an entry's value, inline or at its offset. An empty value succeeds, with out
// cleared, only for a type whose size is known. The bounds test is written as n > size - at so
// that at + n cannot overflow; an offset that did not fit in int64 is stored as -1 and is refused
// here.
bool readValueBytes(int fd, const File &file, const Entry &e, std::vector<std::uint8_t> &out)
{
    std::int64_t n = e.bytes();
    if (n <= 0) {
        out.clear();
        return typeSize(e.type) > 0;
    }
    if (e.at < 0 || e.at > file.size || n > file.size - e.at)
        return false;
    out.resize(std::size_t(n));
    return readAt(fd, out.data(), out.size(), e.at);
}

// Decodes one value at p by its TIFF field type in the file's byte order. A rational with a zero
// denominator gives 0, and an unknown type gives 0. Floats and doubles are rebuilt from their bit
// patterns with memcpy.
double numberAt(const std::uint8_t *p, int type, bool big)
{
    switch (type) {
    case kByte:
    case kUndefined:
    case kAscii: return p[0];
    case kSByte: return std::int8_t(p[0]);
    case kShort: return double(readUint(p, 2, big));
    case kSShort: return std::int16_t(readUint(p, 2, big));
    case kLong: return double(readUint(p, 4, big));
    case kSLong: return std::int32_t(readUint(p, 4, big));
    case kRational:
    case kSRational: {
        double num, den;
        if (type == kRational) {
            num = double(readUint(p, 4, big));
            den = double(readUint(p + 4, 4, big));
        } else {
            num = std::int32_t(readUint(p, 4, big));
            den = std::int32_t(readUint(p + 4, 4, big));
        }
        return den == 0 ? 0.0 : num / den;
    }
    case kFloat: {
        std::uint32_t u = std::uint32_t(readUint(p, 4, big));
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    case kDouble: {
        std::uint64_t u = readUint(p, 8, big);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    case kLong8:
    case kIfd8: return double(readUint(p, 8, big));
    case kSLong8: return double(std::int64_t(readUint(p, 8, big)));
    default: return 0.0;
    }
}

// The first value of an integer field, or fallback when it is missing.
std::int64_t firstUnsigned(int fd, const File &file, const Directory &dir, int tag, std::int64_t fallback)
{
    // Only the first value is read, through a copy of the entry with count 1, so long arrays are
    // not loaded. A type that readUnsigned refuses also gives fallback.
    const Entry *e = dir.find(tag);
    if (!e || e->count == 0)
        return fallback;
    std::vector<std::uint64_t> v;
    Entry one = *e;
    one.count = 1;
    if (!readUnsigned(fd, file, one, v) || v.empty())
        return fallback;
    return std::int64_t(v[0]);
}

// Prints text on the console and returns -1, the refusal result of describe and readStructure.
int failWith(const std::string &text)
{
    console::err(text);
    return -1;
}

// Sample type from bits and sample format; 0 when there is none.
int pixelOf(int bits, int format)
{
    // format follows the TIFF SampleFormat values: 1 unsigned, 2 signed, 3 floating point. At 1
    // and 4 bits, signed is accepted as the same type. For example, 16 bits with format 2 gives
    // PIXEL_SHORT, and 8 bits with format 3 gives 0.
    switch (bits) {
    case 1: return format == 1 || format == 2 ? PIXEL_1BIT : 0;
    case 4: return format == 1 || format == 2 ? PIXEL_4BITS : 0;
    case 8: return format == 1 ? PIXEL_BYTE : format == 2 ? PIXEL_SBYTE : 0;
    case 16: return format == 1 ? PIXEL_USHORT : format == 2 ? PIXEL_SHORT : 0;
    case 32: return format == 1 ? PIXEL_ULONG : format == 2 ? PIXEL_LONG : format == 3 ? PIXEL_FLOAT : 0;
    default: return 0;
    }
}


}  // namespace

// Byte size of one value of a TIFF field type; 0 for types outside 1 to 18 and for the types the
// table lists as 0.
int typeSize(int type)
{
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type >= 1 && type <= 18 ? sizes[type] : 0;
}

// Linear search; when a tag appears twice, only its first entry is ever used.
const Entry *Directory::find(int tag) const
{
    for (const Entry &e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

// Returns 0 when the bytes are not classic TIFF (version 42) or BigTIFF (version 43), so
// identification moves on to the next format. Returns -1 with a message when no directory could be
// read, and 1 otherwise. Follows the chain of directory links and stops quietly at the first bad
// one.
int readStructure(int fd, File &file)
{
    std::uint8_t head[16];
    if (readSome(fd, head, 8, 0) != 8)
        return 0;
    if (std::memcmp(head, "II", 2) == 0)
        file.big = false;
    else if (std::memcmp(head, "MM", 2) == 0)
        file.big = true;
    else
        return 0;
    const std::uint64_t version = readUint(head + 2, 2, file.big);
    if (version != 42 && version != 43)
        return 0;
    file.bigTiff = version == 43;
    file.size = fileSize(fd);
    file.dirs.clear();
    std::int64_t next;
    if (file.bigTiff) {
        // Offsets of 8 bytes; anything else in the header is not BigTIFF.
        if (readSome(fd, head, 16, 0) != 16 || readUint(head + 4, 2, file.big) != 8 || readUint(head + 6, 2, file.big) != 0)
            return 0;
        std::uint64_t first = readUint(head + 8, 8, file.big);
        // An offset above INT64_MAX becomes -1, which the range test in the loop rejects.
        next = first > std::uint64_t(INT64_MAX) ? -1 : std::int64_t(first);
    } else {
        next = std::int64_t(readUint(head + 4, 4, file.big));
    }
    const int countSize = file.bigTiff ? 8 : 2, entrySize = file.bigTiff ? 20 : 12, wordSize = file.bigTiff ? 8 : 4;
    const std::int64_t headerSize = file.bigTiff ? 16 : 8;
    std::set<std::int64_t> seen;
    while (next != 0 && int(file.dirs.size()) < kMaxDirectories) {
        // A directory inside the header, outside the file or seen before
        // ends the chain.
        if (next < headerSize || next > file.size - countSize || !seen.insert(next).second)
            break;
        std::uint8_t countBytes[8];
        if (!readAt(fd, countBytes, std::size_t(countSize), next))
            break;
        // A directory with no entries, too many, or entries running past the file ends the chain;
        // the directories read so far are kept.
        std::uint64_t entries = readUint(countBytes, countSize, file.big);
        if (entries == 0 || entries > kMaxEntries ||
            next + countSize + entrySize * std::int64_t(entries) > file.size)
            break;
        const int count = int(entries);
        // Leaves room for the link word after the entries; readSome may return less when the file
        // ends before that word.
        std::vector<std::uint8_t> raw(std::size_t(entrySize) * std::size_t(count) + std::size_t(wordSize), 0);
        std::int64_t got = readSome(fd, raw.data(), raw.size(), next + countSize);
        if (got < entrySize * std::int64_t(count))
            break;
        Directory dir;
        dir.offset = next;
        dir.entries.reserve(std::size_t(count));
        for (int i = 0; i < count; i++) {
            const std::uint8_t *p = raw.data() + entrySize * i;
            Entry e;
            e.tag = std::uint16_t(readUint(p, 2, file.big));
            e.type = std::uint16_t(readUint(p + 2, 2, file.big));
            e.count = readUint(p + 4, wordSize, file.big);
            e.value = readUint(p + 4 + wordSize, wordSize, file.big);
            // File offset of the entry's value field, after tag and type (4 bytes) and the count
            // word. A value that fits in one word is stored there, so at points into the entry
            // itself.
            const std::int64_t inEntry = next + countSize + std::int64_t(entrySize) * i + 4 + wordSize;
            e.at = e.bytes() <= wordSize ? inEntry : e.value > std::uint64_t(INT64_MAX) ? -1 : std::int64_t(e.value);
            dir.entries.push_back(e);
        }
        file.dirs.push_back(std::move(dir));
        const std::uint8_t *link = raw.data() + entrySize * count;
        // The link is used only when it was read in full; otherwise 0 ends the chain.
        std::uint64_t following = got >= entrySize * std::int64_t(count) + wordSize ? readUint(link, wordSize, file.big) : 0;
        next = following > std::uint64_t(INT64_MAX) ? -1 : std::int64_t(following);
    }
    if (file.dirs.empty())
        return failWith(msg::kTiffBadDirectory);
    return 1;
}

// Decodes every value of an entry of any numeric type into doubles, stepping typeSize bytes per
// value.
bool readNumbers(int fd, const File &file, const Entry &e, std::vector<double> &out)
{
    std::vector<std::uint8_t> raw;
    if (!readValueBytes(fd, file, e, raw))
        return false;
    int size = typeSize(e.type);
    out.resize(std::size_t(e.count));
    for (std::size_t i = 0; i < out.size(); i++)
        out[i] = numberAt(raw.data() + i * std::size_t(size), e.type, file.big);
    return true;
}

// Accepts only unsigned integer types and UNDEFINED; signed, rational and floating types fail, and
// callers then fall back.
bool readUnsigned(int fd, const File &file, const Entry &e, std::vector<std::uint64_t> &out)
{
    if (e.type != kByte && e.type != kShort && e.type != kLong && e.type != kUndefined && e.type != kLong8 &&
        e.type != kIfd8)
        return false;
    std::vector<std::uint8_t> raw;
    if (!readValueBytes(fd, file, e, raw))
        return false;
    int size = typeSize(e.type);
    out.resize(std::size_t(e.count));
    for (std::size_t i = 0; i < out.size(); i++)
        out[i] = readUint(raw.data() + i * std::size_t(size), size, file.big);
    return true;
}

// The text ends at its first NUL; text without one is kept whole.
bool readText(int fd, const File &file, const Entry &e, std::string &out)
{
    std::vector<std::uint8_t> raw;
    if (!readValueBytes(fd, file, e, raw))
        return false;
    out.assign(raw.begin(), raw.end());
    out.resize(std::strlen(out.c_str()));
    return true;
}

// Fills lay and d from directory index. Checks run in a fixed order and the first failure returns
// -1 with its message. Compression, unit offsets, samples, bits and format come first, then size,
// orientation and the units, then the palette and georeference. Returns 1 on success.
int describe(int fd, const File &file, int index, Layout &lay, IMAGEDEF &d)
{
    const Directory &dir = file.dirs[std::size_t(index)];
    lay = Layout{};
    initProbeDef(d);
    // An absent Compression means 1, no compression.
    lay.compression = int(firstUnsigned(fd, file, dir, kCompression, 1));
    if (!knownCompression(lay.compression))
        return failWith(format(msg::kTiffCompression, lay.compression));

    // The presence of TileOffsets alone marks a tiled image; strip tags are then ignored.
    const bool tiled = dir.find(kTileOffsets) != nullptr;
    const Entry *offsets = dir.find(tiled ? kTileOffsets : kStripOffsets);
    if (!offsets || !readUnsigned(fd, file, *offsets, lay.offsets) || lay.offsets.empty())
        return failWith(msg::kTiffNoStripOffset);

    std::int64_t spp = firstUnsigned(fd, file, dir, kSamplesPerPixel, 1);
    if (spp < 1 || spp > 65535)
        return failWith(format(msg::kTiffInvalidBands, int(spp)));
    lay.spp = int(spp);
    // An absent BitsPerSample means one bit per sample.
    std::vector<std::uint64_t> bits{1};
    if (const Entry *e = dir.find(kBitsPerSample)) {
        if (!readUnsigned(fd, file, *e, bits) || bits.empty())
            return failWith(format(msg::kTiffInvalidBits, 0));
    }
    // Every sample must have the same depth; for example 8, 8, 16 fails, naming 16.
    for (std::uint64_t b : bits)
        if (b != bits[0])
            return failWith(format(msg::kTiffInvalidBits, int(b)));
    int sampleFormat = int(firstUnsigned(fd, file, dir, kSampleFormat, 1));
    lay.bits = int(std::min<std::uint64_t>(bits[0], INT_MAX));
    if (lay.bits != 1 && lay.bits != 4 && lay.bits != 8 && lay.bits != 16 && lay.bits != 32)
        return failWith(format(msg::kTiffInvalidBits, lay.bits));
    int pixel = pixelOf(lay.bits, sampleFormat);
    if (!pixel)
        return failWith(format(msg::kTiffInvalidFormat, sampleFormat));

    std::int64_t width = firstUnsigned(fd, file, dir, kImageWidth, 0);
    std::int64_t rows = firstUnsigned(fd, file, dir, kImageLength, 0);
    if (width < 1 || rows < 1 || width > INT_MAX || rows > INT_MAX)
        return failWith(format(msg::kTiffInvalidSize, int(width), int(rows)));
    lay.width = int(width);
    lay.rows = int(rows);
    lay.photometric = int(firstUnsigned(fd, file, dir, kPhotometric, -1));
    // Planar configuration 2 is kept only when there is more than one sample per pixel.
    lay.planar = int(firstUnsigned(fd, file, dir, kPlanarConfig, 1)) == 2 && lay.spp > 1 ? 2 : 1;
    // Predictors belong to LZW and Deflate data; other data ignore them.
    if (lay.compression == kLzw || lay.compression == kDeflate || lay.compression == kAdobeDeflate) {
        std::int64_t predictor = firstUnsigned(fd, file, dir, kPredictor, 1);
        // Predictor 2 needs samples of at least 8 bits, and 3 needs floating point samples. Under
        // other compressions the predictor keeps its Layout default.
        const bool fits = predictor == 1 || (predictor == 2 && lay.bits >= 8) ||
                          (predictor == 3 && pixel == PIXEL_FLOAT);
        if (!fits)
            return failWith(format(msg::kTiffInvalidPredictor, int(std::min<std::int64_t>(predictor, INT_MAX))));
        lay.predictor = int(predictor);
    }
    std::int64_t orientation = firstUnsigned(fd, file, dir, kOrientation, 1);
    // An orientation outside 1 to 8 is read as 1.
    lay.orientation = orientation >= 1 && orientation <= 8 ? int(orientation) : 1;

    // Units: strips of whole rows, or tiles.
    lay.tiled = tiled;
    if (tiled) {
        std::int64_t tw = firstUnsigned(fd, file, dir, kTileWidth, 0);
        std::int64_t th = firstUnsigned(fd, file, dir, kTileLength, 0);
        if (tw < 1 || th < 1 || tw > 65536 || th > 65536)
            return failWith(msg::kTiffBadLayout);
        lay.unitWidth = int(tw);
        lay.unitHeight = int(th);
    } else {
        // Without RowsPerStrip the image is one strip; values below 1 or above the row count also
        // give one strip.
        std::int64_t rps = firstUnsigned(fd, file, dir, kRowsPerStrip, rows);
        lay.unitWidth = lay.width;
        lay.unitHeight = int(rps < 1 || rps > rows ? rows : rps);
    }
    // Units across and down, rounded up. For example, a width of 1000 in tiles 256 wide gives 4
    // across, the last one partly outside the image.
    lay.across = int(ceilDiv(lay.width, lay.unitWidth));
    lay.down = int(ceilDiv(lay.rows, lay.unitHeight));
    // Bits in one row of a unit, rounded up to whole bytes. For example, a unit 100 wide with 3
    // samples per chunk at 8 bits gives 300 bytes.
    lay.unitRowBytes = ceilDiv(std::int64_t(lay.unitWidth) * lay.chunkSamples() * lay.bits, 8);
    std::int64_t units = std::int64_t(lay.across) * lay.down * lay.planes();
    if (std::int64_t(lay.offsets.size()) < units)
        return failWith(msg::kTiffNoStripOffset);
    // Offsets beyond the units the layout needs are dropped.
    lay.offsets.resize(std::size_t(units));
    // Every unit decoded at full size must be data the file can hold.
    std::int64_t unitBytes = lay.unitRowBytes * lay.unitHeight;
    const std::int64_t expansion = lay.compression == kNone ? kMaxExpansion : maxExpansion(lay.compression);
    // Refuses a unit above INT_MAX/4 bytes and a product that would overflow. The total decoded
    // size, divided by the compression's most expansion, must fit in the file plus 64 KiB. For
    // example, uncompressed data in a 1 MiB file may describe at most 64 times 1.0625 MiB.
    if (unitBytes > INT_MAX / 4 || units > INT64_MAX / unitBytes || units * unitBytes / expansion > file.size + 65536)
        return failWith(msg::kTiffBadLayout);
    if (const Entry *e = dir.find(tiled ? kTileByteCounts : kStripByteCounts)) {
        // Unreadable byte counts are treated as missing.
        if (!readUnsigned(fd, file, *e, lay.counts))
            lay.counts.clear();
    }
    lay.counts.resize(std::size_t(units), 0);
    for (std::size_t u = 0; u < std::size_t(units); u++) {
        // A missing count reaches to the end of the file (or of the unit).
        std::uint64_t rest = lay.offsets[u] < std::uint64_t(file.size) ? std::uint64_t(file.size) - lay.offsets[u] : 0;
        // A missing count is a full unit for uncompressed data and the rest of the file otherwise.
        // Every count is then clipped to the bytes left after its offset.
        if (lay.counts[u] == 0)
            lay.counts[u] = lay.compression == 1 ? std::uint64_t(unitBytes) : rest;
        lay.counts[u] = std::min(lay.counts[u], rest);
    }

    d.imgid = IMG_TIFF;
    d.pixel = pixel;
    d.bits = lay.bits;
    d.nbands = lay.spp;
    // Orientations that swap axes give the image the TIFF rows as columns.
    d.rows = lay.transposed() ? lay.width : lay.rows;
    d.columns = lay.transposed() ? lay.rows : lay.width;
    // Samples are most significant first in big-endian files and for any sub-byte depth.
    d.msbf = file.big || lay.bits < 8;
    std::int64_t block = ceilDiv(std::int64_t(d.columns) * lay.spp * lay.bits, 8);
    d.block = int(std::min<std::int64_t>(block, INT_MAX));
    // Offset of the first unit, or 0 when it lies beyond INT_MAX.
    d.offset = lay.offsets[0] <= std::uint64_t(INT_MAX) ? int(lay.offsets[0]) : 0;

    // Palette: the colour map, or black and white for bilevel images.
    if (const Entry *e = dir.find(kColorMap)) {
        // A colour map is three planes of entries values: all reds, then all greens, then all
        // blues. Each 16-bit value keeps its high byte; for example, the green of index i is
        // map[entries + i] >> 8. Only the first 256 indices are kept, and the map must be of type
        // SHORT.
        int entries = int(std::min<std::uint32_t>(e->count, INT_MAX) / 3);
        std::vector<std::uint64_t> map;
        if (e->type != kShort || !readUnsigned(fd, file, *e, map))
            return failWith(format(msg::kTiffInvalidIndices, -1));
        d.nindices = std::min(entries, 256);
        for (int i = 0; i < d.nindices; i++)
            for (int c = 0; c < 3; c++)
                d.palette[i][c] = std::uint8_t(map[std::size_t(c) * std::size_t(entries) + std::size_t(i)] >> 8);
        lay.colorMapAt = e->at;
        lay.colorMapEntries = entries;
    } else if (lay.bits == 1 && lay.spp == 1) {
        // Zero is white unless the file says it is black.
        d.nindices = 2;
        // Photometric 1 (BlackIsZero) makes index 0 black; 0 or an absent tag (-1) makes it white.
        std::uint8_t first = lay.photometric == 1 ? 0 : 255;
        std::memset(d.palette[0], first, 3);
        std::memset(d.palette[1], 255 - first, 3);
    } else {
        // Without a colour map, other images get a grey ramp.
        for (int i = 0; i < 256; i++)
            std::memset(d.palette[i], i, 3);
    }

    // Georeference: pixel scale and tie point, and our own description line.
    std::vector<double> scale, tie;
    const Entry *es = dir.find(kModelPixelScale);
    const Entry *et = dir.find(kModelTiepoint);
    // The scale needs x and y, and the tie point needs at least its raster I, J, K and map X, Y,
    // Z.
    bool hasScale = es && readNumbers(fd, file, *es, scale) && scale.size() >= 2;
    bool hasTie = et && readNumbers(fd, file, *et, tie) && tie.size() >= 6;
    if (hasScale) {
        d.dx = scale[0];
        d.dy = scale[1];
    }
    if (hasTie) {
        // Map y falls as rows grow: a tie point below the first row lies
        // J rows south of the image's top.
        d.x0 = tie[3] - tie[0] * d.dx;
        d.y0 = tie[4] + tie[1] * d.dy;
    }
    // The image counts as GeoTIFF only with both scale and tie, or else with a transformation
    // whose m[1] and m[4] terms are zero. In the matrix, y falls as rows grow, so dy is -m[5] and
    // the origin is (m[3], m[7]).
    if (hasScale && hasTie) {
        d.imgid = IMG_GEOTIFF;
    } else if (const Entry *em = dir.find(kModelTransformation)) {
        // A transformation without rotation says the same.
        std::vector<double> m;
        if (readNumbers(fd, file, *em, m) && m.size() >= 16 && m[1] == 0.0 && m[4] == 0.0) {
            d.dx = m[0];
            d.dy = -m[5];
            d.x0 = m[3];
            d.y0 = m[7];
            d.imgid = IMG_GEOTIFF;
        }
    }
    // A projected system of the EPSG registry is a map id of its own.
    if (const Entry *ek = dir.find(kGeoKeyDirectory)) {
        std::vector<std::uint64_t> keys;
        // The key directory has a 4-value header whose fourth value is the key count, then 4
        // values per key: id, location, count, value. Location 0 means the value is inline. The
        // loop is bounded by both the declared count and the values present, and the last matching
        // key wins.
        if (ek->count <= 4096 && readUnsigned(fd, file, *ek, keys) && keys.size() >= 4) {
            std::size_t n = std::min<std::size_t>(keys[3], (keys.size() - 4) / 4);
            for (std::size_t k = 0; k < n; k++) {
                const std::uint64_t *key = &keys[4 + 4 * k];
                if (key[0] == kProjectedCsKey && key[1] == 0 && key[3] >= 20000 && key[3] < 65536)
                    d.mapid = int(key[3]);
            }
        }
    }
    if (const Entry *e = dir.find(kImageDescription)) {
        std::string text;
        // Only ASCII descriptions up to 65536 bytes are read. Text that parseGeorefLine does not
        // accept is kept as the description, truncated to fit imgdes with its NUL.
        if (e->type == kAscii && e->count <= 65536 && readText(fd, file, *e, text) && !parseGeorefLine(text, d)) {
            std::size_t n = std::min(text.size(), sizeof d.imgdes - 1);
            std::memcpy(d.imgdes, text.data(), n);
            d.imgdes[n] = '\0';
        }
    }
    // A final check of the whole description; any complaint refuses the directory.
    if (!checkGeometry(d).empty())
        return failWith(msg::kTiffBadLayout);
    return 1;
}


}  // namespace quib::ramimg::tiff

// ---------------------------------------------------------- entry points

namespace quib::ramimg {

using namespace tiff;

// A file that is not TIFF returns 0, so the next format is probed. Only the first directory is
// described. The reader takes ownership of the file structure and layout, and the result is
// IMG_TIFF or IMG_GEOTIFF.
int probeTiff(int fd, const std::string &, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    File file;
    int r = readStructure(fd, file);
    if (r <= 0)
        return r;
    Layout lay;
    if (describe(fd, file, 0, lay, def) < 0)
        return -1;
    reader = std::make_unique<Reader>(std::move(file), 0, std::move(lay));
    return def.imgid;
}


}  // namespace quib::ramimg
