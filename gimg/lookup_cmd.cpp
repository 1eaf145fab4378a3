// Subcommands of the lookup chain: enhance, getLookup, setLookup and
// setRange.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"

namespace quib::gimg {

namespace {

// Builds the message with usage() from the command's and subcommand's own names, so each
// subcommand reports the way it was called.
int usageError(SubCall &c, std::string_view synopsis)
{
    return tcl::error(c.interp, usage(c.name, c.sub, synopsis));
}

// After a change of the tables: colours follow, and the widgets redraw
// when asked to.
void tablesChanged(Gimg *g, bool redraw)
{
    // Colours are prepared from the new tables first. The cached pixmap is then marked stale
    // whether or not a redraw is asked for, so the next draw works from the changed tables.
    prepareColours(g);
    g->pixmapValid = false;
    if (redraw)
        imageChanged(g);
}

}  // namespace

// Takes a mode word, matched without regard to case, and an optional spread k that defaults to
// 2.5. An unknown word or a k that is not a number returns before anything is stored. Mode and k
// go into the options before rebuildTables runs, so the rebuild reads the new values.
int cmdEnhance(SubCall &c)
{
    static constexpr const char *kUsage = " [linear | hists | histeq] [std]";
    if (c.objc < 1 || c.objc > 2)
        return usageError(c, kUsage);
    // Checked before the mode word, so an image with nothing attached reports that it is not
    // configured even when the word is also wrong.
    if (!c.g->attached())
        return tcl::error(c.interp, msg::kNotConfigured);
    const std::string mode = c.str(0);
    Enhance e;
    if (equalsNoCase(mode, "linear"))
        e = Enhance::Linear;
    else if (equalsNoCase(mode, "hists"))
        e = Enhance::Hists;
    else if (equalsNoCase(mode, "histeq"))
        e = Enhance::HistEq;
    else if (equalsNoCase(mode, "none"))
        e = Enhance::Off;
    else
        return tcl::error(c.interp, msg::kUnknownEnhance);
    double k = 2.5;
    if (c.objc == 2 && !tcl::getDouble(c.interp, c.objv[1], k))
        return TCL_ERROR;
    // Stored as the enum's integer: none 1, linear 2, hists 3, histeq 4.
    c.g->opt.func = int(e);
    c.g->opt.std = k;
    rebuildTables(c.g);
    tablesChanged(c.g, true);
    return TCL_OK;
}

// Returns one {i v0 v1 v2} item for each requested entry, read from the index tables, or from the
// enhanced tables after the word internal. With no index words, every entry is listed: as many as
// the palette holds in palette views, otherwise 256. Each index word is checked against that
// count. Ranges may overlap, and an entry named twice is listed twice.
int cmdGetLookup(SubCall &c)
{
    // A lone ? gives the usage as an ordinary result, not as an error.
    if (c.objc == 1 && c.word(0) == "?")
        return tcl::setResult(c.interp, "Usage: " + std::string(c.name) + " getLookup [?indices?|internal ?indices?]");
    int first = 0;
    const Table *tables = c.g->index;
    if (c.objc >= 1 && c.word(0) == "internal") {
        tables = c.g->enhanced;
        first = 1;
    }
    const int count = c.g->paletteView() ? int(c.g->palette.size()) : 256;
    std::vector<int> indices;
    if (first == c.objc)
        for (int i = 0; i < count; i++)
            indices.push_back(i);
    for (int k = first; k < c.objc; k++) {
        int lo, hi;
        if (!indexRange(c.str(k), count, lo, hi))
            return tcl::error(c.interp, msg::kInvalidIndex);
        for (int i = lo; i <= hi; i++)
            indices.push_back(i);
    }
    std::string out;
    for (int i : indices)
        out += format("{%d %d %d %d} ", i, tables[0][std::size_t(i)], tables[1][std::size_t(i)],
                      tables[2][std::size_t(i)]);
    return tcl::setResult(c.interp, out);
}

// With no words, the three index tables are reset to identity. Otherwise a list of entries "index
// v0 ?v1 v2?" edits the index tables, or the enhanced tables after internal. Edits go to copies
// that are written back only at the end, so a malformed entry partway through leaves every table
// as it was.
int cmdSetLookup(SubCall &c)
{
    static constexpr const char *kUsage = " [?lutList?|[?internal lutlist?]]";
    Gimg *g = c.g;
    const bool internal = c.objc >= 1 && c.word(0) == "internal";
    // The forms accepted are no words, one list, or internal followed by one list. Internal on its
    // own, or two words without internal, is a usage error.
    if (c.objc > 2 || (c.objc == 2 && !internal) || (internal && c.objc != 2))
        return tcl::error(c.interp, "Usage: " + std::string(c.name) + " setLookup" + kUsage);
    if (c.objc == 0) {
        for (Table &t : g->index)
            t = identityTable();
    } else {
        Tcl_Obj *list = c.objv[internal ? 1 : 0];
        int n;
        Tcl_Obj **items;
        // With a null interpreter, Tcl leaves the result alone, and the module's own message is
        // reported instead.
        if (Tcl_ListObjGetElements(nullptr, list, &n, &items) != TCL_OK)
            return tcl::error(c.interp, msg::kSplitList);
        Table edited[3] = {internal ? g->enhanced[0] : g->index[0], internal ? g->enhanced[1] : g->index[1],
                           internal ? g->enhanced[2] : g->index[2]};
        for (int k = 0; k < n; k++) {
            int index;
            double v[3];
            // got counts the fields read: the index plus one to three values. So "7 200" edits
            // only channel 0, "7 200 10" edits channels 0 and 1, and a line with fewer than two
            // numbers is a usage error.
            int got = std::sscanf(Tcl_GetString(items[k]), "%d %lf %lf %lf", &index, &v[0], &v[1], &v[2]);
            if (got < 2)
                return tcl::error(c.interp, "Usage: " + std::string(c.name) + " setLookup" + kUsage);
            // Indices outside 1 ... 255 are passed over without error, so entry 0 keeps its value.
            if (index < 1 || index > 255)
                continue;
            // Each value is rounded, then clamped: 255.6 rounds to 256 and is stored as 255; -3 is
            // stored as 0.
            for (int ch = 0; ch < got - 1; ch++)
                edited[ch][std::size_t(index)] = std::uint8_t(std::clamp(std::lround(v[ch]), 0L, 255L));
        }
        for (int ch = 0; ch < 3; ch++)
            (internal ? g->enhanced : g->index)[ch] = edited[ch];
    }
    // Only edits of the index tables lead to a rebuild; internal edits are written straight into
    // the enhanced tables.
    if (!internal)
        rebuildTables(g);
    // Colours are prepared in both cases, but the widgets redraw only when the update option is
    // set.
    tablesChanged(g, g->opt.update != 0);
    return TCL_OK;
}

// With no words, every channel's working range goes back to [0, 255]. Otherwise a list of two,
// four or six numbers sets low and high for channel 0, channels 0-1 or channels 0-2, and leaves
// the rest alone. All numbers are parsed before any is stored, and they are stored as given, even
// with low above high.
int cmdSetRange(SubCall &c)
{
    Gimg *g = c.g;
    static constexpr const char *kUsage = " {low0 hihg0 low1 high1 low2 high2}";
    if (c.objc > 1)
        return usageError(c, kUsage);
    if (c.objc == 0) {
        for (int ch = 0; ch < 3; ch++) {
            g->opt.low[ch] = 0;
            g->opt.high[ch] = 255;
        }
    } else {
        int n;
        Tcl_Obj **items;
        if (Tcl_ListObjGetElements(c.interp, c.objv[0], &n, &items) != TCL_OK)
            return TCL_ERROR;
        if (n != 2 && n != 4 && n != 6)
            return usageError(c, kUsage);
        double v[6];
        for (int k = 0; k < n; k++)
            if (!tcl::getDouble(c.interp, items[k], v[k]))
                return TCL_ERROR;
        for (int ch = 0; ch < n / 2; ch++) {
            g->opt.low[ch] = v[2 * ch];
            g->opt.high[ch] = v[2 * ch + 1];
        }
    }
    rebuildTables(g);
    tablesChanged(g, g->opt.update != 0);
    return TCL_OK;
}

}  // namespace quib::gimg
