// The sensor models without Tcl: rotation orders and angle recovery,
// quaternions, viewing directions, the collinearity mappings, the line
// search of the pushbroom, and the image work (inverse mapping, forward
// projection) on small memory images.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis_util.h"
#include "sensor/camera.h"
#include "sensor/geometry.h"
#include "sensor/imaging.h"
#include "sensor/pushbroom.h"

namespace {

using namespace quib;
using namespace quib::sensor;
using quib::test::bandValues;
using quib::test::TestImages;

constexpr double kDeg = M_PI / 180;

void expectMatrixNear(const Mat3 &a, const Mat3 &b, double tol)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(a[std::size_t(i)], b[std::size_t(i)], tol) << "element " << i;
}

Mat3 randomRotation(std::mt19937 &rng)
{
    std::normal_distribution<double> n;
    return *matrixOf({n(rng), n(rng), n(rng), n(rng)});
}

// ------------------------------------------------------------- rotations

TEST(SensorRotationTest, AnglesRebuildTheMatrixForEveryOrder)
{
    // Angles in degrees (x, y, z); the middle axis of each order meets +-90
    // (gimbal lock) in some of them, the outer ones go beyond 90.
    const Angles sets[] = {{10, -20, 30},  {-35, 15, 170}, {120, 40, -100}, {90, 90, 90},
                           {-90, -90, 45}, {0, 0, 0},      {179, -89.5, -179}};
    for (int id = kZYX; id <= kXZY; id++)
        for (const Angles &deg : sets) {
            SCOPED_TRACE(rotationIdName(id) + " " + std::to_string(deg.x) + " " + std::to_string(deg.y) + " " +
                         std::to_string(deg.z));
            const Mat3 m = *rotationMatrix(id, {deg.x * kDeg, deg.y * kDeg, deg.z * kDeg});
            const std::optional<Angles> back = anglesOf(id, m);
            ASSERT_TRUE(back);
            expectMatrixNear(*rotationMatrix(id, *back), m, 1e-12);
        }
}

TEST(SensorRotationTest, AnglesWithinARightAngleComeBackAsTheyWere)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-85, 85);
    for (int id = kZYX; id <= kXZY; id++)
        for (int k = 0; k < 50; k++) {
            const Angles a{u(rng) * kDeg, u(rng) * kDeg, u(rng) * kDeg};
            SCOPED_TRACE(rotationIdName(id));
            const Angles back = *anglesOf(id, *rotationMatrix(id, a));
            EXPECT_NEAR(back.x, a.x, 1e-12);
            EXPECT_NEAR(back.y, a.y, 1e-12);
            EXPECT_NEAR(back.z, a.z, 1e-12);
        }
}

TEST(SensorRotationTest, OrdersFollowTheAxisMatricesOfCalc)
{
    // ZYX is calc's reference-to-tilted matrix; the names map both ways.
    const Angles a{0.3, -0.2, 1.1};
    expectMatrixNear(*rotationMatrix(kZYX, a), calc::ntrMatrix(a.z, a.y, a.x), 1e-15);
    EXPECT_FALSE(rotationMatrix(kRotationUnknown, a));
    EXPECT_FALSE(anglesOf(kRotationUnknown, calc::identity()));
    for (int id = 0; id <= kXZY; id++)
        EXPECT_EQ(rotationIdFromName(rotationIdName(id)), id);
    EXPECT_FALSE(rotationIdFromName("zxy"));
}

// ----------------------------------------------------------- quaternions

TEST(SensorQuaternionTest, RoundTripsEveryRotationWithHalfTurns)
{
    std::mt19937 rng(11);
    std::vector<Mat3> rotations = {calc::identity(), calc::rotX(M_PI), calc::rotY(M_PI), calc::rotZ(M_PI),
                                   calc::multiply(calc::rotX(M_PI), calc::rotZ(M_PI / 2)),
                                   calc::multiply(calc::rotY(2.9), calc::rotX(0.1))};
    for (int k = 0; k < 40; k++)
        rotations.push_back(randomRotation(rng));
    for (const Mat3 &m : rotations) {
        const Quaternion q = quaternionOf(m);
        EXPECT_GE(q.w, 0);
        EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-12);
        expectMatrixNear(*matrixOf(q), m, 1e-12);
    }
}

TEST(SensorQuaternionTest, LengthDoesNotMatterButZeroAndNonFiniteFail)
{
    expectMatrixNear(*matrixOf({2, 0, 0, 0}), calc::identity(), 0);
    expectMatrixNear(*matrixOf({0.5, 0.5, 0.5, 0.5}), *matrixOf({3, 3, 3, 3}), 1e-15);
    EXPECT_FALSE(matrixOf({0, 0, 0, 0}));
    EXPECT_FALSE(matrixOf({NAN, 0, 0, 1}));
    EXPECT_FALSE(matrixOf({INFINITY, 0, 0, 1}));
    EXPECT_FALSE(slerp({0, 0, 0, 0}, {1, 0, 0, 0}, 0.5));
}

TEST(SensorQuaternionTest, SlerpEndsAndEqualQuaternions)
{
    const Quaternion a{0.8, 0.6, 0, 0}, b{0.6, 0, 0.8, 0};
    struct Case {
        Quaternion q1, q2;
        double t;
        Quaternion want;
    };
    const Case cases[] = {
        {a, b, 0, a},
        {a, b, 1, b},
        {a, a, 0.4, a},
        // Opposite signs name one attitude: the shorter way stays on it.
        {a, {-0.8, -0.6, 0, 0}, 0.5, a},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 0.5, {M_SQRT1_2, M_SQRT1_2, 0, 0}},
    };
    for (const Case &c : cases) {
        const Quaternion q = *slerp(c.q1, c.q2, c.t);
        EXPECT_NEAR(q.w, c.want.w, 1e-15);
        EXPECT_NEAR(q.x, c.want.x, 1e-15);
        EXPECT_NEAR(q.y, c.want.y, 1e-15);
        EXPECT_NEAR(q.z, c.want.z, 1e-15);
    }
}

// ------------------------------------------------- viewing and mappings

TEST(SensorViewTest, LookAtTurnsTheCameraTowardTheTarget)
{
    const Vec3 centre{100, 200, 1000};
    const Vec3 targets[] = {{300, 500, 0},  {300, -500, 0}, {-300, 500, 0}, {-300, -500, 50},
                            {100, 500, 0},  {400, 200, 0},  {100, 200, 0},  {100, -800, 900}};
    for (const Vec3 &t : targets) {
        SCOPED_TRACE(std::to_string(t[0]) + " " + std::to_string(t[1]));
        const Mat3 m = *lookAt(centre, t);
        const Vec3 d = viewDirection(m);
        const double len = std::hypot(t[0] - centre[0], t[1] - centre[1], t[2] - centre[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(d[std::size_t(i)], (t[std::size_t(i)] - centre[std::size_t(i)]) / len, 1e-12);
        expectMatrixNear(calc::multiply(m, calc::transpose(m)), calc::identity(), 1e-12);
    }
    EXPECT_FALSE(lookAt(centre, centre));
}

Frame tiltedFrame()
{
    Frame fr;
    fr.in = {15, 0.01, 0.011, 320, 240};
    fr.m = *rotationMatrix(kZXY, {8 * kDeg, -3 * kDeg, 40 * kDeg});
    fr.centre = {500, -200, 1500};
    return fr;
}

TEST(SensorMappingTest, ImageToMapAndBackAgree)
{
    const Frame fr = tiltedFrame();
    for (double col : {0.0, 100.5, 320.0, 639.0})
        for (double row : {0.0, 240.0, 479.0}) {
            const Point g = *imageToMap(fr, col, row);
            const Point back = *mapToImage(fr, g.x, g.y, 0);
            EXPECT_NEAR(back.x, col, 1e-8);
            EXPECT_NEAR(back.y, row, 1e-8);
        }
}

TEST(SensorMappingTest, RaysThatMissAndPointsBehindGiveNothing)
{
    Frame fr;
    fr.m = {1, 0, 0, 0, 0, 1, 0, -1, 0};  // looking north along the horizon
    EXPECT_FALSE(imageToMap(fr, fr.in.xc, fr.in.yc));   // the centre ray is level
    EXPECT_FALSE(imageToMap(fr, fr.in.xc, 0));          // above it, up into the sky
    EXPECT_TRUE(imageToMap(fr, fr.in.xc, 2 * fr.in.yc));
    EXPECT_FALSE(normalizedPoint(fr, fr.in.xc, 0));
    const Frame nadir;
    EXPECT_FALSE(mapToImage(nadir, 0, 0, 2000));  // above the camera
    EXPECT_FALSE(mapToImage(nadir, 0, 0, 1000));  // in its plane
    EXPECT_FALSE(mapToImage(nadir, NAN, 0, 0));
    EXPECT_TRUE(mapToImage(nadir, 10, 10, 0));
}

// ------------------------------------------------------------- pushbroom

// Lines along a straight track at height 1000, looking a little ahead and
// rolling gently; forward runs north, otherwise south.
std::vector<Frame> track(int n, bool forward)
{
    std::vector<Frame> frames;
    for (int l = 0; l < n; l++) {
        Frame fr;
        fr.in = {12, 0.0068, 0.0068, 99.5, 10};
        fr.m = *rotationMatrix(kZXY, {1 * kDeg, 3 * std::sin(l * 0.01) * kDeg, 0});
        fr.centre = {0.3 * l, (forward ? 1 : -1) * 0.6 * l, 1000};
        frames.push_back(fr);
    }
    return frames;
}

TEST(SensorPushbroomTest, LineSearchFindsTheCrossingEitherWayAlongTheTrack)
{
    for (bool forward : {true, false}) {
        const std::vector<Frame> frames = track(300, forward);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> lineOf(20, 279);
        std::uniform_real_distribution<double> colOf(5, 195), rowOf(-0.9, 0.9);
        for (int k = 0; k < 30; k++) {
            // A ground point seen between lines: in line L's frame at a
            // fraction of a row from the sensor row.
            const int L = lineOf(rng);
            const double c = colOf(rng);
            const Point g = *imageToMap(frames[std::size_t(L)], c, rowOf(rng));
            // Brute force: the first sign change of the row value,
            // interpolated.
            double want = -1;
            for (std::size_t l = 0; l + 1 < frames.size() && want < 0; l++) {
                const double r0 = mapToImage(frames[l], g.x, g.y, 0)->y, r1 = mapToImage(frames[l + 1], g.x, g.y, 0)->y;
                if (r0 == 0 || r0 * r1 < 0)
                    want = double(l) + r0 / (r0 - r1);
            }
            double col = 0, line = 0;
            ASSERT_TRUE(findLine(frames, g.x, g.y, 0, col, line));
            EXPECT_NEAR(line, want, 1e-9) << (forward ? "north" : "south");
            EXPECT_NEAR(line, L, 1);
            EXPECT_NEAR(col, c, 2);  // the column in the nearer line's frame
        }
    }
}

TEST(SensorPushbroomTest, GridSizeOfAStraightNadirTrack)
{
    Pushbroom pb;
    pb.rec.s = Settings{12, 0.0068, 0.0068, 99.5, 0, 0, 0, 0, 0, 0, kZXY, MAPID_GRID, 0, 1, 2, 0.75};
    pb.rec.nscanlines = 50;
    pb.settle(pb.rec, true);
    for (int l = 0; l < 50; l++)
        pb.setAttitude(l, {0, 0, 0, 0, 2.0 * l, 1000, 0});
    GridSize g;
    ASSERT_EQ(pb.gridSize(g), "");
    EXPECT_NEAR(g.across, 0.0068 * 1000 / 12, 1e-12);  // one pixel on the ground
    EXPECT_NEAR(g.along, 2.0, 1e-12);
    pb.rec.nscanlines = 1;
    pb.settle(pb.rec, true);
    EXPECT_EQ(pb.gridSize(g), "Need at least two scan lines");
}

// ------------------------------------------------------------ image work

// Sets a memory image's map grid.
void georeference(RAMIMG *img, double x0, double y0, double dx, double dy)
{
    img->def.x0 = x0;
    img->def.y0 = y0;
    img->def.dx = dx;
    img->def.dy = dy;
}

std::vector<float> gridValues(int rows, int columns, float (*f)(int, int))
{
    std::vector<float> v;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            v.push_back(f(x, y));
    return v;
}

// A camera over a 200 x 200 map of 10 m pixels from (0, 2000), tilted and
// turned, seeing the middle of the map in a 96 x 80 frame.
Camera mapCamera()
{
    Camera cam;
    cam.rec.s = Settings{12, 0.12, 0.12, 47.5, 39.5, 0, 0, 0, 0, 0, kZXY, MAPID_GRID, 0, 1, 2, 0.75};
    cam.rec.ax = 6;
    cam.rec.ay = -4;
    cam.rec.az = 25;
    cam.rec.x = 1000;
    cam.rec.y = 1000;
    cam.rec.z = 1200;
    cam.settle(cam.rec, true);
    return cam;
}

float smooth(int x, int y)
{
    return float(100 + 60 * std::sin(x * 0.07) * std::cos(y * 0.05));
}

TEST(SensorImageTest, AcquireSamplesTheMapWhereEachRayLands)
{
    TestImages images;
    // A linear map: bilinear sampling gives it back exactly.
    RAMIMG *map = images.make("map", 200, 200, PIXEL_FLOAT, gridValues(200, 200, [](int x, int y) {
                                  return float(x + 1000 * y);
                              }));
    georeference(map, 0, 2000, 10, 10);
    RAMIMG *frame = images.make("frame", 80, 96, PIXEL_FLOAT);
    const Camera cam = mapCamera();
    ASSERT_EQ(cam.acquire(map, frame, nullptr, "cam acquire"), "");
    const std::vector<float> got = bandValues(frame);
    int checked = 0;
    for (int row = 0; row < 80; row++)
        for (int col = 0; col < 96; col++) {
            const Point g = *imageToMap(cam.frame(), col, row);
            const double sx = g.x / 10, sy = (2000 - g.y) / 10;
            const float v = got[std::size_t(row) * 96 + std::size_t(col)];
            if (sx >= 0 && sx < 199 && sy >= 0 && sy < 199) {
                EXPECT_NEAR(v, sx + 1000 * sy, 0.02 + 2e-7 * (sx + 1000 * sy));
                checked++;
            }
        }
    EXPECT_EQ(checked, 80 * 96);  // the footprint lies inside the map
    EXPECT_STREQ(frame->def.imgdes,
                 "-lat 0 -lon 0 -mapid GRID -x 1000 -y 1000 -z 1200 -xc 48 -yc 40 -f 12 -dx 0.12 -dy 0.12 -ax 6 "
                 "-ay -4 -az 25 -axoffset 0 -ayoffset 0 -azoffset 0");
}

TEST(SensorImageTest, RectifyGivesAnAcquiredImageBackOnItsMap)
{
    TestImages images;
    RAMIMG *map = images.make("map", 200, 200, PIXEL_FLOAT, gridValues(200, 200, smooth));
    georeference(map, 0, 2000, 10, 10);
    RAMIMG *frame = images.make("frame", 80, 96, PIXEL_FLOAT);
    RAMIMG *back = images.make("back", 200, 200, PIXEL_FLOAT);
    georeference(back, 0, 2000, 10, 10);
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "bilinear" : "nearest");
        Camera cam = mapCamera();
        cam.rec.s.resamplemode = mode;
        ASSERT_EQ(cam.acquire(map, frame, nullptr, "cam acquire"), "");
        ASSERT_EQ(cam.rectify(frame, back, nullptr, "cam rectify"), "");
        const std::vector<float> want = bandValues(map), got = bandValues(back);
        int inside = 0, outside = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 200; x++) {
                const std::size_t i = std::size_t(y) * 200 + std::size_t(x);
                const std::optional<Point> p = mapToImage(cam.frame(), x * 10.0, 2000 - y * 10.0, 0);
                if (p && p->x >= 2 && p->x < 93 && p->y >= 2 && p->y < 77) {
                    // Two resamplings of a smooth field: a pixel or so of
                    // slope each.
                    EXPECT_NEAR(got[i], want[i], mode ? 2.0 : 8.0) << x << " " << y;
                    inside++;
                } else if (!p || p->x < -1 || p->x > 96 || p->y < -1 || p->y > 80) {
                    EXPECT_EQ(got[i], 0.0f) << x << " " << y;
                    outside++;
                }
            }
        EXPECT_GT(inside, 3000);
        EXPECT_GT(outside, 20000);
    }
}

TEST(SensorImageTest, RectifyOverADemLooksUpEachPointAtItsHeight)
{
    TestImages images;
    // Camera pixel values linear in column and row: bilinear sampling
    // gives the position each map point projects to.
    RAMIMG *frame = images.make("frame", 80, 96, PIXEL_FLOAT, gridValues(80, 96, [](int x, int y) {
                                    return float(x + 100 * y);
                                }));
    RAMIMG *dem = images.make("dem", 120, 130, PIXEL_FLOAT, gridValues(120, 130, [](int x, int y) {
                                  return float(50 + 80 * std::sin(x * 0.1) + 0.5 * y);
                              }));
    georeference(dem, 300, 1700, 5, 5);
    RAMIMG *out = images.make("out", 120, 130, PIXEL_FLOAT);
    georeference(out, 300, 1700, 5, 5);
    const Camera cam = mapCamera();
    ASSERT_EQ(cam.rectify(frame, out, dem, "cam rectify"), "");
    const std::vector<float> got = bandValues(out), z = bandValues(dem);
    const std::optional<Box> box = cam.footprint();
    int checked = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 130; x++) {
            const std::size_t i = std::size_t(y) * 130 + std::size_t(x);
            const double X = 300 + 5.0 * x, Y = 1700 - 5.0 * y;
            const std::optional<Point> p = mapToImage(cam.frame(), X, Y, z[i]);
            const bool seen = p && p->x >= 0 && p->x < 95 && p->y >= 0 && p->y < 79 && box->containsX(X) &&
                              box->containsY(Y);
            if (seen) {
                EXPECT_NEAR(got[i], p->x + 100 * p->y, 0.01) << x << " " << y;
                checked++;
            }
        }
    EXPECT_GT(checked, 5000);
    // A DEM of another grid is refused before anything is written.
    georeference(dem, 300, 1700, 5, 6);
    EXPECT_EQ(cam.rectify(frame, out, dem, "cam rectify"), "Inconsistent DEM and destination images");
}

TEST(SensorImageTest, ResultsDoNotDependOnTheMemoryBudget)
{
    TestImages images;
    RAMIMG *src = images.make("src", 150, 170, PIXEL_BYTE, gridValues(150, 170, [](int x, int y) {
                                  return float((x * 7 + y * 3) % 251);
                              }));
    RAMIMG *a = images.make("a", 140, 160, PIXEL_FLOAT), *b = images.make("b", 140, 160, PIXEL_FLOAT);
    // A rotation by 50 degrees: every destination row needs many source
    // rows, so a small budget splits the tiles.
    InverseWarp job;
    job.src = src;
    job.bands = 1;
    job.rows = 140;
    job.bilinear = true;
    job.edge = Edge::Clamp;
    job.locate = [](int row, int c0, int n, const float *, double *sx, double *sy) {
        const double c = std::cos(50 * kDeg), s = std::sin(50 * kDeg);
        for (int i = 0; i < n; i++) {
            sx[i] = 80 + (c0 + i - 80) * c - (row - 70) * s;
            sy[i] = 75 + (c0 + i - 80) * s + (row - 70) * c;
        }
    };
    for (auto [dst, budget] : {std::pair{a, kSourceBudget}, std::pair{b, std::size_t(3 * 170)}}) {
        job.dst = dst;
        job.budget = budget;
        Progress progress("warp", "warp", dst, false);
        ASSERT_EQ(inverseWarp(job, progress), "");
    }
    EXPECT_EQ(bandValues(a), bandValues(b));

    // Forward projection in one pass and in many.
    RAMIMG *map1 = images.make("map1", 60, 70, PIXEL_FLOAT), *map2 = images.make("map2", 60, 70, PIXEL_FLOAT);
    for (RAMIMG *m : {map1, map2})
        georeference(m, 0, 600, 10, 10);
    for (bool advanced : {false, true}) {
        Normalize n;
        n.src = src;
        n.bands = 1;
        n.rows = 150;
        n.fill = 3;
        n.advanced = advanced;
        n.radius = 9;
        n.ground = [](int row, int c0, int k, double *x, double *y, std::uint8_t *ok) {
            for (int i = 0; i < k; i++) {
                x[i] = 20 + (c0 + i) * 3.9 + row * 0.8;
                y[i] = 580 - row * 3.7 + (c0 + i) * 0.5;
                ok[i] = 1;
            }
        };
        for (auto [dst, budget] : {std::pair{map1, kPaintBudget}, std::pair{map2, std::size_t(70 * 6)}}) {
            n.dst = dst;
            n.budget = budget;
            Progress progress("normalize", "normalize", dst, false);
            ASSERT_EQ(normalize(n, progress), "");
        }
        EXPECT_EQ(bandValues(map1), bandValues(map2)) << (advanced ? "advanced" : "nearest");
    }
}

TEST(SensorImageTest, TakeImageKeepsTheHighestPointOfEachPixel)
{
    TestImages images;
    // A nadir camera over a flat map with one tall block: the block's top
    // hides what lies behind it.
    RAMIMG *map = images.make("map", 100, 100, PIXEL_FLOAT, gridValues(100, 100, [](int x, int y) {
                                  return float(x >= 60 && x < 66 && y >= 40 && y < 46 ? 500 : 1);
                              }));
    RAMIMG *dem = images.make("dem", 100, 100, PIXEL_FLOAT, gridValues(100, 100, [](int x, int y) {
                                  return float(x >= 60 && x < 66 && y >= 40 && y < 46 ? 600 : 0);
                              }));
    for (RAMIMG *m : {map, dem})
        georeference(m, 0, 1000, 10, 10);
    RAMIMG *frame = images.make("frame", 100, 100, PIXEL_FLOAT, std::vector<float>(10000, -7.0f));
    Camera cam;
    cam.rec.s = Settings{10, 0.1, 0.1, 49.5, 49.5, 0, 0, 0, 0, 0, kZXY, MAPID_GRID, 0, 1, 1, 0.75};
    cam.rec.x = 495;
    cam.rec.y = 505;
    cam.rec.z = 1000;
    cam.settle(cam.rec, true);
    ASSERT_EQ(cam.acquire(map, frame, dem, "cam acquire"), "");
    const std::vector<float> v = bandValues(frame);
    // The block's top (600 of 1000 m up) spreads to 2.5 times its size
    // around the nadir point and covers the ground there.
    const Point top = *mapToImage(cam.frame(), 630, 570, 600);
    EXPECT_EQ(v[std::size_t(std::lround(top.y)) * 100 + std::size_t(std::lround(top.x))], 500.0f);
    // Ground far from the block, and pixels never hit keep what they held.
    EXPECT_EQ(v[10 * 100 + 10], 1.0f);
    // Every point of the top wins its pixel over the ground seen behind it,
    // whichever came first; the fill factor 1 leaves gaps between them.
    int untouched = 0, block = 0;
    for (float x : v) {
        untouched += x == -7.0f;
        block += x == 500.0f;
    }
    EXPECT_EQ(block, 6 * 6);
    EXPECT_GT(untouched, 0);
    // A DEM of another grid than the map is refused.
    georeference(dem, 0, 1000, 10, 11);
    EXPECT_EQ(cam.acquire(map, frame, dem, "cam acquire"), "Inconsistent DEM and source images");
}

TEST(SensorImageTest, NormalizePaintsOnlyWhereSourcePixelsLand)
{
    TestImages images;
    // A nadir camera whose pixels are 10 m on the ground, over a map grid
    // of 10 m: each pixel paints a block of fill x fill.
    RAMIMG *src =
        images.make("src", 8, 8, PIXEL_FLOAT, gridValues(8, 8, [](int x, int y) { return float(10 * y + x); }));
    RAMIMG *dst = images.make("dst", 20, 20, PIXEL_FLOAT, std::vector<float>(400, -1.0f));
    georeference(dst, 0, 200, 10, 10);
    Camera cam;
    cam.rec.s = Settings{10, 0.1, 0.1, 3.5, 3.5, 0, 0, 0, 0, 0, kZXY, MAPID_GRID, 0, 0, 1, 0.75};
    cam.rec.x = 75;
    cam.rec.y = 125;
    cam.rec.z = 1000;
    cam.settle(cam.rec, true);
    ASSERT_EQ(cam.normalize(src, dst, "cam normalize"), "");
    std::vector<float> v = bandValues(dst);
    // Pixel (i, j) lands on map (40 + 10 i, 160 - 10 j): column 4 + i, row 4 + j.
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            const bool hit = x >= 4 && x < 12 && y >= 4 && y < 12;
            EXPECT_EQ(v[std::size_t(y) * 20 + std::size_t(x)], hit ? float(10 * (y - 4) + (x - 4)) : -1.0f);
        }
    // Advanced: the neighbours within reach are averaged, weights summing to
    // 1 (a constant image stays constant); a neighbourhood of 0 keeps each
    // pixel's own value.
    RAMIMG *flat = images.make("flat", 8, 8, PIXEL_FLOAT, std::vector<float>(64, 42.0f));
    cam.rec.s.resamplemode = 1;
    cam.rec.s.fillfactor = 2;
    ASSERT_EQ(cam.normalize(flat, dst, "cam normalize"), "");
    v = bandValues(dst);
    EXPECT_EQ(v[5 * 20 + 5], 42.0f);
    EXPECT_EQ(v[12 * 20 + 12], 42.0f);  // the fill block of the last pixel
    EXPECT_EQ(v[13 * 20 + 13], -1.0f);
    cam.rec.s.neighborhood = 0;
    ASSERT_EQ(cam.normalize(src, dst, "cam normalize"), "");
    EXPECT_EQ(bandValues(dst)[6 * 20 + 7], 23.0f);
}

TEST(SensorImageTest, RaysAboveTheHorizonGiveZeroNeverNaN)
{
    TestImages images;
    RAMIMG *map = images.make("map", 50, 50, PIXEL_FLOAT, std::vector<float>(2500, 9.0f));
    georeference(map, -1000, 1000, 40, 40);
    RAMIMG *frame = images.make("frame", 40, 40, PIXEL_FLOAT, std::vector<float>(1600, 3.0f));
    Camera cam;
    // Looking north along the horizon: the upper half sees sky.
    cam.rec.s = Settings{10, 0.1, 0.1, 19.5, 19.5, 0, 0, 0, 0, 0, kZXY, MAPID_GRID, 0, 1, 2, 0.75};
    cam.rec.ax = 85;
    cam.rec.z = 100;
    cam.settle(cam.rec, true);
    EXPECT_FALSE(cam.footprint());
    ASSERT_EQ(cam.acquire(map, frame, nullptr, "cam acquire"), "");
    const std::vector<float> v = bandValues(frame);
    for (float x : v)
        EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(v[0], 0.0f);                 // sky
    EXPECT_EQ(v[39 * 40 + 20], 9.0f);      // ground near the camera
    RAMIMG *back = images.make("back", 50, 50, PIXEL_FLOAT, std::vector<float>(2500, 5.0f));
    georeference(back, -1000, 1000, 40, 40);
    ASSERT_EQ(cam.rectify(frame, back, nullptr, "cam rectify"), "");
    ASSERT_EQ(cam.normalize(frame, back, "cam normalize"), "");
    for (float x : bandValues(back))
        EXPECT_FALSE(std::isnan(x));
}

// With -update the displays of the destination hear of the work and its
// statistics go; a run the user stops fails and says so.
TEST(SensorImageTest, UpdateTellsTheDisplaysAndAbortStops)
{
    TestImages images;
    RAMIMG *map = images.make("map", 200, 200, PIXEL_FLOAT, gridValues(200, 200, smooth));
    georeference(map, 0, 2000, 10, 10);
    RAMIMG *frame = images.make("frame", 80, 96, PIXEL_FLOAT);
    int told = 0;
    RamImgClient display{};
    display.update2 = [](ClientData data) { ++*static_cast<int *>(data); };
    display.clientData = &told;
    int status = 0;
    ASSERT_EQ(quib_openRAMImage("frame", nullptr, nullptr, &display, &status), frame);
    Camera cam = mapCamera();
    for (int update : {0, 1}) {
        told = 0;
        ASSERT_TRUE(ramimg::bandStatistics(frame, {}));
        cam.rec.s.update = update;
        ASSERT_EQ(cam.acquire(map, frame, nullptr, "cam acquire"), "");
        EXPECT_EQ(told > 0, update == 1);
        EXPECT_EQ(frame->state->stats.empty(), update == 1);
    }
    quib_closeRAMImage(frame, &display);

    RAMIMG *back = images.make("back", 200, 200, PIXEL_FLOAT, std::vector<float>(40000, 5.0f));
    georeference(back, 0, 2000, 10, 10);
    quib::test::ConsoleErrors errors;
    console::state().status = 3;
    const Failure why = cam.rectify(frame, back, nullptr, "cam rectify");
    console::state().status = 0;
    EXPECT_EQ(why, "cam rectify canceled...");
    EXPECT_EQ(errors.text(), "cam rectify canceled...\n");
}

TEST(SensorImageTest, PushbroomScansAndRectifiesEitherWayAlongTheTrack)
{
    TestImages images;
    RAMIMG *map = images.make("map", 120, 120, PIXEL_FLOAT, gridValues(120, 120, smooth));
    georeference(map, -300, 300, 5, 5);
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "north" : "south");
        Pushbroom pb;
        pb.rec.s = Settings{12, 0.06, 0.06, 39.5, 0, 0, 0, 0, 0, 0, kZXY, MAPID_GRID, 0, 1, 2, 0.75};
        pb.rec.nscanlines = 60;
        pb.settle(pb.rec, true);
        for (int l = 0; l < 60; l++)
            pb.setAttitude(l, {0, 2 * std::sin(l * 0.1), 5, -20, (forward ? 1 : -1) * (5.0 * l - 150), 1000, 0});
        RAMIMG *scan = images.make("scan", 60, 80, PIXEL_FLOAT);
        ASSERT_EQ(pb.acquire(map, scan, "pb acquire"), "");
        RAMIMG *back = images.make("back", 120, 120, PIXEL_FLOAT);
        georeference(back, -300, 300, 5, 5);
        ASSERT_EQ(pb.rectify(scan, back, nullptr, "pb rectify"), "");
        const std::vector<float> want = bandValues(map), got = bandValues(back);
        const std::vector<Frame> frames = pb.frames();
        int inside = 0;
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 120; x++) {
                double c, l;
                const std::size_t i = std::size_t(y) * 120 + std::size_t(x);
                if (findLine(frames, -300 + 5.0 * x, 300 - 5.0 * y, 0, c, l) && c > 2 && c < 77 && l > 2 &&
                    l < 57) {
                    EXPECT_NEAR(got[i], want[i], 2.5) << x << " " << y;
                    inside++;
                }
            }
        EXPECT_GT(inside, 3000);
    }
}

}  // namespace
