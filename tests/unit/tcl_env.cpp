// Interpreters for the unit tests, made with the real Tcl and Tk libraries.
// This file is built without the stub macros; it fills the stub tables the
// core library calls through.
#include "tcl_env.h"

#include <tk.h>

#include <cstdlib>
#include <string>

#undef Tcl_InitStubs
#undef Tk_InitStubs
extern "C" const char *Tcl_InitStubs(Tcl_Interp *interp, const char *version, int exact);
extern "C" const char *Tk_InitStubs(Tcl_Interp *interp, const char *version, int exact);
extern "C" int Quib_Init(Tcl_Interp *interp);

namespace quib::test {

namespace {

std::string lastResult;

}  // namespace

Tcl_Interp *newInterp(bool withTk)
{
    static bool found = false;
    if (!found) {
        Tcl_FindExecutable(nullptr);
        found = true;
    }
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || !Tcl_InitStubs(interp, "8.6", 0)) {
        Tcl_DeleteInterp(interp);
        return nullptr;
    }
    if (withTk) {
        if (!hasDisplay() || Tk_Init(interp) != TCL_OK || !Tk_InitStubs(interp, "8.6", 0)) {
            Tcl_DeleteInterp(interp);
            return nullptr;
        }
    }
    return interp;
}

bool hasDisplay()
{
    const char *display = std::getenv("DISPLAY");
    return display && *display;
}

Tcl_Interp *packageInterp()
{
    static Tcl_Interp *interp = [] {
        // Without a display the package starts without Tk.
        Tcl_Interp *ip = newInterp(hasDisplay());
        if (ip) {
            // The package looks for its script libraries here.
            if (const char *dir = std::getenv("QUIB_PKG_DIR"))
                Tcl_SetVar(ip, "quibHome", dir, TCL_GLOBAL_ONLY);
            if (Quib_Init(ip) != TCL_OK) {
                std::fprintf(stderr, "Quib_Init: %s\n", Tcl_GetStringResult(ip));
                Tcl_DeleteInterp(ip);
                ip = nullptr;
            }
        }
        return ip;
    }();
    return interp;
}

const char *eval(Tcl_Interp *interp, const char *script)
{
    int code = Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL);
    lastResult = code == TCL_OK ? "" : "ERROR: ";
    lastResult += Tcl_GetStringResult(interp);
    return lastResult.c_str();
}

}  // namespace quib::test
