// Frequency filters of FFT images: bell-shaped (low-pass), high-pass and
// notch weights around a centre of the centred spectrum, over both axes
// (optionally turned by an angle) or along rows or columns only.
#pragma once

#include <cstddef>
#include <string>

namespace quib::analysis {

enum class FilterShape { Bell, High, Notch };
// Both axes, or the offsets along the rows (columns) only.
enum class FilterAxes { Both, Rows, Columns };

struct FftFilter {
    FilterShape shape = FilterShape::Bell;
    int rows = 0, columns = 0;  // of the padded grid
    double angle = 0;           // radians
    double xc = 0, yc = 0;      // centre
    double r = 0, n = 0, rx = 0, ry = 0, amp = 0;
};

// Reads "bell,r,n", "high,r,n,amp" or "notch,r,n,amp,x,y", each also with
// two radii rx,ry in place of r, as "%[A-z],%f,%f,%f,%f,%f,%f" reads them
// (anything after the numbers is ignored). Bell and high are centred on
// the zero frequency (columns / 2, rows / 2), a notch on (x, y) and on its
// conjugate point (columns - x, rows - y), so that the spectrum of a real
// band stays one. False for any other form or radii that are not above 0.
bool parseFilter(const std::string &text, int rows, int columns, double angleDegrees, FftFilter &f);

// Multiplies the complex samples of a block (interleaved real and
// imaginary parts, rows stride values apart) by their weights; the block
// covers rows row0 ... and columns col0 ... of the grid.
void applyFilter(const FftFilter &f, FilterAxes axes, float *data, std::size_t stride, int row0, int rows, int col0,
                 int columns);

}  // namespace quib::analysis
