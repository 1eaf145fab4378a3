// Screen captures into memory images: the whole screen or a rectangle of
// it (rimage window), the area of a canvas (rimage canvas), and the X11
// clipboard (rimage clipboard).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/text.h"
#include "frame/xlib.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"
#include "rimage/rimage.h"

namespace quib::rimage {

namespace {

// Lets unique_ptr free an XImage with XDestroyImage.
struct XImageDeleter {
    void operator()(XImage *img) const { XDestroyImage(img); }
};

// Takes the field of the given width at shift and scales it to eight bits. A wider field keeps its
// top eight bits; a narrower one is stretched, so a 5-bit 31 gives 255 and 16 gives 131. A
// zero-width field gives 0.
unsigned char channel(unsigned long pixel, int shift, int bits)
{
    if (bits <= 0)
        return 0;
    unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    return static_cast<unsigned char>(bits >= 8 ? v >> (bits - 8) : (v * 255) / ((1ul << bits) - 1));
}

// Reads a rectangle of a drawable as RGB bytes; empty on failure.
std::vector<unsigned char> grab(Tk_Window tkwin, Drawable drawable, int x, int y, int width, int height)
{
    Display *dpy = Tk_Display(tkwin);
    XErrorTrap trap(dpy);
    std::unique_ptr<XImage, XImageDeleter> image(
        XGetImage(dpy, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap));
    std::vector<unsigned char> rgb;
    if (!image || trap.error())
        return rgb;
    // Three bytes per pixel, in rows from the top.
    rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    Visual *visual = Tk_Visual(tkwin);
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        int rs, rb, gs, gb, bs, bb;
        maskShape(visual->red_mask, rs, rb);
        maskShape(visual->green_mask, gs, gb);
        maskShape(visual->blue_mask, bs, bb);
        for (int j = 0; j < height; j++)
            for (int i = 0; i < width; i++) {
                unsigned long p = XGetPixel(image.get(), i, j);
                unsigned char *out = &rgb[(std::size_t(j) * std::size_t(width) + std::size_t(i)) * 3];
                out[0] = channel(p, rs, rb);
                out[1] = channel(p, gs, gb);
                out[2] = channel(p, bs, bb);
            }
        return rgb;
    }
    // Indexed visuals: look every cell up once.
    int cells = visual->map_entries > 0 && visual->map_entries <= 4096 ? visual->map_entries : 256;
    std::vector<XColor> colours(static_cast<std::size_t>(cells));
    for (int k = 0; k < cells; k++)
        colours[std::size_t(k)].pixel = unsigned(k);
    XQueryColors(dpy, Tk_Colormap(tkwin), colours.data(), cells);
    if (trap.error())
        return {};
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) {
            unsigned long p = XGetPixel(image.get(), i, j);
            const XColor &col = colours[p < unsigned(cells) ? p : 0];
            unsigned char *out = &rgb[(std::size_t(j) * std::size_t(width) + std::size_t(i)) * 3];
            // XColor channels are 16 bits wide, and only the top byte is kept.
            out[0] = static_cast<unsigned char>(col.red >> 8);
            out[1] = static_cast<unsigned char>(col.green >> 8);
            out[2] = static_cast<unsigned char>(col.blue >> 8);
        }
    return rgb;
}

// The image a capture goes into must be a memory image that is not locked.
int checkTarget(Call &c, const std::string &tag)
{
    RAMIMG *img = ramimg::findByTag(tag.c_str());
    if (!img)
        return TCL_OK;
    if (img->fd >= 0 || !ramimg::isMemoryImgid(img->def.imgid))
        return tcl::error(c.interp, msg::kMustBeMemory);
    if (img->attributes & RAMIMG_ATTR_SYSTEM)
        return tcl::error(c.interp, msg::kSystemUpdate);
    return TCL_OK;
}

// Creates or replaces the image and returns its tag; only a newly created image has its resident
// count raised to at least 1.
int store(Call &c, const std::string &tag, int width, int height, const std::vector<unsigned char> &rgb)
{
    bool existed = ramimg::findByTag(tag.c_str()) != nullptr;
    RAMIMG *img = rgbMemoryImage(c.interp, tag, width, height, rgb);
    if (!img)
        return tcl::error(c.interp, msg::kDrawableError);
    if (!existed)
        img->resident = std::max(img->resident, 1);
    return tcl::setResult(c.interp, img->tag);
}

// Reads four integers starting at argument from, and width and height must be positive; the
// position is checked later by within.
bool readRect(Call &c, int from, int &x, int &y, int &w, int &h)
{
    return tcl::getInt(nullptr, c.arg(from), x) && tcl::getInt(nullptr, c.arg(from + 1), y) &&
           tcl::getInt(nullptr, c.arg(from + 2), w) && tcl::getInt(nullptr, c.arg(from + 3), h) && w > 0 && h > 0;
}

// Whether the rectangle lies within an area of the given size; in 64 bits,
// where no sum of two words wraps.
bool within(long long x, long long y, long long w, long long h, long long width, long long height)
{
    return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
}

}  // namespace

// With only a tag, the whole screen is captured; a window name captures that window's area in root
// coordinates, and four numbers give a screen rectangle. All of these read from the root window.
int cmdWindow(Call &c)
{
    if (c.nargs() != 1 && c.nargs() != 2 && c.nargs() != 5)
        return c.usage(" imgID [x0 y0 width height]");
    Tk_Window main = Tk_MainWindow(c.interp);
    if (!main)
        return TCL_ERROR;
    std::string tag = c.str(0);
    if (checkTarget(c, tag) != TCL_OK)
        return TCL_ERROR;
    Screen *screen = Tk_Screen(main);
    const int sw = WidthOfScreen(screen), sh = HeightOfScreen(screen);
    int x = 0, y = 0, w = sw, h = sh;
    if (c.nargs() == 5) {
        if (!readRect(c, 1, x, y, w, h))
            return tcl::error(c.interp, msg::kInvalidRegion);
    } else if (c.nargs() == 2) {
        // "clipboard" as the second word is refused instead of being taken as a window name.
        if (c.word(1) == "clipboard")
            return tcl::error(c.interp, msg::kClipboardPutUnsupported);
        Tk_Window win = Tk_NameToWindow(c.interp, c.str(1).c_str(), main);
        if (!win)
            return tcl::error(c.interp, msg::kInvalidRegion);
        Tk_MakeWindowExist(win);
        Tk_GetRootCoords(win, &x, &y);
        w = Tk_Width(win);
        h = Tk_Height(win);
    }
    // The rectangle must lie on the screen.
    if (!within(x, y, w, h, sw, sh))
        return tcl::error(c.interp, msg::kOutOfLimits);
    std::vector<unsigned char> rgb = grab(main, RootWindowOfScreen(screen), x, y, w, h);
    if (rgb.empty())
        return tcl::error(c.interp, msg::kPixmapError);
    return store(c, tag, w, h, rgb);
}

int cmdCanvas(Call &c)
{
    if (c.nargs() != 2 && c.nargs() != 6 && c.nargs() != 7)
        return tcl::error(c.interp, "Usage: " + c.command() + " " + c.subcommand() +
                                        " canvasId rimgTag [x0 y0 width height] [coordType].\n");
    Tk_Window main = Tk_MainWindow(c.interp);
    if (!main)
        return TCL_ERROR;
    Tk_Window canvas = Tk_NameToWindow(c.interp, c.str(0).c_str(), main);
    if (!canvas)
        return TCL_ERROR;
    std::string tag = c.str(1);
    if (checkTarget(c, tag) != TCL_OK)
        return TCL_ERROR;
    Tk_MakeWindowExist(canvas);
    int x = 0, y = 0, w = Tk_Width(canvas), h = Tk_Height(canvas);
    if (c.nargs() >= 6 && !readRect(c, 2, x, y, w, h))
        return tcl::error(c.interp, msg::kInvalidRegion);
    // Canvas coordinates (the default) are shifted by the scrolled view;
    // "window" coordinates are taken as they are.
    if (c.nargs() >= 6 && (c.nargs() == 6 || c.word(6) != "window")) {
        // canvasx 0 gives the canvas coordinate at the window's left edge, so subtracting it turns
        // a canvas coordinate into a window one; with the view scrolled by 100, canvas x 150
        // becomes window x 50.
        std::string cmd = c.str(0) + " canvasx 0";
        if (Tcl_EvalEx(c.interp, cmd.c_str(), -1, 0) != TCL_OK)
            return TCL_ERROR;
        double ox = std::atof(Tcl_GetStringResult(c.interp));
        cmd = c.str(0) + " canvasy 0";
        if (Tcl_EvalEx(c.interp, cmd.c_str(), -1, 0) != TCL_OK)
            return TCL_ERROR;
        double oy = std::atof(Tcl_GetStringResult(c.interp));
        // The evaluations left a coordinate in the result, and it is cleared before the capture.
        Tcl_ResetResult(c.interp);
        // A view scrolled beyond any int leaves the rectangle outside.
        const double sx = double(x) - std::trunc(ox), sy = double(y) - std::trunc(oy);
        if (!(sx >= 0 && sy >= 0 && sx <= Tk_Width(canvas) && sy <= Tk_Height(canvas)))
            return tcl::error(c.interp, msg::kOutOfLimits);
        x = int(sx);
        y = int(sy);
    }
    if (!within(x, y, w, h, Tk_Width(canvas), Tk_Height(canvas)))
        return tcl::error(c.interp, msg::kOutOfLimits);
    // Reads from the canvas's own window, so other windows covering the screen are not used.
    std::vector<unsigned char> rgb = grab(canvas, Tk_WindowId(canvas), x, y, w, h);
    if (rgb.empty())
        return tcl::error(c.interp, msg::kPixmapError);
    return store(c, tag, w, h, rgb);
}

// Checks the usage and any rectangle, then always fails.
int cmdClipboard(Call &c)
{
    if (c.nargs() != 1 && c.nargs() != 5)
        return tcl::error(c.interp, format("Usage: %s %s rimgTag [x y width height]", c.command().c_str(),
                                           c.subcommand().c_str()));
    if (c.nargs() == 5) {
        int x, y, w, h;
        if (!readRect(c, 1, x, y, w, h) || x < 0 || y < 0)
            return tcl::error(c.interp, msg::kInvalidBitmapRange);
    }
    // X11 clipboards carry images only as encoded files of other
    // applications' choosing; none is read here.
    return tcl::error(c.interp, msg::kClipboardFailed);
}

}  // namespace quib::rimage
