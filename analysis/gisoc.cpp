// The clustering engine of rimage gisoc.
#include "analysis/gisoc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "analysis/bandrows.h"
#include "analysis/featureprint.h"
#include "analysis/lanes.h"
#include "analysis/messages.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/image.h"
#include "rimage/program.h"

namespace quib::analysis {

namespace {

// Spectral binning: at most this many bands are binned, into at most this
// many cells in all.
constexpr int kBinnedBands = 7;
// Caps the total cell count, which also keeps every cell key below 2^23 so it fits the 32-bit key
// built in startBinning.
constexpr double kBinCells = 8388608.0;  // 2^23
// Refinement of the binned classes stops here at the latest.
constexpr int kBinningRounds = 100;

}  // namespace

// Working state of one clustering run. Band statistics and weights come first (windowStatistics),
// then classes are seeded by one of the start methods, refined by passes, optionally reordered,
// and read out as a feature. Per-class arrays are row-major by class, indexed through at().
struct Gisoc::State {
    RAMIMG *in;
    GisocSettings set;
    // Number of bands clustered. It sizes every per-class row and the band-major chunk buffer.
    int nb;
    // Squared-distance threshold under which a sample takes the first such class without looking
    // further. run sets it to 0.2 times the excluding distance.
    float quick = 0;  // quick-accept distance
    std::vector<float> weight;   // 1 / deviation per band; 0 for a constant band
    // Filled by windowStatistics over every pixel of the window. startBinning later uses them to
    // place its bins.
    std::vector<double> bandMean, bandStd, bandMin, bandMax;

    // The classes.
    int nc = 0;
    // mean holds the class means in band units, scaled holds the same means times the band weights
    // (what distance compares against), and dmean holds the last change of each mean. srmd2 is the
    // RMS of that change over the bands, one value per class.
    std::vector<float> mean, scaled, dmean, srmd2;  // nc x nb (srmd2: nc)
    std::vector<double> sum;                        // nc x nb
    // samples holds each class's count from the previous pass or seed; gathered holds the count
    // being accumulated in the current pass. updateClasses compares them and then moves gathered
    // into samples.
    std::vector<std::int64_t> samples, gathered;
    // rms is the count-weighted mean of the classes' srmd2. wcv is the count-weighted mean of the
    // count ratios, and cv is the smallest ratio. A pass's rms is compared with the convergence
    // setting set.cv.
    double rms = 0, wcv = 0, cv = 0;
    std::int64_t total = 0;
    // Per-pass counters: samples placed by quick accept, samples placed by full search, and all
    // samples assigned. They are only reported.
    std::int64_t hit = 0, find = 0, seen = 0;
    int passes = 0;
    // Progress fraction shown through meterSet, clamped to at most 1.
    double meter = 0;

    // The scaled samples of a chunk, band after band.
    std::vector<float> xs;
    // One image row of class numbers, as bytes, for storeByteSpan.
    std::vector<std::uint8_t> classOut;

    State(RAMIMG *img, GisocSettings s) : in(img), set(std::move(s)), nb(int(set.bands.size()))
    {
        // Band-major: band b of chunk slot j is at xs[b * kChunk + j].
        xs.assign(std::size_t(nb) * kChunk, 0.0f);
    }

    // Flat index of band b of class k in the nc x nb arrays; at(nc, 0) is therefore the size of
    // those arrays.
    std::size_t at(int k, int b) const { return std::size_t(k) * std::size_t(nb) + std::size_t(b); }

    // Appends a class whose mean is sample j of x (band b at x[b * stride + j]). Its sums, mean
    // change and counts start at zero. Needs weight already set, since the scaled copy is computed
    // here.
    void addClass(const float *x, std::size_t stride, int j)
    {
        mean.resize(at(nc + 1, 0));
        scaled.resize(at(nc + 1, 0));
        dmean.resize(at(nc + 1, 0));
        sum.resize(at(nc + 1, 0));
        srmd2.push_back(0.0f);
        samples.push_back(0);
        gathered.push_back(0);
        for (int b = 0; b < nb; b++) {
            mean[at(nc, b)] = x[std::size_t(b) * stride + std::size_t(j)];
            scaled[at(nc, b)] = mean[at(nc, b)] * weight[std::size_t(b)];
            dmean[at(nc, b)] = 0.0f;
            sum[at(nc, b)] = 0.0;
        }
        // The caller sets samples[nc - 1] afterwards where the seed carries a count.
        nc++;
    }

    // Recomputes every scaled mean. It must follow any change of mean or weight, or assign
    // compares against stale positions.
    void rescale()
    {
        for (int k = 0; k < nc; k++)
            for (int b = 0; b < nb; b++)
                scaled[at(k, b)] = mean[at(k, b)] * weight[std::size_t(b)];
    }

    // Squared distance in deviation units of lane group v of the chunk
    // from class k.
    [[gnu::always_inline]] Lane distance(int k, int v) const
    {
        Lane acc = {};
        for (int b = 0; b < nb; b++) {
            // Sample and class are both multiplied by 1 / deviation, so t is the difference in
            // deviation units. A constant band has weight 0 and contributes nothing.
            const Lane t = loadLane(xs.data() + std::size_t(b) * kChunk + std::size_t(v)) - scaled[at(k, b)];
            acc += t * t;
        }
        return acc;
    }

    // Nearest classes of the n samples of the chunk (band b of sample j at
    // raw[b * stride + j], scaled copies in xs): the first class within the
    // quick-accept distance, else the first nearest one; with create, a
    // sample beyond the excluding distance of every class makes a new class
    // while there is room. Samples add weight (1 when null) to their
    // class's sums and count; cls gets the class, -1 for a sample without a
    // class (values that are not numbers).
    void assign(const float *raw, std::size_t stride, int n, bool create, const double *weights, int *cls)
    {
        // The whole chunk is searched lane group by lane group, including padding slots beyond n.
        // fill zeroes those slots, and only slots below n are read afterwards.
        const float q = quick;
        float bestOf[kChunk];
        int nearestOf[kChunk], acceptedOf[kChunk];
        for (int v = 0; v < kChunk; v += kLaneWidth) {
            // Start at infinity and -1, so a sample whose distances are all NaN (or a chunk with
            // no classes) keeps nearest -1 and ends without a class.
            Lane best = Lane{} + std::numeric_limits<float>::infinity();
            LaneInt nearest = LaneInt{} - 1, accepted = LaneInt{} - 1;
            for (int k = 0; k < nc; k++) {
                const Lane d = distance(k, v);
                const LaneInt open = accepted < 0;
                // A lane takes class k only while it has no accepted class yet, so it keeps the
                // lowest-numbered class within the quick distance.
                accepted = open & (d < q) ? LaneInt{} + k : accepted;
                const LaneInt nearer = d < best;
                // The strict comparison keeps the first class among equal nearest distances.
                nearest = nearer ? LaneInt{} + k : nearest;
                best = nearer ? d : best;
                // Once every sample of the lanes is accepted, the later
                // classes cannot change their choice.
                if (allSet(accepted >= 0))
                    break;
            }
            storeLane(bestOf + v, best);
            storeLane(nearestOf + v, nearest);
            storeLane(acceptedOf + v, accepted);
        }
        for (int j = 0; j < n; j++) {
            // The quick-accepted class wins over the nearest one. Either choice counts as a hit or
            // a find.
            int c = acceptedOf[j] >= 0 ? acceptedOf[j] : nearestOf[j];
            if (acceptedOf[j] >= 0)
                hit++;
            else
                find++;
            // Written as a negated comparison, so a NaN best distance also counts as far. The
            // squared distance is compared with set.dis as it stands.
            const bool far = acceptedOf[j] < 0 && !(bestOf[j] <= set.dis);
            // A new class needs creation enabled, room below ncMax and all bands of the sample
            // finite. Otherwise a far sample stays with its nearest class.
            if (create && far && nc < set.ncMax && finiteSample(raw, stride, j)) {
                addClass(raw, stride, j);
                c = nc - 1;
                // The samples after this one see the new class as well.
                float d[kChunk];
                for (int v = 0; v < kChunk; v += kLaneWidth)
                    storeLane(d + v, distance(c, v));
                // The lane results were computed before this class existed. Later samples are
                // updated with its distance, keeping the same rules: accept only if not yet
                // accepted, and nearest only on a strictly smaller distance.
                for (int i = j + 1; i < n; i++) {
                    if (acceptedOf[i] < 0 && d[i] < q)
                        acceptedOf[i] = c;
                    if (d[i] < bestOf[i]) {
                        bestOf[i] = d[i];
                        nearestOf[i] = c;
                    }
                }
            }
            // Slots from n to kChunk are not set here; gather fills them with -1 on its vector
            // path.
            cls[j] = c;
        }
        // Sums are taken from the raw values, not the scaled ones, so the new means stay in band
        // units.
        gather(raw, stride, n, weights, cls);
        seen += n;
    }

    // Adds the samples to their classes' sums and counts. A chunk mostly
    // holds a few classes: each of them is summed over the chunk with
    // masks, in vector lanes.
    void gather(const float *raw, std::size_t stride, int n, const double *weights, int *cls)
    {
        // Collects up to kFew distinct classes in the chunk. The scan stops once a ninth class
        // shows up, with distinct counting it as 9. Runs of the same class and unclassified
        // samples are skipped cheaply.
        constexpr int kFew = 8;
        int few[kFew], distinct = 0;
        for (int j = 0; j < n && distinct <= kFew; j++) {
            int *known = few + std::min(distinct, kFew);
            if (cls[j] < 0 || (j > 0 && cls[j] == cls[j - 1]) || std::find(few, known, cls[j]) != known)
                continue;
            if (distinct < kFew)
                few[distinct] = cls[j];
            distinct++;
        }
        // Weighted samples (table entries, bin cells), or chunks with more than kFew classes, take
        // the plain per-sample loop.
        if (weights || distinct > kFew) {
            for (int j = 0; j < n; j++) {
                if (cls[j] < 0)
                    continue;
                const double w = weights ? weights[j] : 1.0;
                for (int b = 0; b < nb; b++)
                    sum[at(cls[j], b)] += w * double(raw[std::size_t(b) * stride + std::size_t(j)]);
                // Weights are added to the count as whole numbers, while the sums use them
                // unrounded.
                gathered[std::size_t(cls[j])] += std::int64_t(w);
            }
            return;
        }
        // Padding slots get -1 so they never match a class in the masked sums.
        for (int j = n; j < kChunk; j++)
            cls[j] = -1;
        for (int i = 0; i < distinct; i++) {
            const int c = few[i];
            LaneInt count = {};
            for (int v = 0; v < kChunk; v += kLaneWidth)
                count -= loadLane(cls + v) == c;
            gathered[std::size_t(c)] += laneSum(count);
            for (int b = 0; b < nb; b++) {
                const float *x = raw + std::size_t(b) * stride;
                Lane acc = {};
                for (int v = 0; v < kChunk; v += kLaneWidth)
                    acc += loadLane(cls + v) == c ? loadLane(x + v) : Lane{};
                sum[at(c, b)] += laneSum(acc);
            }
        }
    }

    // Checks the raw values, so any NaN or infinity in any band rejects the sample as a class
    // seed.
    bool finiteSample(const float *raw, std::size_t stride, int j) const
    {
        for (int b = 0; b < nb; b++)
            if (!std::isfinite(raw[std::size_t(b) * stride + std::size_t(j)]))
                return false;
        return true;
    }

    // The scaled copies of n samples (band b of sample j at
    // src[b * stride + j]); the rest of the chunk is zero.
    void fill(const float *src, std::size_t stride, int n)
    {
        for (int b = 0; b < nb; b++) {
            float *s = xs.data() + std::size_t(b) * kChunk;
            const float *x = src + std::size_t(b) * stride;
            const float w = weight[std::size_t(b)];
            for (int j = 0; j < n; j++)
                s[j] = x[j] * w;
            // Zero padding keeps the padded lanes' distances finite.
            for (int j = n; j < kChunk; j++)
                s[j] = 0.0f;
        }
    }

    void advanceMeter(double by)
    {
        // Example: with nr = 10, each pass adds ten steps of 0.1/19, so 1/19 per pass. That
        // matches nr iterations plus eight start passes plus the final pass.
        meter = std::min(1.0, meter + by);
        meterSet("gisoc", meter);
    }

    // One pass over the window at skip s (or over the pixel table), with
    // class creation when update is on and the class image written when
    // write is on. False when the run was stopped.
    bool pass(int s, bool update, bool write)
    {
        // A pass starts from empty sums and counts. The class means themselves carry over from the
        // previous pass.
        passes++;
        hit = find = seen = 0;
        std::fill(gathered.begin(), gathered.end(), 0);
        std::fill(sum.begin(), sum.end(), 0.0);
        const auto t0 = std::chrono::steady_clock::now();
        // A writing pass must visit the pixels themselves, so it never uses the table.
        if (!write && useTable(s)) {
            tablePass(update);
        } else {
            // Ceiling division: with 1000 columns and s = 3, pixels 0, 3, ..., 999 give 334
            // samples.
            const int width = (set.columns + s - 1) / s;
            const int lines = (set.rows + s - 1) / s;
            BandRows rows(in, set.bands, set.ic, width, s, set.palette);
            int cls[kChunk];
            classOut.assign(std::size_t(width), 0);
            // tenth is the next tenth of the rows to report. With lines = 4, the first row already
            // completes the first and second tenths (10 >= 4 and 10 >= 8), so several can fire per
            // row.
            int tenth = 1;
            for (int i = 0; i < lines; i++) {
                if (program::aborted(set.name))
                    return false;
                const int row = i * s;
                rows.load(set.ir + row);
                for (int j0 = 0; j0 < width; j0 += kChunk) {
                    const int n = std::min(kChunk, width - j0);
                    fill(rows.data() + j0, rows.stride(), n);
                    assign(rows.data() + j0, rows.stride(), n, update, nullptr, cls);
                    for (int j = 0; j < n; j++)
                        classOut[std::size_t(j0 + j)] = std::uint8_t(std::max(cls[j], 0));
                }
                // The class image is stored for the final pass, and also for a full-resolution
                // pass that does not create classes.
                if (write || (!update && s == 1))
                    ramimg::storeByteSpan(set.out, set.orow + row, set.ocol, width, set.ob, classOut.data());
                while (tenth <= 10 && (i + 1) * 10 >= tenth * lines) {
                    if (set.verbose)
                        console::out(format(msg::kPercentDone, long(tenth * 10)));
                    advanceMeter(0.1 / (set.nr + 9));
                    tenth++;
                }
            }
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0);
        // Empty classes are dropped except in a writing pass, so the written class numbers match
        // the classes kept.
        updateClasses(!write);
        if (set.verbose) {
            console::out(format(msg::kPassReport, passes, long(seconds.count()), wcv, cv, rms, set.cv, long(s)));
            console::out(format(msg::kClassReport, nc, set.ncMax, set.dis, long(hit), long(find), long(seen)));
        }
        // The feature file is rewritten after each pass at the main skip. The start passes at sk +
        // 1 and sk + 2 do not rewrite it.
        if (s == set.sk && !write && !features().write(set.featureFile))
            return false;
        // Over-relaxation: stable classes move a further half of their
        // last change.
        if (!write && cv > 0.5) {
            // cv > 0.5 means every class's count changed by less than a factor of two. Each mean
            // then moves a further half of its last change, and scaled is refreshed.
            for (std::size_t i = 0; i < mean.size(); i++)
                mean[i] += 0.5f * dmean[i];
            rescale();
        }
        return true;
    }

    // Whether the passes at skip s run over the pixel table: it must hold
    // no more entries than the samples of such a pass.
    bool useTable(int s) const
    {
        // Example: a 1000 x 1000 window at s = 4 samples 250 x 250 = 62500 pixels, so a table of
        // up to 62500 entries is used instead.
        if (!set.table)
            return false;
        const std::int64_t sampled = std::int64_t((set.rows + s - 1) / s) * ((set.columns + s - 1) / s);
        return std::int64_t(set.table->count) <= sampled;
    }

    // The entries of the pixel table as samples weighted by their counts.
    void tablePass(bool update)
    {
        const auto &t = *set.table;
        std::vector<float> chunk(std::size_t(nb) * kChunk);
        double weights[kChunk];
        int cls[kChunk];
        // Table vectors are bytes, one per band, converted to float samples in a band-major chunk
        // with stride kChunk.
        for (std::uint32_t e0 = 0; e0 < t.count; e0 += kChunk) {
            const int n = int(std::min<std::uint32_t>(kChunk, t.count - e0));
            for (int j = 0; j < n; j++) {
                const std::uint8_t *v = t.vector(e0 + std::uint32_t(j));
                for (int b = 0; b < nb; b++)
                    chunk[std::size_t(b) * kChunk + std::size_t(j)] = v[b];
                // Each entry weighs as many pixels as it counts.
                weights[j] = t.counts[e0 + std::uint32_t(j)];
            }
            fill(chunk.data(), kChunk, n);
            assign(chunk.data(), kChunk, n, update, weights, cls);
        }
    }

    // New means from the pass's sums; RMS of the mean changes, the
    // stability ratios and, with removeEmpty, classes that took nothing
    // are dropped (the final pass keeps every class, so that the class
    // numbers of its image stay those of the block).
    void updateClasses(bool removeEmpty)
    {
        // total is the weight taken this pass, used to weight rms and wcv.
        total = std::accumulate(gathered.begin(), gathered.end(), std::int64_t(0));
        double rmsSum = 0, ratioSum = 0;
        // cv starts at 1 and can only fall. An empty class has ratio 0 and therefore drives cv to
        // 0.
        cv = nc > 0 ? 1.0 : 0.0;
        for (int k = 0; k < nc; k++) {
            const std::int64_t c = gathered[std::size_t(k)];
            double ratio = 0;
            // A class that took nothing keeps its mean, dmean and srmd2, and adds nothing to the
            // weighted sums.
            if (c > 0) {
                double sq = 0;
                for (int b = 0; b < nb; b++) {
                    const float m = float(sum[at(k, b)] / double(c));
                    dmean[at(k, b)] = m - mean[at(k, b)];
                    mean[at(k, b)] = m;
                    sq += double(dmean[at(k, b)]) * dmean[at(k, b)];
                }
                // RMS over bands of the mean change, in band units.
                srmd2[std::size_t(k)] = float(std::sqrt(sq / nb));
                const std::int64_t sPrev = samples[std::size_t(k)];
                // Example: 900 samples before and 1000 now give a ratio of 0.9. Equal counts give
                // 1.
                ratio = double(std::min(sPrev, c)) / double(std::max(sPrev, c));
            }
            rmsSum += double(c) * srmd2[std::size_t(k)];
            ratioSum += double(c) * ratio;
            cv = std::min(cv, ratio);
        }
        rms = total > 0 ? rmsSum / double(total) : 0.0;
        wcv = total > 0 ? ratioSum / double(total) : 0.0;
        int kept = 0;
        // Compacts kept classes downward in their current order, so the relative class numbers are
        // preserved.
        for (int k = 0; k < nc; k++) {
            if (removeEmpty && gathered[std::size_t(k)] == 0)
                continue;
            if (kept != k)
                moveClass(k, kept);
            // This pass's count becomes the reference for the next pass's ratios.
            samples[std::size_t(kept)] = gathered[std::size_t(k)];
            kept++;
        }
        nc = kept;
        resizeClasses();
        // Cleared after resizing, so the following pass starts from zero even when called outside
        // pass.
        std::fill(gathered.begin(), gathered.end(), 0);
        std::fill(sum.begin(), sum.end(), 0.0);
        rescale();
    }

    // Copies every per-class field except scaled, which rescale rebuilds.
    void moveClass(int from, int to)
    {
        for (int b = 0; b < nb; b++) {
            mean[at(to, b)] = mean[at(from, b)];
            dmean[at(to, b)] = dmean[at(from, b)];
            sum[at(to, b)] = sum[at(from, b)];
        }
        srmd2[std::size_t(to)] = srmd2[std::size_t(from)];
        samples[std::size_t(to)] = samples[std::size_t(from)];
        gathered[std::size_t(to)] = gathered[std::size_t(from)];
    }

    // Truncates every per-class array to nc classes after compaction.
    void resizeClasses()
    {
        mean.resize(at(nc, 0));
        scaled.resize(at(nc, 0));
        dmean.resize(at(nc, 0));
        sum.resize(at(nc, 0));
        srmd2.resize(std::size_t(nc));
        samples.resize(std::size_t(nc));
        gathered.resize(std::size_t(nc));
    }

    Feature features() const
    {
        // When creation fails, the empty feature is returned as it is, and the writes in pass and
        // run then report failure.
        Feature f = Feature::create(FeatureKind::Iso, set.bands, isoItemSize(nb), nc, kIsoPrivate);
        if (!f)
            return f;
        IsoInfo info(f.privateArea());
        info.setRms(rms);
        info.setDis(set.dis);
        // Counts above the 32-bit range are clamped to its maximum.
        info.setNSamples(std::int32_t(std::min<std::int64_t>(total, 0x7fffffff)));
        info.setNClasses(nc);
        info.setSource(set.source);
        for (int k = 0; k < nc; k++) {
            IsoItem c = f.iso(k);
            c.setSamples(std::int32_t(std::min<std::int64_t>(samples[std::size_t(k)], 0x7fffffff)));
            c.setSrmd2(srmd2[std::size_t(k)]);
            for (int b = 0; b < nb; b++) {
                c.setMean(b, mean[at(k, b)]);
                c.setDmean(b, dmean[at(k, b)]);
            }
        }
        return f;
    }

    // Mean, deviation, minimum and maximum of every band over the window.
    // Byte samples are counted in histograms, which gives the same sums
    // exactly and faster.
    bool windowStatistics()
    {
        const std::size_t B = std::size_t(nb);
        std::vector<double> s(B, 0.0), s2(B, 0.0);
        bandMin.assign(B, std::numeric_limits<double>::infinity());
        bandMax.assign(B, -std::numeric_limits<double>::infinity());
        const int pixel = in->def.pixel;
        // Byte-valued and palette data are tallied per value instead of summed pixel by pixel.
        const bool bytes = set.palette || pixel == PIXEL_BYTE || pixel == PIXEL_4BITS || pixel == PIXEL_1BIT;
        std::vector<std::int64_t> histogram(bytes ? B * 256 : 0, 0);
        BandRows rows(in, set.bands, set.ic, set.columns, 1, set.palette);
        for (int r = 0; r < set.rows; r++) {
            if (program::aborted(set.name))
                return false;
            rows.load(set.ir + r);
            for (std::size_t b = 0; b < B; b++) {
                const float *x = rows.band(int(b));
                if (bytes) {
                    std::int64_t *h = histogram.data() + b * 256;
                    for (int j = 0; j < set.columns; j++)
                        h[int(x[j]) & 255]++;
                    continue;
                }
                double a = 0, a2 = 0;
                float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                for (int j = 0; j < set.columns; j++) {
                    a += x[j];
                    a2 += double(x[j]) * x[j];
                    lo = std::min(lo, x[j]);
                    hi = std::max(hi, x[j]);
                }
                s[b] += a;
                s2[b] += a2;
                bandMin[b] = std::min(bandMin[b], double(lo));
                bandMax[b] = std::max(bandMax[b], double(hi));
            }
        }
        // Expands the histograms into the sums and the extremes of the byte bands.
        for (std::size_t b = 0; bytes && b < B; b++)
            for (int v = 0; v < 256; v++) {
                const double c = double(histogram[b * 256 + std::size_t(v)]);
                if (c == 0)
                    continue;
                s[b] += c * v;
                s2[b] += c * v * v;
                bandMin[b] = std::min(bandMin[b], double(v));
                bandMax[b] = std::max(bandMax[b], double(v));
            }
        const double n = double(set.rows) * set.columns;
        bandMean.assign(B, 0.0);
        bandStd.assign(B, 0.0);
        weight.assign(B, 0.0f);
        double totalVar = 0;
        for (std::size_t b = 0; b < B; b++) {
            bandMean[b] = s[b] / n;
            // Population variance from the sums, clamped at zero against rounding.
            const double var = std::max(0.0, s2[b] / n - bandMean[b] * bandMean[b]);
            bandStd[b] = std::sqrt(var);
            totalVar += var;
            // A constant band adds nothing to distances.
            weight[b] = bandStd[b] > 0 ? float(1.0 / bandStd[b]) : 0.0f;
            if (set.verbose)
                console::out(format(msg::kStdReport, int(b), bandStd[b]));
        }
        if (set.verbose)
            console::out(format(msg::kTotalStd, std::sqrt(totalVar)));
        return true;
    }

    // Seeds one class from the first pixel of the window. Its count is set to every pixel, then
    // grown through five passes at skip sk + 2 and three at sk + 1 with class creation on.
    bool startFirst()
    {
        console::out(msg::kInitFirst);
        BandRows first(in, set.bands, set.ic, 1, 1, set.palette);
        first.load(set.ir);
        addClass(first.data(), first.stride(), 0);
        samples[0] = std::int64_t(set.rows) * set.columns;
        for (int i = 0; i < 5; i++)
            if (!pass(set.sk + 2, true, false))
                return false;
        for (int i = 0; i < 3; i++)
            if (!pass(set.sk + 1, true, false))
                return false;
        return true;
    }

    // Every sk-th pixel of every sk-th row falls into a cell of bins of the
    // first bands; the cells, weighted by their pixels, are then clustered.
    bool startBinning()
    {
        console::out(msg::kInitBinning);
        // Example for k: with 7 or more bands, 9^7 = 4782969 fits 2^23 but 10^7 does not, so k =
        // 9. With 3 bands, k = 203, since 203^3 = 8365427 while 204^3 = 8489664.
        const int binned = std::min(nb, kBinnedBands);
        int k = 1;
        while (std::pow(double(k + 1), binned) <= kBinCells)
            k++;
        std::vector<double> lo(static_cast<std::size_t>(binned)), span(static_cast<std::size_t>(binned));
        for (int b = 0; b < binned; b++) {
            // Bins span mean ± 2.5 deviations, clipped to the band's observed range. Values
            // outside fall into the end bins through the clamp below.
            lo[std::size_t(b)] = std::max(bandMean[std::size_t(b)] - 2.5 * bandStd[std::size_t(b)],
                                          bandMin[std::size_t(b)]);
            const double hi = std::min(bandMean[std::size_t(b)] + 2.5 * bandStd[std::size_t(b)],
                                       bandMax[std::size_t(b)]);
            // A band with no spread gets a span of 1, so every value maps into one bin without
            // dividing by zero.
            span[std::size_t(b)] = hi > lo[std::size_t(b)] ? hi - lo[std::size_t(b)] : 1.0;
        }
        std::unordered_map<std::uint32_t, std::size_t> cells;
        std::vector<double> cellSum;
        std::vector<double> cellCount;
        const int s = set.sk;
        const int width = (set.columns + s - 1) / s;
        BandRows rows(in, set.bands, set.ic, width, s, set.palette);
        for (int row = 0; row < set.rows; row += s) {
            if (program::aborted(set.name))
                return false;
            rows.load(set.ir + row);
            for (int j = 0; j < width; j++) {
                std::uint32_t key = 0;
                bool finite = true;
                // Mixed-radix key in base k. The last binned band ends up most significant, and
                // once any binned value is not finite the key is no longer used.
                for (int b = binned - 1; b >= 0; b--) {
                    const double x = rows.band(b)[j];
                    finite = finite && std::isfinite(x);
                    const double t = finite ? (x - lo[std::size_t(b)]) / span[std::size_t(b)] * k : 0.0;
                    key = key * std::uint32_t(k) + std::uint32_t(std::clamp(int(std::floor(t)), 0, k - 1));
                }
                // Pixels with a non-finite binned band are left out; the other bands are not
                // checked.
                if (!finite)
                    continue;
                // The first pixel of a cell gives it the next index into cellCount, and room for
                // nb sums in cellSum.
                auto [it, fresh] = cells.try_emplace(key, cellCount.size());
                if (fresh) {
                    cellCount.push_back(0.0);
                    cellSum.resize(cellSum.size() + std::size_t(nb), 0.0);
                }
                for (int b = 0; b < nb; b++)
                    cellSum[it->second * std::size_t(nb) + std::size_t(b)] += rows.band(b)[j];
                cellCount[it->second] += 1.0;
            }
        }
        // The cells' means as weighted samples.
        const std::size_t cellsN = cellCount.size();
        std::vector<float> chunk(std::size_t(nb) * kChunk);
        double weights[kChunk];
        int cls[kChunk];
        // Each round reclusters all cell means weighted by their pixel counts, starting from no
        // classes in the first round. It stops early once the mean change falls to set.cv.
        for (int round = 1; round <= kBinningRounds; round++) {
            std::fill(gathered.begin(), gathered.end(), 0);
            std::fill(sum.begin(), sum.end(), 0.0);
            for (std::size_t e0 = 0; e0 < cellsN; e0 += kChunk) {
                const int n = int(std::min<std::size_t>(kChunk, cellsN - e0));
                for (int j = 0; j < n; j++) {
                    const std::size_t e = e0 + std::size_t(j);
                    for (int b = 0; b < nb; b++)
                        chunk[std::size_t(b) * kChunk + std::size_t(j)] =
                            float(cellSum[e * std::size_t(nb) + std::size_t(b)] / cellCount[e]);
                    weights[j] = cellCount[e];
                }
                fill(chunk.data(), kChunk, n);
                assign(chunk.data(), kChunk, n, true, weights, cls);
            }
            // Removes classes that took no cells this round.
            updateClasses(true);
            if (set.verbose)
                console::out(format(msg::kBinningReport, round, nc, rms, int(total)));
            if (rms <= set.cv)
                break;
        }
        return true;
    }

    // Classes from the pixel table: the most frequent vectors, or groups
    // of equal pixel counts in the order of the vectors' brightness.
    void startFromTable(bool popular)
    {
        const auto &t = *set.table;
        // Entry indices are sorted instead of the table itself.
        std::vector<std::uint32_t> order(t.count);
        std::iota(order.begin(), order.end(), 0u);
        std::vector<float> chunk(std::size_t(nb) * kChunk, 0.0f);
        auto vectorAt = [&](std::uint32_t e, int b) { return float(t.vector(e)[b]); };
        if (popular) {
            console::out(msg::kInitPopular);
            // Descending counts; the stable sort keeps the table order among equal counts.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return t.counts[a] > t.counts[b]; });
            // The first ncMax vectors become classes, each carrying its table count.
            for (std::uint32_t i = 0; i < t.count && nc < set.ncMax; i++) {
                for (int b = 0; b < nb; b++)
                    chunk[std::size_t(b) * kChunk] = vectorAt(order[i], b);
                addClass(chunk.data(), kChunk, 0);
                samples[std::size_t(nc - 1)] = t.counts[order[i]];
            }
            return;
        }
        console::out(msg::kInitEqual);
        // Brightness is the sum of the byte values over the bands.
        auto brightness = [&](std::uint32_t e) {
            int s = 0;
            for (int b = 0; b < nb; b++)
                s += t.vector(e)[b];
            return s;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return brightness(a) < brightness(b); });
        double all = 0;
        for (std::uint32_t e = 0; e < t.count; e++)
            all += t.counts[e];
        // Example: 1000 pixels and ncMax = 4 give a share of 250. Entries in brightness order are
        // pooled until their counts reach 250, and each group's count-weighted mean becomes a
        // class.
        const double share = all / set.ncMax;
        std::vector<double> s(std::size_t(nb), 0.0);
        double n = 0;
        for (std::uint32_t i = 0; i < t.count; i++) {
            const std::uint32_t e = order[i];
            for (int b = 0; b < nb; b++)
                s[std::size_t(b)] += double(t.counts[e]) * vectorAt(e, b);
            n += t.counts[e];
            // The last entry closes whatever group remains. Once ncMax classes exist, further
            // groups are not added.
            if ((n >= share || i + 1 == t.count) && n > 0 && nc < set.ncMax) {
                for (int b = 0; b < nb; b++)
                    chunk[std::size_t(b) * kChunk] = float(s[std::size_t(b)] / n);
                addClass(chunk.data(), kChunk, 0);
                samples[std::size_t(nc - 1)] = std::int64_t(n);
                std::fill(s.begin(), s.end(), 0.0);
                n = 0;
            }
        }
    }

    void startFromFeatures()
    {
        console::out(msg::kInitFeatures);
        const Feature &f = set.features;
        std::vector<float> chunk(std::size_t(nb) * kChunk, 0.0f);
        // Takes the classes of the given feature in order, up to ncMax, with their stored counts.
        for (int k = 0; k < f.itemCount() && nc < set.ncMax; k++) {
            IsoItem c = f.iso(k);
            for (int b = 0; b < nb; b++)
                chunk[std::size_t(b) * kChunk] = c.mean(b);
            addClass(chunk.data(), kChunk, 0);
            samples[std::size_t(nc - 1)] = c.samples();
        }
    }

    // Orders the classes by their means of the sort bands.
    void sortClasses()
    {
        std::vector<int> order(static_cast<std::size_t>(nc));
        std::iota(order.begin(), order.end(), 0);
        // Compares the classes band by band in the order of set.sortKeys. Classes equal on all
        // keys keep their current order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int key : set.sortKeys) {
                if (mean[at(a, key)] != mean[at(b, key)])
                    return mean[at(a, key)] < mean[at(b, key)];
            }
            return false;
        });
        // Moves class order[k] to position k for an array holding per values per class.
        auto permute = [&](auto &v, std::size_t per) {
            auto old = v;
            for (int k = 0; k < nc; k++)
                for (std::size_t i = 0; i < per; i++)
                    v[std::size_t(k) * per + i] = old[std::size_t(order[std::size_t(k)]) * per + i];
        };
        permute(mean, std::size_t(nb));
        permute(dmean, std::size_t(nb));
        permute(sum, std::size_t(nb));
        permute(srmd2, 1);
        permute(samples, 1);
        permute(gathered, 1);
        // Done before the final pass, so the written class numbers follow the sorted order.
        rescale();
    }
};

// Settings are moved into the state. run does all the work, and the accessors read the result.
Gisoc::Gisoc(RAMIMG *in, GisocSettings settings) : s_(std::make_unique<State>(in, std::move(settings))) {}

Gisoc::~Gisoc() = default;

Feature Gisoc::features() const
{
    return s_->features();
}

// Row-major nc x nb class means in band units. The contents change with every later pass.
const std::vector<float> &Gisoc::means() const
{
    return s_->mean;
}

int Gisoc::passes() const
{
    return s_->passes;
}

// Requires a non-empty window. The order is: statistics (for weights), default distances, seeding,
// iterations at skip sk, optional sort, final writing pass at skip 1, feature file.
bool Gisoc::run()
{
    State &s = *s_;
    GisocSettings &set = s.set;
    if (set.rows <= 0 || set.columns <= 0) {
        console::err(msg::kNoPixels);
        return false;
    }
    if (!s.windowStatistics())
        return false;
    // The negated test also replaces a NaN distance. Example: 4 bands and 16 classes give
    // sqrt(4/16) = 0.5, so quick becomes 0.1.
    if (!(set.dis > 0))
        set.dis = std::sqrt(double(s.nb) / set.ncMax);
    s.quick = float(0.2 * set.dis);
    if (set.verbose)
        console::out(format(msg::kStartReport, set.ncMax, s.nc, set.dis, s.nb));

    bool ok = true;
    switch (set.start) {
    case IsoStart::Features: s.startFromFeatures(); break;
    case IsoStart::Popular:
    case IsoStart::Equal: s.startFromTable(set.start == IsoStart::Popular); break;
    case IsoStart::Binning: ok = s.startBinning(); break;
    case IsoStart::First: ok = s.startFirst(); break;
    }
    if (!ok)
        return false;
    // Iterations: at least one pass, then while the means still move.
    for (int it = 0; it < set.nr; it++) {
        if (set.verbose)
            console::out(format(msg::kIterationReport, it + 1, 1));
        if (!s.pass(set.sk, true, false))
            return false;
        if (s.rms <= set.cv)
            break;
    }
    if (!set.sortKeys.empty())
        s.sortClasses();
    console::out(msg::kFinal);
    // Full resolution, no new classes, every class kept, and the class image written.
    if (!s.pass(1, false, true))
        return false;
    if (set.verbose)
        printFeature(s.features(), kInfoMean, -1, false);
    // The final pass is not counted as an iteration.
    console::out(format(msg::kTotalIterations, s.passes - 1));
    // The final write happens after the final pass, so the file carries that pass's counts and
    // mean changes.
    return s.features().write(set.featureFile);
}

}  // namespace quib::analysis
