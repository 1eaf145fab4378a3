// Frequency filters of FFT images.
#include "analysis/fftfilter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quib::analysis {

namespace {

// Below this exponent exp() gives no double any more.
constexpr double kExpFloor = -708.39;

// The weight at a squared normalised distance D.
double weightAt(const FftFilter &f, double d)
{
    const double e = -std::pow(d, f.n);
    if (f.shape == FilterShape::Bell)
        return e < kExpFloor ? 0.0 : std::exp(e);
    return e < kExpFloor ? 1.0 : 1.0 - f.amp * std::exp(e);
}

// A notch leaves samples beyond its radius alone.
double notchAt(const FftFilter &f, double d)
{
    return d > 1.0 ? 1.0 : weightAt(f, d);
}

// The squared normalised distance of offsets (u, v), turned by the angle.
double distance2d(const FftFilter &f, double u, double v)
{
    const double c = std::cos(f.angle), s = std::sin(f.angle);
    const double ur = u * c + v * s, vr = -u * s + v * c;
    return (ur / f.rx) * (ur / f.rx) + (vr / f.ry) * (vr / f.ry);
}

// The weight of an offset t along one axis: D = t^2 / r^2; a notch at the
// centre and again at its mirror point (offset m).
double weight1d(const FftFilter &f, double t, double m)
{
    if (f.shape != FilterShape::Notch)
        return weightAt(f, t * t / (f.r * f.r));
    return notchAt(f, t * t / (f.r * f.r)) * notchAt(f, m * m / (f.r * f.r));
}

double weight2d(const FftFilter &f, int row, int col)
{
    const double d = distance2d(f, col - f.xc, row - f.yc);
    if (f.shape != FilterShape::Notch)
        return weightAt(f, d);
    const double dm = distance2d(f, col - (f.columns - f.xc), row - (f.rows - f.yc));
    return notchAt(f, std::min(d, dm));
}

void scale(float *sample, double w)
{
    sample[0] = float(sample[0] * w);
    sample[1] = float(sample[1] * w);
}

}  // namespace

bool parseFilter(const std::string &text, int rows, int columns, double angleDegrees, FftFilter &f)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] >= 'A' && text[at] <= 'z')
        at++;
    const std::string name = text.substr(0, at);
    std::vector<double> v;
    while (v.size() < 6 && at < text.size() && text[at] == ',') {
        const char *start = text.c_str() + at + 1;
        char *end = nullptr;
        const float x = std::strtof(start, &end);
        if (end == start)
            break;
        v.push_back(x);
        at = std::size_t(end - text.c_str());
    }
    f = FftFilter{};
    f.rows = rows;
    f.columns = columns;
    f.angle = angleDegrees * M_PI / 180.0;
    f.xc = columns / 2;
    f.yc = rows / 2;
    // The numbers after the radii: n; n, amp; n, amp, x, y.
    std::size_t after;
    if (name == "bell") {
        f.shape = FilterShape::Bell;
        after = 1;
    } else if (name == "high") {
        f.shape = FilterShape::High;
        after = 2;
    } else if (name == "notch") {
        f.shape = FilterShape::Notch;
        after = 4;
    } else {
        return false;
    }
    if (v.size() == after + 1) {
        f.rx = f.ry = f.r = v[0];
    } else if (v.size() == after + 2) {
        f.rx = v[0];
        f.ry = v[1];
        f.r = (f.rx + f.ry) / 2;
    } else {
        return false;
    }
    const double *rest = &v[v.size() - after];
    f.n = rest[0];
    if (after >= 2)
        f.amp = rest[1];
    if (after == 4) {
        f.xc = rest[2];
        f.yc = rest[3];
    }
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return f.rx > 0 && f.ry > 0;
}

void applyFilter(const FftFilter &f, FilterAxes axes, float *data, std::size_t stride, int row0, int rows, int col0,
                 int columns)
{
    if (axes == FilterAxes::Both) {
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++)
                scale(data + 2 * (std::size_t(r) * stride + std::size_t(c)), weight2d(f, row0 + r, col0 + c));
        return;
    }
    // One weight per column (rows) or per row (columns).
    const bool alongRows = axes == FilterAxes::Rows;
    const int n = alongRows ? columns : rows;
    const int first = alongRows ? col0 : row0;
    const double centre = alongRows ? f.xc : f.yc;
    const double mirror = alongRows ? f.columns - f.xc : f.rows - f.yc;
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++)
        w[std::size_t(i)] = weight1d(f, first + i - centre, first + i - mirror);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            scale(data + 2 * (std::size_t(r) * stride + std::size_t(c)), w[std::size_t(alongRows ? c : r)]);
}

}  // namespace quib::analysis
