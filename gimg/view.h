// The geometry of a displayed view: the displayed size from the visible
// part of the image and the magnification, the index tables that map each
// display column and row to a source column and row (flips included), and
// the quarter turn between the display and the canvas.
#pragma once

#include <vector>

namespace quib::gimg {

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

    // The canvas rectangle covering the display positions whose source
    // pixels lie in the source rectangle; false when none does.
    bool sourceToCanvas(int x, int y, int w, int h, int &cx, int &cy, int &cw, int &ch) const;

private:
    std::vector<int> columns_, rows_;
    int rotate_ = 0;
};

}  // namespace quib::gimg
