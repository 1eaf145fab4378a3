// The options of gimg images.
#include "gimg/options.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/text.h"
#include "ramimg/options.h"

namespace quib::gimg {

namespace {

// A whole decimal integer.
bool wholeInt(std::string_view text, int &out)
{
    // Copies the view into a std::string because strtol needs a NUL-terminated buffer, and a
    // string_view need not end in one.
    std::string s(text);
    // An empty part fails here, so "4//4" or a trailing slash is rejected by both -palette and
    // -comb.
    if (s.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // A non-zero *end means characters after the digits, as in "12x". The ±1e9 bound keeps the
    // value inside int. strtol still skips leading whitespace and takes a sign, so " 7" and "+7"
    // pass.
    if (*end || v < -1000000000L || v > 1000000000L)
        return false;
    out = int(v);
    return true;
}

// Splits on every slash and keeps empty pieces: "8/8/4" gives three parts, "8" one, "" one empty
// part, and "8/" gives "8" plus an empty part. The views point into text, so text must outlive the
// result.
std::vector<std::string_view> splitSlashes(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find('/', from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// Replaces any earlier interpreter result with the message; a null value is shown as empty text.
int invalid(Tcl_Interp *interp, const char *value, const char *name)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "Invalid value: ", value ? value : "", " for ", name, nullptr);
    return TCL_ERROR;
}

// Copies the text with its terminating NUL into Tcl-allocated memory and sets TCL_DYNAMIC so Tk
// frees it. Handing out text.c_str() would leave a pointer into a string that dies on return.
const char *printed(const std::string &text, Tcl_FreeProc **freeProc)
{
    char *out = Tcl_Alloc(unsigned(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    *freeProc = TCL_DYNAMIC;
    return out;
}

// A custom option of a value type with its text forms; the client data
// names it in messages.
template <class T, bool (*Parse)(std::string_view, T &), std::string (*Text)(const T &)>
struct Custom {
    // Parses into a local first and writes the record only on success, so a bad value leaves the
    // previous option value in place. The bytes are copied with memcpy at the table's offset,
    // which needs T to be trivially copyable, as PaletteRequest and Combination are.
    static int parse(ClientData name, Tcl_Interp *interp, Tk_Window, const char *value, char *rec, int offset)
    {
        T v;
        // A null value is parsed as the empty string, which both parsers reject because it splits
        // into one empty part.
        if (!Parse(value ? value : "", v))
            return invalid(interp, value, static_cast<const char *>(name));
        std::memcpy(rec + offset, &v, sizeof v);
        return TCL_OK;
    }
    // Reads the field back at the same offset and hands Tk a freshly allocated copy of its text
    // form.
    static const char *print(ClientData, Tk_Window, char *rec, int offset, Tcl_FreeProc **freeProc)
    {
        T v;
        std::memcpy(&v, rec + offset, sizeof v);
        return printed(Text(v), freeProc);
    }
};
using PaletteCustom = Custom<PaletteRequest, parsePaletteRequest, paletteRequestText>;
using CombCustom = Custom<Combination, parseCombination, combinationText>;

// A keyword option: its name for messages and its words, whose positions are the integers stored
// in the record.
struct Keywords {
    const char *name;
    std::vector<const char *> words;
};
// Position 0 is UNKNOWN. printKeyword and enhanceName show it for an out-of-range number, and it
// can also be set by name.
const Keywords kFunc{"func", {"UNKNOWN", "NONE", "LINEAR", "HISTS", "HISTEQ"}};
const Keywords kRange{"range", {"UNKNOWN", "MEAN", "DETAIL"}};

// Matches exactly and case-sensitively, with no abbreviations, so "-func linear" fails. The stored
// value is the word's position: HISTEQ stores 4 and DETAIL stores 2.
int parseKeyword(ClientData data, Tcl_Interp *interp, Tk_Window, const char *value, char *rec, int offset)
{
    const auto *k = static_cast<const Keywords *>(data);
    for (std::size_t i = 0; i < k->words.size(); i++)
        if (value && std::strcmp(value, k->words[i]) == 0) {
            int id = int(i);
            std::memcpy(rec + offset, &id, sizeof id);
            return TCL_OK;
        }
    return invalid(interp, value, k->name);
}

// The words are static literals, so freeProc is set to null and Tk frees nothing. A stored number
// outside the list prints as the first word.
const char *printKeyword(ClientData data, Tk_Window, char *rec, int offset, Tcl_FreeProc **freeProc)
{
    const auto *k = static_cast<const Keywords *>(data);
    int id;
    std::memcpy(&id, rec + offset, sizeof id);
    *freeProc = nullptr;
    return id >= 0 && std::size_t(id) < k->words.size() ? k->words[std::size_t(id)] : k->words[0];
}

// The client data is what parse and print receive: the option name for the two Custom options and
// the Keywords table for the keyword ones. const_cast is needed because the ClientData slot is a
// non-const pointer.
Tk_CustomOption paletteOption = {PaletteCustom::parse, PaletteCustom::print, const_cast<char *>("palette")};
Tk_CustomOption combOption = {CombCustom::parse, CombCustom::print, const_cast<char *>("comb")};
Tk_CustomOption funcOption = {parseKeyword, printKeyword, const_cast<Keywords *>(&kFunc)};
Tk_CustomOption rangeOption = {parseKeyword, printKeyword, const_cast<Keywords *>(&kRange)};

}  // namespace

// Accepts "Default", one count N (a grey request) or three counts R/G/B, each 1..256. Two parts,
// as in "8/8", fail. The output is zeroed first, so "16" gives {16,0,0} with levels[1] at 0, which
// grey() tests, while "8/8/4" gives {8,8,4}.
bool parsePaletteRequest(std::string_view text, PaletteRequest &out)
{
    out = PaletteRequest{{0, 0, 0}};
    if (text == "Default")
        return true;
    std::vector<std::string_view> parts = splitSlashes(text);
    if (parts.size() != 1 && parts.size() != 3)
        return false;
    for (std::size_t i = 0; i < parts.size(); i++) {
        int v;
        if (!wholeInt(parts[i], v) || v < 1 || v > 256)
            return false;
        out.levels[i] = v;
    }
    return true;
}

// Inverts parsePaletteRequest: {0,0,0} prints Default, {16,0,0} prints 16 and {8,8,4} prints
// 8/8/4.
std::string paletteRequestText(const PaletteRequest &p)
{
    if (p.isDefault())
        return "Default";
    if (p.grey())
        return format("%d", p.levels[0]);
    return format("%d/%d/%d", p.levels[0], p.levels[1], p.levels[2]);
}

// Takes one to three band numbers, each at least 0 and at least one positive. "1" gives count 1,
// "3/2/1" gives count 3, "0/0" fails on the sum and "1/2/3/4" fails on the count. Unused channels
// stay 0.
bool parseCombination(std::string_view text, Combination &out)
{
    out = Combination{0, {0, 0, 0}};
    std::vector<std::string_view> parts = splitSlashes(text);
    if (parts.size() > 3)
        return false;
    // Summed as a long because three values of up to 1e9 each could pass the int range.
    long sum = 0;
    for (std::size_t i = 0; i < parts.size(); i++) {
        int v;
        if (!wholeInt(parts[i], v) || v < 0)
            return false;
        out.bands[i] = v;
        sum += v;
    }
    out.count = int(parts.size());
    return sum > 0;
}

// Always prints bands[0], then the remaining bands up to count with at most three in all:
// {3,{3,2,1}} prints 3/2/1 and {1,{5,0,0}} prints 5.
std::string combinationText(const Combination &c)
{
    std::string out = format("%d", c.bands[0]);
    for (int i = 1; i < c.count && i < 3; i++)
        out += format("/%d", c.bands[i]);
    return out;
}

// Maps a -func number to its word, with UNKNOWN for any number out of range; rangeName does the
// same for -range.
const char *enhanceName(int mode)
{
    return mode >= 0 && std::size_t(mode) < kFunc.words.size() ? kFunc.words[std::size_t(mode)] : "UNKNOWN";
}

const char *rangeName(int rule)
{
    return rule >= 0 && std::size_t(rule) < kRange.words.size() ? kRange.words[std::size_t(rule)] : "UNKNOWN";
}

// The byte offset of an Options field, as the int Tk's table expects. It also reaches nested
// fields such as def.mapid, and offsetof relies on Options staying a standard-layout record.
#define GIMG_FIELD(f) int(offsetof(Options, f))

// Tk applies each default string to options that are not given, passing custom defaults through
// the same parsers, so each must parse: "Default" for -palette, "1" for -comb, "NONE" (1) for
// -func and "DETAIL" (2) for -range. String options marked TK_CONFIG_NULL_OK start out null rather
// than empty. -mapid, -imgid and -pixel write into def through the ramimg options. The
// TK_CONFIG_END entry ends the table.
Tk_ConfigSpec configSpecs[] = {
    {TK_CONFIG_UID, "-background", "background", "Background", "#000000", GIMG_FIELD(background), 0, nullptr},
    {TK_CONFIG_UID, "-foreground", "foreground", "Foreground", "#ffffff", GIMG_FIELD(foreground), 0, nullptr},
    {TK_CONFIG_STRING, "-file", "file", "File", nullptr, GIMG_FIELD(file), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-maskfile", "maskfile", "Maskfile", nullptr, GIMG_FIELD(maskfile), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-maskclass", "maskclass", "Maskclass", nullptr, GIMG_FIELD(maskclass), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-data", "data", "Data", nullptr, GIMG_FIELD(data), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_CUSTOM, "-mapid", "mapid", "Mapid", "GRID", GIMG_FIELD(def.mapid), 0, &ramimg::mapidOption},
    {TK_CONFIG_CUSTOM, "-imgid", "imgid", "Imgid", "BSQ", GIMG_FIELD(def.imgid), 0, &ramimg::imgidOption},
    {TK_CONFIG_INT, "-offset", "offset", "Offset", "0", GIMG_FIELD(def.offset), 0, nullptr},
    {TK_CONFIG_CUSTOM, "-pixel", "pixel", "Pixel", "BYTE", GIMG_FIELD(def.pixel), 0, &ramimg::pixelOption},
    {TK_CONFIG_INT, "-nbands", "nbands", "Nbands", "1", GIMG_FIELD(def.nbands), 0, nullptr},
    {TK_CONFIG_INT, "-msbf", "msbf", "Msbf", "-1", GIMG_FIELD(msbf), 0, nullptr},
    {TK_CONFIG_INT, "-rows", "rows", "Rows", "512", GIMG_FIELD(def.rows), 0, nullptr},
    {TK_CONFIG_INT, "-columns", "columns", "Columns", "512", GIMG_FIELD(def.columns), 0, nullptr},
    {TK_CONFIG_INT, "-left", "left", "Left", "0", GIMG_FIELD(def.left), 0, nullptr},
    {TK_CONFIG_INT, "-top", "top", "Top", "0", GIMG_FIELD(def.top), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-x0", "x0", "X0", "0.0", GIMG_FIELD(def.x0), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-y0", "y0", "Y0", "0.0", GIMG_FIELD(def.y0), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-dx", "dx", "Dx", "1.0", GIMG_FIELD(def.dx), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-dy", "dy", "Dy", "1.0", GIMG_FIELD(def.dy), 0, nullptr},
    {TK_CONFIG_CUSTOM, "-func", "func", "Func", "NONE", GIMG_FIELD(func), 0, &funcOption},
    {TK_CONFIG_CUSTOM, "-range", "range", "Range", "DETAIL", GIMG_FIELD(range), 0, &rangeOption},
    {TK_CONFIG_DOUBLE, "-std", "std", "Std", "2.5", GIMG_FIELD(std), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-test", "test", "Test", "false", GIMG_FIELD(test), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-autod", "autod", "Autod", "true", GIMG_FIELD(autod), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-update", "update", "Update", "false", GIMG_FIELD(update), 0, nullptr},
    {TK_CONFIG_INT, "-width", "width", "Width", "128", GIMG_FIELD(width), 0, nullptr},
    {TK_CONFIG_INT, "-height", "height", "Height", "128", GIMG_FIELD(height), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-mx", "mx", "Mx", "1.0", GIMG_FIELD(mx), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-my", "my", "My", "1.0", GIMG_FIELD(my), 0, nullptr},
    {TK_CONFIG_INT, "-sr", "sr", "Sr", "0", GIMG_FIELD(sr), 0, nullptr},
    {TK_CONFIG_INT, "-sc", "sc", "Sc", "0", GIMG_FIELD(sc), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-low0", "low0", "Low0", "0", GIMG_FIELD(low[0]), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-low1", "low1", "Low1", "0", GIMG_FIELD(low[1]), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-low2", "low2", "Low2", "0", GIMG_FIELD(low[2]), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-high0", "high0", "High0", "255", GIMG_FIELD(high[0]), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-high1", "high1", "High1", "255", GIMG_FIELD(high[1]), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-high2", "high2", "High2", "255", GIMG_FIELD(high[2]), 0, nullptr},
    {TK_CONFIG_CUSTOM, "-palette", "palette", "Palette", "Default", GIMG_FIELD(palette), 0, &paletteOption},
    {TK_CONFIG_INT, "-layer", "layer", "Layer", "0", GIMG_FIELD(layer), 0, nullptr},
    {TK_CONFIG_CUSTOM, "-comb", "comb", "Comb", "1", GIMG_FIELD(comb), 0, &combOption},
    {TK_CONFIG_INT, "-maxw", "maxw", "Maxw", "4096", GIMG_FIELD(maxw), 0, nullptr},
    {TK_CONFIG_INT, "-maxh", "maxh", "Maxh", "4096", GIMG_FIELD(maxh), 0, nullptr},
    {TK_CONFIG_INT, "-dither", "dither", "Dither", "0", GIMG_FIELD(dither), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-dg", "dg", "Dg", "0.9", GIMG_FIELD(dg), 0, nullptr},
    {TK_CONFIG_INT, "-gmid", "gmid", "Gmid", "0", GIMG_FIELD(gmid), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-gamma", "gamma", "Gamma", "1.0", GIMG_FIELD(gamma), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-contrast", "contrast", "Contrast", "1.0", GIMG_FIELD(contrast), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-bright", "bright", "Bright", "0.5", GIMG_FIELD(bright), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-sharpness", "sharpness", "Sharpness", "0.0", GIMG_FIELD(sharpness), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-emboss", "emboss", "Emboss", "0.0", GIMG_FIELD(emboss), 0, nullptr},
    {TK_CONFIG_INT, "-filterdir", "filterdir", "Filterdir", "0", GIMG_FIELD(filterdir), 0, nullptr},
    {TK_CONFIG_INT, "-filterbg", "filterbg", "Filterbg", "0", GIMG_FIELD(filterbg), 0, nullptr},
    {TK_CONFIG_INT, "-yflip", "yflip", "Yflip", "0", GIMG_FIELD(yflip), 0, nullptr},
    {TK_CONFIG_INT, "-xflip", "xflip", "Xflip", "0", GIMG_FIELD(xflip), 0, nullptr},
    {TK_CONFIG_INT, "-rotate", "rotate", "Rotate", "0", GIMG_FIELD(rotate), 0, nullptr},
    {TK_CONFIG_INT, "-tile", "tile", "Tile", "0", GIMG_FIELD(tile), 0, nullptr},
    {TK_CONFIG_INT, "-tw", "tw", "Tw", "2048", GIMG_FIELD(tw), 0, nullptr},
    {TK_CONFIG_INT, "-th", "th", "Th", "2048", GIMG_FIELD(th), 0, nullptr},
    {TK_CONFIG_INT, "-turbo", "turbo", "Turbo", "0", GIMG_FIELD(turbo), 0, nullptr},
    {TK_CONFIG_INT, "-maskon", "maskon", "Maskon", "1", GIMG_FIELD(maskon), 0, nullptr},
    {TK_CONFIG_INT, "-maskopaque", "maskopaque", "Maskopaque", "0", GIMG_FIELD(maskopaque), 0, nullptr},
    {TK_CONFIG_INT, "-maskimgband", "maskimgband", "Maskimgband", "1", GIMG_FIELD(maskimgband), 0, nullptr},
    {TK_CONFIG_UID, "-stipple", "stipple", "Stipple", "None", GIMG_FIELD(stipple), 0, nullptr},
    {TK_CONFIG_INT, "-pixmaponly", "pixmaponly", "Pixmaponly", "0", GIMG_FIELD(pixmaponly), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace quib::gimg
