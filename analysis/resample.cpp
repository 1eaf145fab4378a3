// rimage resample: every pixel of an existing georeferenced image filled
// from another by map coordinates, with the nearest input pixel, a bilinear
// blend or the area-weighted mean of the input cells it covers.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "analysis/rowwindow.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "rimage/bands.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

enum class Method { NN = 1, BI = 2, AVG = 3 };

// One band pair: the band read from the input (-1 the colour indices) and
// the band written.
struct Pair {
    int in;
    int out;
};

// Where output column j (or row i) falls on the input: position p in input
// samples, its nearest sample, and for the blend the sample below p and the
// fraction beyond it.
struct Axis {
    std::vector<int> nearest;  // -1 outside the input
    std::vector<int> base;
    std::vector<float> frac;
    int lo = 0, hi = -1;       // samples the inside positions touch

    // p(k) = (start + k * step - origin) / spacing, with sign -1 for rows
    // (map y falls as rows grow).
    Axis(int n, int size, double start, double step, double origin, double spacing, double sign)
        : nearest(std::size_t(n)), base(std::size_t(n)), frac(std::size_t(n))
    {
        lo = size;
        for (int k = 0; k < n; k++) {
            const double map = start + sign * k * step;
            const double p = sign * (map - origin) / spacing;
            const double r = std::round(p);  // halves away from zero
            const bool inside = r >= 0 && r < size;
            nearest[std::size_t(k)] = inside ? int(r) : -1;
            const float pf = float(p);
            const float b = std::floor(pf);
            base[std::size_t(k)] = inside ? int(b) : 0;
            frac[std::size_t(k)] = pf - b;
            if (inside) {
                lo = std::min(lo, std::max(int(b), 0));
                hi = std::max(hi, std::min(int(b) + 1, size - 1));
            }
        }
    }
};

// The input cells an output cell covers along one axis with their weights
// (overlap length over the output spacing); cells outside the input are
// left out and whether the cover reaches beyond the input remembered.
struct Cover {
    struct Cell {
        int index;
        float weight;
    };
    std::vector<std::vector<Cell>> cells;
    std::vector<float> inside;   // summed weight of the cells inside
    std::vector<char> clipped;   // part of the cover lies outside
    int lo = 0, hi = -1;

    // Output cell k spans [a, a + outStep] in input-axis units where
    // a = (start + sign * k * outStep - origin) * sign; input cell c spans
    // [c * inStep, (c + 1) * inStep].
    Cover(int n, int size, double start, double outStep, double origin, double inStep, double sign)
        : cells(std::size_t(n)), inside(std::size_t(n), 0.0f), clipped(std::size_t(n), 0)
    {
        lo = size;
        for (int k = 0; k < n; k++) {
            const double a = sign * (start + sign * k * outStep - origin);
            const double b = a + outStep;
            clipped[std::size_t(k)] = a < 0 || b > size * inStep;
            // Only the cells inside are visited, however far the cover
            // reaches beyond the input.
            const double c0 = std::max(std::floor(a / inStep), 0.0);
            const double c1 = std::min(std::floor(b / inStep), double(size - 1));
            for (double cd = c0; cd <= c1; cd++) {
                const int c = int(cd);
                const double overlap = std::min(b, double(c + 1) * inStep) - std::max(a, double(c) * inStep);
                const float w = float(overlap) / float(outStep);
                if (!(w > 0.0f))
                    continue;
                cells[std::size_t(k)].push_back({c, w});
                inside[std::size_t(k)] += w;
                lo = std::min(lo, int(c));
                hi = std::max(hi, int(c));
            }
        }
    }
};

class Resampler {
public:
    Resampler(RAMIMG *in, RAMIMG *out, Method method, std::vector<Pair> pairs)
        : in_(in), out_(out), method_(method), pairs_(std::move(pairs)),
          columns_(out->def.columns), line_(std::size_t(columns_))
    {
    }

    // Output row i of every pair.
    void row(int i)
    {
        switch (method_) {
        case Method::NN: nearestRow(i); break;
        case Method::BI: blendRow(i); break;
        case Method::AVG: averageRow(i); break;
        }
    }

    void prepare()
    {
        const IMAGEDEF &id = in_->def, &od = out_->def;
        if (method_ == Method::AVG) {
            xs_ = std::make_unique<Cover>(od.columns, id.columns, od.x0, od.dx, id.x0, id.dx, 1.0);
            ys_ = std::make_unique<Cover>(od.rows, id.rows, od.y0, od.dy, id.y0, id.dy, -1.0);
            input_.resize(std::size_t(std::max(xs_->hi - xs_->lo + 1, 0)));
            return;
        }
        xa_ = std::make_unique<Axis>(od.columns, id.columns, od.x0, od.dx, id.x0, id.dx, 1.0);
        ya_ = std::make_unique<Axis>(od.rows, id.rows, od.y0, od.dy, id.y0, id.dy, -1.0);
        const int x0 = std::max(xa_->lo, 0), width = std::max(xa_->hi - xa_->lo + 1, 0);
        for (const Pair &p : pairs_) {
            RowWindow::Shape s;
            s.x0 = x0;
            s.width = width;
            s.below = method_ == Method::BI ? 1 : 0;
            s.padLeft = s.padRight = 1;
            s.border = Border::Replicate;
            s.palette = in_->def.nindices >= 1;
            windows_.push_back(std::make_unique<RowWindow>(in_, p.in, s));
        }
    }

private:
    void nearestRow(int i)
    {
        const int r = ya_->nearest[std::size_t(i)];
        const int x0 = std::max(xa_->lo, 0);
        for (std::size_t k = 0; k < pairs_.size(); k++) {
            if (r < 0) {
                std::fill(line_.begin(), line_.end(), 0.0f);
            } else {
                windows_[k]->moveTo(r);
                const float *src = windows_[k]->row(0) - x0;
                for (int j = 0; j < columns_; j++) {
                    const int c = xa_->nearest[std::size_t(j)];
                    line_[std::size_t(j)] = c < 0 ? 0.0f : src[c];
                }
            }
            ramimg::storeFloatSpan(out_, i, 0, columns_, pairs_[k].out, line_.data());
        }
    }

    // Beyond the first and last input samples the edge repeats, which
    // leaves out what lies outside as the weights would.
    void blendRow(int i)
    {
        const bool rowInside = ya_->nearest[std::size_t(i)] >= 0;
        const int r0 = ya_->base[std::size_t(i)];
        const float fv = ya_->frac[std::size_t(i)];
        const int x0 = std::max(xa_->lo, 0);
        for (std::size_t k = 0; k < pairs_.size(); k++) {
            if (!rowInside) {
                std::fill(line_.begin(), line_.end(), 0.0f);
            } else {
                windows_[k]->moveTo(r0);
                const float *a = windows_[k]->row(0) - x0, *b = windows_[k]->row(1) - x0;
                for (int j = 0; j < columns_; j++) {
                    if (xa_->nearest[std::size_t(j)] < 0) {
                        line_[std::size_t(j)] = 0.0f;
                        continue;
                    }
                    const int c0 = xa_->base[std::size_t(j)];
                    const float fu = xa_->frac[std::size_t(j)];
                    line_[std::size_t(j)] = (1 - fu) * (1 - fv) * a[c0] + fu * (1 - fv) * a[c0 + 1] +
                                            (1 - fu) * fv * b[c0] + fu * fv * b[c0 + 1];
                }
            }
            ramimg::storeFloatSpan(out_, i, 0, columns_, pairs_[k].out, line_.data());
        }
    }

    // The sum over the covered cells of value x horizontal weight x
    // vertical weight; an output cell partly beyond the input is the mean
    // over the part inside.
    void averageRow(int i)
    {
        const Cover &xs = *xs_, &ys = *ys_;
        const auto &rows = ys.cells[std::size_t(i)];
        const bool palette = in_->def.nindices >= 1;
        for (const Pair &p : pairs_) {
            std::fill(line_.begin(), line_.end(), 0.0f);
            for (const Cover::Cell &rc : rows) {
                if (xs.hi < xs.lo)
                    break;  // no output cell meets an input column
                ramimg::readFloatSpan(in_, rc.index, xs.lo, xs.hi - xs.lo + 1, p.in, input_.data(), palette);
                const float *src = input_.data() - xs.lo;
                for (int j = 0; j < columns_; j++) {
                    float sum = line_[std::size_t(j)];
                    for (const Cover::Cell &cc : xs.cells[std::size_t(j)])
                        sum += src[cc.index] * cc.weight * rc.weight;
                    line_[std::size_t(j)] = sum;
                }
            }
            for (int j = 0; j < columns_; j++)
                if (xs.clipped[std::size_t(j)] || ys.clipped[std::size_t(i)]) {
                    const float w = xs.inside[std::size_t(j)] * ys.inside[std::size_t(i)];
                    line_[std::size_t(j)] = w > 0.0f ? line_[std::size_t(j)] / w : 0.0f;
                }
            ramimg::storeFloatSpan(out_, i, 0, columns_, p.out, line_.data());
        }
    }

    RAMIMG *in_, *out_;
    Method method_;
    std::vector<Pair> pairs_;
    int columns_;
    std::vector<float> line_, input_;
    std::unique_ptr<Axis> xa_, ya_;
    std::unique_ptr<Cover> xs_, ys_;
    std::vector<std::unique_ptr<RowWindow>> windows_;
};

// The band pairs: from -b (each band inside its side, a palette image
// counting red, green and blue), or the defaults of the two images.
bool bandPairs(const char *text, const IMAGEDEF &id, const IMAGEDEF &od, std::vector<Pair> &pairs)
{
    const bool inPalette = id.nindices >= 1, outPalette = od.nindices >= 1;
    std::vector<BandPair> sel;
    if (text) {
        const int inCount = inPalette ? 3 : id.nbands, outCount = outPalette ? 3 : od.nbands;
        bool ok = parseBandSelection(text, sel);
        for (const BandPair &p : sel)
            ok = ok && p.in < inCount && p.out < outCount;
        if (!ok) {
            console::err(msg::kInvalidBandSpecification);
            return false;
        }
    } else if (!inPalette) {
        for (int b = 0; b < std::min({id.nbands, od.nbands, kMaxBandPairs}); b++)
            sel.push_back({b, b});
    } else if (outPalette) {
        sel.push_back({0, 0});
    } else {
        for (int b = 0; b < std::min(3, od.nbands); b++)
            sel.push_back({b, b});
    }
    // Between two palette images the indices themselves travel.
    for (const BandPair &p : sel)
        pairs.push_back({inPalette && outPalette ? -1 : p.in, p.out});
    return true;
}

Outcome resample(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-b", "-rsp", "-u"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    Method method = Method::AVG;
    if (const char *w = opt.get("-rsp")) {
        const int k = keywordIndex(w, {"NN", "BI", "AVG"});
        if (k < 0) {
            console::err(msg::kUnknownResample);
            return Failed;
        }
        method = Method(k + 1);
    }
    const bool update = !opt.has("-u") || opt.integer("-u", 0) != 0;
    if (!requireOptions(opt, {{"-in", msg::kMissingInputFile}, {"-out", msg::kMissingOutputFile}}))
        return Failed;
    ImageHandle in = openReported(opt.get("-in"));
    if (!in)
        return Failed;
    ImageHandle out = openReported(opt.get("-out"));
    if (!out)
        return Failed;
    const IMAGEDEF &id = in->def, &od = out->def;
    if (id.mapid != od.mapid) {
        console::err(msg::kMapidMismatch);
        return Failed;
    }
    if (od.nindices >= 1 && id.nindices >= 1 && method != Method::NN) {
        console::err(msg::kIndexOutput);
        return Failed;
    }
    if (!(id.dx > 0 && id.dy > 0 && od.dx > 0 && od.dy > 0)) {
        console::err(msg::kNoGeoreference);
        return Failed;
    }
    std::vector<Pair> pairs;
    if (!bandPairs(opt.get("-b"), id, od, pairs))
        return Failed;
    Resampler resampler(in.get(), out.get(), method, pairs);
    resampler.prepare();
    MeterSteps meter("Rimage resample");
    for (int i = 0; i < od.rows; i++) {
        if (aborted(name))
            return Failed;
        resampler.row(i);
        if (meter.line(i, od.rows) && update)
            quib_updateClient(out.get(), -1, 2);
    }
    meter.done();
    if (update) {
        std::vector<int> written;
        for (const Pair &p : pairs)
            written.push_back(p.out);
        ramimg::resetStatistics(out.get(), written);
        quib_updateClient(out.get(), -1, 2);
    }
    return Succeeded;
}

}  // namespace

Outcome runResample(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kCopyNoMemory, [&] { return resample(name, argc, argv); });
}

}  // namespace quib::analysis
