// rimage gdem: terrain shading. Each 2 x 2 cell of a DEM gives the surface
// gradient (p, q); relief shading, slope sine and slope tangent follow from
// it for a light and a view direction, optionally averaged onto the DEM's
// own samples and used to calibrate an image for the illumination.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "analysis/rowwindow.h"
#include "analysis/slope.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "rimage/messages.h"

namespace quib::analysis {

namespace {

using program::Failed;
using program::Succeeded;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

enum class Operation { Lambert, Sine, Tang, Norm, Specular, Highlight };

struct Vec {
    double x, y, z;
};

Vec direction(double azimuth, double vertical)
{
    return {std::cos(vertical) * std::sin(azimuth), std::cos(vertical) * std::cos(azimuth), std::sin(vertical)};
}

Vec normalised(Vec v)
{
    double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0 ? Vec{v.x / n, v.y / n, v.z / n} : Vec{0, 0, 1};
}

// "LAMBERT", "SINE", "TANG", "NORM", "SL", "HL" or "HLE" followed by the
// relief's exaggeration.
bool parseOperation(const char *word, Operation &op, double &exaggeration)
{
    exaggeration = 1.0;
    static const struct {
        const char *name;
        Operation op;
    } kNames[] = {{"LAMBERT", Operation::Lambert}, {"SINE", Operation::Sine}, {"TANG", Operation::Tang},
                  {"NORM", Operation::Norm},       {"SL", Operation::Specular}, {"HL", Operation::Highlight}};
    for (const auto &n : kNames)
        if (std::strcmp(word, n.name) == 0) {
            op = n.op;
            return true;
        }
    if (std::strncmp(word, "HLE", 3) != 0 || !word[3])
        return false;
    char *end = nullptr;
    exaggeration = std::strtod(word + 3, &end);
    op = Operation::Highlight;
    return *end == '\0' && std::isfinite(exaggeration);
}

// Where the viewer is: a direction, or with a focal point the direction
// from each cell to that point (one point, or with multi-central
// projection one above every row).
struct View {
    Vec fixed{0, 0, 1};
    bool perspective = false;
    bool multiCentral = false;
    double height = 0, xc = 0, yc = 0;
};

struct Shading {
    Operation op = Operation::Lambert;
    float scale = 255;
    double kx = 0, ky = 0;  // from sample differences to the gradient
    Vec light{0, 0, 1};
    View view;
    double zscale = 1, dx = 1, dy = 1;
    double power = 1, offset = 0, gain = 0.5;

    // The value of a cell of gradient (p, q) seen along v.
    double value(double p, double q, const Vec &v) const
    {
        const double n2 = p * p + q * q + 1;
        switch (op) {
        case Operation::Sine: return scale * std::sqrt((n2 - 1) / n2);
        case Operation::Tang: return scale * std::sqrt(p * p + q * q);
        case Operation::Norm: return scale * (light.z - p * light.x - q * light.y) / std::sqrt(n2);
        default: break;
        }
        const double nl = (light.z - p * light.x - q * light.y) / std::sqrt(n2);
        const double nv = (v.z - p * v.x - q * v.y) / std::sqrt(n2);
        const double diffuse = nl * nv;
        if (op == Operation::Lambert)
            return scale * diffuse;
        // The light mirrored in the surface, seen along v: r.v = 2 (n.l)(n.v) - l.v.
        const double lv = light.x * v.x + light.y * v.y + light.z * v.z;
        const double mirror = nl > 0 ? 2 * diffuse - lv : 0.0;
        const double specular = mirror > 0 ? std::pow(mirror, power) : 0.0;
        const double lit = offset + gain * specular;
        return scale * (op == Operation::Specular ? lit : diffuse + lit);
    }

    // The value of flat ground seen along the fixed view.
    double flat() const { return value(0, 0, view.fixed); }

    // Cell values between DEM rows a (above) and b of n samples, for the
    // cells of columns j - 1 and j (j >= 1) at out[j]; out[0] repeats
    // out[1]. row is the index of b.
    void cells(const float *__restrict a, const float *__restrict b, int n, int row, float *__restrict out) const
    {
        const float fx = float(kx), fy = float(ky);
        if (!view.perspective && (op == Operation::Lambert || op == Operation::Sine || op == Operation::Tang)) {
            // The common cases as plain loops over the row.
            const float s = scale;
            if (op == Operation::Lambert) {
                const float lx = float(light.x), ly = float(light.y), lz = float(light.z);
                const float vx = float(view.fixed.x), vy = float(view.fixed.y), vz = float(view.fixed.z);
                for (int j = 1; j < n; j++) {
                    const float p = (a[j - 1] - a[j] + b[j - 1] - b[j]) * fx;
                    const float q = (a[j - 1] + a[j] - b[j - 1] - b[j]) * fy;
                    out[j] = s * (p * lx + q * ly - lz) * (p * vx + q * vy - vz) / (p * p + q * q + 1);
                }
            } else if (op == Operation::Sine) {
                for (int j = 1; j < n; j++) {
                    const float p = (a[j - 1] - a[j] + b[j - 1] - b[j]) * fx;
                    const float q = (a[j - 1] + a[j] - b[j - 1] - b[j]) * fy;
                    // sqrt(1 - 1 / (g + 1)) without the cancellation of
                    // gentle slopes.
                    const float g = p * p + q * q;
                    out[j] = s * std::sqrt(g / (g + 1));
                }
            } else {
                for (int j = 1; j < n; j++) {
                    const float p = (a[j - 1] - a[j] + b[j - 1] - b[j]) * fx;
                    const float q = (a[j - 1] + a[j] - b[j - 1] - b[j]) * fy;
                    out[j] = s * std::sqrt(p * p + q * q);
                }
            }
        } else {
            for (int j = 1; j < n; j++) {
                const double p = double(a[j - 1] - a[j] + b[j - 1] - b[j]) * kx;
                const double q = double(a[j - 1] + a[j] - b[j - 1] - b[j]) * ky;
                Vec v = view.fixed;
                if (view.perspective) {
                    // From the middle of the cell to the focal point.
                    const double z = zscale * (double(a[j - 1]) + a[j] + b[j - 1] + b[j]) / 4;
                    const double x = j - 0.5, y = row - 0.5;
                    v = normalised({(view.xc - x) * dx, view.multiCentral ? 0.0 : (y - view.yc) * dy,
                                    view.height - z});
                }
                out[j] = float(value(p, q, v));
            }
        }
        out[0] = n > 1 ? out[1] : 0.0f;
    }
};

// The mean of two rows of cell values, each output sample between the
// cells around it: the first and last take the nearest column of cells.
void averageRows(const float *__restrict a, const float *__restrict b, int n, float *__restrict out)
{
    if (n == 1) {
        out[0] = (a[0] + b[0]) / 2;
        return;
    }
    out[0] = (a[0] + b[0]) / 2;
    for (int j = 1; j < n - 1; j++)
        out[j] = (a[j] + b[j] + a[j + 1] + b[j + 1]) / 4;
    out[n - 1] = (a[n - 1] + b[n - 1]) / 2;
}

// The image to calibrate, its output and the bands between them.
struct Calibration {
    program::ImageHandle image;
    program::OutputImage output;
    std::vector<int> bands;
    double feedback = -0.5;
    double flat = 1;

    // v (1 + FB (shade - flat) / flat): with FB -1 the first-order
    // correction of the illumination, brighter slopes pulled down and
    // shaded ones lifted.
    void row(int r, const float *shade, int n, std::vector<float> &buf) const
    {
        for (int band : bands) {
            ramimg::readFloatSpan(image.get(), r, 0, n, band, buf.data(), false);
            for (int j = 0; j < n; j++)
                buf[std::size_t(j)] *= float(1 + feedback * (shade[j] - flat) / flat);
            ramimg::storeFloatSpan(output.get(), r, 0, n, band, buf.data());
        }
    }
};

Outcome gdem(const std::string &name, int argc, const char *const *argv)
{
    program::Options opt{"-dem", "-shade", "-dx", "-dy", "-zs", "-u",  "-s",    "-avg",  "-op",
                         "-az",  "-va",    "-vaz", "-vva", "-h", "-xc", "-yc", "-p",   "-off",
                         "-g",   "-img",   "-calib", "-cb", "-fb", "-m"};
    if (int unknown = opt.parse(argc, argv))
        return program::unknownParameters(unknown);
    if (!program::requireOptions(opt, {{"-dem", msg::kDemMissing}}))
        return Failed;
    const bool calibrate = opt.has("-img") || opt.has("-calib");
    if ((!opt.has("-shade") && !calibrate) || (calibrate && !(opt.has("-img") && opt.has("-calib")))) {
        console::err(msg::kShadeMissing);
        return Failed;
    }
    Shading sh;
    double exaggeration = 1;
    if (!parseOperation(opt.get("-op") ? opt.get("-op") : "LAMBERT", sh.op, exaggeration)) {
        console::err(msg::kUnknownOperation);
        return Failed;
    }
    sh.power = opt.real("-p", 1.0);
    if (!(sh.power >= 0) || !std::isfinite(sh.power)) {
        console::err(msg::kSpecularPower);
        return Failed;
    }

    program::ImageHandle dem = program::openImage(opt.get("-dem"));
    if (!dem) {
        console::err(format(quib::msg::kOpenFailed, opt.get("-dem")));
        return Failed;
    }
    const IMAGEDEF &dd = dem->def;
    if (dd.nindices >= 1) {
        console::err(msg::kIndexUnsupported);
        return Failed;
    }
    if (dd.columns < 2) {
        console::err(msg::kDemSize);
        return Failed;
    }
    sh.dx = opt.real("-dx", std::fabs(dd.dx));
    sh.dy = opt.real("-dy", std::fabs(dd.dy));
    if (!(sh.dx > 0) || !(sh.dy > 0) || !std::isfinite(sh.dx) || !std::isfinite(sh.dy)) {
        console::err(format(msg::kPixelSize, sh.dx, sh.dy));
        return Failed;
    }
    sh.zscale = opt.real("-zs", isNormalisedDem(dd.imgtype) ? dd.zscale : 1.0);
    if (!std::isfinite(sh.zscale)) {
        console::err(format(msg::kZScale, sh.zscale));
        return Failed;
    }
    // The sums of two sample differences over a cell, to the gradient.
    sh.kx = -sh.zscale * exaggeration / (2 * sh.dx);
    sh.ky = sh.zscale * exaggeration / (2 * sh.dy);
    sh.scale = float(opt.real("-s", 255.0));
    const double az = opt.real("-az", 135.0), va = opt.real("-va", 45.0);
    const double vaz = opt.real("-vaz", az), vva = opt.real("-vva", 90.0);
    sh.light = direction(az * kDegree, va * kDegree);
    sh.view.fixed = direction(vaz * kDegree, vva * kDegree);
    if (opt.has("-h")) {
        sh.view.perspective = true;
        sh.view.height = opt.real("-h", 0.0);
        sh.view.xc = opt.real("-xc", (dd.columns - 1) / 2.0);
        sh.view.yc = opt.real("-yc", (dd.rows - 1) / 2.0);
        sh.view.multiCentral = opt.integer("-m", 0) != 0;
    }
    sh.offset = opt.real("-off", 0.0);
    sh.gain = opt.real("-g", 0.5);
    const bool average = opt.integer("-avg", 1) != 0;

    program::OutputImage shade;
    if (opt.has("-shade")) {
        const bool slope = sh.op == Operation::Sine || sh.op == Operation::Tang;
        IMAGEDEF d = program::outputDescription(dd, opt.get("-shade"), program::newOutputLayout(dd.imgid),
                                                slope ? PIXEL_FLOAT : PIXEL_BYTE, 0, 0, 1);
        d.imgtype = 0;
        d.z0 = d.zmin = d.zmax = 0;
        d.zscale = 1;
        if (!shade.openOrCreate(opt.get("-shade"), d)) {
            console::err(format(quib::msg::kOpenFailed, opt.get("-shade")));
            return Failed;
        }
        if (shade.get() == dem.get()) {
            console::err(msg::kDemSameAsShade);
            return Failed;
        }
        if (shade->def.rows != dd.rows || shade->def.columns != dd.columns) {
            console::err(msg::kShadeSize);
            return Failed;
        }
    }
    Calibration calib;
    if (calibrate) {
        calib.image = program::openImage(opt.get("-img"));
        if (!calib.image) {
            console::err(format(quib::msg::kOpenFailed, opt.get("-img")));
            return Failed;
        }
        const IMAGEDEF &cd = calib.image->def;
        if (cd.nindices >= 1) {
            console::err(msg::kIndexCalibrated);
            return Failed;
        }
        if (cd.rows != dd.rows || cd.columns != dd.columns) {
            console::err(msg::kCalibSize);
            return Failed;
        }
        IMAGEDEF d = program::outputDescription(cd, opt.get("-calib"), program::newOutputLayout(cd.imgid), cd.pixel);
        if (!calib.output.openOrCreate(opt.get("-calib"), d)) {
            console::err(format(quib::msg::kOpenFailed, opt.get("-calib")));
            return Failed;
        }
        const IMAGEDEF &od = calib.output->def;
        if (calib.output.get() == dem.get()) {
            console::err(msg::kDemSameAsShade);
            return Failed;
        }
        if (od.rows != dd.rows || od.columns != dd.columns) {
            console::err(msg::kCalibSize);
            return Failed;
        }
        const int common = std::min(cd.nbands, od.nbands);
        if (opt.has("-cb")) {
            const int cb = opt.integer("-cb", 0);
            if (cb < 1 || cb > common) {
                console::err(msg::kCalibBand);
                return Failed;
            }
            calib.bands.push_back(cb - 1);
        } else {
            for (int b = 0; b < common; b++)
                calib.bands.push_back(b);
        }
        calib.feedback = opt.real("-fb", -0.5);
        calib.flat = sh.flat();
        if (!(calib.flat > 0)) {
            console::err(msg::kCalibOperation);
            return Failed;
        }
    }

    const int rows = dd.rows, columns = dd.columns;
    const std::size_t n = std::size_t(columns);
    RowWindow window(dem.get(), 0, RowWindow::Shape{0, columns, 1, 0, 0, 0, Border::Replicate, false});
    std::vector<float> previous(n), current(n), written(n), buf(n);
    const bool slopeImage = shade && vva == 90.0 && (sh.op == Operation::Sine || sh.op == Operation::Tang);
    SlopeStats stats;
    program::MeterSteps meter(name);
    // Cell row k lies between DEM rows k - 1 and k; above the first and
    // below the last row the edge row repeats. With averaging, output row
    // r is the mean of cell rows r and r + 1, the cells around it.
    const int cellRows = average ? rows + 1 : rows;
    for (int k = 0; k < cellRows; k++) {
        if (program::aborted(name))
            return Failed;
        window.moveTo(k);
        sh.cells(window.row(-1), window.row(0), columns, k, current.data());
        int r = k;
        if (average) {
            std::swap(previous, current);
            if (k == 0)
                continue;
            r = k - 1;
            averageRows(current.data(), previous.data(), columns, written.data());
        } else {
            written.swap(current);
        }
        if (shade)
            ramimg::storeFloatSpan(shade.get(), r, 0, columns, 0, written.data());
        if (slopeImage)
            stats.add(written.data(), columns);
        if (calibrate)
            calib.row(r, written.data(), columns, buf);
        meter.line(r, rows);
    }
    if (slopeImage) {
        stats.mark(shade->def, sh.scale);
        if (!ramimg::rewriteHeader(shade.get())) {
            console::err(format(quib::msg::kOpenFailed, opt.get("-shade")));
            return Failed;
        }
    }
    if (opt.integer("-u", 0)) {
        if (shade)
            quib_updateClient(shade.get(), -1, 2);
        if (calibrate)
            quib_updateClient(calib.output.get(), -1, 2);
    }
    meter.done();
    shade.keep();
    calib.output.keep();
    return Succeeded;
}

}  // namespace

Outcome runGdem(const std::string &name, int argc, const char *const *argv)
{
    return program::failOnAllocation(msg::kGmemAlloc, [&] { return gdem(name, argc, argv); });
}

}  // namespace quib::analysis
