// The pushbroom scanner: one image row per scan line, every line a frame of
// its own (position and attitude). Its option record, the per-line attitude
// table, the search for the line that saw a map point, the grid size, the
// swath, and its image operations.
#pragma once

#include <tk.h>

#include <optional>
#include <string>
#include <vector>

#include "quib/ramimg.h"
#include "sensor/camera.h"
#include "sensor/geometry.h"
#include "sensor/imaging.h"
#include "sensor/settings.h"

namespace quib::sensor {

struct PushbroomRecord {
    Settings s;
    int nscanlines;
};

// A scan line's attitude (degrees, before the offsets) and projection
// centre, and a spare value.
struct LineAttitude {
    double ax = 0, ay = 0, az = 0, x = 0, y = 0, z = 0, spare = 0;
};

// Mean pixel spacing on the datum plane across and along the track.
struct GridSize {
    double across = 0, along = 0;
};

class Pushbroom {
public:
    static Tk_ConfigSpec *specs();

    PushbroomRecord rec{};
    std::vector<LineAttitude> attitudes;
    std::vector<Mat3> matrices;

    char *record() { return reinterpret_cast<char *>(&rec); }
    int lines() const { return int(attitudes.size()); }
    bool validLine(int id) const { return id >= 0 && id < lines(); }

    // After options were written over before (or at creation): the tables
    // are made anew (zero attitudes) when the scan line count changed, and
    // every line's matrix follows its angles when the count, an offset or
    // the order changed. Without memory for the tables the count becomes 0.
    void settle(const PushbroomRecord &before, bool created);
    void setAttitude(int line, const LineAttitude &a);
    // Sets a line's matrix and takes its angles from it (less the offsets).
    void orientLine(int line, const Mat3 &matrix);

    Frame frame(int line) const;
    std::vector<Frame> frames() const;
    // The swath: the box around the ground points of the edge columns of
    // every line; none when a ray misses the datum plane.
    std::optional<Box> footprint() const;
    // Failure: fewer than two lines, or the swath has no width or misses
    // the plane.
    Failure gridSize(GridSize &out) const;
    std::string acquisitionRecord() const;

    Failure acquire(RAMIMG *map, RAMIMG *dst, const std::string &name) const;
    Failure rectify(RAMIMG *src, RAMIMG *dst, RAMIMG *dem, const std::string &name) const;
    Failure normalize(RAMIMG *src, RAMIMG *dst, const std::string &name) const;

private:
    void rebuildLine(int line);
};

// The column and fractional line at which the scanner saw map point (x, y,
// z): the line where the point's row in the line's frame changes sign,
// found by bisection and interpolated between the two lines around it.
// False when a line cannot see the point or no line does. Needs at least
// two frames.
bool findLine(const std::vector<Frame> &frames, double x, double y, double z, double &column, double &line);

}  // namespace quib::sensor
