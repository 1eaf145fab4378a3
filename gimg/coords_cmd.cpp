// Subcommands that convert positions between the canvas, the image, the
// file the image came from and the map: canv2img (imgxy), canv2file,
// canv2map, img2canv (scrxy), file2canv (file2screen), img2map, map2canv
// (map2screen), and filexy (bitmap2file) and mapxy (bitmap2map) of display
// columns and rows.
#include <algorithm>
#include <cmath>
#include <string>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"

namespace quib::gimg {

namespace {

// A position as a pair of doubles, so fractional pixels survive each conversion.
struct Point {
    double x, y;
};

// The canvas point is turned into display coordinates and then into fractional source coordinates;
// imageToCanvas is the inverse path.
Point canvasToImage(const Gimg *g, Point p)
{
    double c, r;
    g->view.canvasToDisplay(p.x, p.y, c, r);
    return {g->view.sourceColumn(c), g->view.sourceRow(r)};
}

Point imageToCanvas(const Gimg *g, Point p)
{
    Point out;
    g->view.displayToCanvas(g->view.displayColumn(p.x), g->view.displayRow(p.y), out.x, out.y);
    return out;
}

Point imageToMap(const Gimg *g, Point p)
{
    const IMAGEDEF &d = g->opt.def;
    // The map's y runs opposite to the rows. With x0 = 100 and dx = 2, column 3 gives x = 106.
    return {d.x0 + d.dx * p.x, d.y0 - d.dy * p.y};
}

Point mapToImage(const Gimg *g, Point p)
{
    const IMAGEDEF &d = g->opt.def;
    // Inverse of imageToMap; the spacings are never 0 here, because applyView replaces
    // non-positive ones with 1.
    return {(p.x - d.x0) / d.dx, (d.y0 - p.y) / d.dy};
}

Point imageToFile(const Gimg *g, Point p)
{
    // File coordinates are the image's, offset by the described left and top.
    return {p.x + g->opt.def.left, p.y + g->opt.def.top};
}

Point fileToImage(const Gimg *g, Point p)
{
    return {p.x - g->opt.def.left, p.y - g->opt.def.top};
}

Point canvasToFile(const Gimg *g, Point p)
{
    return imageToFile(g, canvasToImage(g, p));
}

Point canvasToMap(const Gimg *g, Point p)
{
    return imageToMap(g, canvasToImage(g, p));
}

Point fileToCanvas(const Gimg *g, Point p)
{
    return imageToCanvas(g, fileToImage(g, p));
}

Point mapToCanvas(const Gimg *g, Point p)
{
    return imageToCanvas(g, mapToImage(g, p));
}

struct Conversion {
    const char *name;
    Point (*convert)(const Gimg *, Point);
    const char *format;
};

// Several names share a conversion function. Canvas, image and file results are printed with three
// decimals, map results with %g, and each pair ends with a space.
const Conversion kConversions[] = {
    {"canv2img", canvasToImage, "%-.3f %-.3f "},
    {"imgxy", canvasToImage, "%-.3f %-.3f "},
    {"canv2file", canvasToFile, "%-.3f %-.3f "},
    {"canv2map", canvasToMap, "%-.3f %-.3f "},
    {"img2canv", imageToCanvas, "%-.3f %-.3f "},
    {"scrxy", imageToCanvas, "%-.3f %-.3f "},
    {"file2canv", fileToCanvas, "%-.3f %-.3f "},
    {"file2screen", fileToCanvas, "%-.3f %-.3f "},
    {"img2map", imageToMap, "%g %g "},
    {"map2canv", mapToCanvas, "%g %g "},
    {"map2screen", mapToCanvas, "%g %g "},
};

// The image column and row of a display column and row: the index tables
// where they show the image, the linear relation elsewhere.
void displayPixel(const Gimg *g, double column, double row, int &ic, int &ir)
{
    const View &v = g->view;
    // The display position is first made into a whole display pixel; the view then gives the
    // source pixel shown there.
    ic = v.sourcePixelColumn(pixelAt(column));
    ir = v.sourcePixelRow(pixelAt(row));
}

int readPoint(SubCall &c, int at, Point &p)
{
    // Reads objv[at] and objv[at + 1]; a bad number leaves Tcl's error message in the interpreter
    // result.
    if (!tcl::getDouble(c.interp, c.objv[at], p.x) || !tcl::getDouble(c.interp, c.objv[at + 1], p.y))
        return TCL_ERROR;
    return TCL_OK;
}

}  // namespace

int cmdConvert(SubCall &c)
{
    const Conversion *conv = nullptr;
    for (const Conversion &k : kConversions)
        if (std::string_view(k.name) == c.fullName)
            conv = &k;
    // The command is picked by its full name. The arguments must come as x y pairs, so an odd
    // count is a usage error.
    if (!conv || c.objc % 2 != 0)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kPairsUsage));
    std::string out;
    for (int k = 0; k < c.objc; k += 2) {
        Point p;
        // Any bad pair aborts the whole command, and no partial result is returned.
        if (readPoint(c, k, p) != TCL_OK)
            return TCL_ERROR;
        Point q = conv->convert(c.g, p);
        out += format(conv->format, q.x, q.y);
    }
    return tcl::setResult(c.interp, out);
}

int cmdDisplayPixel(SubCall &c)
{
    // Exactly one display column and row are accepted.
    if (c.objc != 2)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kColumnRowUsage));
    Point p;
    if (readPoint(c, 0, p) != TCL_OK)
        return TCL_ERROR;
    int ic, ir;
    displayPixel(c.g, p.x, p.y, ic, ir);
    const std::string_view which = c.fullName;
    // The offsets are added in long long so that the sum cannot overflow int.
    if (which == "filexy" || which == "bitmap2file")
        return tcl::setResult(c.interp, format("%lld %lld", static_cast<long long>(ic) + c.g->opt.def.left,
                                               static_cast<long long>(ir) + c.g->opt.def.top));
    // The other names (mapxy, bitmap2map) return the map position of the whole image pixel, in
    // fixed 13-wide columns.
    Point m = imageToMap(c.g, {double(ic), double(ir)});
    return tcl::setResult(c.interp, format("%13.3f %13.3f", m.x, m.y));
}

}  // namespace quib::gimg
