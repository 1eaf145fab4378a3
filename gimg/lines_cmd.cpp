// Subcommands that report pixel values along lines: lineh and linev
// along a display row or column, profile along a straight line through a
// canvas point, section between two image points.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "ramimg/image.h"
#include "ramimg/sampler.h"

namespace quib::gimg {

namespace {

// Most values a line reports (a count beyond is refused as the usage).
constexpr int kMaxValues = 1 << 24;

// A band of the view as lines report it: a band of the image, or for
// palette views the index (0) or the red, green or blue of its entry.
struct LineBand {
    int band = 0;         // band of the image read
    int component = -1;   // palette views: 0 ... 2, -1 the raw value
    std::size_t statistics = 0;  // its entry in the view's statistics
};

LineBand paletteBand(const Gimg *g, int k)
{
    return {indexBand(g), k == 0 ? -1 : k - 1, std::size_t(k)};
}

// The map of raw palette indices to the component a band reports.
std::array<float, 256> componentMap(const Gimg *g, int component)
{
    std::array<float, 256> map{};
    for (std::size_t i = 0; i < g->palette.size() && i < 256; i++) {
        const Rgb8 &e = g->palette[i];
        map[i] = component == 0 ? e.r : component == 1 ? e.g : e.b;
    }
    return map;
}

// The values as lines report them: "%-.3f " each, or (v - mean) / std of
// the band's statistics with normalize. Positions outside the image
// (outside[i] set) stay 0.
int report(SubCall &c, const LineBand &b, const std::vector<float> &values, const std::vector<bool> &outside,
           const std::string &normalize)
{
    double mean = 0, sd = 1;
    if (!normalize.empty()) {
        if (normalize != "normalize")
            return tcl::error(c.interp, msg::kUnknownPixelType + normalize);
        std::vector<ramimg::BandStats> stats;
        if (!viewStatistics(c.g, stats) || b.statistics >= stats.size())
            return tcl::error(c.interp, msg::kHistFailed);
        mean = stats[b.statistics].mean;
        sd = stats[b.statistics].std;
    }
    std::string out;
    for (std::size_t i = 0; i < values.size(); i++) {
        double v = values[i];
        if (!normalize.empty() && !outside[i])
            v = sd > 0 ? (v - mean) / sd : 0;
        out += format("%-.3f ", v);
    }
    return tcl::setResult(c.interp, out);
}

// The band of profile and section: (band - 1) mod bands, or band mod 4
// for palette views.
LineBand wrappedBand(const Gimg *g, int band)
{
    if (g->paletteView())
        return paletteBand(g, ((band % 4) + 4) % 4);
    const int n = std::max(g->img->def.nbands, 1);
    const int b = ((band - 1) % n + n) % n;
    return {b, -1, std::size_t(b)};
}

// Samples n points (x0 + k dx, y0 + k dy) of a band.
void samplePoints(const Gimg *g, const LineBand &b, ramimg::Resampling how, double x0, double y0, double dx,
                  double dy, int n, std::vector<float> &values, std::vector<bool> &outside)
{
    std::array<float, 256> map;
    if (b.component >= 0)
        map = componentMap(g, b.component);
    ramimg::LineSampler sampler(g->img, b.band, how, b.component >= 0 ? &map : nullptr);
    values.assign(std::size_t(n), 0.0f);
    outside.assign(std::size_t(n), false);
    for (int k = 0; k < n; k++)
        outside[std::size_t(k)] = !sampler.at(x0 + k * dx, y0 + k * dy, values[std::size_t(k)]);
}

ramimg::Resampling resampling(SubCall &c, int at)
{
    return c.objc > at && c.word(at) != "BI" ? ramimg::Resampling::Nearest : ramimg::Resampling::Bilinear;
}

}  // namespace

int cmdLine(SubCall &c)
{
    Gimg *g = c.g;
    auto usageError = [&] {
        return tcl::error(c.interp, "Usage: \"" + std::string(c.name) + " " + std::string(c.sub) + msg::kLineUsage +
                                        "\"");
    };
    if (c.objc < 4 || c.objc > 5)
        return usageError();
    int band, n;
    double x, y;
    if (!tcl::getInt(c.interp, c.objv[0], band) || !tcl::getDouble(c.interp, c.objv[1], x) ||
        !tcl::getDouble(c.interp, c.objv[2], y) || !tcl::getInt(c.interp, c.objv[3], n))
        return TCL_ERROR;
    if (n > kMaxValues)
        return usageError();
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    n = std::max(n, 1);
    const bool palette = g->paletteView();
    if (palette ? band < 0 || band > 3 : band < 1 || band > g->img->def.nbands)
        return tcl::error(c.interp, format(msg::kInvalidLineBand, band));
    const LineBand b = palette ? paletteBand(g, band) : LineBand{band - 1, -1, std::size_t(band - 1)};
    std::array<float, 256> map;
    if (b.component >= 0)
        map = componentMap(g, b.component);
    ramimg::LineSampler sampler(g->img, b.band, ramimg::Resampling::Nearest, b.component >= 0 ? &map : nullptr);
    const View &v = g->view;
    int dc, dr;
    v.canvasToDisplay(pixelAt(x), pixelAt(y), dc, dr);
    const bool across = std::string_view(c.fullName) == "lineh";
    std::vector<float> values(std::size_t(n), 0.0f);
    std::vector<bool> outside(std::size_t(n), true);
    for (int k = 0; k < n; k++) {
        const int pc = across ? dc + k : dc, pr = across ? dr : dr + k;
        const int column = pc >= 0 && pc < v.width() ? v.columns()[std::size_t(pc)] : -1;
        const int row = pr >= 0 && pr < v.height() ? v.rows()[std::size_t(pr)] : -1;
        if (column >= 0 && row >= 0)
            outside[std::size_t(k)] = !sampler.at(column, row, values[std::size_t(k)]);
    }
    return report(c, b, values, outside, c.objc == 5 ? c.str(4) : "");
}

int cmdProfile(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc < 4 || c.objc > 9)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kProfileUsage));
    int band, n;
    double x, y, alpha = 0, step = 1;
    if (!tcl::getInt(c.interp, c.objv[0], band) || !tcl::getDouble(c.interp, c.objv[1], x) ||
        !tcl::getDouble(c.interp, c.objv[2], y) || !tcl::getInt(c.interp, c.objv[3], n))
        return TCL_ERROR;
    if ((c.objc > 4 && !tcl::getDouble(c.interp, c.objv[4], alpha)) ||
        (c.objc > 5 && !tcl::getDouble(c.interp, c.objv[5], step)))
        return TCL_ERROR;
    const std::string offsetWord = c.objc > 6 ? c.str(6) : "auto";
    double offset = 0;
    if (offsetWord != "auto" && offsetWord != "pivot" && !tcl::getDouble(c.interp, c.objv[6], offset))
        return TCL_ERROR;
    if (n > kMaxValues)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kProfileUsage));
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    n = std::max(n, 1);
    const View &v = g->view;
    int dc, dr;
    v.canvasToDisplay(pixelAt(x), pixelAt(y), dc, dr);
    const int column = dc >= 0 && dc < v.width() ? v.columns()[std::size_t(dc)] : -1;
    const int row = dr >= 0 && dr < v.height() ? v.rows()[std::size_t(dr)] : -1;
    if (column < 0)
        return tcl::error(c.interp, msg::kUndefinedColumnAt);
    if (row < 0)
        return tcl::error(c.interp, msg::kUndefinedRow);
    const double angle = alpha * M_PI / 180;
    if (offsetWord == "pivot") {
        offset = -(n / 2) * step;
    } else if (offsetWord == "auto") {
        // Where the line meets the first column; along a row (tangent 0)
        // that is the column's distance itself.
        offset = -column / std::tan(angle);
        if (!std::isfinite(offset))
            offset = -column / std::cos(angle);
    }
    // Angles turn counter-clockwise as the image is seen, rows running
    // down.
    const double ux = std::cos(angle), uy = -std::sin(angle);
    std::vector<float> values;
    std::vector<bool> outside;
    const LineBand b = wrappedBand(g, band);
    samplePoints(g, b, resampling(c, 7), column + offset * ux, row + offset * uy, step * ux, step * uy, n, values,
                 outside);
    return report(c, b, values, outside, c.objc > 8 ? c.str(8) : "");
}

int cmdSection(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc < 6 || c.objc > 8)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kSectionUsage));
    int band, n;
    double x0, y0, x1, y1;
    if (!tcl::getInt(c.interp, c.objv[0], band) || !tcl::getDouble(c.interp, c.objv[1], x0) ||
        !tcl::getDouble(c.interp, c.objv[2], y0) || !tcl::getDouble(c.interp, c.objv[3], x1) ||
        !tcl::getDouble(c.interp, c.objv[4], y1) || !tcl::getInt(c.interp, c.objv[5], n))
        return TCL_ERROR;
    if (n > kMaxValues)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kSectionUsage));
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    n = std::max(n, 1);
    const double steps = n > 1 ? n - 1 : 1;
    std::vector<float> values;
    std::vector<bool> outside;
    const LineBand b = wrappedBand(g, band);
    samplePoints(g, b, resampling(c, 6), x0, y0, (x1 - x0) / steps, (y1 - y0) / steps, n, values, outside);
    return report(c, b, values, outside, c.objc > 7 ? c.str(7) : "");
}

}  // namespace quib::gimg
