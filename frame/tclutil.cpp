// Helpers for the thin Tcl command procedures.
#include "frame/tclutil.h"

namespace quib::tcl {

std::vector<const char *> argvOf(int objc, Tcl_Obj *const objv[])
{
    std::vector<const char *> argv(std::size_t(objc) + 1, nullptr);
    for (int i = 0; i < objc; i++)
        argv[std::size_t(i)] = Tcl_GetString(objv[i]);
    return argv;
}

bool getInt(Tcl_Interp *interp, Tcl_Obj *obj, int &out)
{
    return Tcl_GetIntFromObj(interp, obj, &out) == TCL_OK;
}

bool getDouble(Tcl_Interp *interp, Tcl_Obj *obj, double &out)
{
    return Tcl_GetDoubleFromObj(interp, obj, &out) == TCL_OK;
}

std::string globalVar(Tcl_Interp *interp, const char *name)
{
    const char *v = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);
    return v ? v : "";
}

std::string listElement(std::string_view text)
{
    std::string v(text);
    int flags = 0;
    int size = Tcl_ScanElement(v.c_str(), &flags);
    std::string out(std::size_t(size) + 1, '\0');
    out.resize(std::size_t(Tcl_ConvertElement(v.c_str(), out.data(), flags)));
    return out;
}

bool translateName(Tcl_Interp *interp, std::string_view name, std::string &out)
{
    Tcl_DString ds;
    std::string n(name);
    char *native = Tcl_TranslateFileName(interp, n.c_str(), &ds);
    if (!native)
        return false;
    out = native;
    Tcl_DStringFree(&ds);
    return true;
}

}  // namespace quib::tcl
