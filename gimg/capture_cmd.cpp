// Subcommands on the backing pixmap: capture copies an area of it into a
// memory image or onto the clipboard, graph outlines its corner.
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "frame/xlib.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "rimage/rimage.h"

namespace quib::gimg {

namespace {

// The pixels as a plain PPM ("P3"): text that any image tool reads from
// the clipboard.
std::string ppmText(int width, int height, const std::vector<unsigned char> &rgb)
{
    // The header gives width, height and the maximum value 255.
    std::string out = format("P3\n%d %d\n255\n", width, height);
    // Each value takes at most three digits and a separator, hence four bytes per byte of rgb.
    out.reserve(out.size() + rgb.size() * 4);
    for (std::size_t i = 0; i < rgb.size(); i++) {
        out += std::to_string(rgb[i]);
        // A line ends after every width pixels of three values: with width 2, the value at i = 5
        // is the sixth, ending pixel 2, so a newline follows it.
        out += (i + 1) % 3 == 0 && ((i + 1) / 3) % std::size_t(width) == 0 ? '\n' : ' ';
    }
    return out;
}

}  // namespace

int cmdCapture(SubCall &c)
{
    Gimg *g = c.g;
    // The words are the tag followed by at most four numbers: x0, y0, width and height.
    if (c.objc < 1 || c.objc > 5)
        return tcl::error(c.interp, usage(c.name, c.sub, msg::kCaptureUsage));
    if (g->pixmap == None)
        return tcl::error(c.interp, msg::kNoPixmap);
    if (!g->pixmapValid && !makePixmap(g))
        return tcl::error(c.interp, msg::kCaptureFailed);
    // The area: what is given of x0 y0 width height, the rest of the
    // pixmap for what is not.
    int area[4] = {0, 0, 0, 0};
    for (int k = 1; k < c.objc; k++)
        if (!tcl::getInt(c.interp, c.objv[k], area[k - 1]))
            return TCL_ERROR;
    // The area is worked in long long so that x + w cannot overflow int when it is checked against
    // the pixmap.
    const long long x = area[0], y = area[1];
    // A width or height left out runs to the pixmap's edge: on a 640 x 480 pixmap, "capture t 100
    // 50" gives 540 x 430.
    const long long w = c.objc > 3 ? area[2] : g->pixmapWidth - x;
    const long long h = c.objc > 4 ? area[3] : g->pixmapHeight - y;
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > g->pixmapWidth || y + h > g->pixmapHeight)
        return tcl::error(c.interp, msg::kCaptureFailed);
    const std::string tag = c.str(0);
    const bool clipboard = tag == "clipboard";
    // The tag is checked before any pixels are grabbed, so a bad target costs no X round trip.
    if (!clipboard)
        if (const char *error = rimage::captureTargetError(tag))
            return tcl::error(c.interp, error);
    std::vector<unsigned char> rgb =
        rimage::grabRgb(g->mainWindow, g->pixmap, int(x), int(y), int(w), int(h));
    if (rgb.empty())
        return tcl::error(c.interp, msg::kCaptureFailed);
    if (clipboard) {
        // The clipboard is cleared before the PPM text is appended; "--" ends the options of
        // clipboard append, so the text is never read as one.
        if (tcl::evalWords(c.interp, {tcl::newString("clipboard"), tcl::newString("clear")}) != TCL_OK ||
            tcl::evalWords(c.interp, {tcl::newString("clipboard"), tcl::newString("append"), tcl::newString("--"),
                                      tcl::newString(ppmText(int(w), int(h), rgb))}) != TCL_OK)
            return tcl::error(c.interp, msg::kCaptureFailed);
        // The result is reset so that a clipboard capture answers empty, while a capture into an
        // image answers its tag.
        Tcl_ResetResult(c.interp);
        return TCL_OK;
    }
    RAMIMG *img = rimage::storeCapture(c.interp, tag, int(w), int(h), rgb);
    if (!img)
        return tcl::error(c.interp, msg::kCaptureFailed);
    return tcl::setResult(c.interp, img->tag);
}

int cmdGraph(SubCall &c)
{
    Gimg *g = c.g;
    if (g->pixmap == None)
        return tcl::error(c.interp, msg::kNoViewPort);
    if (c.objc < 1)
        return tcl::error(c.interp, format(msg::kGraphUsage, std::string(c.name).c_str(), std::string(c.sub).c_str()));
    // The GC is made once and kept on the Gimg; without a foreground colour it draws with pixel 0,
    // and graphics exposures are off.
    if (!g->gc) {
        XGCValues values{};
        values.foreground = g->fg ? g->fg->pixel : 0;
        values.graphics_exposures = False;
        g->gc = Tk_GetGC(g->mainWindow, GCForeground | GCGraphicsExposures, &values);
        if (!g->gc)
            return tcl::error(c.interp, msg::kDrawGcFailed);
    }
    if (!g->pixmapValid && !makePixmap(g))
        return tcl::error(c.interp, msg::kNoViewPort);
    {
        // The trap's scope ends before pixmapChanged, so its destructor has synced with the server
        // and removed the handler by then.
        XErrorTrap trap(g->display);
        // X outlines a rectangle one pixel wider and taller than asked, so this covers 129 x 129
        // pixels from the corner.
        XDrawRectangle(g->display, g->pixmap, g->gc, 0, 0, 128, 128);
    }
    pixmapChanged(g);
    return TCL_OK;
}

}  // namespace quib::gimg
