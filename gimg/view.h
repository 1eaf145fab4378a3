// The geometry of a displayed view: the displayed size from the visible
// part of the image and the magnification, the index tables that map each
// display column and row to a source column and row (flips included), and
// the quarter turn between the display and the canvas.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace quib::gimg {

// The pixel a position lies in, for positions a script gives (any double,
// kept within the range of an int).
inline int pixelAt(double v)
{
    return int(std::clamp(std::floor(v), -1e9, 1e9));
}

// Largest displayed width or height: X coordinates are 16-bit.
inline constexpr int kMaxExtent = 32767;

struct AxisRequest {
    int start = 0;      // first source position shown
    int visible = 0;    // source positions from start to the end of the image
    double mag = 1.0;   // magnification (its absolute value is used)
    int maxExtent = 0;  // cap of the displayed size, ignored when <= 0
    bool flip = false;  // the table runs backwards
};

// round(visible x |mag|), capped; 0 when the magnification is zero or not
// finite, or the size goes past kMaxExtent.
int displayExtent(const AxisRequest &a);

// n entries: entry i maps to trunc(start + i / |mag|), filled from the end
// when flipped; entries outside [0, limit) are -1.
std::vector<int> indexTable(const AxisRequest &a, int n, int limit);

class View {
public:
    // False when an axis has no valid size (see displayExtent).
    bool build(const AxisRequest &columns, const AxisRequest &rows, int columnLimit, int rowLimit, int rotate);

    int width() const { return int(columns_.size()); }   // display (unturned)
    int height() const { return int(rows_.size()); }
    int rotation() const { return rotate_; }
    int canvasWidth() const { return rotate_ ? height() : width(); }
    int canvasHeight() const { return rotate_ ? width() : height(); }
    const std::vector<int> &columns() const { return columns_; }
    const std::vector<int> &rows() const { return rows_; }

    // Canvas position <-> display column and row; positive turns are
    // clockwise.
    void canvasToDisplay(int x, int y, int &column, int &row) const;
    void displayToCanvas(int column, int row, int &x, int &y) const;

    // Continuous positions are distances from the upper-left corner of the
    // first pixel: 2.5 lies halfway across pixel 2. A whole canvas or
    // display position names the pixel there and turns as above; a
    // position between pixels is a point and turns as one (x becomes
    // height - x), so that it stays where it is seen.
    void canvasToDisplay(double x, double y, double &column, double &row) const;
    void displayToCanvas(double column, double row, double &x, double &y) const;
    // The source position at a display position: the pixel the index
    // table names at a whole position that shows the image, else the
    // linear relation start + q / |mag| with q the distance from the
    // unflipped end (n - p when flipped).
    double sourceColumn(double p) const { return toSource(columnAxis_, columns_, p); }
    double sourceRow(double p) const { return toSource(rowAxis_, rows_, p); }
    // The display position of a source position (the linear relation
    // backwards).
    double displayColumn(double s) const { return toDisplay(columnAxis_, width(), s); }
    double displayRow(double s) const { return toDisplay(rowAxis_, height(), s); }
    // The source pixel of a display pixel: the index table's entry, or
    // beyond the table (and where it shows nothing) the table's rule
    // carried on.
    int sourcePixelColumn(int p) const { return toSourcePixel(columnAxis_, columns_, p); }
    int sourcePixelRow(int p) const { return toSourcePixel(rowAxis_, rows_, p); }

    // The canvas rectangle covering the display positions whose source
    // pixels lie in the source rectangle; false when none does.
    bool sourceToCanvas(int x, int y, int w, int h, int &cx, int &cy, int &cw, int &ch) const;

private:
    static double toSource(const AxisRequest &a, const std::vector<int> &table, double p);
    static double toDisplay(const AxisRequest &a, int n, double s);
    static int toSourcePixel(const AxisRequest &a, const std::vector<int> &table, int p);

    std::vector<int> columns_, rows_;
    AxisRequest columnAxis_, rowAxis_;
    int rotate_ = 0;
};

}  // namespace quib::gimg
