// rimage draw: a polyline or a filled polygon of one value in one band.
#include <cstdio>
#include <string>
#include <vector>

#include "frame/text.h"
#include "ramimg/image.h"
#include "rimage/messages.h"
#include "rimage/raster.h"
#include "rimage/rimage.h"

namespace quib::rimage {

// Takes imgID, then line or polygon, then a flat coordinate list, then an optional value from 0 to
// 255 (default 0) and an optional 1-based band (default 1).
int cmdDraw(Call &c)
{
    if (c.nargs() < 3 || c.nargs() > 5)
        return tcl::setResult(c.interp, format(msg::kDrawUsage, c.command().c_str(), c.subcommand().c_str()));
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kCantFound + c.str(0));
    std::string graph = c.str(1);
    if (graph != "line" && graph != "polygon")
        return tcl::error(c.interp, msg::kUnknownGraph);
    int n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(c.interp, c.arg(2), &n, &elems) != TCL_OK)
        return TCL_ERROR;
    std::vector<raster::Point> pts;
    // Coordinates are read as x y pairs; a trailing odd coordinate is ignored.
    for (int i = 0; i + 1 < n; i += 2) {
        double x, y;
        if (!tcl::getDouble(c.interp, elems[i], x) || !tcl::getDouble(c.interp, elems[i + 1], y))
            return TCL_ERROR;
        pts.push_back({x, y});
    }
    int value = 0, band = 1;
    if (c.nargs() > 3 && (!tcl::getInt(nullptr, c.arg(3), value) || value < 0 || value > 255))
        return tcl::error(c.interp, format(msg::kInvalidColorValue, c.str(3).c_str()));
    if (c.nargs() > 4 && (!tcl::getInt(nullptr, c.arg(4), band) || band < 1 ||
                          band > img->def.nbands))
        return tcl::error(c.interp, msg::kInvalidBand);
    const float v = float(value);
    const int w = img->def.columns, h = img->def.rows;
    if (graph == "line") {
        // Each plotted point is checked against the image here, so the parts of a line that fall
        // outside it are skipped.
        raster::drawPolyline(pts, w, h, [&](int x, int y) {
            if (x >= 0 && x < w && y >= 0 && y < h)
                ramimg::storeFloatSpan(img, y, x, 1, band - 1, &v);
        });
    } else {
        // One row of the value, as wide as the image, feeds every filled span; each span stores x1
        // - x0 + 1 samples from the start of that row.
        std::vector<float> run(static_cast<std::size_t>(w), v);
        raster::fillPolygon(pts, w, h, [&](int y, int x0, int x1) {
            ramimg::storeFloatSpan(img, y, x0, x1 - x0 + 1, band - 1, run.data());
        });
    }
    // Clients are told of the change for both shapes.
    quib_updateClient(img, -1, 2);
    return TCL_OK;
}

}  // namespace quib::rimage
