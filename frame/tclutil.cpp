// Helpers for the thin Tcl command procedures.
#include "frame/tclutil.h"

#include <climits>

namespace quib::tcl {

// The vector holds one more entry than objc, left null, so it ends the way a C argv does; the
// pointers point into the objects' string forms and stay usable only while objv's objects keep
// those forms.
std::vector<const char *> argvOf(int objc, Tcl_Obj *const objv[])
{
    std::vector<const char *> argv(std::size_t(objc) + 1, nullptr);
    for (int i = 0; i < objc; i++)
        argv[std::size_t(i)] = Tcl_GetString(objv[i]);
    return argv;
}

bool getInt(Tcl_Interp *interp, Tcl_Obj *obj, int &out)
{
    // Tcl takes words up to 2^32 - 1 (and wide words up to 2^64 - 1) and
    // wraps them; a size, offset or count must be the number written.
    Tcl_WideInt wide;
    // A word that is not an integer at all fails here, with Tcl's own message in interp when one
    // is given.
    if (Tcl_GetWideIntFromObj(interp, obj, &wide) != TCL_OK)
        return false;
    double real;
    // Reading the same word as a double catches the wrapping: a word past the wide range reads
    // back as a different wide value than its double, so the two disagree and the word is refused.
    if (wide < INT_MIN || wide > INT_MAX || Tcl_GetDoubleFromObj(nullptr, obj, &real) != TCL_OK ||
        real != double(wide)) {
        if (interp) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("integer value too large to represent", -1));
            Tcl_SetErrorCode(interp, "ARITH", "IOVERFLOW", "integer value too large to represent", nullptr);
        }
        return false;
    }
    out = int(wide);
    return true;
}

bool getDouble(Tcl_Interp *interp, Tcl_Obj *obj, double &out)
{
    return Tcl_GetDoubleFromObj(interp, obj, &out) == TCL_OK;
}

int failDeleting(Tcl_Interp *interp, const char *command)
{
    // The reference keeps the error object alive while the command is deleted, since the delete
    // procedure may replace the result and free it.
    Tcl_Obj *err = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(err);
    Tcl_DeleteCommand(interp, command);
    Tcl_SetObjResult(interp, err);
    Tcl_DecrRefCount(err);
    return TCL_ERROR;
}

std::string globalVar(Tcl_Interp *interp, const char *name)
{
    const char *v = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);
    // An unset variable and one set to the empty string give the same answer here.
    return v ? v : "";
}

bool splitList(std::string_view text, std::vector<std::string> &words)
{
    int n = 0;
    const char **elems = nullptr;
    const std::string copy(text);
    // With no interpreter, a malformed list leaves no message; callers only learn false.
    if (Tcl_SplitList(nullptr, copy.c_str(), &n, &elems) != TCL_OK)
        return false;
    words.assign(elems, elems + n);
    // The element array is one block from Tcl and must be released with Tcl_Free after the words
    // are copied out.
    Tcl_Free(reinterpret_cast<char *>(elems));
    return true;
}

bool doubleList(std::string_view text, std::vector<double> &values)
{
    std::vector<std::string> words;
    if (!splitList(text, words))
        return false;
    values.resize(words.size());
    for (std::size_t i = 0; i < words.size(); i++)
        if (Tcl_GetDouble(nullptr, words[i].c_str(), &values[i]) != TCL_OK)
            return false;
    return true;
}

bool intList(std::string_view text, std::vector<int> &values)
{
    std::vector<std::string> words;
    if (!splitList(text, words))
        return false;
    values.resize(words.size());
    for (std::size_t i = 0; i < words.size(); i++)
        if (Tcl_GetInt(nullptr, words[i].c_str(), &values[i]) != TCL_OK)
            return false;
    return true;
}

std::string listElement(std::string_view text)
{
    std::string v(text);
    int flags = 0;
    int size = Tcl_ScanElement(v.c_str(), &flags);
    // Tcl_ScanElement gives an upper bound on the quoted length; the extra byte holds the
    // terminator, and the resize trims to what Tcl_ConvertElement actually wrote.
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
    // native points into ds, so it is copied before ds is freed; on failure out keeps its old
    // value.
    out = native;
    Tcl_DStringFree(&ds);
    return true;
}

}  // namespace quib::tcl
