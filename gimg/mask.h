// The mask overlay of a gimg image: region objects (rectangles, polygons
// and ovals in canvas coordinates) joined into pixel regions, the frame
// and clip layers made of them, the flags of the mask image's values, and
// how the layers are painted over rendered display pixels. Nothing here
// talks to Tcl or the display server.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gimg/render.h"
#include "gimg/view.h"

namespace quib::gimg {

// How an object joins the region of the objects before it.
enum class Combine { Set, Or, And, Xor };

struct Region {
    enum class Kind { Rectangle, Polygon, Oval };
    Kind kind = Kind::Rectangle;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;            // bounding box (x0 <= x1, y0 <= y1)
    std::vector<std::array<std::int16_t, 2>> points;  // polygon corners, rounded
    Combine combine = Combine::Set;

    // Whether a point lies inside (polygons by the even-odd rule).
    bool contains(double x, double y) const;
    // Sets line[i] to 1 for the pixels x + i (i < n) of row y whose
    // centres lie inside, leaving the others as they are.
    void markRow(int y, int x, int n, std::uint8_t *line) const;
};

// Object words: pairs TYPE COORDS, TYPE "rc" (x0 y0 x1 y1), "pl" (an even
// count of at least six numbers) or "ov" (the bounding box). With
// operators, a word set, or, and or xor before an object sets how it, and
// those after it, join. False with the message in error.
bool parseRegions(const std::vector<std::string> &words, bool operators, std::vector<Region> &out,
                  std::string &error);

// Objects joined in turn from an empty region, each by join, or by its
// own combination when join is null: the pixels of row y from x (n
// bytes, 1 inside), and whether a point lies inside.
void regionRow(const std::vector<Region> &objects, const Combine *join, int y, int x, int n, std::uint8_t *line);
bool regionContains(const std::vector<Region> &objects, const Combine *join, double x, double y);
// The canvas rectangle that holds every object (false when there is none).
bool regionBounds(const std::vector<Region> &objects, double &x0, double &y0, double &x1, double &y1);

// Value lists "1-3, 7": items "%d" or "%d-%d" within 0 ... 255 separated by
// commas or blanks, set (or cleared) in flags. False on a malformed item.
bool parseValueList(const std::string &text, bool on, std::array<bool, 256> &flags);
// The values set, runs as "%d-%d " and single values as "%d ".
std::string valueListText(const std::array<bool, 256> &flags);

struct MaskLayers {
    std::vector<Region> frames, clips;
    bool frameDynamic = false, frameXor = false, clipXor = false;
    // Layers whose drawing was cleared stay hidden until they change.
    bool frameShown = true, clipShown = true, dataShown = true, classShown = true;
    std::array<bool, 256> data{}, classes{};
    int lastMode = 1;  // the mode mask on goes back to

    bool framed() const { return frameShown && !frames.empty(); }
    bool clipped() const { return clipShown && !clips.empty(); }
    // Whether the mask image's value v is shown as mask.
    bool marks(int v) const
    {
        return v >= 0 && v < 256 && ((dataShown && data[std::size_t(v)]) || (classShown && classes[std::size_t(v)]));
    }
    bool valuesShown() const;
};

// The values of the mask image under canvas pixels.
class MaskValues {
public:
    virtual ~MaskValues() = default;
    // out[i] for canvas pixel (x + i, y), i < n; -1 where there is none.
    virtual void row(int y, int x, int n, int *out) = 0;
};

// Paints the shown layers over the canvas rectangle (x, y, w, h) held by
// surface (its origin at the rectangle's corner). Mask values in modes 1
// to 4: 1 paints marked pixels in fg, 2 paints the unmarked ones in bg, 3
// paints marked pixels in bg, 4 inverts marked pixels; painting covers
// every other pixel unless opaque. Pixels outside the clip region become
// bg; frames outline their region in fg, or inverted when dynamic.
struct MaskPaint {
    const MaskLayers *layers = nullptr;
    int mode = 1;
    bool opaque = false;
    std::uint32_t fg = 0, bg = 0;
    MaskValues *values = nullptr;  // null: no mask image
};
void paintMask(const MaskPaint &p, int x, int y, int w, int h, Surface &surface);

// Mask values of an image through a view: the band's samples (truncated)
// at the source pixels of the canvas pixels.
class ViewMaskValues : public MaskValues {
public:
    ViewMaskValues(const View &view, RAMIMG *img, int band) : view_(view), img_(img), band_(band) {}
    void row(int y, int x, int n, int *out) override;

private:
    int value(int column, int row);
    const View &view_;
    RAMIMG *img_;
    int band_;
    int cachedRow_ = -1;
    std::vector<float> line_;
};

}  // namespace quib::gimg
