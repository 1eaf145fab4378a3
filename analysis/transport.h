// How samples travel between images in the programs that move them without
// arithmetic (copy, rotation): as bytes when the source has at most 8 bits
// per sample, else as single-precision values, through the span reads and
// stores of the line cache.
#pragma once

#include <cstdint>

#include "quib/ramimg.h"
#include "ramimg/image.h"
#include "ramimg/sample.h"

namespace quib::analysis {

inline void readSpan(RAMIMG *img, int line, int x, int count, int band, std::uint8_t *out, bool palette)
{
    ramimg::readByteSpan(img, line, x, count, band, out, palette);
}

inline void readSpan(RAMIMG *img, int line, int x, int count, int band, float *out, bool palette)
{
    ramimg::readFloatSpan(img, line, x, count, band, out, palette);
}

inline void storeSpan(RAMIMG *img, int line, int x, int count, int band, const std::uint8_t *values)
{
    ramimg::storeByteSpan(img, line, x, count, band, values);
}

inline void storeSpan(RAMIMG *img, int line, int x, int count, int band, const float *values)
{
    ramimg::storeFloatSpan(img, line, x, count, band, values);
}

// Calls f with ramimg::Tag<std::uint8_t> or ramimg::Tag<float> for the
// samples of source.
template <class F>
decltype(auto) withTransport(const RAMIMG *source, F &&f)
{
    if (source->def.bits > 8)
        return f(ramimg::Tag<float>{});
    return f(ramimg::Tag<std::uint8_t>{});
}

}  // namespace quib::analysis
