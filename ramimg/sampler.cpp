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
    // Pixels sit at whole positions: a point is on the image when its
    // nearest pixel is, the same for both samplings.
    const double nc = std::floor(x + 0.5), nr = std::floor(y + 0.5);
    if (nc < 0 || nc >= columns || nr < 0 || nr >= rows)
        return false;
    if (how_ == Resampling::Nearest) {
        out = value(int(nc), int(nr));
        return true;
    }
    // Between the outermost pixels and the image's edge the edge pixel holds.
    const double px = std::clamp(x, 0.0, columns - 1.0), py = std::clamp(y, 0.0, rows - 1.0);
    const int c = int(px), r = int(py);
    const double fu = px - c, fv = py - r;
    const int c1 = c + 1 < columns ? c + 1 : c, r1 = r + 1 < rows ? r + 1 : r;
    const double top = (1 - fu) * value(c, r) + fu * value(c1, r);
    const double bottom = (1 - fu) * value(c, r1) + fu * value(c1, r1);
    out = float((1 - fv) * top + fv * bottom);
    return true;
}

}  // namespace quib::ramimg
