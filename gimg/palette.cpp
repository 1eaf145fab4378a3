// `gimg palette`: colour cubes and grey ramps allocated in the colormap of
// an indexed display (depth below 9 bits).
#include "gimg/palette.h"

#include <tk.h>

#include <cmath>
#include <string>

#include "console/console.h"
#include "frame/package.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/gimg.h"
#include "gimg/messages.h"
#include "frame/messages.h"
#include "frame/xlib.h"

namespace quib::gimg {

using frame::DisplayInfo;
using frame::package;

// Gives the j-th of k evenly spaced levels across 0..255. With k = 256 the level is j itself, and
// k of 1 or less gives 0. Otherwise the step is 256/(k-1), rounded and clamped: k = 6 gives 0, 51,
// 102, 154, 205 and 256 clamped to 255.
int channelLevel(int k, int j)
{
    if (k == 256)
        return j;
    if (k <= 1)
        return 0;
    double step = 256.0 / (k - 1);
    int v = int(std::lround(j * step));
    return v > 255 ? 255 : v;
}

namespace {

// Cubes run blue fastest, then green, then red.
std::vector<Rgb8> cube(int nr, int ng, int nb)
{
    std::vector<Rgb8> out;
    out.reserve(std::size_t(nr * ng * nb));
    // The entry index is (r*ng + g)*nb + b, so in the 8x8x4 cube red 1, green 0, blue 0 is entry
    // 32.
    for (int r = 0; r < nr; r++)
        for (int g = 0; g < ng; g++)
            for (int b = 0; b < nb; b++)
                out.push_back({uint8_t(channelLevel(nr, r)), uint8_t(channelLevel(ng, g)),
                               uint8_t(channelLevel(nb, b))});
    return out;
}

}  // namespace

// A 6x6x6 cube of 216 colours followed by 40 greys, 256 entries in all. The greys run from 0 at i
// = 216 to 255 at i = 255, because 39/39.0001*255 is just under 255 and rounds to it.
std::vector<Rgb8> defaultPaletteColours()
{
    std::vector<Rgb8> out = cube(6, 6, 6);
    for (int i = 216; i < 256; i++) {
        auto g = uint8_t(std::lround((i - 216) / (255.0001 - 216) * 255));
        out.push_back({g, g, g});
    }
    return out;
}

// An 8x8x4 cube of 256 colours, with blue given half as many levels as red and green.
std::vector<Rgb8> pseudoPaletteColours()
{
    return cube(8, 8, 4);
}

// Gives n greys from 0 to 255, so n = 1 gives black alone. An n outside 1..256 gives an empty set,
// which allocateSet reports as a failure.
std::vector<Rgb8> bwPaletteColours(int n)
{
    std::vector<Rgb8> out;
    if (n < 1 || n > 256)
        return out;
    for (int j = 0; j < n; j++) {
        auto g = uint8_t(channelLevel(n, j));
        out.push_back({g, g, g});
    }
    return out;
}

// Uses the squared Euclidean distance in RGB. A tie keeps the lowest index, and an empty map gives
// -1.
int nearestColour(const std::vector<Rgb8> &map, Rgb8 c)
{
    int best = -1;
    long bestDist = 0;
    for (std::size_t i = 0; i < map.size(); i++) {
        long dr = long(map[i].r) - c.r, dg = long(map[i].g) - c.g, db = long(map[i].b) - c.b;
        long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < bestDist) {
            best = int(i);
            bestDist = d;
        }
    }
    return best;
}

namespace {

// True only when the display's depth is 8 or less and its visual is neither TrueColor nor
// DirectColor, so its pixels index a colormap.
bool hasIndexedColormap()
{
    const DisplayInfo &d = package().display;
    if (!d.display || !d.visual || d.depth >= 9)
        return false;
    int cls = d.visual->c_class;
    return cls != TrueColor && cls != DirectColor;
}

// The entry count of the visual's colormap, capped at 256; it is 256 when no visual is known.
int mapEntries()
{
    const DisplayInfo &d = package().display;
    int n = d.visual ? d.visual->map_entries : 256;
    return n > 256 ? 256 : n;
}

// The colormap's first entries, read once per allocation round.
std::vector<Rgb8> readColormap()
{
    // Queries every cell in one XQueryColors call and keeps the high byte of each 16-bit channel.
    const DisplayInfo &d = package().display;
    int n = mapEntries();
    std::vector<XColor> cells(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        cells[std::size_t(i)].pixel = unsigned(i);
        cells[std::size_t(i)].flags = DoRed | DoGreen | DoBlue;
    }
    XQueryColors(d.display, d.colormap, cells.data(), n);
    std::vector<Rgb8> out;
    for (const XColor &c : cells)
        out.push_back({uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)});
    return out;
}

bool allocColour(Rgb8 c, unsigned long &pixel)
{
    const DisplayInfo &d = package().display;
    XColor xc{};
    // Multiplying by 257 maps 0..255 exactly onto 0..65535, since 255*257 = 65535.
    xc.red = uint16_t(c.r * 257);
    xc.green = uint16_t(c.g * 257);
    xc.blue = uint16_t(c.b * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    // On failure, pixel is left untouched.
    if (!XAllocColor(d.display, d.colormap, &xc))
        return false;
    pixel = xc.pixel;
    return true;
}

// Allocates a colour set; a colour the colormap cannot take gets the nearest
// existing entry instead.
void allocateSet(const std::vector<Rgb8> &colours, int kind)
{
    if (colours.empty()) {
        console::out(msg::kPaletteFailed);
        return;
    }
    std::vector<unsigned long> fresh;
    std::vector<Rgb8> map;
    for (Rgb8 c : colours) {
        unsigned long pixel;
        if (allocColour(c, pixel)) {
            fresh.push_back(pixel);
            continue;
        }
        // The colormap is read only at the first failure and is then reused for the rest of the
        // set, even though later allocations may change it.
        if (map.empty())
            map = readColormap();
        int idx = nearestColour(map, c);
        // A colour with no usable fallback is dropped, so the palette can end up with fewer pixels
        // than the set has colours.
        if (idx >= 0 && allocColour(map[std::size_t(idx)], pixel))
            fresh.push_back(pixel);
    }
    auto &pixels = package().palettePixels;
    // New pixels go in front of any kept from earlier rounds. Nothing is freed here, so repeated
    // allocations accumulate until freePalette, and paletteKind records only the latest set.
    pixels.insert(pixels.begin(), fresh.begin(), fresh.end());
    package().paletteKind = kind;
    console::out(format(msg::kPaletteAllocated, int(pixels.size())));
}

void appendCell(std::string &out, unsigned long pixel, const XColor &c)
{
    out += format("{%lu %u %u %u} ", pixel, unsigned(c.red), unsigned(c.green), unsigned(c.blue));
}

}  // namespace

// Frees all recorded pixels in one XFreeColors call, clears the list and resets the kind. It
// returns the count for the caller to report, and the list is cleared even without a display.
int freePalette()
{
    auto &pixels = package().palettePixels;
    int n = int(pixels.size());
    const DisplayInfo &d = package().display;
    if (n && d.display)
        XFreeColors(d.display, d.colormap, pixels.data(), n, 0);
    pixels.clear();
    package().paletteKind = frame::PaletteNone;
    return n;
}

namespace {

int paletteOption(Tcl_Interp *interp, std::string_view command, std::string_view sub, int objc,
                  Tcl_Obj *const objv[])
{
    if (objc == 0)
        return tcl::setResult(interp, usage(command, sub, msg::kPaletteUsage));
    const DisplayInfo &d = package().display;
    std::string_view option = tcl::word(objv[0]);
    // Sets n to the fallback, then reads an optional second argument into it. It returns false
    // only when that argument is given and tcl::getInt fails.
    auto optionalCount = [&](int fallback, int &n) {
        n = fallback;
        return objc < 2 || tcl::getInt(interp, objv[1], n);
    };
    if (option == "free") {
        int n = freePalette();
        console::out(format(msg::kPaletteFreed, n));
        return TCL_OK;
    }
    if (option == "list") {
        std::string out;
        for (unsigned long pixel : package().palettePixels) {
            XColor c{};
            c.pixel = pixel;
            // A pixel at or past the colormap's entry count is reported and skipped rather than
            // queried.
            if (int(pixel) >= mapEntries()) {
                console::err(format(msg::kUndefinedColor, int(pixel)));
                continue;
            }
            XQueryColor(d.display, d.colormap, &c);
            appendCell(out, pixel, c);
        }
        return tcl::setResult(interp, out);
    }
    if (option == "query") {
        int n;
        if (!optionalCount(256, n))
            return TCL_ERROR;
        // A negative count means 256, and the count is then capped at the colormap's size; a count
        // of 0 gives an empty result.
        if (n < 0)
            n = 256;
        if (n > mapEntries())
            n = mapEntries();
        std::string out;
        for (int i = 0; i < n; i++) {
            XColor c{};
            c.pixel = unsigned(i);
            XQueryColor(d.display, d.colormap, &c);
            appendCell(out, c.pixel, c);
        }
        return tcl::setResult(interp, out);
    }
    if (option == "default") {
        allocateSet(defaultPaletteColours(), frame::PaletteDefault);
        return TCL_OK;
    }
    if (option == "PSEUDO") {
        allocateSet(pseudoPaletteColours(), frame::PalettePseudo);
        return TCL_OK;
    }
    if (option == "BW") {
        int n;
        if (!optionalCount(256, n))
            return TCL_ERROR;
        allocateSet(bwPaletteColours(n), frame::PaletteBW);
        return TCL_OK;
    }
    return tcl::error(interp, msg::kPaletteUnknown);
}

}  // namespace

// On a display without an indexed colormap the command does nothing and returns TCL_OK. X errors
// raised during the option are trapped and turned into a Tcl error, which replaces the option's
// own return code.
int paletteCommand(Tcl_Interp *interp, std::string_view command, std::string_view sub, int objc,
                   Tcl_Obj *const objv[])
{
    if (!hasIndexedColormap())
        return TCL_OK;
    XErrorTrap trap(package().display.display);
    int code = paletteOption(interp, command, sub, objc, objv);
    if (int x = trap.error())
        return tcl::error(interp, format(frame::msg::kXError, x));
    return code;
}

}  // namespace quib::gimg
