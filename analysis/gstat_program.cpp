// rimage gstat: the statistic of a window of an image (optionally of the
// pixels under one mask value) pooled into a named entry of a statistics
// file.
#include <algorithm>
#include <ctime>

#include "analysis/bandrows.h"
#include "analysis/feature.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "analysis/statistics.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/fileio.h"
#include "rimage/bands.h"

namespace quib::analysis {

namespace {

// Samples are summed in batches of this many before they are folded into
// the running averages, so that the sums stay exact.
constexpr std::int64_t kBatch = 16384;

// The local date and time as the 24 characters of the calendar text.
std::string calendarNow()
{
    // ctime_r writes the calendar text followed by a newline into buf, which is larger than the 26
    // bytes it needs. The trailing newline is stripped, and an empty string is returned if ctime_r
    // fails.
    std::time_t now = std::time(nullptr);
    char buf[64] = {};
    if (!ctime_r(&now, buf))
        return {};
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

}  // namespace

// Samples are collected over the window, optionally masked, and summed in batches into running
// moments. The result is then pooled into the named entry of a new or existing statistics file.
Outcome runGstat(const std::string &name, int argc, const char *const *argv)
{
    using namespace program;
    Options opt{"-in", "-out", "-mask", "-stat", "-sr", "-sc", "-r", "-c", "-b", "-dx", "-dy", "-maskid"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kImageFileMissing},
                              {"-out", msg::kOutputStatMissing},
                              {"-stat", msg::kStatNameMissing}}))
        return Failed;
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kOpenDot, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &d = in->def;
    ImageHandle mask;
    if (opt.has("-mask")) {
        mask = openImage(opt.get("-mask"));
        if (!mask) {
            console::err(format(msg::kOpenDot, opt.get("-mask")));
            return Failed;
        }
        // Only band 0 of the mask is read, and the mask must match the input's size.
        if (mask->def.rows != d.rows || mask->def.columns != d.columns) {
            console::err(msg::kMaskSize);
            return Failed;
        }
    }
    const int sr = opt.integer("-sr", 0), sc = opt.integer("-sc", 0);
    if (sr < 0 || sr >= d.rows) {
        console::err(msg::kGstatStartRow);
        return Failed;
    }
    if (sc < 0 || sc >= d.columns) {
        console::err(msg::kGstatStartColumn);
        return Failed;
    }
    // A -r or -c larger than what remains from the start position is cut to the remainder.
    const int rows = std::min(opt.integer("-r", d.rows), d.rows - sr);
    const int columns = std::min(opt.integer("-c", d.columns), d.columns - sc);
    // Steps below 1 become 1 rather than failing.
    const int dx = std::max(opt.integer("-dx", 1), 1), dy = std::max(opt.integer("-dy", 1), 1);
    // Mask samples are compared with this value for exact float equality.
    const float maskid = float(opt.integer("-maskid", 1));

    // An existing file gives the bands; it must be a statistics file, never
    // one to be overwritten.
    const std::string file = opt.get("-out");
    Feature stats;
    std::vector<int> bands;
    // An existing file's bands override -b completely; a band beyond the input's count fails the
    // run.
    if (ramimg::fileExists(file)) {
        stats = Feature::read(file, FeatureKind::Stats);
        if (!stats) {
            console::err(format(msg::kFailGetFeature, file.c_str()));
            return Failed;
        }
        bands = stats.bands();
        for (int b : bands)
            if (b >= d.nbands) {
                console::err(format(msg::kFeatureBands, b + 1, file.c_str()));
                return Failed;
            }
    } else {
        std::vector<BandPair> pairs;
        if (!readBandSelection(opt.get("-b"), d.nbands, d.nbands, pairs))
            return Failed;
        for (const BandPair &p : pairs)
            bands.push_back(p.in);
    }
    const int nb = int(bands.size());

    // Ceiling division counts the sampled positions: 10 columns with step 3 take 0, 3, 6 and 9,
    // giving 4.
    const int width = columns > 0 ? (columns + dx - 1) / dx : 0;
    const int lines = rows > 0 ? (rows + dy - 1) / dy : 0;
    BandRows data(in.get(), bands, sc, width, dx);
    // Without a mask, this reader is built over the input with width 0 and is never loaded.
    BandRows maskRow(mask ? mask.get() : in.get(), {0}, sc, mask ? width : 0, dx);
    SampleSums sums(nb);
    RunningMoments moments(nb);
    std::vector<float> x(static_cast<std::size_t>(nb));
    MeterSteps meter("zoreve");
    for (int i = 0; i < lines; i++) {
        if (aborted(name)) {
            meterReset();
            return Failed;
        }
        const int row = sr + i * dy;
        if (mask) {
            maskRow.load(row);
            const float *m = maskRow.band(0);
            // A row holding no mask value is skipped before its bands are read.
            if (std::find(m, m + width, maskid) == m + width) {
                meter.line(i, lines);
                continue;
            }
        }
        data.load(row);
        for (int j = 0; j < width; j++) {
            if (mask && maskRow.band(0)[j] != maskid)
                continue;
            for (int b = 0; b < nb; b++)
                x[std::size_t(b)] = data.band(b)[j];
            sums.add(x.data());
            // Folding once the batch passes kBatch samples keeps the sums within the range where
            // they stay exact.
            if (sums.count() > kBatch)
                moments.fold(sums);
        }
        meter.line(i, lines);
    }
    // This final fold takes in the samples left over since the last batch.
    moments.fold(sums);
    meter.done();
    meterReset();
    // An empty window, or one fully masked out, fails before the file is touched.
    if (moments.count() == 0) {
        console::err(format(msg::kNoSamples, opt.get("-stat")));
        return Failed;
    }
    moments.centre();

    // A matching name pools into that entry. A new name appends an item whose id is its index.
    // Without a file, a one-item file is made that records the source image and a note.
    int k = stats ? stats.findStat(opt.get("-stat")) : -1;
    if (!stats) {
        stats = Feature::create(FeatureKind::Stats, bands, statItemSize(nb), 1, kStatsPrivate);
        if (!stats)
            return Failed;
        StatsInfo info(stats.privateArea());
        info.setSource(d.file);
        info.setNote(msg::kCreatedByGstat);
        k = 0;
    } else if (k < 0) {
        if (!stats.addItem())
            return Failed;
        k = stats.itemCount() - 1;
        stats.stat(k).setId(k);
    }
    StatItem item = stats.stat(k);
    item.setName(opt.get("-stat"));
    // The note is replaced on every run with the current time.
    item.setNote(calendarNow());
    pooledMerge(item, moments.count(), moments.mean().data(), moments.cross().data());
    return stats.write(file) ? Succeeded : Failed;
}

}  // namespace quib::analysis
