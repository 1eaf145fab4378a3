// GIF's LZW: the stream of blocks, the decoder and the encoder.
#include "ramimg/formats/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace quib::ramimg::gif {

namespace {
constexpr unsigned kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;
constexpr std::size_t kHashSize = 8192;  // twice the codes, so probes stay short
constexpr std::size_t kStage = 1 << 14;
}  // namespace

// Moves base_ past the chunk just used up, so offset() stays a position from the start of the
// source. At the end of the source all three pointers become null, so p_ == e_ and every later
// read fails again.
bool Input::refill()
{
    base_ += e_ - start_;
    const std::uint8_t *data;
    std::size_t n;
    if (!src_.next(data, n)) {
        start_ = p_ = e_ = nullptr;
        return false;
    }
    start_ = p_ = data;
    e_ = data + n;
    return true;
}

// Copies across chunk boundaries. It returns false when the source ends before n bytes arrive, and
// dst then holds only the bytes that came before the end.
bool Input::read(std::uint8_t *dst, std::size_t n)
{
    while (n > 0) {
        if (p_ == e_ && !refill())
            return false;
        std::size_t k = std::min(n, std::size_t(e_ - p_));
        std::memcpy(dst, p_, k);
        p_ += k;
        dst += k;
        n -= k;
    }
    return true;
}

bool Input::skip(std::size_t n)
{
    while (n > 0) {
        if (p_ == e_ && !refill())
            return false;
        std::size_t k = std::min(n, std::size_t(e_ - p_));
        p_ += k;
        n -= k;
    }
    return true;
}

// Each sub-block is a length byte followed by that many bytes, and a zero length ends the chain.
// For the bytes 3, a, b, c, 0 it skips three bytes and then returns true at the 0.
bool Input::skipSubBlocks()
{
    for (;;) {
        unsigned n;
        if (!byte(n))
            return false;
        if (n == 0)
            return true;
        if (!skip(n))
            return false;
    }
}

namespace {
// Recent output kept for copying strings from, and the room a decode step
// may overrun its goal by (one string, and the eight-byte copies).
// The window is several times the history, so that sliding it moves
// little.
constexpr std::size_t kHistory = std::size_t(1) << 18;
constexpr std::size_t kOverrun = kMaxCodes + 16;
// With a history of 262144 bytes, kMaxRead of 65536 and an overrun of 4112, the window is 2232336
// bytes.
constexpr std::size_t kWindow = 8 * kHistory + 2 * Decoder::kMaxRead + kOverrun;
}  // namespace

// Every code table is sized for all 4096 codes, so an index below kMaxCodes never needs a bounds
// check. The stage gets eight spare bytes.
Decoder::Decoder()
    : prefix_(kMaxCodes), length_(kMaxCodes), suffix_(kMaxCodes), first_(kMaxCodes), start_(kMaxCodes),
      window_(kWindow), stage_(kStage + 8)
{
}

// Resets every field so one Decoder can serve image after image. Codes below clear_ stand for
// themselves, with length 1. For minCodeSize 2: clear is 4, end is 5, the first new entry is 6,
// and codes start 3 bits wide with mask 7. A size outside 1..8 ends the data at once as Corrupt,
// so read hands out nothing.
void Decoder::start(Input &in, int minCodeSize)
{
    in_ = &in;
    minCodeSize_ = minCodeSize;
    base_ = 0;
    read_ = write_ = 0;
    sp_ = se_ = 0;
    acc_ = 0;
    nbits_ = 0;
    blockLeft_ = 0;
    dataEnded_ = false;
    ended_ = false;
    result_ = DecodeResult::Complete;
    prev_ = -1;
    if (minCodeSize < 1 || minCodeSize > 8) {
        ended_ = true;
        result_ = DecodeResult::Corrupt;
        return;
    }
    clear_ = 1u << minCodeSize;
    for (unsigned i = 0; i < clear_; i++) {
        suffix_[i] = first_[i] = std::uint8_t(i);
        length_[i] = 1;
        prefix_[i] = 0;
    }
    next_ = clear_ + 2;
    size_ = minCodeSize + 1;
    mask_ = (1u << size_) - 1;
}

// Decodes only when the pixels already waiting fall short of n and the data have not ended. The
// returned pointer is into window_, which a later call may slide, so it holds only until the next
// call.
const std::uint8_t *Decoder::read(std::size_t n, std::size_t &got)
{
    n = std::min(n, kMaxRead);
    if (write_ - read_ < n && !ended_) {
        // Room for the goal: slide the window, keeping the unread pixels
        // and the recent history.
        if (write_ + n + kOverrun > window_.size()) {
            // Keeps whatever is older of the first unread pixel and the last kHistory bytes, so
            // stored string positions in the window still resolve. With read_ = 2000000 and write_
            // = 2100000, keepFrom is 1837856, 262144 bytes move to the front, and base_ grows by
            // 1837856.
            const std::size_t keepFrom = std::min(read_, write_ > kHistory ? write_ - kHistory : 0);
            std::memmove(window_.data(), window_.data() + keepFrom, write_ - keepFrom);
            base_ += keepFrom;
            read_ -= keepFrom;
            write_ -= keepFrom;
        }
        decodeUntil(read_ + n);
    }
    got = std::min(n, write_ - read_);
    const std::uint8_t *p = window_.data() + read_;
    read_ += got;
    return p;
}

// Strips the sub-block length bytes, gathering plain data bytes into the stage for decodeUntil.
// blockLeft_ survives between calls, so a sub-block split across stage fills or source chunks
// resumes where it stopped. Returning false when nothing was gathered is what decodeUntil takes as
// truncated data.
bool Decoder::fillStage()
{
    Input &in = *in_;
    std::size_t n = 0;
    std::uint8_t *const stage = stage_.data();
    while (n < kStage && !dataEnded_) {
        if (in.p_ == in.e_ && !in.refill()) {
            dataEnded_ = true;
            break;
        }
        if (blockLeft_ == 0) {
            blockLeft_ = *in.p_++;
            if (blockLeft_ == 0)
                dataEnded_ = true;  // terminator before the end code
            continue;
        }
        std::size_t k = std::min({std::size_t(blockLeft_), std::size_t(in.e_ - in.p_), kStage - n});
        std::memcpy(stage + n, in.p_, k);
        in.p_ += k;
        n += k;
        blockLeft_ -= unsigned(k);
    }
    sp_ = 0;
    se_ = n;
    return n > 0;
}

// Decodes whole codes until write reaches goal, and may pass it by up to one string. Bits are
// taken least significant first from acc.
void Decoder::decodeUntil(std::size_t goal)
{
    std::uint16_t *const prefix = prefix_.data();
    std::uint16_t *const length = length_.data();
    std::uint8_t *const suffix = suffix_.data();
    std::uint8_t *const first = first_.data();
    std::uint64_t *const start = start_.data();
    std::uint8_t *const window = window_.data();
    const std::uint8_t *const stage = stage_.data();
    const unsigned clear = clear_, end = clear_ + 1;
    const std::uint64_t base = base_;
    // The state lives in locals while decoding: the pixel stores could
    // otherwise alias it and force every field back to memory.
    std::uint64_t acc = acc_, prevStart = prevStart_;
    int nbits = nbits_, size = size_, prev = prev_;
    unsigned next = next_, mask = mask_;
    std::size_t sp = sp_, se = se_, write = write_;
    auto save = [&] {
        acc_ = acc;
        prevStart_ = prevStart;
        nbits_ = nbits;
        size_ = size;
        prev_ = prev;
        next_ = next;
        mask_ = mask;
        sp_ = sp;
        se_ = se;
        write_ = write;
    };
    while (write < goal) {
        if (nbits < size) {
            // Fast path: loads eight bytes and counts only the whole bytes that fit below bit 63.
            // For nbits = 5 that is (63 - 5) >> 3 = 7 bytes, and 5 | 56 = 61 = 5 + 56. For any
            // nbits below 12 the or equals adding eight times the bytes taken. Bits of a byte only
            // partly counted are or-ed in again later with the same values.
            if (se - sp >= 8) {
                std::uint64_t v;
                std::memcpy(&v, stage + sp, 8);
                acc |= v << nbits;
                sp += std::size_t((63 - nbits) >> 3);
                nbits |= 56;
            } else {
                // Near the end of the stage, bytes go in one by one. A new stage is fetched only
                // when even that leaves too few bits for a code.
                while (nbits <= 56 && sp < se) {
                    acc |= std::uint64_t(stage[sp++]) << nbits;
                    nbits += 8;
                }
                if (nbits < size) {
                    const bool more = fillStage();
                    sp = sp_;
                    se = se_;
                    if (!more) {
                        ended_ = true;
                        result_ = DecodeResult::Truncated;
                        break;
                    }
                    continue;
                }
            }
        }
        const unsigned code = unsigned(acc) & mask;
        acc >>= size;
        nbits -= size;

        // A clear restarts the widths and numbering. Old entries need no erasing, since codes at
        // or above next are refused until they are made again.
        if (code == clear) {
            next = clear + 2;
            size = minCodeSize_ + 1;
            mask = (1u << size) - 1;
            prev = -1;
            continue;
        }
        if (code == end) {
            ended_ = true;
            break;
        }
        // The first code after a clear has no previous string, so only a literal pixel is valid.
        if (prev < 0) {
            if (code >= clear) {
                ended_ = true;
                result_ = DecodeResult::Corrupt;
                break;
            }
        } else {
            // Only the one code not yet defined may appear (the string that repeats its own first
            // pixel), and none once the table is full.
            if (code > next || (code == next && next == kMaxCodes)) {
                ended_ = true;
                result_ = DecodeResult::Corrupt;
                break;
            }
            // The new entry is the previous string plus the first pixel of this one. When this
            // code is that very entry, its first pixel is the previous string's first. The entry's
            // bytes sit where the previous string was written, followed by this string's first
            // pixel, so its start is prevStart.
            if (next < kMaxCodes) {
                prefix[next] = std::uint16_t(prev);
                suffix[next] = code < next ? first[code] : first[prev];
                first[next] = first[prev];
                length[next] = std::uint16_t(length[prev] + 1);
                start[next] = prevStart;
                next++;
                // The width grows when next reaches a power of two. With size 3, next reaching 8
                // makes the next code 4 bits wide.
                if (next == (1u << size) && size < kMaxCodeSize) {
                    size++;
                    mask = (1u << size) - 1;
                }
            }
        }
        prev = int(code);
        std::uint8_t *const out = window + write;
        const std::size_t len = length[code];
        if (code < clear) {
            *out = std::uint8_t(code);
        } else if (start[code] >= base) {
            // Still in the window: copied eight bytes at a time. The entry
            // just made from the previous string ends with that string's
            // first pixel, which the copy read too early.
            const std::uint8_t *src = window + (start[code] - base);
            for (std::size_t i = 0; i < len; i += 8) {
                std::uint64_t v;
                std::memcpy(&v, src + i, 8);
                std::memcpy(out + i, &v, 8);
            }
            // For example, if the previous string ab lies at position 10 and the new code means
            // aba, the copy reads bytes 10..12 while writing from 12. Byte 12 was not yet written,
            // so it takes src[0], which is a.
            if (src + len > out)
                out[len - 1] = *src;
        } else {
            // Strings that slid out of the window are spelled backwards from the end through their
            // prefixes, down to the literal pixel at the root.
            std::uint8_t *q = out + len - 1;
            unsigned c = code;
            while (c >= clear) {
                *q-- = suffix[c];
                c = prefix[c];
            }
            *q = std::uint8_t(c);
        }
        // Records where this string now lies, for the entry the next code makes.
        prevStart = base + write;
        write += len;
    }
    save();
}

// Writes the minimum code size byte and a clear code at width minCodeSize + 1 before any pixel,
// since size_ is set before that emit.
Encoder::Encoder(ByteSink &out, int minCodeSize)
    : out_(out), minCodeSize_(minCodeSize), clear_(1u << minCodeSize), end_(clear_ + 1), keys_(kHashSize),
      codes_(kHashSize)
{
    out_.put(std::uint8_t(minCodeSize));
    size_ = minCodeSize + 1;
    emit(clear_);
    resetTable();
}

// Zero keys mark every slot empty; the codes beside them need no reset.
void Encoder::resetTable()
{
    std::fill(keys_.begin(), keys_.end(), 0u);
    next_ = clear_ + 2;
    size_ = minCodeSize_ + 1;
    afterClear_ = true;
}

// An empty block is never written, because a zero length byte would read as the terminator.
void Encoder::flushBlock()
{
    if (blockLen_ == 0)
        return;
    out_.put(std::uint8_t(blockLen_));
    out_.put(block_, std::size_t(blockLen_));
    blockLen_ = 0;
}

// Packs codes least significant bit first. At most 7 bits wait in acc_, so a 12-bit code never
// overflows it. A block is flushed at 255 bytes, the most a length byte can give.
void Encoder::emit(unsigned code)
{
    acc_ |= std::uint32_t(code) << bits_;
    bits_ += size_;
    while (bits_ >= 8) {
        block_[blockLen_++] = std::uint8_t(acc_);
        acc_ >>= 8;
        bits_ -= 8;
        if (blockLen_ == 255)
            flushBlock();
    }
}

// Greedy LZW: current_ is extended while the pair (string code, pixel) is in the table. A miss
// emits current_, adds the pair as a new code and starts over from the pixel. current_ below zero
// means nothing is pending, so the first pixel only becomes the string.
void Encoder::put(const std::uint8_t *pixels, std::size_t n)
{
    std::size_t i = 0;
    if (current_ < 0 && n > 0)
        current_ = pixels[i++];
    std::uint32_t *const keys = keys_.data();
    std::uint16_t *const codes = codes_.data();
    for (; i < n; i++) {
        const unsigned c = pixels[i];
        // The +1 keeps every key non-zero, even for string 0 followed by pixel 0. The hash takes
        // 13 bits of a multiplicative hash and probes linearly. At most 4096 entries in 8192 slots
        // leave empty slots, so the probe loop always ends.
        const std::uint32_t key = (std::uint32_t(current_) << 8 | c) + 1;
        std::size_t h = (key * 2654435761u) >> 19 & (kHashSize - 1);
        bool found = false;
        while (keys[h] != 0) {
            if (keys[h] == key) {
                found = true;
                break;
            }
            h = (h + 1) & (kHashSize - 1);
        }
        if (found) {
            current_ = codes[h];
            continue;
        }
        emit(unsigned(current_));
        afterClear_ = false;
        keys[h] = key;
        codes[h] = std::uint16_t(next_);
        next_++;
        // The decoder adds this entry one code later, so it reads the
        // next code with the width that fits next_ - 1.
        if (next_ > (1u << size_) && size_ < kMaxCodeSize)
            size_++;
        // For minCodeSize 2, codes start 3 bits wide. After the third emitted code next_ is 9,
        // above 8, so the fourth is emitted at 4 bits. That is the point where the decoder, having
        // made two entries, reaches next 8.
        if (next_ == kMaxCodes) {
            emit(clear_);
            resetTable();
        }
        current_ = int(c);
    }
}

// Emits the pending string, copies the decoder's bookkeeping so the end code has the width the
// decoder expects, pads the last partial byte, flushes, and writes the zero terminator.
void Encoder::finish()
{
    if (current_ >= 0) {
        emit(unsigned(current_));
        // The decoder adds an entry for this last code too (unless it is
        // the first after a clear), which may widen the end code.
        if (!afterClear_ && next_ < kMaxCodes) {
            next_++;
            if (next_ > (1u << size_) && size_ < kMaxCodeSize)
                size_++;
        }
        current_ = -1;
    }
    emit(end_);
    if (bits_ > 0) {
        block_[blockLen_++] = std::uint8_t(acc_);
        acc_ = 0;
        bits_ = 0;
        if (blockLen_ == 255)
            flushBlock();
    }
    flushBlock();
    out_.put(std::uint8_t(0));
}

}  // namespace quib::ramimg::gif
