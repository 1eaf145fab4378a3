// rimage pcalc: calibration pixel by pixel through a parameter image whose
// bands hold, for every pixel, the coefficients of a polynomial or the
// knots of a piecewise-linear table; or the least-squares fit of those
// polynomials from a calibration series, written into the parameter image
// with the fit's error in the output.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/lsq.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/image.h"

namespace quib::analysis {

using namespace program;

namespace {

enum class Mode { Evaluate, Table, Fit };
enum class Norm { None, H, V };

struct Calibration {
    Mode mode = Mode::Evaluate;
    int order = 0;               // of the polynomials
    std::vector<double> values;  // table values, or the calibration series
    float limit = std::numeric_limits<float>::max();
};

// The parameters of one pixel: band b at p[b * stride].
struct ParPixel {
    const float *p;
    std::size_t stride;
    float operator[](int b) const { return p[std::size_t(b) * stride]; }
};

// c0 + c1 v + ... + cn v^n in single precision, the powers built by
// repeated multiplication.
float polynomial(const ParPixel &c, int n, float v)
{
    float sum = 0.0f, power = 1.0f;
    for (int b = 0; b <= n; b++) {
        sum += c[b] * power;
        power *= v;
    }
    return sum;
}

// v through the knots of the pixel: linear between the knots around v,
// extrapolated from the first two and the last two usable knots. Knots
// from the first at or above the limit on are not used (the first knot
// always is).
float mapThroughKnots(const ParPixel &k, const std::vector<double> &y, float limit, float v)
{
    const int m = int(y.size());
    int usable = 1;
    while (usable < m && k[usable] < limit)
        usable++;
    if (usable < 2)
        return float(y[0]);
    int j = 1;
    while (j < usable - 1 && !(v <= k[j]))
        j++;
    const double klo = k[j - 1], khi = k[j];
    if (khi == klo)
        return float(y[std::size_t(j - 1)]);
    return float(((v - klo) * y[std::size_t(j)] + (khi - v) * y[std::size_t(j - 1)]) / (khi - klo));
}

float mapValue(const Calibration &cal, const ParPixel &par, float v)
{
    return cal.mode == Mode::Evaluate ? polynomial(par, cal.order, v)
                                      : mapThroughKnots(par, cal.values, cal.limit, v);
}

// The factor a parameter pixel gives to normalisation: the inverse of the
// polynomial's slope sum c1 + 2 c2 + ... (a zero sum counting as 1e-8), or
// the span of the knots.
double normFactor(const Calibration &cal, const ParPixel &par, int parBands)
{
    if (cal.mode == Mode::Table)
        return double(par[parBands - 1]) - par[0];
    double slope = 0;
    for (int b = 1; b <= cal.order; b++)
        slope += double(b) * par[b];
    return 1.0 / (slope == 0.0 ? 1e-8 : slope);
}

void scaleToLargest(std::vector<double> &f)
{
    const double largest = *std::max_element(f.begin(), f.end());
    if (largest != 0.0)
        for (double &v : f)
            v /= largest;
}

// Progress in tenths, whatever the console's meter step.
class TenthMeter {
public:
    explicit TenthMeter(const char *label) : label_(label) {}
    ~TenthMeter() { meterReset(); }
    void row(int r, int rows)
    {
        last_ = double(r + 1) / rows;
        if (last_ >= next_) {
            meterSet(label_, last_);
            next_ += 0.1;
        }
    }
    void done(bool whole) { meterSet(label_, whole ? 1.0 : last_); }

private:
    const char *label_;
    double next_ = 0.1;
    double last_ = 0.0;
};

bool fail(const std::string &message)
{
    console::err(message);
    return false;
}

// The parameter image must cover the input pixel for pixel (XY), or hold a
// row per input band (XZ).
bool checkParSize(const RAMIMG *in, const RAMIMG *par, bool xz)
{
    const int rows = xz ? in->def.nbands : in->def.rows;
    if (par->def.rows != rows || par->def.columns != in->def.columns)
        return fail(format(msg::kPcalcParSize, rows, in->def.columns));
    return true;
}

// XY: each pixel with the parameter pixel of the same row and column.
bool mapPixelwise(const std::string &name, RAMIMG *in, RAMIMG *out, RAMIMG *par, const Calibration &cal)
{
    const int rows = in->def.rows, cols = in->def.columns, nb = in->def.nbands, parBands = par->def.nbands;
    const std::size_t stride = std::size_t(cols);
    std::vector<float> parRow(std::size_t(parBands) * stride), row(stride);
    TenthMeter meter("pcalc xy");
    for (int r = 0; r < rows; r++) {
        if (aborted(name))
            return false;
        for (int b = 0; b < parBands; b++)
            ramimg::readFloatSpan(par, r, 0, cols, b, &parRow[std::size_t(b) * stride], false);
        for (int z = 0; z < nb; z++) {
            ramimg::readFloatSpan(in, r, 0, cols, z, row.data(), false);
            for (int x = 0; x < cols; x++)
                row[std::size_t(x)] = mapValue(cal, ParPixel{&parRow[std::size_t(x)], stride}, row[std::size_t(x)]);
            ramimg::storeFloatSpan(out, r, 0, cols, z, row.data());
        }
        meter.row(r, rows);
    }
    meter.done(true);
    return true;
}

// XZ: sample (band z, column x) with parameter pixel (row z, column x) in
// every input row, normalised across columns (H) or bands (V).
bool mapBandwise(const std::string &name, RAMIMG *in, RAMIMG *out, RAMIMG *par, const Calibration &cal, Norm norm)
{
    const int rows = in->def.rows, cols = in->def.columns, nb = in->def.nbands, parBands = par->def.nbands;
    const std::size_t stride = std::size_t(cols), plane = std::size_t(parBands) * stride;
    // The whole parameter image: a row per band.
    std::vector<float> params(std::size_t(nb) * plane);
    for (int z = 0; z < nb; z++)
        for (int b = 0; b < parBands; b++)
            ramimg::readFloatSpan(par, z, 0, cols, b, &params[std::size_t(z) * plane + std::size_t(b) * stride], false);
    auto at = [&](int z, int x) { return ParPixel{&params[std::size_t(z) * plane + std::size_t(x)], stride}; };
    std::vector<double> colFactor(std::size_t(cols), 1.0), bandFactor(std::size_t(nb), 1.0);
    if (norm == Norm::H) {
        for (int x = 0; x < cols; x++)
            colFactor[std::size_t(x)] = normFactor(cal, at(nb / 2, x), parBands);
        scaleToLargest(colFactor);
    } else if (norm == Norm::V) {
        for (int z = 0; z < nb; z++)
            bandFactor[std::size_t(z)] = normFactor(cal, at(z, cols / 2), parBands);
        scaleToLargest(bandFactor);
    }
    std::vector<float> row(stride);
    TenthMeter meter("pcalc xz");
    for (int r = 0; r < rows; r++) {
        if (aborted(name))
            return false;
        for (int z = 0; z < nb; z++) {
            ramimg::readFloatSpan(in, r, 0, cols, z, row.data(), false);
            for (int x = 0; x < cols; x++)
                row[std::size_t(x)] = float(mapValue(cal, at(z, x), row[std::size_t(x)]) *
                                            colFactor[std::size_t(x)] * bandFactor[std::size_t(z)]);
            ramimg::storeFloatSpan(out, r, 0, cols, z, row.data());
        }
        meter.row(r, rows);
    }
    meter.done(true);
    return true;
}

// The least-squares polynomial of order n through the points (b, y):
// coefficients c0 ... cn and the root-mean-square residual; false when the
// points do not determine it (too few distinct abscissae).
bool fitPolynomial(const std::vector<double> &b, const std::vector<double> &y, int n, std::vector<double> &c,
                   double &rms)
{
    const int m = int(b.size());
    if (m < n + 1)
        return false;
    // Powers of b centred and scaled to [-1, 1] keep the system well
    // conditioned; the coefficients are turned back into powers of b.
    const auto [lo, hi] = std::minmax_element(b.begin(), b.end());
    const double mid = (*hi + *lo) / 2, half = *hi > *lo ? (*hi - *lo) / 2 : 1.0;
    std::vector<double> a(std::size_t(m) * std::size_t(n + 1));
    for (int i = 0; i < m; i++) {
        double u = (b[std::size_t(i)] - mid) / half, p = 1;
        for (int j = 0; j <= n; j++, p *= u)
            a[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)] = p;
    }
    std::vector<std::vector<double>> rhs{y};
    if (!leastSquares(std::move(a), m, n + 1, rhs))
        return false;
    const std::vector<double> &cu = rhs[0];
    // sum_j cu_j ((b - mid) / half)^j = sum_k c_k b^k
    c.assign(std::size_t(n + 1), 0.0);
    std::vector<double> term{1.0};  // coefficients of (b - mid)^j
    for (int j = 0; j <= n; j++) {
        const double scale = cu[std::size_t(j)] / std::pow(half, j);
        for (int k = 0; k <= j; k++)
            c[std::size_t(k)] += scale * term[std::size_t(k)];
        std::vector<double> next(term.size() + 1, 0.0);
        for (std::size_t k = 0; k < term.size(); k++) {
            next[k + 1] += term[k];
            next[k] -= mid * term[k];
        }
        term = std::move(next);
    }
    double sum = 0;
    for (int i = 0; i < m; i++) {
        double v = 0;
        for (int k = n; k >= 0; k--)
            v = v * b[std::size_t(i)] + c[std::size_t(k)];
        const double r = y[std::size_t(i)] - v;
        sum += r * r;
    }
    rms = std::sqrt(sum / m);
    return true;
}

// Fitting: per pixel the polynomial from its band values to the series,
// into the parameter image; the residual into band 0 of the output.
bool fitPixels(const std::string &name, RAMIMG *in, RAMIMG *out, RAMIMG *par, const Calibration &cal)
{
    const int rows = in->def.rows, cols = in->def.columns, nb = in->def.nbands, n = cal.order;
    const std::size_t stride = std::size_t(cols);
    std::vector<float> bands(std::size_t(nb) * stride), coef(std::size_t(n + 1) * stride), error(stride);
    std::vector<double> b, y, c;
    long long unfit = 0;
    TenthMeter meter("pcalc reg");
    for (int r = 0; r < rows; r++) {
        if (aborted(name))
            return false;
        for (int z = 0; z < nb; z++)
            ramimg::readFloatSpan(in, r, 0, cols, z, &bands[std::size_t(z) * stride], false);
        for (int x = 0; x < cols; x++) {
            b.clear();
            y.clear();
            for (int z = 0; z < nb; z++) {
                const float v = bands[std::size_t(z) * stride + std::size_t(x)];
                if (!(v < cal.limit))
                    break;
                b.push_back(v);
                y.push_back(cal.values[std::size_t(z)]);
            }
            double rms = 0;
            if (!fitPolynomial(b, y, n, c, rms)) {
                c.assign(std::size_t(n + 1), std::numeric_limits<double>::quiet_NaN());
                rms = std::numeric_limits<double>::quiet_NaN();
                unfit++;
            }
            for (int k = 0; k <= n; k++)
                coef[std::size_t(k) * stride + std::size_t(x)] = float(c[std::size_t(k)]);
            error[std::size_t(x)] = float(rms);
        }
        for (int k = 0; k <= n; k++)
            ramimg::storeFloatSpan(par, r, 0, cols, k, &coef[std::size_t(k) * stride]);
        ramimg::storeFloatSpan(out, r, 0, cols, 0, error.data());
        meter.row(r, rows);
    }
    meter.done(false);
    if (unfit)
        console::out(format(msg::kPcalcNoFit, unfit, n));
    return true;
}

// -op: the order (or -1), then the values; the limit taken from the end
// of the list where the list is one longer than the bands it pairs with.
bool readOperation(const char *text, const RAMIMG *in, const RAMIMG *par, Calibration &cal)
{
    const int parBands = par->def.nbands;
    if (!text) {
        cal.mode = Mode::Evaluate;
        cal.order = parBands - 1;
        return true;
    }
    std::vector<double> list;
    if (!scanNumbers(text, ", \t\n", list) || list.empty() || list[0] != std::trunc(list[0]) || list[0] < -1 ||
        list[0] > 65535)
        return fail(msg::kPcalcOperator);
    const int order = int(list[0]);
    cal.values.assign(list.begin() + 1, list.end());
    auto takeLimit = [&](std::size_t bands) {
        if (cal.values.size() > bands) {
            cal.limit = float(cal.values.back());
            cal.values.pop_back();
        }
    };
    if (order == -1) {
        cal.mode = Mode::Table;
        takeLimit(std::size_t(parBands));
        if (cal.values.size() != std::size_t(parBands))
            return fail(msg::kPcalcParBands);
        return true;
    }
    cal.order = order;
    if (cal.values.empty()) {
        cal.mode = Mode::Evaluate;
        if (parBands != order + 1)
            return fail(msg::kPcalcParBands);
        return true;
    }
    cal.mode = Mode::Fit;
    const std::size_t nb = std::size_t(in->def.nbands);
    if (cal.values.size() != nb && cal.values.size() != nb + 1)
        return fail(msg::kPcalcInputBands);
    takeLimit(nb);
    if (std::size_t(order) >= cal.values.size())
        return fail(msg::kPcalcLowerOrder);
    if (parBands != order + 1)
        return fail(msg::kPcalcParBands);
    return true;
}

ImageHandle openReporting(const char *word)
{
    ImageHandle img = openImage(word);
    if (!img)
        console::err(format(msg::kOpenColon, word));
    return img;
}

Outcome pcalc(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-par", "-op", "-norm", "-layer"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kInputMissingDot}}))
        return Failed;
    ImageHandle in = openReporting(opt.get("-in"));
    if (!in)
        return Failed;
    if (!requireOptions(opt, {{"-out", msg::kOutputMissingDot}}))
        return Failed;
    ImageHandle out = openReporting(opt.get("-out"));
    if (!out)
        return Failed;
    bool xz = false;
    if (const char *layer = opt.get("-layer")) {
        xz = equalsNoCase(layer, "XZ");
        if (!xz && !equalsNoCase(layer, "XY")) {
            console::err(msg::kPcalcLayer);
            return Failed;
        }
    }
    if (!requireOptions(opt, {{"-par", msg::kPcalcParMissing}}))
        return Failed;
    ImageHandle par = openReporting(opt.get("-par"));
    if (!par)
        return Failed;
    Calibration cal;
    if (!readOperation(opt.get("-op"), in.get(), par.get(), cal))
        return Failed;
    Norm norm = Norm::None;
    if (const char *word = opt.get("-norm")) {
        if (equalsNoCase(word, "H"))
            norm = Norm::H;
        else if (equalsNoCase(word, "V"))
            norm = Norm::V;
        else if (!equalsNoCase(word, "NONE")) {
            console::err(msg::kPcalcNorm);
            return Failed;
        }
    }
    // A fit gives every image pixel its own parameter pixel.
    if (cal.mode == Mode::Fit)
        xz = false;
    if (!checkParSize(in.get(), par.get(), xz))
        return Failed;
    bool done;
    if (cal.mode == Mode::Fit)
        done = fitPixels(name, in.get(), out.get(), par.get(), cal);
    else if (xz)
        done = mapBandwise(name, in.get(), out.get(), par.get(), cal, norm);
    else
        done = mapPixelwise(name, in.get(), out.get(), par.get(), cal);
    return done ? Succeeded : Failed;
}

}  // namespace

Outcome runPcalc(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kMalloc, [&] { return pcalc(name, argc, argv); });
}

}  // namespace quib::analysis
