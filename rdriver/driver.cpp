// The driver's state: binding to a virtual display, writing the state back,
// colours, the window and the drawing operations.
#include "rdriver/driver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "rdriver/messages.h"

namespace quib::rdriver {

namespace {

// The driver's own client of its image, which keeps the image alive while
// the driver is open; it wants no updates.
constexpr int kClientId = INT_MIN + 1;

// Closes the driver when the interpreter it is bound to is deleted.
void interpGone(ClientData, Tcl_Interp *interp)
{
    if (driver().isOpen() && driver().interp() == interp)
        driver().drop();
}

}  // namespace

Driver &driver()
{
    static Driver d;
    return d;
}

void Driver::setEntry(const char *key, const std::string &value)
{
    // Each entry is the display's path followed by the key, in the global _comb array.
    Tcl_SetVar2(interp_, "_comb", (path_ + key).c_str(), value.c_str(), TCL_GLOBAL_ONLY);
}

bool Driver::open(Tcl_Interp *interp, std::string &error)
{
    const char *path = Tcl_GetVar(interp, "virtural_display", TCL_GLOBAL_ONLY);
    if (!path) {
        error = msg::kNoVirtualDisplay;
        return false;
    }
    const std::string p = path;
    auto get = [&](const char *key) {
        const char *v = Tcl_GetVar2(interp, "_comb", (p + key).c_str(), TCL_GLOBAL_ONLY);
        return std::string(v ? v : "");
    };
    // The display must be of class vdisp before its image is looked up.
    if (get(",class") != "vdisp") {
        error = msg::kInvalidDisplay;
        return false;
    }
    const std::string tag = get(",rimage");
    // The image is looked up first by tag and then by name.
    RAMIMG *img = tag.empty() ? nullptr : ramimg::findByTag(tag.c_str());
    if (!img && !tag.empty())
        img = ramimg::findByName(tag.c_str());
    if (!img) {
        error = format(msg::kNoDisplayImage, tag.c_str());
        return false;
    }
    // Binding to another image first releases the old one.
    if (open_ && img_ != img)
        drop();
    // A client is opened only for a newly bound image; opening again on the same image keeps the
    // existing client.
    if (!open_ || img_ != img) {
        client_ = RamImgClient{};
        client_.id = kClientId;
        int status = RAMIMG_OK;
        if (!ramimg::openImage(img->tag, nullptr, nullptr, &client_, status)) {
            error = format(msg::kNoDisplayImage, tag.c_str());
            return false;
        }
    }
    // The deletion callback follows the driver to the new interpreter, so only one is ever
    // registered.
    if (open_ && interp_ != interp)
        Tcl_DontCallWhenDeleted(interp_, interpGone, nullptr);
    if (!open_ || interp_ != interp)
        Tcl_CallWhenDeleted(interp, interpGone, nullptr);
    open_ = true;
    interp_ = interp;
    path_ = p;
    img_ = img;
    paletteChanged_ = false;

    // Entries that are missing or do not hold their numbers take the
    // defaults.
    std::vector<int> ints;
    auto intEntry = [&](const char *key, int fallback) {
        // An entry counts only when it holds exactly one integer.
        return tcl::intList(get(key), ints) && ints.size() == 1 ? ints[0] : fallback;
    };
    x_ = intEntry(",cf-cur_x", 0);
    y_ = intEntry(",cf-cur_y", 0);
    color_ = intEntry(",cf-color", 255);
    colorOffset_ = intEntry(",cf-colorOffset", 0);
    // Without four integers, the window is the whole image. Right and bottom are set to columns
    // and rows, which Canvas then clamps to the last pixel.
    const bool clip = tcl::intList(get(",cf-clip"), ints) && ints.size() == 4;
    left_ = clip ? ints[0] : 0;
    top_ = clip ? ints[1] : 0;
    right_ = clip ? ints[2] : img->def.columns;
    bottom_ = clip ? ints[3] : img->def.rows;
    std::vector<double> size;
    if (!tcl::doubleList(get(",cf-textSize"), size) || size.size() != 3)
        size = {0.75, 0.75, 0};
    widthFactor_ = size[0];
    heightFactor_ = size[1];
    setTextRotation(size[2]);

    std::vector<std::string> triples;
    // RGB is a list of triples. Entries that are not three integers stay {0, 0, 0}, and numColors_
    // records how many triples were given, up to 256.
    if (tcl::splitList(get(",RGB"), triples) && !triples.empty()) {
        rgb_.fill(Rgb{});
        for (std::size_t i = 0; i < triples.size() && i < rgb_.size(); i++)
            if (tcl::intList(triples[i], ints) && ints.size() == 3)
                rgb_[i] = {std::uint8_t(ints[0]), std::uint8_t(ints[1]), std::uint8_t(ints[2])};
        numColors_ = int(std::min<std::size_t>(triples.size(), 256));
    } else {
        // Without a table, entry i is the grey (i, i, i) and numColors_ is 0.
        for (int i = 0; i < 256; i++)
            rgb_[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
        numColors_ = 0;
    }
    return true;
}

bool Driver::close()
{
    // Returns false, without writing anything, when no display is open.
    if (!open_)
        return false;
    setEntry(",cf-color", format("%d", color_));
    setEntry(",cf-colorOffset", format("%d", colorOffset_));
    setEntry(",cf-cur_x", format("%d", x_));
    setEntry(",cf-cur_y", format("%d", y_));
    setEntry(",cf-clip", format("%d %d %d %d", left_, top_, right_, bottom_));
    setEntry(",cf-textSize", format("%f %f %f", widthFactor_, heightFactor_, degrees_));
    // Every table entry is written back as "{r g b}", separated by spaces.
    std::string rgb;
    for (const Rgb &c : rgb_) {
        if (!rgb.empty())
            rgb += ' ';
        rgb += format("{%d %d %d}", c.r, c.g, c.b);
    }
    setEntry(",RGB", rgb);
    // Refreshes before dropping, because drop releases the image that refresh updates.
    refresh();
    drop();
    return true;
}

void Driver::drop()
{
    if (!open_)
        return;
    // A changed palette is saved before the image is closed.
    savePalette();
    paletteChanged_ = false;
    open_ = false;
    Tcl_DontCallWhenDeleted(interp_, interpGone, nullptr);
    quib_closeRAMImage(img_, &client_);
    img_ = nullptr;
    interp_ = nullptr;
}

void Driver::savePalette()
{
    // Only images with an open file descriptor have their palette written.
    if (paletteChanged_ && img_->fd >= 0)
        ramimg::writePaletteToFile(img_);
}

void Driver::refresh()
{
    savePalette();
    // Passes 3 when the palette changed and 2 otherwise; savePalette has already run, and the flag
    // is cleared only afterwards.
    quib_updateClient(img_, kClientId, paletteChanged_ ? 3 : 2);
    paletteChanged_ = false;
}

void Driver::setRgbColor(int r, int g, int b)
{
    // The colour is the sum of three table lookups, one per channel. Each argument is masked to 0
    // ... 255. With the grey table, (10, 20, 30) gives 60.
    color_ = rgb_[std::size_t(r & 255)].r + rgb_[std::size_t(g & 255)].g + rgb_[std::size_t(b & 255)].b;
}

void Driver::setRgbTable(const std::uint8_t *r, const std::uint8_t *g, const std::uint8_t *b)
{
    for (std::size_t i = 0; i < 256; i++)
        rgb_[i] = {r[i], g[i], b[i]};
}

void Driver::resetColor(int r, int g, int b, int index)
{
    if (index < 0 || index > 255)
        return;
    IMAGEDEF &d = img_->def;
    // The new colour goes straight into the image's own palette.
    d.palette[index][0] = std::uint8_t(r);
    d.palette[index][1] = std::uint8_t(g);
    d.palette[index][2] = std::uint8_t(b);
    // The entry is in use from now on.
    d.nindices = std::max(d.nindices, index + 1);
    paletteChanged_ = true;  // a file's palette is written at the next refresh
    numColors_ = std::max(numColors_, index);
}

void Driver::setWindow(int top, int bottom, int left, int right)
{
    top_ = top;
    bottom_ = bottom;
    left_ = left;
    right_ = right;
}

Canvas Driver::canvas() const
{
    // A new Canvas is built on each call, so it always uses the current window.
    return Canvas(img_, raster::Box{left_, top_, right_, bottom_});
}

void Driver::lineTo(int x, int y)
{
    canvas().line({double(x_), double(y_)}, {double(x), double(y)}, std::uint8_t(color_));
    // The end of the segment becomes the current point.
    move(x, y);
}

void Driver::box(int x1, int y1, int x2, int y2)
{
    Canvas c = canvas();
    const double ax = x1, ay = y1, bx = x2, by = y2;
    const auto v = std::uint8_t(color_);
    c.line({ax, ay}, {bx, ay}, v);
    c.line({bx, ay}, {bx, by}, v);
    c.line({bx, by}, {ax, by}, v);
    c.line({ax, by}, {ax, ay}, v);
    // The four edges are drawn clockwise from (x1, y1), and the current point ends at (x2, y2).
    move(x2, y2);
}

std::vector<raster::Point> Driver::points(const int *xs, const int *ys, int n, bool relative)
{
    std::vector<raster::Point> pts;
    if (!xs || !ys || n <= 0)
        return pts;
    pts.reserve(std::size_t(n));
    // Relative coordinates build up from the current point. Example: current (10, 10), xs {1, 2},
    // ys {0, 3} gives (11, 10) and (13, 13).
    double x = relative ? x_ : 0, y = relative ? y_ : 0;
    for (int i = 0; i < n; i++) {
        x = relative ? x + xs[i] : xs[i];
        y = relative ? y + ys[i] : ys[i];
        pts.push_back({x, y});
    }
    // The last point becomes the current point, clamped to the int range. Empty or null input
    // returns before this and leaves the current point unchanged.
    move(clampToInt(x), clampToInt(y));
    return pts;
}

void Driver::dots(const int *xs, const int *ys, int n, bool relative)
{
    Canvas c = canvas();
    const raster::Box &box = c.box();
    // Points outside the box are skipped, since pixel does not clip.
    for (const raster::Point &p : points(xs, ys, n, relative))
        if (box.contains(long(p.x), long(p.y)))
            c.pixel(int(p.x), int(p.y), std::uint8_t(color_));
}

void Driver::polyline(const int *xs, const int *ys, int n, bool relative)
{
    Canvas c = canvas();
    std::vector<raster::Point> pts = points(xs, ys, n, relative);
    // n points give n - 1 segments, so a single point draws nothing.
    for (std::size_t i = 1; i < pts.size(); i++)
        c.line(pts[i - 1], pts[i], std::uint8_t(color_));
}

void Driver::polygon(const int *xs, const int *ys, int n, bool relative)
{
    canvas().polygon(points(xs, ys, n, relative), std::uint8_t(color_));
}

void Driver::raster(int n, int rows, bool withZero, const int *values)
{
    if (!values)
        return;
    Canvas c = canvas();
    const raster::Box &box = c.box();
    // Only the rows and columns within the box are visited.
    const long r0 = std::max(0L, long(box.y0) - y_), r1 = std::min(long(rows), long(box.y1) - y_ + 1);
    const long i0 = std::max(0L, long(box.x0) - x_), i1 = std::min(long(n), long(box.x1) - x_ + 1);
    for (long r = r0; r < r1; r++)
        for (long i = i0; i < i1; i++) {
            // values is indexed by column only, so every one of the rows repeats the same n
            // values.
            const int v = values[i];
            if (v != 0 || withZero)
                c.pixel(int(x_ + i), int(y_ + r), std::uint8_t(v == 0 ? 1 : v));
        }
}

void Driver::rgbRaster(int n, int rows, const std::uint8_t *r, const std::uint8_t *g, const std::uint8_t *b,
                       bool withZero)
{
    if (!r || !g || !b || n <= 0)
        return;
    std::vector<int> values(static_cast<std::size_t>(n));
    // Each pixel's colour index is built in the same way as in setRgbColor.
    for (std::size_t i = 0; i < values.size(); i++)
        values[i] = rgb_[r[i]].r + rgb_[g[i]].g + rgb_[b[i]].b;
    raster(n, rows, withZero, values.data());
}

void Driver::erase()
{
    eraseImage(img_);
}

int Driver::locate(const char *kind, int x0, int y0, Location &where)
{
    const bool point = std::string(kind) == "point";
    const std::string procedure = std::string("vdisp.get.") + kind;
    // The procedure is vdisp.get.<kind>, called with the path, 1, the start point for non-point
    // kinds, and the current where.x and where.y.
    std::vector<Tcl_Obj *> words{Tcl_NewStringObj(procedure.c_str(), -1),
                                 Tcl_NewStringObj(path_.c_str(), -1), Tcl_NewIntObj(1)};
    if (!point) {
        words.push_back(Tcl_NewIntObj(x0));
        words.push_back(Tcl_NewIntObj(y0));
    }
    words.push_back(Tcl_NewIntObj(where.x));
    words.push_back(Tcl_NewIntObj(where.y));
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    Tcl_Interp *interp = interp_;
    // Preserve keeps the interpreter alive while the script runs, even if the script deletes it.
    Tcl_Preserve(interp);
    int code = Tcl_EvalObjv(interp, int(words.size()), words.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (code == TCL_OK) {
        // "button x y", or "button x0 y0 x y".
        const std::string answer = Tcl_GetStringResult(interp);
        std::vector<int> v;
        // A point answer must hold exactly 3 integers and any other kind exactly 5. Either way,
        // the last two are the chosen position.
        if (tcl::intList(answer, v) && v.size() == (point ? 3u : 5u)) {
            where.button = v[0];
            where.x0 = point ? 0 : v[1];
            where.y0 = point ? 0 : v[2];
            where.x = v[v.size() - 2];
            where.y = v[v.size() - 1];
        } else {
            // Any other answer becomes a Tcl error, and its code is what this returns.
            code = tcl::error(interp, format(msg::kBadLocation, procedure.c_str(), answer.c_str()));
        }
    }
    Tcl_Release(interp);
    return code;
}

}  // namespace quib::rdriver
