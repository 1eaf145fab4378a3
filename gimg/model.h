// The gimg image model: its options record and everything an image keeps
// (the attached RAM image, the view, the lookup tables, the colours and
// the display image).
#pragma once

#include <tk.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gimg/lookup.h"
#include "gimg/palette.h"
#include "gimg/render.h"
#include "gimg/view.h"
#include "quib/ramimg.h"

namespace quib::gimg {

// -palette: Default (all 0), N grey levels (levels[0] only) or R/G/B.
struct PaletteRequest {
    int levels[3];
    bool isDefault() const { return levels[0] == 0; }
    bool grey() const { return levels[1] == 0; }
};

// -comb: up to three band numbers (0 leaves a channel unused).
struct Combination {
    int count;
    int bands[3];
};

// The option record; fields are reached by offset from the option table,
// so it holds plain data only. Its strings are allocated with ckalloc.
struct Options {
    Tk_Uid background, foreground, stipple;
    char *file, *maskfile, *maskclass, *data;
    IMAGEDEF def;  // geometry options write into the description
    int msbf;
    int func, range;
    double std;
    int test, autod, update;
    int width, height;
    double mx, my;
    int sr, sc;
    double low[3], high[3];
    PaletteRequest palette;
    int layer;
    Combination comb;
    int maxw, maxh, dither;
    double dg;
    int gmid;
    double gamma, contrast, bright, sharpness, emboss;
    int filterdir, filterbg, yflip, xflip, rotate, tile, tw, th, turbo;
    int maskon, maskopaque, maskimgband, pixmaponly;
};

// Colours allocated for an image on an 8-bit screen.
struct Allocation {
    enum class Kind { Empty, Ramp, Cube, Palette } kind = Kind::Empty;
    int requested[3] = {0, 0, 0};  // the levels asked for
    int levels[3] = {1, 1, 1};     // the levels allocated
    std::vector<unsigned long> pixels;
    std::vector<Rgb8> colours;  // Palette: the colours allocated
};

struct XImageDeleter {
    void operator()(XImage *img) const;
};

struct Gimg {
    // Identity.
    Tcl_Interp *interp = nullptr;
    Tk_ImageMaster master = nullptr;
    Tcl_Command command = nullptr;
    std::string name;
    Tk_Window mainWindow = nullptr;
    Display *display = nullptr;
    Visual *visual = nullptr;
    int depth = 0;
    bool deleted = false;

    Options opt{};

    // Source.
    RAMIMG *img = nullptr;
    RamImgClient client{};
    std::string attachedName;  // the -file value the image was attached under
    int transparent = -1;
    std::vector<Rgb8> taken;   // the image's own colour table, as taken over
    IMAGEDEF takenDef{};       // and its description
    int appliedMsbf = -1;      // the byte order last imposed on the image
    // What -palette Default stands for with the image shown.
    PaletteRequest automaticPalette{{28, 0, 0}};

    // Colours and drawing.
    XColor *fg = nullptr, *bg = nullptr;
    Pixmap stipple = None;
    GC gc = nullptr;

    // Palette of the view (count 0: the band values are shown).
    std::vector<Rgb8> palette;

    // Geometry and lookup.
    View view;
    Table index[3];        // user colour-index tables
    Table enhanced[3];     // enhancement ("internal") tables
    Endpoints ends;

    // 8-bit screens.
    Allocation allocation;

    // Rendering.
    Composer composer;
    RenderScratch scratch;
    std::unique_ptr<XImage, XImageDeleter> ximage;
    std::vector<std::uint8_t> ximageData;

    // Backing pixmap (makepixmap, resident).
    Pixmap pixmap = None;
    int pixmapWidth = 0, pixmapHeight = 0;
    bool pixmapValid = false;
    bool resident = false;

    // Animation.
    Tcl_TimerToken timer = nullptr;
    bool idlePending = false;
    int interval = -1;  // -1 stopped, -2 each volume's own delay
    int repeat = 0;

    int slot = -1;  // in the registry of gimg images

    bool indexedScreen() const { return depth <= 8; }
    bool paletteView() const { return !palette.empty(); }
    bool attached() const;
    int canvasWidth() const { return view.canvasWidth(); }
    int canvasHeight() const { return view.canvasHeight(); }
};

// Lines of the display image: at most 256 unless -turbo, and about
// kStripBytes.
inline constexpr int kStripLines = 256;
inline constexpr int kStripBytes = 262144;

}  // namespace quib::gimg
