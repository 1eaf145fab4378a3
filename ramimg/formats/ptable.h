// Pixel tables: the distinct pixel vectors of a byte image, sorted, with
// their pixel counts, and the "PTABLEHD" file that keeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quib::ramimg::ptable {

struct PixelTable {
    std::uint32_t capacity = 0;        // most entries the table may hold
    std::uint32_t count = 0;           // entries in use
    std::int32_t first[256];           // per first byte: its first entry, -1 none
    std::int32_t last[256];            // per first byte: its last entry, -2 none
    std::vector<std::uint8_t> vectors; // capacity x nb bytes, ascending byte-wise
    std::vector<std::uint16_t> counts; // capacity pixel counts
    std::uint32_t nb = 0;              // bytes per entry
    std::vector<std::int32_t> bands;   // the selected bands, 0-based

    const std::uint8_t *vector(std::uint32_t i) const { return vectors.data() + std::size_t(i) * nb; }
};

// Offset of the vectors in a file of entries of nb bytes.
inline std::int64_t headerSize(std::uint32_t nb) { return (std::int64_t(nb) - 1) * 4 + 2084; }

// A table of the given capacity over bands (nb = bands.size()), with zero
// vectors and counts and empty first/last indices; null (message on the
// console) when nb is 0 or above 256 or memory is short.
std::unique_ptr<PixelTable> create(std::uint32_t capacity, const std::vector<std::int32_t> &bands);

// Rebuilds first and last from the vectors of the entries in use.
void rebuildIndex(PixelTable &t);

// The entry holding vec (nb bytes), or -1.
std::int64_t lookup(const PixelTable &t, const std::uint8_t *vec);

// Reads a table file; null (message on the console) when it cannot be read
// or does not hold a sound table.
std::unique_ptr<PixelTable> read(const std::string &path);

// Writes the entries in use to an open file from its start; false on a
// short write.
bool write(const PixelTable &t, int fd);

}  // namespace quib::ramimg::ptable
