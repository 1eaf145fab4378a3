// rimage gslope: the slope of a normalised DEM. Every 2 x 2 cell of the DEM
// gives the tangent of its steepest slope times a scale, written as one
// pixel of a new image one row and one column smaller; the result records
// its range and mean and is marked as a slope image.
#include <cmath>
#include <limits>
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


Outcome gslope(const std::string &name, int argc, const char *const *argv)
{
    program::Options opt{"-in", "-out", "-scale"};
    if (int unknown = opt.parse(argc, argv))
        return program::unknownParameters(unknown);
    const double scale = opt.real("-scale", 100.0);
    if (!(scale > 0.0)) {
        console::err(msg::kScale);
        return Failed;
    }
    if (!program::requireOptions(opt, {{"-in", msg::kSlopeInputMissing}, {"-out", msg::kSlopeOutputMissing}}))
        return Failed;
    const char *inName = opt.get("-in"), *outName = opt.get("-out");
    if (equalsNoCase(inName, outName)) {
        console::err(msg::kSameFile);
        return Failed;
    }
    program::ImageHandle dem = program::openImage(inName);
    if (!dem) {
        console::err(format(msg::kOpenColonNoSpace, inName));
        return Failed;
    }
    const IMAGEDEF &dd = dem->def;
    if (!isNormalisedDem(dd.imgtype)) {
        console::err(msg::kNotDem);
        return Failed;
    }
    if (dd.rows < 2 || dd.columns < 2) {
        console::err(msg::kSlopeDemSize);
        return Failed;
    }
    const double gx = dd.dx / dd.zscale, gy = dd.dy / dd.zscale;
    if (!std::isfinite(gx) || !std::isfinite(gy) || gx == 0.0 || gy == 0.0) {
        console::err(format(msg::kSlopeSpacing, dd.dx, dd.dy, dd.zscale));
        return Failed;
    }
    // Each slope belongs to the middle of its cell, half a sample right of
    // and below the DEM sample of the same index.
    IMAGEDEF d = program::outputDescription(dd, outName, program::newOutputLayout(dd.imgid), dd.pixel, dd.rows - 1,
                                            dd.columns - 1, 1);
    d.x0 += dd.dx / 2;
    d.y0 -= dd.dy / 2;
    program::OutputImage out;
    if (!out.create(d)) {
        console::err(format(quib::msg::kOpenFailed, outName));
        return Failed;
    }

    const int columns = dd.columns;
    RowWindow window(dem.get(), 0, RowWindow::Shape{0, columns, 1, 0, 0, 0, Border::Replicate, false});
    std::vector<float> slope(std::size_t(columns - 1));
    const CellSlope cell(gx, gy, scale);
    SlopeStats stats;
    program::MeterSteps meter(name);
    for (int r = 1; r < dd.rows; r++) {
        if (program::aborted(name))
            return Failed;
        window.moveTo(r);
        cell.row(window.row(-1), window.row(0), columns, slope.data());
        stats.add(slope.data(), columns - 1);
        ramimg::storeFloatSpan(out.get(), r - 1, 0, columns - 1, 0, slope.data());
        meter.line(r - 1, dd.rows - 1);
    }
    stats.mark(out->def, scale);
    if (!ramimg::rewriteHeader(out.get())) {
        console::err(format(quib::msg::kOpenFailed, outName));
        return Failed;
    }
    meter.done();
    out.keep();
    return Succeeded;
}

}  // namespace

Outcome runGslope(const std::string &name, int argc, const char *const *argv)
{
    return program::failOnAllocation(msg::kMalloc, [&] { return gslope(name, argc, argv); });
}

}  // namespace quib::analysis
