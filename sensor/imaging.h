// The image work of the sensor models, written once for the camera and the
// pushbroom: filling an image by inverse mapping (acquire, rectify), painting
// it by forward projection (normalize, and acquire over a DEM), progress and
// abort, and the acquisition record. Images are read and written through the
// line cache in bounded strips: memory depends on the strip and on a budget,
// never on the size of the images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "quib/ramimg.h"
#include "rimage/program.h"
#include "sensor/geometry.h"

namespace quib::sensor {

// The outcome of an operation: empty on success, else the message.
using Failure = std::string;

// The map grid of a georeferenced image: map x and y of its first sample and
// the sample spacing (map y decreases with the row).
struct Grid {
    double ulx = 0, uly = 0, pw = 1, ph = 1;
    int columns = 0, rows = 0;

    static Grid of(const IMAGEDEF &d) { return {d.x0, d.y0, d.dx, d.dy, d.columns, d.rows}; }
    double x(double column) const { return ulx + column * pw; }
    double y(double row) const { return uly - row * ph; }
    double column(double x) const { return (x - ulx) / pw; }
    double row(double y) const { return (uly - y) / ph; }
};

// Whether a DEM fits an image: size, georeference and map id alike.
bool sameGrid(const IMAGEDEF &a, const IMAGEDEF &b);

// Progress of one operation: the meter with the operation's text, the
// displays of the destination refreshed at each step when update is set,
// and the user's abort.
class Progress {
public:
    Progress(const char *text, std::string name, RAMIMG *dst, bool update);
    // After outer row index of rows; false when the user asked the
    // operation to stop (reported on the console).
    bool step(long long index, long long rows);
    // The operation is complete: the meter reaches its end; with update the
    // destination's statistics go (to be recomputed) and its displays are
    // told.
    void finish();
    // The failure of a stopped operation.
    Failure canceled() const;

private:
    program::MeterSteps meter_;
    std::string name_;
    RAMIMG *dst_;
    bool update_;
};

// Ground positions (datum plane) of the pixels of one row of a sensor
// image: columns c0 ... c0 + n - 1 of row; ok[i] is 0 where the ray misses
// the plane.
using Ground = std::function<void(int row, int c0, int n, double *x, double *y, std::uint8_t *ok)>;

// Ground points of pixels c0 ... c0 + n - 1 of row `row` of a frame.
void groundRow(const Frame &fr, double row, int c0, int n, double *x, double *y, std::uint8_t *ok);

// Nearest-neighbour pixel of a position: truncated or rounded (a rounded
// position one past the last column or row reads 0).
enum class Nearest { Truncate, Round };
// Bilinear neighbours beyond the last column or row: 0, or the last one.
enum class Edge { Zero, Clamp };

// Where destination pixels (row, c0 ... c0 + n - 1) take their values from:
// source column and row, kNoPosition (NaN) where the pixel is 0. z holds the DEM heights
// of those pixels, or is null without a DEM.
inline constexpr double kNoPosition = std::numeric_limits<double>::quiet_NaN();
using Locate = std::function<void(int row, int c0, int n, const float *z, double *sx, double *sy)>;

// Memory for source rows held by an inverse mapping, and for the window of
// destination rows of a forward projection; results do not depend on them.
inline constexpr std::size_t kSourceBudget = std::size_t(24) << 20;
inline constexpr std::size_t kPaintBudget = std::size_t(16) << 20;

// Fills destination rows 0 ... rows - 1 (bands 0 ... bands - 1) by inverse
// mapping into the source.
struct InverseWarp {
    RAMIMG *src = nullptr;
    RAMIMG *dst = nullptr;
    RAMIMG *dem = nullptr;  // the destination's grid, or null
    int bands = 0;
    int rows = 0;
    bool bilinear = false;
    Nearest nearest = Nearest::Truncate;
    Edge edge = Edge::Zero;
    Locate locate;
    std::size_t budget = kSourceBudget;
};
Failure inverseWarp(const InverseWarp &job, Progress &progress);

// The bands two images have in common.
int sharedBands(RAMIMG *a, RAMIMG *b);

// A sensor image taken of a map image: destination rows 0 ... rows - 1 of
// the sensor image take the map's samples at the ground points of their
// pixels (ground gives them; nearest by truncation or bilinear, neighbours
// beyond the map 0); pixels whose ground point falls outside the map get 0.
Failure acquireFromMap(RAMIMG *map, RAMIMG *dst, int rows, bool bilinear, Ground ground, Progress &progress);

// Where a sensor image saw map point (x, y, z): column and row, false when
// no pixel of the image did.
using FindPixel = std::function<bool(double x, double y, double z, double &col, double &row)>;

// The map grid of dst filled from the sensor image src: each map pixel
// inside box (any pixel without one) at its height in the DEM (dst's grid;
// 0 without one) is found in src and sampled (nearest by rounding, or
// bilinear with neighbours clamped to the image); the rest is 0. Fails
// before anything is written when the DEM has another grid.
Failure rectifyOnMap(RAMIMG *src, RAMIMG *dst, RAMIMG *dem, const std::optional<Box> &box, bool bilinear,
                     FindPixel find, Progress &progress);

// Forward projection of source rows 0 ... rows - 1 onto the map grid of the
// destination: each source pixel paints the fill x fill block of the
// destination pixel nearest its ground point. The advanced form paints the
// distance-weighted mean of the 3 x 3 neighbours whose ground points lie
// within radius of that destination pixel.
struct Normalize {
    RAMIMG *src = nullptr;
    RAMIMG *dst = nullptr;
    int bands = 0;
    int rows = 0;
    int fill = 1;
    bool advanced = false;
    double radius = 0;
    Ground ground;
    std::size_t budget = kPaintBudget;
};
Failure normalize(const Normalize &job, Progress &progress);

// The image a frame camera takes of a map image over its DEM (the map's
// grid): every map pixel projected into the destination, the highest point
// winning each destination pixel.
Failure takeImage(RAMIMG *map, RAMIMG *dem, RAMIMG *dst, int bands, int fill, const Frame &frame,
                  Progress &progress, std::size_t budget = kPaintBudget);

// A whole number for an acquisition record: rounded, within int.
int wholeNumber(double v);

// Sets the description of an image (cut to its capacity) and writes it into
// headers that carry it.
void describe(RAMIMG *img, const std::string &text);

}  // namespace quib::sensor
