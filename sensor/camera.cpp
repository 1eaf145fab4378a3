// The frame camera model and its image operations.
#include "sensor/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/text.h"
#include "ramimg/imagedef.h"
#include "sensor/messages.h"

namespace quib::sensor {

Tk_ConfigSpec *Camera::specs()
{
    // Built once on the first call; the shared settings sit at the offset of s, and the height
    // defaults to 1000.
    static std::vector<Tk_ConfigSpec> table = optionTable(
        offsetof(CameraRecord, s),
        {
            doubleOption("-ax", "0.0", offsetof(CameraRecord, ax)),
            doubleOption("-ay", "0.0", offsetof(CameraRecord, ay)),
            doubleOption("-az", "0.0", offsetof(CameraRecord, az)),
            doubleOption("-x", "0.0", offsetof(CameraRecord, x)),
            doubleOption("-y", "0.0", offsetof(CameraRecord, y)),
            doubleOption("-z", "1000.0", offsetof(CameraRecord, z)),
        },
        {});
    return table.data();
}

void Camera::rebuild()
{
    // If no matrix comes out of the angles and rotation id, m keeps its previous value.
    if (std::optional<Mat3> r = rotationMatrix(rec.s.rotationid, rec.s.totals(rec.ax, rec.ay, rec.az)))
        m = *r;
}

void Camera::settle(const CameraRecord &before, bool created)
{
    // Only angles or orientation rules affect m; position changes need no rebuild.
    if (created || rec.ax != before.ax || rec.ay != before.ay || rec.az != before.az ||
        !rec.s.sameOrientationRules(before.s))
        rebuild();
}

void Camera::orient(const Mat3 &matrix)
{
    m = matrix;
    // The angles are recovered from m, divided by kRadiansPerDegree and reduced by the offsets; if
    // none can be found, m is still set but the angles keep their old values.
    if (std::optional<Angles> a = anglesOf(rec.s.rotationid, m)) {
        rec.ax = a->x / kRadiansPerDegree - rec.s.axoffset;
        rec.ay = a->y / kRadiansPerDegree - rec.s.ayoffset;
        rec.az = a->z / kRadiansPerDegree - rec.s.azoffset;
    }
}

Frame Camera::frame() const
{
    return {rec.s.interior(), m, {rec.x, rec.y, rec.z}};
}

std::optional<Box> Camera::footprint() const
{
    const Frame fr = frame();
    // The extreme pixel positions of the first and last column and row give the four corners.
    const double c = rec.s.lastColumn(), r = rec.s.lastRow();
    const Point corners[] = {{0, 0}, {c, 0}, {0, r}, {c, r}};
    Box box;
    for (const Point &corner : corners) {
        const std::optional<Point> p = imageToMap(fr, corner.x, corner.y);
        // One corner without a ground point leaves no footprint at all.
        if (!p)
            return std::nullopt;
        // The first corner starts the box; the others widen it.
        box.add(*p, &corner == corners);
    }
    return box;
}

std::string Camera::acquisitionRecord() const
{
    const Settings &s = rec.s;
    return format(msg::kCameraRecord, s.lat, s.lon, ramimg::mapidName(s.mapid).c_str(), rec.x, rec.y, rec.z,
                  wholeNumber(s.xc), wholeNumber(s.yc), s.f, s.dx, s.dy, rec.ax, rec.ay, rec.az, s.axoffset, s.ayoffset,
                  s.azoffset);
}

namespace {

// Ground points of the pixels of one frame.
Ground frameGround(const Frame &fr)
{
    return [fr](int row, int c0, int n, double *x, double *y, std::uint8_t *ok) {
        groundRow(fr, row, c0, n, x, y, ok);
    };
}

}  // namespace

Failure Camera::acquire(RAMIMG *map, RAMIMG *dst, RAMIMG *dem, const std::string &name) const
{
    const Settings &s = rec.s;
    if (dem) {
        // Height data has to share the map's grid.
        if (!sameGrid(dem->def, map->def))
            return msg::kDemSource;
        Progress progress(msg::kCameraTakeImage, name, dst, s.update != 0);
        return takeImage(map, dem, dst, sharedBands(map, dst), s.fillfactor, frame(), progress);
    }
    Progress progress(msg::kCameraAcquire, name, dst, s.update != 0);
    Failure why = acquireFromMap(map, dst, dst->def.rows, s.resamplemode != 0, frameGround(frame()), progress);
    // The acquisition record is written only when acquiring succeeded.
    if (why.empty())
        describe(dst, acquisitionRecord());
    return why;
}

Failure Camera::rectify(RAMIMG *src, RAMIMG *dst, RAMIMG *dem, const std::string &name) const
{
    const Settings &s = rec.s;
    Progress progress(msg::kCameraRectify, name, dst, s.update != 0);
    const Frame fr = frame();
    const int columns = src->def.columns, rows = src->def.rows;
    // Without a footprint (it reaches the horizon) every map pixel is tried.
    return rectifyOnMap(
        src, dst, dem, footprint(), s.resamplemode != 0,
        [fr, columns, rows](double x, double y, double z, double &col, double &row) {
            const std::optional<Point> p = mapToImage(fr, x, y, z);
            // A point outside [0, columns) × [0, rows) of the source, or with no image position,
            // is skipped.
            if (!p || !(p->x >= 0 && p->x < columns && p->y >= 0 && p->y < rows))
                return false;
            col = p->x;
            row = p->y;
            return true;
        },
        progress);
}

Failure Camera::normalize(RAMIMG *src, RAMIMG *dst, const std::string &name) const
{
    const Settings &s = rec.s;
    const bool advanced = s.resamplemode != 0;
    Progress progress(advanced ? msg::kCameraAdvanced : msg::kCameraNormalize, name, dst, s.update != 0);
    Normalize job;
    job.src = src;
    job.dst = dst;
    job.bands = sharedBands(src, dst);
    job.rows = src->def.rows;
    job.fill = s.fillfactor;
    job.advanced = advanced;
    // The nadir ground sample distance sets the reach of the neighbours.
    job.radius = std::fabs(std::hypot(s.dx * rec.z / s.f, s.dy * rec.z / s.f) * s.neighborhood);
    job.ground = frameGround(frame());
    return sensor::normalize(job, progress);
}

}  // namespace quib::sensor
