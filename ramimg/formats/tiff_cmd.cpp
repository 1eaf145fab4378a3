// The tiff command: a table of tag names kept by scripts, and the directory
// entries of TIFF images and files.
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/package.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/gmem.h"
#include "quib/hash.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/tiff.h"
#include "ramimg/image.h"

namespace quib {

namespace {

using namespace ramimg;
namespace msg = ramimg::msg;

// The baseline and GeoTIFF tags a table starts with.
const struct {
    // Tag number, 0 to 65535 as getTag accepts; keyOf turns it into the table's key.
    int tag;
    const char *name;
} kDefaultTags[] = {
    {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
    {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Threshholding"},
    {264, "CellWidth"}, {265, "CellLength"}, {266, "FillOrder"}, {269, "DocumentName"},
    {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {273, "StripOffsets"}, {274, "Orientation"},
    {277, "SamplesPerPixel"}, {278, "RowsPerStrip"}, {279, "StripByteCounts"}, {280, "MinSampleValue"},
    {281, "MaxSampleValue"}, {282, "XResolution"}, {283, "YResolution"}, {284, "PlanarConfiguration"},
    {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
    {290, "GrayResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Options"}, {293, "T6Options"},
    {296, "ResolutionUnit"}, {297, "PageNumber"}, {301, "TransferFunction"}, {305, "Software"},
    {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"}, {318, "WhitePoint"},
    {319, "PrimaryChromaticities"}, {320, "ColorMap"}, {321, "HalftoneHints"}, {322, "TileWidth"},
    {323, "TileLength"}, {324, "TileOffsets"}, {325, "TileByteCounts"}, {332, "InkSet"},
    {338, "ExtraSamples"}, {339, "SampleFormat"}, {340, "SMinSampleValue"}, {341, "SMaxSampleValue"},
    {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"}, {33432, "Copyright"},
    {33550, "ModelPixelScaleTag"}, {33922, "ModelTiepointTag"}, {34264, "ModelTransformationTag"},
    {34735, "GeoKeyDirectoryTag"}, {34736, "GeoDoubleParamsTag"}, {34737, "GeoAsciiParamsTag"},
};

// Releases one name made by copyText. deleteHashTable calls it for each stored name when the
// package ends.
void freeName(void *name)
{
    gmemFree(name);
}

// The table is keyed by integers: the tag number itself travels in the pointer-sized key and is
// not pointed to. cmdIndex casts it back through intptr_t.
void *keyOf(int tag)
{
    return reinterpret_cast<void *>(std::intptr_t(tag));
}

// Copies into gmem memory and adds a terminating NUL, so the table holds C strings that freeName
// can release. An empty view gives a one-byte empty string. It throws instead of storing a null
// name.
char *copyText(std::string_view text)
{
    auto *p = static_cast<char *>(gmemAlloc(text.size() + 1));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// A function-local static reached by reference, so tagTable can set the pointer and the exit
// handler can clear it. A use after the clear builds a fresh table.
Tcl_HashTable *&tagTableSlot()
{
    static Tcl_HashTable *table = nullptr;
    return table;
}

// Each call stores a fresh copy of the name, so the caller's view need not outlive it.
void storeName(Tcl_HashTable *table, int tag, std::string_view name)
{
    char *copy = copyText(name);
    putToIntHashTable(table, keyOf(tag), copy);
}

// The table, made on first use and released when the package ends.
Tcl_HashTable *tagTable()
{
    Tcl_HashTable *&table = tagTableSlot();
    if (table)
        return table;
    table = createIntHashTable();
    if (!table)
        throw std::bad_alloc();
    // The handler is registered before the defaults are stored. If storeName throws part way, the
    // table already sits in the slot and is still released at exit.
    frame::atPackageExit([] {
        // Frees every stored name and then nulls the slot, so a later tagTable call starts again
        // from kDefaultTags.
        deleteHashTable(tagTableSlot(), freeName);
        tagTableSlot() = nullptr;
    });
    for (const auto &t : kDefaultTags)
        storeName(table, t.tag, t.name);
    return table;
}

// Quotes only names that hold a space, so a Tcl list split of the line keeps the name whole: 270
// ImageDescription, but 300 "My Tag".
std::string tagLine(int tag, const std::string &name)
{
    return name.find(' ') == std::string::npos ? format("%d %s", tag, name.c_str())
                                               : format("%d \"%s\"", tag, name.c_str());
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "0x100" and "256" both give 256. An
// empty word, trailing characters, negatives and values above 65535 are rejected.
bool getTag(std::string_view word, int &tag)
{
    std::string w(word);
    char *end = nullptr;
    long v = std::strtol(w.c_str(), &end, 0);
    if (w.empty() || *end || v < 0 || v > 65535)
        return false;
    tag = int(v);
    return true;
}

// Decimal only. The value is clamped to -1 through 2^30, so "-7" becomes -1 and an overflowing
// number becomes 1<<30; cmdIndex then clamps it again to the table.
bool getPosition(std::string_view word, int &pos)
{
    std::string w(word);
    char *end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end)
        return false;
    pos = int(std::clamp(v, -1L, 1L << 30));
    return true;
}

// One invocation. Argument indexes skip the command and subcommand words, so str(0) is the first
// word after the subcommand.
struct Call {
    Tcl_Interp *interp;
    int objc;
    Tcl_Obj *const *objv;

    int nargs() const { return objc - 2; }
    std::string_view str(int i) const { return tcl::word(objv[i + 2]); }
    std::string cmd() const { return std::string(tcl::word(objv[0])); }
    std::string sub() const { return std::string(tcl::word(objv[1])); }
};

// Each argument must be a two-element list {tag name}. The first bad one ends the call with a
// syntax error, and pairs before it stay stored. The result is the table's entry count afterwards.
int cmdAdd(Call &c)
{
    Tcl_HashTable *table = tagTable();
    for (int i = 0; i < c.nargs(); i++) {
        int n = 0, tag = 0;
        Tcl_Obj **elems = nullptr;
        if (Tcl_ListObjGetElements(nullptr, c.objv[i + 2], &n, &elems) != TCL_OK || n != 2 ||
            !getTag(tcl::word(elems[0]), tag))
            return tcl::error(c.interp, msg::kSyntax);
        storeName(table, tag, tcl::word(elems[1]));
    }
    return tcl::setResult(c.interp, std::to_string(countHashEntries(table)));
}

// Needs exactly one tag. An unknown tag gives an empty result, not an error.
int cmdGet(Call &c)
{
    int tag = 0;
    if (c.nargs() != 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), msg::kTiffGetUsage));
    if (!getTag(c.str(0), tag))
        return tcl::error(c.interp, msg::kSyntax);
    std::string name = ramimg::tiff::tagName(tag);
    return tcl::setResult(c.interp, name.empty() ? std::string() : tagLine(tag, name));
}

// Up to two positions select an inclusive range of the keys; with none, the whole table. With 70
// entries, "index 10" gives positions 10 to 69, "index -1 2" gives 0 to 2, and from > to gives an
// empty list.
int cmdIndex(Call &c)
{
    if (c.nargs() > 2)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), msg::kTiffIndexUsage));
    Tcl_HashTable *table = tagTable();
    int count = countHashEntries(table);
    int from = 0, to = count - 1;
    if ((c.nargs() >= 1 && !getPosition(c.str(0), from)) || (c.nargs() == 2 && !getPosition(c.str(1), to)))
        return tcl::error(c.interp, msg::kSyntax);
    from = std::max(from, 0);
    to = std::min(to, count - 1);
    // Positions index into the keys in the order compareIntHashKeys sorts them, not the order they
    // were added.
    void **keys = getHashKeys(table, compareIntHashKeys);
    // A null array is accepted only for an empty table, where to is -1 and the loop does not run.
    if (!keys && count > 0)
        throw std::bad_alloc();
    Tcl_Obj *list = Tcl_NewObj();
    for (int i = from; i <= to; i++) {
        int tag = int(reinterpret_cast<std::intptr_t>(keys[i]));
        std::string line = tagLine(tag, static_cast<const char *>(getHashValue(findHashEntry(table, keys[i]))));
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(line.data(), int(line.size())));
    }
    // The key array belongs to the caller, while the keys and names stay in the table.
    gmemFree(keys);
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int cmdCount(Call &c)
{
    return tcl::setResult(c.interp, std::to_string(countHashEntries(tagTable())));
}

// ----------------------------------------------------------------- data

// The directories to look at: those of a registered image or of a file
// read for this call.
struct Source {
    // A registered image supplies its descriptor and its reader's directories. Otherwise own holds
    // a descriptor opened for this call, and file holds the structure read from it.
    RAMIMG *img = nullptr;
    tiff::Reader *reader = nullptr;
    Fd own;
    tiff::File file;
    int fd() const { return img ? img->fd : own.get(); }
    const tiff::File &dirs() const { return reader ? reader->file() : file; }
    // A plain file has no selected volume, so its first directory counts as current.
    int current() const { return reader ? reader->currentVolume() : 0; }
};

// The entry's value word: the value when it fits in the entry, else the
// offset of the values.
long long valueWord(int fd, const tiff::File &file, const tiff::Entry &e)
{
    // Values wider than the entry's word (4 bytes in TIFF, 8 in BigTIFF), or no values at all,
    // show the raw offset. Three SHORTs are 6 bytes, so their offset is shown.
    if (e.bytes() > (file.bigTiff ? 8 : 4) || e.count == 0)
        return (long long)e.value;
    std::vector<double> v;
    // Reading just the first value decodes it by type and byte order, so a single SHORT comes back
    // as its number rather than as the whole word.
    tiff::Entry one = e;
    one.count = 1;
    if (!tiff::readNumbers(fd, file, one, v) || v.empty())
        return (long long)e.value;
    return (long long)v[0];
}

// Each entry becomes "tag type count value name". An unknown tag leaves the name empty after a
// trailing space. index must be a valid directory.
Tcl_Obj *listDirectory(const Source &src, int index)
{
    Tcl_Obj *list = Tcl_NewObj();
    for (const tiff::Entry &e : src.dirs().dirs[std::size_t(index)].entries) {
        std::string line = format("%d %d %llu %lld %s", e.tag, e.type, (unsigned long long)e.count, valueWord(src.fd(), src.dirs(), e),
                                  tiff::tagName(e.tag).c_str());
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(line.data(), int(line.size())));
    }
    return list;
}

// Gives the tag's name followed by its text (ASCII) or numbers. The list is empty when the
// directory lacks the tag, and holds only the name when the values lie outside the file. Real
// types become doubles and the others become integers, truncated.
Tcl_Obj *tagValues(const Source &src, int index, int tag)
{
    Tcl_Obj *list = Tcl_NewObj();
    const tiff::Entry *e = src.dirs().dirs[std::size_t(index)].find(tag);
    if (!e)
        return list;
    std::string name = tiff::tagName(tag);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(name.data(), int(name.size())));
    if (e->type == tiff::kAscii) {
        std::string text;
        if (tiff::readText(src.fd(), src.dirs(), *e, text))
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text.data(), int(text.size())));
        return list;
    }
    std::vector<double> values;
    if (!tiff::readNumbers(src.fd(), src.dirs(), *e, values))
        return list;
    const bool real = e->type == tiff::kRational || e->type == tiff::kSRational || e->type == tiff::kFloat ||
                      e->type == tiff::kDouble;
    for (double v : values)
        Tcl_ListObjAppendElement(nullptr, list, real ? Tcl_NewDoubleObj(v) : Tcl_NewWideIntObj(Tcl_WideInt(v)));
    return list;
}

// The first word is tried as an image tag, then an image name, then a file path. With no more
// words it lists the current directory. "-volume" alone gives the count, and "-volume n" (from 1)
// selects and lists volume n. A tag gives that tag's values.
int cmdData(Call &c)
{
    if (c.nargs() < 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), msg::kTiffDataUsage));
    if (c.nargs() > 3)
        return tcl::error(c.interp, msg::kSyntax);
    std::string id(c.str(0));
    Source src;
    src.img = findByTag(id.c_str());
    if (!src.img)
        src.img = findByName(id.c_str());
    if (src.img) {
        // Images read by a reader other than the TIFF reader are refused.
        src.reader = dynamic_cast<tiff::Reader *>(src.img->state ? src.img->state->reader.get() : nullptr);
        if (!src.reader)
            return tcl::error(c.interp, msg::kTiffNotTiff);
    } else {
        src.own.reset(::open(id.c_str(), O_RDONLY | O_CLOEXEC));
        if (!src.own)
            return tcl::error(c.interp, msg::kCommandOpenError + id);
        int r = tiff::readStructure(src.own.get(), src.file);
        if (r == 0)
            return tcl::error(c.interp, msg::kTiffNotTiff);
        if (r < 0)
            return tcl::error(c.interp, msg::kTiffOpenTiffError);
    }
    const int count = int(src.dirs().dirs.size());
    if (c.nargs() == 1) {
        Tcl_SetObjResult(c.interp, listDirectory(src, src.current()));
        return TCL_OK;
    }
    if (c.str(1) == "-volume") {
        if (c.nargs() == 2)
            return tcl::setResult(c.interp, std::to_string(count));
        int v = 0;
        if (!getPosition(c.str(2), v))
            return tcl::error(c.interp, msg::kSyntax);
        if (v < 1 || v > count)
            return tcl::error(c.interp, msg::kTiffInvalidVolume);
        // For an open image the reader switches to the volume and the client is updated. A plain
        // file's directory is only listed.
        if (src.reader) {
            if (!src.reader->selectVolume(src.img, v - 1))
                return tcl::error(c.interp, msg::kTiffOpenTiffError);
            quib_updateClient(src.img, -1, 3);
        }
        Tcl_SetObjResult(c.interp, listDirectory(src, v - 1));
        return TCL_OK;
    }
    int tag = 0;
    if (c.nargs() != 2 || !getTag(c.str(1), tag))
        return tcl::error(c.interp, msg::kSyntax);
    Tcl_SetObjResult(c.interp, tagValues(src, src.current(), tag));
    return TCL_OK;
}

struct TiffEntry {
    const char *name;
    int minLength;
    int (*run)(Call &);
};

const TiffEntry kTiffTable[] = {
    {"add", 1, cmdAdd}, {"get", 1, cmdGet}, {"index", 1, cmdIndex}, {"count", 1, cmdCount}, {"data", 1, cmdData},
};

// Dispatches on the second word. A missing or unknown subcommand gives the short usage.
int tiffCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        const TiffEntry *e = objc < 2 ? nullptr : findSubcommand(kTiffTable, tcl::word(objv[1]));
        if (!e)
            return tcl::error(interp, "Usage: " + std::string(tcl::word(objv[0])) + " option");
        Call call{interp, objc, objv};
        return e->run(call);
    });
}

}  // namespace

namespace ramimg::tiff {

// Shares the command's table, building it on first use, so names added by scripts are reported
// too. The name is returned as a copy.
std::string tagName(int tag)
{
    Tcl_HashEntry *e = findHashEntry(tagTable(), keyOf(tag));
    return e ? static_cast<const char *>(getHashValue(e)) : std::string();
}

}  // namespace ramimg::tiff

// Creates the tiff command with no client data and no delete procedure.
int registerTiff(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "tiff", tiffCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
