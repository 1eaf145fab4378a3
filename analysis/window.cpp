// Checks and end of a window copied between images.
#include "analysis/window.h"

#include <algorithm>

#include "analysis/messages.h"
#include "analysis/newimage.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"

namespace quib::analysis {

namespace {

// Prints text as an error and returns false, so that a check can end with a single return
// fail(...).
bool fail(const char *text)
{
    console::err(text);
    return false;
}

}  // namespace

// The output description od comes from the opened image when one exists, otherwise from
// program::outputDescription; in both cases the window is then settled against od. The input's own
// description is changed when it is JPEG.
bool windowedOutput(const program::Options &opt, RAMIMG *in, const char *outName, int dx, int dy, int cmp,
                    program::OutputImage &out, IMAGEDEF &od, CopyWindow &w)
{
    const IMAGEDEF &id = in->def;
    // Only a name that already exists is opened. A failed open stops here with the open-failure
    // message.
    if (program::OutputImage::exists(outName) && !out.open(outName)) {
        console::err(format(quib::msg::kOpenFailed, outName));
        return false;
    }
    od = out ? out->def : IMAGEDEF{};
    if (!out) {
        int imgid, pixel;
        if (!newImageKind(opt, id, imgid, pixel))
            return false;
        // Rows and columns are the input's divided by the interval, with at least 1 each. For
        // example, 100 rows with dy 3 give 33 rows, and 2 rows with dy 5 give 1.
        od = program::outputDescription(id, outName, imgid, pixel, std::max(id.rows / dy, 1),
                                        std::max(id.columns / dx, 1), 0);
        // An -nbands given is taken as it is: 0 or less is refused below.
        if (opt.has("-nbands"))
            od.nbands = opt.integer("-nbands", 0);
        // A non-empty result from checkGeometry means the new description is refused. It is
        // reported as an open failure of outName. Opened images skip this check.
        if (!ramimg::checkGeometry(od).empty()) {
            console::err(format(quib::msg::kOpenFailed, outName));
            return false;
        }
    }
    if (id.imgid == IMG_JPEG)
        in->def.block = cmp;
    if (od.imgid == IMG_JPEG)
        od.block = cmp;
    // id is a reference to in->def, so it already carries the JPEG block set above.
    return settleWindow(opt, id, od, dx, dy, w);
}

bool settleWindow(const program::Options &opt, const IMAGEDEF &in, const IMAGEDEF &out, int dx, int dy,
                  CopyWindow &w)
{
    w = CopyWindow{opt.integer("-ic", 0), opt.integer("-ir", 0), opt.integer("-oc", 0), opt.integer("-or", 0),
                   0, 0, dx, dy};
    if (w.ir < 0 || w.ir >= in.rows || w.ic < 0 || w.ic >= in.columns)
        return fail(msg::kInputStart);
    if (w.orow < 0 || w.orow >= out.rows || w.oc < 0 || w.oc >= out.columns)
        return fail(msg::kOutputStart);
    // The products are taken in long long so that a large -r or -c times the interval cannot
    // overflow int. R and C count input rows and columns. For example, out.rows 50, orow 10 and dy
    // 2 give a default of 40 output rows, which is 80 input rows. With in.rows 100 and ir 30 the
    // cut leaves 70, and outRows() is 35.
    long long R = (long long)(opt.has("-r") ? opt.integer("-r", 0) : out.rows - w.orow) * dy;
    long long C = (long long)(opt.has("-c") ? opt.integer("-c", 0) : out.columns - w.oc) * dx;
    C = std::min({C, (long long)(out.columns - w.oc) * dx, (long long)(in.columns - w.ic)});
    R = std::min({R, (long long)(out.rows - w.orow) * dy, (long long)(in.rows - w.ir)});
    // A negative -r or -c leaves an empty window, and the call still returns true.
    w.R = int(std::max(R, 0LL));
    w.C = int(std::max(C, 0LL));
    return true;
}

bool indexBandPairs(const char *text, bool inPalette, int inCount, bool outPalette, int outCount,
                    std::vector<BandPair> &pairs)
{
    pairs.clear();
    // Without a selection, a palette output gets a single pair into its index band. It comes from
    // the input's index band, or from band 0 when the input has no palette.
    if (!text) {
        if (outPalette)
            pairs.push_back({inPalette ? -1 : 0, -1});
        else
            for (int b = 0; b < std::min({inCount, outCount, kMaxBandPairs}); b++)
                pairs.push_back({b, b});
        return true;
    }
    if (!parseBandSelection(text, pairs, 0))
        return fail(msg::kInvalidBandSpecification);
    // Pairs are checked in order and the first failing rule gives the message. An index of -1 is
    // allowed only on a palette side. A palette output fed by a non-palette input takes only its
    // index band, and between two palette images only index-to-index pairs pass.
    for (const BandPair &p : pairs) {
        if (p.in < -1 || p.in >= inCount || p.out < -1 || p.out >= outCount)
            return fail(msg::kBandParams);
        if ((p.in < 0 && !inPalette) || (p.out < 0 && !outPalette))
            return fail(msg::kInvalidIndice);
        if (outPalette && !inPalette && p.out >= 0)
            return fail(msg::kOutputIndexBand);
        if (outPalette && inPalette && (p.in >= 0 || p.out >= 0))
            return fail(msg::kBothIndexBands);
    }
    return true;
}

void copyColourTable(const RAMIMG *in, RAMIMG *out)
{
    // When either image has no colour indices, nothing is copied, but the table is still written
    // to the file.
    const int n = std::min({in->def.nindices, out->def.nindices, 256});
    for (int i = 0; i < n; i++)
        for (int c = 0; c < 3; c++)
            out->def.palette[i][c] = in->def.palette[i][c];
    ramimg::writePaletteToFile(out);
}

void finishCopy(RAMIMG *out, int update, const std::vector<BandPair> &pairs)
{
    if (!update)
        return;
    // Changed lines are flushed before any client is told. Any update other than 0 or 2 behaves as
    // 1.
    ramimg::flush(out);
    std::vector<int> written;
    for (const BandPair &p : pairs)
        written.push_back(std::max(p.out, 0));
    // When resetStatistics returns false, update 2 falls back to the flags of update 1.
    if (update == 2 && ramimg::resetStatistics(out, written))
        quib_updateClient(out, -1, 1);
    else
        quib_updateClient(out, -1, 2);
}

}  // namespace quib::analysis
