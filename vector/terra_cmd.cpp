// terra.create and the command of terra objects: groups defined, tiles put
// and got as base64, ranges and properties of the group.
#include <tcl.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/base64.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/ramobj.h"
#include "vector/messages.h"
#include "vector/terra.h"

namespace quib {

namespace {

namespace msg = vector::msg;
using terra::Group;

// Strings shorter than this name a global variable that holds the tile.
constexpr std::size_t kTileStringName = 128;

// One subcommand call: argv[0] is the object's command, argv[1] the subcommand, and argv[2] on its
// first argument.
struct Call {
    Tcl_Interp *interp;
    int argc;
    const char **argv;
    RAMOBJ *obj;
    Group *group;  // null for define, which may find none

    int usage(const char *synopsis) const { return tcl::error(interp, quib::usage(argv[0], argv[1], synopsis)); }
    // The index of the tile named by word i, or -1 after setting the error.
    int tileIndex(int i) const
    {
        int tx, ty;
        // An id that does not parse and one outside this group get the same error.
        const int index = terra::parseTileId(argv[i], tx, ty) ? group->indexOf(tx, ty) : -1;
        if (index < 0)
            tcl::error(interp, msg::kInvalidIndex);
        return index;
    }
};

// A failure of puttile: the message also goes to the error information.
int putFailure(Tcl_Interp *interp, const char *message)
{
    // The message goes both to the error information and, through tcl::error, to the result.
    Tcl_AddErrorInfo(interp, message);
    return tcl::error(interp, message);
}

bool readPositive(const char *word, int &out)
{
    // A null interpreter leaves no Tcl message, so callers report their own; zero and negative
    // numbers are refused.
    return Tcl_GetInt(nullptr, word, &out) == TCL_OK && out > 0;
}

int cmdDefine(Call &c)
{
    // Words: define n theme scale zone gx gy.
    if (c.argc != 8)
        return c.usage(msg::kDefineSynopsis);
    terra::Definition d;
    const auto theme = terra::themeFromName(c.argv[3]);
    if (!theme)
        return tcl::error(c.interp, msg::kInvalidTheme);
    const auto scale = terra::scaleFromName(c.argv[4]);
    if (!scale)
        return tcl::error(c.interp, msg::kInvalidScale);
    d.theme = *theme;
    d.scale = *scale;
    // A non-number or n above kMaxGroupSide gives kInvalidGroup; n of 0 or less passes here and is
    // refused by validDefinition with kInvalidGroupId.
    if (Tcl_GetInt(nullptr, c.argv[2], &d.n) != TCL_OK || d.n > terra::kMaxGroupSide)
        return tcl::error(c.interp, msg::kInvalidGroup);
    if (!readPositive(c.argv[5], d.zone) || !readPositive(c.argv[6], d.gx) || !readPositive(c.argv[7], d.gy) ||
        !Group::validDefinition(d))
        return tcl::error(c.interp, msg::kInvalidGroupId);
    // The new group is built before the old one is deleted, so a failed allocation leaves the
    // object's group as it was.
    try {
        auto fresh = std::make_unique<Group>();
        fresh->define(d);
        delete static_cast<Group *>(c.obj->data);
        c.obj->data = fresh.release();
    } catch (const std::bad_alloc &) {
        return tcl::error(c.interp, msg::kDefineFailed);
    }
    objUpdate(c.obj);
    return TCL_OK;
}

int cmdExists(Call &c)
{
    if (c.argc != 3)
        return c.usage(msg::kTileIdSynopsis);
    const int index = c.tileIndex(2);
    if (index < 0)
        return TCL_ERROR;
    return tcl::setResult(c.interp, c.group->has(index) ? "1" : "0");
}

int cmdGettile(Call &c)
{
    if (c.argc != 3 && c.argc != 4)
        return c.usage(msg::kGettileSynopsis);
    const int index = c.tileIndex(2);
    if (index < 0)
        return TCL_ERROR;
    std::vector<std::uint8_t> bytes;
    if (!c.group->get(index, bytes))
        return tcl::error(c.interp, msg::kEncodeFailed);
    const std::string text = encodeBase64(bytes.data(), bytes.size());
    Tcl_Obj *value = Tcl_NewStringObj(text.data(), int(text.size()));
    // With a fourth word the base64 text goes into that variable instead of the result; a failed
    // set leaves Tcl's own message.
    if (c.argc == 3) {
        Tcl_SetObjResult(c.interp, value);
        return TCL_OK;
    }
    return Tcl_SetVar2Ex(c.interp, c.argv[3], nullptr, value, TCL_LEAVE_ERR_MSG) ? TCL_OK : TCL_ERROR;
}

int cmdPuttile(Call &c)
{
    if (c.argc != 4)
        return c.usage(msg::kPuttileSynopsis);
    const int index = c.tileIndex(2);
    if (index < 0)
        return TCL_ERROR;
    // put() would refuse too, but only with the general kPutFailed message.
    if (c.group->has(index))
        return putFailure(c.interp, msg::kTileExists);
    const char *text = c.argv[3];
    // Under 128 characters the word is taken as a global variable name holding the tile, otherwise
    // as the base64 text itself, so a literal tile shorter than 128 characters cannot be passed
    // directly.
    if (std::strlen(text) < kTileStringName) {
        text = Tcl_GetVar(c.interp, text, TCL_GLOBAL_ONLY);
        if (!text)
            return putFailure(c.interp, msg::kNoTileString);
    }
    std::vector<std::uint8_t> bytes;
    if (!decodeBase64(text, bytes))
        return putFailure(c.interp, msg::kDecodeFailed);
    // put() also fails for a decoded tile of zero bytes or one that would push the data past
    // 32-bit offsets.
    if (c.group->put(index, std::move(bytes)) != Group::PutStatus::Stored)
        return putFailure(c.interp, msg::kPutFailed);
    objUpdate(c.obj);
    return TCL_OK;
}

int cmdIndex(Call &c)
{
    // With no id: the column range, then the row range, as two lists, e.g. "{8 11} {4 7}" for n =
    // 4, gx = 2, gy = 1.
    if (c.argc == 2)
        return tcl::setResult(c.interp, format("{%d %d} {%d %d}", c.group->firstColumn(), c.group->lastColumn(),
                                               c.group->firstRow(), c.group->lastRow()));
    if (c.argc != 3)
        return c.usage(msg::kIndexSynopsis);
    const int index = c.tileIndex(2);
    if (index < 0)
        return TCL_ERROR;
    return tcl::setResult(c.interp, format("%d", index));
}

int cmdRange(Call &c)
{
    const Group &g = *c.group;
    // Tile numbers in the order first column, first row, last column, last row.
    if (c.argc == 2)
        return tcl::setResult(c.interp,
                              format("%d %d %d %d", g.firstColumn(), g.firstRow(), g.lastColumn(), g.lastRow()));
    if (c.argc != 3 || std::strcmp(c.argv[2], "map") != 0)
        return c.usage(msg::kRangeSynopsis);
    const double p = terra::pixelSize(g.definition().scale);
    // With n = 2, Scale1m, gx = 3 and gy = 1 this gives x = 1200, y = 400 and extent (2 * 200 - 1)
    // * 1 = 399, so "1200.000 400.000 1599.000 799.000".
    const double x = double(g.firstColumn()) * terra::kTilePixels * p, y = double(g.firstRow()) * terra::kTilePixels * p;
    const double extent = (double(g.definition().n) * terra::kTilePixels - 1) * p;
    return tcl::setResult(c.interp, format("%.3f %.3f %.3f %.3f", x, y, x + extent, y + extent));
}

int cmdTileinfo(Call &c)
{
    const Group &g = *c.group;
    if (c.argc == 2)
        return tcl::setResult(c.interp, format("%d %d %u %u %d", g.definition().n, g.stored(), g.headerSize(),
                                               g.dataEnd(), g.modified() ? 1 : 0));
    if (c.argc != 3)
        return c.usage(msg::kIndexSynopsis);
    const int index = c.tileIndex(2);
    if (index < 0)
        return TCL_ERROR;
    return tcl::setResult(c.interp, format("%u %u", g.tileOffset(index), g.tileSize(index)));
}

int cmdGroup(Call &c)
{
    return tcl::setResult(c.interp, format("%d", c.group->definition().n));
}

int cmdSize(Call &c)
{
    // The end of tile data in the current layout; right after a save it equals the length of the
    // file written.
    return tcl::setResult(c.interp, format("%u", c.group->dataEnd()));
}

int cmdScene(Call &c)
{
    // The scene is the group's UTM zone.
    return tcl::setResult(c.interp, format("%d", c.group->definition().zone));
}

int cmdTheme(Call &c)
{
    return tcl::setResult(c.interp, terra::themeName(c.group->definition().theme));
}

int cmdScale(Call &c)
{
    return tcl::setResult(c.interp, terra::scaleName(c.group->definition().scale));
}

int cmdPixelsize(Call &c)
{
    return tcl::setResult(c.interp, format("%.3f", terra::pixelSize(c.group->definition().scale)));
}

int cmdTilecap(Call &c)
{
    // Bytes kept in memory: header, index and loaded or put tiles.
    return tcl::setResult(c.interp, format("%zu", c.group->capacity()));
}

int cmdTitle(Call &c)
{
    const terra::Definition &d = c.group->definition();
    return tcl::setResult(c.interp, format(msg::kTitle, terra::themeName(d.theme), d.n, terra::scaleName(d.scale),
                                           d.zone, d.gx, d.gy));
}

struct Entry {
    const char *name;
    int minLength;
    int (*run)(Call &);
};

const Entry kTerraTable[] = {
    {"define", 2, cmdDefine},     {"exists", 2, cmdExists},   {"gettile", 2, cmdGettile}, {"group", 2, cmdGroup},
    {"index", 2, cmdIndex},       {"pixelsize", 2, cmdPixelsize}, {"puttile", 2, cmdPuttile}, {"range", 2, cmdRange},
    {"scale", 3, cmdScale},       {"scene", 3, cmdScene},     {"size", 2, cmdSize},       {"theme", 2, cmdTheme},
    {"tilecap", 5, cmdTilecap},   {"tileinfo", 5, cmdTileinfo}, {"title", 3, cmdTitle},
};

int terraCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    // Common object subcommands are tried first; only RAMOBJ_NOT_COMMON lets the terra table take
    // argv[1].
    const int common = objDefCommand(obj, interp, argc, argv);
    if (common != RAMOBJ_NOT_COMMON)
        return common;
    return tcl::guard(interp, [&] {
        if (argc < 2)
            return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kTerraCommands);
        const Entry *e = findSubcommand(kTerraTable, argv[1]);
        if (!e)
            return tcl::error(interp, msg::kUnknownCommand);
        Group *group = terra::groupOf(obj);
        // A new group is defined whether or not the object holds one.
        if (e->run == cmdDefine)
            group = nullptr;
        else if (!group || !group->defined())
            return tcl::error(interp, msg::kUndefinedObject);
        Call c{interp, argc, argv, obj, group};
        return e->run(c);
    });
}

// The type's operations.
int countTiles(RAMOBJ *obj)
{
    const Group *g = terra::groupOf(obj);
    return g ? g->stored() : 0;
}

int everyTileSelected(RAMOBJ *, int)
{
    // Every tile index counts as selected.
    return 1;
}

int terraType(RAMOBJ *)
{
    return RAMOBJ_TERRA;
}

void *cloneGroup(void *data, int)
{
    try {
        // clone() gives null when a tile cannot be read, and an allocation failure is turned into
        // null here too.
        return static_cast<Group *>(data)->clone().release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int saveGroup(RAMOBJ *obj, const char *fileName, int)
{
    Group *g = terra::groupOf(obj);
    try {
        // An object without a group saves nothing and reports 0.
        return g && g->save(fileName) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

void *loadGroup(const char *fileName, int *)
{
    try {
        // Any file that load() refuses yields null.
        return Group::load(fileName).release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void freeGroup(void *data)
{
    delete static_cast<Group *>(data);
}

int groupModified(RAMOBJ *obj)
{
    const Group *g = terra::groupOf(obj);
    return g && g->modified() ? 1 : 0;
}

void *emptyGroup()
{
    // The group starts undefined (n = 0), so every subcommand but define refuses it until define
    // is called; nothrow turns a failed allocation into null.
    return new (std::nothrow) Group;
}

int terraCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2)
        return tcl::error(interp, std::string(argv[0]) + msg::kTerraCreateUsage);
    // The prototype gathers this type's operations; argv[1] names the new object, and the
    // remaining words go to objCreate along with emptyGroup.
    RAMOBJ proto{};
    proto.type = RAMOBJ_TERRA;
    proto.count = countTiles;
    proto.isSelected = everyTileSelected;
    proto.typeQuery = terraType;
    proto.clone = cloneGroup;
    proto.save = saveGroup;
    proto.load = loadGroup;
    proto.free = freeGroup;
    proto.command = terraCmd;
    proto.modified = groupModified;
    return objCreate(interp, &proto, argv[1], argc - 2, argv + 2, emptyGroup);
}

}  // namespace

int registerTerra(Tcl_Interp *interp)
{
    // Only the creation command is registered here; each object's subcommands reach terraCmd
    // through the prototype.
    Tcl_CreateCommand(interp, "terra.create", terraCreateCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
