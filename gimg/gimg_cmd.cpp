// The package-level gimg command: display switches, version and palette.
#include <string>

#include "frame/package.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "gimg/gimg.h"
#include "gimg/messages.h"
#include "gimg/palette.h"
#include "quib/quib.h"

namespace quib::gimg {

using frame::package;

namespace {

enum class GimgSub { Debug, Mode, Names, Palette, Rgb24, Service, Version };
struct GimgEntry {
    const char *name;
    int minLength;
    GimgSub sub;
};
// Every name differs within its first three letters, matching each entry's minLength of 3.
const GimgEntry kGimgTable[] = {
    {"debug", 3, GimgSub::Debug},     {"mode", 3, GimgSub::Mode},       {"names", 3, GimgSub::Names},
    {"palette", 3, GimgSub::Palette}, {"rgb24", 3, GimgSub::Rgb24},     {"service", 3, GimgSub::Service},
    {"version", 3, GimgSub::Version},
};

// Reads ("%d") or sets an integer switch.
int intSwitch(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int &value)
{
    // With no value word, the current value is the result. A word that is not an integer leaves
    // the switch unchanged.
    if (objc == 2)
        return tcl::setResult(interp, std::to_string(value));
    int v;
    if (!tcl::getInt(interp, objv[2], v))
        return TCL_ERROR;
    value = v;
    return TCL_OK;
}

int gimgCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        std::string_view name = tcl::word(objv[0]);
        if (objc < 2)
            return tcl::error(interp, std::string("Usage: ") + std::string(name) + msg::kGimgSubcommands);
        const GimgEntry *e = findSubcommand(kGimgTable, tcl::word(objv[1]));
        if (!e)
            return tcl::error(interp, msg::kGimgUnknown);
        // Only palette takes more than one word after the subcommand.
        if (e->sub != GimgSub::Palette && objc > 3)
            return tcl::error(interp, std::string("Usage: ") + std::string(name) + msg::kGimgSubcommands);
        switch (e->sub) {
        case GimgSub::Debug:
            return intSwitch(interp, objc, objv, package().debug);
        case GimgSub::Mode:
            return intSwitch(interp, objc, objv, package().displayMode);
        case GimgSub::Rgb24:
            return intSwitch(interp, objc, objv, package().rgb24);
        case GimgSub::Names:
            return tcl::setResult(interp, frame::gimgNamesText());
        case GimgSub::Palette:
            // The palette code gets the words after its own subcommand word.
            return paletteCommand(interp, name, tcl::word(objv[1]), objc - 2, objv + 2);
        case GimgSub::Service:
            return tcl::error(interp, msg::kNotImplemented);
        case GimgSub::Version:
            return tcl::setResult(interp, QUIB_VERSION);
        }
        return TCL_OK;
    });
}

// Deleting the command, as when the interpreter goes away, frees the palette pixels; the count
// returned is not used.
void gimgCmdDeleted(ClientData)
{
    freePalette();
}

}  // namespace

int registerGimgCommand(Tcl_Interp *interp)
{
    // The result of creating the command is not checked, so registration always reports TCL_OK.
    Tcl_CreateObjCommand(interp, "gimg", gimgCmd, nullptr, gimgCmdDeleted);
    return TCL_OK;
}

}  // namespace quib::gimg
