// The lookup chain of a displayed channel.
#include "gimg/lookup.h"

#include <algorithm>
#include <cmath>

namespace quib::gimg {

Table identityTable()
{
    Table t;
    for (int i = 0; i < 256; i++)
        t[std::size_t(i)] = std::uint8_t(i);
    return t;
}

bool isIdentity(const Table &t)
{
    for (int i = 0; i < 256; i++)
        if (t[std::size_t(i)] != i)
            return false;
    return true;
}

// Example: contrast 0 gives high = lround(127.5) = 128 and low = 127. Contrast 0.5 gives low 64
// and high 191. Contrast -1 gives low 255 and high 0, an inverted ramp. Brightness 0.75 then
// shifts both ends by +128 before clamping to 0 to 255.
Endpoints contrastEndpoints(double contrast, double bright)
{
    double c = std::clamp(contrast, -1.0, 1.0);
    Endpoints e;
    if (c <= 0) {
        e.high = int(std::lround((c + 1) * 127.5));
        e.low = 255 - e.high;
    } else {
        e.low = int(std::lround((1 - c) * 127.5));
        e.high = 255 - e.low;
    }
    long shift = std::lround((bright - 0.5) * 512);
    e.low = int(std::clamp<long>(e.low + shift, 0, 255));
    e.high = int(std::clamp<long>(e.high + shift, 0, 255));
    return e;
}

double gammaCurve(double t, double gamma, int shape)
{
    switch (shape) {
    case 0:
        // The tiny offset keeps the pow base positive.
        return t <= 0 ? 0.0 : std::pow(t + 1e-11, gamma);
    case 1:
        if (t <= 0)
            return 0.0;
        if (t >= 1)
            return 1.0;
        if (t < 0.5)
            return 0.5 * std::pow(2 * t + 1e-11, gamma);
        return 1 - 0.5 * std::pow(2 * (1 - t) + 1e-11, gamma);
    default:
        return t;
    }
}

void buildFinalTable(Table &out, Endpoints ends, Range in, const Table *pre, double gamma, int shape)
{
    // The output is clamped between the two ends whichever is larger, so inverted endpoints still
    // hold.
    const int lo = std::min(ends.low, ends.high), hi = std::max(ends.low, ends.high);
    for (int u = 0; u < 256; u++) {
        double x = pre ? (*pre)[std::size_t(u)] : u;
        x = std::clamp(x, std::min(in.lo, in.hi), std::max(in.lo, in.hi));
        long v;
        // An empty input range sends every value to ends.low.
        if (in.hi == in.lo) {
            v = ends.low;
        } else {
            double g = gammaCurve((x - in.lo) / (in.hi - in.lo), gamma, shape);
            // The 0.999 lets g = 1 truncate to ends.high exactly. Example: ends 0 and 255 with g =
            // 128/255 give 128.4995, which truncates to 128.
            double f = (ends.high + 0.999) * g + (1 - g) * ends.low;
            v = std::isfinite(f) ? long(std::trunc(f)) : ends.low;
        }
        out[std::size_t(u)] = std::uint8_t(std::clamp<long>(v, lo, hi));
    }
}

Range automaticRange(const ramimg::BandStats &s, RangeRule rule, double k)
{
    Range r{s.mean - k * s.std, s.mean + k * s.std};
    // Detail trims each tail while it holds under 0.005 x k of the pixels, so k = 2 cuts up to 1%
    // per side. The bin indices become the range.
    if (rule == RangeRule::Detail && s.nbins >= 16) {
        double total = 0;
        for (int i = 0; i < s.nbins; i++)
            total += double(s.bins[std::size_t(i)]);
        if (total > 0) {
            // A bin is cut while the pixels cut, it included, stay below
            // the share.
            const double cut = 0.005 * k;
            double sum = 0;
            int i = 0;
            while (i < s.nbins && sum + double(s.bins[std::size_t(i)]) / total < cut)
                sum += double(s.bins[std::size_t(i++)]) / total;
            r.lo = i;
            sum = 0;
            int j = s.nbins - 1;
            while (j > 0 && sum + double(s.bins[std::size_t(j)]) / total < cut)
                sum += double(s.bins[std::size_t(j--)]) / total;
            r.hi = j;
        }
    }
    // Either rule is finally clipped to the band's min and max.
    r.lo = std::max(r.lo, s.min);
    r.hi = std::min(r.hi, s.max);
    return r;
}

namespace {

// Pixels in the bins lo ... hi.
double pixelsWithin(const ramimg::BandStats &s, Range r)
{
    double n = 0;
    for (int i = 0; i < s.nbins; i++)
        if (i >= r.lo && i <= r.hi)
            n += double(s.bins[std::size_t(i)]);
    return n;
}

// Visits every bin index with its cumulative fraction F: 0 below lo, the
// running share of the pixels within [lo, hi), 1 from hi on.
template <class F>
void walk(const ramimg::BandStats &s, Range r, double n, F &&visit)
{
    double run = 0;
    for (int i = 0; i < 256; i++) {
        double f;
        if (i < r.lo) {
            f = 0;
        } else if (i >= r.hi) {
            f = 1;
        } else {
            if (i < s.nbins)
                run += double(s.bins[std::size_t(i)]);
            f = n > 0 ? run / n : 0;
        }
        visit(i, f);
    }
}

std::uint8_t clampByte(double v)
{
    return std::uint8_t(std::clamp(v, 0.0, 255.0));
}

}  // namespace

Table histSpreadTable(const ramimg::BandStats &s, Range r, double gamma, int shape)
{
    std::array<int, 256> levels{};
    int level = -1, previous = -1;
    walk(s, r, pixelsWithin(s, r), [&](int i, double f) {
        // A level rises by one only when the curved value exceeds both the current level and the
        // previous value, so flat runs share one output level.
        int v = f == 0 ? 0 : int(std::lround(gammaCurve(f, gamma, shape) * 255));
        if (v > level && v > previous)
            level++;
        previous = v;
        levels[std::size_t(i)] = level;
    });
    Table t;
    for (int i = 0; i < 256; i++)
        t[std::size_t(i)] = clampByte(std::round(levels[std::size_t(i)] / (level + 0.0001) * 255));
    return t;
}

Table histEqTable(const ramimg::BandStats &s, Range r, double gamma, int shape)
{
    const double n = pixelsWithin(s, r);
    long first = std::lround(r.lo);
    double f0 = n > 0 && first >= 0 && first < s.nbins ? double(s.bins[std::size_t(first)]) / n : 0;
    Table t{};
    walk(s, r, n, [&](int i, double f) {
        // The share of the first bin is subtracted and the rest stretched to 0 to 1, so values at
        // or below that share map to 0.
        t[std::size_t(i)] = f > f0 ? clampByte(std::round(gammaCurve((f - f0) / (1 - f0), gamma, shape) * 255)) : 0;
    });
    return t;
}

void rebuildChannel(const ChannelRecipe &r, Range &working, Table &out)
{
    // A forced filter disables enhancement and uses the full 0 to 255 input range.
    Enhance mode = r.filterForced ? Enhance::Off : r.mode;
    Range in = r.filterForced || !r.smallSamples ? Range{0, 255} : working;
    const Table *pre = r.pre;
    double gamma = r.gamma;
    Table histTable;
    // Enhancement needs stats with a nonzero std; only then is working overwritten with the range
    // found.
    if (mode != Enhance::Off && mode != Enhance::Unknown && r.stats && r.stats->std != 0) {
        const ramimg::BandStats &s = *r.stats;
        Range found = automaticRange(s, r.rule, r.k);
        working = found;
        if (s.nbins > 2) {
            if (mode == Enhance::Linear) {
                in = found;
            } else {
                Table t = mode == Enhance::Hists ? histSpreadTable(s, found, r.gamma, r.shape)
                                                 : histEqTable(s, found, r.gamma, r.shape);
                for (int u = 0; u < 256; u++)
                    histTable[std::size_t(u)] = t[pre ? (*pre)[std::size_t(u)] : std::size_t(u)];
                pre = &histTable;
                in = {0, 255};
                gamma = 1;
            }
        }
    }
    buildFinalTable(out, r.ends, in, pre, gamma, r.shape);
}

// Example: n = 5 gives step 64, so level(0 to 4) is 0, 64, 128, 192, 256 clipped to 255.
Ramp::Ramp(int n) : n_(std::clamp(n, 1, 256)), step_(n_ > 1 ? 256.0f / float(n_ - 1) : 0.0f) {}

// A ramp of 256 levels is every value itself.
int Ramp::level(int j) const
{
    if (n_ == 1)
        return 0;
    if (n_ == 256)
        return std::clamp(j, 0, 255);
    long v = std::lround(float(j) * step_);
    return int(std::min(v, 255L));
}

int Ramp::index(int v) const
{
    if (n_ == 1)
        return 0;
    if (n_ == 256)
        return std::clamp(v, 0, 255);
    // Rounds to the nearest level. Example: step 64 and v = 100 give trunc(132 / 64) = 2, which is
    // level 128.
    int j = int(std::trunc((float(v) + step_ / 2) / step_));
    return std::clamp(j, 0, n_ - 1);
}

}  // namespace quib::gimg
