// The pushbroom scanner model and its image operations.
#include "sensor/pushbroom.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/imagedef.h"
#include "sensor/messages.h"

namespace quib::sensor {

// The table is built once and kept static, so the pointer into its vector stays valid for later
// calls. It holds the shared settings options, placed at the offset of s, plus -nscanlines with a
// default of 0.
Tk_ConfigSpec *Pushbroom::specs()
{
    static std::vector<Tk_ConfigSpec> table = optionTable(
        offsetof(PushbroomRecord, s), {}, {intOption("-nscanlines", "0", offsetof(PushbroomRecord, nscanlines))});
    return table.data();
}

// Builds the line's matrix from the rotation id and the totals of its angles; when rotationMatrix
// gives no matrix, the line keeps the matrix it had.
void Pushbroom::rebuildLine(int line)
{
    const LineAttitude &a = attitudes[std::size_t(line)];
    if (std::optional<Mat3> r = rotationMatrix(rec.s.rotationid, rec.s.totals(a.ax, a.ay, a.az)))
        matrices[std::size_t(line)] = *r;
}

// Runs after a configure or a create. Changing the line count resets every line to a default
// attitude and the identity matrix, so old per-line data is dropped. Matrices are rebuilt on a
// recount or when the orientation rules change.
void Pushbroom::settle(const PushbroomRecord &before, bool created)
{
    const bool recount = created || rec.nscanlines != before.nscanlines;
    if (recount) {
        attitudes.clear();
        matrices.clear();
        if (rec.nscanlines > 0) {
            try {
                attitudes.assign(std::size_t(rec.nscanlines), LineAttitude{});
                matrices.assign(std::size_t(rec.nscanlines), calc::identity());
            } catch (const std::bad_alloc &) {
                // If allocation fails, both tables are emptied and the count is set to 0, so the
                // record agrees with the empty tables.
                attitudes = {};
                matrices = {};
                rec.nscanlines = 0;
            }
        }
    }
    if (recount || !rec.s.sameOrientationRules(before.s))
        for (int line = 0; line < lines(); line++)
            rebuildLine(line);
}

// The line must already be in range: it is not checked here.
void Pushbroom::setAttitude(int line, const LineAttitude &a)
{
    attitudes[std::size_t(line)] = a;
    rebuildLine(line);
}

// Keeps the given matrix exactly and derives the angles back from it. Each angle is converted to
// degrees and has its offset subtracted, so that totals() adds the offset back. When anglesOf
// fails, the line keeps its old angles but still takes the new matrix.
void Pushbroom::orientLine(int line, const Mat3 &matrix)
{
    matrices[std::size_t(line)] = matrix;
    if (std::optional<Angles> a = anglesOf(rec.s.rotationid, matrix)) {
        LineAttitude &att = attitudes[std::size_t(line)];
        att.ax = a->x / kRadiansPerDegree - rec.s.axoffset;
        att.ay = a->y / kRadiansPerDegree - rec.s.ayoffset;
        att.az = a->z / kRadiansPerDegree - rec.s.azoffset;
    }
}

Frame Pushbroom::frame(int line) const
{
    const LineAttitude &a = attitudes[std::size_t(line)];
    return {rec.s.interior(), matrices[std::size_t(line)], {a.x, a.y, a.z}};
}

std::vector<Frame> Pushbroom::frames() const
{
    std::vector<Frame> out;
    out.reserve(attitudes.size());
    for (int line = 0; line < lines(); line++)
        out.push_back(frame(line));
    return out;
}

namespace {

// Ground points of the first and last column of a line's sensor row.
bool edgePoints(const Frame &fr, double lastColumn, Point &first, Point &last)
{
    // Row 0 is the line's sensor row; the two ends of the swath are column 0 and lastColumn.
    const std::optional<Point> a = imageToMap(fr, 0, 0), b = imageToMap(fr, lastColumn, 0);
    if (!a || !b)
        return false;
    first = *a;
    last = *b;
    return true;
}

double distance(const Point &a, const Point &b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Ground points of scanner rows: row L is line L's sensor row.
Ground lineGround(std::vector<Frame> frames)
{
    return [frames = std::move(frames)](int row, int c0, int n, double *x, double *y, std::uint8_t *ok) {
        groundRow(frames[std::size_t(row)], 0, c0, n, x, y, ok);
    };
}

}  // namespace

// Returns no box when any line's edge ray misses the datum plane; with zero lines the loop never
// runs and the default Box is returned.
std::optional<Box> Pushbroom::footprint() const
{
    const double last = rec.s.lastColumn();
    Box box;
    for (int line = 0; line < lines(); line++) {
        Point a, b;
        if (!edgePoints(frame(line), last, a, b))
            return std::nullopt;
        box.add(a, line == 0);
        box.add(b, false);
    }
    return box;
}

// across is the mean ground width per pixel spacing, and along is the mean step of both edge
// points between neighbouring lines. Example: 3 lines, c = 99, each 198 wide, edges stepping 5
// each time gives across = 594 / 297 = 2 and along = 20 / 4 = 5.
Failure Pushbroom::gridSize(GridSize &out) const
{
    const int n = lines();
    if (n < 2)
        return msg::kTwoLines;
    // Columns 0 and C are C pixel spacings apart.
    const double c = rec.s.lastColumn();
    if (!(c >= 1))
        return msg::kNoSwathWidth;
    double across = 0, along = 0;
    Point prevFirst, prevLast;
    for (int line = 0; line < n; line++) {
        Point first, last;
        if (!edgePoints(frame(line), c, first, last))
            return msg::kFootprintUnbounded;
        across += distance(first, last);
        if (line > 0)
            along += distance(first, prevFirst) + distance(last, prevLast);
        prevFirst = first;
        prevLast = last;
    }
    out.across = across / (c * n);
    out.along = along / (2.0 * (n - 1));
    return {};
}

std::string Pushbroom::acquisitionRecord() const
{
    const Settings &s = rec.s;
    return format(msg::kPushbroomRecord, s.lat, s.lon, ramimg::mapidName(s.mapid).c_str(), wholeNumber(s.xc),
                  wholeNumber(s.yc), s.f, s.dx, s.dy, s.axoffset, s.ayoffset, s.azoffset);
}

// Finds the line whose sensor row passes through the point by bisection over the lines, using the
// signed row value of the point as seen by each line. The search keeps a sign change between a and
// b if there is one; otherwise it moves toward a smaller |row| and stops when neither end
// improves.
bool findLine(const std::vector<Frame> &frames, double x, double y, double z, double &column, double &line)
{
    // Row values are distances in pixel rows from each line's sensor row.
    auto seen = [&](int l, Point &p) {
        const std::optional<Point> q = mapToImage(frames[std::size_t(l)], x, y, z);
        if (q)
            p = *q;
        return bool(q);
    };
    int a = 0, b = int(frames.size()) - 1;
    Point pa, pb, pm;
    // Fails with fewer than two frames, or when either end line cannot see the point.
    if (b < 1 || !seen(a, pa) || !seen(b, pb))
        return false;
    while (b - a > 1) {
        const int m = (a + b) / 2;
        if (!seen(m, pm))
            return false;
        // A negative product means the zero lies between a and m.
        if (pa.y * pm.y < 0) {
            b = m;
            pb = pm;
        } else if (pb.y * pm.y < 0) {
            a = m;
            pa = pm;
        } else if (std::fabs(pm.y) < std::fabs(pa.y)) {
            a = m;
            pa = pm;
        } else if (std::fabs(pm.y) < std::fabs(pb.y)) {
            b = m;
            pb = pm;
        } else {
            break;
        }
    }
    // Takes the end nearer the zero, b on a tie. Example: a = 4 with row 2 and b = 5 with row -1
    // gives line = 5 + (-1)/3 ≈ 4.67; equal rows at both ends make the result non-finite, so the
    // call fails.
    const bool takeB = std::fabs(pa.y) >= std::fabs(pb.y);
    const Point &p = takeB ? pb : pa;
    column = p.x;
    // The zero of the row value, interpolated linearly between the lines
    // around it: right whichever way the rows run along the track.
    line = (takeB ? b : a) + (b - a) * p.y / (pa.y - pb.y);
    return std::isfinite(line);
}

// With no lines this succeeds without writing anything. Only min(destination rows, lines) rows are
// filled, and the record is written only when the fill succeeds.
Failure Pushbroom::acquire(RAMIMG *map, RAMIMG *dst, const std::string &name) const
{
    const Settings &s = rec.s;
    if (lines() < 1)
        return {};
    Progress progress(msg::kPushbroomAcquire, name, dst, s.update != 0);
    Failure why = acquireFromMap(map, dst, std::min(dst->def.rows, lines()), s.resamplemode != 0,
                                 lineGround(frames()), progress);
    if (why.empty())
        describe(dst, acquisitionRecord());
    return why;
}

Failure Pushbroom::rectify(RAMIMG *src, RAMIMG *dst, RAMIMG *dem, const std::string &name) const
{
    const Settings &s = rec.s;
    if (lines() < 2)
        return msg::kTwoLines;
    Progress progress(s.resamplemode != 0 ? msg::kPushbroomBilinear : msg::kPushbroomNearest, name, dst,
                      s.update != 0);
    // Points must land within the source's columns and rows, or the map pixel is left at 0.
    const double lastColumn = src->def.columns - 1, lastRow = src->def.rows - 1;
    // Without a swath box (it reaches the horizon) every map pixel is tried.
    return rectifyOnMap(
        src, dst, dem, footprint(), s.resamplemode != 0,
        [fr = frames(), lastColumn, lastRow](double x, double y, double z, double &col, double &line) {
            return findLine(fr, x, y, z, col, line) && col >= 0 && col <= lastColumn && line >= 0 &&
                   line <= lastRow;
        },
        progress);
}

// Advanced mode needs two lines and a grid size. The radius is the diagonal of one ground cell
// scaled by neighborhood, with fabs so a negative factor still gives a positive radius: across 3
// and along 4 with neighborhood 1.5 gives 7.5.
Failure Pushbroom::normalize(RAMIMG *src, RAMIMG *dst, const std::string &name) const
{
    const Settings &s = rec.s;
    const bool advanced = s.resamplemode != 0;
    Normalize job;
    if (advanced) {
        if (lines() < 2) {
            console::err(msg::kAdvancedTwoLines);
            return {};
        }
        GridSize g;
        if (Failure why = gridSize(g); !why.empty())
            return why;
        job.radius = std::fabs(std::hypot(g.across, g.along) * s.neighborhood);
    } else if (lines() < 1) {
        return {};
    }
    Progress progress(advanced ? msg::kPushbroomAdvanced : msg::kPushbroomNormalize, name, dst, s.update != 0);
    job.src = src;
    job.dst = dst;
    job.bands = sharedBands(src, dst);
    // Rows beyond either the source image or the line count are not painted.
    job.rows = std::min(src->def.rows, lines());
    job.fill = s.fillfactor;
    job.advanced = advanced;
    job.ground = lineGround(frames());
    return sensor::normalize(job, progress);
}

}  // namespace quib::sensor
