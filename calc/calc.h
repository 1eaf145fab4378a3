// Arithmetic behind the calc command: rotation matrices of sensor geometry,
// the focal-plane state, list correlation and the package's random numbers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quib::calc {

using Mat3 = std::array<double, 9>;  // row-major
using Vec3 = std::array<double, 3>;

Mat3 identity();
Mat3 multiply(const Mat3 &a, const Mat3 &b);
Mat3 transpose(const Mat3 &m);
Vec3 apply(const Mat3 &m, const Vec3 &v);
Mat3 rotZ(double angle);
Mat3 rotY(double angle);
Mat3 rotX(double angle);
// Rotation from reference to tilted frame for the angles Az, Ay, Ax.
Mat3 ntrMatrix(double az, double ay, double ax);

struct FocalPlane {
    Mat3 r = identity();
    // focal length, scale factor, pixel sizes (column, row), principal column and row
    std::array<double, 6> a = {8.0, 1000.0, 0.01, 0.01, 640.0, 512.0};
};
FocalPlane &focalPlane();
// Image column and row of the focal-plane pixel (col, row) seen through R.
std::array<double, 2> focalPlanePixel(const FocalPlane &fp, double col, double row, double z);

Vec3 gptAngles(double az, double ay, double ax);

struct ZyxSolution {
    bool solved = false;
    double roots[2] = {0, 0};
    Vec3 angles[2] = {};
    int best = 1;  // the root whose angles give the input back through gptAngles
};
ZyxSolution zyxAngles(double a, double b, double c);

std::array<double, 2> refImgCoord(double az, double ay, double ax, double f, double px, double py, double colc,
                                  double rowc, double col, double row, double scale);

struct Correlation {
    double r2 = -1.0;
    int lag = 0;
};
// Best squared Pearson coefficient of the shorter list against windows of
// the longer one; n is the window, already limited to the shorter length.
Correlation correlate(const std::vector<float> &a, const std::vector<float> &b, int start, int n);

// The package's random numbers: 0 ... 32767, the same sequence on every
// platform for a given seed.
class Random {
public:
    static constexpr int kMax = 32767;
    void seed(std::uint32_t s) { state_ = s; }
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7fff);
    }

private:
    std::uint32_t state_ = 1;
};
Random &random();

// A permutation of 0 ... n-1 by one pass of random swaps.
std::vector<int> scramble(int n, Random &rng);

}  // namespace quib::calc
