// Arithmetic behind the calc command.
#include "calc/calc.h"

#include <cmath>

namespace quib::calc {

Mat3 identity()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// Mat3 is row-major with nine entries, and entry (i, j) of the product is the sum over k of a(i,
// k) times b(k, j).
Mat3 multiply(const Mat3 &a, const Mat3 &b)
{
    Mat3 out{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += a[i * 3 + k] * b[k * 3 + j];
            out[i * 3 + j] = s;
        }
    return out;
}

Mat3 transpose(const Mat3 &m)
{
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

// Multiplies the row-major matrix by the column vector v.
Vec3 apply(const Mat3 &m, const Vec3 &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Applying rotZ(pi/2) to (1, 0, 0) gives (0, -1, 0), so the matrix turns the coordinate frame
// rather than the point.
Mat3 rotZ(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

Mat3 rotY(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    return {c, 0, -s, 0, 1, 0, s, 0, c};
}

Mat3 rotX(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    return {1, 0, 0, 0, c, s, 0, -s, c};
}

// Equals multiply(rotX(ax), multiply(rotY(ay), rotZ(az))) written out term by term. Its first row,
// for example, is row 0 of rotY(ay) times rotZ(az).
Mat3 ntrMatrix(double az, double ay, double ax)
{
    double cz = std::cos(az), sz = std::sin(az), cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax),
           sx = std::sin(ax);
    return {cz * cy,
            sz * cy,
            -sy,
            cz * sy * sx - sz * cx,
            sz * sy * sx + cz * cx,
            cy * sx,
            cz * sy * cx + sz * sx,
            sz * sy * cx - cz * sx,
            cy * cx};
}

FocalPlane &focalPlane()
{
    // One instance, made on first use, is shared by every caller.
    static FocalPlane fp;
    return fp;
}

std::array<double, 2> focalPlanePixel(const FocalPlane &fp, double col, double row, double z)
{
    const auto &a = fp.a;
    // The pixel's offset from (a[4], a[5]) is scaled by a[2] and a[3], with the row axis flipped,
    // and rotated by fp.r. It is then projected back through v[2]. With an identity r and z = 0,
    // the result is a[1] * (col - a[4]) + a[4], and the same form for the row.
    Vec3 v = apply(fp.r, {(col - a[4]) * a[2], (a[5] - row) * a[3], -a[0] + z});
    return {(-a[1] * a[0] * v[0] / v[2]) / a[2] + a[4], (a[1] * a[0] * v[1] / v[2]) / a[3] + a[5]};
}

namespace {

double sign(double v)
{
    // Zero counts as positive.
    return v < 0 ? -1.0 : 1.0;
}

}  // namespace

Vec3 gptAngles(double az, double ay, double ax)
{
    return {sign(ay) * std::acos(std::cos(ay) * std::cos(ax)),
            sign(az) * std::acos(std::cos(ax) * std::cos(az) + std::sin(az) * std::sin(ay) * std::sin(ax)),
            sign(ay) * std::acos(std::cos(ay) * std::cos(az))};
}

ZyxSolution zyxAngles(double a, double b, double c)
{
    ZyxSolution out;
    double p = std::cos(a), q = std::cos(b), r = std::cos(c);
    // The two roots are those of w^2 + B w + C = 0 in w, from the cosines p, q and r of the given
    // angles. Each root w is used through its square root.
    double B = q * q - r * r - p * p - 1;
    double C = r * r * p * p + r * r + p * p - 2 * p * q * r;
    // The comparison is made in float, so a discriminant that is negative only by double rounding
    // passes, and fmax below clamps it to zero. Otherwise the result stays unsolved.
    if (float(4 * C) > float(B * B))
        return out;
    double disc = std::sqrt(std::fmax(B * B - 4 * C, 0.0));
    out.roots[0] = (-B + disc) / 2;
    out.roots[1] = (-B - disc) / 2;
    for (int i = 0; i < 2; i++) {
        double w = std::sqrt(out.roots[i]);
        out.angles[i] = {sign(c) * std::acos(r / w), sign(a) * std::acos(w), sign(a) * std::acos(p / w)};
    }
    // Squaring brings in a second root that need not be an inverse: keep
    // the one that maps back onto the input (the second when both do).
    double miss[2];
    for (int i = 0; i < 2; i++) {
        Vec3 g = gptAngles(out.angles[i][0], out.angles[i][1], out.angles[i][2]);
        miss[i] = std::fabs(g[0] - a) + std::fabs(g[1] - b) + std::fabs(g[2] - c);
    }
    // Root 0 is chosen only when it misses by more than 1e-9 less than root 1.
    out.best = miss[0] < miss[1] - 1e-9 ? 0 : 1;
    out.solved = true;
    return out;
}

std::array<double, 2> refImgCoord(double az, double ay, double ax, double f, double px, double py, double colc,
                                  double rowc, double col, double row, double scale)
{
    // The transpose undoes the rotation of ntrMatrix. With all angles zero, the result is colc +
    // scale * (col - colc) and rowc + scale * (row - rowc).
    Vec3 v = apply(transpose(ntrMatrix(az, ay, ax)), {(col - colc) * px, -(row - rowc) * py, -f});
    double u = (-scale * f * v[0] / v[2]) / px;
    double w = (-scale * f * v[1] / v[2]) / py;
    return {u + colc, rowc - w};
}

Correlation correlate(const std::vector<float> &a, const std::vector<float> &b, int start, int n)
{
    Correlation best;
    // The list with fewer samples left after start slides over the other, and a wins ties. For
    // example, sizes 10 and 8 with start 0 make b the shorter list and try lags 0 to 2.
    int la = int(a.size()) - start, lb = int(b.size()) - start;
    bool aShorter = la <= lb;
    const std::vector<float> &shorter = aShorter ? a : b;
    const std::vector<float> &longer = aShorter ? b : a;
    int ls = aShorter ? la : lb, ll = aShorter ? lb : la;
    if (n <= 0 || ls <= 0)
        return best;
    // The window over the shorter list is the same for every lag.
    double sx = 0, sxx = 0;
    for (int k = 0; k < n; k++) {
        double x = shorter[std::size_t(start + k)];
        sx += x;
        sxx += x * x;
    }
    double mx = sx / n;
    for (int lag = 0; lag <= ll - ls && start + lag + n <= int(longer.size()); lag++) {
        double sy = 0, syy = 0, sxy = 0;
        for (int k = 0; k < n; k++) {
            double x = shorter[std::size_t(start + k)];
            double y = longer[std::size_t(start + lag + k)];
            sy += y;
            syy += y * y;
            sxy += x * y;
        }
        double my = sy / n;
        // vx and vy are n times the variance of each window. A lag where either window is constant
        // is skipped.
        double vx = sxx - n * mx * mx, vy = syy - n * my * my;
        if (vx * vy <= 0)
            continue;
        double r = (sxy - n * mx * my) / (std::sqrt(vx) * std::sqrt(vy));
        // The comparison is strict, so the earliest lag with the greatest r squared is kept.
        if (r * r > best.r2) {
            best.r2 = r * r;
            best.lag = lag;
        }
    }
    return best;
}

Random &random()
{
    static Random rng;
    return rng;
}

std::vector<int> scramble(int n, Random &rng)
{
    std::vector<int> out(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; i++)
        out[std::size_t(i)] = i;
    if (n < 2)
        return out;
    // Each draw is scaled from 0 to Random::kMax onto 0 to n - 1. The % 256 keeps j at most 255,
    // so for n above 256 only the first 256 positions are swap targets. When n is below 2, the
    // identity order, or an empty vector, is returned unchanged.
    double span = double(Random::kMax) / (n - 1);
    for (int i = 0; i < n; i++) {
        int j = int(std::lround(rng.next() / span)) % 256;
        if (j > n - 1)
            j = n - 1;
        std::swap(out[std::size_t(i)], out[std::size_t(j)]);
    }
    return out;
}

}  // namespace quib::calc
