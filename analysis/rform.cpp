// rimage rform: an image's layout id, georeference and frame position
// redefined in place, its header rewritten. The pixel bytes stay where they
// are: a band-sequential file of B bands of R rows is the same data as a
// line-interleaved file of B rows of R bands.
#include <algorithm>
#include <string>
#include <utility>

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

bool isShortHeader(int imgid)
{
    return imgid == IMG_E73 || imgid == IMG_E74;
}

// Whether an image of layout from may be described as layout to, and
// whether its rows and bands then trade places.
bool compatible(int from, int to, bool &exchange)
{
    exchange = false;
    if (from == to)
        return true;
    if ((from == IMG_BSQ && to == IMG_BIL) || (from == IMG_BIL && to == IMG_BSQ) ||
        (isShortHeader(from) && to == IMG_E74BSQ) || (from == IMG_E74BSQ && isShortHeader(to))) {
        exchange = true;
        return true;
    }
    return isShortHeader(from) && isShortHeader(to);
}

// Layouts whose header is ours to rewrite in place. The writers of the
// foreign formats lay out a new file; over an existing file of another
// layout they would move its pixels, so those images are not re-formed.
bool rewritable(int imgid)
{
    switch (imgid) {
    case IMG_BSQ:
    case IMG_BIL:
    case IMG_BIP:
    case IMG_BSQD:
    case IMG_BILD:
    case IMG_BIPD:
    case IMG_E73:
    case IMG_E74:
    case IMG_E74BSQ: return true;
    default: return false;
    }
}

}  // namespace

Outcome runRform(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-imgid", "-u", "-x0", "-y0", "-dx", "-dy", "-left", "-top"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kRformInputMissing}}))
        return Failed;
    const char *word = opt.get("-in");
    const int update = opt.integer("-u", 1);
    int status = 0;
    ImageHandle img(quib_openRAMImage(nullptr, word, nullptr, nullptr, &status));
    if (!img && quib_getRAMImageByTag(word))
        img = ImageHandle(quib_openRAMImage(word, nullptr, nullptr, nullptr, &status));
    if (!img) {
        console::err(format(quib::msg::kOpenFailed, word));
        return Failed;
    }
    IMAGEDEF d = img->def;
    d.x0 = opt.real("-x0", d.x0);
    d.y0 = opt.real("-y0", d.y0);
    d.dx = opt.real("-dx", d.dx);
    d.dy = opt.real("-dy", d.dy);
    d.left = std::max(opt.integer("-left", d.left), 0);
    d.top = std::max(opt.integer("-top", d.top), 0);
    if (!(d.dx > 0))
        d.dx = 1.0;
    if (!(d.dy > 0))
        d.dy = 1.0;

    bool exchange = false;
    if (d.imgid == IMG_XBMP || d.imgid == IMG_PPM) {
        console::err(msg::kIncompatibleRedefine);
        return Failed;
    }
    if (const char *w = opt.get("-imgid")) {
        auto to = ramimg::imgidFromName(w);
        if (!to) {
            console::err(msg::kRformInvalidImgid);
            return Failed;
        }
        if (!compatible(d.imgid, *to, exchange)) {
            console::err(msg::kIncompatibleRedefine);
            return Failed;
        }
        d.imgid = *to;
    }
    if (exchange)
        std::swap(d.rows, d.nbands);
    if (img->fd < 0 || !rewritable(d.imgid)) {
        console::err(msg::kHeadUpdateUnsupported);
        return Failed;
    }
    // Changed lines go to the file under the old layout first.
    ramimg::flush(img.get());
    IMAGEDEF header = d;
    if (ramimg::writeHeader(img->fd, false, header) < 0) {
        console::err(msg::kHeadUpdateFailed);
        return Failed;
    }
    const bool bandsChanged = d.nbands != img->def.nbands;
    img->def = d;
    if (exchange)
        ramimg::setupCache(img.get(), ramimg::defaultCacheLines(d.nbands, img->lineBytes));
    if (bandsChanged)
        ramimg::dropStatistics(img.get());
    if (update)
        quib_updateClient(img.get(), -1, 1);
    return Succeeded;
}

}  // namespace quib::analysis
