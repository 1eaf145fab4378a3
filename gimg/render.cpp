// Rendering of a view into display pixels.
#include "gimg/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/xlib.h"
#include "ramimg/image.h"
#include "ramimg/sample.h"

namespace quib::gimg {

// NaN and values below low give 0, and values at or above high give 255, so low == high never
// divides by zero. Between them the mapping is linear with rounding half up: low 0, high 1000 and
// v 500 give 127.5 + 0.5, truncated to 128.
int stretchSample(double v, double low, double high)
{
    if (std::isnan(v) || v < low)
        return 0;
    if (v >= high)
        return 255;
    double s = std::trunc((v - low) * 255 / (high - low) + 0.5);
    return int(std::clamp(s, 0.0, 255.0));
}

namespace {

// Truncates toward zero and clamps, so 300.7 gives 255, -2.4 gives 0 and NaN gives 0.
int rawIndex(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), 0.0, 255.0));
}

}  // namespace

// Shared by both public renders: Out is an 8-bit value, or a 32-bit display pixel when pixelOf is
// given. The sample type picks one of three strategies: a 256-entry table for byte and packed
// samples, a cached 65536-entry table for 16-bit samples, and per-column evaluation for the rest.
template <class Out>
void BandRenderer::run(int pixel, bool msbf, const std::uint8_t *line, const int *cols, int n, const BandMap &map,
                       const Out *pixelOf, Out *out, WideCache<Out> &cache)
{
    const Table *t = map.table;
    // The 8-bit value of a sample's value, and what is written for it.
    auto final = [&](int v8) -> Out { return pixelOf ? pixelOf[v8] : Out(v8); };
    // Positions outside the image get what the table gives for 0 (or 0 itself without a table),
    // passed through pixelOf like any other value.
    const Out outside = final(t ? (*t)[0] : 0);
    if (!line) {
        std::fill(out, out + n, outside);
        return;
    }
    ramimg::withSampleType(pixel, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Byte and packed samples index the table directly, with no stretch. The 256-entry lookup
        // is rebuilt on each call.
        if constexpr (ramimg::isPacked<T> || std::is_same_v<T, std::uint8_t>) {
            Out lut[256];
            for (int v = 0; v < 256; v++)
                lut[v] = final(t ? (*t)[std::size_t(v)] : v);
            for (int i = 0; i < n; i++) {
                const int c = cols[i];
                if (c < 0)
                    out[i] = outside;
                else if constexpr (ramimg::isPacked<T>)
                    out[i] = lut[T::get(line, c, msbf)];
                else
                    out[i] = lut[line[c]];
            }
        } else if constexpr (sizeof(T) == 2) {
            // Every 16-bit value once through the stretch and the table.
            const bool raw = t == nullptr;
            // The 65536-entry table is rebuilt only when the sample type, stretch, table (compared
            // by value) or pixel map differs from the last build. Repeated lines of one view
            // therefore reuse it.
            bool same = cache.valid && cache.pixel == pixel && cache.low == map.low && cache.high == map.high &&
                        cache.raw == raw && (raw || cache.lookup == *t);
            if (same && pixelOf)
                same = std::equal(pixelOf, pixelOf + 256, cache.pixelOf.begin());
            if (!same) {
                cache.table.resize(65536);
                for (int u = 0; u < 65536; u++) {
                    // Every 16-bit pattern is taken as T, so signed types cover their negative
                    // range too. The loop below indexes the table by the sample's bit pattern cast
                    // to uint16.
                    T v = T(std::uint16_t(u));
                    cache.table[std::size_t(u)] =
                        final(raw ? rawIndex(v) : (*t)[std::size_t(stretchSample(double(v), map.low, map.high))]);
                }
                cache.pixel = pixel;
                cache.low = map.low;
                cache.high = map.high;
                cache.raw = raw;
                if (t)
                    cache.lookup = *t;
                if (pixelOf)
                    std::copy(pixelOf, pixelOf + 256, cache.pixelOf.begin());
                cache.valid = true;
            }
            const Out *const w = cache.table.data();
            const std::uint8_t *const samples = line;
            Out *const to = out;
            for (int i = 0; i < n; i++) {
                const int c = cols[i];
                to[i] = c < 0 ? outside : w[std::uint16_t(ramimg::loadSample<T>(samples, c))];
            }
        } else {
            // Magnified views repeat source columns: each is worked out once.
            int lastCol = -1;
            Out last = outside;
            for (int i = 0; i < n; i++) {
                const int c = cols[i];
                if (c < 0) {
                    out[i] = outside;
                    continue;
                }
                if (c != lastCol) {
                    double v = double(ramimg::loadSample<T>(line, c));
                    last = final(t ? (*t)[std::size_t(stretchSample(v, map.low, map.high))] : rawIndex(v));
                    lastCol = c;
                }
                out[i] = last;
            }
        }
    });
}

void BandRenderer::render(int pixel, bool msbf, const std::uint8_t *line, const int *cols, int n,
                          const BandMap &map, std::uint8_t *out)
{
    // Each output kind keeps its own 16-bit cache, so alternating `render` and `renderPixels` does
    // not force rebuilds.
    run<std::uint8_t>(pixel, msbf, line, cols, n, map, nullptr, out, values_);
}

void BandRenderer::renderPixels(int pixel, bool msbf, const std::uint8_t *line, const int *cols, int n,
                                const BandMap &map, const std::uint32_t *pixelOf, std::uint32_t *out)
{
    run<std::uint32_t>(pixel, msbf, line, cols, n, map, pixelOf, out, pixels_);
}

namespace {

std::uint8_t clampByte(long v)
{
    return std::uint8_t(std::clamp(v, 0L, 255L));
}

}  // namespace

void filterLine(const Filter &f, const std::uint8_t *cur, const std::uint8_t *above, int n, std::uint8_t *out)
{
    // There are three branches: emboss when background < 0, smoothing when strength < 0, and
    // otherwise sharpening or edge detection in a direction.
    const double s = f.strength;
    const int b = f.background;
    // Smoothing weighs the pixel against its left, upper and upper-left
    // neighbours.
    const float w = s < -708.39 ? 0.25f : float(0.75 * std::exp(s) + 0.25);
    const float k = (1.0f - w) / 3.0f;
    for (int i = 0; i < n; i++) {
        const int c = cur[i], u = above[i];
        // At column 0 the missing left neighbours are replaced by the pixel itself and the pixel
        // above it.
        const int l = i > 0 ? cur[i - 1] : c;
        const int ul = i > 0 ? above[i - 1] : u;
        long v;
        if (b < 0) {
            // Emboss adds the difference to a mid-level of 192. For c = 100 and l = u = ul = 90,
            // 300 - 270 = 30, and with s = 1 the result is 222.
            v = long(std::trunc((3 * c - l - ul - u) * s + 0.5)) + 192;
        } else if (s < 0) {
            v = long(std::trunc(w * float(c) + k * float(l + ul + u) + 0.5f));
        } else {
            // Directions 1 to 4 use a single difference scaled by 3s. The default uses the full
            // four-pixel difference scaled by s. The result is offset by the background, or by the
            // pixel itself when background is 0, which sharpens.
            int d;
            double factor = 3 * s;
            switch (f.direction) {
            case 1: d = l - c; break;
            case 2: d = l - u; break;
            case 3: d = c - u; break;
            case 4: d = c - ul; break;
            default: d = 3 * c - l - ul - u; factor = s; break;
            }
            v = long(std::trunc(d * factor + 0.5)) + (b != 0 ? b : c);
        }
        // Any branch can overshoot, so the result is clamped to 0 ... 255.
        out[i] = clampByte(v);
    }
}

// Precomputes, for each of the 256 values, its ramp index and its quantisation error scaled by
// gain, so `line` needs only table lookups.
Ditherer::Ditherer(int levels, int mode, double gain) : ramp_(levels), mode_(mode)
{
    for (int v = 0; v < 256; v++) {
        error_[std::size_t(v)] = int(std::lround(ramp_.error(v) * gain));
        direct_[std::size_t(v)] = std::uint8_t(ramp_.index(v));
    }
}

void Ditherer::start()
{
    std::fill(above_.begin(), above_.end(), 0);
}

void Ditherer::line(const std::uint8_t *v, int n, std::uint8_t *index)
{
    // Mode 0 keeps no error state, so `start` and the row buffers do not matter for it.
    if (mode_ == 0) {
        for (int i = 0; i < n; i++)
            index[i] = direct_[v[i]];
        return;
    }
    // The buffers are kept one longer than the line so the up-right neighbour of the last column
    // reads a zero. Growing the buffers pads them with zeros.
    if (int(above_.size()) < n + 1) {
        above_.resize(std::size_t(n) + 1, 0);
        current_.resize(std::size_t(n) + 1, 0);
    }
    int left = 0;
    for (int i = 0; i < n; i++) {
        const int up = above_[std::size_t(i)], upRight = above_[std::size_t(i) + 1];
        int sum = v[i];
        switch (mode_) {
        case 1: sum += left; break;
        // Mode 2 takes half of the left plus up-right errors, rounded.
        case 2: sum += (left + upRight + 1) >> 1; break;
        // The weights are 20/54 for left and up-right and 14/54 for up, and the 27 rounds the sum.
        // For left = upRight = 10 and up = 0, (400 + 27) / 54 = 7.
        default: sum += (20 * (left + upRight) + 14 * up + 27) / 54; break;
        }
        // The sum is clamped before both lookups, because the ramp index and the error tables only
        // cover 0 ... 255.
        sum = std::clamp(sum, 0, 255);
        index[i] = std::uint8_t(ramp_.index(sum));
        // The error feeds the next pixel as its left term and is saved as the next line's upper
        // term.
        left = error_[std::size_t(sum)];
        current_[std::size_t(i)] = left;
    }
    // The extra slot is zeroed and the buffers are swapped, so this line becomes the row above and
    // the next line's last up-right reads 0.
    current_[std::size_t(n)] = 0;
    std::swap(above_, current_);
}

Composer Composer::trueColour(unsigned long red, unsigned long green, unsigned long blue)
{
    Composer c;
    c.kind_ = Kind::TrueColour;
    const unsigned long masks[3] = {red, green, blue};
    for (int ch = 0; ch < 3; ch++) {
        int shift, bits;
        // `maskShape` gives the shift and width of each mask. A value is scaled to the width, then
        // shifted into place. For a 5-bit mask at shift 11, v = 200 gives 200 >> 3 = 25, placed at
        // 25 << 11.
        maskShape(masks[ch], shift, bits);
        for (int v = 0; v < 256; v++) {
            std::uint32_t part = bits >= 8 ? std::uint32_t(v) << (bits - 8) : std::uint32_t(v) >> (8 - bits);
            c.part_[ch][std::size_t(v)] = part << shift;
        }
    }
    // `grey_` holds the pixel for each value put on all three primaries, for one-band rendering
    // straight to pixels.
    for (std::size_t v = 0; v < 256; v++)
        c.grey_[v] = c.part_[0][v] | c.part_[1][v] | c.part_[2][v];
    return c;
}

Composer Composer::ramp(std::vector<unsigned long> pixels, int levels, int dither, double gain)
{
    Composer c;
    c.kind_ = Kind::Ramp;
    c.pixels_ = std::move(pixels);
    c.levels_[0] = levels;
    c.dither_[0] = Ditherer(levels, dither, gain);
    return c;
}

Composer Composer::cube(std::vector<unsigned long> pixels, const int levels[3], int dither, double gain)
{
    Composer c;
    c.kind_ = Kind::Cube;
    c.pixels_ = std::move(pixels);
    for (int ch = 0; ch < 3; ch++) {
        // Levels are at least 1, so cube index arithmetic never multiplies by zero.
        c.levels_[ch] = std::max(levels[ch], 1);
        c.dither_[ch] = Ditherer(c.levels_[ch], dither, gain);
    }
    return c;
}

Composer Composer::indexed(std::vector<unsigned long> pixels)
{
    Composer c;
    c.kind_ = Kind::Indexed;
    c.pixels_ = std::move(pixels);
    return c;
}

void Composer::start()
{
    for (Ditherer &d : dither_)
        d.start();
}

void Composer::compose(const std::uint8_t *const channels[3], int n, std::uint32_t *out)
{
    const std::uint8_t *r = channels[0], *g = channels[1], *b = channels[2];
    auto pixelOf = [&](std::size_t i) -> std::uint32_t {
        // An index past the allocated pixels gives pixel 0.
        return i < pixels_.size() ? std::uint32_t(pixels_[i]) : 0u;
    };
    switch (kind_) {
    case Kind::TrueColour: {
        const auto &pr = part_[0], &pg = part_[1], &pb = part_[2];
        if (r && g && b) {
            // When one pointer serves all three channels (a one-band view), only r is read.
            if (r == g && g == b) {
                for (int i = 0; i < n; i++)
                    out[i] = pr[r[i]] | pg[r[i]] | pb[r[i]];
            } else {
                for (int i = 0; i < n; i++)
                    out[i] = pr[r[i]] | pg[g[i]] | pb[b[i]];
            }
        } else {
            // A channel whose pointer is null adds nothing to the pixel.
            for (int i = 0; i < n; i++)
                out[i] = (r ? pr[r[i]] : 0) | (g ? pg[g[i]] : 0) | (b ? pb[b[i]] : 0);
        }
        return;
    }
    case Kind::Ramp: {
        std::vector<std::uint8_t> &grey = scratch_[0];
        grey.resize(std::size_t(n));
        const std::uint8_t *v = r;
        // Three equal pointers are used as they are. Otherwise the non-null channels are averaged:
        // r = 100, g = 200 and b null give 150.
        if (!(r == g && g == b)) {
            // Channels shown on a grey ramp are averaged.
            for (int i = 0; i < n; i++) {
                int sum = 0, k = 0;
                for (const std::uint8_t *ch : {r, g, b})
                    if (ch) {
                        sum += ch[i];
                        k++;
                    }
                grey[std::size_t(i)] = std::uint8_t(k ? sum / k : 0);
            }
            v = grey.data();
        }
        std::vector<std::uint8_t> &idx = scratch_[1];
        idx.resize(std::size_t(n));
        dither_[0].line(v, n, idx.data());
        for (int i = 0; i < n; i++)
            out[i] = pixelOf(idx[std::size_t(i)]);
        return;
    }
    case Kind::Cube: {
        for (int ch = 0; ch < 3; ch++)
            scratch_[ch].assign(std::size_t(n), 0);
        for (int ch = 0; ch < 3; ch++)
            if (channels[ch] && levels_[ch] > 1)
                dither_[ch].line(channels[ch], n, scratch_[ch].data());
        for (int i = 0; i < n; i++) {
            // This is the red-slowest cube index (ri * Lg + gi) * Lb + bi. With 6 levels per
            // channel, indices 1, 2, 3 give (6 + 2) * 6 + 3 = 51.
            std::size_t k = (std::size_t(scratch_[0][std::size_t(i)]) * std::size_t(levels_[1]) +
                             scratch_[1][std::size_t(i)]) *
                                std::size_t(levels_[2]) +
                            scratch_[2][std::size_t(i)];
            out[i] = pixelOf(k);
        }
        return;
    }
    case Kind::Indexed:
        // Channel 0 values are taken directly as palette indices.
        for (int i = 0; i < n; i++)
            out[i] = pixelOf(r ? r[i] : 0);
        return;
    }
}

void Composer::composeIndices(const std::uint8_t *indices, int n, std::uint32_t *out)
{
    for (int i = 0; i < n; i++)
        out[i] = indices[i] < pixels_.size() ? std::uint32_t(pixels_[indices[i]]) : 0u;
}

bool Surface::native32() const
{
    // True when pixels are 32 bits in the host's byte order, so a uint32 array can be copied into
    // a row byte for byte.
    return bitsPerPixel == 32 && msbFirst == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
}

namespace {

// A pixel of nb bytes, most significant byte first or last.
void putPixel(std::uint8_t *p, int nb, bool msb, std::uint32_t v)
{
    // Byte k is the k-th most significant byte of v. It is stored at offset k when most
    // significant first, mirrored otherwise.
    for (int k = 0; k < nb; k++)
        p[msb ? k : nb - 1 - k] = std::uint8_t(v >> (8 * (nb - 1 - k)));
}

}  // namespace

std::uint32_t Surface::get(int x, int y) const
{
    // Reads nb bytes and rebuilds the value in the same byte order that `putPixel` writes.
    const std::uint8_t *p = data + std::size_t(y) * std::size_t(bytesPerLine) + std::size_t(x) * std::size_t(bitsPerPixel / 8);
    std::uint32_t v = 0;
    const int nb = bitsPerPixel / 8;
    for (int k = 0; k < nb; k++)
        v |= std::uint32_t(p[msbFirst ? k : nb - 1 - k]) << (8 * (nb - 1 - k));
    return v;
}

void storeRow(Surface &s, int x, int y, const std::uint32_t *px, int n)
{
    std::uint8_t *row = s.data + std::size_t(y) * std::size_t(s.bytesPerLine);
    if (s.native32()) {
        std::memcpy(row + std::size_t(x) * 4, px, std::size_t(n) * 4);
        return;
    }
    const int nb = s.bitsPerPixel / 8;
    if (nb == 1) {
        for (int i = 0; i < n; i++)
            row[x + i] = std::uint8_t(px[i]);
        return;
    }
    for (int i = 0; i < n; i++)
        putPixel(row + std::size_t(x + i) * std::size_t(nb), nb, s.msbFirst, px[i]);
}

void storeColumn(Surface &s, int x, int y, int step, const std::uint32_t *px, int n)
{
    const int nb = s.bitsPerPixel / 8;
    // The stride is negative for step -1, so the pointer walks up the column.
    const std::ptrdiff_t stride = std::ptrdiff_t(s.bytesPerLine) * step;
    std::uint8_t *p = s.data + std::size_t(y) * std::size_t(s.bytesPerLine) + std::size_t(x) * std::size_t(nb);
    for (int i = 0; i < n; i++, p += stride)
        putPixel(p, nb, s.msbFirst, px[i]);
}

namespace {

// Unfiltered 8-bit values of every used channel of a display row.
void renderValues(const RenderSetup &setup, const View &view, int row, int c0, int c1, RenderScratch &s,
                  std::vector<std::uint8_t> (&values)[3])
{
    const int n = c1 - c0;
    const int *cols = view.columns().data() + c0;
    // A display row outside the view maps to source row -1, and every channel's line is then null,
    // so the whole row is outside.
    const int src = row >= 0 && row < view.height() ? view.rows()[std::size_t(row)] : -1;
    auto lineOf = [&](int band) -> const std::uint8_t * {
        if (!setup.img || src < 0 || band < 0)
            return nullptr;
        return ramimg::getLine(setup.img, src, band, true);
    };
    // In a palette view, band 0 is rendered raw (an empty map, no table) into s.indices. Each
    // channel's table then turns the indices into values. Channels without a table are skipped
    // here, and `channelUsed` leaves them out of composition.
    if (setup.paletteView) {
        s.indices.resize(std::size_t(n));
        s.bands[0].render(setup.pixel, setup.msbf, lineOf(setup.bands[0]), cols, n, BandMap{}, s.indices.data());
        for (int ch = 0; ch < 3; ch++) {
            values[ch].resize(std::size_t(n));
            const Table *t = setup.maps[ch].table;
            if (!t)
                continue;
            for (int i = 0; i < n; i++)
                values[ch][std::size_t(i)] = (*t)[s.indices[std::size_t(i)]];
        }
        return;
    }
    for (int ch = 0; ch < 3; ch++) {
        // A one-band view renders only channel 0.
        if (setup.bands[ch] < 0 || (setup.oneBand && ch > 0))
            continue;
        values[ch].resize(std::size_t(n));
        s.bands[ch].render(setup.pixel, setup.msbf, lineOf(setup.bands[ch]), cols, n, setup.maps[ch],
                           values[ch].data());
    }
}

// Follows the same rules as `renderValues`, so only value lines that were rendered are filtered or
// composed.
bool channelUsed(const RenderSetup &setup, int ch)
{
    if (setup.oneBand)
        return ch == 0;
    if (setup.paletteView)
        return setup.maps[ch].table != nullptr;
    return setup.bands[ch] >= 0;
}

}  // namespace

void renderDisplayRow(const RenderSetup &setup, const View &view, int row, int c0, int c1, RenderScratch &s)
{
    // An Indexed composer is never filtered.
    const bool filtering = setup.filter.active() && !(setup.composer->kind() == Composer::Kind::Indexed);
    // The filter needs the left neighbour of the first column.
    const int cs = filtering ? std::max(c0 - 1, 0) : c0;
    const int n = c1 - cs;
    if (filtering) {
        // Going down a region, the row above is the one rendered last.
        if (s.lastRow == row - 1 && s.lastFrom == cs && s.lastTo == c1)
            std::swap(s.above, s.values);
        else if (row > 0)
            renderValues(setup, view, row - 1, cs, c1, s, s.above);
    }
    renderValues(setup, view, row, cs, c1, s, s.values);
    s.lastRow = row;
    s.lastFrom = cs;
    s.lastTo = c1;
    const std::uint8_t *lines[3] = {nullptr, nullptr, nullptr};
    if (filtering) {
        for (int ch = 0; ch < 3; ch++) {
            if (!channelUsed(setup, ch))
                continue;
            // Row 0 has no row above and is filtered against itself.
            const std::vector<std::uint8_t> &above = row > 0 ? s.above[ch] : s.values[ch];
            s.filtered[ch].resize(std::size_t(n));
            filterLine(setup.filter, s.values[ch].data(), above.data(), n, s.filtered[ch].data());
            // Skips the extra left column, so lines[ch][0] is column c0.
            lines[ch] = s.filtered[ch].data() + (c0 - cs);
        }
    } else {
        for (int ch = 0; ch < 3; ch++)
            if (channelUsed(setup, ch))
                lines[ch] = s.values[ch].data();
    }
    // The same pointer in all three channels is what makes `Composer::compose` treat the line as
    // grey.
    if (setup.oneBand)
        lines[1] = lines[2] = lines[0];
    // Kept in s.lines so the channel values can be read after the call (see `cmdPixel`).
    std::copy(lines, lines + 3, s.lines);
    s.pixels.resize(std::size_t(c1 - c0));
    // An Indexed composer in a palette view turns the raw indices straight into pixels, bypassing
    // the channel tables.
    if (setup.composer->kind() == Composer::Kind::Indexed && setup.paletteView)
        setup.composer->composeIndices(s.indices.data() + (c0 - cs), c1 - c0, s.pixels.data());
    else
        setup.composer->compose(lines, c1 - c0, s.pixels.data());
}

void renderRegion(const RenderSetup &setup, const View &view, int x, int y, int w, int h, Surface &surface,
                  RenderScratch &s, bool continuing)
{
    if (w < 1 || h < 1)
        return;
    // A fresh region resets the diffusion errors. It also sets lastRow to -2, which never equals
    // row - 1 for any row ≥ 0, so the above-row cache is not reused.
    if (!continuing) {
        setup.composer->start();
        s.lastRow = -2;
    }
    // The display rows and columns behind the canvas rectangle.
    int r0, r1, c0, c1;
    // Rotation 1 runs canvas x backwards over display rows. For example, height 100, x = 10 and w
    // = 20 give rows 70 ... 90, with columns y ... y + h.
    switch (view.rotation()) {
    case 1: r0 = view.height() - (x + w); r1 = view.height() - x; c0 = y; c1 = y + h; break;
    case -1: r0 = x; r1 = x + w; c0 = view.width() - (y + h); c1 = view.width() - y; break;
    default: r0 = y; r1 = y + h; c0 = x; c1 = x + w; break;
    }
    // One band in true colour, unfiltered: samples go straight to display
    // pixels, in place when the rows allow.
    const bool direct = setup.oneBand && !setup.paletteView && !setup.filter.active() &&
                        setup.composer->kind() == Composer::Kind::TrueColour;
    // Writing in place needs no rotation and native 32-bit rows; display row r goes to surface row
    // r - r0.
    const bool inPlace = direct && view.rotation() == 0 && surface.native32();
    for (int r = r0; r < r1; r++) {
        const int n = c1 - c0;
        if (direct) {
            const int src = r >= 0 && r < view.height() ? view.rows()[std::size_t(r)] : -1;
            const std::uint8_t *line = setup.img && src >= 0 && setup.bands[0] >= 0
                                           ? ramimg::getLine(setup.img, src, setup.bands[0], true)
                                           : nullptr;
            std::uint32_t *out;
            if (inPlace) {
                out = reinterpret_cast<std::uint32_t *>(surface.data + std::size_t(r - r0) * std::size_t(surface.bytesPerLine));
            } else {
                s.pixels.resize(std::size_t(n));
                out = s.pixels.data();
            }
            s.bands[0].renderPixels(setup.pixel, setup.msbf, line, view.columns().data() + c0, n, setup.maps[0],
                                    setup.composer->greyPixels(), out);
            if (inPlace)
                continue;
        } else {
            renderDisplayRow(setup, view, r, c0, c1, s);
        }
        switch (view.rotation()) {
        // Rotation 1 stores display row r as surface column height - 1 - r - x, top to bottom.
        // With height 100 and x = 10, row 70 lands in column 19 and row 89 in column 0.
        case 1: storeColumn(surface, view.height() - 1 - r - x, 0, 1, s.pixels.data(), n); break;
        // Rotation -1 stores display row r as surface column r - x, from the bottom row h - 1
        // upward.
        case -1: storeColumn(surface, r - x, h - 1, -1, s.pixels.data(), n); break;
        default: storeRow(surface, 0, r - r0, s.pixels.data(), n); break;
        }
    }
}

}  // namespace quib::gimg
