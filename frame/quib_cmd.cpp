// The package-level quib command.
#include <string>

#include "frame/messages.h"
#include "frame/package.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "quib/quib.h"

namespace quib::frame {

namespace {

enum class QuibSub { Gimg, Debug, Identify, Version };
// One row per quib subcommand, looked up by the first argument through findSubcommand.
struct QuibEntry {
    const char *name;
    int minLength;
    QuibSub sub;
};
const QuibEntry kQuibTable[] = {
    {"gimg", 3, QuibSub::Gimg},
    {"debug", 3, QuibSub::Debug},
    {"identify", 2, QuibSub::Identify},
    {"version", 3, QuibSub::Version},
};

int quibCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        // Only one or two words after the command name are accepted. Any other count, or a name
        // not in the table, returns the command list as an error.
        const QuibEntry *e = objc >= 2 && objc <= 3 ? findSubcommand(kQuibTable, tcl::word(objv[1])) : nullptr;
        if (!e)
            return tcl::error(interp, msg::kQuibCommands);
        switch (e->sub) {
        case QuibSub::Gimg:
            return tcl::setResult(interp, gimgNamesText());
        case QuibSub::Debug: {
            if (objc == 2)
                return tcl::setResult(interp, std::to_string(package().debug));
            int v;
            if (!tcl::getInt(interp, objv[2], v))
                return TCL_ERROR;
            package().debug = v != 0;
            return TCL_OK;
        }
        case QuibSub::Identify:
            // Always answers 0.
            return tcl::setResult(interp, "0");
        case QuibSub::Version:
            return tcl::setResult(interp, QUIB_VERSION);
        }
        // Reached only if sub holds a value outside the enum.
        return TCL_OK;
    });
}

}  // namespace

std::string gimgNamesText()
{
    std::string names;
    // Every name, the last one included, is followed by a blank: "a b ".
    for (const std::string &n : gimgImageNames())
        names += n + ' ';
    return names;
}

int registerQuibCommand(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "quib", quibCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib::frame
