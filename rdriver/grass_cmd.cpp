// The grass command (the driver's operations and the stroke fonts) and
// _vask.parseInput, which carries form answers into their variables.
#include <tcl.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "frame/package.h"
#include "frame/registry.h"
#include "frame/scriptlib.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/rdriver.h"
#include "rdriver/driver.h"
#include "rdriver/forms.h"
#include "rdriver/glyphs.h"
#include "rdriver/messages.h"
#include "rdriver/strokefont.h"

namespace quib {

namespace {

using rdriver::driver;
using rdriver::glyphStore;
namespace msg = rdriver::msg;

// One invocation of grass; argument 0 is the word after the subcommand's name, so arg(i) is objv[i
// + 2].
struct Call {
    Tcl_Interp *interp;
    int objc;
    Tcl_Obj *const *objv;

    int nargs() const { return objc - 2; }
    Tcl_Obj *arg(int i) const { return objv[i + 2]; }
    std::string str(int i) const { return std::string(tcl::word(arg(i))); }
    std::string command() const { return std::string(tcl::word(objv[0])); }
    // Usage texts are formats filled with the command's own name, so they read right under
    // whatever name it was called by.
    int usage(const char *text) const { return tcl::error(interp, format(text, command().c_str())); }
};

// ------------------------------------------------------------ grass driver

int driverOp(Call &c)
{
    // open_driver and close_driver come first: they have no table entry and, unlike the rest, need
    // no open driver.
    if (c.nargs() < 1)
        return c.usage(msg::kDriverUsage);
    const std::string op = c.str(0);
    const int words = c.nargs() - 1;
    if (op == "open_driver") {
        std::string error;
        return driver().open(c.interp, error) ? TCL_OK : tcl::error(c.interp, error);
    }
    if (op == "close_driver")
        return tcl::setResult(c.interp, R_close_driver() ? "1" : "0");

    struct Op {
        const char *name;
        int words;
        const char *usage;
    };
    // words counts what follows the operation's name; a null usage leaves the count unchecked.
    static const Op ops[] = {
        {"erase", 0, nullptr},
        {"get_location_with_pointer", 2, msg::kPointerUsage},
        {"get_location_with_line", 4, msg::kLineUsage},
        {"get_location_with_box", 4, msg::kBoxUsage},
        {"move_abs", 2, msg::kMoveAbsUsage},
        {"move_rel", 2, msg::kMoveRelUsage},
        {"text", 1, msg::kTextUsage},
        {"textsize", 2, msg::kTextSizeUsage},
        {"textrotation", 1, msg::kTextRotationUsage},
    };
    const Op *found = nullptr;
    for (const Op &o : ops)
        if (op == o.name)
            found = &o;
    if (!found)
        return tcl::error(c.interp, msg::kUnknownOption);
    if (words != found->words && found->usage)
        return tcl::error(c.interp, found->usage);
    rdriver::Driver &d = driver();
    // Every table operation needs an open driver, checked after the count so that usage errors are
    // reported first.
    if (!d.isOpen())
        return tcl::error(c.interp, msg::kDriverNotOpen);

    std::vector<int> ints;
    double reals[2] = {0, 0};
    const bool realWords = op == "textsize" || op == "textrotation";
    // textsize and textrotation read doubles into reals and the others read ints; text's word is
    // read as a string later. For the real words a zero still goes into ints and is not used.
    for (int i = 1; i <= words && op != "text"; i++) {
        int v = 0;
        if (realWords ? !tcl::getDouble(c.interp, c.arg(i), reals[i - 1]) : !tcl::getInt(c.interp, c.arg(i), v))
            return TCL_ERROR;
        ints.push_back(v);
    }
    int code = TCL_OK;
    if (op == "erase") {
        d.erase();
    } else if (op == "get_location_with_pointer") {
        rdriver::Location where;
        where.x = ints[0];
        where.y = ints[1];
        // On success the script's result is reset and the location goes to the console instead.
        if ((code = d.locate("point", 0, 0, where)) == TCL_OK) {
            Tcl_ResetResult(c.interp);
            console::out(format(msg::kPointerReport, where.x, where.y, where.button));
        }
    } else if (op == "get_location_with_line" || op == "get_location_with_box") {
        rdriver::Location where;
        where.x = ints[2];
        where.y = ints[3];
        // For line and box the first two words are the anchor and the last two the start, e.g.
        // "get_location_with_box 10 10 50 40" anchors at 10,10 and starts at 50,40.
        if ((code = d.locate(op == "get_location_with_line" ? "line" : "box", ints[0], ints[1], where)) == TCL_OK) {
            Tcl_ResetResult(c.interp);
            console::out(format(msg::kLineReport, where.x0, where.y0, where.x, where.y, where.button));
        }
    } else if (op == "move_abs") {
        d.move(ints[0], ints[1]);
    } else if (op == "move_rel") {
        R_move_rel(ints[0], ints[1]);
    } else if (op == "text") {
        d.text(c.str(1).c_str());
    } else if (op == "textsize") {
        d.setTextSize(reals[0], reals[1]);
    } else {
        d.setTextRotation(reals[0]);
    }
    // A location script may have closed the driver.
    if (d.isOpen())
        d.refresh();
    return code;
}

// ------------------------------------------------------------ stroke fonts

// The text of the font file named by word i. When it cannot be read,
// printed (with the file's name) goes to the console and failure is the
// error.
bool readFontFile(Call &c, int i, const char *printed, const char *failure, std::string &text)
{
    std::string path;
    std::vector<std::uint8_t> bytes;
    // The name goes through tcl::translateName and reading stops at kMaxFontFileBytes; either
    // failure gives the same console line and error.
    if (!tcl::translateName(c.interp, c.str(i), path) ||
        frame::readFileBytes(path, bytes, std::int64_t(rdriver::kMaxFontFileBytes)) != frame::ScriptLibStatus::Ok) {
        console::out(format(printed, c.str(i).c_str()));
        tcl::error(c.interp, failure);
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// The current font takes the height of its glyphs as they are now.
void refreshCurrentFont()
{
    // Selecting the current font again by name recomputes fontHeight from the glyphs loaded now;
    // with no current font nothing happens.
    if (const rdriver::Font *f = glyphStore().current())
        glyphStore().setCurrent(std::string(f->name));
}

int fontDef(Call &c)
{
    if (c.nargs() != 2)
        return c.usage(msg::kFontDefUsage);
    std::string text;
    if (!readFontFile(c, 1, msg::kOpenFile, msg::kFontDefIndex, text))
        return TCL_ERROR;
    // parseFontIndex gives no value for a malformed index, which leaves the fonts as they were.
    auto glyphs = rdriver::parseFontIndex(text);
    if (!glyphs)
        return tcl::error(c.interp, msg::kFontDefIndex);
    // Redefining the current font changes which glyphs draw text, so its height is taken again
    // right after.
    glyphStore().defineFont(c.str(0), std::move(*glyphs));
    refreshCurrentFont();
    return TCL_OK;
}

int fontIndices(Call &c)
{
    if (c.nargs() != 1)
        return c.usage(msg::kFontIndicesUsage);
    const rdriver::Font *f = glyphStore().font(c.str(0));
    if (!f)
        return tcl::error(c.interp, msg::kNoIndices);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int g : f->glyphs)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(g));
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int fontList(Call &c)
{
    std::string out;
    for (const rdriver::Font &f : glyphStore().fonts())
        out += format("{%s %d} ", f.name.c_str(), int(f.glyphs.size()));
    return tcl::setResult(c.interp, out);
}

int fontLoad(Call &c)
{
    if (c.nargs() != 1)
        return c.usage(msg::kFontLoadUsage);
    std::string text;
    if (!readFontFile(c, 0, msg::kLoadFontFile, msg::kFontLoad, text))
        return TCL_ERROR;
    auto records = rdriver::parseGlyphFile(text);
    // A parse failure and a store that could not grow give the same error; after a failed growth
    // the store is already empty.
    if (!records || !glyphStore().add(*records))
        return tcl::error(c.interp, msg::kFontLoad);
    refreshCurrentFont();
    // The count is that of the parsed records, those add skipped included.
    Tcl_SetObjResult(c.interp, Tcl_NewIntObj(int(records->size())));
    return TCL_OK;
}

// The glyph of number word i, or null with the message in the result.
const rdriver::Glyph *glyphArg(Call &c, int i)
{
    int number;
    if (!tcl::getInt(c.interp, c.arg(i), number))
        return nullptr;
    const rdriver::Glyph *g = glyphStore().glyph(number);
    if (!g)
        tcl::error(c.interp, msg::kNoSymbol + c.str(i));
    return g;
}

int fontGet(Call &c)
{
    if (c.nargs() < 2 || c.nargs() > 3)
        return c.usage(msg::kFontGetUsage);
    int index, offset;
    if (!tcl::getInt(c.interp, c.arg(0), index) || !tcl::getInt(c.interp, c.arg(1), offset))
        return TCL_ERROR;
    const rdriver::Font *f = glyphStore().current();
    // A third word picks a named font instead of the current one, and its failed lookup is
    // reported before the no-font case.
    if (c.nargs() == 3 && !(f = glyphStore().font(c.str(2))))
        return tcl::error(c.interp, msg::kCantFoundFont + c.str(2));
    if (!f)
        return tcl::error(c.interp, msg::kFontUndefined);
    // index is the place in the font's table, not a character code: index 33 is the entry glyphOf
    // uses for code 65.
    if (index < 0 || std::size_t(index) >= f->glyphs.size())
        return tcl::error(c.interp, msg::kIndexOutOfRange);
    const int number = f->glyphs[std::size_t(index)];
    const rdriver::Glyph *g = glyphStore().glyph(number);
    if (!g)
        return tcl::error(c.interp, msg::kNoSymbol + std::to_string(number));
    return tcl::setResult(c.interp, rdriver::glyphCoordinates(glyphStore(), *g, offset));
}

int fontSymbol(Call &c)
{
    if (c.nargs() != 1)
        return c.usage(msg::kFontSymbolUsage);
    const rdriver::Glyph *g = glyphArg(c, 0);
    if (!g)
        return TCL_ERROR;
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    // The list is width, height, left and bottom, then the raw coordinate characters as one
    // string.
    for (int v : {g->width, g->height, g->left, g->bottom})
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(v));
    Tcl_ListObjAppendElement(nullptr, list, tcl::newString(glyphStore().coords(*g)));
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int fontCoord(Call &c)
{
    if (c.nargs() < 1 || c.nargs() > 2)
        return c.usage(msg::kFontCoordUsage);
    int offset = 0;
    // The offset defaults to 0, which leaves the coordinate characters unchanged.
    if (c.nargs() == 2 && !tcl::getInt(c.interp, c.arg(1), offset))
        return TCL_ERROR;
    const rdriver::Glyph *g = glyphArg(c, 0);
    if (!g)
        return TCL_ERROR;
    return tcl::setResult(c.interp, rdriver::glyphCoordinates(glyphStore(), *g, offset));
}

int fontSet(Call &c)
{
    if (c.nargs() > 1)
        return c.usage(msg::kFontSetUsage);
    // With no word the current font's name is returned; with one, that font becomes current and
    // its name is echoed.
    if (c.nargs() == 0) {
        const rdriver::Font *f = glyphStore().current();
        return f ? tcl::setResult(c.interp, f->name) : tcl::error(c.interp, msg::kNoCurrentFont);
    }
    if (!glyphStore().setCurrent(c.str(0)))
        return tcl::error(c.interp, msg::kCantFoundFont + c.str(0));
    return tcl::setResult(c.interp, c.str(0));
}

struct Subcommand {
    const char *name;
    int minLength;
    int (*run)(Call &);
};

const Subcommand kSubcommands[] = {
    {"driver", 1, driverOp},      {"fontCoord", 5, fontCoord},   {"fontDef", 5, fontDef},
    {"fontGet", 5, fontGet},      {"fontIndices", 5, fontIndices}, {"fontSymbol", 6, fontSymbol},
    {"fontList", 6, fontList},    {"fontLoad", 6, fontLoad},     {"fontSet", 6, fontSet},
};

int grassCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // tcl::guard runs the body; every subcommand gets the same Call, whose words start at objv[2].
    return tcl::guard(interp, [&] {
        Call c{interp, objc, objv};
        // Only a subcommand's name is needed here; each handler checks its own count.
        if (objc < 2)
            return tcl::error(interp, format(msg::kGrassUsage, c.command().c_str()));
        const Subcommand *s = findSubcommand(kSubcommands, tcl::word(objv[1]));
        if (!s)
            return tcl::error(interp, msg::kUnknownGrassCommand);
        return s->run(c);
    });
}

int parseInputCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        int id, len;
        // Malformed binding words give a usage error, but a bad answer only prints a message and
        // still returns TCL_OK, so the key binding raises no script error.
        if (objc != 4 || !tcl::getInt(nullptr, objv[1], id) || !tcl::getInt(nullptr, objv[3], len))
            return tcl::error(interp, format(msg::kParseInputUsage, Tcl_GetString(objv[0])));
        const std::string message = rdriver::forms::parseInput(interp, id, tcl::word(objv[2]), len);
        if (!message.empty())
            console::out(message);
        return TCL_OK;
    });
}

// Tcl calls this when _vask.parseInput is deleted, interpreter deletion included, so forms stop
// using that interpreter.
void parseInputDeleted(ClientData interp)
{
    rdriver::forms::removeInterp(static_cast<Tcl_Interp *>(interp));
}

}  // namespace

int registerGrass(Tcl_Interp *interp)
{
    // The exit step is registered once per process, though each interpreter that loads the package
    // calls this.
    static bool exitStep = false;
    if (!exitStep) {
        frame::atPackageExit([] {
            // The driver closes without writing back, then the glyphs are freed; the fonts remain.
            driver().drop();
            glyphStore().clear();
        });
        exitStep = true;
    }
    Tcl_CreateObjCommand(interp, "grass", grassCmd, nullptr, nullptr);
    // The interpreter is the client data, so the delete callback knows which one to remove.
    Tcl_CreateObjCommand(interp, "_vask.parseInput", parseInputCmd, interp, parseInputDeleted);
    rdriver::forms::addInterp(interp);
    return TCL_OK;
}

}  // namespace quib
