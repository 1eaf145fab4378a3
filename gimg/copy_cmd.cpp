// Subcommands that show another gimg's image: copy (centred on a point of
// the other's canvas, magnified further) and crop (from a point of it, at
// its magnification). The image keeps its size on the screen, so that it
// works as a zoom window beside an overview.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"

namespace quib::gimg {

namespace {

// The source image pixel shown at a canvas point, the point clamped into
// the source's display.
void sourcePixel(const Gimg *src, double x, double y, int &ic, int &ir)
{
    const View &v = src->view;
    double c, r;
    v.canvasToDisplay(double(pixelAt(x)), double(pixelAt(y)), c, r);
    ic = v.sourcePixelColumn(int(std::clamp(c, 0.0, double(v.width() - 1))));
    ir = v.sourcePixelRow(int(std::clamp(r, 0.0, double(v.height() - 1))));
}

// Takes over what the source shows and how: its image, description,
// orientation and colours. The source may be the image itself, so what is
// taken is copied first.
void takeOverView(Gimg *g, const Gimg *src)
{
    RAMIMG *img = src->img;
    const Options so = src->opt;
    const std::string file = so.file ? so.file : "", name = src->attachedName;
    const std::vector<Rgb8> palette = src->palette, taken = src->taken;
    const int transparent = src->transparent, appliedMsbf = src->appliedMsbf;
    const PaletteRequest automatic = src->automaticPalette;
    Table index[3];
    std::copy(src->index, src->index + 3, index);
    int status = 0;
    quib_openRAMImage(img->tag, nullptr, nullptr, nullptr, &status);
    attachImage(g, img, name);
    setOptionString(g->opt.file, file.c_str());
    Options &o = g->opt;
    o.def = so.def;
    o.msbf = so.msbf;
    o.func = so.func;
    o.range = so.range;
    o.std = so.std;
    std::copy(so.low, so.low + 3, o.low);
    std::copy(so.high, so.high + 3, o.high);
    o.layer = so.layer;
    o.comb = so.comb;
    o.palette = so.palette;
    o.dither = so.dither;
    o.dg = so.dg;
    o.gmid = so.gmid;
    o.gamma = so.gamma;
    o.contrast = so.contrast;
    o.bright = so.bright;
    o.sharpness = so.sharpness;
    o.emboss = so.emboss;
    o.filterdir = so.filterdir;
    o.filterbg = so.filterbg;
    o.xflip = so.xflip;
    o.yflip = so.yflip;
    o.rotate = so.rotate;
    g->palette = palette;
    g->taken = taken;
    g->transparent = transparent;
    g->automaticPalette = automatic;
    g->appliedMsbf = appliedMsbf;
    std::copy(index, index + 3, g->index);
}

// A start position as an int; the apply step clamps it into the image.
int startOf(double v)
{
    return int(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, -1e9, 1e9)));
}

// First source position of an axis such that display position p shows
// source position s: trunc(start + q / m) = s with q counted from the
// unflipped end.
int startFor(int s, double p, int n, double m, bool flip)
{
    const double q = flip ? n - 1 - p : p;
    return startOf(s - std::trunc(q / m));
}

}  // namespace

int cmdCopy(SubCall &c)
{
    Gimg *g = c.g;
    const bool crop = std::string_view(c.fullName) == "crop";
    if (c.objc < 3 || c.objc > (crop ? 4 : 8))
        return tcl::error(c.interp, crop ? msg::kCropUsage : msg::kCopyUsage);
    Gimg *src = findGimg(c.interp, c.word(0));
    if (!src)
        return tcl::error(c.interp, format(msg::kGimgNotFound, c.str(0).c_str()));
    double x, y, mx = g->opt.mx, my = g->opt.my, shiftX = 0, shiftY = 0;
    int flag = 1;
    if (!tcl::getDouble(c.interp, c.objv[1], x) || !tcl::getDouble(c.interp, c.objv[2], y))
        return TCL_ERROR;
    if (!crop) {
        if ((c.objc > 3 && !tcl::getDouble(c.interp, c.objv[3], mx)) ||
            (c.objc > 4 && !tcl::getDouble(c.interp, c.objv[4], my)))
            return TCL_ERROR;
        if (!(mx > 0) || !(my > 0) || !std::isfinite(mx) || !std::isfinite(my))
            return tcl::error(c.interp, msg::kInvalidMagnification);
        if ((c.objc > 6 && !tcl::getDouble(c.interp, c.objv[6], shiftX)) ||
            (c.objc > 7 && !tcl::getDouble(c.interp, c.objv[7], shiftY)))
            return TCL_ERROR;
    }
    const int flagAt = crop ? 3 : 5;
    if (c.objc > flagAt && Tcl_GetBooleanFromObj(c.interp, c.objv[flagAt], &flag) != TCL_OK)
        return TCL_ERROR;
    if (!src->attached())
        return tcl::error(c.interp, msg::kNoImage);
    int ic, ir;
    sourcePixel(src, x, y, ic, ir);
    // The size on the screen stays; its display width and height follow
    // the source's turn.
    const int cw = g->canvasWidth(), ch = g->canvasHeight();
    const Options before = g->opt;
    takeOverView(g, src);
    Options &o = g->opt;
    const bool turned = o.rotate != 0;
    const int w = turned ? ch : cw, h = turned ? cw : ch;
    o.maxw = w;
    o.maxh = h;
    if (crop) {
        o.mx = src->opt.mx;
        o.my = src->opt.my;
        // The canvas corner (0, 0) in display terms.
        int c0 = 0, r0 = 0;
        if (o.rotate > 0)
            r0 = h - 1;
        else if (o.rotate < 0)
            c0 = w - 1;
        o.sc = startFor(ic, c0, w, std::fabs(o.mx), o.xflip != 0);
        o.sr = startFor(ir, r0, h, std::fabs(o.my), o.yflip != 0);
    } else {
        o.mx = mx * std::fabs(src->opt.mx);
        o.my = my * std::fabs(src->opt.my);
        o.sc = startOf(ic - (w / o.mx) * 0.5 + shiftX);
        o.sr = startOf(ir - (h / o.my) * 0.5 + shiftY);
    }
    std::string error;
    if (!applyView(g, error)) {
        // A view that cannot be built keeps the earlier magnification.
        o.mx = before.mx;
        o.my = before.my;
        o.maxw = before.maxw;
        o.maxh = before.maxh;
        std::string ignored;
        applyView(g, ignored);
        return tcl::error(c.interp, error);
    }
    if (flag)
        runIdleWork();
    return TCL_OK;
}

}  // namespace quib::gimg
