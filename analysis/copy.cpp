// rimage copy and rimage crop: a window of rows, columns and bands of one
// image copied into another (made from the first when missing), with row
// and column intervals, a new sample type, layout or band count for a new
// output, and the colour tables of palette images.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/newimage.h"
#include "analysis/programs.h"
#include "analysis/transport.h"
#include "analysis/window.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/bands.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

// The headerless twin of a native layout, for outputs made as plain dumps.
int headerlessTwin(int imgid)
{
    switch (imgid) {
    case IMG_BSQ: return IMG_BSQD;
    case IMG_BIL: return IMG_BILD;
    case IMG_BIP: return IMG_BIPD;
    default: return imgid;
    }
}

// Copies the window row by row; the user may stop it between rows, which
// keeps the rows written so far.
template <class T>
void copyWindow(RAMIMG *in, RAMIMG *out, const CopyWindow &w, const std::vector<BandPair> &pairs)
{
    const bool palette = in->def.nindices >= 1;
    const int kept = (w.C + w.dx - 1) / w.dx;
    std::vector<T> buf(std::size_t(w.C));
    MeterSteps meter("crop");
    for (int r = 0, k = 0; r < w.R; r += w.dy, k++) {
        if (aborted(msg::kCropName))
            break;
        for (const BandPair &p : pairs) {
            readSpan(in, w.ir + r, w.ic, w.C, p.in, buf.data(), palette);
            if (w.dx > 1)
                for (int i = 1; i < kept; i++)
                    buf[std::size_t(i)] = buf[std::size_t(i) * std::size_t(w.dx)];
            storeSpan(out, w.orow + k, w.oc, kept, std::max(p.out, 0), buf.data());
        }
        meter.line(r, w.R);
    }
    meter.done();
}

Outcome copy(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-ic", "-ir", "-oc", "-or", "-r", "-c", "-b", "-cmp", "-u", "-ind",
                "-imgid", "-pixel", "-nbands", "-dx", "-dy", "-dump"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    const int dump = opt.integer("-dump", 0), dx = opt.integer("-dx", 1), dy = opt.integer("-dy", 1);
    const int cmp = opt.integer("-cmp", 90), update = opt.integer("-u", 1);
    const bool copyIndices = opt.has("-ind") && equalsNoCase(opt.get("-ind"), "Y");
    if (update < 0 || update > 2) {
        console::err(msg::kUpdateFlag);
        return Failed;
    }
    if (dx < 1 || dy < 1) {
        console::err(msg::kBadInterval);
        return Failed;
    }
    if (!requireOptions(opt, {{"-in", msg::kMissingInputFile}, {"-out", msg::kMissingOutputFile}}))
        return Failed;
    const char *outName = opt.get("-out");
    ImageHandle in = openReported(opt.get("-in"));
    if (!in)
        return Failed;
    const IMAGEDEF &id = in->def;

    OutputImage out;
    IMAGEDEF od;
    CopyWindow w;
    if (!windowedOutput(opt, in.get(), outName, dx, dy, cmp, out, od, w))
        return Failed;

    const bool inPalette = id.nindices >= 1, outPalette = od.nindices >= 1;
    std::vector<BandPair> pairs;
    if (!indexBandPairs(opt.get("-b"), inPalette, inPalette ? 3 : id.nbands, outPalette, outPalette ? 3 : od.nbands,
                   pairs))
        return Failed;

    if (!out) {
        // The new image describes the window: its column j is input column
        // ic + (j - oc) * dx, its row i input row ir + (i - or) * dy.
        od.x0 = id.x0 + (w.ic - double(w.oc) * dx) * id.dx;
        od.y0 = id.y0 - (w.ir - double(w.orow) * dy) * id.dy;
        od.dx = id.dx * dx;
        od.dy = id.dy * dy;
        // A dump is the plain data without a header: made as the headerless
        // twin of its layout, then described by the layout asked for.
        const int asked = od.imgid;
        if (dump)
            od.imgid = headerlessTwin(od.imgid);
        if (!out.create(od)) {
            console::err(format(quib::msg::kOpenFailed, outName));
            return Failed;
        }
        out->def.imgid = asked;
    } else if (od.imgid == IMG_JPEG) {
        out->def.block = cmp;
    }

    if (inPalette && outPalette && copyIndices)
        copyColourTable(in.get(), out.get());
    // A copy stopped by the user keeps the rows written and succeeds.
    withTransport(in.get(), [&](auto tag) { copyWindow<typename decltype(tag)::type>(in.get(), out.get(), w, pairs); });
    in.reset();
    finishCopy(out.get(), update, pairs);
    out.keep();
    return Succeeded;
}

}  // namespace

Outcome runCopy(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kCopyNoMemory, [&] { return copy(name, argc, argv); });
}

}  // namespace quib::analysis
