// TIFF strip and tile data: LZW, Deflate (zlib) and PackBits decoding and
// the predictors.
#include "ramimg/formats/tiff_codec.h"

#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

namespace quib::ramimg::tiff {

namespace {

// Host byte order, fixed at compile time; it decides whether loadBig64 swaps and which byte plane
// undoFloatingPoint reads for each byte of a word.
constexpr bool kHostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Reads eight bytes as a big-endian number, so the first byte lands in the top bits and LZW codes
// can be taken most significant bit first; it always reads eight bytes, which is why callers leave
// slack past the data.
std::uint64_t loadBig64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return kHostBig ? v : __builtin_bswap64(v);
}

// Restores differenced samples in place: from index stride on, each sample adds the already
// restored one stride before it, wrapping in T. With stride 1, 10,1,1 becomes 10,11,12. memcpy
// keeps unaligned rows legal.
template <class T>
void accumulate(std::uint8_t *row, std::size_t count, int stride)
{
    for (std::size_t i = std::size_t(stride); i < count; i++) {
        T a, b;
        std::memcpy(&a, row + (i - std::size_t(stride)) * sizeof(T), sizeof(T));
        std::memcpy(&b, row + i * sizeof(T), sizeof(T));
        b = T(a + b);
        std::memcpy(row + i * sizeof(T), &b, sizeof(T));
    }
}

}  // namespace

bool knownCompression(int code)
{
    return code == kNone || code == kLzw || code == kDeflate || code == kAdobeDeflate || code == kPackBits;
}

std::int64_t maxExpansion(int code)
{
    switch (code) {
    case kLzw: return 4096;         // a 12-bit code stands for at most 4096 bytes
    case kDeflate:
    case kAdobeDeflate: return 1032;
    default: return 64;             // PackBits turns two bytes into 128
    }
}

Decoded lzwDecode(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t size)
{
    // Code 257 (kClear + 1) is the end code, so entries are added from 258; twelve-bit codes allow
    // 4096 entries.
    constexpr unsigned kClear = 256, kFirst = 258, kTable = 4096;
    // Where every string of the table can be read: the literals in a table
    // of their own, the others where they were written to the output. A
    // string is copied eight bytes at a time, whatever its length, so that
    // literals and short strings take the same path.
    static const struct Literals {
        std::uint8_t b[256 + 8];
        Literals()
        {
            for (int i = 0; i < 256 + 8; i++)
                b[i] = std::uint8_t(i);
        }
    } kLiterals;
    // Entries 0 to 255 point at the literal table; entries from 258 point at earlier output.
    // Entries 256 and 257 are never set and never read, since those codes are handled before any
    // lookup.
    const std::uint8_t *from[kTable];
    std::uint16_t length[kTable];
    for (unsigned i = 0; i < 256; i++) {
        from[i] = kLiterals.b + i;
        length[i] = 1;
    }
    Decoded r;
    const std::uint64_t bits = std::uint64_t(inSize) * 8;
    std::uint64_t at = 0;
    unsigned width = 9, next = kFirst;
    bool first = true;
    std::size_t o = 0, prevStart = 0, prevLength = 0;
    while (at + width <= bits) {
        // Shifting left by at & 7 drops the bits already used, and shifting right by 64 - width
        // keeps one code. With at = 9 and width 9, the load starts at byte 1 and the code is its
        // low seven bits and the top two of byte 2.
        const unsigned code = unsigned((loadBig64(in + (at >> 3)) << (at & 7)) >> (64 - width));
        at += width;
        // Unsigned wrap makes this true only for 256 and 257; any smaller code wraps to a large
        // value.
        if (__builtin_expect(code - kClear < 2, 0)) {
            if (code != kClear)
                break;  // the end code
            width = 9;
            next = kFirst;
            first = true;
            continue;
        }
        // Checked before a code is used, so a code arriving once the output is full counts as
        // overflow.
        if (o >= size) {
            r.overflow = true;
            break;
        }
        if (first) {
            if (code > 255) {
                r.fault = "LZW code beyond the table";
                break;
            }
            first = false;
        } else {
            // A code equal to next is the string being defined right now, allowed only while the
            // table still has room; anything larger is unknown.
            if (__builtin_expect(code >= next, 0) && (code > next || next == kTable)) {
                r.fault = "LZW code beyond the table";
                break;
            }
            // Once 4096 entries exist, nothing is added and the width stays at 12 until a clear
            // code.
            if (next < kTable) {
                from[next] = out + prevStart;
                length[next] = std::uint16_t(prevLength + 1);
                next++;
                // The width grows one code early: after entry 510 is added, next is 511 and codes
                // become 10 bits wide.
                if (next == (1u << width) - 1 && width < 12)
                    width++;
            }
        }
        const std::uint8_t *src = from[code];
        const std::size_t len = length[code];
        // The eight-byte copy may write up to seven bytes past the string, so this path needs that
        // room; later strings overwrite those bytes.
        if (o + len + 8 <= size) {
            for (std::size_t i = 0; i < len; i += 8) {
                std::uint64_t v;
                std::memcpy(&v, src + i, 8);
                std::memcpy(out + o + i, &v, 8);
            }
            // The entry just made from the previous string ends with that
            // string's first byte, which the copy above read too early.
            if (src + len > out + o && src < out + o)
                out[o + len - 1] = *src;
        } else {
            // Near the end of the room, copies byte by byte; a string that does not fit sets
            // overflow and clamps o to size.
            const std::size_t n = std::min(len, size - o);
            for (std::size_t i = 0; i < n; i++)
                out[o + i] = src[i];
            if (n < len) {
                r.overflow = true;
                o = size;
                break;
            }
        }
        // The string just written is the prefix of the entry the next code will add.
        prevStart = o;
        prevLength = len;
        o += len;
    }
    r.produced = o;
    return r;
}

// Each header byte, read as signed, is 0 to 127 for n + 1 literal bytes, -1 to -127 for one byte
// repeated 1 - n times, or -128 for nothing. With -2 followed by 0x41, three 0x41 bytes come out.
Decoded packBitsDecode(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t size)
{
    Decoded r;
    std::size_t i = 0, o = 0;
    while (i < inSize && o < size) {
        int n = std::int8_t(in[i++]);
        if (n >= 0) {
            std::size_t len = std::min({std::size_t(n) + 1, inSize - i, size - o});
            std::memcpy(out + o, in + i, len);
            // i advances by the full literal count even if the input was shorter, which ends the
            // loop.
            i += std::size_t(n) + 1;
            o += len;
        } else if (n != -128) {
            if (i >= inSize)
                break;
            std::size_t len = std::min(std::size_t(1 - n), size - o);
            std::memset(out + o, in[i++], len);
            o += len;
        }
    }
    r.produced = o;
    // Overflow is flagged only when the room is full and input bytes remain unread.
    r.overflow = o == size && i < inSize;
    return r;
}

// ready records a successful inflateInit, so inflateEnd runs only on a stream that was set up.
struct UnitDecoder::Inflater {
    z_stream zs{};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
};

UnitDecoder::UnitDecoder(int compression) : compression_(compression) {}

UnitDecoder::~UnitDecoder() = default;

// LZW and PackBits keep no state between calls; uncompressed data is copied up to the room.
// Deflate reuses one zlib stream, reset rather than set up again for each unit.
Decoded UnitDecoder::decode(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t size)
{
    switch (compression_) {
    case kLzw: return lzwDecode(in, inSize, out, size);
    case kPackBits: return packBitsDecode(in, inSize, out, size);
    case kDeflate:
    case kAdobeDeflate: break;
    default: {
        Decoded r;
        r.produced = std::min(inSize, size);
        std::memcpy(out, in, r.produced);
        r.overflow = inSize > size;
        return r;
    }
    }
    if (!inflater_)
        inflater_ = std::make_unique<Inflater>();
    z_stream &zs = inflater_->zs;
    Decoded r;
    if (!inflater_->ready) {
        if (inflateInit(&zs) != Z_OK) {
            r.fault = "Deflate decoder unavailable";
            return r;
        }
        inflater_->ready = true;
    } else {
        inflateReset(&zs);
    }
    // zlib counts in 32 bits: large units go through in pieces.
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    // inLeft and outLeft count bytes not yet handed to zlib; both avail counts start at zero so
    // the first loop pass hands over the first piece. A 3 GiB room goes out as three 1 GiB pieces.
    std::size_t inLeft = inSize, outLeft = size;
    zs.next_in = const_cast<Bytef *>(in);
    zs.avail_in = 0;
    zs.next_out = out;
    zs.avail_out = 0;
    int ret;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            zs.avail_in = uInt(std::min(inLeft, kPiece));
            inLeft -= zs.avail_in;
        }
        if (zs.avail_out == 0 && outLeft > 0) {
            zs.avail_out = uInt(std::min(outLeft, kPiece));
            outLeft -= zs.avail_out;
        }
        ret = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR: no progress is possible (input used up, or output
        // full).
        if (ret != Z_OK || (zs.avail_out == 0 && outLeft == 0))
            break;
    }
    // Output bytes never handed over and those left in the current piece are subtracted from the
    // room.
    r.produced = size - outLeft - zs.avail_out;
    if (ret == Z_STREAM_END)
        return r;
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
        r.fault = std::string("Deflate data error: ") + (zs.msg ? zs.msg : "broken stream");
        return r;
    }
    // When the room is exactly full, a 64-byte probe shows whether more data would come; a stream
    // that ends there yields nothing and sets no overflow.
    if (r.produced == size && (zs.avail_in > 0 || inLeft > 0)) {
        // Full: whatever would still come out is too much.
        std::uint8_t probe[64];
        zs.next_out = probe;
        zs.avail_out = sizeof probe;
        ret = inflate(&zs, Z_NO_FLUSH);
        r.overflow = zs.avail_out < sizeof probe;
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            r.fault = std::string("Deflate data error: ") + (zs.msg ? zs.msg : "broken stream");
    }
    return r;
}

void undoHorizontal(std::uint8_t *data, std::size_t rows, std::size_t rowBytes, int bytes, int stride)
{
    // Rows are restored one by one; one-byte samples with stride 1 take a running sum, and other
    // widths take accumulate, with every width other than 1 and 2 handled as four-byte words.
    const std::size_t count = rowBytes / std::size_t(bytes);
    for (std::size_t r = 0; r < rows; r++) {
        std::uint8_t *row = data + r * rowBytes;
        if (bytes == 1 && stride == 1) {
            std::size_t i = 0;
            std::uint8_t acc = 0;
#ifdef __SSE2__
            // Sixteen running sums at a time: each byte adds the ones 1, 2,
            // 4 and 8 before it, then the total carried in.
            __m128i carry = _mm_setzero_si128();
            // After the four shift-adds each byte holds the sum of itself and every earlier byte
            // of the block; bytes 1,1,1,… become 1,2,…,16 and the carry becomes 16. Word 7's high
            // byte is byte 15 on the little-endian hosts that have SSE2.
            for (; i + 16 <= count; i += 16) {
                __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
                x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
                x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
                x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
                x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
                x = _mm_add_epi8(x, carry);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), x);
                carry = _mm_set1_epi8(char(_mm_extract_epi16(x, 7) >> 8));
            }
            // The scalar tail continues from the last restored byte.
            if (i > 0)
                acc = row[i - 1];
#endif
            for (; i < count; i++)
                row[i] = acc = std::uint8_t(acc + row[i]);
        } else if (bytes == 1) {
            accumulate<std::uint8_t>(row, count, stride);
        } else if (bytes == 2) {
            accumulate<std::uint16_t>(row, count, stride);
        } else {
            accumulate<std::uint32_t>(row, count, stride);
        }
    }
}

// Undoes byte differencing across each row with a distance of stride bytes, then rebuilds each
// word from the planes: plane p holds byte p of every word. With four-byte words on a
// little-endian host, byte b of a word comes from plane 3 - b.
void undoFloatingPoint(std::uint8_t *data, std::size_t rows, std::size_t rowBytes, int bytes, int stride,
                       std::uint8_t *scratch)
{
    const std::size_t words = rowBytes / std::size_t(bytes);
    for (std::size_t r = 0; r < rows; r++) {
        std::uint8_t *row = data + r * rowBytes;
        // Only words * bytes bytes take part; trailing bytes of a row that is not a whole number
        // of words stay as they are.
        for (std::size_t i = std::size_t(stride); i < words * std::size_t(bytes); i++)
            row[i] = std::uint8_t(row[i] + row[i - std::size_t(stride)]);
        std::memcpy(scratch, row, words * std::size_t(bytes));
        // Plane 0 holds the most significant bytes.
        for (std::size_t w = 0; w < words; w++)
            for (int b = 0; b < bytes; b++) {
                const int plane = kHostBig ? b : bytes - 1 - b;
                row[w * std::size_t(bytes) + std::size_t(b)] = scratch[std::size_t(plane) * words + w];
            }
    }
}

}  // namespace quib::ramimg::tiff
