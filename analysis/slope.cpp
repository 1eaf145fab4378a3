// Cell slopes and slope image marking.
#include "analysis/slope.h"

#include <algorithm>
#include <cstring>

namespace quib::analysis {

void CellSlope::row(const float *__restrict above, const float *__restrict below, int n, float *__restrict out) const
{
    // fx_ and fy_ hold 1 / (4 g²), so scaling a squared sum of two differences by them gives the
    // squared mean gradient along that axis.
    const float fx = float(fx_), fy = float(fy_);
    for (int c = 1; c < n; c++) {
        const float a = above[c - 1], b = below[c - 1], p = above[c], q = below[c];
        // x is the left column minus the right over both rows, and y is the upper row minus the
        // lower. For example, a = b = 2, p = q = 0 with gx = 1 gives x = 4, y = 0, x·x·fx = 4, so
        // the slope is 2 times scale_.
        const float x = a + b - p - q, y = a + p - b - q;
        out[c - 1] = std::sqrt(x * x * fx + y * y * fy) * scale_;
    }
}

void SlopeStats::add(const float *values, int n)
{
    // Four lanes at a time in the compiler's vector types: the range in
    // single precision (exact for these values), the sum in double. A value
    // that is not finite counts in no lane.
    typedef float F4 __attribute__((vector_size(16)));
    typedef int I4 __attribute__((vector_size(16)));
    typedef double D2 __attribute__((vector_size(16)));
    const float inf = std::numeric_limits<float>::infinity();
    F4 lo = {inf, inf, inf, inf}, hi = -lo, zero = {0, 0, 0, 0};
    D2 s01 = {0, 0}, s23 = {0, 0};
    I4 k = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        F4 v;
        std::memcpy(&v, values + i, sizeof v);
        // v - v is 0 only for finite v. NaN or infinity yields NaN, whose comparison is false, so
        // that lane's mask is 0; a finite lane's mask is -1.
        const I4 finite = (v - v) == zero;
        const F4 low = finite ? v : lo, high = finite ? v : hi, add = finite ? v : zero;
        lo = low < lo ? low : lo;
        hi = high > hi ? high : hi;
        s01 += D2{add[0], add[1]};
        s23 += D2{add[2], add[3]};
        // A true mask lane is -1, so masking it with one adds 1 for each finite value.
        k += finite & one;
    }
    // Lanes that saw no finite value keep +inf and -inf, which leave the running min and max
    // unchanged.
    double lowest = std::min({lo[0], lo[1], lo[2], lo[3]}), highest = std::max({hi[0], hi[1], hi[2], hi[3]});
    double total = s01[0] + s01[1] + s23[0] + s23[1];
    double counted = double(k[0]) + k[1] + k[2] + k[3];
    // The last n % 4 values are handled one at a time with the same finiteness test.
    for (; i < n; i++) {
        const double v = values[i];
        if (v - v != 0.0)
            continue;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        total += v;
        counted += 1;
    }
    min = std::min(min, lowest);
    max = std::max(max, highest);
    sum += total;
    count += counted;
}

void SlopeStats::mark(IMAGEDEF &def, double scale) const
{
    // With nothing counted, the mean and the minimum fall back to 0, while zmax keeps whatever max
    // holds.
    def.z0 = count > 0 ? sum / count : 0.0;
    def.zmin = count > 0 ? min : 0.0;
    def.zmax = max;
    def.zscale = float(scale);
    def.imgtype = kSlopeImgtype;
}

}  // namespace quib::analysis
