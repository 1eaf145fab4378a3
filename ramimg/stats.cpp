// Band statistics: sum, sum of squares, extremes and, for samples of up to
// 8 bits, the histogram; optionally only where a mask image is not zero.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "ramimg/formats/fft.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/sample.h"

namespace quib::ramimg {

namespace {

// Only 1-bit, 4-bit and byte samples get a histogram, with one bin per possible value. A result of
// 0 means the band's sums are gathered straight from its samples.
int binsOf(int pixel)
{
    switch (pixel) {
    case PIXEL_1BIT: return 2;
    case PIXEL_4BITS: return 16;
    case PIXEL_BYTE: return 256;
    default: return 0;
    }
}

// Histogram counting split over four tables so that runs of equal values
// do not wait on each other; folded into the band's bins now and then.
struct BinCounter {
    std::uint32_t h[4][256];
    // Counts added since the last fold. Every table entry is at most this, so folding once it
    // reaches 2^30 after a line keeps each 32-bit entry below 2^32.
    std::uint64_t pending = 0;

    BinCounter() { std::memset(h, 0, sizeof h); }
    // Adds the four tables into the band's 64-bit bins and clears them for further counting.
    void fold(BandStats &s)
    {
        for (int v = 0; v < 256; v++) {
            s.bins[std::size_t(v)] += std::uint64_t(h[0][v]) + h[1][v] + h[2][v] + h[3][v];
        }
        std::memset(h, 0, sizeof h);
        pending = 0;
    }
};

constexpr std::uint64_t kFoldEvery = 1u << 30;

template <class T>
void countLine(const std::uint8_t *line, int columns, int dx, bool msbf, BandStats &s, BinCounter &bc)
{
    // Positions in 64 bits: a step may be as large as an int goes.
    const std::uint64_t samples = std::uint64_t((std::int64_t(columns) + dx - 1) / dx);
    if constexpr (isPacked<T>) {
        for (std::int64_t x = 0; x < columns; x += dx)
            bc.h[0][T::get(line, int(x), msbf)]++;
        bc.pending += samples;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        std::int64_t x = 0;
        // At step 1 the line goes four samples at a time into the four tables. The rest, or every
        // sample at a larger step, goes into table 0. Example: with 10 columns, columns 0 to 7 are
        // counted four at a time and 8 and 9 singly.
        if (dx == 1) {
            for (; x + 4 <= columns; x += 4) {
                bc.h[0][line[x]]++;
                bc.h[1][line[x + 1]]++;
                bc.h[2][line[x + 2]]++;
                bc.h[3][line[x + 3]]++;
            }
        }
        for (; x < columns; x += dx)
            bc.h[0][line[x]]++;
        bc.pending += samples;
    } else {
        // Types without bins accumulate one line in locals, starting from the band's current
        // extremes, and then add the results to the band.
        double sum = 0, sumSq = 0, lo = s.min, hi = s.max;
        std::uint64_t n = 0;
        for (std::int64_t x = 0; x < columns; x += dx) {
            double v = double(loadSample<T>(line, int(x)));
            sum += v;
            sumSq += v * v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            n++;
        }
        s.sum += sum;
        s.sumSq += sumSq;
        s.min = lo;
        s.max = hi;
        s.count += double(n);
    }
    // Folds only between lines, which is why the limit leaves room for a whole line of samples.
    if (bc.pending >= kFoldEvery)
        bc.fold(s);
}

// Sums and extremes of a band counted into bins come from the bins.
void finishFromBins(BandStats &s)
{
    // A bin v with count n adds n to the count, n * v to the sum and n * v * v to the sum of
    // squares. Example: bins[3] = 2 adds 2, 6 and 18.
    for (int v = 0; v < s.nbins; v++) {
        double n = double(s.bins[std::size_t(v)]);
        if (n == 0)
            continue;
        s.count += n;
        s.sum += n * v;
        s.sumSq += n * double(v) * v;
        s.min = std::min(s.min, double(v));
        s.max = std::max(s.max, double(v));
    }
}

void finish(BandStats &s)
{
    // Variance is E[x²] - mean². Example: samples 1 and 3 give sum 4, sumSq 10, mean 2, variance 5
    // - 4 = 1 and std 1. A negative result from rounding gives std 0.
    if (s.count > 0) {
        s.mean = s.sum / s.count;
        double var = s.sumSq / s.count - s.mean * s.mean;
        s.std = var > 0 ? std::sqrt(var) : 0.0;
    }
    // An empty band is marked computed too, with its mean and std left as resetBand set them.
    s.computed = true;
}

void resetBand(BandStats &s, int nbins)
{
    s = BandStats{};
    s.nbins = nbins;
}

}  // namespace

void dropStatistics(RAMIMG *img)
{
    if (img && img->state)
        img->state->stats.clear();
}

// Returns false when there are no statistics yet. Otherwise it marks the listed bands, skipping
// any out of range, so that the next bandStatistics recomputes only those.
bool resetStatistics(RAMIMG *img, const std::vector<int> &bands)
{
    if (!img || !img->state || img->state->stats.empty())
        return false;
    std::vector<BandStats> &stats = img->state->stats;
    for (int b : bands)
        if (b >= 0 && std::size_t(b) < stats.size())
            stats[std::size_t(b)].computed = false;
    return true;
}

const std::vector<BandStats> *bandStatistics(RAMIMG *img, const StatsOptions &opt)
{
    if (!img || !img->state)
        return nullptr;
    const IMAGEDEF &d = img->def;
    std::vector<BandStats> &stats = img->state->stats;
    const int nbins = binsOf(d.pixel);
    // Discarding, or a change in the number of bands, resets every band, and so recomputes them
    // all.
    if (opt.discard || int(stats.size()) != d.nbands) {
        stats.assign(std::size_t(d.nbands), BandStats{});
        for (BandStats &s : stats)
            resetBand(s, nbins);
    }
    std::vector<int> todo;
    for (int b = 0; b < d.nbands; b++)
        if (!stats[std::size_t(b)].computed) {
            resetBand(stats[std::size_t(b)], nbins);
            todo.push_back(b);
        }
    if (todo.empty())
        return &stats;
    // FFT files carry the statistics of their samples.
    if (d.imgid == IMG_FFT && fftfile::headerStatistics(img->fd, stats))
        return &stats;
    // Steps below 1 become 1, so that every line and column is visited.
    const int dx = std::max(1, opt.dx), dy = std::max(1, opt.dy);
    bool ok = true;
    withSampleType(d.pixel, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // One BinCounter per band being computed, since its tables hold counts for that band only.
        std::vector<BinCounter> counters(todo.size());
        auto visit = [&](std::size_t k, int line) {
            const std::uint8_t *p = getLine(img, line, todo[k], true);
            if (!p) {
                ok = false;
                return;
            }
            countLine<T>(p, d.columns, dx, d.msbf != 0, stats[std::size_t(todo[k])], counters[k]);
        };
        // Band-sequential images are read one whole band at a time; other images line by line,
        // taking each pending band on that line.
        if (isBandSequential(d.imgid)) {
            for (std::size_t k = 0; k < todo.size() && ok; k++)
                for (std::int64_t line = 0; line < d.rows && ok; line += dy)
                    visit(k, int(line));
        } else {
            for (std::int64_t line = 0; line < d.rows && ok; line += dy)
                for (std::size_t k = 0; k < todo.size() && ok; k++)
                    visit(k, int(line));
        }
        // Adds whatever each counter still holds since its last fold.
        for (std::size_t k = 0; k < todo.size(); k++)
            if (nbins)
                counters[k].fold(stats[std::size_t(todo[k])]);
    });
    // After a failed line read, every band's statistics are cleared, so the next call starts all
    // bands again.
    if (!ok) {
        console::err("Error in createHist.\n");
        stats.clear();
        return nullptr;
    }
    for (int b : todo) {
        if (nbins)
            finishFromBins(stats[std::size_t(b)]);
        finish(stats[std::size_t(b)]);
    }
    return &stats;
}

// The mask's band 0 is read over the image's columns; mask rows outside the mask read as zeros, so
// those rows are skipped.
bool maskedStatistics(RAMIMG *img, RAMIMG *mask, const StatsOptions &opt, std::vector<BandStats> &out)
{
    if (!img || !img->state || !mask || !mask->state) {
        console::err("Error in ramImageHistWithMask - malloc...\n");
        return false;
    }
    const IMAGEDEF &d = img->def;
    const int nbins = binsOf(d.pixel);
    const int dx = std::max(1, opt.dx), dy = std::max(1, opt.dy);
    try {
        out.assign(std::size_t(d.nbands), BandStats{});
        for (BandStats &s : out)
            resetBand(s, nbins);
        // Both row buffers are allocated once, for all lines and bands, and an allocation failure
        // is reported as an error.
        std::vector<float> maskRow(std::size_t(d.columns)), values(std::size_t(d.columns));
        std::vector<int> columns;
        for (std::int64_t line = 0; line < d.rows; line += dy) {
            readFloatSpan(mask, int(line), 0, d.columns, 0, maskRow.data(), false);
            columns.clear();
            for (std::int64_t x = 0; x < d.columns; x += dx)
                if (maskRow[std::size_t(x)] != 0.0f)
                    columns.push_back(int(x));
            if (columns.empty())
                continue;
            for (int b = 0; b < d.nbands; b++) {
                readFloatSpan(img, int(line), 0, d.columns, b, values.data(), false);
                BandStats &s = out[std::size_t(b)];
                for (int x : columns) {
                    double v = values[std::size_t(x)];
                    if (nbins) {
                        // The bin is the sample truncated to an int. A value outside the bins is
                        // still added to the sums and extremes, which here come from the samples
                        // themselves rather than from the bins.
                        int bin = int(v);
                        if (bin >= 0 && bin < nbins)
                            s.bins[std::size_t(bin)]++;
                    }
                    s.sum += v;
                    s.sumSq += v * v;
                    s.min = std::min(s.min, v);
                    s.max = std::max(s.max, v);
                    s.count += 1;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        console::err("Error in ramImageHistWithMask - malloc...\n");
        return false;
    }
    for (BandStats &s : out)
        finish(s);
    return true;
}

// Sends each index's count to the bin of its colour in each channel. Example: 10 samples of index
// 5 with palette[5] = {200, 0, 0} add 10 to red bin 200 and to green and blue bin 0. Indices from
// count up are ignored.
std::vector<BandStats> paletteChannelStats(const BandStats &index, const std::uint8_t (*palette)[3], int count)
{
    std::vector<BandStats> out(3);
    for (int ch = 0; ch < 3; ch++) {
        BandStats &o = out[std::size_t(ch)];
        o.nbins = 256;
        for (int v = 0; v < index.nbins && v < count && v < 256; v++) {
            std::uint64_t n = index.bins[std::size_t(v)];
            if (n == 0)
                continue;
            o.bins[palette[v][ch]] += n;
        }
        finishFromBins(o);
        finish(o);
    }
    return out;
}

}  // namespace quib::ramimg
