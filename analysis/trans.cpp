// rimage trans: a window of one image copied band by band into another,
// subsampled (CP, RSP), summed or averaged over blocks (BIN, AVG), or
// turned through the eigenvectors of an "EIGENID" block into principal
// components (PC) or back into the input bands rebuilt from the selected
// components only (RPC).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/bandrows.h"
#include "analysis/feature.h"
#include "analysis/messages.h"
#include "analysis/newimage.h"
#include "analysis/programs.h"
#include "analysis/transport.h"
#include "analysis/window.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

enum class Op { Bin, Avg, Rsp, Cp, Pc, Rpc };

struct OpInfo {
    const char *word;
    Op op;
    const char *meter;
};
constexpr OpInfo kOps[] = {{"BIN", Op::Bin, "bin"}, {"AVG", Op::Avg, "avgbin"}, {"RSP", Op::Rsp, "rsp"},
                           {"CP", Op::Cp, "copy"},  {"PC", Op::Pc, "pct"},      {"RPC", Op::Rpc, "rpct"}};

bool computesValues(Op op)
{
    return op != Op::Cp && op != Op::Rsp;
}

bool usesEigen(Op op)
{
    return op == Op::Pc || op == Op::Rpc;
}

bool fail(const std::string &text)
{
    console::err(text);
    return false;
}

// What a component centred in the output's samples is shifted by.
double centreOf(int pixel)
{
    switch (pixel) {
    case PIXEL_4BITS: return 7.5;
    case PIXEL_BYTE: return 127.5;
    case PIXEL_USHORT: return 32767.0;
    default: return 0.0;
    }
}

// An output of the eigen transforms as a linear map of the block's bands:
// value = offset + sum_b weight[b] x_b.
struct LinearOutput {
    int band;  // of the output
    double offset;
    std::vector<double> weight;
};

// The components of the block as used on the samples: divided by the
// band's standard deviation when the block was made from correlations.
std::vector<std::vector<double>> usedComponents(const Feature &ev)
{
    const int nb = ev.bandCount();
    const EigenInfo info(ev.privateArea());
    std::vector<std::vector<double>> e(std::size_t(ev.itemCount()), std::vector<double>(std::size_t(nb)));
    for (int k = 0; k < ev.itemCount(); k++)
        for (int b = 0; b < nb; b++) {
            double v = ev.eigen(k).component(b);
            if (info.normalized()) {
                const double var = info.sqstd(b);
                v = var > 0 ? v / std::sqrt(var) : 0.0;
            }
            e[std::size_t(k)][std::size_t(b)] = v;
        }
    return e;
}

// PC: output o of pair (component k, o) is o_k + sum_b e_kb x_b, centred in
// the output's samples.
std::vector<LinearOutput> componentOutputs(const Feature &ev, const std::vector<BandPair> &pairs, int outPixel)
{
    const int nb = ev.bandCount();
    const EigenInfo info(ev.privateArea());
    const auto e = usedComponents(ev);
    std::vector<LinearOutput> outs;
    for (const BandPair &p : pairs) {
        LinearOutput o{p.out, centreOf(outPixel), e[std::size_t(p.in)]};
        for (int b = 0; b < nb; b++)
            o.offset -= o.weight[std::size_t(b)] * info.mean(b);
        outs.push_back(std::move(o));
    }
    return outs;
}

// RPC: input band b rebuilt from the selected components,
// MEAN_b + sum_k c_kb sum_b' e_kb' (x_b' - MEAN_b'), with c_kb the stored
// component (times the band's standard deviation for a block of
// correlations).
std::vector<LinearOutput> rebuiltOutputs(const Feature &ev, const std::vector<BandPair> &pairs,
                                         const std::vector<int> &selected)
{
    const int nb = ev.bandCount();
    const EigenInfo info(ev.privateArea());
    const auto e = usedComponents(ev);
    const std::vector<int> bands = ev.bands();
    std::vector<LinearOutput> outs;
    for (const BandPair &p : pairs) {
        const int at = int(std::find(bands.begin(), bands.end(), p.in) - bands.begin());
        LinearOutput o{p.out, info.mean(at), std::vector<double>(std::size_t(nb), 0.0)};
        for (int k : selected) {
            double c = ev.eigen(k).component(at);
            if (info.normalized())
                c *= std::sqrt(std::max(0.0f, info.sqstd(at)));
            for (int b = 0; b < nb; b++)
                o.weight[std::size_t(b)] += c * e[std::size_t(k)][std::size_t(b)];
        }
        for (int b = 0; b < nb; b++)
            o.offset -= o.weight[std::size_t(b)] * info.mean(b);
        outs.push_back(std::move(o));
    }
    return outs;
}

// Every kept pixel through the linear outputs: the block's bands of input
// row ir + k dy into output row or + k.
bool transformRows(const std::string &name, const char *label, RAMIMG *in, RAMIMG *out, const CopyWindow &w,
                   const std::vector<int> &bands, const std::vector<LinearOutput> &outs)
{
    const int n = w.outColumns();
    BandRows x(in, bands, w.ic, n, w.dx);
    std::vector<float> values(static_cast<std::size_t>(n));
    MeterSteps meter(label);
    for (int k = 0; k < w.outRows(); k++) {
        if (aborted(name))
            return false;
        x.load(w.ir + k * w.dy);
        for (const LinearOutput &o : outs) {
            // Single precision: the offset holds the centring, the sum the
            // deviations from the band means.
            std::fill(values.begin(), values.end(), float(o.offset));
            for (std::size_t b = 0; b < bands.size(); b++) {
                const float wb = float(o.weight[b]);
                const float *xb = x.band(int(b));
                for (int i = 0; i < n; i++)
                    values[std::size_t(i)] += wb * xb[i];
            }
            ramimg::storeFloatSpan(out, w.orow + k, w.oc, n, o.band, values.data());
        }
        meter.line(k, w.outRows());
    }
    meter.done();
    return true;
}

// BIN and AVG: the sum, or the mean, of each dx x dy block (blocks cut by
// the window's edge take the pixels they have).
bool binRows(const std::string &name, const char *label, bool average, RAMIMG *in, RAMIMG *out,
             const CopyWindow &w, const std::vector<BandPair> &pairs)
{
    const std::size_t n = std::size_t(w.outColumns());
    std::vector<float> row(std::size_t(w.C)), values(n);
    std::vector<double> sum(n);
    MeterSteps meter(label);
    for (int k = 0; k < w.outRows(); k++) {
        if (aborted(name))
            return false;
        const int first = k * w.dy, rows = std::min(w.dy, w.R - first);
        for (const BandPair &p : pairs) {
            std::fill(sum.begin(), sum.end(), 0.0);
            for (int j = 0; j < rows; j++) {
                ramimg::readFloatSpan(in, w.ir + first + j, w.ic, w.C, p.in, row.data(), false);
                for (int c = 0; c < w.C; c++)
                    sum[std::size_t(c / w.dx)] += row[std::size_t(c)];
            }
            for (std::size_t i = 0; i < n; i++) {
                const int cols = std::min(w.dx, w.C - int(i) * w.dx);
                values[i] = float(average ? sum[i] / (double(cols) * rows) : sum[i]);
            }
            ramimg::storeFloatSpan(out, w.orow + k, w.oc, int(n), p.out, values.data());
        }
        meter.line(k, w.outRows());
    }
    meter.done();
    return true;
}

// CP and RSP: every dx-th pixel of every dy-th row, bytes as bytes (palette
// images by their indices or colours), wider samples as single precision.
template <class T>
bool copyRows(const std::string &name, const char *label, RAMIMG *in, RAMIMG *out, const CopyWindow &w,
              const std::vector<BandPair> &pairs)
{
    const bool palette = in->def.nindices >= 1;
    const int kept = w.outColumns();
    std::vector<T> buf(std::size_t(w.C));
    MeterSteps meter(label);
    for (int k = 0; k < w.outRows(); k++) {
        if (aborted(name))
            return false;
        for (const BandPair &p : pairs) {
            readSpan(in, w.ir + k * w.dy, w.ic, w.C, p.in, buf.data(), palette);
            if (w.dx > 1)
                for (int i = 1; i < kept; i++)
                    buf[std::size_t(i)] = buf[std::size_t(i) * std::size_t(w.dx)];
            storeSpan(out, w.orow + k, w.oc, kept, std::max(p.out, 0), buf.data());
        }
        meter.line(k, w.outRows());
    }
    meter.done();
    return true;
}

// -pc: 1-based components and ranges "a-b", separated by commas or blanks;
// zero-based, checked against the block's components.
bool readComponents(const char *text, const Feature &ev, int inBands, std::vector<int> &selected)
{
    selected.clear();
    if (!text) {
        for (int k = 0; k < ev.itemCount(); k++)
            selected.push_back(k);
        return true;
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (const char *c = text;; c++) {
        if (*c == ',' || *c == ';' || *c == ' ' || *c == '\t' || *c == '\0') {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
            if (!*c)
                break;
        } else {
            piece += *c;
        }
    }
    for (const std::string &p : pieces) {
        int a = 0, b = 0;
        if (scanInts(p, "%d-%d", {&a, &b})) {
        } else if (scanInts(p, "%d", {&a})) {
            b = a;
        } else {
            return fail(msg::kPcBands);
        }
        if (a < 1 || b < 1)
            return fail(msg::kPcBands);
        for (int k = std::min(a, b); k <= std::max(a, b); k++) {
            if (k > ev.itemCount())
                return fail(format(msg::kEvFeatures, ev.bandCount(), k, 0, inBands));
            selected.push_back(k - 1);
            if (selected.size() > std::size_t(kMaxBandPairs))
                return fail(msg::kPcBands);
        }
    }
    return !selected.empty() || fail(msg::kPcBands);
}

// The pairs of PC (component, output band) and RPC (input band, output
// band), checked against the block: its bands must be bands of the input,
// and a rebuilt band one of its bands.
bool eigenPairs(Op op, const char *text, const Feature &ev, const std::vector<int> &selected, int inBands,
                int outBands, std::vector<BandPair> &pairs)
{
    const std::vector<int> bands = ev.bands();
    for (int b : bands)
        if (b >= inBands)
            return fail(format(msg::kEvFeatures, ev.bandCount(), 0, b + 1, inBands));
    if (!text) {
        // The selected components into the first bands, or the block's
        // bands rebuilt in place.
        pairs.clear();
        if (op == Op::Pc)
            for (std::size_t j = 0; j < selected.size() && int(j) < outBands; j++)
                pairs.push_back({selected[j], int(j)});
        else
            for (int b : bands)
                if (b < outBands)
                    pairs.push_back({b, b});
        return true;
    }
    if (!readBandSelection(text, op == Op::Pc ? kMaxBandPairs : inBands, outBands, pairs))
        return false;
    for (const BandPair &p : pairs) {
        if (op == Op::Pc && p.in >= ev.itemCount())
            return fail(format(msg::kEvFeatures, ev.bandCount(), p.in + 1, 0, inBands));
        if (op == Op::Rpc && std::find(bands.begin(), bands.end(), p.in) == bands.end())
            return fail(format(msg::kEvFeatures, ev.bandCount(), 0, p.in + 1, inBands));
    }
    return true;
}

Outcome trans(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-ic", "-ir", "-oc", "-or", "-r", "-c", "-b", "-o", "-cmp",
                "-u", "-ind", "-imgid", "-pixel", "-nbands", "-ev", "-pc", "-dx", "-dy"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    const int dx = opt.integer("-dx", 1), dy = opt.integer("-dy", 1);
    const int cmp = opt.integer("-cmp", 90), update = opt.integer("-u", 1);
    const bool copyIndices = opt.has("-ind") && equalsNoCase(opt.get("-ind"), "Y");
    if (update < 0 || update > 2) {
        console::err(msg::kUpdateFlag);
        return Failed;
    }
    if (dx < 1 || dy < 1) {
        console::err(msg::kBadInterval);
        return Failed;
    }
    if (!requireOptions(opt, {{"-in", msg::kMissingInputFile}, {"-out", msg::kMissingOutputFile}}))
        return Failed;
    const OpInfo *op = nullptr;
    if (const char *word = opt.get("-o")) {
        for (const OpInfo &o : kOps)
            if (equalsNoCase(word, o.word))
                op = &o;
        if (!op) {
            console::err(msg::kUnknownTransOperation);
            return Failed;
        }
    } else {
        const Op fallback = opt.has("-ev") ? Op::Pc : Op::Cp;
        op = std::find_if(std::begin(kOps), std::end(kOps), [&](const OpInfo &o) { return o.op == fallback; });
    }
    if (opt.has("-ev") && !usesEigen(op->op)) {
        console::err(msg::kEvOperation);
        return Failed;
    }
    Feature ev;
    if (usesEigen(op->op)) {
        if (!opt.has("-ev")) {
            console::err(msg::kEvMissing);
            return Failed;
        }
        ev = Feature::read(opt.get("-ev"), FeatureKind::Eigen);
        if (!ev || ev.itemCount() < 1 || !ev.privateArea() || ev.privateSize() < eigenPrivateSize(ev.bandCount())) {
            console::err(msg::kEvRead);
            return Failed;
        }
    }

    const char *outName = opt.get("-out");
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(quib::msg::kOpenFailed, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &id = in->def;
    OutputImage out;
    IMAGEDEF od;
    CopyWindow w;
    if (!windowedOutput(opt, in.get(), outName, dx, dy, cmp, out, od, w))
        return Failed;
    const bool inPalette = id.nindices >= 1, outPalette = od.nindices >= 1;
    if (computesValues(op->op) && inPalette) {
        console::err(msg::kIndexOperation);
        return Failed;
    }
    if (computesValues(op->op) && outPalette) {
        console::err(msg::kIndexOutputOperation);
        return Failed;
    }
    std::vector<BandPair> pairs;
    std::vector<int> selected;
    if (usesEigen(op->op)) {
        if (!readComponents(opt.get("-pc"), ev, id.nbands, selected) ||
            !eigenPairs(op->op, opt.get("-b"), ev, selected, id.nbands, od.nbands, pairs))
            return Failed;
    } else if (!indexBandPairs(opt.get("-b"), inPalette, inPalette ? 3 : id.nbands, outPalette,
                               outPalette ? 3 : od.nbands, pairs)) {
        return Failed;
    }

    if (!out) {
        // Output column j is input column ic + (j - oc) dx, row i input row
        // ir + (i - or) dy.
        od.x0 = id.x0 + (w.ic - double(w.oc) * dx) * id.dx;
        od.y0 = id.y0 - (w.ir - double(w.orow) * dy) * id.dy;
        od.dx = id.dx * dx;
        od.dy = id.dy * dy;
        if (!out.create(od)) {
            console::err(format(quib::msg::kOpenFailed, outName));
            return Failed;
        }
    } else if (od.imgid == IMG_JPEG) {
        out->def.block = cmp;
    }
    if (inPalette && outPalette && copyIndices)
        copyColourTable(in.get(), out.get());

    bool done = false;
    switch (op->op) {
    case Op::Cp:
    case Op::Rsp:
        done = withTransport(in.get(), [&](auto tag) {
            return copyRows<typename decltype(tag)::type>(name, op->meter, in.get(), out.get(), w, pairs);
        });
        break;
    case Op::Bin:
    case Op::Avg: done = binRows(name, op->meter, op->op == Op::Avg, in.get(), out.get(), w, pairs); break;
    case Op::Pc:
        done = transformRows(name, op->meter, in.get(), out.get(), w, ev.bands(),
                             componentOutputs(ev, pairs, out->def.pixel));
        break;
    case Op::Rpc:
        done = transformRows(name, op->meter, in.get(), out.get(), w, ev.bands(), rebuiltOutputs(ev, pairs, selected));
        break;
    }
    if (!done)
        return Failed;
    in.reset();
    finishCopy(out.get(), update, pairs);
    out.keep();
    return Succeeded;
}

}  // namespace

Outcome runTrans(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kTransNoMemory, [&] { return trans(name, argc, argv); });
}

}  // namespace quib::analysis
