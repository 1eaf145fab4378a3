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
    return g->paletteView() ? 3 : std::max(g->opt.def.nbands, 1);
}

// The image column and row under a canvas point.
int imagePosition(SubCall &c, double x, double y, int &column, int &row)
{
    const View &v = c.g->view;
    int dc, dr;
    v.canvasToDisplay(pixelAt(x), pixelAt(y), dc, dr);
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
    int band = 1;
    if (c.objc >= 1 && Tcl_GetIntFromObj(nullptr, c.objv[0], &band) != TCL_OK)
        return tcl::error(c.interp, msg::kInvalidBand + c.str(0));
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
    std::size_t k = std::size_t(((band - 1) % n + n) % n) + (g->paletteView() ? 1 : 0);
    if (k >= stats.size())
        return tcl::error(c.interp, msg::kHistFailed);
    const ramimg::BandStats &s = stats[k];
    std::string out;
    if (type == "normalize") {
        double top = 0;
        for (int i = 0; i < s.nbins; i++)
            top = std::max(top, double(s.bins[std::size_t(i)]));
        for (int i = 0; i < s.nbins; i++)
            out += format("%.3f ", top > 0 ? 100.0 * double(s.bins[std::size_t(i)]) / top : 0.0);
        return tcl::setResult(c.interp, out);
    }
    out = format("{%-.1f %-.8f %-.8f %-.8f %-.8f} ", s.count, s.mean, s.std, s.min, s.max);
    for (int i = 0; i < s.nbins; i++)
        if (type == "long" || s.bins[std::size_t(i)])
            out += format("{%d %llu} ", i, static_cast<unsigned long long>(s.bins[std::size_t(i)]));
    return tcl::setResult(c.interp, out);
}

namespace {

// Statistics of the view's bands (palette views: the index and its red,
// green and blue) over the pixels of rows r0 ... r1 - 1 and columns c0
// ... c1 - 1 that select(row, c0, n, take) marks in take.
template <class Select>
std::vector<ramimg::BandStats> selectedStatistics(Gimg *g, int c0, int r0, int c1, int r1, Select select)
{
    RAMIMG *img = g->img;
    const bool palette = g->paletteView();
    const int bands = palette ? 4 : img->def.nbands;
    std::vector<ramimg::BandStats> out(std::size_t(std::max(bands, 1)));
    const int n = c1 - c0;
    if (n < 1 || r1 <= r0)
        return out;
    std::vector<std::uint8_t> take(static_cast<std::size_t>(n));
    std::vector<float> values(static_cast<std::size_t>(n));
    for (int row = r0; row < r1; row++) {
        select(row, c0, n, take);
        for (int b = 0; b < bands; b++) {
            if (!palette || b == 0)
                ramimg::readFloatSpan(img, row, c0, n, palette ? indexBand(g) : b, values.data(), false);
            ramimg::BandStats &s = out[std::size_t(b)];
            for (int i = 0; i < n; i++) {
                if (!take[std::size_t(i)])
                    continue;
                double v = values[std::size_t(i)];
                if (palette && b > 0) {
                    const std::size_t k = std::size_t(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 255.0));
                    v = k < g->palette.size() ? (b == 1 ? g->palette[k].r : b == 2 ? g->palette[k].g : g->palette[k].b) : 0;
                }
                s.sum += v;
                s.sumSq += v * v;
                s.count += 1;
                s.min = std::min(s.min, v);
                s.max = std::max(s.max, v);
            }
        }
    }
    for (ramimg::BandStats &s : out) {
        if (s.count > 0) {
            s.mean = s.sum / s.count;
            const double var = s.sumSq / s.count - s.mean * s.mean;
            s.std = var > 0 ? std::sqrt(var) : 0;
        } else {
            s.min = s.max = 0;
        }
        s.computed = true;
    }
    return out;
}

// Statistics of the pixels the mask image marks.
void maskStatistics(Gimg *g, RAMIMG *mask, std::vector<ramimg::BandStats> &out)
{
    const int band = g->opt.maskimgband - 1;
    const IMAGEDEF &d = g->img->def;
    std::vector<float> m;
    out = selectedStatistics(g, 0, 0, d.columns, d.rows, [&](int row, int c0, int n, std::vector<std::uint8_t> &take) {
        std::fill(take.begin(), take.end(), 0);
        if (row >= mask->def.rows)
            return;
        const int k = std::min(n, mask->def.columns - c0);
        if (k < 1)
            return;
        m.resize(std::size_t(k));
        ramimg::readFloatSpan(mask, row, c0, k, band, m.data(), false);
        for (int i = 0; i < k; i++)
            take[std::size_t(i)] = m[std::size_t(i)] > -1 && m[std::size_t(i)] < 256 && g->mask.marks(int(m[std::size_t(i)]));
    });
}

// Statistics of the pixels whose centres the regions hold on the canvas.
void regionStatistics(Gimg *g, const std::vector<Region> &regions, const Combine *join,
                      std::vector<ramimg::BandStats> &out)
{
    const View &v = g->view;
    const IMAGEDEF &d = g->img->def;
    double x0, y0, x1, y1;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (regionBounds(regions, x0, y0, x1, y1)) {
        // The source rectangle under the canvas box, a little wider.
        double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (double x : {x0, x1})
            for (double y : {y0, y1}) {
                double c, r;
                v.canvasToDisplay(x, y, c, r);
                const double sc = v.sourceColumn(c), sr = v.sourceRow(r);
                lo[0] = std::min(lo[0], sc);
                hi[0] = std::max(hi[0], sc);
                lo[1] = std::min(lo[1], sr);
                hi[1] = std::max(hi[1], sr);
            }
        // A corner pixel stands for all the source pixels it shows.
        const double mc = 2 + 1 / std::fabs(g->opt.mx), mr = 2 + 1 / std::fabs(g->opt.my);
        c0 = int(std::clamp(std::floor(lo[0] - mc), 0.0, double(d.columns)));
        c1 = int(std::clamp(std::ceil(hi[0] + mc), 0.0, double(d.columns)));
        r0 = int(std::clamp(std::floor(lo[1] - mr), 0.0, double(d.rows)));
        r1 = int(std::clamp(std::ceil(hi[1] + mr), 0.0, double(d.rows)));
    }
    out = selectedStatistics(g, c0, r0, c1, r1, [&](int row, int from, int n, std::vector<std::uint8_t> &take) {
        const double dr = v.displayRow(row + 0.5);
        for (int i = 0; i < n; i++) {
            double x, y;
            v.displayToCanvas(v.displayColumn(from + i + 0.5), dr, x, y);
            take[std::size_t(i)] = regionContains(regions, join, x, y);
        }
    });
}

}  // namespace

int cmdStats(SubCall &c)
{
    Gimg *g = c.g;
    const std::string which = c.fullName;
    auto wrongArgs = [&] {
        return tcl::error(c.interp, msg::kStatsArgs + std::string(c.name) + " " + std::string(c.sub) +
                                        "[normalize|[true|{}]] [mask args]\"");
    };
    // ?flag? ?mask ?region ...??
    const int maskAt = c.objc >= 1 && c.word(0) == "mask" ? 0 : c.objc >= 2 && c.word(1) == "mask" ? 1 : -1;
    const std::string flag = maskAt != 0 && c.objc >= 1 ? c.str(0) : "";
    if ((maskAt < 0 && c.objc > 1) || (flag != "" && flag != "true" && flag != "normalize" && flag != "update"))
        return wrongArgs();
    std::vector<ramimg::BandStats> stats;
    if (maskAt >= 0 && flag != "update") {
        const int first = maskAt + 1;
        if (first == c.objc) {
            RAMIMG *mask = maskImage(g);
            if (!mask)
                return tcl::error(c.interp, msg::kNoMask);
            if (!g->attached())
                return tcl::error(c.interp, msg::kNotConfigured);
            maskStatistics(g, mask, stats);
        } else {
            std::vector<Region> regions;
            const Combine *join = nullptr;
            const Combine frameJoin = g->mask.frameXor ? Combine::Xor : Combine::Or;
            if (c.word(first) == "current") {
                // The frames drawn so far.
                if (first + 1 != c.objc)
                    return tcl::error(c.interp, msg::kSyntaxError);
                regions = g->mask.frames;
                join = &frameJoin;
            } else {
                std::vector<std::string> words;
                for (int k = first; k < c.objc; k++)
                    words.push_back(c.str(k));
                std::string ignored;
                if (!parseRegions(words, true, regions, ignored))
                    return tcl::error(c.interp, msg::kRoiParse);
            }
            if (!g->attached())
                return tcl::error(c.interp, msg::kNotConfigured);
            regionStatistics(g, regions, join, stats);
        }
    } else {
        if (!g->attached())
            return tcl::error(c.interp, msg::kNotConfigured);
        if (!viewStatistics(g, stats, flag == "update"))
            return tcl::error(c.interp, msg::kHistFailed);
        if (flag == "update") {
            takeOverImage(g, false);
            std::string ignored;
            applyView(g, ignored);
            return TCL_OK;
        }
    }
    std::string out;
    double count = 0;
    for (const ramimg::BandStats &s : stats) {
        double mean = s.mean, sd = s.std, lo = s.min, hi = s.max;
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
        double lo = INFINITY, hi = -INFINITY;
        for (const ramimg::BandStats &s : *st) {
            lo = std::min(lo, s.min);
            hi = std::max(hi, s.max);
        }
        for (std::size_t b = 0; b < v.size(); b++) {
            const ramimg::BandStats &s = (*st)[b];
            double r = 0;
            if (mode == "normalize" && s.std > 0)
                r = (v[b] - s.mean) / (3 * s.std);
            else if (mode == "relative" && hi > lo)
                r = ((v[b] - lo) / (hi - lo) - 0.5) * 2;
            out += format("%-.3f ", r);
        }
    } else if (mode == "rgb") {
        const bool real = img->def.pixel == PIXEL_FLOAT;
        double first = v[std::size_t(g->paletteView() ? indexBand(g) : std::max(channelBand(g, 0), 0)) % v.size()];
        double rgb[3] = {0, 0, 0};
        for (int ch = 0; ch < 3; ch++) {
            int b = channelBand(g, ch);
            if (g->paletteView()) {
                int i = int(std::clamp(first, 0.0, 255.0));
                if (std::size_t(i) < g->palette.size())
                    rgb[ch] = ch == 0 ? g->palette[std::size_t(i)].r : ch == 1 ? g->palette[std::size_t(i)].g
                                                                               : g->palette[std::size_t(i)].b;
            } else if (b >= 0 && std::size_t(b) < v.size()) {
                rgb[ch] = v[std::size_t(b)];
            }
        }
        if (real && !g->paletteView())
            out = format("v: %.3f r:%.3f g:%.3f b:%.3f", first, rgb[0], rgb[1], rgb[2]);
        else
            out = format("i:%d r:%d g:%d b:%d", int(first), int(rgb[0]), int(rgb[1]), int(rgb[2]));
    } else {
        int dc, dr;
        g->view.canvasToDisplay(pixelAt(x), pixelAt(y), dc, dr);
        RenderSetup setup = renderSetup(g);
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
        double v = given.empty() ? 0 : given[std::min(std::size_t(b), given.size() - 1)];
        if (g->paletteView())
            v = std::clamp(v, 0.0, double(g->palette.size()));
        float f = float(v);
        ramimg::storeFloatSpan(img, row, column, 1, b, &f);
    }
    ramimg::dropStatistics(img);
    quib_updateClientRect(img, INT_MIN, column, row, 1, 1);
    return TCL_OK;
}

}  // namespace quib::gimg
