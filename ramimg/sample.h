// Sample types as C++ types: the one dispatch from a pixel id to a typed
// kernel, and the conversion rules every store shares.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "quib/ramimg.h"

namespace quib::ramimg {

// Samples packed several to a byte (1BIT, 4BITS). The bit order within a
// byte follows the image's msbf: set, the first sample is in the high bits.
template <int Bits>
struct Packed {
    static constexpr int bits = Bits;
    static constexpr int perByte = 8 / Bits;
    static constexpr unsigned mask = (1u << Bits) - 1;

    static unsigned get(const std::uint8_t *line, std::int64_t i, bool msbf)
    {
        unsigned byte = line[i / perByte];
        int k = int(i % perByte);
        int shift = msbf ? (perByte - 1 - k) * Bits : k * Bits;
        return (byte >> shift) & mask;
    }
    static void set(std::uint8_t *line, std::int64_t i, bool msbf, unsigned v)
    {
        std::uint8_t &byte = line[i / perByte];
        int k = int(i % perByte);
        int shift = msbf ? (perByte - 1 - k) * Bits : k * Bits;
        byte = std::uint8_t((byte & ~(mask << shift)) | ((v & mask) << shift));
    }
};

template <class T>
struct Tag {
    using type = T;
};

template <class T>
inline constexpr bool isPacked = false;
template <int B>
inline constexpr bool isPacked<Packed<B>> = true;

// Calls f with Tag<T> for the sample type of pixel: std::uint8_t, int8_t,
// int16_t, uint16_t, int32_t, uint32_t, float, Packed<1> or Packed<4>.
// Unknown ids are treated as bytes.
template <class F>
decltype(auto) withSampleType(int pixel, F &&f)
{
    switch (pixel) {
    case PIXEL_1BIT: return f(Tag<Packed<1>>{});
    case PIXEL_4BITS: return f(Tag<Packed<4>>{});
    case PIXEL_SBYTE: return f(Tag<std::int8_t>{});
    case PIXEL_SHORT: return f(Tag<std::int16_t>{});
    case PIXEL_USHORT: return f(Tag<std::uint16_t>{});
    case PIXEL_LONG: return f(Tag<std::int32_t>{});
    case PIXEL_ULONG: return f(Tag<std::uint32_t>{});
    case PIXEL_FLOAT: return f(Tag<float>{});
    default: return f(Tag<std::uint8_t>{});
    }
}

// The store rule of single-precision values: clamp to the type's range,
// then round to nearest with halves away from zero (so that -2.0 stays -2).
// NaN stores 0. Written as selects without branches, so that loops over a
// row of values vectorise.
template <class T>
inline T storeFromFloat(float value)
{
    if constexpr (std::is_floating_point_v<T>) {
        return T(value);
    } else if constexpr (sizeof(T) <= 2) {
        // Single precision is exact here: the clamped value, its integer
        // part and the fraction between them.
        constexpr float lo = float(std::numeric_limits<T>::min());
        constexpr float hi = float(std::numeric_limits<T>::max());
        float clamped = std::min(std::max(value, lo), hi);
        clamped = value == value ? clamped : 0.0f;  // NaN
        const std::int32_t whole = static_cast<std::int32_t>(clamped);
        const float fraction = clamped - float(whole);
        return T(whole + std::int32_t(fraction >= 0.5f) - std::int32_t(fraction <= -0.5f));
    } else {
        constexpr double lo = double(std::numeric_limits<T>::min());
        constexpr double hi = double(std::numeric_limits<T>::max());
        const double v = value;
        // Every step is computed whatever the value, so no branch is
        // needed: halves move away from zero, then the range clamps (the
        // clamp of v + 0.5 at hi is the same as truncating it), and the
        // conversion truncates toward zero.
        const double rounded = v + std::copysign(0.5, v);
        double clamped = std::max(std::is_signed_v<T> ? lo : 0.0, std::min(rounded, hi));
        clamped = v == v ? clamped : 0.0;  // NaN
        return T(static_cast<std::int64_t>(clamped));
    }
}

// Packed samples: 1BIT stores 1 for values above 0; 4BITS clamps to 0 ... 15.
template <int Bits>
inline unsigned packedFromFloat(float value)
{
    if constexpr (Bits == 1) {
        return value > 0.0f ? 1u : 0u;
    } else {
        double v = value;
        if (std::isnan(v) || v < 0.0)
            return 0;
        if (v >= 15.0)
            return 15;
        return unsigned(std::trunc(v + 0.5));
    }
}

// Plain conversion of the converters: truncation toward zero, no clamping
// (values outside the type wrap as C conversions do).
template <class T, class V>
inline T plainConvert(V value)
{
    if constexpr (std::is_floating_point_v<T> || std::is_integral_v<V>) {
        return T(value);
    } else {
        double v = double(value);
        if (std::isnan(v))
            return T(0);
        // Through a 64-bit integer so that out-of-range values wrap rather
        // than being undefined.
        if (v >= 9.2e18 || v <= -9.2e18)
            return T(0);
        return T(static_cast<std::int64_t>(v));
    }
}

template <class T>
inline T loadSample(const std::uint8_t *line, std::int64_t i)
{
    T v;
    std::memcpy(&v, line + i * std::int64_t(sizeof(T)), sizeof(T));
    return v;
}

template <class T>
inline void storeSample(std::uint8_t *line, std::int64_t i, T v)
{
    std::memcpy(line + i * std::int64_t(sizeof(T)), &v, sizeof(T));
}

}  // namespace quib::ramimg
