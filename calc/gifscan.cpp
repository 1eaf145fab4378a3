// Block structure of a GIF file, as text.
#include "calc/gifscan.h"

#include "frame/text.h"

namespace quib::calc {

namespace {

// Cursor over the file's bytes. u8 and u16 read without bounds checks, so every read is preceded
// by a has() test for enough bytes.
struct Reader {
    const std::vector<std::uint8_t> &b;
    std::size_t pos = 0;
    // True when at least n bytes remain after pos. Testing pos <= size first keeps size - pos from
    // wrapping.
    bool has(std::size_t n) const { return pos <= b.size() && b.size() - pos >= n; }
    unsigned u8() { return b[pos++]; }
    unsigned u16()
    {
        // GIF numbers are little-endian: bytes 0x40 0x01 give 0x0140, that is 320.
        unsigned v = b[pos] | (b[pos + 1] << 8);
        pos += 2;
        return v;
    }
};

// Skips a chain of data sub-blocks; false when the file ends inside it.
bool skipSubBlocks(Reader &r, int &blocks, long &bytes)
{
    blocks = 0;
    bytes = 0;
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the
    // chain. Lengths 255, 10, 0 give 2 blocks and 265 bytes.
    while (r.has(1)) {
        unsigned n = r.u8();
        if (n == 0)
            return true;
        if (!r.has(n))
            return false;
        r.pos += n;
        blocks++;
        bytes += n;
    }
    // Running out of bytes before the zero terminator counts as truncation.
    return false;
}

const char *extensionName(unsigned label)
{
    switch (label) {
    case 0xF9: return "graphic control";
    case 0xFE: return "comment";
    case 0x01: return "plain text";
    case 0xFF: return "application";
    default: return "unknown";
    }
}

}  // namespace

std::string describeGifBlocks(const std::vector<std::uint8_t> &bytes)
{
    Reader r{bytes};
    std::string out;
    // Thirteen bytes cover the six-byte signature and the seven-byte screen descriptor read below.
    if (!r.has(13) || (std::string(bytes.begin(), bytes.begin() + 6) != "GIF87a" &&
                       std::string(bytes.begin(), bytes.begin() + 6) != "GIF89a"))
        return "Not a GIF file\n";
    std::string version(bytes.begin(), bytes.begin() + 6);
    r.pos = 6;
    unsigned w = r.u16(), h = r.u16(), flags = r.u8(), background = r.u8(), aspect = r.u8();
    // With the high flag bit set, the table has 2 << (flags & 7) entries of three bytes each:
    // flags 0xF7 gives 256 colours, 768 bytes.
    unsigned globalColours = (flags & 0x80) ? 2u << (flags & 7) : 0;
    out += format("%s screen %ux%u global colours %u background %u aspect %u\n", version.c_str(), w, h,
                  globalColours, background, aspect);
    if (!r.has(3 * globalColours))
        return out + "truncated in the global colour table\n";
    r.pos += 3 * globalColours;
    int images = 0;
    while (r.has(1)) {
        std::size_t at = r.pos;
        unsigned introducer = r.u8();
        // The trailer ends the report; any bytes after it are not looked at.
        if (introducer == 0x3B) {
            out += format("trailer at %zu\n", at);
            return out;
        }
        int blocks;
        long size;
        if (introducer == 0x21) {
            if (!r.has(1))
                break;
            unsigned label = r.u8();
            if (!skipSubBlocks(r, blocks, size))
                return out + format("truncated in the extension at %zu\n", at);
            out += format("extension 0x%02X (%s) at %zu: %d blocks, %ld bytes\n", label, extensionName(label), at,
                          blocks, size);
        } else if (introducer == 0x2C) {
            if (!r.has(9))
                break;
            unsigned left = r.u16(), top = r.u16(), iw = r.u16(), ih = r.u16(), f = r.u8();
            unsigned localColours = (f & 0x80) ? 2u << (f & 7) : 0;
            // The extra byte is the LZW code size that follows the local table.
            if (!r.has(3 * localColours + 1))
                return out + format("truncated in image %d at %zu\n", images, at);
            r.pos += 3 * localColours;
            unsigned codeSize = r.u8();
            if (!skipSubBlocks(r, blocks, size))
                return out + format("truncated in the data of image %d at %zu\n", images, at);
            out += format("image %d at %zu: %u %u %ux%u local colours %u interlaced %d code size %u: %d blocks, "
                          "%ld bytes\n",
                          images, at, left, top, iw, ih, localColours, (f & 0x40) ? 1 : 0, codeSize, blocks, size);
            images++;
        } else {
            // An unknown introducer stops the scan, since the length of its block cannot be known.
            return out + format("unknown block 0x%02X at %zu\n", introducer, at);
        }
    }
    return out + "no trailer\n";
}

}  // namespace quib::calc
