// Rotation orders, angle recovery, quaternions and viewing directions of the
// sensor models.
#include "sensor/geometry.h"

#include <algorithm>

namespace quib::sensor {

namespace {

const char *const kRotationNames[] = {"UNKNOWN", "ZYX", "ZXY", "YXZ", "YZX", "XYZ", "XZY"};

// An element of the matrix with a sign.
struct Element {
    int index;  // row * 3 + column
    double sign;
};

// A rotation order: the axes in the order in which they act, and where its
// angles show in the matrix M = R(last) R(middle) R(first). The middle angle
// is the arcsine of one element; each outer angle the arctangent of a pair
// whose common factor is the cosine of the middle angle.
struct Order {
    char first, middle, last;
    Element firstSin, firstCos;
    Element middleSin;
    Element lastSin, lastCos;
};

const Order kOrders[] = {
    {},
    {'z', 'y', 'x', {1, 1}, {0, 1}, {2, -1}, {5, 1}, {8, 1}},    // ZYX
    {'z', 'x', 'y', {3, -1}, {4, 1}, {5, 1}, {2, -1}, {8, 1}},   // ZXY
    {'y', 'x', 'z', {6, 1}, {8, 1}, {7, -1}, {1, 1}, {4, 1}},    // YXZ
    {'y', 'z', 'x', {2, -1}, {0, 1}, {1, 1}, {7, -1}, {4, 1}},   // YZX
    {'x', 'y', 'z', {7, -1}, {8, 1}, {6, 1}, {3, -1}, {0, 1}},   // XYZ
    {'x', 'z', 'y', {5, 1}, {4, 1}, {3, -1}, {6, 1}, {0, 1}},    // XZY
};

const Order *orderOf(int id)
{
    return id >= kZYX && id <= kXZY ? &kOrders[id] : nullptr;
}

Mat3 rotationAbout(char axis, double angle)
{
    switch (axis) {
    case 'x': return calc::rotX(angle);
    case 'y': return calc::rotY(angle);
    default: return calc::rotZ(angle);
    }
}

double &angleAbout(Angles &a, char axis)
{
    return axis == 'x' ? a.x : axis == 'y' ? a.y : a.z;
}

double angleAbout(const Angles &a, char axis)
{
    return axis == 'x' ? a.x : axis == 'y' ? a.y : a.z;
}

double value(const Mat3 &m, Element e)
{
    return e.sign * m[std::size_t(e.index)];
}

// The angle of a rotation about one axis.
double singleAxisAngle(char axis, const Mat3 &r)
{
    switch (axis) {
    case 'x': return std::atan2(r[5], r[4]);
    case 'y': return std::atan2(-r[2], r[0]);
    default: return std::atan2(r[1], r[0]);
    }
}

double norm(const Quaternion &q)
{
    return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
}

std::optional<Quaternion> normalised(const Quaternion &q)
{
    const double n = norm(q);
    if (!(n > 0) || !std::isfinite(n))
        return std::nullopt;
    return Quaternion{q.w / n, q.x / n, q.y / n, q.z / n};
}

}  // namespace

std::optional<int> rotationIdFromName(std::string_view name)
{
    for (int id = 0; id <= kXZY; id++)
        if (name == kRotationNames[id])
            return id;
    return std::nullopt;
}

std::string rotationIdName(int id)
{
    return id >= 0 && id <= kXZY ? kRotationNames[id] : kRotationNames[0];
}

std::optional<Mat3> rotationMatrix(int id, const Angles &a)
{
    const Order *o = orderOf(id);
    if (!o)
        return std::nullopt;
    return calc::multiply(rotationAbout(o->last, angleAbout(a, o->last)),
                          calc::multiply(rotationAbout(o->middle, angleAbout(a, o->middle)),
                                         rotationAbout(o->first, angleAbout(a, o->first))));
}

std::optional<Angles> anglesOf(int id, const Mat3 &m)
{
    const Order *o = orderOf(id);
    if (!o)
        return std::nullopt;
    Angles a;
    const double middle = std::asin(std::clamp(value(m, o->middleSin), -1.0, 1.0));
    angleAbout(a, o->middle) = middle;
    // The outer pairs carry the cosine of the middle angle; where it
    // vanishes only the sum or difference of the outer angles is known, so
    // the first is taken as 0 and the last read from M R(middle)^T.
    if (std::hypot(value(m, o->firstSin), value(m, o->firstCos)) < 1e-12) {
        angleAbout(a, o->first) = 0;
        const Mat3 last = calc::multiply(m, calc::transpose(rotationAbout(o->middle, middle)));
        angleAbout(a, o->last) = singleAxisAngle(o->last, last);
        return Angles{a.x + 0.0, a.y + 0.0, a.z + 0.0};
    }
    angleAbout(a, o->first) = std::atan2(value(m, o->firstSin), value(m, o->firstCos));
    angleAbout(a, o->last) = std::atan2(value(m, o->lastSin), value(m, o->lastCos));
    // Negative zeros (atan2 of -0) read as plain zeros.
    return Angles{a.x + 0.0, a.y + 0.0, a.z + 0.0};
}

Quaternion quaternionOf(const Mat3 &m)
{
    const double m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6], m21 = m[7],
                 m22 = m[8];
    const double trace = m00 + m11 + m22;
    Quaternion q;
    // The largest of the four components is taken from the diagonal, so
    // that no division comes near zero (half turns have w = 0).
    if (trace > 0) {
        const double s = 2 * std::sqrt(1 + trace);
        q = {s / 4, (m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s};
    } else if (m00 >= m11 && m00 >= m22) {
        const double s = 2 * std::sqrt(std::max(1 + m00 - m11 - m22, 0.0));
        q = {(m12 - m21) / s, s / 4, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 >= m22) {
        const double s = 2 * std::sqrt(std::max(1 - m00 + m11 - m22, 0.0));
        q = {(m20 - m02) / s, (m01 + m10) / s, s / 4, (m12 + m21) / s};
    } else {
        const double s = 2 * std::sqrt(std::max(1 - m00 - m11 + m22, 0.0));
        q = {(m01 - m10) / s, (m02 + m20) / s, (m12 + m21) / s, s / 4};
    }
    if (q.w < 0)
        q = {-q.w, -q.x, -q.y, -q.z};
    return q;
}

std::optional<Mat3> matrixOf(const Quaternion &raw)
{
    const std::optional<Quaternion> unit = normalised(raw);
    if (!unit)
        return std::nullopt;
    const double w = unit->w, x = unit->x, y = unit->y, z = unit->z;
    return Mat3{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z,     2 * x * z - 2 * w * y,
                2 * x * y - 2 * w * z,     1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x,
                2 * x * z + 2 * w * y,     2 * y * z - 2 * w * x,     1 - 2 * x * x - 2 * y * y};
}

std::optional<Quaternion> slerp(const Quaternion &raw1, const Quaternion &raw2, double t)
{
    const std::optional<Quaternion> a = normalised(raw1), b = normalised(raw2);
    if (!a || !b)
        return std::nullopt;
    Quaternion q1 = *a, q2 = *b;
    // q and -q are the same attitude: go the shorter way.
    if (q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z < 0)
        q2 = {-q2.w, -q2.x, -q2.y, -q2.z};
    // The angle from the chord and the sum keeps its precision for nearly
    // equal quaternions, where the arccosine of the dot product loses it.
    const Quaternion diff{q1.w - q2.w, q1.x - q2.x, q1.y - q2.y, q1.z - q2.z};
    const Quaternion sum{q1.w + q2.w, q1.x + q2.x, q1.y + q2.y, q1.z + q2.z};
    const double theta = 2 * std::atan2(norm(diff), norm(sum));
    const double s = std::sin(theta);
    if (s == 0)
        return q1;
    const double ka = std::sin((1 - t) * theta) / s, kb = std::sin(t * theta) / s;
    return Quaternion{ka * q1.w + kb * q2.w, ka * q1.x + kb * q2.x, ka * q1.y + kb * q2.y, ka * q1.z + kb * q2.z};
}

void Box::add(const Point &p, bool first)
{
    if (first) {
        *this = {p.x, p.y, p.x, p.y};
        return;
    }
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

Vec3 viewDirection(const Mat3 &m)
{
    return {-m[6], -m[7], -m[8]};
}

std::optional<Mat3> lookAt(const Vec3 &centre, const Vec3 &target)
{
    const double dX = centre[0] - target[0], dY = target[1] - centre[1], dZ = centre[2] - target[2];
    const double h = std::hypot(dX, dY), d = std::hypot(h, dZ);
    if (d == 0)
        return std::nullopt;
    const double ch = h > 0 ? dY / h : 1, sh = h > 0 ? dX / h : 0;
    const double ct = dZ / d, st = h / d;
    const Mat3 tilt{1, 0, 0, 0, ct, st, 0, -st, ct};
    const Mat3 heading{ch, sh, 0, -sh, ch, 0, 0, 0, 1};
    return calc::multiply(tilt, heading);
}

}  // namespace quib::sensor
