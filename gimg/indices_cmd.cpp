// Subcommands of the view's palette: getIndices and setIndices.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/colours.h"
#include "gimg/image.h"
#include "gimg/messages.h"

namespace quib::gimg {

// Accepts "lo-hi" or a single "n"; the trailing %c makes any extra text change the sscanf count
// and fail. Example: "3-7" gives 2 conversions, so lo = 3 and hi = 7. "5" gives 1, then the second
// scan sets lo = hi = 5. "5x" gives 2 on the second scan and is refused. The range must satisfy 0
// <= lo <= hi < limit.
bool indexRange(const std::string &word, int limit, int &lo, int &hi)
{
    char tail;
    if (std::sscanf(word.c_str(), "%d-%d%c", &lo, &hi, &tail) != 2) {
        if (std::sscanf(word.c_str(), "%d%c", &lo, &tail) != 1)
            return false;
        hi = lo;
    }
    return lo >= 0 && lo <= hi && hi < limit;
}

namespace {

void growTo(std::vector<Rgb8> &palette, int index)
{
    // Appends grey entries (i, i, i) up to and including index and never shrinks the palette.
    // Example: size 2 and index 4 appends entries 2, 3 and 4.
    if (int(palette.size()) <= index)
        for (int i = int(palette.size()); i <= index; i++)
            palette.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
}

// A 256-entry table spread between low and high (PSEUDO, BW).
std::vector<Rgb8> spreadTable(const std::vector<Rgb8> &table, int low, int high)
{
    std::vector<Rgb8> out(256);
    for (int i = 0; i < 256; i++) {
        int k;
        // Below low maps to table[0], above high to table[255], and between them linearly.
        // Example: low 64, high 192 and i = 128 give lround(127.5) = 128.
        if (i < low)
            k = 0;
        else if (i > high)
            k = 255;
        else
            k = int(std::lround((i - low) * 255.0 / (high - low)));
        out[std::size_t(i)] = table[std::size_t(std::clamp(k, 0, 255))];
    }
    return out;
}

// One element of an X, XRGB or RGB list: its indices and colour.
bool parseColourItem(Gimg *g, const std::string &mode, Tcl_Obj *item, int &lo, int &hi, Rgb8 &colour,
                     std::string &error)
{
    int n;
    Tcl_Obj **words;
    const std::string text = Tcl_GetString(item);
    // The error prefix depends on the list format, and every failure below reuses it except a bad
    // index range.
    const char *parseError = mode == "X" ? msg::kXParseError : mode == "XRGB" ? msg::kXrgbParseError
                                                                              : msg::kRgbParseError;
    // X items have two words (indices, colour name); XRGB and RGB items have four (indices, r, g,
    // b).
    if (Tcl_ListObjGetElements(nullptr, item, &n, &words) != TCL_OK || n != (mode == "X" ? 2 : 4)) {
        error = parseError + text;
        return false;
    }
    if (!indexRange(Tcl_GetString(words[0]), 256, lo, hi)) {
        error = msg::kInvalidColorIndices;
        return false;
    }
    if (mode == "X") {
        XColor *c = Tk_GetColor(nullptr, g->mainWindow, Tk_GetUid(Tcl_GetString(words[1])));
        if (!c) {
            error = parseError + text;
            return false;
        }
        // Keeps the high byte of each 16-bit Tk component.
        colour = {std::uint8_t(c->red >> 8), std::uint8_t(c->green >> 8), std::uint8_t(c->blue >> 8)};
        Tk_FreeColor(c);
        return true;
    }
    int v[3];
    // XRGB components run 0 to 65535 and are shifted down 8 bits, so 32768 becomes 128; RGB
    // components run 0 to 255 and are kept as they are.
    const int top = mode == "XRGB" ? 65535 : 255;
    for (int k = 0; k < 3; k++)
        if (Tcl_GetIntFromObj(nullptr, words[k + 1], &v[k]) != TCL_OK || v[k] < 0 || v[k] > top) {
            error = parseError + text;
            return false;
        }
    for (int &x : v)
        if (mode == "XRGB")
            x >>= 8;
    colour = {std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2])};
    return true;
}

// A 1-bit image takes its first two entries as foreground and background.
int takeBitmapColours(Gimg *g)
{
    // Applies only to an attached 1-bit image with at least two entries; otherwise nothing changes
    // and TCL_OK is returned.
    if (!g->attached() || g->img->def.pixel != PIXEL_1BIT || g->palette.size() < 2)
        return TCL_OK;
    std::string fg = format("#%02x%02x%02x", g->palette[0].r, g->palette[0].g, g->palette[0].b);
    std::string bg = format("#%02x%02x%02x", g->palette[1].r, g->palette[1].g, g->palette[1].b);
    Tcl_Obj *words[] = {Tcl_NewStringObj("-foreground", -1), Tcl_NewStringObj(fg.c_str(), -1),
                        Tcl_NewStringObj("-background", -1), Tcl_NewStringObj(bg.c_str(), -1)};
    // The new objects are held across configure and then released.
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    int code = configure(g, 4, words, false);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    return code;
}

}  // namespace

int cmdGetIndices(SubCall &c)
{
    if (c.objc < 1)
        return tcl::error(c.interp, msg::kGetIndicesUsage);
    const std::string fmt = c.str(0);
    if (fmt != "X" && fmt != "XRGB" && fmt != "RGB")
        return tcl::error(c.interp, msg::kUndefinedFormat);
    const std::vector<Rgb8> &p = c.g->palette;
    std::vector<int> indices;
    // With no range words, every entry is reported. Ranges are bounded by the palette size, so an
    // empty palette refuses any range; ranges may repeat or overlap.
    if (c.objc == 1)
        for (int i = 0; i < int(p.size()); i++)
            indices.push_back(i);
    for (int k = 1; k < c.objc; k++) {
        int lo, hi;
        if (!indexRange(c.str(k), int(p.size()), lo, hi))
            return tcl::error(c.interp, msg::kInvalidIndexSpec);
        for (int i = lo; i <= hi; i++)
            indices.push_back(i);
    }
    std::string out;
    for (int i : indices) {
        const Rgb8 &e = p[std::size_t(i)];
        if (fmt == "X")
            out += format("{%d #%02x%02x%02x} ", i, e.r, e.g, e.b);
        else if (fmt == "XRGB")
            out += format("{%d %ld %ld %ld} ", i, long(e.r) * 257, long(e.g) * 257, long(e.b) * 257);
        else
            out += format("{%d %d %d %d} ", i, e.r, e.g, e.b);
    }
    return tcl::setResult(c.interp, out);
}

int cmdSetIndices(SubCall &c)
{
    Gimg *g = c.g;
    // The mode is case-insensitive and defaults to RESTORE.
    std::string mode = c.objc ? c.str(0) : "RESTORE";
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    // The work is done on a copy, and g->palette is only replaced once the mode has fully parsed,
    // so a bad item leaves it untouched.
    std::vector<Rgb8> palette = g->palette;
    bool bitmapColours = false;
    if (mode == "RESTORE" && c.objc <= 1) {
        // RESTORE without a list brings back the whole taken palette.
        palette = g->taken;
    } else if (mode == "RESTORE") {
        // Items "%d-%d" or "%d" separated by commas.
        std::string list = c.str(1);
        // Commas become spaces, so "1-3,7" splits into two items.
        std::replace(list.begin(), list.end(), ',', ' ');
        int n;
        const char **items;
        if (Tcl_SplitList(nullptr, list.c_str(), &n, &items) != TCL_OK)
            return tcl::error(c.interp, msg::kIndexOutOfRange);
        std::vector<std::pair<int, int>> ranges;
        for (int k = 0; k < n; k++) {
            int lo, hi;
            if (!indexRange(items[k], 256, lo, hi)) {
                // The split array is freed on every exit path.
                Tcl_Free(reinterpret_cast<char *>(items));
                return tcl::error(c.interp, msg::kIndexOutOfRange);
            }
            ranges.emplace_back(lo, hi);
        }
        Tcl_Free(reinterpret_cast<char *>(items));
        auto restore = [&](int i) {
            growTo(palette, i);
            // Restored entries come from taken, or are grey where taken is shorter.
            palette[std::size_t(i)] = std::size_t(i) < g->taken.size()
                                          ? g->taken[std::size_t(i)]
                                          : Rgb8{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
        };
        // Example: palette size 3 and range 6-7 first restores 3, 4 and 5, then 6 and 7.
        for (auto [lo, hi] : ranges) {
            // Entries between the count and the first restored one come
            // back too.
            for (int i = int(palette.size()); i < lo; i++)
                restore(i);
            for (int i = lo; i <= hi; i++)
                restore(i);
        }
    } else if (mode == "NONE") {
        palette.clear();
    } else if ((mode == "X" || mode == "XRGB" || mode == "RGB") && c.objc == 2) {
        // Colour lists start from a full 256-entry grey ramp when the palette is empty.
        if (palette.empty())
            growTo(palette, 255);
        int n;
        Tcl_Obj **items;
        if (Tcl_ListObjGetElements(c.interp, c.objv[1], &n, &items) != TCL_OK)
            return TCL_ERROR;
        for (int k = 0; k < n; k++) {
            int lo, hi;
            Rgb8 colour;
            std::string error;
            if (!parseColourItem(g, mode, items[k], lo, hi, colour, error))
                return tcl::error(c.interp, error);
            growTo(palette, hi);
            // Later items overwrite earlier ones where their ranges overlap.
            for (int i = lo; i <= hi; i++)
                palette[std::size_t(i)] = colour;
        }
        // Only colour lists push entries 0 and 1 to the foreground and background.
        bitmapColours = true;
    } else if ((mode == "PSEUDO" || mode == "BW") && c.objc <= 3) {
        int low = 0, high = 255;
        if ((c.objc >= 2 && !tcl::getInt(c.interp, c.objv[1], low)) ||
            (c.objc >= 3 && !tcl::getInt(c.interp, c.objv[2], high)))
            return TCL_ERROR;
        // Example: low 300 becomes 254; high 100 with low 150 becomes 151.
        low = std::clamp(low, 0, 254);
        high = std::min(high, 255);
        if (high < low)
            high = low + 1;
        const int levels[3] = {mode == "BW" ? 256 : 8, 8, 4};
        palette = spreadTable(levelColours(mode == "BW", levels), low, high);
    } else {
        return tcl::error(c.interp, "Usage: " + std::string(c.name) + msg::kSetIndicesUsage);
    }
    // The palette is committed first, so a later failure in the bitmap colours or applyView leaves
    // the new palette in place.
    g->palette = palette;
    if (bitmapColours && takeBitmapColours(g) != TCL_OK)
        return TCL_ERROR;
    std::string error;
    if (!applyView(g, error))
        return tcl::error(c.interp, error);
    return TCL_OK;
}

}  // namespace quib::gimg
