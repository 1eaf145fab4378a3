// Sampling of one band at points between pixels.
#include "ramimg/sampler.h"

#include <algorithm>
#include <cmath>

#include "ramimg/image.h"

namespace quib::ramimg {

LineSampler::LineSampler(RAMIMG *img, int band, Resampling how, const std::array<float, 256> *map)
    : img_(img), band_(band), how_(how), map_(map)
{
}

float LineSampler::value(int column, int row) const
{
    float v = 0;
    readFloatSpan(img_, row, column, 1, band_, &v, false);
    if (map_)
        v = (*map_)[std::size_t(std::clamp(std::isnan(v) ? 0.0f : std::trunc(v), 0.0f, 255.0f))];
    return v;
}

bool LineSampler::at(double x, double y, float &out) const
{
    const int columns = img_->def.columns, rows = img_->def.rows;
    out = 0;
    // Points far outside (and NaN) are outside whatever the rounding.
    if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9))
        return false;
    if (how_ == Resampling::Nearest) {
        const int c = int(std::trunc(x + 0.5)), r = int(std::trunc(y + 0.5));
        if (c < 0 || c >= columns || r < 0 || r >= rows)
            return false;
        out = value(c, r);
        return true;
    }
    int c = int(std::trunc(x)), r = int(std::trunc(y));
    const double fu = x - c, fv = y - r;
    if (c == -1)
        c = 0;
    if (r == -1)
        r = 0;
    if (c < 0 || c >= columns || r < 0 || r >= rows)
        return false;
    const int c1 = c + 1 < columns ? c + 1 : c, r1 = r + 1 < rows ? r + 1 : r;
    const double top = (1 - fu) * value(c, r) + fu * value(c1, r);
    const double bottom = (1 - fu) * value(c, r1) + fu * value(c1, r1);
    out = float((1 - fv) * top + fv * bottom);
    return true;
}

}  // namespace quib::ramimg
