// Span operations of the analysis programs and the converters of callers'
// sample arrays: one typed loop per sample type behind one dispatch.
#include <algorithm>
#include <climits>
#include <cstring>

#include "ramimg/image.h"
#include "ramimg/sample.h"

namespace quib::ramimg {

namespace {

// The part of a span inside the image's columns: [first, end) of the
// caller's indices.
struct Clip {
    // first is how many leading caller indices fall left of column 0; end is one past the last
    // index that falls inside, so caller index i maps to column x + i for i in [first, end).
    int first = 0, end = 0;
};

// Example with 100 columns: x = -5, count 20 gives first 5 and end 20 (columns 0 to 14); x = 95,
// count 10 gives end 5; x = -30, count 20 gives first = end = 20, an empty range.
Clip clipSpan(const RAMIMG *img, int x, int count)
{
    Clip c;
    // A span left of the image is all border, and no more than count.
    c.first = x < 0 ? int(std::min<long long>(count, -(long long)x)) : 0;
    // Works in 64 bits so that -x for x = INT_MIN and columns - x for a very negative x cannot
    // overflow an int.
    long long right = (long long)img->def.columns - x;
    c.end = int(std::min<long long>(count, std::max<long long>(right, 0)));
    // Keeps the range empty rather than negative when the span lies wholly to the right or left,
    // so callers can test end <= first.
    if (c.end < c.first)
        c.end = c.first;
    return c;
}

// Packed types are read by bit position through T::get with the image's bit order. Wider types are
// copied out with memcpy, so the line needs no particular alignment.
template <class T, class Out>
void readTyped(const std::uint8_t *line, int x0, int n, bool msbf, Out *out)
{
    if constexpr (isPacked<T>) {
        for (int i = 0; i < n; i++)
            out[i] = Out(T::get(line, x0 + i, msbf));
    } else {
        const std::uint8_t *p = line + std::size_t(x0) * sizeof(T);
        for (int i = 0; i < n; i++) {
            T v;
            std::memcpy(&v, p + std::size_t(i) * sizeof(T), sizeof(T));
            out[i] = Out(v);
        }
    }
}

// Byte reads take the sample's value by plain conversion.
template <class T>
void readTypedBytes(const std::uint8_t *line, int x0, int n, bool msbf, std::uint8_t *out)
{
    // Integer samples go through readTyped, where Out(v) keeps the low 8 bits, so a 16-bit 300
    // becomes 44. Floating samples instead go through plainConvert.
    if constexpr (std::is_floating_point_v<T>) {
        const std::uint8_t *p = line + std::size_t(x0) * sizeof(T);
        for (int i = 0; i < n; i++) {
            T v;
            std::memcpy(&v, p + std::size_t(i) * sizeof(T), sizeof(T));
            out[i] = plainConvert<std::uint8_t>(v);
        }
    } else {
        readTyped<T>(line, x0, n, msbf, out);
    }
}

// Writes n samples starting at column x0. Packed types are written through T::set, and the others
// are copied with memcpy as in readTyped.
template <class T>
void storeFloats(std::uint8_t *line, int x0, int n, bool msbf, const float *in)
{
    if constexpr (isPacked<T>) {
        for (int i = 0; i < n; i++)
            T::set(line, x0 + i, msbf, packedFromFloat<T::bits>(in[i]));
    } else {
        std::uint8_t *p = line + std::size_t(x0) * sizeof(T);
        for (int i = 0; i < n; i++) {
            T v = storeFromFloat<T>(in[i]);
            std::memcpy(p + std::size_t(i) * sizeof(T), &v, sizeof(T));
        }
    }
}

// Plain conversion of a caller's values (1BIT: non-zero is 1).
template <class T, class V>
void storePlain(std::uint8_t *line, int x0, int n, bool msbf, const V *in, std::size_t stride = 1)
{
    if constexpr (isPacked<T>) {
        for (int i = 0; i < n; i++) {
            // stride lets one band be picked out of interleaved values: with stride 3, element i
            // is in[3 * i].
            V v = in[std::size_t(i) * stride];
            // For 1-bit samples any non-zero value stores 1, so a value of 2 stores 1 rather than
            // its low bit 0.
            unsigned u = T::bits == 1 ? (v != 0) : unsigned(plainConvert<std::int64_t>(v));
            T::set(line, x0 + i, msbf, u);
        }
    } else {
        std::uint8_t *p = line + std::size_t(x0) * sizeof(T);
        for (int i = 0; i < n; i++) {
            T v = plainConvert<T>(in[std::size_t(i) * stride]);
            std::memcpy(p + std::size_t(i) * sizeof(T), &v, sizeof(T));
        }
    }
}

// A null image, an image without state, or a row outside 0 ... rows - 1 all count as outside.
bool rowInside(const RAMIMG *img, int line)
{
    return img && img->state && line >= 0 && line < img->def.rows;
}

// Palette reads: band -1 gives the index, bands 0, 1, 2 its colour.
template <class Out>
void readThroughPalette(RAMIMG *img, const Clip &c, int x, int line, int band, Out *out)
{
    // The palette index always comes from band 0, whichever colour band is asked for.
    const std::uint8_t *p = getLine(img, line, 0, true);
    if (!p)
        return;
    withSampleType(img->def.pixel, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Only in-image indices are visited; column x + i fills out[i], keeping the caller's
        // indexing.
        for (int i = c.first; i < c.end; i++) {
            std::int64_t index;
            if constexpr (isPacked<T>)
                index = T::get(p, x + i, img->def.msbf);
            else
                index = std::int64_t(loadSample<T>(p, x + i));
            if (band < 0)
                out[i] = Out(index);
            else
                out[i] = index >= 0 && index < 256 ? Out(img->def.palette[index][band]) : Out(0);
        }
    });
}

// Fills out[0 ... count - 1] in the caller's indexing, where index i is column x + i. readTypedFn
// receives an already clipped run and writes it at out + c.first.
template <class Out, class Reader>
void readSpan(RAMIMG *img, int line, int x, int count, int band, Out *out, bool palette, Reader readTypedFn)
{
    // A count of zero or less writes nothing into out.
    if (count <= 0)
        return;
    // A row outside the image reads as count zeros.
    if (!rowInside(img, line)) {
        std::fill(out, out + count, Out(0));
        return;
    }
    Clip c = clipSpan(img, x, count);
    std::fill(out, out + c.first, Out(0));
    // The palette path needs the flag, at least one palette index in the image, and a band below
    // 3. Band 3 and above are read directly like any other band.
    if (palette && img->def.nindices >= 1 && band < 3) {
        readThroughPalette(img, c, x, line, band, out);
        return;
    }
    const std::uint8_t *p = getLine(img, line, band, true);
    if (!p || c.end <= c.first)
        return;
    // x + c.first is the first column inside the image, and out + c.first is where its value
    // belongs.
    readTypedFn(p, x + c.first, c.end - c.first, out + c.first);
}

}  // namespace

// withSampleType picks the loop instance for the image's sample type, so a single readSpan serves
// every type.
void readFloatSpan(RAMIMG *img, int line, int x, int count, int band, float *out, bool palette)
{
    readSpan(img, line, x, count, band, out, palette, [&](const std::uint8_t *p, int x0, int n, float *o) {
        withSampleType(img->def.pixel, [&](auto tag) {
            readTyped<typename decltype(tag)::type>(p, x0, n, img->def.msbf, o);
        });
    });
}

void readByteSpan(RAMIMG *img, int line, int x, int count, int band, std::uint8_t *out, bool palette)
{
    readSpan(img, line, x, count, band, out, palette, [&](const std::uint8_t *p, int x0, int n, std::uint8_t *o) {
        withSampleType(img->def.pixel, [&](auto tag) {
            readTypedBytes<typename decltype(tag)::type>(p, x0, n, img->def.msbf, o);
        });
    });
}

namespace {

// The band-line a store writes into: a store over the whole line need not
// read it first.
std::uint8_t *lineForStore(RAMIMG *img, int line, int band, const Clip &c, int x)
{
    // The span is whole when it starts at column 0 and covers every column. Example: x = -3, count
    // = columns + 3 gives first 3, x + first = 0 and end - first = columns. Then the old line need
    // not be read, since all of it is overwritten.
    bool whole = x + c.first == 0 && c.end - c.first >= img->def.columns;
    return getLine(img, line, band, !whole);
}

}  // namespace

namespace {

// The common part of the stores: clip the span, take the line (unread when
// the span covers it), run the typed loop, mark the line changed.
template <class Kernel>
void storeSpan(RAMIMG *img, int line, int x, int count, int band, Kernel &&kernel)
{
    // A missing image, a row outside it, or an empty span is ignored without an error. The band is
    // not range-checked here.
    if (count <= 0 || !rowInside(img, line))
        return;
    Clip c = clipSpan(img, x, count);
    if (c.end <= c.first)
        return;
    std::uint8_t *p = lineForStore(img, line, band, c, x);
    if (!p)
        return;
    // The kernel gets c.first so that it can skip the values that belong to the left border.
    withSampleType(img->def.pixel, [&](auto tag) { kernel(tag, p, x + c.first, c.end - c.first, c.first); });
    // Marks the band-line changed only after it has really been written.
    markDirty(img, line, band);
}

}  // namespace

void storeFloatSpan(RAMIMG *img, int line, int x, int count, int band, const float *values)
{
    storeSpan(img, line, x, count, band, [&](auto tag, std::uint8_t *p, int x0, int n, int first) {
        storeFloats<typename decltype(tag)::type>(p, x0, n, img->def.msbf, values + first);
    });
}

void storeByteSpan(RAMIMG *img, int line, int x, int count, int band, const std::uint8_t *values)
{
    storeSpan(img, line, x, count, band, [&](auto tag, std::uint8_t *p, int x0, int n, int first) {
        storePlain<typename decltype(tag)::type>(p, x0, n, img->def.msbf, values + first);
    });
}

namespace {

// The converters: count values from column x into one band (or, for the
// BIP forms, interleaved values into every band), then the clients hear of
// the span.
template <class V>
void putBand(RAMIMG *img, int line, int x, int count, int band, const V *values, std::size_t stride)
{
    // Unlike storeSpan, this also rejects a band outside 0 ... nbands - 1.
    if (count <= 0 || !rowInside(img, line) || band < 0 || band >= img->def.nbands)
        return;
    Clip c = clipSpan(img, x, count);
    if (c.end <= c.first)
        return;
    std::uint8_t *p = lineForStore(img, line, band, c, x);
    if (!p)
        return;
    withSampleType(img->def.pixel, [&](auto tag) {
        // The values are offset by first * stride, so the first in-image column takes its own
        // interleaved value.
        storePlain<typename decltype(tag)::type>(p, x + c.first, c.end - c.first, img->def.msbf,
                                                 values + std::size_t(c.first) * stride, stride);
    });
    markDirty(img, line, band);
}

// Clients are told only about the clipped part, as one row of c.end - c.first columns; a span
// wholly outside the image tells them nothing.
void tellSpan(RAMIMG *img, int line, int x, int count)
{
    Clip c = clipSpan(img, x, count);
    if (c.end > c.first)
        quib_updateClientRect(img, INT_MIN, x + c.first, line, c.end - c.first, 1);
}

template <class V>
void putBIL(RAMIMG *img, int line, int x, int count, int band, const V *values)
{
    // A null values pointer or a row outside the image is ignored.
    if (!rowInside(img, line) || !values)
        return;
    putBand(img, line, x, count, band, values, 1);
    tellSpan(img, line, x, count);
}

template <class V>
void putBIP(RAMIMG *img, int line, int x, int count, const V *values, bool writeNow)
{
    if (!rowInside(img, line) || !values)
        return;
    // BIP values are interleaved pixel by pixel, so band b starts at values + b with a stride of
    // nb. With 3 bands, band 1 reads values[1], values[4], values[7] and so on.
    const int nb = img->def.nbands;
    for (int b = 0; b < nb; b++)
        putBand(img, line, x, count, b, values + b, std::size_t(nb));
    if (writeNow)
        for (int b = 0; b < nb; b++) {
            std::int64_t key = std::int64_t(line) * nb + b;
            if (img->slots > 0)
                writeSlot(img, int(key % img->slots));
        }
    // Clients hear of the span once, after every band has been stored.
    tellSpan(img, line, x, count);
}

}  // namespace

}  // namespace quib::ramimg

using namespace quib::ramimg;

// Each exported entry point is a noexcept C-linkage wrapper over the templates above.
extern "C" void quib_putUSHORTBILData(RAMIMG *img, int line, int x, int count, int band,
                                      const unsigned short *values) noexcept
{
    putBIL(img, line, x, count, band, values);
}

extern "C" void quib_putByteBILData(RAMIMG *img, int line, int x, int count, int band,
                                    const unsigned char *values) noexcept
{
    putBIL(img, line, x, count, band, values);
}

extern "C" void quib_putFloatBILData(RAMIMG *img, int line, int x, int count, int band, const float *values) noexcept
{
    putBIL(img, line, x, count, band, values);
}

// The put forms only store; the write forms also write the touched slots.
extern "C" void putByteBIPData(RAMIMG *img, int line, int x, int count, const unsigned char *values) noexcept
{
    putBIP(img, line, x, count, values, false);
}

extern "C" void putFloatBIPData(RAMIMG *img, int line, int x, int count, const float *values) noexcept
{
    putBIP(img, line, x, count, values, false);
}

extern "C" void writeByteBIPData(RAMIMG *img, int line, int x, int count, const unsigned char *values) noexcept
{
    putBIP(img, line, x, count, values, true);
}

extern "C" void writeFloatBIPData(RAMIMG *img, int line, int x, int count, const float *values) noexcept
{
    putBIP(img, line, x, count, values, true);
}

extern "C" void quib_getFloatSpan(RAMIMG *img, int line, int x, int count, int band, float *out) noexcept
{
    readFloatSpan(img, line, x, count, band, out, false);
}

// The Pal forms read bands 0 to 2 as palette colours when the image has a palette.
extern "C" void quib_getFloatSpanPal(RAMIMG *img, int line, int x, int count, int band, float *out) noexcept
{
    readFloatSpan(img, line, x, count, band, out, true);
}

extern "C" void quib_getByteSpan(RAMIMG *img, int line, int x, int count, int band, unsigned char *out) noexcept
{
    readByteSpan(img, line, x, count, band, out, false);
}

extern "C" void quib_getByteSpanPal(RAMIMG *img, int line, int x, int count, int band, unsigned char *out) noexcept
{
    readByteSpan(img, line, x, count, band, out, true);
}

extern "C" void quib_putFloatSpan(RAMIMG *img, int line, int x, int count, int band, const float *values) noexcept
{
    storeFloatSpan(img, line, x, count, band, values);
}

extern "C" void quib_putByteSpan(RAMIMG *img, int line, int x, int count, int band,
                                 const unsigned char *values) noexcept
{
    storeByteSpan(img, line, x, count, band, values);
}
