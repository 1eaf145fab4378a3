// Base64 text to bytes and back. Both directions work on whole groups (four
// characters, three bytes) through tables, writing into a buffer sized
// beforehand; tiles and images of many megabytes pass through here.
#include "frame/base64.h"

#include <array>
#include <cstring>

namespace quib {

namespace {

// The word loads and stores below lay bytes out as a little-endian host does.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "base64 words assume a little-endian host");

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding table: the value 0 ... 63 of a character, or one of these.
constexpr std::uint8_t kBlank = 0x40, kPad = 0x80, kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> decodeTable()
{
    std::array<std::uint8_t, 256> t{};
    for (auto &v : t)
        v = kInvalid;
    for (int i = 0; i < 64; i++)
        t[static_cast<unsigned char>(kAlphabet[i])] = std::uint8_t(i);
    t[' '] = t['\n'] = t['\r'] = t['\t'] = kBlank;
    t['='] = kPad;
    return t;
}
constexpr std::array<std::uint8_t, 256> kDecode = decodeTable();

// The value of a character already shifted to its place in a group of
// four (position 0 ... 3), with bit 31 set for anything but the alphabet.
constexpr std::array<std::uint32_t, 256> placedTable(int position)
{
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 256; c++)
        t[std::size_t(c)] = kDecode[std::size_t(c)] < 64 ? std::uint32_t(kDecode[std::size_t(c)]) << (18 - 6 * position)
                                                          : 0x80000000u;
    return t;
}
constexpr std::array<std::uint32_t, 256> kPlaced[4] = {placedTable(0), placedTable(1), placedTable(2),
                                                         placedTable(3)};

// Two characters for every 12 bits, as they lie in memory.
constexpr std::array<std::uint16_t, 4096> pairTable()
{
    std::array<std::uint16_t, 4096> t{};
    for (int v = 0; v < 4096; v++) {
        const auto first = static_cast<unsigned char>(kAlphabet[v >> 6]);
        const auto second = static_cast<unsigned char>(kAlphabet[v & 63]);
        t[std::size_t(v)] = std::uint16_t(first | second << 8);
    }
    return t;
}
constexpr std::array<std::uint16_t, 4096> kPairs = pairTable();

}  // namespace

bool decodeBase64(std::string_view text, std::vector<std::uint8_t> &out)
{
    out.resize(text.size() / 4 * 3 + 3);
    std::uint8_t *o = out.data();
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    std::uint32_t acc = 0;
    int held = 0;  // characters of the current group read so far
    int pad = 0;
    while (p < end) {
        if (held == 0 && !pad) {
            // Whole groups without blanks or padding.
            while (end - p >= 4) {
                const std::uint32_t v = kPlaced[0][p[0]] | kPlaced[1][p[1]] | kPlaced[2][p[2]] | kPlaced[3][p[3]];
                if (v & 0x80000000u)
                    break;
                // Three bytes, most significant first, and one spare byte
                // the next group overwrites (the buffer has room for it).
                const std::uint32_t bytes = __builtin_bswap32(v << 8);
                std::memcpy(o, &bytes, 4);
                o += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const std::uint8_t v = kDecode[*p++];
        if (v == kBlank)
            continue;
        if (v == kPad) {
            pad++;
            continue;
        }
        if (v == kInvalid || pad) {
            out.clear();  // a foreign character, or data after padding
            return false;
        }
        acc = acc << 6 | v;
        if (++held == 4) {
            o[0] = std::uint8_t(acc >> 16);
            o[1] = std::uint8_t(acc >> 8);
            o[2] = std::uint8_t(acc);
            o += 3;
            acc = 0;
            held = 0;
        }
    }
    // A last group of two or three characters holds one or two bytes; the
    // bits left over must be zero padding.
    bool ok = pad <= 2;
    switch (held) {
    case 0: break;
    case 2:
        ok = ok && (acc & 0xF) == 0;
        *o++ = std::uint8_t(acc >> 4);
        break;
    case 3:
        ok = ok && (acc & 0x3) == 0;
        *o++ = std::uint8_t(acc >> 10);
        *o++ = std::uint8_t(acc >> 2);
        break;
    default: ok = false; break;
    }
    out.resize(ok ? std::size_t(o - out.data()) : 0);
    return ok;
}

std::string encodeBase64(const std::uint8_t *data, std::size_t size)
{
    std::string out((size + 2) / 3 * 4, '=');
    char *o = out.data();
    std::size_t i = 0;
    // Six bytes from one eight-byte load, eight characters in one store.
    for (; i + 8 <= size; i += 6, o += 8) {
        std::uint64_t x;
        std::memcpy(&x, data + i, 8);
        x = __builtin_bswap64(x);
        const auto a = std::uint32_t(x >> 40), b = std::uint32_t(x >> 16) & 0xFFFFFF;
        const std::uint64_t chars = std::uint64_t(kPairs[a >> 12]) | std::uint64_t(kPairs[a & 0xFFF]) << 16 |
                                    std::uint64_t(kPairs[b >> 12]) << 32 | std::uint64_t(kPairs[b & 0xFFF]) << 48;
        std::memcpy(o, &chars, 8);
    }
    for (; i + 3 <= size; i += 3, o += 4) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        const std::uint32_t chars = kPairs[v >> 12] | std::uint32_t(kPairs[v & 0xFFF]) << 16;
        std::memcpy(o, &chars, 4);
    }
    if (i < size) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16 | (i + 1 < size ? std::uint32_t(data[i + 1]) << 8 : 0);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (i + 1 < size)
            o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

}  // namespace quib
