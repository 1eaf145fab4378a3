// Rows of one band held in their own sample type for the programs that
// fetch input rows in an order of their own (resampling through a
// mapping): a ring of rows addressed by row number, each read once while it
// stays in the ring, so memory depends on the ring, never on the image.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ramimg/image.h"
#include "ramimg/sample.h"

namespace quib::analysis {

// T is a sample type of withSampleType; packed samples are held as bytes.
template <class T>
class RowCache {
public:
    using Elem = std::conditional_t<ramimg::isPacked<T>, std::uint8_t, T>;

    // Columns x0 ... x0 + width - 1 (inside the image) of up to capacity
    // rows at a time.
    RowCache(RAMIMG *img, int band, int x0, int width, int capacity)
        : img_(img), band_(band), x0_(x0), width_(width < 1 ? 1 : width), capacity_(capacity < 1 ? 1 : capacity),
          stride_(std::size_t(width_) + kPad), held_(std::size_t(capacity_), -1),
          data_(std::size_t(capacity_) * stride_)
    {
    }

    // Row y (0 <= y < rows) from column x0. Rows y ... y + capacity - 1
    // can be held together.
    const Elem *row(int y)
    {
        const std::size_t slot = std::size_t(y % capacity_);
        Elem *dst = data_.data() + slot * stride_;
        if (held_[slot] != y) {
            load(y, dst);
            held_[slot] = y;
        }
        return dst;
    }

    int capacity() const { return capacity_; }

private:
    void load(int y, Elem *dst)
    {
        const std::uint8_t *line = ramimg::getLine(img_, y, band_, true);
        if (!line) {
            std::memset(dst, 0, std::size_t(width_) * sizeof(Elem));
            return;
        }
        if constexpr (ramimg::isPacked<T>) {
            for (int i = 0; i < width_; i++)
                dst[i] = Elem(T::get(line, x0_ + i, img_->def.msbf != 0));
        } else {
            std::memcpy(dst, line + std::size_t(x0_) * sizeof(T), std::size_t(width_) * sizeof(T));
        }
    }

    // A cache line between rows: rows a power of two apart would otherwise
    // share the cache's sets, and a walk across many rows would thrash.
    static constexpr std::size_t kPad = 64 / sizeof(Elem);

    RAMIMG *img_;
    int band_, x0_, width_, capacity_;
    std::size_t stride_;
    std::vector<int> held_;
    std::vector<Elem> data_;
};

}  // namespace quib::analysis
