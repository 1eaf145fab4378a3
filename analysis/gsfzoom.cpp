// rimage gsfzoom: a new image that is the input magnified by 2, 4 or 8 by
// halving the sample spacing level by level (cubic convolution or linear),
// or reduced by an integer factor through block means; the georeference is
// carried along.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/newimage.h"
#include "analysis/programs.h"
#include "analysis/rowwindow.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

enum class Method { CC = 100, BI = 200, AVG = 300 };

// The rule that fills the middle between two known samples a and b, with
// o1 and o2 the known samples beyond them: a four-point cubic rule of
// weight W (W = 9 is the rule (-1, 9, 9, -1) / 16), or the plain mean of
// the linear rule. W = 1 would divide by zero: it refines linearly.
struct Rule {
    bool cubic;
    float w;
};

// n middles at once, from four lines of known samples.
void middles(const Rule &rule, const float *o1, const float *a, const float *b, const float *o2, float *out,
             std::size_t n)
{
    if (!rule.cubic) {
        for (std::size_t i = 0; i < n; i++)
            out[i] = (a[i] + b[i]) * 0.5f;
        return;
    }
    const float w = rule.w, div = (w - 1.0f) * 2.0f;
    for (std::size_t i = 0; i < n; i++)
        out[i] = ((a[i] + b[i]) * w - o1[i] - o2[i]) / div;
}

// Samples at spacing s from samples at spacing 1 along a row: every level
// fills the middles of the known samples; the first and last middles of a
// level are plain means.
class RowRefiner {
public:
    RowRefiner(const Rule &rule, int scale, int n)
        : rule_(rule), scale_(scale), a_(refinedLength(n)), b_(refinedLength(n)), mids_(refinedLength(n))
    {
    }

    std::size_t refinedLength(int n) const { return n > 0 ? std::size_t(n - 1) * std::size_t(scale_) + 1 : 0; }

    // The refined row of n samples; valid until the next call.
    const float *run(const float *src, int n)
    {
        std::copy(src, src + n, a_.begin());
        std::size_t len = std::size_t(n);
        for (int k = scale_ / 2; k >= 1 && len > 1; k /= 2) {
            const float *cur = a_.data();
            float *mid = mids_.data(), *next = b_.data();
            const std::size_t count = len - 1;
            if (count > 2)
                middles(rule_, cur, cur + 1, cur + 2, cur + 3, mid + 1, count - 2);
            mid[0] = (cur[0] + cur[1]) * 0.5f;
            mid[count - 1] = (cur[count - 1] + cur[count]) * 0.5f;
            for (std::size_t i = 0; i < count; i++) {
                next[2 * i] = cur[i];
                next[2 * i + 1] = mid[i];
            }
            next[2 * count] = cur[count];
            len = 2 * count + 1;
            std::swap(a_, b_);
        }
        return a_.data();
    }

private:
    Rule rule_;
    int scale_;
    std::vector<float> a_, b_, mids_;
};

// Magnifies one band. Down the columns the same rule runs over a window of
// output rows spanning three input rows from the top row of the window:
// input rows sit at window positions 0, s, 2s and 3s; below the last input
// row the window continues the last two in a straight line.
class Magnifier {
public:
    Magnifier(RAMIMG *in, RAMIMG *out, int scale, const Rule &rule)
        : in_(in), out_(out), s_(scale), rule_(rule), columns_(in->def.columns),
          ring_(std::size_t(3 * scale) * std::size_t(columns_)), refiner_(rule, scale, columns_)
    {
    }

    // False when the user stopped the run.
    bool band(int inBand, int outBand, bool palette, const std::string &name)
    {
        RowWindow::Shape shape;
        shape.width = columns_;
        shape.above = 1;
        shape.below = 2;
        shape.border = Border::Linear;
        shape.palette = palette;
        RowWindow input(in_, inBand, shape);
        window_ = &input;
        const int rows = in_->def.rows, s = s_;
        for (int w = 0; w + 1 < rows; w++) {
            if (aborted(name))
                return false;
            input.moveTo(w + 1);
            top_ = w * s;
            if (w == 0)
                for (int k = s / 2; k >= 1; k /= 2)
                    mean(k, k);
            for (int k = s / 2; k >= 1; k /= 2)
                for (int c = 3 * k; c <= s + k; c += 2 * k)
                    refine(top_ + c, k);
            for (int q = 0; q < s; q++)
                store(top_ + q, at(top_ + q), outBand);
        }
        // The last input row alone.
        input.moveTo(rows);
        store((rows - 1) * s, input.row(-1), outBand);
        return true;
    }

private:
    // The row at output position p of the current window.
    const float *at(int p)
    {
        if (p % s_ == 0)
            return window_->row(p / s_ - top_ / s_ - 1);
        return slot(p);
    }
    float *slot(int p) { return ring_.data() + std::size_t(p % (3 * s_)) * std::size_t(columns_); }

    void mean(int p, int k)
    {
        middles(Rule{false, 0.0f}, nullptr, at(p - k), at(p + k), nullptr, slot(p), std::size_t(columns_));
    }

    void refine(int p, int k)
    {
        middles(rule_, at(p - 3 * k), at(p - k), at(p + k), at(p + 3 * k), slot(p), std::size_t(columns_));
    }

    void store(int line, const float *row, int band)
    {
        const float *refined = refiner_.run(row, columns_);
        ramimg::storeFloatSpan(out_, line, 0, out_->def.columns, band, refined);
    }

    RAMIMG *in_, *out_;
    int s_;
    Rule rule_;
    int columns_;
    std::vector<float> ring_;  // the computed rows, by position modulo 3s
    RowRefiner refiner_;
    const RowWindow *window_ = nullptr;
    int top_ = 0;
};

// Reduces one band: each output sample is the sum of an s x s block times
// (1/s)/s. Rows and columns of an incomplete last block are left out.
bool reduce(RAMIMG *in, RAMIMG *out, int s, int inBand, int outBand, bool palette, const std::string &name)
{
    const int rows = out->def.rows, columns = out->def.columns;
    const float f = (1.0f / float(s)) / float(s);
    std::vector<float> row(std::size_t(columns) * std::size_t(s));
    std::vector<float> acc(static_cast<std::size_t>(columns));
    for (int i = 0; i < rows; i++) {
        if (aborted(name))
            return false;
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int r = i * s; r < i * s + s; r++) {
            ramimg::readFloatSpan(in, r, 0, columns * s, inBand, row.data(), palette);
            for (int j = 0; j < columns; j++) {
                float sum = acc[std::size_t(j)];
                for (int c = 0; c < s; c++)
                    sum += row[std::size_t(j) * std::size_t(s) + std::size_t(c)];
                acc[std::size_t(j)] = sum;
            }
        }
        for (float &v : acc)
            v *= f;
        ramimg::storeFloatSpan(out, i, 0, columns, outBand, acc.data());
    }
    return true;
}

Outcome gsfzoom(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-s", "-rs", "-pixel", "-w"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    const float weight = float(opt.real("-w", 5.0));
    if (!(weight > 0.0f)) {
        console::err(msg::kWeightNotPositive);
        return Failed;
    }
    Method method = Method::CC;
    if (const char *w = opt.get("-rs")) {
        const int k = keywordIndex(w, {"CC", "BI", "AVG"});
        if (k < 0) {
            console::err(msg::kUnknownZoomMethod);
            return Failed;
        }
        method = Method(100 * (k + 1));
    }
    if (!requireOptions(opt, {{"-in", msg::kZoomInputMissing}, {"-out", msg::kZoomOutputMissing}}))
        return Failed;
    const char *inName = opt.get("-in"), *outName = opt.get("-out");
    if (equalsNoCase(inName, outName)) {
        console::err(msg::kSameFile);
        return Failed;
    }
    if (ramimg::fileExists(outName) || quib_getRAMImageByTag(outName)) {
        console::err(msg::kOutputExists);
        return Failed;
    }
    const int s = opt.integer("-s", 2);
    if (method != Method::AVG && s != 2 && s != 4 && s != 8) {
        console::err(msg::kZoomScale);
        return Failed;
    }
    ImageHandle in = openReported(inName);
    if (!in)
        return Failed;
    const IMAGEDEF &id = in->def;
    if (method == Method::AVG && (s < 1 || s > id.rows || s > id.columns)) {
        console::err(msg::kReduceScale);
        return Failed;
    }
    int imgid, pixel;
    if (!newImageKind(opt, id, imgid, pixel))
        return Failed;
    // A palette image is read as its red, green and blue.
    const bool palette = id.nindices > 0;
    if (palette) {
        if (imgid != IMG_DIB && imgid != IMG_TIFF)
            imgid = IMG_DIB;
        if (pixel == PIXEL_1BIT || pixel == PIXEL_4BITS)
            pixel = PIXEL_BYTE;
    }
    IMAGEDEF od = outputDescription(id, outName, imgid, pixel, 0, 0, palette ? 3 : 0);
    if (palette)
        od.nindices = 0;
    if (method == Method::AVG) {
        od.rows = id.rows / s;
        od.columns = id.columns / s;
        od.dx = id.dx * s;
        od.dy = id.dy * s;
    } else {
        od.rows = (id.rows - 1) * s + 1;
        od.columns = (id.columns - 1) * s + 1;
        od.dx = id.dx / s;
        od.dy = id.dy / s;
    }
    OutputImage out;
    if (!out.create(od)) {
        console::err(format(quib::msg::kOpenFailed, outName));
        return Failed;
    }
    const int bands = palette ? 3 : id.nbands;
    if (method == Method::AVG) {
        for (int b = 0; b < bands; b++)
            if (!reduce(in.get(), out.get(), s, b, b, palette, name))
                return Failed;
    } else {
        const Rule rule{method == Method::CC && weight != 1.0f, weight};
        Magnifier zoom(in.get(), out.get(), s, rule);
        for (int b = 0; b < bands; b++)
            if (!zoom.band(b, b, palette, name))
                return Failed;
    }
    out.keep();
    return Succeeded;
}

}  // namespace

Outcome runGsfzoom(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kZoomNoMemory, [&] { return gsfzoom(name, argc, argv); });
}

}  // namespace quib::analysis
