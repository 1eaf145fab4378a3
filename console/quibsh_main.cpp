// quibsh: the console shell. A Tk application whose main interpreter gets
// a console window of the package through Console_Init, as wish gets Tk
// through Tk_Init.
//   quibsh ?fileName arg ...?   (Tk's options such as -display, -name)
// This file calls Tcl and Tk directly; the package's core reaches them
// through the stub tables that Console_Init fills.
#undef USE_TCL_STUBS
#undef USE_TK_STUBS
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <tk.h>

#include "quib/quib.h"

namespace {

bool isFile(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

std::string directoryOfExecutable()
{
    char buf[PATH_MAX];
    if (!realpath("/proc/self/exe", buf))
        return {};
    std::string path = buf;
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The package directory (pkgIndex.tcl and the script libraries): Quib/
// beside the executable in the build tree, else where `make install` put
// it relative to the installed executable, else the configured prefix.
std::string packageDirectory()
{
    std::string exeDir = directoryOfExecutable();
    const std::string candidates[] = {
        exeDir + "/Quib",
        exeDir + "/" QUIB_RELATIVE_PKG_DIR,
        QUIB_INSTALLED_PKG_DIR,
    };
    for (const std::string &dir : candidates) {
        char real[PATH_MAX];
        if (!exeDir.empty() && isFile(dir + "/pkgIndex.tcl") && isFile(dir + "/contk.lib") &&
            realpath(dir.c_str(), real))
            return real;
    }
    return {};
}

void failure(Tcl_Interp *interp, const char *what)
{
    const char *info = Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY);
    std::fprintf(stderr, "quibsh: %s: %s\n", what, info && *info ? info : Tcl_GetStringResult(interp));
}

}  // namespace

int main(int argc, char **argv)
{
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();

    std::string script;
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        script = argv[1];
        first = 2;
    }
    Tcl_Obj *args = Tcl_NewListObj(0, nullptr);
    for (int i = first; i < argc; i++)
        Tcl_ListObjAppendElement(nullptr, args, Tcl_NewStringObj(argv[i], -1));
    Tcl_SetVar2Ex(interp, "argv", nullptr, args, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(argc - first), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv0", script.empty() ? argv[0] : script.c_str(), TCL_GLOBAL_ONLY);
    // One types into the console window, not into the terminal: the main
    // interpreter is attached to a console.
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);

    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        failure(interp, "initialisation failed");
        return 1;
    }
    Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);

    std::string dir = packageDirectory();
    if (!dir.empty()) {
        // As in pkgIndex.tcl: the package folder comes after QUIB.
        if (!Tcl_GetVar(interp, "quibHome", TCL_GLOBAL_ONLY) && !getenv("QUIB"))
            Tcl_SetVar(interp, "quibHome", dir.c_str(), TCL_GLOBAL_ONLY);
        Tcl_SetVar(interp, "auto_path", dir.c_str(),
                   TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LIST_ELEMENT);
    }
    // The package is part of this program: `package require Quib` in any
    // interpreter finds it as `load {} Quib`.
    Tcl_StaticPackage(interp, "Console", Console_Init, nullptr);
    Tcl_StaticPackage(nullptr, QUIB_PACKAGE_NAME, Quib_Init, nullptr);
    if (Console_Init(interp) != TCL_OK) {
        failure(interp, "no console");
        return 1;
    }
    if (!dir.empty() && !Tcl_GetVar(interp, "quibHome", TCL_GLOBAL_ONLY))
        Tcl_SetVar(interp, "quibHome", dir.c_str(), TCL_GLOBAL_ONLY);

    if (!script.empty()) {
        Tcl_Obj *path = Tcl_NewStringObj(script.c_str(), -1);
        Tcl_IncrRefCount(path);
        int code = Tcl_FSEvalFileEx(interp, path, nullptr);
        Tcl_DecrRefCount(path);
        if (code != TCL_OK) {
            // Written past the console: its window goes away with us.
            failure(interp, script.c_str());
            Tcl_Exit(1);
        }
    }
    Tk_MainLoop();
    Tcl_Exit(0);
    return 0;
}
