// The package's own raster files.
#include "ramimg/formats/native.h"

#include <cstring>

#include "ramimg/fileio.h"
#include "ramimg/formats/probe_util.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg::native {

namespace {

// Each magic is 13 characters plus its terminating NUL; both the writer and the parser use 14
// bytes, so the NUL is part of the match, and which magic is written records the host's byte
// order.
constexpr char kMagicMsbf[] = "IMAGEDEF_MSBF";
constexpr char kMagicMsbl[] = "IMAGEDEF_MSBL";

// Little- or big-endian numbers in a header.
struct Bytes {
    std::uint8_t *p;
    bool big;

    // For v = 0x1234 with big set, i = 0 shifts by 8 and stores 0x12, then 0x34; with big clear
    // the order is 0x34, 0x12.
    void u16(std::size_t at, std::uint16_t v) const
    {
        for (int i = 0; i < 2; i++)
            p[at + std::size_t(i)] = std::uint8_t(v >> (big ? 8 * (1 - i) : 8 * i));
    }
    void u32(std::size_t at, std::uint32_t v) const
    {
        for (int i = 0; i < 4; i++)
            p[at + std::size_t(i)] = std::uint8_t(v >> (big ? 8 * (3 - i) : 8 * i));
    }
    void u64(std::size_t at, std::uint64_t v) const
    {
        for (int i = 0; i < 8; i++)
            p[at + std::size_t(i)] = std::uint8_t(v >> (big ? 8 * (7 - i) : 8 * i));
    }
    void i32(std::size_t at, int v) const { u32(at, std::uint32_t(v)); }
    // The float's bit pattern is copied unchanged through memcpy, so the stored bytes hold exactly
    // the value given, with no conversion.
    void f32(std::size_t at, float v) const
    {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(at, u);
    }
    void f64(std::size_t at, double v) const
    {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        u64(at, u);
    }
};

struct ConstBytes {
    const std::uint8_t *p;
    bool big;

    // Assembles n bytes into one unsigned value in the chosen order; the caller must make sure at
    // + n stays within the buffer.
    std::uint64_t read(std::size_t at, int n) const
    {
        std::uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v |= std::uint64_t(p[at + std::size_t(i)]) << (big ? 8 * (n - 1 - i) : 8 * i);
        return v;
    }
    // The int16_t cast sign-extends, so little-endian bytes FF FE give 0xFEFF, which is -257.
    int i16(std::size_t at) const { return std::int16_t(read(at, 2)); }
    int i32(std::size_t at) const { return std::int32_t(read(at, 4)); }
    float f32(std::size_t at) const
    {
        std::uint32_t u = std::uint32_t(read(at, 4));
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    double f64(std::size_t at) const
    {
        std::uint64_t u = read(at, 8);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
};

// Packing codes of the 128-byte headers.
const int kPackingPixel[6] = {PIXEL_BYTE, PIXEL_4BITS, PIXEL_USHORT, PIXEL_LONG, PIXEL_FLOAT, PIXEL_SHORT};

// Inverse of kPackingPixel: the index of the pixel type, for example 2 for PIXEL_USHORT, or -1 for
// types the 128-byte headers cannot encode.
int packingOf(int pixel)
{
    for (int i = 0; i < 6; i++)
        if (kPackingPixel[i] == pixel)
            return i;
    return -1;
}

// buildShortHeader copies 6 bytes from this result, so it may be called only with one of the three
// ids that have a tag.
const char *shortMagic(int imgid)
{
    switch (imgid) {
    case IMG_E73: return "HEADER";
    case IMG_E74: return "HEAD74";
    case IMG_E74BSQ: return "E74BSQ";
    default: return nullptr;
    }
}

// Reads from offset 0 into buf; the count is handed to the parsers as the size, and they treat
// anything shorter than a header as another format.
int readHeader(int fd, std::uint8_t *buf, std::size_t size)
{
    return int(readSome(fd, buf, size, 0));
}

// Writes the header followed by zeros up to offset.
bool writeHeaderArea(int fd, const std::vector<std::uint8_t> &header, int offset)
{
    // The area is offset bytes of zeros with the header at its start; both writers set offset to
    // at least the header size, so the header is never cut.
    std::vector<std::uint8_t> area(std::size_t(offset), 0);
    std::memcpy(area.data(), header.data(), std::min(header.size(), area.size()));
    return writeAt(fd, area.data(), area.size(), 0);
}

}  // namespace

std::vector<std::uint8_t> buildImagedefHeader(const IMAGEDEF &d)
{
    // Layout: magic at 0, int fields from 16 to 59, doubles from 60 to 123, palette count at 124,
    // palette from 128 to 895, description from 896.
    std::vector<std::uint8_t> h(kImagedefHeaderSize, 0);
    const bool big = quib_msbFirst() != 0;
    std::memcpy(h.data(), big ? kMagicMsbf : kMagicMsbl, 14);
    Bytes w{h.data(), big};
    w.i32(16, d.msbf);
    w.i32(20, d.imgid);
    w.i32(24, d.mapid);
    w.i32(28, d.imgtype);
    w.i32(32, d.offset);
    w.i32(36, d.pixel);
    w.i32(40, d.nbands);
    w.i32(44, d.rows);
    w.i32(48, d.columns);
    w.i32(52, d.top);
    w.i32(56, d.left);
    w.f64(60, d.x0);
    w.f64(68, d.y0);
    w.f64(76, d.z0);
    w.f64(84, d.zscale);
    w.f64(92, d.zmin);
    w.f64(100, d.zmax);
    w.f64(108, d.dx);
    w.f64(116, d.dy);
    // Clamping to 0..256 keeps the palette copy within bytes 128 to 895, since 256 entries of 3
    // bytes make 768.
    int n = d.nindices < 0 ? 0 : d.nindices > 256 ? 256 : d.nindices;
    w.i32(124, n);
    std::memcpy(h.data() + 128, d.palette, std::size_t(n) * 3);
    // At most sizeof imgdes - 1 bytes are copied with no terminator; the zeroed buffer supplies
    // the end.
    std::size_t len = strnlen(d.imgdes, sizeof d.imgdes - 1);
    std::memcpy(h.data() + 896, d.imgdes, len);
    return h;
}

int parseImagedefHeader(const std::uint8_t *bytes, std::size_t size, IMAGEDEF &d)
{
    // A short buffer returns 0, meaning another format, not -1.
    if (size < std::size_t(kImagedefHeaderSize))
        return 0;
    bool big;
    if (std::memcmp(bytes, kMagicMsbf, 14) == 0)
        big = true;
    else if (std::memcmp(bytes, kMagicMsbl, 14) == 0)
        big = false;
    else
        return 0;
    ConstBytes r{bytes, big};
    initProbeDef(d);
    // Any nonzero stored value becomes 1.
    d.msbf = r.i32(16) != 0;
    d.imgid = r.i32(20);
    d.mapid = r.i32(24);
    d.imgtype = r.i32(28);
    d.offset = r.i32(32);
    d.pixel = r.i32(36);
    d.nbands = r.i32(40);
    d.rows = r.i32(44);
    d.columns = r.i32(48);
    d.top = r.i32(52);
    d.left = r.i32(56);
    d.x0 = r.f64(60);
    d.y0 = r.f64(68);
    d.z0 = r.f64(76);
    d.zscale = r.f64(84);
    d.zmin = r.f64(92);
    d.zmax = r.f64(100);
    d.dx = r.f64(108);
    d.dy = r.f64(116);
    d.nindices = r.i32(124);
    // Only ids from IMG_BSQ to IMG_BIP, a data offset past the header and geometry that
    // checkGeometry accepts (an empty string) are usable; otherwise -1 says the header is of this
    // format but cannot be used.
    if (d.imgid < IMG_BSQ || d.imgid > IMG_BIP || d.offset < kImagedefHeaderSize || !checkGeometry(d).empty())
        return -1;
    d.bits = bitsOfPixel(d.pixel);
    std::memcpy(d.palette, bytes + 128, std::size_t(d.nindices) * 3);
    // The 255 bytes from offset 896 are followed by a forced terminator.
    std::memcpy(d.imgdes, bytes + 896, 255);
    d.imgdes[255] = '\0';
    // For BIP one record holds every band of a line, so with a line of 100 bytes and 3 bands the
    // block is 300.
    std::int64_t block = packedLineBytes(d.columns, d.bits);
    if (d.imgid == IMG_BIP)
        block *= d.nbands;
    d.block = int(block);
    return 1;
}

std::vector<std::uint8_t> buildShortHeader(const IMAGEDEF &d)
{
    // These headers are always little-endian, whatever the host order.
    std::vector<std::uint8_t> h(kShortHeaderSize, 0);
    std::memcpy(h.data(), shortMagic(d.imgid), 6);
    Bytes w{h.data(), false};
    w.u16(6, std::uint16_t(packingOf(d.pixel)));
    w.u16(8, std::uint16_t(d.nbands));
    w.u16(10, std::uint16_t(d.imgtype));
    w.f32(12, float(d.zscale));
    // E73 stores columns and rows as floats, while E74 and E74BSQ store them as 32-bit integers.
    if (d.imgid == IMG_E73) {
        w.f32(16, float(d.columns));
        w.f32(20, float(d.rows));
    } else {
        w.i32(16, d.columns);
        w.i32(20, d.rows);
    }
    w.i32(24, d.left);
    w.i32(28, d.top);
    w.f32(32, float(d.z0));
    w.f32(36, float(d.zmin));
    w.f32(40, float(d.zmax));
    w.u16(92, std::uint16_t(d.mapid));
    w.f32(112, float(d.x0));
    w.f32(116, float(d.y0));
    w.f32(120, float(d.dx));
    w.f32(124, float(d.dy));
    return h;
}

int parseShortHeader(const std::uint8_t *bytes, std::size_t size, IMAGEDEF &d)
{
    if (size < std::size_t(kShortHeaderSize))
        return 0;
    // The tag is compared against each of the three magics; no match leaves imgid at 0, and the
    // file counts as another format.
    int imgid = 0;
    for (int id : {IMG_E73, IMG_E74, IMG_E74BSQ})
        if (std::memcmp(bytes, shortMagic(id), 6) == 0)
            imgid = id;
    if (!imgid)
        return 0;
    ConstBytes r{bytes, false};
    int packing = r.i16(6);
    // An unknown packing code also counts as another format rather than as an unusable header.
    if (packing < 0 || packing > 5)
        return 0;
    initProbeDef(d);
    d.imgid = imgid;
    d.pixel = kPackingPixel[packing];
    d.bits = bitsOfPixel(d.pixel);
    d.nbands = r.i16(8);
    d.imgtype = r.i16(10);
    d.zscale = r.f32(12);
    if (imgid == IMG_E73) {
        // NaN fails both comparisons below and also gives -1; 640.7 is truncated to 640 columns.
        float c = r.f32(16), rw = r.f32(20);
        // Truncated like a C conversion; values outside int are unusable.
        if (!(c > -1.0f && c < 2.1e9f) || !(rw > -1.0f && rw < 2.1e9f))
            return -1;
        d.columns = int(c);
        d.rows = int(rw);
    } else {
        d.columns = r.i32(16);
        d.rows = r.i32(20);
    }
    d.left = r.i32(24);
    d.top = r.i32(28);
    d.z0 = r.f32(32);
    d.zmin = r.f32(36);
    d.zmax = r.f32(40);
    // The mask turns the sign-extended 16-bit value back into 0..65535, and 0 is read as
    // MAPID_GRID.
    d.mapid = r.i16(92) & 0xffff;
    if (d.mapid == 0)
        d.mapid = MAPID_GRID;
    d.x0 = r.f32(112);
    d.y0 = r.f32(116);
    d.dx = r.f32(120);
    d.dy = r.f32(124);
    d.offset = kShortHeaderSize;
    // Packing 1 is PIXEL_4BITS, read high nibble first to match writeShortHeader.
    d.msbf = packing == 1 ? 1 : quib_msbFirst();
    if (!checkGeometry(d).empty())
        return -1;
    d.block = int(packedLineBytes(d.columns, d.bits));
    return 1;
}

int probeImagedef(int fd, const std::string &, IMAGEDEF &def, std::unique_ptr<FormatReader> &)
{
    // The probe returns the parsed imgid on success, or the parser's 0 or -1.
    std::uint8_t buf[kImagedefHeaderSize];
    int n = readHeader(fd, buf, sizeof buf);
    if (n < 0)
        return -1;
    int r = parseImagedefHeader(buf, std::size_t(n), def);
    return r > 0 ? def.imgid : r;
}

int probeShortHeader(int fd, const std::string &, IMAGEDEF &def, std::unique_ptr<FormatReader> &)
{
    std::uint8_t buf[kShortHeaderSize];
    int n = readHeader(fd, buf, sizeof buf);
    if (n < 0)
        return -1;
    int r = parseShortHeader(buf, std::size_t(n), def);
    return r > 0 ? def.imgid : r;
}

// ELAS: a 1024-byte big-endian header (bytes in header, bytes per record,
// first and last line and element, channels, the 4321 marker), then the
// lines band-interleaved.
int probeElas(int fd, const std::string &, IMAGEDEF &d, std::unique_ptr<FormatReader> &)
{
    std::uint8_t buf[1024];
    // A file shorter than 1024 bytes cannot be ELAS and returns 0.
    if (readHeader(fd, buf, sizeof buf) != int(sizeof buf))
        return 0;
    ConstBytes r{buf, true};
    // The file is recognised by 1024 in its first word and the 4321 marker at offset 28.
    if (r.i32(0) != 1024 || r.i32(28) != 4321)
        return 0;
    initProbeDef(d);
    int bytesPerRecord = r.i32(4);
    // Sizes are last minus first plus 1, computed in long long so huge ranges cannot overflow;
    // values outside 1..0x7ffffffe become 0 and are left for checkGeometry to judge.
    long long rows = (long long)r.i32(12) - r.i32(8) + 1;
    long long columns = (long long)r.i32(20) - r.i32(16) + 1;
    // The low nibble of byte 74 gives the bytes per sample: 4 means float, 2 USHORT, anything else
    // BYTE.
    int size = buf[74] & 0x0f;  // bytes per sample
    d.imgid = IMG_ELAS;
    d.pixel = size == 4 ? PIXEL_FLOAT : size == 2 ? PIXEL_USHORT : PIXEL_BYTE;
    d.bits = bitsOfPixel(d.pixel);
    d.nbands = r.i32(24);
    d.rows = rows > 0 && rows < 0x7fffffff ? int(rows) : 0;
    d.columns = columns > 0 && columns < 0x7fffffff ? int(columns) : 0;
    d.offset = 1024;
    d.msbf = 1;
    d.dx = r.f32(52);
    d.dy = r.f32(48);
    // The !(x > 0) test also replaces NaN with 1.0.
    if (!(d.dx > 0))
        d.dx = 1.0;
    if (!(d.dy > 0))
        d.dy = 1.0;
    if (!checkGeometry(d).empty())
        return -1;
    // Records may be padded beyond the line, so the record length is used when it is at least the
    // bytes of one line.
    d.block = bytesPerRecord >= lineBytesOf(d.pixel, d.columns) ? bytesPerRecord : int(lineBytesOf(d.pixel, d.columns));
    return IMG_ELAS;
}

int writeImagedefHeader(int fd, IMAGEDEF &d)
{
    // Same block rule as the parser, with the headerless BIPD also interleaving bands per record.
    std::int64_t block = packedLineBytes(d.columns, d.bits);
    if (d.imgid == IMG_BIP || d.imgid == IMG_BIPD)
        block *= d.nbands;
    if (block > 0x7fffffff)
        return -1;
    d.block = int(block);
    // Headerless layouts write nothing and put pixels at offset 0.
    if (d.imgid == IMG_BSQD || d.imgid == IMG_BILD || d.imgid == IMG_BIPD) {
        d.offset = 0;
        d.nindices = 0;
        return 0;
    }
    // A larger requested offset is kept, and the gap after the header is filled with zeros.
    if (d.offset < kImagedefHeaderSize)
        d.offset = kImagedefHeaderSize;
    return writeHeaderArea(fd, buildImagedefHeader(d), d.offset) ? d.offset : -1;
}

int writeShortHeader(int fd, IMAGEDEF &d)
{
    // Pixel types without a packing code cannot be described and are refused.
    if (packingOf(d.pixel) < 0)
        return -1;
    d.bits = bitsOfPixel(d.pixel);
    d.block = int(packedLineBytes(d.columns, d.bits));
    // 4-bit samples of these files are read high nibble first, so they are
    // written that way; every other type in the host's order.
    d.msbf = d.pixel == PIXEL_4BITS ? 1 : quib_msbFirst();
    d.offset = kShortHeaderSize;
    return writeHeaderArea(fd, buildShortHeader(d), d.offset) ? d.offset : -1;
}

}  // namespace quib::ramimg::native
