// Bound images: `rimage bind` makes a command for one image that reads and
// writes its pixels and applies per-pixel operations to a rectangle of its
// bands, optionally combined with a second image.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/subcmd.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "ramimg/options.h"
#include "rimage/messages.h"
#include "rimage/pixelops.h"
#include "rimage/program.h"
#include "rimage/rimage.h"

namespace quib::rimage {

namespace {

// Destination pixels start at desx,desy and are read from srcx,srcy of the source; both rectangles
// share width and height, and all values are zero-based and nonnegative.
struct Roi {
    int desx = 0, desy = 0, srcx = 0, srcy = 0, width = 0, height = 0;
};

// maxDest is the largest destination index among the pairs; imageChanged compares it with the band
// count to see whether a pair has left the image.
struct BandPairs {
    std::vector<std::pair<int, int>> pairs;  // destination, source; zero-based
    int maxDest = 0;
};

// One binding, owned by the Tcl command cmdBind creates and freed by unbind. Its client is
// registered with the image so that imageChanged runs when the image's layout changes.
struct BoundImage {
    std::string name;
    RAMIMG *img = nullptr;
    RamImgClient client{};
    Roi roi;
    BandPairs bands;
};

// Each binding takes the next id from here, starting at 0x10000.
int nextClientId = 0x10000;

Roi wholeImage(const RAMIMG *img)
{
    return {0, 0, 0, 0, img->def.columns, img->def.rows};
}

// Pairs every band with itself; an image without bands gives no pairs and maxDest -1.
BandPairs everyBand(const RAMIMG *img)
{
    BandPairs b;
    for (int i = 0; i < img->def.nbands; i++)
        b.pairs.push_back({i, i});
    b.maxDest = img->def.nbands - 1;
    return b;
}

// Needs exactly six nonnegative integers, and the destination rectangle must fit the image; out
// keeps its old value on any failure.
bool parseRoi(Tcl_Interp *interp, Tcl_Obj *obj, const RAMIMG *img, Roi &out)
{
    int n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, obj, &n, &elems) != TCL_OK || n != 6)
        return false;
    int v[6];
    for (int i = 0; i < 6; i++)
        if (!tcl::getInt(nullptr, elems[i], v[i]) || v[i] < 0)
            return false;
    Roi r{v[0], v[1], v[2], v[3], v[4], v[5]};
    // Source positions are bounded by the source image only when an
    // operation names one; here they must at least stay within int.
    if (r.width < 1 || r.height < 1 || (long long)r.desx + r.width > img->def.columns ||
        (long long)r.desy + r.height > img->def.rows || (long long)r.srcx + r.width > INT_MAX ||
        (long long)r.srcy + r.height > INT_MAX)
        return false;
    out = r;
    return true;
}

// Items "d:s" or "d0-d1:s0-s1", 1-based, at most one pair per band.
bool parseBands(const std::string &text, const RAMIMG *img, BandPairs &out)
{
    BandPairs b;
    const int nb = img->def.nbands;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            pos++;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            end++;
        std::string item = text.substr(pos, end - pos);
        pos = end;
        int d0, d1, s0, s1;
        if (scanInts(item, "%d-%d:%d-%d", {&d0, &d1, &s0, &s1})) {
            // Differences are taken in 64 bits so that extreme values cannot overflow.
            if (std::int64_t(d1) - d0 != std::int64_t(s1) - s0 || d1 < d0)
                return false;
        } else if (scanInts(item, "%d:%d", {&d0, &s0})) {
            d1 = d0;
            s1 = s0;
        } else {
            return false;
        }
        // Destination bands exist, so no index below can wrap.
        if (d0 < 1 || d1 > nb || s0 < 1)
            return false;
        for (int k = 0; k <= d1 - d0; k++) {
            int d = d0 + k, s = s0 + k;
            // This caps the count of pairs, not repeats of one band.
            if (int(b.pairs.size()) >= nb)
                return false;
            b.pairs.push_back({d - 1, s - 1});
            b.maxDest = std::max(b.maxDest, d - 1);
        }
    }
    // A text with no items is rejected, and out keeps its old pairs.
    if (b.pairs.empty())
        return false;
    out = b;
    return true;
}

// Writes each pair as one-based "d:s", with ranges expanded, so "1-2:3-4" reads back as "1:3 2:4",
// which parseBands accepts again.
std::string bandsText(const BandPairs &b)
{
    std::string out;
    for (const auto &p : b.pairs) {
        if (!out.empty())
            out += ' ';
        out += format("%d:%d", p.first + 1, p.second + 1);
    }
    return out;
}

// A new layout of the image can leave the rectangle or the bands outside it.
void imageChanged(ClientData data)
{
    auto *b = static_cast<BoundImage *>(data);
    const IMAGEDEF &d = b->img->def;
    if ((long long)b->roi.desx + b->roi.width > d.columns || (long long)b->roi.desy + b->roi.height > d.rows)
        b->roi = wholeImage(b->img);
    if (b->bands.maxDest >= d.nbands)
        b->bands = everyBand(b->img);
}

// The delete procedure of the binding's command. It takes ownership of the BoundImage, closes the
// image for this client, and frees the record when it returns.
void unbind(ClientData data)
{
    std::unique_ptr<BoundImage> b(static_cast<BoundImage *>(data));
    if (b->img)
        quib_closeRAMImage(b->img, &b->client);
}

// Marks a band's cached statistics stale after its pixels change; bands without a statistics entry
// are ignored.
void resetBandStatistics(RAMIMG *img, int band)
{
    auto &stats = img->state->stats;
    if (band < int(stats.size()))
        stats[std::size_t(band)].computed = false;
}

bool startsWithDigit(std::string_view w)
{
    return !w.empty() && std::isdigit(static_cast<unsigned char>(w[0]));
}

// One pixel operation over the rectangle (or the data ranges) and bands.
int applyOperation(BoundImage &b, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    RAMIMG *img = b.img;
    int i = 1;
    DataRange destRange{};
    bool haveDestRange = false;
    if (i < objc && tcl::word(objv[i]).substr(0, 1) == "@") {
        if (!parseDataRange(tcl::word(objv[i]).substr(1), img->def, destRange))
            return tcl::error(interp, msg::kInvalidRange);
        haveDestRange = true;
        i++;
    }
    if (i >= objc)
        return tcl::error(interp, msg::kUnknownOperation);
    std::string name(tcl::word(objv[i++]));
    program::ImageHandle source;
    DataRange srcRange{};
    bool haveSrcRange = false;
    // A word that does not start with a digit is tried as an image name; when no image opens, it
    // stays in place and is parsed as an operand, so "-3" reaches the operand loop.
    if (i < objc && !startsWithDigit(tcl::word(objv[i]))) {
        std::string word(tcl::word(objv[i]));
        source = program::openImage(word.c_str());
        if (source) {
            i++;
            if (i < objc && tcl::word(objv[i]).substr(0, 1) == "@") {
                if (!parseDataRange(tcl::word(objv[i]).substr(1), source->def, srcRange))
                    return tcl::error(interp, msg::kInvalidRange);
                haveSrcRange = true;
                i++;
            }
        }
    }
    std::vector<float> operands;
    for (; i < objc; i++) {
        double v;
        if (Tcl_GetDoubleFromObj(nullptr, objv[i], &v) != TCL_OK)
            return tcl::error(interp, msg::kInvalidOperand + std::string(tcl::word(objv[i])));
        operands.push_back(float(v));
    }
    const int count = int(operands.size()) + (source ? 1 : 0);
    const pixelops::Operation *op = pixelops::findOperation(name, count);
    // The Context has six operand slots, a to f, which bounds the operands.
    if (!op || operands.size() > 6)
        return tcl::error(interp, msg::kUnknownOperation);

    // The rectangle and the band pairs to work on.
    Range cols, rows;
    std::vector<std::pair<int, int>> pairs;
    Range srcCols, srcRows;
    // A destination range takes its own columns, rows and bands. Each band reads the same band of
    // the source, or the source range's bands in turn; with destination bands 2,3,4 and source
    // bands 1,2, these read 1,2,1.
    if (haveDestRange) {
        cols = destRange.column;
        rows = destRange.row;
        for (int k = 0; k < destRange.band.length(); k++) {
            int src = haveSrcRange ? srcRange.band.at(k % srcRange.band.length()) : destRange.band.at(k);
            pairs.push_back({destRange.band.at(k), src});
        }
    } else {
        // Without a range, the bound rectangle and band pairs apply.
        cols = {b.roi.desx, b.roi.desx + b.roi.width - 1};
        rows = {b.roi.desy, b.roi.desy + b.roi.height - 1};
        pairs = b.bands.pairs;
    }
    if (haveSrcRange) {
        srcCols = srcRange.column;
        srcRows = srcRange.row;
    } else {
        // A destination range without a source range reads the source from 0,0; otherwise the
        // source starts at the bound srcx,srcy.
        int sx = haveDestRange ? 0 : b.roi.srcx, sy = haveDestRange ? 0 : b.roi.srcy;
        srcCols = {sx, sx + cols.length() - 1};
        srcRows = {sy, sy + rows.length() - 1};
    }
    // Only a named source needs its bands checked, since src stays null without one.
    if (source)
        for (const auto &p : pairs)
            if (p.second >= source->def.nbands)
                return tcl::error(interp, msg::kInconsistentSource);

    pixelops::Context k;
    k.type = img->def.pixel;
    k.n = count;
    // H and W come from the source when there is one, otherwise from the image.
    k.H = float(source ? source->def.rows : img->def.rows);
    k.W = float(source ? source->def.columns : img->def.columns);
    float *slots[6] = {&k.a, &k.b, &k.c, &k.d, &k.e, &k.f};
    // With a source, slot a is left for it and the operands start at b; a source with operands 2
    // and 3 sets b = 2 and c = 3.
    for (std::size_t j = 0; j < operands.size(); j++)
        *slots[j + (source ? 1 : 0)] = operands[j];

    const int width = cols.length();
    // The smaller column end, so that each read and store covers the range whichever way it runs.
    const int left = std::min(cols.first, cols.last);
    const int srcLeft = std::min(srcCols.first, srcCols.last);
    const int srcWidth = srcCols.length();
    // Rows are read into line and handed to the operation in processing
    // order (ranges may run backwards; a narrower source repeats).
    const bool forward = cols.first <= cols.last;
    std::vector<float> line(static_cast<std::size_t>(width)), ordered(static_cast<std::size_t>(width));
    std::vector<float> srcLine(static_cast<std::size_t>(srcWidth)), srcOrdered(static_cast<std::size_t>(width));
    // Float samples in columns that run forward are worked on in the cache
    // itself; every other case goes through a row of floats.
    const bool inPlace = forward && img->def.pixel == PIXEL_FLOAT;
    for (const auto &p : pairs) {
        for (int r = 0; r < rows.length(); r++) {
            const int row = rows.at(r);
            float *dest = line.data();
            // getLine gives the cached bytes of this row and band, and the row is skipped when it
            // gives none; dest then points at column left inside the cache.
            if (inPlace) {
                std::uint8_t *cached = ramimg::getLine(img, row, p.first, true);
                if (!cached)
                    continue;
                dest = reinterpret_cast<float *>(cached) + left;
            } else {
                ramimg::readFloatSpan(img, row, left, width, p.first, line.data(), false);
            }
            // A backward range is copied into processing order; columns 9 to 7 with left 7 give
            // ordered[0] = line[2]. In-place rows never reach this, since they run forward.
            if (!forward) {
                for (int x = 0; x < width; x++)
                    ordered[std::size_t(x)] = line[std::size_t(cols.at(x) - left)];
                dest = ordered.data();
            }
            const float *src = nullptr;
            if (source) {
                // Source rows repeat in turn when the source range is shorter, and the modulo
                // keeps the row inside the source image.
                int srcRow = srcRows.at(r % srcRows.length()) % source->def.rows;
                ramimg::readFloatSpan(source.get(), srcRow, srcLeft, srcWidth, p.second, srcLine.data(), false);
                // Source columns repeat in the same way; with srcWidth 3, x = 5 reads the source
                // range's column at position 2.
                for (int x = 0; x < width; x++)
                    srcOrdered[std::size_t(x)] = srcLine[std::size_t(srcCols.at(x % srcWidth) - srcLeft)];
                src = srcOrdered.data();
                // y is the row's position in processing order, not its image row; with a source it
                // wraps at the source's row count.
                k.y = float(r % source->def.rows);
            } else {
                k.y = float(r);
            }
            op->row(k, dest, src, width);
            // In-place results are already in the cache and only need marking dirty.
            if (inPlace) {
                ramimg::markDirty(img, row, p.first);
                continue;
            }
            // The results go back to their image columns before the row is stored.
            if (!forward)
                for (int x = 0; x < width; x++)
                    line[std::size_t(cols.at(x) - left)] = ordered[std::size_t(x)];
            ramimg::storeFloatSpan(img, row, left, width, p.first, line.data());
        }
        // Every row of this band has been written, so its statistics are stale.
        resetBandStatistics(img, p.first);
    }
    // Writes pending lines and then notifies the image's clients; the result is the binding's
    // name.
    ramimg::flush(img);
    quib_updateClient(img, -1, 1);
    return tcl::setResult(interp, b.name);
}

// The pixel must lie inside the image.
bool readCoordinates(Tcl_Interp *, Tcl_Obj *xo, Tcl_Obj *yo, const RAMIMG *img, int &x, int &y)
{
    return tcl::getInt(nullptr, xo, x) && tcl::getInt(nullptr, yo, y) && x >= 0 &&
           y >= 0 && x < img->def.columns && y < img->def.rows;
}

// A band list: 1-based bands of the image. -1 when it does not parse, 0
// when a band is outside the image.
int readBandList(Tcl_Obj *obj, const RAMIMG *img, std::vector<int> &bands)
{
    int n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, obj, &n, &elems) != TCL_OK)
        return -1;
    bands.clear();
    // The list is emptied first; an empty list returns 1 with no bands.
    for (int i = 0; i < n; i++) {
        int b;
        if (!tcl::getInt(nullptr, elems[i], b))
            return -1;
        if (b < 1 || b > img->def.nbands)
            return 0;
        bands.push_back(b - 1);
    }
    return 1;
}

enum class BoundSub { Configure, Cget, Bands, Roi, Unbind, Vget, Vset };
struct BoundEntry {
    const char *name;
    int minLength;
    BoundSub sub;
};
const BoundEntry kBoundTable[] = {
    {"configure", 2, BoundSub::Configure}, {"cget", 2, BoundSub::Cget}, {"bands", 3, BoundSub::Bands},
    {"roi", 2, BoundSub::Roi},             {"unbind", 2, BoundSub::Unbind}, {"vget", 2, BoundSub::Vget},
    {"vset", 2, BoundSub::Vset},
};

int boundUsage(Tcl_Interp *interp, Tcl_Obj *cmd, const char *text)
{
    return tcl::error(interp, "Usage: " + std::string(tcl::word(cmd)) + text);
}

// The command of one binding, where data is its BoundImage. With no words it reports the bound
// subcommands followed by every operation name; a word that names no subcommand is run as a pixel
// operation.
int boundCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *b = static_cast<BoundImage *>(data);
    return tcl::guard(interp, [&]() -> int {
        RAMIMG *img = b->img;
        if (objc < 2) {
            std::string list = msg::kBoundCommands;
            for (const std::string &n : pixelops::operationNames())
                list += n + " ";
            return tcl::error(interp, list);
        }
        const BoundEntry *e = findSubcommand(kBoundTable, tcl::word(objv[1]));
        if (!e)
            return applyOperation(*b, interp, objc, objv);
        Tk_Window main = Tk_MainWindow(interp);
        switch (e->sub) {
        case BoundSub::Configure: {
            std::vector<const char *> argv = tcl::argvOf(objc - 2, objv + 2);
            if (!main)
                return TCL_ERROR;
            // With one option or none, the current description settings are reported; any change
            // is passed to "rimage configure" for the image's tag.
            if (objc <= 3)
                return Tk_ConfigureInfo(interp, main, ramimg::imagedefConfigSpecs, reinterpret_cast<char *>(&img->def),
                                        objc == 3 ? argv[0] : nullptr, 0);
            // Changing a bound image's description goes through rimage.
            Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
            // The reference keeps the list alive during evaluation; TCL_EVAL_DIRECT evaluates its
            // words as they stand, without reparsing them.
            Tcl_IncrRefCount(cmd);
            Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("rimage", -1));
            Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj("configure", -1));
            Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj(img->tag, -1));
            for (int k = 2; k < objc; k++)
                Tcl_ListObjAppendElement(nullptr, cmd, objv[k]);
            int code = Tcl_EvalObjEx(interp, cmd, TCL_EVAL_DIRECT);
            Tcl_DecrRefCount(cmd);
            return code;
        }
        case BoundSub::Cget:
            if (objc != 3)
                return boundUsage(interp, objv[0], " cget option");
            if (!main)
                return TCL_ERROR;
            return Tk_ConfigureValue(interp, main, ramimg::imagedefConfigSpecs, reinterpret_cast<char *>(&img->def),
                                     Tcl_GetString(objv[2]), 0);
        case BoundSub::Unbind:
            // Deleting the command runs unbind, which frees b, so nothing after this touches it.
            Tcl_DeleteCommandFromToken(interp, Tcl_GetCommandFromObj(interp, objv[0]));
            return TCL_OK;
        case BoundSub::Roi:
            if (objc == 2)
                return tcl::setResult(interp, format("%d %d %d %d %d %d", b->roi.desx, b->roi.desy, b->roi.srcx,
                                                     b->roi.srcy, b->roi.width, b->roi.height));
            if (objc != 3)
                return boundUsage(interp, objv[0], " roi {desx desy srcx srcy width height}");
            // A rejected rectangle leaves the current one in place.
            if (!parseRoi(interp, objv[2], img, b->roi))
                return tcl::error(interp, msg::kInvalidRoi);
            return TCL_OK;
        case BoundSub::Bands:
            if (objc == 2)
                return tcl::setResult(interp, bandsText(b->bands));
            if (objc != 3)
                return boundUsage(interp, objv[0], " bands bandSpec");
            // A rejected band text leaves the current pairs in place.
            if (!parseBands(Tcl_GetString(objv[2]), img, b->bands))
                return tcl::error(interp, msg::kInvalidBandSpec);
            return TCL_OK;
        case BoundSub::Vget: {
            if (objc != 4 && objc != 5)
                return boundUsage(interp, objv[0], " x y ?bandList?");
            int x, y;
            if (!readCoordinates(interp, objv[2], objv[3], img, x, y))
                return tcl::error(interp, msg::kInvalidPixel);
            // Without a list, only the first band is read; a given list must not be empty.
            std::vector<int> bands{0};
            if (objc == 5) {
                int r = readBandList(objv[4], img, bands);
                if (r < 0)
                    return tcl::error(interp, msg::kParseBandList);
                if (r == 0 || bands.empty())
                    return tcl::error(interp, msg::kInvalidBandList);
            }
            std::string out;
            for (int band : bands) {
                float v;
                // Reads one pixel of each band and prints it with %g.
                ramimg::readFloatSpan(img, y, x, 1, band, &v, false);
                if (!out.empty())
                    out += ' ';
                out += format("%g", double(v));
            }
            return tcl::setResult(interp, out);
        }
        case BoundSub::Vset: {
            if (objc != 5 && objc != 6)
                return boundUsage(interp, objv[0], " x y valuelist ?bandList?");
            int x, y;
            if (!readCoordinates(interp, objv[2], objv[3], img, x, y))
                return tcl::error(interp, msg::kInvalidPixel);
            int n;
            Tcl_Obj **elems;
            std::vector<float> values;
            if (Tcl_ListObjGetElements(nullptr, objv[4], &n, &elems) != TCL_OK)
                return tcl::error(interp, msg::kParseValueList);
            for (int k = 0; k < n; k++) {
                double v;
                if (Tcl_GetDoubleFromObj(nullptr, elems[k], &v) != TCL_OK)
                    return tcl::error(interp, msg::kParseValueList);
                values.push_back(float(v));
            }
            std::vector<int> bands;
            if (objc == 6) {
                int r = readBandList(objv[5], img, bands);
                if (r < 0)
                    return tcl::error(interp, msg::kParseBandlist);
                if (r == 0)
                    return tcl::error(interp, msg::kInvalidBandList);
                // Each listed band needs exactly one value.
                if (bands.size() != values.size())
                    return tcl::error(interp, msg::kBandsValuesMismatch);
            } else {
                // Without a list, values fill the bands from the first onward, and more values
                // than bands are rejected.
                if (int(values.size()) > img->def.nbands)
                    return tcl::error(interp, msg::kTooManyValues);
                for (std::size_t k = 0; k < values.size(); k++)
                    bands.push_back(int(k));
            }
            for (std::size_t k = 0; k < values.size(); k++) {
                ramimg::storeFloatSpan(img, y, x, 1, bands[k], &values[k]);
                resetBandStatistics(img, bands[k]);
            }
            // Reports only the one pixel that changed.
            quib_updateClientRect(img, b->client.id, x, y, 1, 1);
            return TCL_OK;
        }
        }
        return TCL_OK;
    });
}

}  // namespace

// Takes option pairs, and -file is required. An image already known by that name is opened again
// by its tag; otherwise the file is opened, tagged with -obj when given. The command is named
// after -obj, or else after the image's tag.
int cmdBind(Call &c)
{
    std::string file, obj, roi, bands;
    bool haveRoi = false, haveBands = false;
    const std::string usageText = " " + std::string(msg::kBindUsage);
    // Options come in pairs, so no words or an odd count means a usage error.
    if (c.nargs() == 0 || c.nargs() % 2)
        return c.usage(usageText);
    for (int i = 0; i < c.nargs(); i += 2) {
        std::string opt = c.str(i), value = c.str(i + 1);
        if (opt == "-file") {
            file = value;
        } else if (opt == "-obj") {
            obj = value;
        } else if (opt == "-roi") {
            roi = value;
            haveRoi = true;
        } else if (opt == "-bands") {
            bands = value;
            haveBands = true;
        } else {
            return c.usage(usageText);
        }
    }
    if (file.empty())
        return tcl::error(c.interp, msg::kBindFileMissing);
    auto b = std::make_unique<BoundImage>();
    b->client.update = imageChanged;
    b->client.id = nextClientId++;
    b->client.clientData = b.get();
    int status = 0;
    RAMIMG *img = findImage(file);
    img = img ? quib_openRAMImage(img->tag, nullptr, nullptr, &b->client, &status)
              : quib_openRAMImage(obj.empty() ? nullptr : obj.c_str(), file.c_str(), nullptr, &b->client, &status);
    if (!img) {
        addStatusInfo(c.interp, status);
        return tcl::error(c.interp, msg::kOpenError + file);
    }
    b->img = img;
    b->name = obj.empty() ? img->tag : obj;
    b->roi = wholeImage(img);
    b->bands = everyBand(img);
    // Closes the image for this client before the unique_ptr frees the record, so no client stays
    // registered with freed memory.
    auto fail = [&](const char *message) {
        quib_closeRAMImage(img, &b->client);
        return tcl::error(c.interp, message);
    };
    if (haveRoi) {
        // parseRoi reads a Tcl list, so the text is wrapped in a temporary object that holds a
        // reference while it is read.
        Tcl_Obj *o = Tcl_NewStringObj(roi.c_str(), -1);
        Tcl_IncrRefCount(o);
        bool ok = parseRoi(c.interp, o, img, b->roi);
        Tcl_DecrRefCount(o);
        if (!ok)
            return fail(msg::kInvalidRoi);
    }
    if (haveBands && !parseBands(bands, img, b->bands))
        return fail(msg::kInvalidBandSpec);
    Tcl_CmdInfo info;
    // An existing command may only be replaced when it is itself a binding; deleting it runs its
    // unbind.
    if (Tcl_GetCommandInfo(c.interp, b->name.c_str(), &info)) {
        if (info.objProc != boundCmd)
            return fail(msg::kBindConflict);
        // Binding again replaces the old binding and closes its image.
        Tcl_DeleteCommand(c.interp, b->name.c_str());
    }
    // The name is copied first because b.release() in the same call makes b null, and the order in
    // which call arguments are evaluated is unspecified.
    std::string name = b->name;
    // The command now owns the record, and unbind frees it.
    Tcl_CreateObjCommand(c.interp, name.c_str(), boundCmd, b.release(), unbind);
    return tcl::setResult(c.interp, name);
}

}  // namespace quib::rimage
