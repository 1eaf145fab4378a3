// Subcommands that report what the image holds: hist, stats, std, mean,
// min, max and pixel, and setPixel that writes it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "ramimg/image.h"

namespace quib::gimg {

namespace {

int bandCount(const Gimg *g)
{
    // A palette view reports three bands; otherwise the image's band count is used, at least 1.
    return g->paletteView() ? 3 : std::max(g->opt.def.nbands, 1);
}

// The image column and row under a canvas point.
int imagePosition(SubCall &c, double x, double y, int &column, int &row)
{
    const View &v = c.g->view;
    int dc, dr;
    // Flooring sends negative fractions to the pixel left of or above the point. A display
    // position outside the view gives -1 and the matching error.
    v.canvasToDisplay(int(std::floor(x)), int(std::floor(y)), dc, dr);
    column = dc >= 0 && dc < v.width() ? v.columns()[std::size_t(dc)] : -1;
    row = dr >= 0 && dr < v.height() ? v.rows()[std::size_t(dr)] : -1;
    if (column < 0)
        return tcl::error(c.interp, msg::kUndefinedColumn);
    if (row < 0)
        return tcl::error(c.interp, msg::kUndefinedRow);
    return TCL_OK;
}

}  // namespace

int cmdHist(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc > 2)
        return tcl::error(c.interp, "wrong # args: should be \"" + std::string(c.name) + " " + std::string(c.sub) +
                                        " ?band?\"");
    // The band defaults to 1. It is parsed with no interpreter, so the error shows this command's
    // own message.
    int band = 1;
    if (c.objc >= 1 && Tcl_GetIntFromObj(nullptr, c.objv[0], &band) != TCL_OK)
        return tcl::error(c.interp, msg::kInvalidBand + c.str(0));
    // A negative band returns the number of bands instead of a histogram.
    if (band < 0)
        return tcl::setResult(c.interp, std::to_string(bandCount(g)));
    const std::string type = c.objc == 2 ? c.str(1) : "short";
    if (type != "normalize" && type != "short" && type != "long")
        return tcl::error(c.interp, msg::kUnknownHistType + type);
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    std::vector<ramimg::BandStats> stats;
    if (!viewStatistics(g, stats))
        return tcl::error(c.interp, msg::kHistFailed);
    const int n = bandCount(g);
    // Bands are 1-based and wrap: with n = 3, band 4 gives 0 and band 0 gives 2. A palette view
    // skips the first statistics entry.
    std::size_t k = std::size_t(((band - 1) % n + n) % n) + (g->paletteView() ? 1 : 0);
    if (k >= stats.size())
        return tcl::error(c.interp, msg::kHistFailed);
    const ramimg::BandStats &s = stats[k];
    std::string out;
    if (type == "normalize") {
        // Each bin is shown as a percentage of the tallest bin: tallest 50 and bin 20 give 40.000.
        // All bins are 0 when every bin is empty.
        double top = 0;
        for (int i = 0; i < s.nbins; i++)
            top = std::max(top, double(s.bins[std::size_t(i)]));
        for (int i = 0; i < s.nbins; i++)
            out += format("%.3f ", top > 0 ? 100.0 * double(s.bins[std::size_t(i)]) / top : 0.0);
        return tcl::setResult(c.interp, out);
    }
    // A header of count, mean, std, min and max comes first. The short form then lists only
    // nonzero bins; the long form lists every bin.
    out = format("{%-.1f %-.8f %-.8f %-.8f %-.8f} ", s.count, s.mean, s.std, s.min, s.max);
    for (int i = 0; i < s.nbins; i++)
        if (type == "long" || s.bins[std::size_t(i)])
            out += format("{%d %llu} ", i, static_cast<unsigned long long>(s.bins[std::size_t(i)]));
    return tcl::setResult(c.interp, out);
}

int cmdStats(SubCall &c)
{
    Gimg *g = c.g;
    // The full subcommand name chooses the output: all four figures for stats, otherwise just
    // mean, std, min or max.
    const std::string which = c.fullName;
    auto wrongArgs = [&] {
        return tcl::error(c.interp, msg::kStatsArgs + std::string(c.name) + " " + std::string(c.sub) +
                                        "[normalize|[true|{}]] [mask args]\"");
    };
    const std::string flag = c.objc >= 1 ? c.str(0) : "";
    // The mask form is recognised before other argument checks and always ends in an error.
    if (flag == "mask" || (c.objc >= 2 && c.word(1) == "mask")) {
        // Statistics under a mask or within regions.
        if (c.objc <= 2)
            return tcl::error(c.interp, msg::kNoMask);
        return tcl::error(c.interp, format(msg::kNotAvailable, "mask"));
    }
    if (c.objc > 1 || (flag != "" && flag != "true" && flag != "normalize" && flag != "update"))
        return wrongArgs();
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    std::vector<ramimg::BandStats> stats;
    if (!viewStatistics(g, stats, flag == "update"))
        return tcl::error(c.interp, msg::kHistFailed);
    // "update" recomputes the statistics, takes the image over again and re-applies the view,
    // returning no result.
    if (flag == "update") {
        takeOverImage(g, false);
        std::string ignored;
        applyView(g, ignored);
        return TCL_OK;
    }
    std::string out;
    double count = 0;
    for (const ramimg::BandStats &s : stats) {
        double mean = s.mean, sd = s.std, lo = s.min, hi = s.max;
        // Normalize standardises min and max, and a zero spread leaves the figures as they are.
        // For mean 10, sd 2 and min 4, the minimum becomes -3.
        if (flag == "normalize" && sd != 0) {
            lo = (lo - mean) / sd;
            hi = (hi - mean) / sd;
            mean = 0;
            sd = 1;
        }
        if (which == "stats")
            out += format("{%-.3f %-.3f %-.3f %-.3f} ", mean, sd, lo, hi);
        else
            out += format("%-.3f ", which == "mean" ? mean : which == "std" ? sd : which == "min" ? lo : hi);
        // The count that is appended comes from the last band.
        count = s.count;
    }
    out += format("%.1f", count);
    return tcl::setResult(c.interp, out);
}

int cmdPixel(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc < 2 || c.objc > 3)
        return tcl::error(c.interp, "Usage: \"" + std::string(c.name) + " " + std::string(c.sub) +
                                        " x y [truevalue|normalize|relative|rgb|display]\"");
    double x, y;
    if (!tcl::getDouble(c.interp, c.objv[0], x) || !tcl::getDouble(c.interp, c.objv[1], y))
        return TCL_ERROR;
    const std::string mode = c.objc == 3 ? c.str(2) : "truevalue";
    if (mode != "truevalue" && mode != "normalize" && mode != "relative" && mode != "rgb" && mode != "display")
        return tcl::error(c.interp, msg::kUnknownPixelType + mode);
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    int column, row;
    if (imagePosition(c, x, y, column, row) != TCL_OK)
        return TCL_ERROR;
    RAMIMG *img = g->img;
    // One float per image band at the addressed position.
    std::vector<float> v(std::size_t(img->def.nbands));
    for (int b = 0; b < img->def.nbands; b++)
        ramimg::readFloatSpan(img, row, column, 1, b, &v[std::size_t(b)], false);
    std::string out;
    if (mode == "truevalue") {
        for (float f : v)
            out += format("%-.3f ", f);
    } else if (mode == "normalize" || mode == "relative") {
        const std::vector<ramimg::BandStats> *st = ramimg::bandStatistics(img, {1, 1, false});
        if (!st || st->size() < v.size())
            return tcl::error(c.interp, msg::kHistFailed);
        // lo and hi span all bands, for the relative mode.
        double lo = INFINITY, hi = -INFINITY;
        for (const ramimg::BandStats &s : *st) {
            lo = std::min(lo, s.min);
            hi = std::max(hi, s.max);
        }
        for (std::size_t b = 0; b < v.size(); b++) {
            const ramimg::BandStats &s = (*st)[b];
            double r = 0;
            // Normalize gives the deviation in units of three standard deviations. Relative maps
            // [lo, hi] onto [-1, 1]: lo 0, hi 200 and v 150 give (0.75 - 0.5) * 2 = 0.5.
            if (mode == "normalize" && s.std > 0)
                r = (v[b] - s.mean) / (3 * s.std);
            else if (mode == "relative" && hi > lo)
                r = ((v[b] - lo) / (hi - lo) - 0.5) * 2;
            out += format("%-.3f ", r);
        }
    } else if (mode == "rgb") {
        const bool real = img->def.pixel == PIXEL_FLOAT;
        // The shown value is the index band in a palette view, otherwise channel 0's band (band 0
        // when unused), wrapped to the band count.
        double first = v[std::size_t(g->paletteView() ? indexBand(g) : std::max(channelBand(g, 0), 0)) % v.size()];
        double rgb[3] = {0, 0, 0};
        for (int ch = 0; ch < 3; ch++) {
            int b = channelBand(g, ch);
            if (g->paletteView()) {
                // The index is clamped to 0 ... 255, and an index past the palette leaves the
                // channel at 0.
                int i = int(std::clamp(first, 0.0, 255.0));
                if (std::size_t(i) < g->palette.size())
                    rgb[ch] = ch == 0 ? g->palette[std::size_t(i)].r : ch == 1 ? g->palette[std::size_t(i)].g
                                                                               : g->palette[std::size_t(i)].b;
            } else if (b >= 0 && std::size_t(b) < v.size()) {
                rgb[ch] = v[std::size_t(b)];
            }
        }
        // Float images outside a palette view print decimals; all other cases print integers.
        if (real && !g->paletteView())
            out = format("v: %.3f r:%.3f g:%.3f b:%.3f", first, rgb[0], rgb[1], rgb[2]);
        else
            out = format("i:%d r:%d g:%d b:%d", int(first), int(rgb[0]), int(rgb[1]), int(rgb[2]));
    } else {
        int dc, dr;
        g->view.canvasToDisplay(int(std::floor(x)), int(std::floor(y)), dc, dr);
        RenderSetup setup = renderSetup(g);
        // The row cache and diffusion are reset, so the single column is rendered alone. The
        // channel values and display pixel reported are those of that display position.
        g->scratch.lastRow = -2;
        setup.composer->start();
        renderDisplayRow(setup, g->view, dr, dc, dc + 1, g->scratch);
        for (int ch = 0; ch < 3; ch++)
            out += format("%3d ", g->scratch.lines[ch] ? g->scratch.lines[ch][0] : 0);
        out += format("%3d ", int(g->scratch.pixels[0]));
    }
    return tcl::setResult(c.interp, out);
}

int cmdSetPixel(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc < 2)
        return tcl::error(c.interp, msg::kSetPixelUsage);
    double x, y;
    if (!tcl::getDouble(c.interp, c.objv[0], x) || !tcl::getDouble(c.interp, c.objv[1], y))
        return TCL_ERROR;
    if (!g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    int column, row;
    // Any position error is reported as out of image.
    if (imagePosition(c, x, y, column, row) != TCL_OK)
        return tcl::error(c.interp, msg::kOutOfImage);
    RAMIMG *img = g->img;
    std::vector<double> given;
    for (int k = 2; k < c.objc; k++) {
        double v;
        if (!tcl::getDouble(c.interp, c.objv[k], v))
            return TCL_ERROR;
        given.push_back(v);
    }
    for (int b = 0; b < img->def.nbands; b++) {
        // Values are given per band: fewer values than bands repeat the last one (5 and 7 over
        // three bands give 5, 7, 7), and none gives 0.
        double v = given.empty() ? 0 : given[std::min(std::size_t(b), given.size() - 1)];
        if (g->paletteView())
            v = std::clamp(v, 0.0, double(g->palette.size()));
        float f = float(v);
        ramimg::storeFloatSpan(img, row, column, 1, b, &f);
    }
    // Cached statistics no longer match the changed sample, so they are dropped before the one
    // changed pixel is redrawn.
    ramimg::dropStatistics(img);
    quib_updateClientRect(img, INT_MIN, column, row, 1, 1);
    return TCL_OK;
}

}  // namespace quib::gimg
