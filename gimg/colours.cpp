// Colour allocation of gimg images on 8-bit screens.
#include "gimg/colours.h"

#include <algorithm>

#include "console/console.h"
#include "frame/xlib.h"
#include "gimg/image.h"
#include "gimg/lookup.h"
#include "gimg/messages.h"

namespace quib::gimg {

// For a grey ramp, levels[0] grey entries are made, each with equal red, green and blue taken from
// Ramp. For a cube, red is the outer loop and blue the inner one, so entry (i, j, k) sits at index
// (i * g + j) * b + k. For levels {2, 2, 2} that gives 8 entries, and entry 5 is i=1, j=0, k=1.
std::vector<Rgb8> levelColours(bool grey, const int levels[3])
{
    std::vector<Rgb8> out;
    if (grey) {
        Ramp ramp(levels[0]);
        for (int j = 0; j < ramp.levels(); j++) {
            auto g = std::uint8_t(ramp.level(j));
            out.push_back({g, g, g});
        }
        return out;
    }
    Ramp r(levels[0]), g(levels[1]), b(levels[2]);
    for (int i = 0; i < r.levels(); i++)
        for (int j = 0; j < g.levels(); j++)
            for (int k = 0; k < b.levels(); k++)
                out.push_back({std::uint8_t(r.level(i)), std::uint8_t(g.level(j)), std::uint8_t(b.level(k))});
    return out;
}

// Only levels[0] counts when grey. Otherwise the first of the largest counts is lowered, because
// the test is strict: {8, 8, 4} becomes {7, 8, 4}.
bool lowerLevels(bool grey, int levels[3])
{
    int *largest = &levels[0];
    if (!grey)
        for (int c = 1; c < 3; c++)
            if (levels[c] > *largest)
                largest = &levels[c];
    // Once the largest count is 1, every count it was compared with is at most 1, so nothing is
    // left to lower and the caller's retry loop ends.
    if (*largest <= 1)
        return false;
    *largest = *largest <= 32 ? *largest - 1 : *largest / 2;
    return true;
}

// If any colour fails, the pixels got so far are handed back and pixels is left as it was. An
// empty colour list succeeds and empties pixels.
bool allocateAll(ColourCells &cells, const std::vector<Rgb8> &colours, std::vector<unsigned long> &pixels)
{
    std::vector<unsigned long> got;
    got.reserve(colours.size());
    for (Rgb8 c : colours) {
        unsigned long pixel;
        if (!cells.allocate(c, pixel)) {
            cells.release(got);
            return false;
        }
        got.push_back(pixel);
    }
    pixels = std::move(got);
    return true;
}

// Each try builds the whole colour list again and allocates it all or nothing. On failure the
// largest count is lowered and the allocation is retried.
bool allocateLevels(ColourCells &cells, bool grey, int levels[3], std::vector<unsigned long> &pixels)
{
    // Clamping to at least 1 ensures that lowerLevels can reach its stopping case and that no ramp
    // is empty.
    for (int c = 0; c < 3; c++)
        levels[c] = std::clamp(levels[c], 1, 256);
    do {
        if (allocateAll(cells, levelColours(grey, levels), pixels))
            return true;
    } while (lowerLevels(grey, levels));
    // On this path lowerLevels has brought every count it checks down to 1, and even that could
    // not be allocated.
    return false;
}

bool ColormapCells::allocate(Rgb8 colour, unsigned long &pixel)
{
    XColor xc{};
    // Multiplying by 257 maps 8-bit values onto the 16-bit X range: 0 gives 0, 128 gives 32896 and
    // 255 gives 65535.
    xc.red = std::uint16_t(colour.r * 257);
    xc.green = std::uint16_t(colour.g * 257);
    xc.blue = std::uint16_t(colour.b * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    XErrorTrap trap(Tk_Display(tkwin_));
    // XAllocColor waits for the server's answer, so a failed request has
    // been reported by the time it returns.
    Status ok = XAllocColor(Tk_Display(tkwin_), Tk_Colormap(tkwin_), &xc);
    // Either a zero Status or an X error caught by the trap counts as failure, and pixel is then
    // left untouched.
    if (!ok || trap.failed())
        return false;
    pixel = xc.pixel;
    return true;
}

void ColormapCells::release(const std::vector<unsigned long> &pixels)
{
    // An empty list skips the server call.
    if (pixels.empty())
        return;
    XErrorTrap trap(Tk_Display(tkwin_));
    XFreeColors(Tk_Display(tkwin_), Tk_Colormap(tkwin_), const_cast<unsigned long *>(pixels.data()),
                int(pixels.size()), 0);
}

namespace {

// The colour each palette entry is shown in, through the tables.
std::vector<Rgb8> paletteColours(const Gimg *g)
{
    // Only the first 256 palette entries are used. A channel whose channelBand is negative stays
    // 0.
    std::vector<Rgb8> out;
    const bool one = oneBandView(g);
    for (std::size_t i = 0; i < g->palette.size() && i < 256; i++) {
        std::uint8_t v[3] = {0, 0, 0};
        for (int ch = 0; ch < 3; ch++)
            if (channelBand(g, ch) >= 0)
                v[ch] = g->enhanced[one ? 0 : ch][i];
        out.push_back({v[0], v[1], v[2]});
    }
    return out;
}

}  // namespace

void releaseColours(Gimg *g)
{
    // Cells go back to the colormap only when there is a window to name it. The record is reset in
    // every case, so the next prepareColours call allocates again.
    if (!g->allocation.pixels.empty() && g->mainWindow) {
        ColormapCells cells(g->mainWindow);
        cells.release(g->allocation.pixels);
    }
    g->allocation = Allocation{};
}

void prepareColours(Gimg *g)
{
    // On screens that are not indexed, pixels are built from the visual's masks and no colormap
    // cells are taken.
    if (!g->indexedScreen()) {
        g->composer = Composer::trueColour(g->visual->red_mask, g->visual->green_mask, g->visual->blue_mask);
        return;
    }
    ColormapCells cells(g->mainWindow);
    const Options &o = g->opt;
    Allocation &a = g->allocation;
    // Palette images shown as such get their own colours.
    if (g->paletteView() && o.layer >= 1 && o.dither == 0) {
        std::vector<Rgb8> colours = paletteColours(g);
        // The cells are reused only when the same exact palette colours were allocated before.
        if (a.kind == Allocation::Kind::Palette && a.colours == colours) {
            g->composer = Composer::indexed(a.pixels);
            return;
        }
        // Clearing the record here sets a.kind away from Ramp and Cube, so if the exact palette
        // fails, the branch below allocates again.
        releaseColours(g);
        std::vector<unsigned long> pixels;
        if (allocateAll(cells, colours, pixels)) {
            a.kind = Allocation::Kind::Palette;
            a.pixels = pixels;
            a.colours = colours;
            g->composer = Composer::indexed(pixels);
            return;
        }
        console::err(msg::kTruePaletteFailed);
    }
    const PaletteRequest p = o.palette.isDefault() ? g->automaticPalette : o.palette;
    const bool grey = p.grey();
    const auto kind = grey ? Allocation::Kind::Ramp : Allocation::Kind::Cube;
    // The test compares the requested counts, not the counts actually allocated. A request that
    // had to be lowered is therefore not retried on every call.
    if (a.kind != kind || !std::equal(p.levels, p.levels + 3, a.requested)) {
        releaseColours(g);
        // A ramp uses only levels[0]; green and blue are set to 1 so that lowerLevels and the
        // stored levels agree.
        int levels[3] = {p.levels[0], grey ? 1 : p.levels[1], grey ? 1 : p.levels[2]};
        std::vector<unsigned long> pixels;
        if (!allocateLevels(cells, grey, levels, pixels)) {
            // Not even black could be had: show everything in the
            // screen's black.
            pixels = {BlackPixelOfScreen(Tk_Screen(g->mainWindow))};
            levels[0] = levels[1] = levels[2] = 1;
        }
        a.kind = kind;
        std::copy(p.levels, p.levels + 3, a.requested);
        std::copy(levels, levels + 3, a.levels);
        a.pixels = pixels;
    }
    g->composer = grey ? Composer::ramp(a.pixels, a.levels[0], o.dither, o.dg)
                       : Composer::cube(a.pixels, a.levels, o.dither, o.dg);
}

}  // namespace quib::gimg
