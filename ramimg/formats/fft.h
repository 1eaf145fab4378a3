// FFT image files: a 1024-byte header that says what the data hold (a band
// not yet transformed, or transformed along rows, columns or both, as real
// and imaginary parts or as magnitude and phase), then rows x columns
// complex samples, each two single-precision values in host byte order.
// Rows and columns are powers of two; the source band's size is kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ramimg/formats/format.h"
#include "ramimg/image.h"

namespace quib::ramimg::fftfile {

inline constexpr std::int64_t kHeaderSize = 1024;

// What the samples hold.
enum Kind { INIT = 0, SFRI, SFPP, FSRI, FSPP, SFRIX, SFRIY, SFPPX, SFPPY };
inline constexpr int kKinds = 9;

// Whether the samples of a kind are magnitude and phase.
inline bool isPolar(int kind)
{
    return kind == SFPP || kind == FSPP || kind == SFPPX || kind == SFPPY;
}

struct Header {
    std::string source;  // the first 64 characters of the source's file name
    std::int32_t band = 1;
    std::int32_t rows = 0, columns = 0;              // powers of two
    std::int32_t sourceRows = 0, sourceColumns = 0;  // not above them
    std::int32_t kind = INIT;
    // Statistics of the two components of the samples.
    double count = 0;
    double max1 = 0, min1 = 0, max2 = 0, min2 = 0;
    double mean1 = 0, mean2 = 0, std1 = 0, std2 = 0;

    std::int64_t dataBytes() const { return std::int64_t(rows) * columns * 8; }
};

// The smallest power of two not below n (n >= 1).
std::int32_t paddedSize(std::int32_t n);

std::array<std::uint8_t, kHeaderSize> encode(const Header &h);
// Whether the bytes start with the file's magic.
bool hasMagic(const std::uint8_t *bytes, std::size_t size);
// Reads a header whose magic has been seen; false when its fields do not
// describe a file of fileSize bytes (sizes that are not powers of two, a
// source larger than the padded size or less than half of it, an unknown
// kind, data beyond the end).
bool decode(const std::uint8_t *bytes, std::int64_t fileSize, Header &h);

// The probe of the identification chain: a FLOAT image of two bands (the
// two components) interleaved by pixel after the header.
int probe(int fd, const std::string &fileName, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

// The band statistics an FFT file's header records for its two
// components; false when the header cannot be read.
bool headerStatistics(int fd, std::vector<BandStats> &stats);

}  // namespace quib::ramimg::fftfile
