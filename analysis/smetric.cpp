// rimage smetric: removal of systematic brightness patterns. Column and
// row stripes are measured over a sample area and pulled to the band's
// level; radial patterns are measured by distance from a centre;
// exponential fall-off from an edge or a corner follows a given model; and
// the histogram of one byte image is matched to another's.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "rimage/bands.h"
#include "rimage/messages.h"

namespace quib::analysis {

namespace {

using program::Failed;
using program::Succeeded;

enum class Operation { Columns, Rows, Both, Radial, Histogram, FallX, FallY, FallXY };

bool parseOperation(const char *word, Operation &op)
{
    static const struct {
        const char *name;
        Operation op;
    } kNames[] = {{"X", Operation::Columns},   {"Y", Operation::Rows},       {"XY", Operation::Both},
                  {"YX", Operation::Both},     {"R", Operation::Radial},     {"Z", Operation::Histogram},
                  {"EX", Operation::FallX},    {"EY", Operation::FallY},     {"EXY", Operation::FallXY},
                  {"EYX", Operation::FallXY}};
    for (const auto &n : kNames)
        if (word && std::strcmp(word, n.name) == 0) {
            op = n.op;
            return true;
        }
    return false;
}

// The parameters of the exponential fall-off: f(d) = a0 exp(-(d / r)^p).
struct FallOff {
    double power = 1.0, radius = 128, amplitude = 1.0, gain = 1.0, constant = 0.0;
};

bool parseFallOff(const char *text, FallOff &f)
{
    double v[5];
    const char *s = text;
    for (int i = 0; i < 5; i++) {
        char *end = nullptr;
        v[i] = std::strtod(s, &end);
        if (end == s || !std::isfinite(v[i]))
            return false;
        s = end;
        if (i < 4) {
            if (*s != ',')
                return false;
            s++;
        }
    }
    if (*s)
        return false;
    f = {v[0], v[1], v[2], v[3], v[4]};
    return true;
}

struct Settings {
    Operation op = Operation::Columns;
    bool multiplicative = false;
    double dark = 0;
    double low = -FLT_MAX, high = FLT_MAX;
    int window = 32;
    int sr = 0, nr = 0, sc = 0, nc = 0;  // the sample area, clipped
    FallOff fall;
};

// A start outside the image becomes 0; a count that is not positive or runs
// past the image ends the area at the image's edge.
void clipArea(int &start, int &count, int size)
{
    if (start < 0 || start >= size)
        start = 0;
    if (count <= 0 || count > size - start)
        count = size - start;
}

// A moving box of win values centred on each, the first and last value
// repeated beyond the ends.
std::vector<double> boxSmooth(const std::vector<double> &v, int win)
{
    const int n = int(v.size());
    if (win <= 1 || n == 0)
        return v;
    std::vector<double> prefix(v.size() + 1, 0.0);
    for (int i = 0; i < n; i++)
        prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + v[std::size_t(i)];
    std::vector<double> out(v.size());
    const int before = win / 2, after = win - 1 - before;
    for (int i = 0; i < n; i++) {
        const long lo = long(i) - before, hi = long(i) + after;
        const long a = std::max(lo, 0L), b = std::min(hi, long(n) - 1);
        double s = a <= b ? prefix[std::size_t(b) + 1] - prefix[std::size_t(a)] : 0.0;
        if (lo < 0)
            s += double(-lo) * v.front();
        if (hi > n - 1)
            s += double(hi - (n - 1)) * v.back();
        out[std::size_t(i)] = s;
    }
    return out;
}

// Sums and counts of the sampled values, one per column, row or radius.
struct Tally {
    std::vector<double> sum, count;
    explicit Tally(std::size_t n = 0) : sum(n, 0.0), count(n, 0.0) {}
    void add(std::size_t i, double v)
    {
        sum[i] += v;
        count[i] += 1;
    }
};

// The dark-corrected mean of every entry, smoothed over the window; false
// after reporting the first entry without samples.
bool levels(const Tally &t, const Settings &s, std::vector<double> &m, const char *empty, const char *where, int band)
{
    const std::vector<double> sum = boxSmooth(t.sum, s.window), count = boxSmooth(t.count, s.window);
    m.resize(sum.size());
    for (std::size_t i = 0; i < sum.size(); i++) {
        if (count[i] <= 0) {
            console::err(empty);
            console::err(format(where, band + 1, int(i)));
            return false;
        }
        m[i] = sum[i] / count[i] - s.dark;
        if (m[i] == 0)
            m[i] = 1e-32;
    }
    return true;
}

// Corrections from the levels: additive the difference from the mean
// level, multiplicative the ratio to it.
bool corrections(std::vector<double> &m, double mean, const Settings &s)
{
    if (s.multiplicative && mean == 0) {
        console::err(msg::kZeroMean);
        return false;
    }
    for (double &v : m)
        v = s.multiplicative ? v / mean : v - mean;
    return true;
}

double meanOf(const std::vector<double> &m)
{
    double sum = 0;
    for (double v : m)
        sum += v;
    return m.empty() ? 0 : sum / double(m.size());
}

bool sampled(double v, const Settings &s)
{
    return v >= s.low && v <= s.high;
}

// The table from input levels to the output levels whose cumulative share
// of pixels is nearest; shares, so that images of different sizes compare.
std::vector<std::uint8_t> matchTable(const std::vector<double> &hin, const std::vector<double> &hout)
{
    std::vector<double> cin(256), cout(256);
    double a = 0, b = 0;
    for (int v = 0; v < 256; v++) {
        cin[std::size_t(v)] = a += hin[std::size_t(v)];
        cout[std::size_t(v)] = b += hout[std::size_t(v)];
    }
    std::vector<std::uint8_t> table(256);
    for (int v = 0; v < 256; v++)
        table[std::size_t(v)] = std::uint8_t(v);
    if (a <= 0 || b <= 0)
        return table;
    for (int v = 0; v < 256; v++) {
        cin[std::size_t(v)] /= a;
        cout[std::size_t(v)] /= b;
    }
    int first = 0;
    while (hin[std::size_t(first)] == 0)
        first++;
    int complete = first;
    while (cin[std::size_t(complete)] < 1.0 && complete < 255)
        complete++;
    int o = 0;
    for (int v = first; v <= complete; v++) {
        // The cumulative shares rise, so the distance falls until they pass
        // the target and grows after; ties go to the lowest level.
        const double target = cin[std::size_t(v)];
        int best = o;
        double bestDistance = std::fabs(cout[std::size_t(o)] - target);
        for (int k = o + 1; k < 256; k++) {
            const double d = std::fabs(cout[std::size_t(k)] - target);
            if (d < bestDistance) {
                best = k;
                bestDistance = d;
            } else if (cout[std::size_t(k)] > target) {
                break;
            }
        }
        o = best;
        table[std::size_t(v)] = std::uint8_t(o);
    }
    // Levels the input does not have are spread linearly below its first
    // level and above its last.
    for (int v = 0; v < first; v++)
        table[std::size_t(v)] = std::uint8_t(std::lround(double(v) * table[std::size_t(first)] / first));
    const double top = table[std::size_t(complete)];
    for (int v = complete + 1; v < 256; v++)
        table[std::size_t(v)] = std::uint8_t(std::lround(top + (v - complete) * (255.0 - top) / (255 - complete)));
    return table;
}

// The correction of one band pair: what it takes off (additive) or divides
// by (multiplicative) at each column and row.
struct PairCorrection {
    std::vector<double> column, row;  // stripes
    std::vector<double> radial;       // by whole radius
    double xc = 0, yc = 0, base = 0;  // the centre; the radius of the first level
};

struct Run {
    Settings s;
    RAMIMG *in = nullptr, *out = nullptr;
    std::vector<BandPair> pairs;
    std::string name;

    int rows() const { return std::min(in->def.rows, out->def.rows); }
    int columns() const { return std::min(in->def.columns, out->def.columns); }

    double correct(double v, double c) const
    {
        return s.multiplicative ? (v - s.dark) / c + s.dark : v - c;
    }

    // The first pass: the stripe statistics of every pair.
    bool stripes(std::vector<PairCorrection> &pc, program::MeterSteps &meter) const
    {
        const bool byColumn = s.op == Operation::Columns || s.op == Operation::Both;
        const bool byRow = s.op == Operation::Rows || s.op == Operation::Both;
        const int R = in->def.rows, C = in->def.columns;
        std::vector<Tally> cols(pairs.size(), Tally(byColumn ? std::size_t(C) : 0));
        std::vector<Tally> rws(pairs.size(), Tally(byRow ? std::size_t(R) : 0));
        std::vector<float> line(static_cast<std::size_t>(C));
        for (int i = 0; i < R; i++) {
            if (program::aborted(name))
                return false;
            const bool inRows = byColumn && i >= s.sr && i < s.sr + s.nr;
            if (inRows || byRow)
                for (std::size_t k = 0; k < pairs.size(); k++) {
                    ramimg::readFloatSpan(in, i, 0, C, pairs[k].in, line.data(), false);
                    if (inRows)
                        for (int j = 0; j < C; j++)
                            if (sampled(line[std::size_t(j)], s))
                                cols[k].add(std::size_t(j), line[std::size_t(j)]);
                    if (byRow)
                        for (int j = s.sc; j < s.sc + s.nc; j++)
                            if (sampled(line[std::size_t(j)], s))
                                rws[k].add(std::size_t(i), line[std::size_t(j)]);
                }
            meter.line(i, 2 * R);
        }
        pc.assign(pairs.size(), {});
        for (std::size_t k = 0; k < pairs.size(); k++) {
            if (byColumn && !(levels(cols[k], s, pc[k].column, msg::kXStatsEmpty, msg::kXStatsWhere, pairs[k].in) &&
                              corrections(pc[k].column, meanOf(pc[k].column), s)))
                return false;
            if (byRow && !(levels(rws[k], s, pc[k].row, msg::kYStatsEmpty, msg::kYStatsWhere, pairs[k].in) &&
                           corrections(pc[k].row, meanOf(pc[k].row), s)))
                return false;
        }
        return true;
    }

    // The first pass of the radial operation: the level at every whole
    // distance from the centre within the sector of angles.
    bool radial(std::vector<PairCorrection> &pc, double xc, double yc, double start, double end,
                program::MeterSteps &meter) const
    {
        const int R = in->def.rows, C = in->def.columns;
        // Whole radii from the image's nearest point to its farthest, so
        // that a centre far outside costs no more than one inside.
        const double far = std::max({std::hypot(xc, yc), std::hypot(C - 1 - xc, yc), std::hypot(xc, R - 1 - yc),
                                     std::hypot(C - 1 - xc, R - 1 - yc)});
        const double near = std::hypot(xc - std::clamp(xc, 0.0, C - 1.0), yc - std::clamp(yc, 0.0, R - 1.0));
        const double base = std::floor(near);
        const std::size_t bins = std::size_t(std::ceil(far) - base) + 2;
        const bool wholeCircle = end - start >= 360.0;
        std::vector<Tally> tally(pairs.size(), Tally(bins));
        std::vector<double> total(pairs.size(), 0.0), count(pairs.size(), 0.0);
        std::vector<float> line(static_cast<std::size_t>(C));
        for (int i = 0; i < R; i++) {
            if (program::aborted(name))
                return false;
            for (std::size_t k = 0; k < pairs.size(); k++) {
                ramimg::readFloatSpan(in, i, 0, C, pairs[k].in, line.data(), false);
                for (int j = 0; j < C; j++) {
                    const double v = line[std::size_t(j)];
                    if (!sampled(v, s) || !(wholeCircle || inSector(j - xc, yc - i, start, end)))
                        continue;
                    tally[k].add(std::size_t(std::lround(std::hypot(j - xc, i - yc) - base)), v);
                    total[k] += v;
                    count[k] += 1;
                }
            }
            meter.line(i, 2 * R);
        }
        pc.assign(pairs.size(), {});
        for (std::size_t k = 0; k < pairs.size(); k++) {
            if (count[k] == 0) {
                console::err(msg::kRStatsEmpty);
                return false;
            }
            std::vector<double> sum = boxSmooth(tally[k].sum, s.window), n = boxSmooth(tally[k].count, s.window);
            std::vector<double> &m = pc[k].radial;
            m.assign(bins, 0.0);
            // Radii without samples take the level of the nearest radius
            // that has some (the inner one when two are as near).
            std::vector<std::size_t> below(bins), above(bins);
            for (std::size_t b = 0, last = bins; b < bins; b++)
                below[b] = last = n[b] > 0 ? b : last;
            for (std::size_t b = bins, next = bins; b-- > 0;)
                above[b] = next = n[b] > 0 ? b : next;
            for (std::size_t b = 0; b < bins; b++) {
                std::size_t from = below[b];
                if (from == bins || (above[b] != bins && above[b] - b < b - from))
                    from = above[b];
                m[b] = sum[from] / n[from] - s.dark;
                if (m[b] == 0)
                    m[b] = 1e-32;
            }
            if (!corrections(m, total[k] / count[k] - s.dark, s))
                return false;
            pc[k].xc = xc;
            pc[k].yc = yc;
            pc[k].base = base;
        }
        return true;
    }

    // Angles counter-clockwise from the column axis, rows growing
    // downwards; a sector whose start exceeds its end wraps through 0.
    static bool inSector(double x, double y, double start, double end)
    {
        double a = std::atan2(y, x) * 180.0 / 3.14159265358979323846;
        if (a < 0)
            a += 360.0;
        return start <= end ? a >= start && a <= end : a >= start || a <= end;
    }

    // The second pass: every row of the output from the input and the
    // corrections.
    bool apply(const std::vector<PairCorrection> &pc, program::MeterSteps &meter, int done, int steps) const
    {
        const int R = rows(), C = columns();
        std::vector<float> line(std::size_t(std::max(C, 1)));
        std::vector<double> fx, fy;
        fallOffTerms(C, R, fx, fy);
        for (int i = 0; i < R; i++) {
            if (program::aborted(name))
                return false;
            for (std::size_t k = 0; k < pairs.size(); k++) {
                ramimg::readFloatSpan(in, i, 0, C, pairs[k].in, line.data(), false);
                const PairCorrection &p = pc[k];
                for (int j = 0; j < C; j++) {
                    float &v = line[std::size_t(j)];
                    v = float(correctedValue(v, p, fx, fy, i, j));
                }
                ramimg::storeFloatSpan(out, i, 0, C, pairs[k].out, line.data());
            }
            meter.line(done + i, steps);
        }
        return true;
    }

    double correctedValue(double v, const PairCorrection &p, const std::vector<double> &fx,
                          const std::vector<double> &fy, int i, int j) const
    {
        switch (s.op) {
        case Operation::Columns: return correct(v, p.column[std::size_t(j)]);
        case Operation::Rows: return correct(v, p.row[std::size_t(i)]);
        case Operation::Both:
            return s.multiplicative ? correct(v, p.column[std::size_t(j)] * p.row[std::size_t(i)])
                                    : correct(v, p.column[std::size_t(j)] + p.row[std::size_t(i)]);
        case Operation::Radial: {
            const double d = std::hypot(j - p.xc, i - p.yc) - p.base;
            const std::size_t b = std::min(std::size_t(d), p.radial.size() - 2);
            const double t = d - double(b);
            return correct(v, p.radial[b] * (1 - t) + p.radial[b + 1] * t);
        }
        default: {
            // The fall-off from the first column, the first row or the
            // corner between them.
            const double f = s.fall.amplitude * (s.op == Operation::FallX   ? fx[std::size_t(j)]
                                                 : s.op == Operation::FallY ? fy[std::size_t(i)]
                                                                            : fx[std::size_t(j)] * fy[std::size_t(i)]);
            if (s.multiplicative)
                return s.fall.gain * (v - s.dark) / (1 + f) + s.dark + s.fall.constant;
            return s.fall.gain * (v - f) + s.fall.constant;
        }
        }
    }

    // exp(-(d / r)^p) for every column and row distance.
    void fallOffTerms(int C, int R, std::vector<double> &fx, std::vector<double> &fy) const
    {
        if (s.op != Operation::FallX && s.op != Operation::FallY && s.op != Operation::FallXY)
            return;
        auto term = [&](int d) { return std::exp(-std::pow(d / s.fall.radius, s.fall.power)); };
        fx.resize(std::size_t(C));
        fy.resize(std::size_t(R));
        for (int j = 0; j < C; j++)
            fx[std::size_t(j)] = term(j);
        for (int i = 0; i < R; i++)
            fy[std::size_t(i)] = term(i);
    }

    // Histogram matching: the input's values mapped so that its cumulative
    // histogram follows the output band's, written into the output band.
    bool histogram(program::MeterSteps &meter) const
    {
        const int R = rows(), C = columns();
        std::vector<std::uint8_t> line(std::size_t(std::max({in->def.columns, out->def.columns, 1})));
        for (const BandPair &p : pairs) {
            if (program::aborted(name))
                return false;
            const std::vector<std::uint8_t> table = matchTable(histogramOf(in, p.in, line), histogramOf(out, p.out, line));
            for (int i = 0; i < R; i++) {
                ramimg::readByteSpan(in, i, 0, C, p.in, line.data(), false);
                for (int j = 0; j < C; j++)
                    line[std::size_t(j)] = table[line[std::size_t(j)]];
                ramimg::storeByteSpan(out, i, 0, C, p.out, line.data());
            }
        }
        meter.line(0, 1);
        return true;
    }

    static std::vector<double> histogramOf(RAMIMG *img, int band, std::vector<std::uint8_t> &line)
    {
        std::vector<double> h(256, 0.0);
        for (int i = 0; i < img->def.rows; i++) {
            ramimg::readByteSpan(img, i, 0, img->def.columns, band, line.data(), false);
            for (int j = 0; j < img->def.columns; j++)
                h[line[std::size_t(j)]] += 1;
        }
        return h;
    }
};

Outcome smetric(const std::string &name, int argc, const char *const *argv)
{
    program::Options opt{"-in", "-out", "-o", "-sr", "-nr", "-sc", "-nc", "-l",
                         "-h",  "-m",   "-dark", "-p", "-b",  "-w"};
    if (int unknown = opt.parse(argc, argv))
        return program::unknownParameters(unknown);
    if (!program::requireOptions(opt, {{"-in", msg::kMetricInputMissing}, {"-out", quib::msg::kOutputMissing}}))
        return Failed;
    Settings s;
    if (!parseOperation(opt.get("-o"), s.op)) {
        console::err(msg::kUnknownOption);
        return Failed;
    }
    if (const char *m = opt.get("-m")) {
        if (std::strcmp(m, "MULTI") == 0) {
            s.multiplicative = true;
        } else if (std::strcmp(m, "ADD") != 0) {
            console::err(msg::kUnknownModel);
            return Failed;
        }
    }
    if (opt.has("-p")) {
        if (!parseFallOff(opt.get("-p"), s.fall)) {
            console::err(msg::kParSyntax);
            return Failed;
        }
        if (s.fall.amplitude < 0) {
            console::err(msg::kNegativeAmplitude);
            return Failed;
        }
        if (s.fall.gain < 0) {
            console::err(msg::kNegativeGain);
            return Failed;
        }
        if (!(s.fall.radius > 0)) {
            console::err(msg::kRadius);
            return Failed;
        }
    }
    s.dark = opt.real("-dark", 0.0);
    s.low = opt.real("-l", -FLT_MAX);
    s.high = opt.real("-h", FLT_MAX);
    s.window = std::max(1, opt.integer("-w", 32));

    program::ImageHandle in = program::openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kOpenColon, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &id = in->def;
    // Histogram matching needs the output band it matches to.
    if (s.op == Operation::Histogram && !program::OutputImage::exists(opt.get("-out"))) {
        console::err(format(quib::msg::kOpenFailed, opt.get("-out")));
        return Failed;
    }
    program::OutputImage out;
    std::vector<BandPair> pairs;
    const IMAGEDEF like =
        program::outputDescription(id, opt.get("-out"), program::newOutputLayout(id.imgid), id.pixel);
    if (!program::pairedOutput(out, opt.get("-out"), like, opt.get("-b"), id.nbands, pairs, quib::msg::kOpenFailed,
                               msg::kCreate))
        return Failed;
    if (s.op == Operation::Histogram && (id.pixel != PIXEL_BYTE || out->def.pixel != PIXEL_BYTE)) {
        console::err(msg::kBytePixels);
        return Failed;
    }

    Run run{s, in.get(), out.get(), pairs, name};
    program::MeterSteps meter(name);
    std::vector<PairCorrection> pc(pairs.size());
    bool ok = true;
    switch (s.op) {
    case Operation::Histogram: ok = run.histogram(meter); break;
    case Operation::Radial: {
        // The centre is at -sc, -sr (the image's middle by default); -nc and
        // -nr are the start and end angles of the sampled sector.
        const double xc = opt.real("-sc", (id.columns - 1) / 2.0), yc = opt.real("-sr", (id.rows - 1) / 2.0);
        if (!std::isfinite(xc) || !std::isfinite(yc) || std::fabs(xc) > 1e9 || std::fabs(yc) > 1e9) {
            console::err(msg::kRadialCentre);
            return Failed;
        }
        ok = run.radial(pc, xc, yc, opt.real("-nc", 0.0), opt.real("-nr", 360.0), meter) &&
             run.apply(pc, meter, id.rows, 2 * id.rows);
        break;
    }
    case Operation::FallX:
    case Operation::FallY:
    case Operation::FallXY: ok = run.apply(pc, meter, 0, run.rows()); break;
    default:
        run.s.sr = opt.integer("-sr", 0);
        run.s.nr = opt.integer("-nr", 0);
        run.s.sc = opt.integer("-sc", 0);
        run.s.nc = opt.integer("-nc", 0);
        clipArea(run.s.sr, run.s.nr, id.rows);
        clipArea(run.s.sc, run.s.nc, id.columns);
        ok = run.stripes(pc, meter) && run.apply(pc, meter, id.rows, 2 * id.rows);
    }
    if (!ok)
        return Failed;
    meter.done();
    out.keep();
    return Succeeded;
}

}  // namespace

Outcome runSmetric(const std::string &name, int argc, const char *const *argv)
{
    return program::failOnAllocation(msg::kMalloc, [&] { return smetric(name, argc, argv); });
}

}  // namespace quib::analysis
