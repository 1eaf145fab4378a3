// Configuration of gimg images: the option words, the colours and the
// drawing GC, the RAM image shown (-file, -data) and the apply step that
// settles the view after every change.
#include <algorithm>
#include <cstring>

#include "frame/base64.h"
#include "frame/configrec.h"
#include "frame/tclutil.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "gimg/options.h"
#include "ramimg/imagedef.h"
#include "rimage/rimage.h"

namespace quib::gimg {

namespace {

// Each image takes the next id when it is created; see configure.
int nextClientId = 0x20000;

void clientUpdate(ClientData data);
void clientUpdate2(ClientData data);
void clientRect(ClientData data, int x, int y, int w, int h);

void setString(char *&field, const char *value)
{
    // The old string is freed first. A null or empty value leaves the field null; any other value
    // is copied together with its terminator.
    if (field)
        ckfree(field);
    field = nullptr;
    if (value && *value) {
        std::size_t n = std::strlen(value);
        field = static_cast<char *>(ckalloc(unsigned(n + 1)));
        std::memcpy(field, value, n + 1);
    }
}

Rgb8 rgbOf(const XColor *c)
{
    // Keeps the high byte of each 16-bit channel, which undoes the scaling by 257: 32896 >> 8
    // gives 128.
    return {std::uint8_t(c->red >> 8), std::uint8_t(c->green >> 8), std::uint8_t(c->blue >> 8)};
}

// Colours and the drawing GC (step 2).
bool applyColours(Gimg *g, const Options &previous, bool creating, std::string &error)
{
    // Both colours go through one loop using pointers to members: the option, the colour field and
    // its message.
    bool changed = false;
    struct Pair {
        Tk_Uid Options::*uid;
        XColor *Gimg::*colour;
        const char *message;
    };
    for (Pair p : {Pair{&Options::foreground, &Gimg::fg, msg::kFgFailed},
                   Pair{&Options::background, &Gimg::bg, msg::kBgFailed}}) {
        // A colour already held is looked up again only when its option changed; Tk_Uid values are
        // unique strings, so comparing the pointers is enough.
        if (!creating && g->*p.colour && g->opt.*p.uid == previous.*p.uid)
            continue;
        XColor *c = Tk_GetColor(g->interp, g->mainWindow, g->opt.*p.uid);
        if (!c) {
            error = p.message;
            return false;
        }
        // The new colour is fetched before the old one is freed, so a failed lookup leaves the
        // earlier colour in place.
        if (g->*p.colour)
            Tk_FreeColor(g->*p.colour);
        g->*p.colour = c;
        changed = true;
    }
    if (creating || g->opt.stipple != previous.stipple) {
        Pixmap stipple = None;
        // A null stipple option, or the word None, means no stipple.
        if (g->opt.stipple && std::strcmp(g->opt.stipple, "None") != 0) {
            stipple = Tk_GetBitmap(g->interp, g->mainWindow, g->opt.stipple);
            if (stipple == None) {
                error = msg::kStippleFailed;
                return false;
            }
        }
        if (g->stipple != None)
            Tk_FreeBitmap(g->display, g->stipple);
        g->stipple = stipple;
        changed = true;
    }
    // The palette uses fg and bg for 1-bit bitmaps and transparent entries, so it is fixed up
    // whenever one of them changes.
    if (changed)
        fixColours(g);
    // The GC is rebuilt only when something changed or none exists yet. The new GC is got before
    // the old one is freed.
    if (!changed && g->gc)
        return true;
    XGCValues values{};
    values.foreground = g->fg->pixel;
    values.background = g->bg->pixel;
    values.graphics_exposures = False;
    unsigned long mask = GCForeground | GCBackground | GCGraphicsExposures;
    if (g->stipple != None) {
        values.stipple = g->stipple;
        values.fill_style = FillStippled;
        mask |= GCStipple | GCFillStyle;
    }
    GC gc = Tk_GetGC(g->mainWindow, mask, &values);
    if (!gc) {
        error = msg::kGcFailed;
        return false;
    }
    if (g->gc)
        Tk_FreeGC(g->display, g->gc);
    g->gc = gc;
    return true;
}

// Opens the image named by -file the way the options say; null with a
// message on failure. The image comes with one anonymous use.
RAMIMG *openSource(Gimg *g, const std::string &name, std::string &error)
{
    int status = 0;
    // With autodetection, these are tried in order: an already registered RAM image of that name
    // (a new use of it by tag), the file with its format detected, and then a photo image. A
    // format the reader reports it cannot handle stops the search with its own message.
    if (g->opt.autod) {
        if (RAMIMG *found = rimage::findImage(name))
            return quib_openRAMImage(found->tag, nullptr, nullptr, nullptr, &status);
        if (RAMIMG *img = quib_openRAMImage(nullptr, name.c_str(), nullptr, nullptr, &status))
            return img;
        if (status == RAMIMG_CANNOT_HANDLE) {
            error = msg::kCannotHandle;
            return nullptr;
        }
        if (RAMIMG *img = rimage::photoImage(g->interp, name, name + ".photo")) {
            // Clears whatever the photo lookup left in the interpreter's result.
            Tcl_ResetResult(g->interp);
            return img;
        }
    }
    // A raw file described by the geometry options.
    IMAGEDEF d = g->opt.def;
    // The bit count is derived from the pixel type. Only a positive -msbf selects most significant
    // byte first, and at least one band is described.
    d.bits = ramimg::bitsOfPixel(d.pixel);
    d.msbf = g->opt.msbf > 0 ? 1 : 0;
    d.nbands = std::max(d.nbands, 1);
    if (RAMIMG *img = quib_openRAMImage(nullptr, name.c_str(), &d, nullptr, &status))
        return img;
    error = msg::kOpenFailed;
    return nullptr;
}

// Makes img (opened with one anonymous use) the image shown.
void attach(Gimg *g, RAMIMG *img, const std::string &name)
{
    // The old image is released first. Then a use is registered for this image's client and the
    // anonymous use is closed, so the client's use is the only one this image holds.
    releaseImage(g);
    int status = 0;
    quib_openRAMImage(img->tag, nullptr, nullptr, &g->client, &status);
    quib_closeRAMImage(img, nullptr);
    g->img = img;
    g->attachedName = name;
    // -1 never equals a byte-order option of 0 or more, so the next applyView checks the byte
    // order of the new image.
    g->appliedMsbf = -1;
    takeOverImage(g, true);
}

// -data: the image comes from the in-line data (step 3).
bool openData(Gimg *g, std::string &error)
{
    if (!g->opt.data)
        return true;
    std::vector<std::uint8_t> bytes;
    RAMIMG *img = nullptr;
    int status = 0;
    // Base64 data that the RAM image reader accepts is tried first. Otherwise the data is passed
    // to a Tk photo.
    if (decodeBase64(g->opt.data, bytes))
        img = ramimg::openEncoded(nullptr, std::move(bytes), status);
    if (!img) {
        // Any format the toolkit's photos read.
        Tcl_Obj *cmd[] = {Tcl_NewStringObj("image", -1), Tcl_NewStringObj("create", -1),
                          Tcl_NewStringObj("photo", -1), Tcl_NewStringObj("-data", -1),
                          Tcl_NewStringObj(g->opt.data, -1)};
        for (Tcl_Obj *o : cmd)
            Tcl_IncrRefCount(o);
        // The command's result is the new photo's name. The photo's pixels become a RAM image with
        // a fresh tag, and the photo command is deleted afterwards.
        if (Tcl_EvalObjv(g->interp, 5, cmd, TCL_EVAL_GLOBAL) == TCL_OK) {
            std::string photo = Tcl_GetStringResult(g->interp);
            img = rimage::photoImage(g->interp, photo, ramimg::nextTag());
            Tcl_DeleteCommand(g->interp, photo.c_str());
        }
        for (Tcl_Obj *o : cmd)
            Tcl_DecrRefCount(o);
        Tcl_ResetResult(g->interp);
        if (img)
            img->resident = 0;  // it lives as long as an image shows it
    }
    if (!img) {
        error = msg::kDataFailed;
        return false;
    }
    // The data becomes a -file naming the image's tag, and the data option is cleared. Later
    // configures then find the same name still attached and do not reopen it.
    setString(g->opt.file, img->tag);
    setString(g->opt.data, nullptr);
    attach(g, img, img->tag);
    return true;
}

// -file (steps 5 and 6).
bool applyFile(Gimg *g, std::string &error)
{
    // An empty or unset -file shows nothing and releases any image.
    const std::string name = g->opt.file ? g->opt.file : "";
    if (name.empty()) {
        releaseImage(g);
        return true;
    }
    // The same name is not reopened while it is still attached, unless -update is set.
    if (g->attached() && name == g->attachedName && !g->opt.update)
        return true;
    RAMIMG *img = openSource(g, name, error);
    if (!img)
        return false;
    attach(g, img, name);
    return true;
}

bool applyChanges(Gimg *g, const Options &previous, bool creating, std::string &error)
{
    // Order matters. Colours come first because fixColours and the GC need fg and bg. Then the
    // source is settled, -data taking precedence over -file. The view is built last, from the
    // image's description.
    if (!applyColours(g, previous, creating, error))
        return false;
    if (g->opt.data) {
        if (!openData(g, error))
            return false;
    } else if (!applyFile(g, error)) {
        return false;
    }
    return applyView(g, error);
}

Gimg *fromClient(ClientData data)
{
    auto *g = static_cast<Gimg *>(data);
    // Callbacks arriving after the image was deleted find null and do nothing.
    return g && !g->deleted ? g : nullptr;
}

// The image's description changed (size, type, palette): take it over.
void clientUpdate(ClientData data)
{
    Gimg *g = fromClient(data);
    if (!g || !g->img)
        return;
    takeOverImage(g, false);
    std::string ignored;
    // A callback has no caller to report to, so errors from applyView are dropped.
    applyView(g, ignored);
}

// Its pixels changed: statistics may have too.
void clientUpdate2(ClientData data)
{
    Gimg *g = fromClient(data);
    if (!g || !g->img)
        return;
    // Only the tables and colours are rebuilt; the view's geometry stays as it is.
    rebuildTables(g);
    prepareColours(g);
    imageChanged(g);
}

void clientRect(ClientData data, int x, int y, int w, int h)
{
    if (Gimg *g = fromClient(data))
        sourceChanged(g, x, y, w, h);
}

// The colour named by TRANSPARENT_GIF_COLOR, when set and valid.
bool transparentColour(Gimg *g, Rgb8 &out)
{
    const char *name = Tcl_GetVar(g->interp, "TRANSPARENT_GIF_COLOR", TCL_GLOBAL_ONLY);
    // An unset variable, or a name Tk cannot resolve, returns false and leaves out unchanged, so
    // the caller's default stays. The result is reset so that Tk's error message does not stay in
    // the interpreter.
    if (!name)
        return false;
    XColor *c = Tk_GetColor(g->interp, g->mainWindow, Tk_GetUid(name));
    Tcl_ResetResult(g->interp);
    if (!c)
        return false;
    out = rgbOf(c);
    Tk_FreeColor(c);
    return true;
}

}  // namespace

void fixColours(Gimg *g)
{
    // Nothing is done until an image and both colours exist.
    if (!g->img || !g->fg || !g->bg)
        return;
    const IMAGEDEF &d = g->img->def;
    // A 1-bit XBM bitmap is shown in the widget's colours: index 0 in the foreground and index 1
    // in the background.
    if (d.imgid == IMG_XBMP && d.pixel == PIXEL_1BIT)
        g->palette = {rgbOf(g->fg), rgbOf(g->bg)};
    // A transparent index inside the palette is shown in the background, or for GIFs in
    // TRANSPARENT_GIF_COLOR when that names a valid colour.
    if (g->transparent >= 0 && std::size_t(g->transparent) < g->palette.size()) {
        Rgb8 c = rgbOf(g->bg);
        if (d.imgid == IMG_GIF87A || d.imgid == IMG_GIF89A)
            transparentColour(g, c);
        g->palette[std::size_t(g->transparent)] = c;
    }
}

bool Gimg::attached() const
{
    // The pointer is only compared with the registered list; none of its members are read until it
    // is found there.
    if (!img)
        return false;
    // The RAM image must still be registered with this image among its
    // clients.
    for (RAMIMG *r = ramimg::firstImage(); r; r = r->next)
        if (r == img) {
            for (RamImgClient *c = r->clients; c; c = c->next)
                if (c == &client)
                    return true;
            return false;
        }
    return false;
}

void releaseImage(Gimg *g)
{
    if (g->img) {
        RAMIMG *img = g->img;
        // g->img is cleared first. The use is closed only when the image is still registered.
        g->img = nullptr;
        for (RAMIMG *r = ramimg::firstImage(); r; r = r->next)
            if (r == img) {
                quib_closeRAMImage(img, &g->client);
                break;
            }
    }
    g->attachedName.clear();
}

void takeOverImage(Gimg *g, bool fresh)
{
    if (!g->img)
        return;
    const IMAGEDEF &d = g->img->def;
    // The image's description replaces the geometry options.
    g->opt.def = d;
    g->takenDef = d;
    g->transparent = d.background;
    // Negative index counts give an empty palette, and counts above 256 are capped at 256.
    g->taken.assign(std::size_t(std::clamp(d.nindices, 0, 256)), Rgb8{});
    bool colour = false;
    for (std::size_t i = 0; i < g->taken.size(); i++) {
        g->taken[i] = {d.palette[i][0], d.palette[i][1], d.palette[i][2]};
        // Any entry whose channels differ marks the image as colour.
        colour = colour || d.palette[i][0] != d.palette[i][1] || d.palette[i][1] != d.palette[i][2];
    }
    g->palette = g->taken;
    fixColours(g);
    // Only a newly attached image with the palette option left at its default gets automatic
    // settings. A colour palette is shown as three bands through an 8 x 8 x 4 cube of 256 cells,
    // and a single band without a palette as a 28-level grey ramp.
    if (fresh && g->opt.palette.isDefault()) {
        if (colour) {
            g->opt.comb = Combination{3, {1, 2, 3}};
            g->automaticPalette = PaletteRequest{{8, 8, 4}};
        } else if (d.nbands == 1 && d.nindices == 0) {
            g->opt.comb = Combination{1, {1, 0, 0}};
            g->automaticPalette = PaletteRequest{{28, 0, 0}};
        }
    }
}

bool applyView(Gimg *g, std::string &error)
{
    Options &o = g->opt;
    const bool haveImage = g->attached();
    // The band count is at least 1 and is written back to the options.
    const int nbands = std::max(o.def.nbands, 1);
    o.def.nbands = nbands;
    // Palette images show their colour table (step 1).
    o.layer = std::clamp(o.layer, 0, nbands);
    // Without any palette, the taken palette is used, or failing that an identity grey ramp in
    // which index i shows grey i.
    if (o.layer >= 1 && g->palette.empty()) {
        g->palette = g->taken;
        if (g->palette.empty())
            for (int i = 0; i < 256; i++)
                g->palette.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
        fixColours(g);
    }
    // Start and byte order (steps 2 to 4).
    o.sr = std::clamp(o.sr, 0, std::max(o.def.rows - 1, 0));
    o.sc = std::clamp(o.sc, 0, std::max(o.def.columns - 1, 0));
    // The byte order is applied only when the option is set (0 or more) and differs from the last
    // one applied. The image is swapped only when its current order differs.
    if (haveImage && o.msbf >= 0 && o.msbf != g->appliedMsbf) {
        g->appliedMsbf = o.msbf;
        if ((g->img->def.msbf != 0) != (o.msbf != 0)) {
            ramimg::setByteOrder(g->img, o.msbf != 0);
            quib_updateClient(g->img, g->client.id, 3);
        }
    }
    // Written as !(d > 0) so that zero, negative and NaN spacings all become 1.
    if (!(o.def.dx > 0))
        o.def.dx = 1.0;
    if (!(o.def.dy > 0))
        o.def.dy = 1.0;
    // Magnification (step 5).
    AxisRequest columns{o.sc, o.def.columns - o.sc, o.mx, o.maxw, o.xflip != 0};
    AxisRequest rows{o.sr, o.def.rows - o.sr, o.my, o.maxh, o.yflip != 0};
    int columnLimit = 0, rowLimit = 0;
    if (haveImage) {
        // The view may not reach past either the described size or the image's real size.
        columnLimit = std::min(o.def.columns, g->img->def.columns);
        rowLimit = std::min(o.def.rows, g->img->def.rows);
    } else {
        // Nothing to show: the view keeps its size and shows the
        // background.
        bool turned = o.rotate != 0;
        columns = AxisRequest{0, std::max(turned ? o.height : o.width, 1), 1.0, 0, false};
        rows = AxisRequest{0, std::max(turned ? o.width : o.height, 1), 1.0, 0, false};
    }
    View view;
    // On failure g->view keeps the earlier view.
    if (!view.build(columns, rows, columnLimit, rowLimit, o.rotate)) {
        error = msg::kMagnificationFailed;
        return false;
    }
    g->view = view;
    // The rotation, width and height are read back from the view that was built.
    o.rotate = view.rotation();
    o.width = g->canvasWidth();
    o.height = g->canvasHeight();
    // Endpoints (step 6).
    g->ends = contrastEndpoints(o.contrast, o.bright);
    // Bands shown (step 8).
    const int n = g->paletteView() ? 3 : nbands;
    for (int c = 0; c < o.comb.count && c < 3; c++)
        if (o.comb.bands[c] > 0)
            o.comb.bands[c] = (o.comb.bands[c] - 1) % n + 1;
    // Filters (step 9), tables and colours (steps 10, 11), mask modes.
    o.filterdir = std::clamp(o.filterdir, 0, 4);
    o.filterbg = std::clamp(o.filterbg, 0, 255);
    rebuildTables(g);
    prepareColours(g);
    if (o.maskon > 4)
        o.maskon = 4;
    if (o.maskon < 0)
        o.maskon = 0;
    o.maskimgband = std::max(o.maskimgband, 1);
    imageChanged(g);
    return true;
}

int configure(Gimg *g, int objc, Tcl_Obj *const objv[], bool creating)
{
    // The callbacks are set once, at creation, and carry g as their client data.
    if (creating) {
        g->client.update = clientUpdate;
        g->client.update2 = clientUpdate2;
        g->client.rect = clientRect;
        g->client.clientData = g;
        g->client.id = nextClientId++;
    }
    // The previous options, with their own strings, come back when the
    // change fails.
    Options previous = g->opt;
    // The strings are nulled before the copy so that previous does not share pointers with g->opt.
    previous.file = previous.maskfile = previous.maskclass = previous.data = nullptr;
    config::copy(configSpecs, reinterpret_cast<char *>(&previous), reinterpret_cast<const char *>(&g->opt));
    std::vector<const char *> argv = tcl::argvOf(objc, objv);
    // When creating, every spec is set, defaults included; later calls set only the options given.
    if (Tk_ConfigureWidget(g->interp, g->mainWindow, configSpecs, objc, argv.data(), reinterpret_cast<char *>(&g->opt),
                           creating ? 0 : TK_CONFIG_ARGV_ONLY) != TCL_OK) {
        config::freeStrings(configSpecs, reinterpret_cast<char *>(&g->opt));
        g->opt = previous;
        return TCL_ERROR;
    }
    // The image shown so far stays registered until the change is done.
    RAMIMG *held = g->attached() ? g->img : nullptr;
    // This extra use keeps the old image registered while attach or releaseImage lets go of it.
    // The close below balances it.
    if (held)
        held->users++;
    std::string error;
    int code = TCL_OK;
    if (!applyChanges(g, previous, creating, error)) {
        // A new image is undone by its caller; a changed one goes back to
        // what it was.
        Options failed = g->opt;
        g->opt = previous;
        if (!creating) {
            std::string ignored;
            applyChanges(g, failed, false, ignored);
        }
        config::freeStrings(configSpecs, reinterpret_cast<char *>(&failed));
        code = tcl::error(g->interp, error);
    } else {
        config::freeStrings(configSpecs, reinterpret_cast<char *>(&previous));
    }
    if (held)
        quib_closeRAMImage(held, nullptr);
    return code;
}

}  // namespace quib::gimg
