// The gimg image type: creation and deletion of images, and the drawing of
// a view into a widget through a display image of the screen's depth, in
// strips of 256 lines unless -turbo is set.
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "console/console.h"
#include "frame/configrec.h"
#include "frame/tclutil.h"
#include "frame/xlib.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "gimg/options.h"

namespace quib::gimg {

// Deleter of the record's ximage pointer. ensureXImage points the image's data into the record's
// ximageData vector. That vector owns the pixels, so only the XImage structure itself is left for
// XDestroyImage.
void XImageDeleter::operator()(XImage *img) const
{
    // The pixels belong to the image record, not to Xlib.
    img->data = nullptr;
    XDestroyImage(img);
}

namespace {

// A display image of at least w x h pixels; small requests keep a larger
// image, much smaller ones let it go.
bool ensureXImage(Gimg *g, int w, int h)
{
    XImage *x = g->ximage.get();
    // The image is kept while it covers the request and has at most four times its area plus 65536
    // pixels. For a 100x50 request the limit is 85536: a 256x256 image (65536) stays, while a
    // 512x512 one (262144) is replaced. The products are taken in 64 bits so large sizes cannot
    // overflow.
    if (x && x->width >= w && x->height >= h && std::int64_t(x->width) * x->height <= 4 * std::int64_t(w) * h + 65536)
        return true;
    // The image is dropped before its buffer is cleared, so no image is left pointing into freed
    // pixels. On any failure below, g->ximage is null.
    g->ximage.reset();
    g->ximageData.clear();
    // With no data and bytes_per_line 0, Xlib works out bytes_per_line from the width, depth and
    // the 32-bit padding; the buffer is sized from it next.
    XImage *img = XCreateImage(g->display, g->visual, unsigned(g->depth), ZPixmap, 0, nullptr, unsigned(w),
                               unsigned(h), 32, 0);
    if (!img)
        return false;
    g->ximage.reset(img);
    try {
        // The buffer is zero-filled. If allocation throws, the fresh image is dropped again, so
        // the record never holds an image without pixels.
        g->ximageData.assign(std::size_t(img->bytes_per_line) * std::size_t(h), 0);
    } catch (const std::bad_alloc &) {
        g->ximage.reset();
        return false;
    }
    // From here the image reads the vector's storage, so ximageData must not be resized while this
    // image is kept.
    img->data = reinterpret_cast<char *>(g->ximageData.data());
    return true;
}

// Lets the renderer write straight into the display image, in that image's own line length, pixel
// size and byte order.
Surface surfaceOf(XImage *x)
{
    Surface s;
    s.data = reinterpret_cast<std::uint8_t *>(x->data);
    s.width = x->width;
    s.height = x->height;
    s.bytesPerLine = x->bytes_per_line;
    s.bitsPerPixel = x->bits_per_pixel;
    s.msbFirst = x->byte_order == MSBFirst;
    return s;
}

// Renders the canvas rectangle (x, y, w, h) and puts it at (dx, dy) of
// the drawable, a strip at a time.
void drawView(Gimg *g, Drawable drawable, int x, int y, int w, int h, int dx, int dy)
{
    const int cw = g->canvasWidth(), ch = g->canvasHeight();
    // Rectangles starting left of or above the canvas are trimmed, and the target moves by the
    // same amount. For example, x = -10, w = 50, dx = 0 becomes x = 0, w = 40, dx = 10.
    if (x < 0) {
        dx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        dy -= y;
        h += y;
        y = 0;
    }
    w = std::min(w, cw - x);
    h = std::min(h, ch - y);
    // A record without a GC, as after releaseResources, draws nothing.
    if (w < 1 || h < 1 || !g->gc)
        return;
    // An image whose layout changed without telling its clients is taken
    // over before a line of it is read.
    if (g->attached()) {
        const IMAGEDEF &now = g->img->def, &then = g->takenDef;
        if (now.rows != then.rows || now.columns != then.columns || now.nbands != then.nbands ||
            now.pixel != then.pixel) {
            // In this case nothing is drawn by this call, and applyView's error text is dropped.
            takeOverImage(g, false);
            std::string ignored;
            applyView(g, ignored);
            return;
        }
    }
    // Built once per call and shared by every strip.
    RenderSetup setup = renderSetup(g);
    const bool turned = g->view.rotation() != 0;
    // Strips of about 256 KB stay in the processor's cache until they are
    // sent.
    const int across = std::max(turned ? h : w, 1);
    // Each pixel is costed at 4 bytes, so a line of `across` pixels takes 4 * across bytes. The
    // count is kept between 1 and kStripLines.
    const int lines = std::clamp(kStripBytes / (across * 4), 1, kStripLines);
    // With -turbo the whole rectangle is one strip.
    const int strip = g->opt.turbo ? (turned ? w : h) : std::min(lines, turned ? w : h);
    // The display image only needs to hold one strip: strip x h when turned, w x strip otherwise.
    // If it cannot be made, nothing is drawn.
    if (!(turned ? ensureXImage(g, strip, h) : ensureXImage(g, w, strip)))
        return;
    XErrorTrap trap(g->display);
    // Taken after ensureXImage, which may have replaced the image and its buffer.
    Surface surface = surfaceOf(g->ximage.get());
    bool first = true;
    if (turned) {
        for (int x0 = x; x0 < x + w; x0 += strip) {
            int sw = std::min(strip, x + w - x0);
            // The last argument is false for the first strip and true for each strip that directly
            // follows the previous one.
            renderRegion(setup, g->view, x0, y, sw, h, surface, g->scratch, !first);
            paintOverlay(g, x0, y, sw, h, surface);
            // Every strip is rendered at the image's origin and put at its own offset. For
            // example, with x = 100 and strip = 64, the second strip (x0 = 164) lands at dx + 64.
            XPutImage(g->display, drawable, g->gc, g->ximage.get(), 0, 0, dx + (x0 - x), dy, unsigned(sw),
                      unsigned(h));
            first = false;
        }
    } else {
        for (int y0 = y; y0 < y + h; y0 += strip) {
            int sh = std::min(strip, y + h - y0);
            renderRegion(setup, g->view, x, y0, w, sh, surface, g->scratch, !first);
            paintOverlay(g, x, y0, w, sh, surface);
            XPutImage(g->display, drawable, g->gc, g->ximage.get(), 0, 0, dx, dy + (y0 - y), unsigned(w),
                      unsigned(sh));
            first = false;
        }
    }
}

void displayProc(ClientData data, Display *, Drawable drawable, int x, int y, int w, int h, int dx, int dy)
{
    auto *g = static_cast<Gimg *>(data);
    if (!g || g->deleted)
        return;
    // Tcl_Preserve defers any Tcl_EventuallyFree of the record until the matching Tcl_Release, so
    // a deletion during drawing cannot free it mid-call.
    Tcl_Preserve(g);
    // Resident and -pixmaponly images draw through the pixmap, rebuilt when invalid. If that
    // fails, pixmap is None and the view is drawn directly.
    if ((g->resident || g->opt.pixmaponly) && !g->pixmapValid)
        makePixmap(g);
    if (g->pixmap != None && g->pixmapValid) {
        XErrorTrap trap(g->display);
        XCopyArea(g->display, g->pixmap, drawable, g->gc, x, y, unsigned(w), unsigned(h), dx, dy);
    } else {
        drawView(g, drawable, x, y, w, h, dx, dy);
    }
    Tcl_Release(g);
}

ClientData getProc(Tk_Window, ClientData data)
{
    // Every widget instance shares the one record as its instance data, so freeProc has nothing to
    // release per instance.
    return data;
}

void freeProc(ClientData, Display *) {}

// Can be called again: the pixmap is left None and marked invalid.
void freePixmap(Gimg *g)
{
    if (g->pixmap != None)
        Tk_FreePixmap(g->display, g->pixmap);
    g->pixmap = None;
    g->pixmapValid = false;
}

// Everything an image holds besides its record.
void releaseResources(Gimg *g)
{
    stopAnimation(g);
    releaseImage(g);
    releaseMask(g);
    {
        XErrorTrap trap(g->display);
        releaseColours(g);
        freePixmap(g);
        if (g->gc)
            Tk_FreeGC(g->display, g->gc);
        g->gc = nullptr;
        if (g->stipple != None)
            Tk_FreeBitmap(g->display, g->stipple);
        g->stipple = None;
        if (g->fg)
            Tk_FreeColor(g->fg);
        if (g->bg)
            Tk_FreeColor(g->bg);
        g->fg = g->bg = nullptr;
    }
    g->ximage.reset();
    g->ximageData.clear();
    // Frees the option strings that configSpecs describes within g->opt.
    config::freeStrings(configSpecs, reinterpret_cast<char *>(&g->opt));
    removeFromRegistry(g);
}

// Run by Tcl once the record is no longer preserved; the record was made with new in createProc.
void freeRecord(char *data)
{
    delete reinterpret_cast<Gimg *>(data);
}

// Runs when the command goes away. The image is then deleted too, unless a deletion already
// cleared master or set deleted.
void commandDeleted(ClientData data)
{
    auto *g = static_cast<Gimg *>(data);
    g->command = nullptr;
    if (g->master && !g->deleted)
        Tk_DeleteImage(g->interp, g->name.c_str());
}

void deleteProc(ClientData data)
{
    auto *g = static_cast<Gimg *>(data);
    if (!g)
        return;
    if (g->deleted) {
        console::err(msg::kDeletedTwice);
        return;
    }
    // The flags are set and the command field cleared before the command is deleted.
    // commandDeleted, run from that deletion, then finds the deletion under way and does not
    // delete the image again. With master null, the change notices stop.
    g->deleted = true;
    g->master = nullptr;
    if (g->command) {
        Tcl_Command command = g->command;
        g->command = nullptr;
        Tcl_DeleteCommandFromToken(g->interp, command);
    }
    releaseResources(g);
    // Freed once no Tcl_Preserve, such as a drawing in progress, still holds it.
    Tcl_EventuallyFree(g, freeRecord);
}

int createProc(Tcl_Interp *interp, const char *name, int objc, Tcl_Obj *const objv[], const Tk_ImageType *,
               Tk_ImageMaster master, ClientData *clientData)
{
    return tcl::guard(interp, [&] {
        Tk_Window main = Tk_MainWindow(interp);
        if (!main)
            return TCL_ERROR;
        auto *g = new Gimg;
        g->interp = interp;
        g->master = master;
        g->name = name;
        g->mainWindow = main;
        g->display = Tk_Display(main);
        g->visual = Tk_Visual(main);
        g->depth = Tk_Depth(main);
        // Each channel starts with identity index and enhancement tables.
        for (int ch = 0; ch < 3; ch++)
            g->index[ch] = g->enhanced[ch] = identityTable();
        // A failed creation is undone here; the toolkit then finds no
        // record to delete.
        auto fail = [&](const char *message) {
            if (message)
                tcl::error(interp, message);
            g->master = nullptr;
            g->deleted = true;
            if (g->command) {
                Tcl_Command command = g->command;
                g->command = nullptr;
                Tcl_DeleteCommandFromToken(interp, command);
            }
            releaseResources(g);
            Tcl_EventuallyFree(g, freeRecord);
            return TCL_ERROR;
        };
        // The command is made before any step that can fail, so fail can delete it again.
        g->command = Tcl_CreateObjCommand(interp, name, imageCommand, g, commandDeleted);
        // A first 128x128 display image; drawView later grows or shrinks it through ensureXImage.
        if (!ensureXImage(g, 128, 128))
            return fail(msg::kXImageFailed);
        if (!addToRegistry(g))
            return fail(msg::kRegistryFull);
        // configure already left its message in the interpreter, so none is set here. *clientData
        // is only set on success.
        if (configure(g, objc, objv, true) != TCL_OK)
            return fail(nullptr);
        *clientData = g;
        return TCL_OK;
    });
}

}  // namespace

// Fields in Tk_ImageType order: name, create, get, display, free and delete procedures; no
// PostScript procedure.
Tk_ImageType imageType = {
    "gimg", createProc, getProc, displayProc, freeProc, deleteProc, nullptr, nullptr, nullptr,
};

void pixmapChanged(Gimg *g)
{
    // The whole canvas is reported changed, with its size as the image's size. The pixmap stays
    // valid.
    if (g->master && !g->deleted)
        Tk_ImageChanged(g->master, 0, 0, g->canvasWidth(), g->canvasHeight(), g->canvasWidth(), g->canvasHeight());
}

void imageChanged(Gimg *g)
{
    // Invalidated first, so the next display rebuilds the pixmap before copying it.
    g->pixmapValid = false;
    pixmapChanged(g);
}

void sourceChanged(Gimg *g, int x, int y, int w, int h)
{
    int cx, cy, cw, ch;
    // Nothing happens when the image is deleted or the source rectangle does not reach the canvas.
    if (!g->master || g->deleted || !g->view.sourceToCanvas(x, y, w, h, cx, cy, cw, ch))
        return;
    g->pixmapValid = false;
    // Filtered pixels depend on their neighbours to the left and above.
    const int grow = g->opt.sharpness != 0 || g->opt.emboss != 0 ? 1 : 0;
    // With sharpness or emboss set, canvas rectangle (10, 10, 5, 5) is reported as (9, 9, 7, 7):
    // one pixel wider on every side.
    Tk_ImageChanged(g->master, cx - grow, cy - grow, cw + 2 * grow, ch + 2 * grow, g->canvasWidth(),
                    g->canvasHeight());
}

void runIdleWork()
{
    // Each idle handler runs until none is left; TCL_DONT_WAIT makes the call return 0 instead of
    // blocking.
    while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
    }
}

RenderSetup renderSetup(Gimg *g)
{
    RenderSetup s;
    // Without an attached image, img, pixel and msbf keep their defaults.
    if (g->attached()) {
        s.img = g->img;
        s.pixel = g->img->def.pixel;
        s.msbf = g->img->def.msbf != 0;
    }
    s.paletteView = g->paletteView();
    s.oneBand = oneBandView(g);
    for (int ch = 0; ch < 3; ch++) {
        int b = channelBand(g, ch);
        // In a palette view each shown channel reads the index band, and a hidden one gets -1.
        // Enhancement tables are set only for shown channels.
        s.bands[ch] = s.paletteView ? (b >= 0 ? indexBand(g) : -1) : b;
        s.maps[ch].table = b >= 0 ? &g->enhanced[ch] : nullptr;
        s.maps[ch].low = g->opt.low[ch];
        s.maps[ch].high = g->opt.high[ch];
    }
    // Band 0 reads the index band in any palette view, even when channel 0 is hidden.
    if (s.paletteView)
        s.bands[0] = indexBand(g);
    s.filter = currentFilter(g);
    // The screen's composer; a dump replaces it with its own.
    s.composer = &g->composer;
    return s;
}

bool hasOverlay(const Gimg *g)
{
    return g->opt.maskon >= 1 && g->fg && g->bg;
}

void paintOverlay(Gimg *g, int x, int y, int w, int h, Surface &surface)
{
    if (hasOverlay(g))
        paintOverlay(g, x, y, w, h, surface, std::uint32_t(g->fg->pixel), std::uint32_t(g->bg->pixel));
}

void paintOverlay(Gimg *g, int x, int y, int w, int h, Surface &surface, std::uint32_t fg, std::uint32_t bg)
{
    // Checked again so calls with a dump's own pixels are guarded too.
    if (!hasOverlay(g))
        return;
    RAMIMG *img = maskImage(g);
    std::optional<ViewMaskValues> values;
    if (img)
        values.emplace(g->view, img, g->opt.maskimgband - 1);
    MaskPaint p;
    p.layers = &g->mask;
    p.mode = g->opt.maskon;
    p.opaque = g->opt.maskopaque != 0;
    p.fg = fg;
    p.bg = bg;
    p.values = values ? &*values : nullptr;
    paintMask(p, x, y, w, h, surface);
}

bool makePixmap(Gimg *g)
{
    const int w = g->canvasWidth(), h = g->canvasHeight();
    // The window must exist, since its id is the drawable the pixmap is made for.
    Tk_MakeWindowExist(g->mainWindow);
    // A canvas of another size needs a new pixmap.
    if (g->pixmap != None && (g->pixmapWidth != w || g->pixmapHeight != h))
        freePixmap(g);
    if (g->pixmap == None) {
        XErrorTrap trap(g->display);
        g->pixmap = Tk_GetPixmap(g->display, Tk_WindowId(g->mainWindow), w, h, g->depth);
        // Failure is seen through the trap; the pixmap is left None, and displayProc then draws
        // directly.
        if (trap.failed()) {
            g->pixmap = None;
            return false;
        }
        g->pixmapWidth = w;
        g->pixmapHeight = h;
    }
    drawView(g, g->pixmap, 0, 0, w, h, 0, 0);
    g->pixmapValid = true;
    return true;
}

}  // namespace quib::gimg
