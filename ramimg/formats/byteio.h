// Numbers of file records in a stated byte order, read from and written to
// byte buffers without alignment assumptions.
#pragma once

#include <cstdint>

namespace quib::ramimg::byteio {

// Lowest byte first: bytes 0x34, 0x12 give 0x1234.
inline std::uint16_t le16(const std::uint8_t *p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t *p)
{
    // Each byte is widened before shifting, so the top byte shifted by 24 cannot land in the sign
    // bit of an int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// Two little-endian halves, the low word first.
inline std::uint64_t le64(const std::uint8_t *p) { return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32; }
inline std::uint16_t be16(const std::uint8_t *p) { return std::uint16_t(p[0] << 8 | p[1]); }
inline std::uint32_t be32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
// The byte order is chosen at run time: big true reads most significant first.
inline std::uint16_t rd16(const std::uint8_t *p, bool big) { return big ? be16(p) : le16(p); }
inline std::uint32_t rd32(const std::uint8_t *p, bool big) { return big ? be32(p) : le32(p); }

// Takes a 32-bit value but stores only its low 16 bits.
inline void putLe16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void putLe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = std::uint8_t(v >> (8 * i));
}
// Writes all eight bytes, lowest first.
inline void putLe64(std::uint8_t *p, std::uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace quib::ramimg::byteio
