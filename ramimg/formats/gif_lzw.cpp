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

Decoder::Decoder()
    : where_(kMaxCodes), prefix_(kMaxCodes), suffix_(kMaxCodes), first_(kMaxCodes), length_(kMaxCodes), stack_(kMaxCodes),
      stage_(kStage)
{
}

DecodeResult Decoder::decode(Input &in, int minCodeSize, const std::vector<Run> &runs, std::uint64_t &written)
{
    written = 0;
    if (minCodeSize < 1 || minCodeSize > 8)
        return DecodeResult::Corrupt;
    // One run (a whole frame in consecutive rows) lets a string be copied
    // from where it was written before instead of spelled out.
    return runs.size() == 1 ? decodeRuns<true>(in, minCodeSize, runs, written)
                            : decodeRuns<false>(in, minCodeSize, runs, written);
}

template <bool Flat>
DecodeResult Decoder::decodeRuns(Input &in, int minCodeSize, const std::vector<Run> &runs, std::uint64_t &written)
{
    std::uint8_t **const where = where_.data();
    std::uint8_t *prevStart = nullptr;
    std::uint16_t *const prefix = prefix_.data();
    std::uint8_t *const suffix = suffix_.data();
    std::uint8_t *const first = first_.data();
    std::uint16_t *const length = length_.data();
    const unsigned clear = 1u << minCodeSize, end = clear + 1;
    for (unsigned i = 0; i < clear; i++) {
        suffix[i] = std::uint8_t(i);
        first[i] = std::uint8_t(i);
        length[i] = 1;
        prefix[i] = 0;
    }

    std::size_t run = 0;
    while (run < runs.size() && runs[run].n == 0)
        run++;
    if (run == runs.size())
        return DecodeResult::Complete;
    std::uint8_t *out = runs[run].p;
    std::size_t left = runs[run].n;
    std::uint64_t done = 0;

    unsigned next = clear + 2;
    int size = minCodeSize + 1;
    unsigned mask = (1u << size) - 1;
    int prev = -1;
    DecodeResult result = DecodeResult::Truncated;

    // The data bytes of the sub-blocks are gathered into a flat stage, so
    // that codes are cut from a 64-bit reserve with few branches.
    std::uint8_t *const stage = stage_.data();
    const std::uint8_t *sp = stage, *se = stage;
    std::uint64_t acc = 0;
    int nbits = 0;
    unsigned blockLeft = 0;
    bool dataEnded = false;
    auto fillStage = [&]() {
        std::size_t n = 0;
        while (n < kStage && !dataEnded) {
            if (in.p_ == in.e_ && !in.refill()) {
                dataEnded = true;
                break;
            }
            if (blockLeft == 0) {
                blockLeft = *in.p_++;
                if (blockLeft == 0)
                    dataEnded = true;  // terminator before the end code
                continue;
            }
            std::size_t k = std::min({std::size_t(blockLeft), std::size_t(in.e_ - in.p_), kStage - n});
            std::memcpy(stage + n, in.p_, k);
            in.p_ += k;
            n += k;
            blockLeft -= unsigned(k);
        }
        sp = stage;
        se = stage + n;
    };

    for (;;) {
        if (nbits < size) {
            if (se - sp >= 8) {
                std::uint64_t v;
                std::memcpy(&v, sp, 8);
                acc |= v << nbits;
                sp += (63 - nbits) >> 3;
                nbits |= 56;
            } else {
                while (nbits <= 56 && sp < se) {
                    acc |= std::uint64_t(*sp++) << nbits;
                    nbits += 8;
                }
                if (nbits < size) {
                    fillStage();
                    if (sp == se)
                        goto finished;
                    continue;
                }
            }
        }
        unsigned code = unsigned(acc) & mask;
        acc >>= size;
        nbits -= size;

        if (code == clear) {
            next = clear + 2;
            size = minCodeSize + 1;
            mask = (1u << size) - 1;
            prev = -1;
            continue;
        }
        if (code == end)
            goto finished;
        if (prev < 0) {
            if (code >= clear) {
                result = DecodeResult::Corrupt;
                goto finished;
            }
        } else {
            if (code > next) {
                result = DecodeResult::Corrupt;
                goto finished;
            }
            if (next < kMaxCodes) {
                if (Flat) {
                    where[next] = prevStart;
                } else {
                    prefix[next] = std::uint16_t(prev);
                    suffix[next] = code < next ? first[code] : first[prev];
                }
                first[next] = first[prev];
                length[next] = std::uint16_t(length[prev] + 1);
                next++;
                if (next == (1u << size) && size < kMaxCodeSize) {
                    size++;
                    mask = (1u << size) - 1;
                }
            } else if (code == next) {
                result = DecodeResult::Corrupt;
                goto finished;
            }
        }
        const bool repeatsPrev = int(code) + 1 == int(next) && prev >= 0 && where[code] == prevStart;
        prev = int(code);

        unsigned len = length[code];
        if (Flat) {
            std::uint8_t *const at = out;
            if (code < clear) {
                *out = std::uint8_t(code);
            } else {
                // The string sits earlier in the run; when it is the entry
                // just made from the previous string, its last pixel is
                // its first.
                const std::size_t copy = std::min<std::size_t>(repeatsPrev ? len - 1 : len, left);
                const std::uint8_t *src = where[code];
                if (left >= copy + 8) {
                    for (std::size_t i = 0; i < copy; i += 8) {
                        std::uint64_t v;
                        std::memcpy(&v, src + i, 8);
                        std::memcpy(out + i, &v, 8);
                    }
                } else {
                    for (std::size_t i = 0; i < copy; i++)
                        out[i] = src[i];
                }
                if (repeatsPrev && len <= left)
                    out[len - 1] = out[0];
            }
            prevStart = at;
            if (len >= left) {
                done += left;
                result = DecodeResult::Complete;
                goto finished;
            }
            out += len;
            left -= len;
            done += len;
            continue;
        }
        if (len <= left) {
            std::uint8_t *q = out + len - 1;
            unsigned c = code;
            while (q > out) {
                *q-- = suffix[c];
                c = prefix[c];
            }
            *out = suffix[c];
            out += len;
            left -= len;
            done += len;
        } else {
            // The string crosses into the next runs: spell it out first.
            std::uint8_t *q = stack_.data() + len;
            unsigned c = code;
            for (unsigned i = 0; i < len; i++) {
                *--q = suffix[c];
                c = prefix[c];
            }
            std::size_t rest = len;
            while (rest > 0) {
                std::size_t k = std::min(rest, left);
                std::memcpy(out, q, k);
                out += k;
                q += k;
                left -= k;
                rest -= k;
                done += k;
                if (left == 0 && rest > 0) {
                    while (++run < runs.size() && runs[run].n == 0) {
                    }
                    if (run == runs.size())
                        break;
                    out = runs[run].p;
                    left = runs[run].n;
                }
            }
        }
        if (left == 0) {
            while (++run < runs.size() && runs[run].n == 0) {
            }
            if (run >= runs.size()) {
                result = DecodeResult::Complete;
                goto finished;
            }
            out = runs[run].p;
            left = runs[run].n;
        }
    }
finished:
    written = done;
    if (result == DecodeResult::Truncated && run >= runs.size())
        result = DecodeResult::Complete;
    return result;
}

Encoder::Encoder(ByteSink &out, int minCodeSize)
    : out_(out), minCodeSize_(minCodeSize), clear_(1u << minCodeSize), end_(clear_ + 1), keys_(kHashSize),
      codes_(kHashSize)
{
    out_.put(std::uint8_t(minCodeSize));
    size_ = minCodeSize + 1;
    emit(clear_);
    resetTable();
}

void Encoder::resetTable()
{
    std::fill(keys_.begin(), keys_.end(), 0u);
    next_ = clear_ + 2;
    size_ = minCodeSize_ + 1;
    afterClear_ = true;
}

void Encoder::flushBlock()
{
    if (blockLen_ == 0)
        return;
    out_.put(std::uint8_t(blockLen_));
    out_.put(block_, std::size_t(blockLen_));
    blockLen_ = 0;
}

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

void Encoder::put(const std::uint8_t *pixels, std::size_t n)
{
    std::size_t i = 0;
    if (current_ < 0 && n > 0)
        current_ = pixels[i++];
    std::uint32_t *const keys = keys_.data();
    std::uint16_t *const codes = codes_.data();
    for (; i < n; i++) {
        const unsigned c = pixels[i];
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
        if (next_ == kMaxCodes) {
            emit(clear_);
            resetTable();
        }
        current_ = int(c);
    }
}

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
