// Several bands of one image row as floats, band after band, sampled at
// every step-th column of a window: the row loads of the programs that
// look at a pixel's whole vector (statistics, classification, clustering).
// Samples are taken straight from the line cache with the sample type as a
// template parameter; palette images are read through their colour table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "quib/ramimg.h"
#include "ramimg/image.h"
#include "ramimg/sample.h"

namespace quib::analysis {

// Kernels work on this many pixels at a time; rows are padded to it.
inline constexpr int kChunk = 64;

class BandRows {
public:
    // bands are 0-based; with palette, the bands are red, green and blue
    // of the colour table (0, 1, 2). The window's columns x0 + k * step for
    // k < count must lie inside the image.
    BandRows(RAMIMG *img, std::vector<int> bands, int x0, int count, int step = 1, bool palette = false)
        : img_(img), bands_(std::move(bands)), x0_(x0), count_(std::max(count, 0)), step_(std::max(step, 1)),
          palette_(palette), stride_((std::size_t(count_) + kChunk - 1) / kChunk * kChunk),
          data_(std::max<std::size_t>(stride_, kChunk) * bands_.size(), 0.0f)
    {
        if (palette_)
            span_.resize(std::size_t(count_ - 1) * std::size_t(step_) + 1);
    }

    int bandCount() const { return int(bands_.size()); }
    int count() const { return count_; }
    std::size_t stride() const { return stride_; }
    const float *data() const { return data_.data(); }
    const float *band(int i) const { return data_.data() + std::size_t(i) * stride_; }

    // Reads row (a row outside the image reads as zeros) through the
    // typed loop of the image's sample type.
    void load(int row)
    {
        ramimg::withSampleType(img_->def.pixel, [&](auto tag) { load<typename decltype(tag)::type>(row); });
    }

    template <class T>
    void load(int row)
    {
        for (std::size_t i = 0; i < bands_.size(); i++) {
            float *out = data_.data() + i * stride_;
            if (palette_) {
                ramimg::readFloatSpan(img_, row, x0_, int(span_.size()), bands_[i], span_.data(), true);
                for (int k = 0; k < count_; k++)
                    out[k] = span_[std::size_t(k) * std::size_t(step_)];
                continue;
            }
            const std::uint8_t *line = row >= 0 && row < img_->def.rows ? ramimg::getLine(img_, row, bands_[i], true)
                                                                        : nullptr;
            if (!line) {
                std::fill(out, out + count_, 0.0f);
                continue;
            }
            std::int64_t x = x0_;
            if constexpr (ramimg::isPacked<T>) {
                for (int k = 0; k < count_; k++, x += step_)
                    out[k] = float(T::get(line, x, img_->def.msbf != 0));
            } else if (step_ == 1) {
                for (int k = 0; k < count_; k++)
                    out[k] = float(ramimg::loadSample<T>(line, x + k));
            } else {
                for (int k = 0; k < count_; k++, x += step_)
                    out[k] = float(ramimg::loadSample<T>(line, x));
            }
        }
    }

private:
    RAMIMG *img_;
    std::vector<int> bands_;
    int x0_, count_, step_;
    bool palette_;
    std::size_t stride_;
    std::vector<float> data_;
    std::vector<float> span_;
};

}  // namespace quib::analysis
