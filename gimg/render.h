// Rendering of a view into display pixels: band lines through the lookup
// tables into 8-bit values, the line filters, the composition of the
// channels into true-colour pixels or colour indices (with error
// diffusion on 8-bit screens), and the store of rendered lines into a
// display image, turned when the view is turned. Nothing here talks to
// the display server.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gimg/lookup.h"
#include "gimg/view.h"
#include "quib/ramimg.h"

namespace quib::gimg {

// How the samples of one band become 8-bit values: samples of more than 8
// bits are first stretched from [low, high] onto 0 ... 255; then the
// table applies. Without a table the raw value is kept (palette indices,
// limited to 0 ... 255).
struct BandMap {
    const Table *table = nullptr;
    double low = 0, high = 255;
};

// The stretch of a wide sample onto 0 ... 255 (NaN gives 0).
int stretchSample(double v, double low, double high);

class BandRenderer {
public:
    // Renders n display positions of a band-line of the given sample type:
    // cols[i] is the source column of position i (-1 outside the image, as
    // is every position when line is null).
    void render(int pixel, bool msbf, const std::uint8_t *line, const int *cols, int n, const BandMap &map,
                std::uint8_t *out);
    // The same, written as the display pixels of the 256 values.
    void renderPixels(int pixel, bool msbf, const std::uint8_t *line, const int *cols, int n, const BandMap &map,
                      const std::uint32_t *pixelOf, std::uint32_t *out);

private:
    // Samples of 16 bits go through one table of every value.
    template <class Out>
    struct WideCache {
        std::vector<Out> table;
        int pixel = 0;
        double low = 0, high = 0;
        bool raw = false, valid = false;
        Table lookup{};
        std::array<std::uint32_t, 256> pixelOf{};
    };
    template <class Out>
    void run(int pixel, bool msbf, const std::uint8_t *line, const int *cols, int n, const BandMap &map,
             const Out *pixelOf, Out *out, WideCache<Out> &cache);

    WideCache<std::uint8_t> values_;
    WideCache<std::uint32_t> pixels_;
};

// Line filters: s is the strength (emboss when background < 0).
struct Filter {
    double strength = 0;
    int direction = 0;
    int background = 0;
    bool active() const { return strength != 0; }
};

// Filters n values of a line against the line above (both unfiltered).
void filterLine(const Filter &f, const std::uint8_t *cur, const std::uint8_t *above, int n, std::uint8_t *out);

// Quantisation of a channel onto a ramp with error diffusion: mode 0
// quantises directly, 1 carries the error of the left pixel, 2 half the
// errors of the left and upper-right pixels, others weigh left,
// upper-right and upper errors.
class Ditherer {
public:
    Ditherer() = default;
    Ditherer(int levels, int mode, double gain);
    const Ramp &ramp() const { return ramp_; }
    void start();  // a new region: no errors above
    // Level indices of n values.
    void line(const std::uint8_t *v, int n, std::uint8_t *index);

private:
    Ramp ramp_;
    int mode_ = 0;
    std::array<int, 256> error_{};
    std::array<std::uint8_t, 256> direct_{};
    std::vector<int> above_, current_;
};

// Turns channel values (or palette indices) into display pixels.
class Composer {
public:
    enum class Kind { TrueColour, Ramp, Cube, Indexed };

    // True-colour pixels from the visual's channel masks.
    static Composer trueColour(unsigned long red, unsigned long green, unsigned long blue);
    // Colour indices of allocated colours: a grey ramp of levels[0] levels,
    // a cube of levels[0] x levels[1] x levels[2] (red slowest), or one
    // pixel per palette index.
    static Composer ramp(std::vector<unsigned long> pixels, int levels, int dither, double gain);
    static Composer cube(std::vector<unsigned long> pixels, const int levels[3], int dither, double gain);
    static Composer indexed(std::vector<unsigned long> pixels);

    Kind kind() const { return kind_; }
    void start();
    // Channel lines (null when a channel is unused); with one line given
    // as all three for a one-band view.
    void compose(const std::uint8_t *const channels[3], int n, std::uint32_t *out);
    // Raw palette indices (Indexed only).
    void composeIndices(const std::uint8_t *indices, int n, std::uint32_t *out);
    // True colour: the pixel of each grey value.
    const std::uint32_t *greyPixels() const { return grey_.data(); }

private:
    Kind kind_ = Kind::TrueColour;
    std::array<std::uint32_t, 256> part_[3]{};  // true colour: contribution of each value
    std::array<std::uint32_t, 256> grey_{};
    std::vector<unsigned long> pixels_;
    Ditherer dither_[3];
    int levels_[3] = {1, 1, 1};
    std::vector<std::uint8_t> scratch_[3];
};

// A display image in memory: rows of packed pixels of 8, 16, 24 or 32
// bits, most significant byte first or not.
struct Surface {
    std::uint8_t *data = nullptr;
    int width = 0, height = 0;
    int bytesPerLine = 0;
    int bitsPerPixel = 32;
    bool msbFirst = false;
    // Rows of 32-bit pixels in the host's order can be composed in place.
    bool native32() const;
    std::uint32_t get(int x, int y) const;
};

// Stores n pixels from (x, y) along the row, or down (step 1) or up
// (step -1) the column.
void storeRow(Surface &s, int x, int y, const std::uint32_t *px, int n);
void storeColumn(Surface &s, int x, int y, int step, const std::uint32_t *px, int n);

// Everything the rendering of a view reads.
struct RenderSetup {
    RAMIMG *img = nullptr;       // null: every position is outside the image
    int pixel = PIXEL_BYTE;      // sample type and bit order of the image's lines
    bool msbf = false;
    int bands[3] = {0, -1, -1};  // band of each channel, -1 unused
    bool oneBand = true;         // channel 0 feeds all three primaries
    bool paletteView = false;    // bands[0] holds palette indices
    BandMap maps[3];
    Filter filter;
    Composer *composer = nullptr;
};

// Working lines of a render, kept between calls.
struct RenderScratch {
    BandRenderer bands[3];
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> values[3], above[3], filtered[3];
    std::vector<std::uint32_t> pixels;
    const std::uint8_t *lines[3] = {nullptr, nullptr, nullptr};  // the values composed last
    int lastRow = -2, lastFrom = 0, lastTo = 0;  // the row whose values are held
};

// Renders display row `row`, columns [c0, c1), into s.values (and
// s.pixels); with a filter, filtering against row - 1.
void renderDisplayRow(const RenderSetup &setup, const View &view, int row, int c0, int c1, RenderScratch &s);

// Renders the canvas rectangle (x, y, w, h) of the view into surface,
// whose origin is the rectangle's corner. A strip that continues the one
// before (continuing) keeps the errors of the diffusion.
void renderRegion(const RenderSetup &setup, const View &view, int x, int y, int w, int h, Surface &surface,
                  RenderScratch &s, bool continuing = false);

}  // namespace quib::gimg
