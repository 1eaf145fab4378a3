// The raster display driver: its one state while open, bound to a virtual
// display (a script-level widget whose entries in the global array _comb
// name a RAM image; the gimg images that show it are its clients and
// redraw when told), and the drawing operations behind the exported R_*
// functions.
#pragma once

#include <tcl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "quib/ramimg.h"
#include "rdriver/canvas.h"

namespace quib::rdriver {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Where a location request ended: the button and the positions.
struct Location {
    int button = 0, x0 = 0, y0 = 0, x = 0, y = 0;
};

class Driver {
public:
    bool isOpen() const { return open_; }
    Tcl_Interp *interp() const { return interp_; }

    // Binds to the display named by the global variable virtural_display
    // (again, when already open). false with the message in error.
    bool open(Tcl_Interp *interp, std::string &error);
    // Writes the state back to the display's entries, refreshes it and
    // closes; false when the driver was not open.
    bool close();
    // Closes without writing back (the interpreter is going).
    void drop();
    // Tells every display of the image that its pixels changed.
    void refresh();

    RAMIMG *image() const { return img_; }
    int columns() const { return img_->def.columns; }
    int rows() const { return img_->def.rows; }

    // Colours.
    void setColor(int c) { color_ = c; }
    void setRgbColor(int r, int g, int b);
    void setRgbTable(const std::uint8_t *r, const std::uint8_t *g, const std::uint8_t *b);
    void resetColor(int r, int g, int b, int index);
    int numColors() const { return numColors_; }
    void setColorOffset(int n) { colorOffset_ = n; }

    // Position and window.
    int x() const { return x_; }
    int y() const { return y_; }
    void move(int x, int y)
    {
        x_ = x;
        y_ = y;
    }
    void setWindow(int top, int bottom, int left, int right);

    // Drawing in the current colour; each ends at its last point.
    void lineTo(int x, int y);
    void box(int x1, int y1, int x2, int y2);
    // Points relative to the previous one (the first to the position)
    // when relative is set.
    void dots(const int *xs, const int *ys, int n, bool relative);
    void polyline(const int *xs, const int *ys, int n, bool relative);
    void polygon(const int *xs, const int *ys, int n, bool relative);
    // rows rows of the same n values from the position down; zero values
    // are skipped, or written as 1 with withZero.
    void raster(int n, int rows, bool withZero, const int *values);
    void rgbRaster(int n, int rows, const std::uint8_t *r, const std::uint8_t *g, const std::uint8_t *b,
                   bool withZero);
    void erase();

    // Stroke text in the current font.
    void setTextSize(double width, double height);
    void setTextRotation(double degrees);
    void text(const char *s);
    // top, bottom, left, right of the box that s would take.
    std::array<int, 4> textBox(const char *s) const;

    // Asks the display's script procedures for a location: "point",
    // "line" or "box" (anchored at x0, y0), starting at x, y. A script
    // error is returned as it is, with its message in the interpreter.
    int locate(const char *kind, int x0, int y0, Location &where);

private:
    void savePalette();  // into the image file, when it changed
    Canvas canvas() const;
    void setEntry(const char *key, const std::string &value);
    std::vector<raster::Point> points(const int *xs, const int *ys, int n, bool relative);

    bool open_ = false;
    Tcl_Interp *interp_ = nullptr;
    std::string path_;
    RAMIMG *img_ = nullptr;
    RamImgClient client_{};
    int color_ = 255, x_ = 0, y_ = 0;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    double widthFactor_ = 0.75, heightFactor_ = 0.75, degrees_ = 0, sin_ = 0, cos_ = 1;
    int numColors_ = 0, colorOffset_ = 0;
    std::array<Rgb, 256> rgb_{};
    bool paletteChanged_ = false;
};

// The process's one driver.
Driver &driver();

// A coordinate held within int (0 for what is no number).
inline int clampToInt(double v)
{
    return v != v ? 0 : int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

}  // namespace quib::rdriver
