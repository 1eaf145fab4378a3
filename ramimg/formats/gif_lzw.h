// The variable-length-code LZW of GIF image data: the bytes of a GIF
// stream read front to back, the decoder that writes pixels straight into
// the cache rows, and the encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "ramimg/formats/whole.h"

namespace quib::ramimg::gif {

// The bytes of a GIF stream, front to back, with their offsets.
class Input {
public:
    explicit Input(ByteSource &src) : src_(src) {}

    bool byte(unsigned &v)
    {
        if (p_ == e_ && !refill())
            return false;
        v = *p_++;
        return true;
    }
    bool u16(unsigned &v)
    {
        unsigned lo, hi;
        if (!byte(lo) || !byte(hi))
            return false;
        v = lo | hi << 8;
        return true;
    }
    bool read(std::uint8_t *dst, std::size_t n);
    bool skip(std::size_t n);
    // Skips a chain of data sub-blocks up to its terminator.
    bool skipSubBlocks();
    // Offset from the start of the source.
    std::int64_t offset() const { return base_ + (p_ - start_); }
    std::int64_t sourceSize() const { return src_.size(); }

private:
    friend class Decoder;
    bool refill();
    ByteSource &src_;
    const std::uint8_t *start_ = nullptr, *p_ = nullptr, *e_ = nullptr;
    std::int64_t base_ = 0;
};

// A run of pixels in the order the image data stores them.
struct Run {
    std::uint8_t *p;
    std::size_t n;
};

enum class DecodeResult { Complete, Truncated, Corrupt };

// Decodes the sub-blocks of one image (after its code size byte) into the
// runs; pixels beyond the runs are dropped. written tells how many pixels
// arrived. A table-driven decoder: each code's string is written backwards
// from its prefix chain, straight into the run.
class Decoder {
public:
    Decoder();
    DecodeResult decode(Input &in, int minCodeSize, const std::vector<Run> &runs, std::uint64_t &written);

private:
    template <bool Flat>
    DecodeResult decodeRuns(Input &in, int minCodeSize, const std::vector<Run> &runs, std::uint64_t &written);

    std::vector<std::uint8_t *> where_;  // where a code's string was last written
    std::vector<std::uint16_t> prefix_;
    std::vector<std::uint8_t> suffix_, first_;
    std::vector<std::uint16_t> length_;
    std::vector<std::uint8_t> stack_;
    std::vector<std::uint8_t> stage_;
};

// Compresses pixels (each below 2^minCodeSize) into data sub-blocks,
// starting with a clear code and clearing again whenever the code table is
// full; finish writes the end code and the block terminator.
class Encoder {
public:
    Encoder(ByteSink &out, int minCodeSize);
    void put(const std::uint8_t *pixels, std::size_t n);
    void finish();

private:
    void emit(unsigned code);
    void resetTable();
    void flushBlock();

    ByteSink &out_;
    int minCodeSize_;
    unsigned clear_, end_;
    unsigned next_ = 0;
    int size_ = 0;
    int current_ = -1;          // code of the string matched so far
    bool afterClear_ = true;    // the next code is the first after a clear
    std::uint32_t acc_ = 0;
    int bits_ = 0;
    std::uint8_t block_[255];
    int blockLen_ = 0;
    std::vector<std::uint32_t> keys_;  // (prefix << 8 | pixel) + 1; 0 empty
    std::vector<std::uint16_t> codes_;
};

}  // namespace quib::ramimg::gif
