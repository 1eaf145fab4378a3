// The image command of a gimg image: the table of its subcommands and the
// ones about options, size, orientation and redrawing.
#include <cmath>
#include <string>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "gimg/options.h"

namespace quib::gimg {

// Reads the i-th word after the subcommand, since imageCommand starts the SubCall's objv two words
// past the image name.
std::string_view SubCall::word(int i) const
{
    return tcl::word(objv[i]);
}

namespace {

// Builds the usage message from the image name, the subcommand as typed and the synopsis, and
// returns whatever tcl::error gives back.
int usage(SubCall &c, std::string_view synopsis)
{
    return tcl::error(c.interp, quib::usage(c.name, c.sub, synopsis));
}

// Takes exactly one option name and reads its current value from the image's option record through
// configSpecs.
int cmdCget(SubCall &c)
{
    if (c.objc != 1)
        return tcl::error(c.interp, "Usage: " + std::string(c.name) + " cget option");
    return Tk_ConfigureValue(c.interp, c.g->mainWindow, configSpecs, reinterpret_cast<char *>(&c.g->opt),
                             c.str(0).c_str(), 0);
}

int cmdConfigure(SubCall &c)
{
    char *rec = reinterpret_cast<char *>(&c.g->opt);
    // With no words, every option is listed. With one word, only that option is listed. With more,
    // the option-value words go to configure.
    if (c.objc == 0)
        return Tk_ConfigureInfo(c.interp, c.g->mainWindow, configSpecs, rec, nullptr, 0);
    if (c.objc == 1)
        return Tk_ConfigureInfo(c.interp, c.g->mainWindow, configSpecs, rec, c.str(0).c_str(), 0);
    return configure(c.g, c.objc, c.objv, false);
}

int cmdClass(SubCall &c)
{
    return tcl::setResult(c.interp, "GIMG");
}

int cmdClose(SubCall &c)
{
    // Deleting the image from inside its own command is possible because imageCommand keeps g
    // preserved until this handler returns.
    std::string script = "image delete " + std::string(c.name);
    return Tcl_EvalEx(c.interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
}

int cmdNames(SubCall &c)
{
    if (c.objc != 0)
        return tcl::error(c.interp, "Usage: " + std::string(c.name) + " names");
    std::string out;
    // Each name is followed by a space, so a non-empty result ends with a trailing space.
    for (Gimg *g : allGimgs())
        out += g->name + ' ';
    return tcl::setResult(c.interp, out);
}

// Redraws now, or when the application is idle.
void redraw(Gimg *g, bool now)
{
    // The change is always recorded. With now set, pending idle work runs at once instead of
    // waiting for the event loop.
    imageChanged(g);
    if (now)
        runIdleWork();
}

int cmdUpdate(SubCall &c)
{
    // Any extra words are ignored; the redraw is always immediate.
    redraw(c.g, true);
    return TCL_OK;
}

int cmdMagnify(SubCall &c)
{
    if (c.objc < 2 || c.objc > 4)
        return usage(c, " mx my ?update? ?flip?");
    double mx, my;
    // update defaults to the image's own update option. flip stays off unless given.
    int update = c.g->opt.update, flip = 0;
    if (!tcl::getDouble(c.interp, c.objv[0], mx) || !tcl::getDouble(c.interp, c.objv[1], my))
        return TCL_ERROR;
    if ((c.objc >= 3 && Tcl_GetBooleanFromObj(c.interp, c.objv[2], &update) != TCL_OK) ||
        (c.objc >= 4 && Tcl_GetBooleanFromObj(c.interp, c.objv[3], &flip) != TCL_OK))
        return TCL_ERROR;
    // A zero factor is refused before anything changes.
    if (mx == 0 || my == 0)
        return tcl::error(c.interp, msg::kZeroMagnification);
    Options &o = c.g->opt;
    // A snapshot so that a failing applyView can put the four view fields back.
    const Options before = o;
    // In map terms a negative my keeps north up.
    if (flip) {
        o.xflip = mx < 0;
        o.yflip = my > 0;
    }
    // Factors scale the default pixel size and only their signs feed the flips. Example: mx = -2,
    // def.dx = 1.5 and flip give o.mx = 3 and xflip = 1, while my = -1 gives yflip = 0.
    o.mx = std::fabs(mx) * o.def.dx;
    o.my = std::fabs(my) * o.def.dy;
    // Nothing changed, so there is no applyView and no redraw.
    if (o.mx == before.mx && o.my == before.my && o.xflip == before.xflip && o.yflip == before.yflip)
        return TCL_OK;
    std::string error;
    // On failure, the old magnification and flips are restored and applied again before the error
    // is reported.
    if (!applyView(c.g, error)) {
        o.mx = before.mx;
        o.my = before.my;
        o.xflip = before.xflip;
        o.yflip = before.yflip;
        applyView(c.g, error);
        return tcl::error(c.interp, msg::kMagnifyFailed);
    }
    redraw(c.g, update != 0);
    return TCL_OK;
}

// Orientation after a quarter turn right and left, by state
// xflip x 6 + yflip x 3 + rotate + 1.
struct Orientation {
    // The same three fields as Options; in the tables rotate is -1, 0 or 1.
    int xflip, yflip, rotate;
};
// Indexed by the state computed in cmdRotate. Example: xflip 1, yflip 0, rotate 1 gives 6 + 0 + 2
// = 8. The 12 entries cover 2 x 2 x 3 states.
const Orientation kAfterRight[12] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0},  {0, 1, 0}, {0, 1, 1}, {1, 0, 0},
                                     {1, 0, 0}, {1, 0, 1}, {0, 1, 0},  {1, 1, 0}, {0, 0, -1}, {0, 0, 0}};
const Orientation kAfterLeft[12] = {{1, 1, 0}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0},
                                    {0, 1, 0}, {1, 0, -1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 1, 0}};

int cmdRotate(SubCall &c)
{
    if (c.objc > 1)
        return usage(c, " option");
    Options &o = c.g->opt;
    // With no word the view turns right.
    const std::string option = c.objc ? c.str(0) : "right";
    // Any nonzero rotate counts only by its sign, so state always falls in 0 to 11.
    const int state = (o.xflip ? 6 : 0) + (o.yflip ? 3 : 0) + (o.rotate < 0 ? 0 : o.rotate > 0 ? 2 : 1);
    if (option == "right" || option == "left") {
        const Orientation &n = option == "right" ? kAfterRight[state] : kAfterLeft[state];
        o.xflip = n.xflip;
        o.yflip = n.yflip;
        o.rotate = n.rotate;
    } else if (option == "xflip" || option == "yflip") {
        // Flips are of the canvas: on a turned view they swap axes.
        bool columns = (option == "xflip") == (o.rotate == 0);
        int &flag = columns ? o.xflip : o.yflip;
        flag = flag ? 0 : 1;
    } else {
        return tcl::error(c.interp, msg::kUnknownOption + option);
    }
    // Unlike magnify, a failing applyView leaves the new orientation in opt and only returns the
    // error.
    std::string error;
    if (!applyView(c.g, error))
        return tcl::error(c.interp, error);
    return TCL_OK;
}

int cmdMakePixmap(SubCall &c)
{
    if (!makePixmap(c.g))
        return tcl::error(c.interp, msg::kPixmapFailed);
    return TCL_OK;
}

int cmdResident(SubCall &c)
{
    if (c.objc > 1)
        return usage(c, " option");
    // With no word, the current flag is reported as 0 or 1.
    if (c.objc == 0)
        return tcl::setResult(c.interp, c.g->resident ? "1" : "0");
    int on;
    if (Tcl_GetBooleanFromObj(c.interp, c.objv[0], &on) != TCL_OK)
        return TCL_ERROR;
    c.g->resident = on != 0;
    // Switching residency off frees the pixmap at once unless pixmaponly is set. The handle and
    // its valid flag are cleared together.
    if (!c.g->resident && !c.g->opt.pixmaponly && c.g->pixmap != None) {
        Tk_FreePixmap(c.g->display, c.g->pixmap);
        c.g->pixmap = None;
        c.g->pixmapValid = false;
    }
    return TCL_OK;
}

// Subcommands whose coordinates, profiles, masks and outputs are not part
// of this build yet.
int notYet(SubCall &c)
{
    // Uses fullName, the table's full spelling, rather than the abbreviation that was typed.
    return tcl::error(c.interp, format(msg::kNotAvailable, c.fullName));
}

using Handler = int (*)(SubCall &);
// One subcommand: its full name, the shortest abbreviation length passed to subcommandMatches, and
// its handler.
struct Entry {
    const char *name;
    int minLength;  // 0: the whole name
    Handler handler;
};

// Matching runs in this order: the first entry the word abbreviates wins.
const Entry kTable[] = {
    {"cget", 4, cmdCget},           {"configure", 4, cmdConfigure}, {"canv2file", 6, notYet},
    {"canv2img", 6, notYet},        {"imgxy", 4, notYet},           {"canv2map", 4, notYet},
    {"copy", 4, notYet},            {"crop", 4, notYet},            {"capture", 4, notYet},
    {"class", 0, cmdClass},         {"close", 0, cmdClose},         {"bitmap2map", 7, notYet},
    {"mapxy", 4, notYet},           {"bitmap2file", 7, notYet},     {"filexy", 5, notYet},
    {"dump", 3, notYet},            {"enhance", 3, cmdEnhance},     {"file2canv", 5, notYet},
    {"file2screen", 5, notYet},     {"getIndices", 4, cmdGetIndices}, {"getLookup", 4, cmdGetLookup},
    {"graph", 4, notYet},           {"hist", 4, cmdHist},           {"img2canv", 4, notYet},
    {"img2map", 4, notYet},         {"lineh", 5, notYet},           {"linev", 5, notYet},
    {"magnify", 4, cmdMagnify},     {"map2canv", 4, notYet},        {"map2screen", 4, notYet},
    {"mask", 0, notYet},            {"makepixmap", 0, cmdMakePixmap}, {"mean", 0, cmdStats},
    {"max", 0, cmdStats},           {"min", 0, cmdStats},           {"stats", 3, cmdStats},
    {"std", 3, cmdStats},           {"names", 3, cmdNames},         {"pixel", 4, cmdPixel},
    {"profile", 4, notYet},         {"rotate", 2, cmdRotate},       {"resident", 2, cmdResident},
    {"scrxy", 3, notYet},           {"seek", 3, cmdSeek},           {"section", 3, notYet},
    {"setIndices", 3, cmdSetIndices}, {"setPixel", 3, cmdSetPixel}, {"setLookup", 3, cmdSetLookup},
    {"setRange", 3, cmdSetRange},   {"update", 2, cmdUpdate},       {"animate", 2, cmdAnimate},
};

// Scans kTable from the start and returns the first match, so entry order decides between words
// that share a prefix. Entries with minLength 0 pass their whole length, for example 5 for
// "class".
const Entry *findEntry(std::string_view word)
{
    for (const Entry &e : kTable) {
        int min = e.minLength ? e.minLength : int(std::string_view(e.name).size());
        if (subcommandMatches(word, e.name, min))
            return &e;
    }
    return nullptr;
}

}  // namespace

// The Tcl command of one image; data is its Gimg. It needs at least a subcommand word, and an
// unknown word is reported as a bad option.
int imageCommand(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *g = static_cast<Gimg *>(data);
    return tcl::guard(interp, [&] {
        std::string_view name = tcl::word(objv[0]);
        if (objc < 2)
            return tcl::error(interp, "Usage: " + std::string(name) + " option ?arg arg ...?");
        std::string_view word = tcl::word(objv[1]);
        const Entry *e = findEntry(word);
        if (!e)
            return tcl::error(interp, "bad option \"" + std::string(word) + msg::kBadOptionTail);
        // A subcommand may run scripts that delete the image.
        Tcl_Preserve(g);
        // Handlers see only the words after the subcommand (objc - 2 of them from objv + 2), with
        // the image name, the typed word and the table's full name.
        SubCall c{g, interp, objc - 2, objv + 2, name, word, e->name};
        // An image already marked deleted skips the handler and returns TCL_OK.
        int code = g->deleted ? TCL_OK : e->handler(c);
        Tcl_Release(g);
        return code;
    });
}

}  // namespace quib::gimg
