// rimage section: pixel values moved between a straight segment of one
// image and a row, a column or the band vector of one pixel of another.
// ISECT samples a profile along the segment of the input and lays it out in
// the output; OSECT takes a row, column or spectrum of the input and draws
// it along the segment in the output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "rimage/bands.h"

namespace quib::analysis {

using namespace program;

namespace {

enum class Layout { Row, Col, Pix };

struct Segment {
    float x0, y0, x1, y1;
};

struct Run {
    Segment seg;
    Layout layout;
    int sc, sr, np;
    bool bilinear;
    // Band pairs; for PIX the input bands are those of the spectrum and
    // one pair remains for the drawing.
    std::vector<BandPair> pairs;
    int pixBand = 0;  // first input band of a spectrum
};

float pixel(RAMIMG *img, int band, int c, int r)
{
    float v = 0.0f;
    ramimg::readFloatSpan(img, r, c, 1, band, &v, false);
    return v;
}

// The value of band at (x, y): the nearest pixel or the bilinear blend of
// four; 0 outside the image.
float sample(RAMIMG *img, int band, float x, float y, bool bilinear)
{
    const int cols = img->def.columns, rows = img->def.rows;
    // Far outside, and never converted to an int it cannot hold.
    if (!(x > -2.0f && x < float(cols) + 1.0f && y > -2.0f && y < float(rows) + 1.0f))
        return 0.0f;
    if (!bilinear) {
        const int c = int(std::trunc(x + 0.5f)), r = int(std::trunc(y + 0.5f));
        return c >= 0 && c < cols && r >= 0 && r < rows ? pixel(img, band, c, r) : 0.0f;
    }
    int c = int(std::trunc(x)), r = int(std::trunc(y));
    const float fu = x - float(c), fv = y - float(r);
    if (c == -1)
        c = 0;
    if (r == -1)
        r = 0;
    if (c < 0 || c >= cols || r < 0 || r >= rows)
        return 0.0f;
    const int c2 = c == cols - 1 ? c : c + 1, r2 = r == rows - 1 ? r : r + 1;
    return (1 - fu) * (1 - fv) * pixel(img, band, c, r) + fu * (1 - fv) * pixel(img, band, c2, r) +
           (1 - fu) * fv * pixel(img, band, c, r2) + fu * fv * pixel(img, band, c2, r2);
}

// Points k of the profile that land inside the output: first ... end - 1
// of 0 ... np - 1, placed from start on an axis of size.
struct Span {
    int first, end;
};

Span inside(int start, int np, int size)
{
    const long long first = std::max<long long>(0, -(long long)start);
    const long long end = std::min<long long>(np, (long long)size - start);
    return {int(std::min<long long>(first, np)), int(std::max(first, end))};
}

// ISECT: the profile along the segment into a row, a column or the bands
// of one pixel of the output. Only the points that land in the output are
// sampled, so memory does not grow with np.
void takeSection(RAMIMG *in, RAMIMG *out, const Run &run)
{
    const Segment &s = run.seg;
    const float div = run.np - 1 > 1 ? float(run.np - 1) : 1.0f;
    const float sx = (s.x1 - s.x0) / div, sy = (s.y1 - s.y0) / div;
    auto at = [&](int band, int k) {
        return sample(in, band, s.x0 + float(k) * sx, s.y0 + float(k) * sy, run.bilinear);
    };
    if (run.layout == Layout::Pix) {
        // The profile of the first selected band goes to the output bands
        // of the selection, one point each.
        for (int k = 0; k < run.np; k++) {
            const float v = at(run.pixBand, k);
            ramimg::storeFloatSpan(out, run.sr, run.sc, 1, run.pairs[std::size_t(k)].out, &v);
        }
        return;
    }
    const bool row = run.layout == Layout::Row;
    const Span span = row ? inside(run.sc, run.np, out->def.columns) : inside(run.sr, run.np, out->def.rows);
    std::vector<float> values(static_cast<std::size_t>(span.end - span.first));
    for (const BandPair &p : run.pairs) {
        for (int k = span.first; k < span.end; k++)
            values[std::size_t(k - span.first)] = at(p.in, k);
        if (row)
            ramimg::storeFloatSpan(out, run.sr, run.sc + span.first, span.end - span.first, p.out, values.data());
        else
            for (int k = span.first; k < span.end; k++)
                ramimg::storeFloatSpan(out, run.sr + k, run.sc, 1, p.out, &values[std::size_t(k - span.first)]);
    }
}

// Point k of the OSECT source in the band of pair j: a pixel of an input
// row or column, or a band of one input pixel; 0 outside the input.
float sourcePoint(RAMIMG *in, const Run &run, std::size_t j, int k)
{
    switch (run.layout) {
    case Layout::Row:
        return (long long)run.sc + k < in->def.columns ? pixel(in, run.pairs[j].in, run.sc + k, run.sr) : 0.0f;
    case Layout::Col:
        return (long long)run.sr + k < in->def.rows ? pixel(in, run.pairs[j].in, run.sc, run.sr + k) : 0.0f;
    default: return pixel(in, run.pixBand + k, run.sc, run.sr);
    }
}

// OSECT: the profile drawn along the segment in half-pixel steps of the
// longer axis, each crossed pixel of the output written once. Points are
// read as the walk needs them.
void drawSection(RAMIMG *in, RAMIMG *out, const Run &run)
{
    const Segment &s = run.seg;
    const int np = run.np;
    auto store = [&](int c, int r, double t) {
        for (std::size_t j = 0; j < run.pairs.size(); j++) {
            float v;
            if (!run.bilinear) {
                v = sourcePoint(in, run, j, int(std::trunc(t + 0.5)));
            } else {
                const int i = int(std::trunc(t));
                const double f = t - i;
                // At the last point the next one is the last itself.
                const int i2 = i + 1 < np ? i + 1 : i;
                v = float((1 - f) * sourcePoint(in, run, j, i) + f * sourcePoint(in, run, j, i2));
            }
            ramimg::storeFloatSpan(out, r, c, 1, run.pairs[j].out, &v);
        }
    };
    const int cols = out->def.columns, rows = out->def.rows;
    const double dx = double(s.x0) - s.x1, dy = double(s.y0) - s.y1;
    const double length = std::hypot(dx, dy);
    if (length == 0.0) {
        const double c = std::trunc(s.x0 + 0.5), r = std::trunc(s.y0 + 0.5);
        if (c >= 0 && c < cols && r >= 0 && r < rows)
            store(int(c), int(r), 0.0);
        return;
    }
    double sx, sy;
    if (std::fabs(dy) >= std::fabs(dx)) {
        sy = s.y1 > s.y0 ? 0.5 : -0.5;
        sx = -dx / std::fabs(dy) * 0.5;
    } else {
        sx = s.x1 > s.x0 ? 0.5 : -0.5;
        sy = -dy / std::fabs(dx) * 0.5;
    }
    const double dt = np == 1 ? 1.0 : std::hypot(sx, sy) / length * (np - 1);
    // Steps 0 ... last keep t within the profile; only those whose pixel
    // can lie inside the output are walked (a pixel is inside when
    // -1.5 < x < columns - 0.5, and the same for rows).
    double first = 0.0, last = std::floor((np - 1) / dt + 1e-9);
    auto within = [&](double p0, double step, double lo, double hi) {
        if (step == 0.0) {
            if (!(p0 > lo && p0 < hi))
                last = -1.0;
            return;
        }
        double a = (lo - p0) / step, b = (hi - p0) / step;
        if (a > b)
            std::swap(a, b);
        first = std::max(first, std::floor(a));
        last = std::min(last, std::ceil(b));
    };
    within(s.x0, sx, -1.5, cols - 0.5);
    within(s.y0, sy, -1.5, rows - 0.5);
    long long lastC = -1, lastR = -1;
    for (double k = first; k <= last; k += 1.0) {
        const double t = k * dt;
        if (t > np - 1)
            break;
        const double c = std::trunc(s.x0 + k * sx + 0.5), r = std::trunc(s.y0 + k * sy + 0.5);
        if (c < 0 || c >= cols || r < 0 || r >= rows || (c == lastC && r == lastR))
            continue;
        store(int(c), int(r), t);
        lastC = (long long)c;
        lastR = (long long)r;
    }
}

bool fail(const char *message)
{
    console::err(message);
    return false;
}

// Options into the run, before any image is opened.
bool readOptions(const Options &opt, Run &run, bool &drawing)
{
    drawing = false;
    if (const char *op = opt.get("-op")) {
        if (std::strcmp(op, "OSECT") == 0)
            drawing = true;
        else if (std::strcmp(op, "ISECT") != 0)
            return fail(format(msg::kSectionOption, op).c_str());
    }
    run.bilinear = false;
    if (const char *rs = opt.get("-rs")) {
        if (std::strcmp(rs, "BI") == 0)
            run.bilinear = true;
        else if (std::strcmp(rs, "NN") != 0)
            return fail(msg::kSectionResampling);
    }
    const char *sect = opt.get("-sect");
    if (!sect)
        return fail(msg::kSectionMissing);
    std::vector<double> v;
    if (!scanNumbers(sect, ",", v) || v.size() != 4)
        return fail(msg::kSectionInvalid);
    run.seg = {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
    if (!std::isfinite(run.seg.x0) || !std::isfinite(run.seg.y0) || !std::isfinite(run.seg.x1) ||
        !std::isfinite(run.seg.y1))
        return fail(msg::kSectionInvalid);
    struct Kind {
        const char *option;
        Layout layout;
        const char *message;
    };
    const Kind kinds[] = {{"-row", Layout::Row, msg::kSectionRow},
                          {"-col", Layout::Col, msg::kSectionCol},
                          {"-pix", Layout::Pix, msg::kSectionPix}};
    for (const Kind &k : kinds) {
        const char *text = opt.get(k.option);
        if (!text)
            continue;
        run.layout = k.layout;
        if (!scanInts(text, "%d,%d,%d", {&run.sc, &run.sr, &run.np}) || run.np < 1)
            return fail(k.message);
        return true;
    }
    return fail(msg::kSectionLayoutMissing);
}

Outcome section(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-b", "-op", "-sect", "-row", "-col", "-pix", "-rs"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    Run run;
    bool drawing;
    if (!readOptions(opt, run, drawing))
        return Failed;
    if (!requireOptions(opt, {{"-in", msg::kInputMissingDot}, {"-out", msg::kOutputMissingDot}}))
        return Failed;
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kOpenColon, opt.get("-in")));
        return Failed;
    }
    ImageHandle out = openImage(opt.get("-out"));
    if (!out) {
        console::err(format(msg::kOpenColon, opt.get("-out")));
        return Failed;
    }
    if (!readBandSelection(opt.get("-b"), in->def.nbands, out->def.nbands, run.pairs))
        return Failed;
    if (run.pairs.empty())
        return Failed;
    // A spectrum is read from the bands of one input pixel from the first
    // selected one on, as many as there are; a profile sampled into a
    // pixel goes to as many output bands as the selection lists.
    if (run.layout == Layout::Pix) {
        run.pixBand = run.pairs[0].in;
        run.np = int(std::min<long long>(run.np, drawing ? in->def.nbands - run.pixBand : (long long)run.pairs.size()));
    }

    std::vector<int> written;
    if (drawing) {
        if (run.layout == Layout::Pix)
            run.pairs.resize(1);
        drawSection(in.get(), out.get(), run);
        for (const BandPair &p : run.pairs)
            written.push_back(p.out);
    } else {
        takeSection(in.get(), out.get(), run);
        for (const BandPair &p : run.pairs)
            written.push_back(p.out);
        if (run.layout == Layout::Pix)
            written.resize(1);
    }
    ramimg::resetStatistics(out.get(), written);
    return Succeeded;
}

}  // namespace

Outcome runSection(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kSectionAlloc, [&] { return section(name, argc, argv); });
}

}  // namespace quib::analysis
