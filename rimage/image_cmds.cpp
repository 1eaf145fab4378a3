// rimage subcommands on the pixels side of images: statistics, palettes,
// caches, volumes and saving.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"
#include "rimage/rimage.h"

namespace quib::rimage {

namespace {

// Accepts "lo-hi" or a single index, swapping a reversed range so that "9-3" gives 3 to 9. Returns
// false unless both ends fall within 0 to 255.
bool parseIndexWord(const std::string &word, int &lo, int &hi)
{
    if (scanInts(word, "%d-%d", {&lo, &hi})) {
        if (lo > hi)
            std::swap(lo, hi);
    } else if (scanInts(word, "%d", {&lo})) {
        hi = lo;
    } else {
        return false;
    }
    return lo >= 0 && hi <= 255;
}

}  // namespace

// Options come in name/value pairs, and -dx and -dy go unchanged to bandStatistics. With no -list,
// the result is an empty list.
int cmdHist(Call &c)
{
    if (c.nargs() == 0)
        return c.usage(" -imgid imgid [-dx DX] [-dy DY] [-u UPDATE] [-list stats|hist|sum]", true);
    std::string id, list;
    int dx = 1, dy = 1, update = 0;
    for (int i = 0; i < c.nargs(); i += 2) {
        std::string opt = c.str(i);
        // An option name without a value is a syntax error.
        if (i + 1 >= c.nargs())
            return tcl::error(c.interp, msg::kSyntaxError);
        if (opt == "-imgid") {
            id = c.str(i + 1);
        } else if (opt == "-list") {
            list = c.str(i + 1);
        } else if (opt == "-dx" || opt == "-dy" || opt == "-u") {
            int v;
            if (!tcl::getInt(c.interp, c.arg(i + 1), v))
                return TCL_ERROR;
            (opt == "-dx" ? dx : opt == "-dy" ? dy : update) = v;
        } else {
            return tcl::error(c.interp, msg::kSyntaxError);
        }
    }
    if (!list.empty() && list != "stats" && list != "hist" && list != "sum")
        return tcl::error(c.interp, msg::kInvalidList);
    RAMIMG *img = findImage(id);
    if (!img)
        return tcl::error(c.interp, msg::kFailToFind + id);
    // A null statistics result is reported the same way as an unknown image.
    const std::vector<ramimg::BandStats> *stats = ramimg::bandStatistics(img, {dx, dy, true});
    if (!stats)
        return tcl::error(c.interp, msg::kFailToFind + id);
    if (update)
        quib_updateClient(img, -1, 2);
    Tcl_Obj *out = Tcl_NewListObj(0, nullptr);
    if (list == "stats") {
        std::vector<ramimg::BandStats> channels;
        const std::vector<ramimg::BandStats> *use = stats;
        // For a palette image whose first band has histogram bins, the reported figures come from
        // paletteChannelStats over that band and the 256-entry palette, rather than from the raw
        // statistics.
        if (img->def.nindices > 0 && (*stats)[0].nbins > 0) {
            channels = ramimg::paletteChannelStats((*stats)[0], img->def.palette, 256);
            use = &channels;
        }
        for (const ramimg::BandStats &s : *use)
            Tcl_ListObjAppendElement(nullptr, out,
                                     Tcl_NewStringObj(format("%.6f %.6f %.6f %.6f", s.std, s.mean, s.min, s.max).c_str(), -1));
    } else if (list == "sum") {
        for (const ramimg::BandStats &s : *stats)
            Tcl_ListObjAppendElement(nullptr, out, Tcl_NewStringObj(format("%.6f", s.mean * s.count).c_str(), -1));
    } else if (list == "hist") {
        for (const ramimg::BandStats &s : *stats) {
            Tcl_Obj *bins = Tcl_NewListObj(0, nullptr);
            for (int v = 0; v < s.nbins; v++)
                Tcl_ListObjAppendElement(nullptr, bins, Tcl_NewWideIntObj(Tcl_WideInt(s.bins[std::size_t(v)])));
            Tcl_ListObjAppendElement(nullptr, out, bins);
        }
    }
    Tcl_SetObjResult(c.interp, out);
    return TCL_OK;
}

// With only imgid, lists every palette entry, at most 256. Each further word adds one index or a
// range, and duplicates are kept. A non-palette image gives an empty result without error.
int cmdGetIndices(Call &c)
{
    if (c.nargs() < 1)
        return tcl::error(c.interp, "Usage: " + c.command() + " getIndices imgid [index]");
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kCantFound + c.str(0));
    if (img->def.nindices <= 0)
        return TCL_OK;
    std::vector<int> indices;
    if (c.nargs() == 1) {
        for (int i = 0; i < img->def.nindices && i < 256; i++)
            indices.push_back(i);
    }
    for (int k = 1; k < c.nargs(); k++) {
        int lo, hi;
        if (!parseIndexWord(c.str(k), lo, hi))
            return tcl::error(c.interp, msg::kInvalidIndex);
        for (int i = lo; i <= hi; i++)
            indices.push_back(i);
    }
    Tcl_Obj *out = Tcl_NewListObj(0, nullptr);
    for (int i : indices) {
        // Each entry reads "index r g b". Index words are checked against 0 to 255, not against
        // nindices.
        const unsigned char *p = img->def.palette[i];
        Tcl_ListObjAppendElement(nullptr, out, Tcl_NewStringObj(format("%d %d %d %d", i, p[0], p[1], p[2]).c_str(), -1));
    }
    Tcl_SetObjResult(c.interp, out);
    return TCL_OK;
}

// Each spec is "index r g b" or "lo-hi r g b".
int cmdSetIndices(Call &c)
{
    if (c.nargs() < 2)
        return c.usage(" imgid {index r g b} ...");
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kCantFound + c.str(0));
    if (img->def.nindices <= 0)
        return tcl::error(c.interp, msg::kNotColorIndex);
    // Edits go to a copy that is stored back only after every spec has passed, so one bad spec
    // leaves the palette as it was.
    unsigned char palette[256][3];
    std::memcpy(palette, img->def.palette, sizeof palette);
    for (int k = 1; k < c.nargs(); k++) {
        std::string spec = c.str(k);
        int lo, hi, r, g, b;
        if (scanInts(spec, "%d-%d %d %d %d ", {&lo, &hi, &r, &g, &b})) {
            if (hi < lo)
                hi = lo;  // a range running down sets only its first entry
        } else if (scanInts(spec, "%d %d %d %d ", {&lo, &r, &g, &b})) {
            hi = lo;
        } else {
            return tcl::error(c.interp, msg::kInvalidColorSpec);
        }
        // Indices must lie below nindices, and each channel within 0 to 255.
        if (lo < 0 || hi >= img->def.nindices || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            return tcl::error(c.interp, msg::kInvalidColorSpec);
        for (int i = lo; i <= hi; i++) {
            palette[i][0] = static_cast<unsigned char>(r);
            palette[i][1] = static_cast<unsigned char>(g);
            palette[i][2] = static_cast<unsigned char>(b);
        }
    }
    std::memcpy(img->def.palette, palette, sizeof palette);
    // The result is "1" only when the image has an open file and the palette write succeeds;
    // clients are notified either way.
    bool written = img->fd >= 0 && ramimg::writePaletteToFile(img);
    quib_updateClient(img, -1, 1);
    return tcl::setResult(c.interp, written ? "1" : "0");
}

// With no options, reports every image in the list. -imgid picks the images, and -pct, which needs
// -imgid, first resizes their caches. The result holds "{tag percent}" for each image.
int cmdCache(Call &c)
{
    std::vector<std::string> ids;
    bool haveIds = false, havePct = false;
    double pct = 0;
    for (int i = 0; i < c.nargs(); i += 2) {
        std::string opt = c.str(i);
        if (i + 1 >= c.nargs() || (opt != "-imgid" && opt != "-pct"))
            return c.usage(" [-imgid idList] [-pct PCT]");
        if (opt == "-imgid") {
            int n;
            Tcl_Obj **elems;
            if (Tcl_ListObjGetElements(c.interp, c.arg(i + 1), &n, &elems) != TCL_OK)
                return TCL_ERROR;
            for (int k = 0; k < n; k++)
                ids.emplace_back(tcl::word(elems[k]));
            haveIds = true;
        } else {
            if (!tcl::getDouble(c.interp, c.arg(i + 1), pct))
                return TCL_ERROR;
            havePct = true;
        }
    }
    if (havePct && !haveIds)
        return tcl::error(c.interp, msg::kImageIdMissing);
    std::vector<RAMIMG *> images;
    if (haveIds) {
        for (const std::string &id : ids) {
            RAMIMG *img = findImage(id);
            if (!img)
                return tcl::error(c.interp, msg::kFailToFindRimage + id);
            images.push_back(img);
        }
    } else {
        for (RAMIMG *img = ramimg::firstImage(); img; img = img->next)
            images.push_back(img);
    }
    if (havePct) {
        pct = std::clamp(pct, 0.0, 100.0);
        for (RAMIMG *img : images) {
            // The line count is the rounded share of rows, at least one: 25 percent of 480 rows
            // gives 120, and 0 percent gives 1.
            int lines = std::max(1, int(std::lround(0.01 * img->def.rows * pct)));
            if (!ramimg::setupCache(img, lines))
                return tcl::error(c.interp, msg::kFailToSetBuffer + std::string(img->tag));
        }
    }
    std::string out;
    for (RAMIMG *img : images)
        out += format("{%s %.2f} ", img->tag, img->cachedLines * 100.0 / img->def.rows);
    return tcl::setResult(c.interp, out);
}

int cmdVolume(Call &c)
{
    if (c.nargs() < 1 || c.nargs() > 2)
        return c.usage(" imgID [vID]", true);
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kCantFound + c.str(0));
    if (c.nargs() == 2) {
        int v;
        if (!tcl::getInt(c.interp, c.arg(1), v))
            return TCL_ERROR;
        // Frame 0 means the first.
        v = std::clamp(v, 1, ramimg::volumeCount(img));
        // After the clamp, 99 on an image of four volumes selects volume 4.
        if (ramimg::selectVolume(img, v) < 0)
            return tcl::error(c.interp, msg::kSeekError);
        quib_updateClient(img, -1, 3);
    }
    // With or without a change, the result is the current volume number.
    return tcl::setResult(c.interp, std::to_string(ramimg::currentVolume(img)));
}

int cmdSave(Call &c)
{
    if (c.nargs() < 1 || c.nargs() > 2)
        return tcl::error(c.interp, "Usage: " + c.command() + " save imgid [fileName]");
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kErrorToOpen + c.str(0));
    // An image holding encoded bytes is saved as exactly those bytes, to fileName or else to a
    // file named by the imgid word, replacing any file already there.
    if (img->state && !img->state->encoded.empty()) {
        std::string name = c.nargs() == 2 ? c.str(1) : c.str(0);
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        const std::vector<std::uint8_t> &bytes = img->state->encoded;
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            return tcl::error(c.interp, msg::kCreateFileFailed + name);
        return TCL_OK;
    }
    // Otherwise a memory image is refused and any other image is flushed.
    if (ramimg::isMemoryImgid(img->def.imgid))
        return tcl::error(c.interp, msg::kCantSaveMemory);
    ramimg::flush(img);
    return TCL_OK;
}

}  // namespace quib::rimage
