// The geometry shared by the sensor models: rotation orders and matrices,
// the angles of a matrix, quaternions, viewing directions and the two
// collinearity mappings between image pixels and map points. Rotations use
// the axis matrices of calc (calc xyzRotate).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "calc/calc.h"

namespace quib::sensor {

using calc::Mat3;
using calc::Vec3;

// Rotation orders, named by the axes in the order in which they act on a
// vector (the first letter acts first).
enum RotationId { kRotationUnknown = 0, kZYX = 1, kZXY = 2, kYXZ = 3, kYZX = 4, kXYZ = 5, kXZY = 6 };

// Names compare case-sensitively; "UNKNOWN" is a name too.
std::optional<int> rotationIdFromName(std::string_view name);
std::string rotationIdName(int id);

// Angles about the x, y and z axes, in radians.
struct Angles {
    double x = 0, y = 0, z = 0;
};

// The matrix that turns map-axis vectors into camera-axis vectors; none for
// an unknown order.
std::optional<Mat3> rotationMatrix(int id, const Angles &a);
// Angles that give m back through rotationMatrix for that order, whatever
// rotation m is (the middle axis within +-90 degrees, the other two within
// +-180; in gimbal lock the first acting angle is 0). None for an unknown
// order.
std::optional<Angles> anglesOf(int id, const Mat3 &m);

struct Quaternion {
    double w = 1, x = 0, y = 0, z = 0;
};

// The unit quaternion of a rotation matrix, w >= 0.
Quaternion quaternionOf(const Mat3 &m);
// The rotation of a quaternion of any length but 0 (it is normalised
// first); none for a zero or non-finite quaternion.
std::optional<Mat3> matrixOf(const Quaternion &q);
// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter
// arc, both normalised first; none when either is zero or not finite.
std::optional<Quaternion> slerp(const Quaternion &q1, const Quaternion &q2, double t);

// The camera's -z axis in map axes.
Vec3 viewDirection(const Mat3 &m);
// The matrix of a camera at centre that looks at target: heading about z,
// tilt about x, in the order ZXY. None when the two points coincide.
std::optional<Mat3> lookAt(const Vec3 &centre, const Vec3 &target);

// Interior orientation: principal distance, pixel pitch across a row and
// down a column, principal column and row.
struct Interior {
    double f = 12, dx = 0.0068, dy = 0.0068, xc = 639.5, yc = 511.5;
};

// One exposure: interior orientation, rotation and projection centre.
struct Frame {
    Interior in;
    Mat3 m = calc::identity();
    Vec3 centre = {0, 0, 1000};
};

struct Point {
    double x = 0, y = 0;
};

// The smallest box around points of the map.
struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;

    void add(const Point &p, bool first);
    bool containsX(double x) const { return x >= minX && x <= maxX; }
    bool containsY(double y) const { return y >= minY && y <= maxY; }
};

// The ray through a pixel in map axes: M^T (x, y, -f) with the pixel's
// focal-plane position (x, y).
inline Vec3 rayOf(const Frame &fr, double col, double row)
{
    const Mat3 &m = fr.m;
    const double x = (col - fr.in.xc) * fr.in.dx, y = (fr.in.yc - row) * fr.in.dy, f = fr.in.f;
    return {m[0] * x + m[3] * y - m[6] * f, m[1] * x + m[4] * y - m[7] * f, m[2] * x + m[5] * y - m[8] * f};
}

// Where the ray through pixel (col, row) meets the datum plane z = 0; none
// when it does not meet it ahead of the camera (a ray along or above the
// horizon).
inline std::optional<Point> imageToMap(const Frame &fr, double col, double row)
{
    const Vec3 d = rayOf(fr, col, row);
    const double z0 = fr.centre[2];
    if (d[2] == 0 || !(-z0 / d[2] > 0))
        return std::nullopt;
    const Point p{fr.centre[0] - z0 * d[0] / d[2], fr.centre[1] - z0 * d[1] / d[2]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    return p;
}

// Image column and row of map point (X, Y, Z); none for a point behind the
// camera or in the plane of its projection centre.
inline std::optional<Point> mapToImage(const Frame &fr, double X, double Y, double Z)
{
    const Mat3 &m = fr.m;
    const double u = X - fr.centre[0], v = Y - fr.centre[1], w = Z - fr.centre[2];
    const double a = m[0] * u + m[1] * v + m[2] * w, b = m[3] * u + m[4] * v + m[5] * w,
                 c = m[6] * u + m[7] * v + m[8] * w;
    const double f = fr.in.f;
    if (!(c * f < 0))
        return std::nullopt;
    const Point p{fr.in.xc - (a * f / c) / fr.in.dx, fr.in.yc + (b * f / c) / fr.in.dy};
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    return p;
}

// The pixel of a nadir-looking camera of the same interior orientation that
// sees the ray of pixel (col, row); none when such a camera cannot see it
// (a ray along or above the horizon).
inline std::optional<Point> normalizedPoint(const Frame &fr, double col, double row)
{
    const Vec3 d = rayOf(fr, col, row);
    const double f = fr.in.f;
    if (!(d[2] * f < 0))
        return std::nullopt;
    const Point p{fr.in.xc - (d[0] * f / d[2]) / fr.in.dx, fr.in.yc + (d[1] * f / d[2]) / fr.in.dy};
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    return p;
}

}  // namespace quib::sensor
