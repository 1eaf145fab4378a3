// Arithmetic behind the calc command.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include "calc/calc.h"

namespace {

using namespace quib::calc;

// Checks the arithmetic of the calc command: rotation matrices and their composition, the NTR
// matrix, the focal-plane and reference-image pixel mappings without rotation or tilt, the round
// trip between GPT and ZYX angles, lag finding by correlation, and the portable random generator
// with its permutations. expectNear compares the three components of a vector within a tolerance
// and names any component that fails.
void expectNear(const Vec3 &got, const Vec3 &want, double tol = 1e-9)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], tol) << "component " << i;
}

TEST(CalcTest, RotationsAreOrthonormalAndComposeAsMatrices)
{
    Mat3 z = rotZ(M_PI / 2);
    // A quarter turn about z takes the x axis to minus y, which fixes the sign convention of rotZ.
    expectNear(apply(z, {1, 0, 0}), {0, -1, 0});
    Mat3 m = multiply(rotX(0.3), multiply(rotY(-0.2), rotZ(1.1)));
    // For an orthonormal matrix, the transpose times the matrix is the identity.
    Mat3 back = multiply(transpose(m), m);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(back[std::size_t(i)], identity()[std::size_t(i)], 1e-12);
    // The NTR matrix is Rx * Ry * Rz of the same angles.
    Mat3 ntr = ntrMatrix(1.1, -0.2, 0.3);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(ntr[std::size_t(i)], m[std::size_t(i)], 1e-12);
    expectNear(apply(ntrMatrix(0, 0, 0), {1, 2, 3}), {1, 2, 3});
}

TEST(CalcTest, FocalPlanePixelWithoutRotationIsIdentity)
{
    FocalPlane fp;  // a1 = 1000 scales the image: check against the formula
    auto px = focalPlanePixel(fp, 640, 512, 0);
    EXPECT_NEAR(px[0], 640, 1e-9);
    EXPECT_NEAR(px[1], 512, 1e-9);
    fp.a[1] = 1.0;
    px = focalPlanePixel(fp, 700, 400, 0);
    EXPECT_NEAR(px[0], 700, 1e-9);
    EXPECT_NEAR(px[1], 400, 1e-9);
}

TEST(CalcTest, GptAndZyxAreInverse)
{
    for (Vec3 angles : {Vec3{0.3, 0.2, 0.1}, Vec3{0.5, 0.4, 0.25}}) {
        Vec3 g = gptAngles(angles[0], angles[1], angles[2]);
        // The solver may give more than one angle set; best picks the one compared with the input
        // angles.
        ZyxSolution s = zyxAngles(g[0], g[1], g[2]);
        ASSERT_TRUE(s.solved);
        expectNear(s.angles[s.best], angles, 1e-6);
    }
}

TEST(CalcTest, RefImgCoordWithoutTiltKeepsThePixel)
{
    // With the first three arguments zero, the result is the input pixel 100, 200.
    auto uv = refImgCoord(0, 0, 0, 50, 0.01, 0.01, 640, 512, 100, 200, 1.0);
    EXPECT_NEAR(uv[0], 100, 1e-9);
    EXPECT_NEAR(uv[1], 200, 1e-9);
}

TEST(CalcTest, CorrelationFindsTheLag)
{
    std::vector<float> a(50), b(70);
    for (std::size_t i = 0; i < b.size(); i++)
        b[i] = float(std::sin(0.37 * double(i)) + 0.1 * double(i % 7));
    // a is b shifted by 13 samples, so the best lag is 13 and the fit is exact.
    for (std::size_t i = 0; i < a.size(); i++)
        a[i] = b[i + 13];
    Correlation r = correlate(a, b, 0, 50);
    EXPECT_NEAR(r.r2, 1.0, 1e-5);
    EXPECT_EQ(r.lag, 13);
    // A list correlated with itself peaks at lag 0.
    r = correlate(a, a, 0, 50);
    EXPECT_NEAR(r.r2, 1.0, 1e-6);
    EXPECT_EQ(r.lag, 0);
    // A constant list has no variance: every lag is skipped.
    std::vector<float> flat(10, 2.0f);
    EXPECT_EQ(correlate(flat, flat, 0, 10).r2, -1.0);
}

TEST(CalcTest, RandomNumbersAndPermutations)
{
    Random r;
    r.seed(1);
    // The same sequence on every platform.
    EXPECT_EQ(r.next(), 41);
    EXPECT_EQ(r.next(), 18467);
    for (int i = 0; i < 1000; i++) {
        int v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Random::kMax);
    }
    for (int n : {1, 2, 10, 300}) {
        // Each scramble of n must hold n distinct values from 0 to n - 1, that is, a permutation.
        std::vector<int> p = scramble(n, r);
        std::set<int> s(p.begin(), p.end());
        EXPECT_EQ(int(s.size()), n);
        EXPECT_EQ(*s.begin(), 0);
        EXPECT_EQ(*s.rbegin(), n - 1);
    }
}

}  // namespace
