// The settings the camera and the pushbroom share (interior orientation,
// angle offsets, annotation, rotation order and the switches of their image
// work) and the option tables built around them.
#pragma once

#include <tk.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "sensor/geometry.h"

namespace quib::sensor {

inline constexpr double kRadiansPerDegree = M_PI / 180;

struct Settings {
    double f, dx, dy, xc, yc;
    double axoffset, ayoffset, azoffset;  // degrees
    double lat, lon;                      // annotation only
    int rotationid, mapid, update, resamplemode, fillfactor;
    double neighborhood;

    Interior interior() const { return {f, dx, dy, xc, yc}; }
    bool sameOrientationRules(const Settings &o) const
    {
        return axoffset == o.axoffset && ayoffset == o.ayoffset && azoffset == o.azoffset &&
               rotationid == o.rotationid;
    }
    // Total angles in radians from angles in degrees plus the offsets.
    Angles totals(double ax, double ay, double az) const
    {
        return {(ax + axoffset) * kRadiansPerDegree, (ay + ayoffset) * kRadiansPerDegree,
                (az + azoffset) * kRadiansPerDegree};
    }
    // The last column and row of a frame centred on the principal point.
    double lastColumn() const { return std::round(2 * xc); }
    double lastRow() const { return std::round(2 * yc); }
};

// A double or integer option of a record.
Tk_ConfigSpec doubleOption(const char *name, const char *defaultValue, std::size_t offset);
Tk_ConfigSpec intOption(const char *name, const char *defaultValue, std::size_t offset);

// The option table of a record holding Settings at offset base: the shared
// options in their order, with the model's own options after the angle
// offsets (middle) and after -lon (late); the table ends with its end mark.
std::vector<Tk_ConfigSpec> optionTable(std::size_t base, const std::vector<Tk_ConfigSpec> &middle,
                                       const std::vector<Tk_ConfigSpec> &late);

}  // namespace quib::sensor
