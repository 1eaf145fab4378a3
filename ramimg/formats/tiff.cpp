// TIFF and GeoTIFF: directories, strips and tiles (uncompressed or
// PackBits), every sample type, colour maps and the GeoTIFF georeference;
// new files are written uncompressed with contiguous strips.
#include "ramimg/formats/probe_util.h"
#include "ramimg/formats/tiff.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "console/console.h"
#include "calc/sysprobe.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"

namespace quib::ramimg::tiff {

namespace {

constexpr int kMaxDirectories = 4096;
constexpr int kMaxEntries = 4096;
// PackBits turns two bytes into at most 128: decoded data beyond this
// multiple of the file cannot be there.
constexpr std::int64_t kMaxExpansion = 64;
// GeoTIFF keys.
constexpr std::uint64_t kModelTypeKey = 1024, kRasterTypeKey = 1025, kProjectedCsKey = 3072;

std::uint64_t readUint(const std::uint8_t *p, int n, bool big)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v |= std::uint64_t(p[i]) << (big ? 8 * (n - 1 - i) : 8 * i);
    return v;
}

void putUint(std::uint8_t *p, int n, bool big, std::uint64_t v)
{
    for (int i = 0; i < n; i++)
        p[i] = std::uint8_t(v >> (big ? 8 * (n - 1 - i) : 8 * i));
}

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
    default: return 0.0;
    }
}

// The first value of an integer field, or fallback when it is missing.
std::int64_t firstUnsigned(int fd, const File &file, const Directory &dir, int tag, std::int64_t fallback)
{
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

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

int failWith(const std::string &text)
{
    console::err(text);
    return -1;
}

// Sample type from bits and sample format; 0 when there is none.
int pixelOf(int bits, int format)
{
    switch (bits) {
    case 1: return format == 1 || format == 2 ? PIXEL_1BIT : 0;
    case 4: return format == 1 || format == 2 ? PIXEL_4BITS : 0;
    case 8: return format == 1 ? PIXEL_BYTE : format == 2 ? PIXEL_SBYTE : 0;
    case 16: return format == 1 ? PIXEL_USHORT : format == 2 ? PIXEL_SHORT : 0;
    case 32: return format == 1 ? PIXEL_ULONG : format == 2 ? PIXEL_LONG : format == 3 ? PIXEL_FLOAT : 0;
    default: return 0;
    }
}

// ------------------------------------------------------------- samples

// Sample s of a record (file order) as raw bits, and back.
std::uint32_t getRecordSample(const std::uint8_t *rec, std::int64_t s, int bits, bool big)
{
    if (bits < 8) {
        std::int64_t bit = s * bits;
        unsigned byte = rec[bit / 8];
        int shift = 8 - bits - int(bit % 8);
        return (byte >> shift) & ((1u << bits) - 1);
    }
    int n = bits / 8;
    return std::uint32_t(readUint(rec + s * n, n, big));
}

void putRecordSample(std::uint8_t *rec, std::int64_t s, int bits, bool big, std::uint32_t v)
{
    if (bits < 8) {
        std::int64_t bit = s * bits;
        std::uint8_t &byte = rec[bit / 8];
        int shift = 8 - bits - int(bit % 8);
        unsigned mask = ((1u << bits) - 1) << shift;
        byte = std::uint8_t((byte & ~mask) | ((v << shift) & mask));
        return;
    }
    int n = bits / 8;
    putUint(rec + s * n, n, big, v);
}

// Samples of a band-line in the cache (host order; packed samples with the
// first one in the high bits) as raw bits, and back.
std::uint32_t getLineSample(const std::uint8_t *line, int x, int bits)
{
    switch (bits) {
    case 1: return Packed<1>::get(line, x, true);
    case 4: return Packed<4>::get(line, x, true);
    case 8: return line[x];
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, line + 2 * std::size_t(x), 2);
        return v;
    }
    default: {
        std::uint32_t v;
        std::memcpy(&v, line + 4 * std::size_t(x), 4);
        return v;
    }
    }
}

void putLineSample(std::uint8_t *line, int x, int bits, std::uint32_t v)
{
    switch (bits) {
    case 1: Packed<1>::set(line, x, true, v); break;
    case 4: Packed<4>::set(line, x, true, v); break;
    case 8: line[x] = std::uint8_t(v); break;
    case 16: {
        std::uint16_t s = std::uint16_t(v);
        std::memcpy(line + 2 * std::size_t(x), &s, 2);
        break;
    }
    default: std::memcpy(line + 4 * std::size_t(x), &v, 4); break;
    }
}

// -------------------------------------------------------------- PackBits

void unpackBits(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t outSize)
{
    std::size_t i = 0, o = 0;
    while (i < inSize && o < outSize) {
        int n = std::int8_t(in[i++]);
        if (n >= 0) {
            std::size_t len = std::min({std::size_t(n) + 1, inSize - i, outSize - o});
            std::memcpy(out + o, in + i, len);
            i += std::size_t(n) + 1;
            o += len;
        } else if (n != -128) {
            if (i >= inSize)
                break;
            std::size_t len = std::min(std::size_t(1 - n), outSize - o);
            std::memset(out + o, in[i++], len);
            o += len;
        }
    }
}

// ------------------------------------------------------------ the cache

}  // namespace

int typeSize(int type)
{
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type >= 1 && type <= 12 ? sizes[type] : 0;
}

const Entry *Directory::find(int tag) const
{
    for (const Entry &e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

int readStructure(int fd, File &file)
{
    std::uint8_t head[8];
    if (readSome(fd, head, 8, 0) != 8)
        return 0;
    if (std::memcmp(head, "II", 2) == 0)
        file.big = false;
    else if (std::memcmp(head, "MM", 2) == 0)
        file.big = true;
    else
        return 0;
    if (readUint(head + 2, 2, file.big) != 42)
        return 0;
    file.size = fileSize(fd);
    file.dirs.clear();
    std::int64_t next = std::int64_t(readUint(head + 4, 4, file.big));
    std::set<std::int64_t> seen;
    while (next != 0 && int(file.dirs.size()) < kMaxDirectories) {
        // A directory inside the header, outside the file or seen before
        // ends the chain.
        if (next < 8 || next + 2 > file.size || !seen.insert(next).second)
            break;
        std::uint8_t countBytes[2];
        if (!readAt(fd, countBytes, 2, next))
            break;
        int count = int(readUint(countBytes, 2, file.big));
        if (count == 0 || count > kMaxEntries || next + 2 + 12 * std::int64_t(count) > file.size)
            break;
        std::vector<std::uint8_t> raw(std::size_t(12) * std::size_t(count) + 4, 0);
        std::int64_t got = readSome(fd, raw.data(), raw.size(), next + 2);
        if (got < 12 * std::int64_t(count))
            break;
        Directory dir;
        dir.offset = next;
        dir.entries.reserve(std::size_t(count));
        for (int i = 0; i < count; i++) {
            const std::uint8_t *p = raw.data() + 12 * i;
            Entry e;
            e.tag = std::uint16_t(readUint(p, 2, file.big));
            e.type = std::uint16_t(readUint(p + 2, 2, file.big));
            e.count = std::uint32_t(readUint(p + 4, 4, file.big));
            e.value = std::uint32_t(readUint(p + 8, 4, file.big));
            e.at = e.bytes() <= 4 ? next + 2 + 12 * i + 8 : std::int64_t(e.value);
            dir.entries.push_back(e);
        }
        file.dirs.push_back(std::move(dir));
        next = got >= 12 * std::int64_t(count) + 4 ? std::int64_t(readUint(raw.data() + 12 * count, 4, file.big)) : 0;
    }
    if (file.dirs.empty())
        return failWith(msg::kTiffBadDirectory);
    return 1;
}

bool readNumbers(int fd, const File &file, const Entry &e, std::vector<double> &out)
{
    std::vector<std::uint8_t> raw;
    if (!readValueBytes(fd, file, e, raw))
        return false;
    int size = typeSize(e.type);
    out.resize(e.count);
    for (std::uint32_t i = 0; i < e.count; i++)
        out[i] = numberAt(raw.data() + std::size_t(i) * std::size_t(size), e.type, file.big);
    return true;
}

bool readUnsigned(int fd, const File &file, const Entry &e, std::vector<std::uint64_t> &out)
{
    if (e.type != kByte && e.type != kShort && e.type != kLong && e.type != kUndefined)
        return false;
    std::vector<std::uint8_t> raw;
    if (!readValueBytes(fd, file, e, raw))
        return false;
    int size = typeSize(e.type);
    out.resize(e.count);
    for (std::uint32_t i = 0; i < e.count; i++)
        out[i] = readUint(raw.data() + std::size_t(i) * std::size_t(size), size, file.big);
    return true;
}

bool readText(int fd, const File &file, const Entry &e, std::string &out)
{
    std::vector<std::uint8_t> raw;
    if (!readValueBytes(fd, file, e, raw))
        return false;
    out.assign(raw.begin(), raw.end());
    out.resize(std::strlen(out.c_str()));
    return true;
}

int describe(int fd, const File &file, int index, Layout &lay, IMAGEDEF &d)
{
    const Directory &dir = file.dirs[std::size_t(index)];
    lay = Layout{};
    initProbeDef(d);
    lay.compression = int(firstUnsigned(fd, file, dir, kCompression, 1));
    if (lay.compression != 1 && lay.compression != 32773)
        return failWith(format(msg::kTiffCompression, lay.compression));

    const bool tiled = dir.find(kTileOffsets) != nullptr;
    const Entry *offsets = dir.find(tiled ? kTileOffsets : kStripOffsets);
    if (!offsets || !readUnsigned(fd, file, *offsets, lay.offsets) || lay.offsets.empty())
        return failWith(msg::kTiffNoStripOffset);

    std::int64_t spp = firstUnsigned(fd, file, dir, kSamplesPerPixel, 1);
    if (spp < 1 || spp > 65535)
        return failWith(format(msg::kTiffInvalidBands, int(spp)));
    lay.spp = int(spp);
    std::vector<std::uint64_t> bits{1};
    if (const Entry *e = dir.find(kBitsPerSample)) {
        if (!readUnsigned(fd, file, *e, bits) || bits.empty())
            return failWith(format(msg::kTiffInvalidBits, 0));
    }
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
    lay.planar = int(firstUnsigned(fd, file, dir, kPlanarConfig, 1)) == 2 && lay.spp > 1 ? 2 : 1;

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
        std::int64_t rps = firstUnsigned(fd, file, dir, kRowsPerStrip, rows);
        lay.unitWidth = lay.width;
        lay.unitHeight = int(rps < 1 || rps > rows ? rows : rps);
    }
    lay.across = int(ceilDiv(lay.width, lay.unitWidth));
    lay.down = int(ceilDiv(lay.rows, lay.unitHeight));
    lay.unitRowBytes = ceilDiv(std::int64_t(lay.unitWidth) * lay.chunkSamples() * lay.bits, 8);
    std::int64_t units = std::int64_t(lay.across) * lay.down * lay.planes();
    if (std::int64_t(lay.offsets.size()) < units)
        return failWith(msg::kTiffNoStripOffset);
    lay.offsets.resize(std::size_t(units));
    // Every unit decoded at full size must be data the file can hold.
    std::int64_t unitBytes = lay.unitRowBytes * lay.unitHeight;
    if (unitBytes > INT_MAX / 4 || units * unitBytes > kMaxExpansion * file.size + 65536)
        return failWith(msg::kTiffBadLayout);
    if (const Entry *e = dir.find(tiled ? kTileByteCounts : kStripByteCounts)) {
        if (!readUnsigned(fd, file, *e, lay.counts))
            lay.counts.clear();
    }
    lay.counts.resize(std::size_t(units), 0);
    for (std::size_t u = 0; u < std::size_t(units); u++) {
        // A missing count reaches to the end of the file (or of the unit).
        std::uint64_t rest = lay.offsets[u] < std::uint64_t(file.size) ? std::uint64_t(file.size) - lay.offsets[u] : 0;
        if (lay.counts[u] == 0)
            lay.counts[u] = lay.compression == 1 ? std::uint64_t(unitBytes) : rest;
        lay.counts[u] = std::min(lay.counts[u], rest);
    }

    d.imgid = IMG_TIFF;
    d.pixel = pixel;
    d.bits = lay.bits;
    d.nbands = lay.spp;
    d.rows = lay.rows;
    d.columns = lay.width;
    d.msbf = file.big || lay.bits < 8;
    std::int64_t block = ceilDiv(std::int64_t(lay.width) * lay.spp * lay.bits, 8);
    d.block = int(std::min<std::int64_t>(block, INT_MAX));
    d.offset = lay.offsets[0] <= std::uint64_t(INT_MAX) ? int(lay.offsets[0]) : 0;

    // Palette: the colour map, or black and white for bilevel images.
    if (const Entry *e = dir.find(kColorMap)) {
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
        std::uint8_t first = lay.photometric == 1 ? 0 : 255;
        std::memset(d.palette[0], first, 3);
        std::memset(d.palette[1], 255 - first, 3);
    } else {
        for (int i = 0; i < 256; i++)
            std::memset(d.palette[i], i, 3);
    }

    // Georeference: pixel scale and tie point, and our own description line.
    std::vector<double> scale, tie;
    const Entry *es = dir.find(kModelPixelScale);
    const Entry *et = dir.find(kModelTiepoint);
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
        if (e->type == kAscii && e->count <= 65536 && readText(fd, file, *e, text) && !parseGeorefLine(text, d)) {
            std::size_t n = std::min(text.size(), sizeof d.imgdes - 1);
            std::memcpy(d.imgdes, text.data(), n);
            d.imgdes[n] = '\0';
        }
    }
    if (!checkGeometry(d).empty())
        return failWith(msg::kTiffBadLayout);
    return 1;
}

// --------------------------------------------------------------- reader

namespace {

// Decodes unit u of the file into out (zeros where the file has nothing).
void readUnit(int fd, const File &file, const Layout &lay, std::size_t u, std::vector<std::uint8_t> &out)
{
    std::size_t size = std::size_t(lay.unitRowBytes) * std::size_t(lay.unitHeight);
    out.assign(size, 0);
    std::uint64_t offset = lay.offsets[u], count = lay.counts[u];
    if (offset >= std::uint64_t(file.size) || count == 0)
        return;
    if (lay.compression == 1) {
        readSome(fd, out.data(), std::size_t(std::min<std::uint64_t>(count, size)), std::int64_t(offset));
        return;
    }
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(count));
    std::int64_t got = readSome(fd, packed.data(), packed.size(), std::int64_t(offset));
    if (got > 0)
        unpackBits(packed.data(), std::size_t(got), out.data(), out.size());
}

}  // namespace

bool Reader::fill(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    const Layout &lay = layout_;
    const IMAGEDEF &d = img->def;
    if (d.nbands != lay.spp || d.columns != lay.width || d.rows != lay.rows)
        return false;
    const int unitRow = line / lay.unitHeight;
    const int first = unitRow * lay.unitHeight;
    const int last = std::min(lay.rows, first + lay.unitHeight);
    // Claim every band-line of the unit row first: lines already held
    // (perhaps changed) are left alone. A cache smaller than the unit row
    // (short of memory) would hand one slot out twice: then only dest.
    const bool claimOthers = std::int64_t(last - first) * d.nbands <= img->slots;
    std::vector<std::uint8_t *> target(std::size_t(last - first) * std::size_t(d.nbands), nullptr);
    for (int l = first; l < last; l++)
        for (int b = 0; b < d.nbands; b++)
            target[std::size_t(l - first) * std::size_t(d.nbands) + std::size_t(b)] =
                l == line && b == band ? dest : claimOthers ? claimSlot(img, l, b) : nullptr;
    std::vector<std::uint8_t> unit;
    const int chunkSamples = lay.chunkSamples();
    for (int plane = 0; plane < lay.planes(); plane++)
        for (int t = 0; t < lay.across; t++) {
            std::size_t u = (std::size_t(plane) * std::size_t(lay.down) + std::size_t(unitRow)) * std::size_t(lay.across) +
                            std::size_t(t);
            readUnit(img->fd, file_, lay, u, unit);
            const int x0 = t * lay.unitWidth;
            const int n = std::min(lay.unitWidth, lay.width - x0);
            for (int l = first; l < last; l++) {
                const std::uint8_t *rec = unit.data() + std::size_t(l - first) * std::size_t(lay.unitRowBytes);
                for (int s = 0; s < chunkSamples; s++) {
                    int b = lay.planar == 2 ? plane : s;
                    std::uint8_t *out = target[std::size_t(l - first) * std::size_t(d.nbands) + std::size_t(b)];
                    if (!out)
                        continue;
                    // Whole bytes of one sample per pixel in the host's order
                    // are the band-line already.
                    if (chunkSamples == 1 && lay.bits >= 8 && (lay.bits == 8 || file_.big == (quib_msbFirst() != 0))) {
                        std::memcpy(out + std::size_t(x0) * std::size_t(lay.bits / 8), rec,
                                    std::size_t(n) * std::size_t(lay.bits / 8));
                        continue;
                    }
                    if (lay.bits == 8) {
                        // Bytes need no bit arithmetic: the common case, kept fast.
                        for (int x = 0; x < n; x++)
                            out[x0 + x] = rec[std::size_t(x) * std::size_t(chunkSamples) + std::size_t(s)];
                        continue;
                    }
                    for (int x = 0; x < n; x++)
                        putLineSample(out, x0 + x, lay.bits,
                                      getRecordSample(rec, std::int64_t(x) * chunkSamples + s, lay.bits, file_.big));
                }
            }
        }
    return true;
}

bool Reader::writeBack(RAMIMG *img, int line, int band)
{
    const Layout &lay = layout_;
    const IMAGEDEF &d = img->def;
    if (lay.compression != 1 || !img->state->writable || d.nbands != lay.spp || d.columns != lay.width)
        return false;
    const int unitRow = line / lay.unitHeight;
    const std::int64_t rowInUnit = line - std::int64_t(unitRow) * lay.unitHeight;
    const int chunkSamples = lay.chunkSamples();
    std::vector<int> slots(std::size_t(d.nbands), -1);
    for (int b = 0; b < d.nbands; b++)
        slots[std::size_t(b)] = heldSlot(img, line, b);
    std::vector<std::uint8_t> rec(std::size_t(lay.unitRowBytes));
    const int planeFirst = lay.planar == 2 ? band : 0;
    const int planeLast = lay.planar == 2 ? band + 1 : 1;
    for (int plane = planeFirst; plane < planeLast; plane++)
        for (int t = 0; t < lay.across; t++) {
            std::size_t u = (std::size_t(plane) * std::size_t(lay.down) + std::size_t(unitRow)) * std::size_t(lay.across) +
                            std::size_t(t);
            // The row must lie inside the unit's bytes.
            std::int64_t at = rowInUnit * lay.unitRowBytes;
            if (std::uint64_t(at + lay.unitRowBytes) > lay.counts[u])
                return false;
            std::int64_t pos = std::int64_t(lay.offsets[u]) + at;
            // A record whose every sample is held is written whole; one
            // with samples of bands not held keeps those from the file.
            bool whole = true;
            for (int s = 0; s < chunkSamples; s++)
                whole = whole && slots[std::size_t(lay.planar == 2 ? plane : s)] >= 0;
            if (!whole && !readAt(img->fd, rec.data(), rec.size(), pos))
                return false;
            const int x0 = t * lay.unitWidth;
            const int n = std::min(lay.unitWidth, lay.width - x0);
            for (int s = 0; s < chunkSamples; s++) {
                int b = lay.planar == 2 ? plane : s;
                if (slots[std::size_t(b)] < 0)
                    continue;
                const std::uint8_t *src = slotData(img, slots[std::size_t(b)]);
                // The fast cases of the reader, the other way round.
                if (chunkSamples == 1 && lay.bits >= 8 && (lay.bits == 8 || file_.big == (quib_msbFirst() != 0))) {
                    std::memcpy(rec.data(), src + std::size_t(x0) * std::size_t(lay.bits / 8),
                                std::size_t(n) * std::size_t(lay.bits / 8));
                    continue;
                }
                if (lay.bits == 8) {
                    for (int x = 0; x < n; x++)
                        rec[std::size_t(x) * std::size_t(chunkSamples) + std::size_t(s)] = src[x0 + x];
                    continue;
                }
                for (int x = 0; x < n; x++)
                    putRecordSample(rec.data(), std::int64_t(x) * chunkSamples + s, lay.bits, file_.big,
                                    getLineSample(src, x0 + x, lay.bits));
            }
            if (!writeAt(img->fd, rec.data(), rec.size(), pos))
                return false;
        }
    // Every band that went into the records is in the file now.
    for (int b = 0; b < d.nbands; b++)
        if (slots[std::size_t(b)] >= 0 && (lay.planar == 1 || b == band))
            img->state->dirty[std::size_t(slots[std::size_t(b)])] = 0;
    return true;
}

bool Reader::selectVolume(RAMIMG *img, int volume)
{
    if (file_.dirs.empty())
        return false;
    volume = std::clamp(volume, 0, int(file_.dirs.size()) - 1);
    if (volume == volume_)
        return true;
    Layout lay;
    IMAGEDEF d;
    if (describe(img->fd, file_, volume, lay, d) < 0)
        return false;
    // The old directory's changed lines go to the file before its
    // description is replaced.
    flush(img);
    std::memcpy(d.file, img->def.file, sizeof d.file);
    d.bits = bitsOfPixel(d.pixel);
    img->def = d;
    img->lineBytes = int(lineBytesOf(d.pixel, d.columns));
    img->dataOffset = d.offset;
    layout_ = std::move(lay);
    volume_ = volume;
    dropStatistics(img);
    img->state->cache.reset();
    return setupCache(img, defaultCacheLines(d.nbands, img->lineBytes));
}

}  // namespace quib::ramimg::tiff

// ---------------------------------------------------------- entry points

namespace quib::ramimg {

using namespace tiff;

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

namespace {

// Directory entries of a new file, written in tag order.
struct NewEntry {
    std::uint16_t tag, type;
    std::vector<std::uint8_t> data;  // values, little-endian
    std::uint32_t count;
};

struct EntryList {
    std::vector<NewEntry> list;

    void add(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint64_t> &values)
    {
        int size = typeSize(type);
        NewEntry e{tag, type, std::vector<std::uint8_t>(values.size() * std::size_t(size)), std::uint32_t(values.size())};
        for (std::size_t i = 0; i < values.size(); i++)
            putUint(e.data.data() + i * std::size_t(size), size, false, values[i]);
        list.push_back(std::move(e));
    }
    // One rational of num / den.
    void addRational(std::uint16_t tag, std::uint32_t num, std::uint32_t den)
    {
        NewEntry e{tag, kRational, std::vector<std::uint8_t>(8), 1};
        putUint(e.data.data(), 4, false, num);
        putUint(e.data.data() + 4, 4, false, den);
        list.push_back(std::move(e));
    }
    void addDoubles(std::uint16_t tag, const std::vector<double> &values)
    {
        std::vector<std::uint64_t> bits(values.size());
        for (std::size_t i = 0; i < values.size(); i++)
            std::memcpy(&bits[i], &values[i], 8);
        add(tag, kDouble, bits);
    }
    void addText(std::uint16_t tag, const std::string &text)
    {
        NewEntry e{tag, kAscii, std::vector<std::uint8_t>(text.begin(), text.end()), 0};
        e.data.push_back(0);
        e.count = std::uint32_t(e.data.size());
        list.push_back(std::move(e));
    }
};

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

bool diskHasRoom(const IMAGEDEF &d, double needed)
{
    double available = 0;
    std::string dir = d.file;
    auto slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    if (sysprobe::freeDiskBytes(dir, available) && available < needed) {
        console::err(format("Insufficient disk space. Requested:%.f Available:%.f\n", needed, available));
        return false;
    }
    return true;
}

}  // namespace

int writeTiffHeader(int fd, bool checkDisk, IMAGEDEF &d)
{
    d.bits = bitsOfPixel(d.pixel);
    if (!checkGeometry(d).empty())
        return -1;
    const std::int64_t block = ceilDiv(std::int64_t(d.columns) * d.nbands * d.bits, 8);
    const std::int64_t dataBytes = block * d.rows;
    // Offsets and counts of classic TIFF are 32-bit.
    if (dataBytes > 0xffff0000LL - (1 << 20))
        return -1;
    // Strips of about 32 KB, at least one row.
    const std::int64_t rps = std::clamp<std::int64_t>(32768 / std::max<std::int64_t>(block, 1), 1, d.rows);
    const std::int64_t strips = ceilDiv(d.rows, rps);
    if (strips > 16 * 1024 * 1024)
        return -1;
    const bool palette = d.nindices > 0 && d.nbands == 1 && d.bits <= 8;
    const bool rgb = !palette && d.nbands >= 3 && (d.pixel == PIXEL_BYTE || d.pixel == PIXEL_USHORT);

    EntryList e;
    e.add(kImageWidth, kLong, {std::uint64_t(d.columns)});
    e.add(kImageLength, kLong, {std::uint64_t(d.rows)});
    e.add(kBitsPerSample, kShort, std::vector<std::uint64_t>(std::size_t(d.nbands), std::uint64_t(d.bits)));
    e.add(kCompression, kShort, {1});
    e.add(kPhotometric, kShort, {std::uint64_t(palette ? 3 : rgb ? 2 : 1)});
    std::string description = d.imgid == IMG_GEOTIFF ? georefLine(d) : std::string(d.imgdes, strnlen(d.imgdes, sizeof d.imgdes));
    if (!description.empty())
        e.addText(kImageDescription, description);
    e.add(kStripOffsets, kLong, std::vector<std::uint64_t>(std::size_t(strips), 0));  // settled below
    e.add(kSamplesPerPixel, kShort, {std::uint64_t(d.nbands)});
    e.add(kRowsPerStrip, kLong, {std::uint64_t(rps)});
    std::vector<std::uint64_t> counts(std::size_t(strips), std::uint64_t(rps * block));
    counts.back() = std::uint64_t((d.rows - (strips - 1) * rps) * block);
    e.add(kStripByteCounts, kLong, counts);
    e.addRational(kXResolution, 1, 1);
    e.addRational(kYResolution, 1, 1);
    e.add(kPlanarConfig, kShort, {1});
    e.add(kResolutionUnit, kShort, {1});
    if (palette) {
        std::size_t n = std::size_t(1) << d.bits;
        std::vector<std::uint64_t> map(3 * n, 0);
        for (std::size_t i = 0; i < n && int(i) < d.nindices; i++)
            for (std::size_t c = 0; c < 3; c++)
                map[c * n + i] = std::uint64_t(d.palette[i][c]) * 257;
        e.add(kColorMap, kShort, map);
    }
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
        std::vector<std::uint64_t> keys = {1, 1, 0, pcs ? 3u : 1u};
        if (pcs)
            keys.insert(keys.end(), {kModelTypeKey, 0, 1, 1});
        keys.insert(keys.end(), {kRasterTypeKey, 0, 1, 1});
        if (pcs)
            keys.insert(keys.end(), {kProjectedCsKey, 0, 1, std::uint64_t(d.mapid)});
        e.add(kGeoKeyDirectory, kShort, keys);
    }

    // Header, directory, values that do not fit in an entry, then pixels.
    const std::size_t dirBytes = 2 + 12 * e.list.size() + 4;
    std::size_t extraBytes = 0;
    for (const NewEntry &n : e.list)
        if (n.data.size() > 4)
            extraBytes += (n.data.size() + 1) & ~std::size_t(1);
    const std::int64_t offset = (std::int64_t(8 + dirBytes + extraBytes) + 15) & ~std::int64_t(15);
    if (offset + dataBytes > 0xffffffffLL)
        return -1;
    for (NewEntry &n : e.list)
        if (n.tag == kStripOffsets)
            for (std::int64_t s = 0; s < strips; s++)
                putUint(n.data.data() + 4 * s, 4, false, std::uint64_t(offset + s * rps * block));
    if (checkDisk && !diskHasRoom(d, double(offset) + double(dataBytes)))
        return -1;

    std::vector<std::uint8_t> out(std::size_t(offset), 0);
    std::memcpy(out.data(), "II", 2);
    putUint(out.data() + 2, 2, false, 42);
    putUint(out.data() + 4, 4, false, 8);
    putUint(out.data() + 8, 2, false, e.list.size());
    std::size_t valueAt = 8 + dirBytes;
    for (std::size_t i = 0; i < e.list.size(); i++) {
        const NewEntry &n = e.list[i];
        std::uint8_t *p = out.data() + 10 + 12 * i;
        putUint(p, 2, false, n.tag);
        putUint(p + 2, 2, false, n.type);
        putUint(p + 4, 4, false, n.count);
        if (n.data.size() <= 4) {
            std::memcpy(p + 8, n.data.data(), n.data.size());
        } else {
            putUint(p + 8, 4, false, valueAt);
            std::memcpy(out.data() + valueAt, n.data.data(), n.data.size());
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

bool writeTiffPalette(RAMIMG *img)
{
    if (!img || !img->state || img->fd < 0 || !img->state->writable)
        return false;
    auto *reader = dynamic_cast<Reader *>(img->state->reader.get());
    if (!reader)
        return false;
    const Layout &lay = reader->layout();
    const int n = img->def.nindices;
    if (lay.colorMapAt < 0 || n < 1 || n > lay.colorMapEntries || n > 256)
        return false;
    const bool big = reader->file().big;
    std::vector<std::uint8_t> part(std::size_t(n) * 2);
    for (int c = 0; c < 3; c++) {
        for (int i = 0; i < n; i++)
            putUint(part.data() + 2 * i, 2, big, std::uint64_t(img->def.palette[i][c]) * 257);
        std::int64_t at = lay.colorMapAt + std::int64_t(c) * lay.colorMapEntries * 2;
        if (!writeAt(img->fd, part.data(), part.size(), at))
            return false;
    }
    return true;
}

}  // namespace quib::ramimg
