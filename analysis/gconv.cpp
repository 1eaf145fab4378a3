// rimage gconv: the kernel filter. Selected bands are convolved with a full
// or separable kernel, stretched by their local contrast or filtered by
// their local median, row by row through a window of the rows the kernel
// reaches; rows and columns beyond the image repeat its edge.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/kernel.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "analysis/rowwindow.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "rimage/bands.h"

namespace quib::analysis {

namespace {

using program::Failed;
using program::Succeeded;

// out[x] += sum over the taps of w[j] * src[x + j], for x < n. Small tap
// counts are unrolled so that the loop over x vectorises; longer rows of
// weights go tap by tap.
template <int Taps>
void addTapsFixed(float *__restrict out, const float *__restrict src, const float *w, int n)
{
    float k[Taps];
    for (int j = 0; j < Taps; j++)
        k[j] = w[j];
    for (int x = 0; x < n; x++) {
        float acc = out[x];
#pragma GCC unroll 8
        for (int j = 0; j < Taps; j++)
            acc += k[j] * src[x + j];
        out[x] = acc;
    }
}

void addScaled(float *__restrict out, const float *__restrict src, float w, int n)
{
    for (int x = 0; x < n; x++)
        out[x] += w * src[x];
}

void addTaps(float *out, const float *src, const float *w, int taps, int n)
{
    switch (taps) {
    case 1: addTapsFixed<1>(out, src, w, n); return;
    case 2: addTapsFixed<2>(out, src, w, n); return;
    case 3: addTapsFixed<3>(out, src, w, n); return;
    case 4: addTapsFixed<4>(out, src, w, n); return;
    case 5: addTapsFixed<5>(out, src, w, n); return;
    case 6: addTapsFixed<6>(out, src, w, n); return;
    case 7: addTapsFixed<7>(out, src, w, n); return;
    default:
        for (int j = 0; j < taps; j++)
            if (w[j] != 0.0f)
                addScaled(out, src + j, w[j], n);
    }
}

bool allZero(const float *w, int n)
{
    return std::all_of(w, w + n, [](float v) { return v == 0.0f; });
}

// The filter of one band pair: the window of its input band and the work
// rows of its kernel type.
class BandFilter {
public:
    BandFilter(RAMIMG *in, int band, bool palette, const Kernel &k, int x0, int width)
        : kernel_(k), width_(width),
          window_(in, band,
                  RowWindow::Shape{x0, width, k.above(), k.ny - 1 - k.above(), k.left(), k.nx - 1 - k.left(),
                                   Border::Replicate, palette})
    {
        weights_.assign(k.weights.begin(), k.weights.end());
        const std::size_t span = std::size_t(width) + std::size_t(k.nx) - 1;
        switch (k.type) {
        case KernelType::Separable:
            rows_.assign(std::size_t(k.ny) * std::size_t(width), 0.0f);
            rowOf_.assign(std::size_t(k.ny), std::numeric_limits<int>::min());
            break;
        case KernelType::Dynamic:
            sums_.assign(span + 1, 0.0);
            squares_.assign(span + 1, 0.0);
            break;
        case KernelType::Median: values_.resize(std::size_t(k.nx) * std::size_t(k.ny)); break;
        case KernelType::Full: break;
        }
    }

    void moveTo(int y) { window_.moveTo(y); }

    // The filtered row at the window's centre.
    void compute(float *out, bool feedback)
    {
        switch (kernel_.type) {
        case KernelType::Full: full(out); break;
        case KernelType::Separable: separable(out); break;
        case KernelType::Dynamic: dynamic(out); break;
        case KernelType::Median: median(out); break;
        }
        if (feedback) {
            const float *centre = window_.row(0);
            for (int x = 0; x < width_; x++)
                out[x] += centre[x];
        }
    }

private:
    void full(float *out)
    {
        const int nx = kernel_.nx;
        std::fill(out, out + width_, 0.0f);
        for (int i = 0; i < kernel_.ny; i++) {
            const float *w = weights_.data() + std::size_t(i) * std::size_t(nx);
            if (!allZero(w, nx))
                addTaps(out, window_.row(i - kernel_.above()) - kernel_.left(), w, nx, width_);
        }
    }

    // Each row's horizontal sum is made once, when the row enters the
    // window, and kept in a ring beside it.
    void separable(float *out)
    {
        const int ny = kernel_.ny, nx = kernel_.nx, y = window_.centre();
        for (int i = 0; i < ny; i++) {
            const int row = y + i - kernel_.above();
            const std::size_t slot = std::size_t(((row % ny) + ny) % ny);
            float *h = rows_.data() + slot * std::size_t(width_);
            if (rowOf_[slot] != row) {
                std::fill(h, h + width_, 0.0f);
                addTaps(h, window_.row(i - kernel_.above()) - kernel_.left(), weights_.data(), nx, width_);
                rowOf_[slot] = row;
            }
        }
        std::fill(out, out + width_, 0.0f);
        for (int i = 0; i < ny; i++) {
            const float w = weights_[std::size_t(nx + i)];
            if (w == 0.0f)
                continue;
            const int row = y + i - kernel_.above();
            const std::size_t slot = std::size_t(((row % ny) + ny) % ny);
            addScaled(out, rows_.data() + slot * std::size_t(width_), w, width_);
        }
    }

    // Local contrast stretch: c + 2.5 (c - mean) / deviation over the
    // window, from running sums of the window's columns.
    void dynamic(float *out)
    {
        const int nx = kernel_.nx, ny = kernel_.ny;
        const int span = width_ + nx - 1;
        std::vector<double> &s = sums_, &q = squares_;
        s[0] = q[0] = 0.0;
        for (int x = 0; x < span; x++) {
            double cs = 0.0, cq = 0.0;
            for (int i = 0; i < ny; i++) {
                const double v = window_.row(i - kernel_.above())[x - kernel_.left()];
                cs += v;
                cq += v * v;
            }
            s[std::size_t(x) + 1] = s[std::size_t(x)] + cs;
            q[std::size_t(x) + 1] = q[std::size_t(x)] + cq;
        }
        const double n = double(nx) * double(ny);
        const float *centre = window_.row(0);
        for (int x = 0; x < width_; x++) {
            const double mean = (s[std::size_t(x + nx)] - s[std::size_t(x)]) / n;
            const double var = (q[std::size_t(x + nx)] - q[std::size_t(x)]) / n - mean * mean;
            const double c = centre[x];
            out[x] = var > 0.0 ? float(c + 2.5 * (c - mean) / std::sqrt(var)) : float(c);
        }
    }

    // The middle value of the window; of an even count the mean of the two
    // middle values. A window holding NaN gives NaN.
    void median(float *out)
    {
        const int nx = kernel_.nx, ny = kernel_.ny;
        const std::size_t n = values_.size(), half = n / 2;
        for (int x = 0; x < width_; x++) {
            bool nan = false;
            std::size_t k = 0;
            for (int i = 0; i < ny; i++) {
                const float *r = window_.row(i - kernel_.above()) + x - kernel_.left();
                for (int j = 0; j < nx; j++) {
                    nan |= std::isnan(r[j]);
                    values_[k++] = r[j];
                }
            }
            if (nan) {
                out[x] = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            std::nth_element(values_.begin(), values_.begin() + std::ptrdiff_t(half), values_.end());
            float m = values_[half];
            if (n % 2 == 0)
                m = float((double(m) + double(*std::max_element(values_.begin(),
                                                                values_.begin() + std::ptrdiff_t(half)))) /
                          2.0);
            out[x] = m;
        }
    }

    const Kernel &kernel_;
    int width_;
    RowWindow window_;
    std::vector<float> weights_;
    std::vector<float> rows_;    // separable: horizontal sums of the window's rows
    std::vector<int> rowOf_;     // the image row each of them belongs to
    std::vector<double> sums_, squares_;  // dynamic: running column sums
    std::vector<float> values_;  // median: the window's samples
};

// "yes" or "no"; an absent flag is no.
bool readFlag(const char *value, bool &flag)
{
    if (!value) {
        flag = false;
        return true;
    }
    if (std::strcmp(value, "yes") == 0)
        flag = true;
    else if (std::strcmp(value, "no") == 0)
        flag = false;
    else
        return false;
    return true;
}

// The rows or columns of the window: a count not above 0 means all that
// remain; then clipped to both images.
int windowLength(int asked, int inSize, int inStart, int outSize, int outStart)
{
    int n = asked > 0 ? asked : inSize - inStart;
    return std::max(0, std::min({n, inSize - inStart, outSize - outStart}));
}

Outcome gconv(const std::string &name, int argc, const char *const *argv)
{
    program::Options opt{"-in", "-out", "-ir", "-ic", "-r", "-c", "-or", "-oc", "-b", "-kn", "-norm", "-fb"};
    if (int unknown = opt.parse(argc, argv))
        return program::unknownParameters(unknown);
    if (!program::requireOptions(opt, {{"-in", msg::kConvInputMissing},
                                       {"-out", msg::kConvOutputMissing},
                                       {"-kn", msg::kKernelMissing}}))
        return Failed;
    bool normalise, feedback;
    if (!readFlag(opt.get("-norm"), normalise)) {
        console::err(msg::kNormFlag);
        return Failed;
    }
    if (!readFlag(opt.get("-fb"), feedback)) {
        console::err(msg::kFeedbackFlag);
        return Failed;
    }
    std::string text;
    switch (kernelText(opt.get("-kn"), text)) {
    case KernelSource::Read: break;
    case KernelSource::Unreadable: console::err(format(msg::kKernelFile, opt.get("-kn"))); return Failed;
    case KernelSource::TooLarge: console::err(msg::kKernelParse); return Failed;
    }
    Kernel kernel;
    if (std::string problem = parseKernel(text, kernel); !problem.empty()) {
        console::err(problem);
        return Failed;
    }
    if (normalise)
        normaliseKernel(kernel);

    program::ImageHandle in = program::openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kConvOpenInput, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &id = in->def;
    const int ir = opt.integer("-ir", 0), ic = opt.integer("-ic", 0);
    if (ir < 0 || ir >= id.rows) {
        console::err(msg::kStartRow);
        return Failed;
    }
    if (ic < 0 || ic >= id.columns) {
        console::err(msg::kStartColumn);
        return Failed;
    }
    // A palette image is filtered as its red, green and blue.
    const bool palette = id.nindices >= 1;
    const int inBands = palette ? 3 : id.nbands;

    // A new output has the input's size and sample type (bytes for the
    // colours of a palette image).
    IMAGEDEF like = program::outputDescription(id, opt.get("-out"), program::newOutputLayout(id.imgid),
                                               palette ? PIXEL_BYTE : id.pixel);
    if (palette)
        like.nindices = 0;
    program::OutputImage out;
    std::vector<BandPair> pairs;
    if (!program::pairedOutput(out, opt.get("-out"), like, opt.get("-b"), inBands, pairs, msg::kConvOpenOutput,
                               msg::kConvOpenOutput))
        return Failed;
    const IMAGEDEF &od = out->def;
    const int orow = opt.integer("-or", ir), ocol = opt.integer("-oc", ic);
    if (orow < 0 || orow >= od.rows) {
        console::err(msg::kStartOutRow);
        return Failed;
    }
    if (ocol < 0 || ocol >= od.columns) {
        console::err(msg::kStartOutColumn);
        return Failed;
    }
    const int rows = windowLength(opt.integer("-r", 0), id.rows, ir, od.rows, orow);
    const int columns = windowLength(opt.integer("-c", 0), id.columns, ic, od.columns, ocol);
    // Filtering an image into itself works while every row written has
    // been read into the windows already.
    if (out.get() == in.get() && orow > ir) {
        console::err(msg::kOverlap);
        return Failed;
    }

    std::vector<std::unique_ptr<BandFilter>> filters;
    for (const BandPair &p : pairs)
        filters.push_back(std::make_unique<BandFilter>(in.get(), p.in, palette, kernel, ic, columns));
    std::vector<float> row(std::size_t(std::max(columns, 1)));
    program::MeterSteps meter(name);
    for (int k = 0; k < rows; k++) {
        if (program::aborted(name))
            return Failed;
        // Every window moves before any row is written, so that a pair
        // writing into a band another pair reads sees its input unchanged.
        for (auto &f : filters)
            f->moveTo(ir + k);
        for (std::size_t i = 0; i < filters.size(); i++) {
            filters[i]->compute(row.data(), feedback);
            ramimg::storeFloatSpan(out.get(), orow + k, ocol, columns, pairs[i].out, row.data());
        }
        meter.line(k, rows);
    }
    meter.done();
    out.keep();
    return Succeeded;
}

}  // namespace

Outcome runGconv(const std::string &name, int argc, const char *const *argv)
{
    return program::failOnAllocation(msg::kGmemAlloc, [&] { return gconv(name, argc, argv); });
}

}  // namespace quib::analysis
