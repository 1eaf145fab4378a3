// The package's own raster files: BSQ, BIL and BIP with the 1152-byte
// IMAGEDEF header, the headerless BSQD, BILD and BIPD, the 128-byte headers
// of E73, E74 and E74BSQ, and ELAS files read as BIL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ramimg/formats/format.h"

namespace quib::ramimg::native {

inline constexpr int kImagedefHeaderSize = 1152;
inline constexpr int kShortHeaderSize = 128;

// Header bytes and their parsing; parsing answers 1 for a header of the
// format, 0 for another format, -1 for a header of the format that cannot
// be used (absurd sizes, unknown types).
std::vector<std::uint8_t> buildImagedefHeader(const IMAGEDEF &def);
int parseImagedefHeader(const std::uint8_t *bytes, std::size_t size, IMAGEDEF &def);
std::vector<std::uint8_t> buildShortHeader(const IMAGEDEF &def);
int parseShortHeader(const std::uint8_t *bytes, std::size_t size, IMAGEDEF &def);

int probeImagedef(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeShortHeader(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeElas(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

// Header writers: the data offset, or -1 on failure. They settle offset,
// block and byte order of def.
int writeImagedefHeader(int fd, IMAGEDEF &def);
int writeShortHeader(int fd, IMAGEDEF &def);

}  // namespace quib::ramimg::native
