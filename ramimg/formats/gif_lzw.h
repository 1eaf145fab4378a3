// The variable-length-code LZW of GIF image data: the bytes of a GIF
// stream read front to back, the decoder that hands out the pixels a piece
// at a time, and the encoder.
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

enum class DecodeResult { Complete, Truncated, Corrupt };

// Decodes the sub-blocks of one image (after its code size byte) as a
// stream of pixels handed out a piece at a time. A string is copied from
// where it was written, within a window of the recent output, or spelled
// out from the code table when it is older.
class Decoder {
public:
    Decoder();
    // Starts the data of an image whose bytes come from in.
    void start(Input &in, int minCodeSize);
    // The next n pixels (at most kMaxRead), valid until the next call; got
    // tells how many arrived (fewer once the data ended).
    const std::uint8_t *read(std::size_t n, std::size_t &got);
    // How the data ended; Complete while they have not.
    DecodeResult result() const { return result_; }

    static constexpr std::size_t kMaxRead = 1 << 16;

private:
    void decodeUntil(std::size_t available);
    bool fillStage();

    Input *in_ = nullptr;
    int minCodeSize_ = 0;
    // Code table: the string of a code is its prefix's string and one
    // more pixel; start is where it was last written (a stream position).
    std::vector<std::uint16_t> prefix_, length_;
    std::vector<std::uint8_t> suffix_, first_;
    std::vector<std::uint64_t> start_;
    unsigned clear_ = 0, next_ = 0, mask_ = 0;
    int size_ = 0, prev_ = -1;
    std::uint64_t prevStart_ = 0;
    // Pixels: window_[0] is stream position base_; read_ and write_ are
    // offsets in it.
    std::vector<std::uint8_t> window_;
    std::uint64_t base_ = 0;
    std::size_t read_ = 0, write_ = 0;
    // Bits: the data bytes of the sub-blocks gathered into a flat stage.
    std::vector<std::uint8_t> stage_;
    std::size_t sp_ = 0, se_ = 0;
    std::uint64_t acc_ = 0;
    int nbits_ = 0;
    unsigned blockLeft_ = 0;
    bool dataEnded_ = false, ended_ = false;
    DecodeResult result_ = DecodeResult::Complete;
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
