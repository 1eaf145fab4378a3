// Slopes of DEM cells and the marking of slope images, shared by the slope
// and the terrain shading programs.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "quib/ramimg.h"

namespace quib::analysis {

// The scaled tangent of the steepest slope of each 2 x 2 cell between two
// DEM rows, with the horizontal spacings in sample units.
class CellSlope {
public:
    CellSlope(double gx, double gy, double scale)
        : fx_(1.0 / (4.0 * gx * gx)), fy_(1.0 / (4.0 * gy * gy)), scale_(float(scale))
    {
    }

    // above and below are rows of n samples; out[c - 1] is the slope of the
    // cell of columns c - 1 and c, for c = 1 ... n - 1.
    void row(const float *above, const float *below, int n, float *out) const;

private:
    double fx_, fy_;
    float scale_;
};

// Range and mean of the values written into a slope image. The maximum
// starts at the smallest positive double, so a flat DEM records that.
struct SlopeStats {
    double min = std::numeric_limits<double>::infinity();
    double max = DBL_MIN;
    double sum = 0;
    double count = 0;

    // Values that are not finite (from NaN or infinite samples) are left
    // out.
    void add(const float *values, int n);
    // z0 the mean, zmin and zmax the range, zscale the scale, imgtype SLOPE.
    void mark(IMAGEDEF &def, double scale) const;
};

inline constexpr int kSlopeImgtype = 102;

// A normalised DEM: imgtype 100, or ELEVATION as scripts set it (both
// print as ELEVATION).
inline bool isNormalisedDem(int imgtype)
{
    return imgtype == 100 || imgtype == IMGTYPE_ELEVATION;
}

}  // namespace quib::analysis
