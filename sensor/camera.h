// The frame camera: one exposure for the whole frame. Its option record,
// the rules that keep its rotation matrix consistent with its angles, its
// footprint, and its image operations (acquire, rectify, normalize).
#pragma once

#include <tk.h>

#include <optional>
#include <string>

#include "quib/ramimg.h"
#include "sensor/geometry.h"
#include "sensor/imaging.h"
#include "sensor/settings.h"

namespace quib::sensor {

struct CameraRecord {
    Settings s;
    double ax, ay, az;  // degrees
    double x, y, z;     // projection centre
};

class Camera {
public:
    // The option table (Tk configuration form) of CameraRecord.
    static Tk_ConfigSpec *specs();

    CameraRecord rec{};
    Mat3 m = calc::identity();

    char *record() { return reinterpret_cast<char *>(&rec); }

    // The matrix from the total angles (left alone for the order UNKNOWN).
    void rebuild();
    // After options were written over before (or at creation): the matrix
    // follows the angles when an angle, an offset or the order changed, and
    // is left as it is otherwise (it may have been set from a quaternion or
    // a view point).
    void settle(const CameraRecord &before, bool created);
    // Sets the matrix and takes the angles from it (less the offsets).
    void orient(const Mat3 &matrix);

    Frame frame() const;
    // The frame's footprint on the datum plane; none when a corner ray
    // misses the plane.
    std::optional<Box> footprint() const;
    // The text written into the description of an acquired image.
    std::string acquisitionRecord() const;

    // The image of the map as this camera takes it, into dst; with a DEM
    // (the map's grid) by forward projection over the terrain.
    Failure acquire(RAMIMG *map, RAMIMG *dst, RAMIMG *dem, const std::string &name) const;
    // Fills the map grid of dst from the camera image src; heights from the
    // DEM (dst's grid) or 0.
    Failure rectify(RAMIMG *src, RAMIMG *dst, RAMIMG *dem, const std::string &name) const;
    // Projects the camera image src forward onto the map grid of dst.
    Failure normalize(RAMIMG *src, RAMIMG *dst, const std::string &name) const;
};

}  // namespace quib::sensor
