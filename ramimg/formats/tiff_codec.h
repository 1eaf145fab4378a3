// Decoding of TIFF strips and tiles: LZW, Deflate and PackBits data and
// the horizontal and floating-point predictors. Pure functions on buffers,
// bounded on both sides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quib::ramimg::tiff {

enum Compression : int { kNone = 1, kLzw = 5, kDeflate = 8, kPackBits = 32773, kAdobeDeflate = 32946 };

// Whether a compression code is one the reader decodes.
bool knownCompression(int code);
// The largest ratio of decoded to encoded bytes a compression can reach.
std::int64_t maxExpansion(int code);

// What decoding one unit gave: the bytes written (never more than the
// room), whether the data would have given more, and the fault that ended
// it early (empty when none).
struct Decoded {
    std::size_t produced = 0;
    bool overflow = false;
    std::string fault;
};

// Decodes one unit's data into out (size bytes). in must be readable for
// 8 bytes past inSize (the LZW reader takes codes 8 bytes at a time).
class UnitDecoder {
public:
    explicit UnitDecoder(int compression);
    ~UnitDecoder();
    UnitDecoder(const UnitDecoder &) = delete;
    UnitDecoder &operator=(const UnitDecoder &) = delete;

    Decoded decode(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t size);

    // Bytes past the encoded data that decode() may read.
    static constexpr std::size_t kInputSlack = 8;

private:
    struct Inflater;
    int compression_;
    std::unique_ptr<Inflater> inflater_;
};

// LZW of TIFF (codes most significant bit first, the width growing one code
// early). Exposed for the tests of its edge cases.
Decoded lzwDecode(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t size);
Decoded packBitsDecode(const std::uint8_t *in, std::size_t inSize, std::uint8_t *out, std::size_t size);

// Undoes horizontal differencing on rows rowBytes long: every sample adds
// the one stride samples before it in the same row. Samples are bytes
// bytes wide in the host's order.
void undoHorizontal(std::uint8_t *data, std::size_t rows, std::size_t rowBytes, int bytes, int stride);

// Undoes the floating-point predictor on rows rowBytes long of samples
// bytes wide: byte differences with the given stride, then the planes of
// most to least significant bytes woven into samples of the host's order.
// scratch must hold rowBytes.
void undoFloatingPoint(std::uint8_t *data, std::size_t rows, std::size_t rowBytes, int bytes, int stride,
                       std::uint8_t *scratch);

}  // namespace quib::ramimg::tiff
