// Helpers for the thin Tcl command procedures: results, errors, word
// conversion and the guard that keeps C++ exceptions inside a command.
#pragma once

#include <tcl.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace quib::tcl {

inline int setResult(Tcl_Interp *interp, std::string_view text, int code = TCL_OK)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), int(text.size())));
    return code;
}

inline int error(Tcl_Interp *interp, std::string_view text)
{
    return setResult(interp, text, TCL_ERROR);
}

inline void appendResult(Tcl_Interp *interp, std::string_view text)
{
    Tcl_AppendToObj(Tcl_GetObjResult(interp), text.data(), int(text.size()));
}

inline Tcl_Obj *newString(std::string_view text)
{
    return Tcl_NewStringObj(text.data(), int(text.size()));
}

// A list of strings.
inline Tcl_Obj *newList(const std::vector<std::string> &items)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const std::string &s : items)
        Tcl_ListObjAppendElement(nullptr, list, newString(s));
    return list;
}

// The result a list of strings; answers TCL_OK.
inline int listResult(Tcl_Interp *interp, const std::vector<std::string> &items)
{
    Tcl_SetObjResult(interp, newList(items));
    return TCL_OK;
}

inline std::string_view word(Tcl_Obj *obj)
{
    int len = 0;
    const char *s = Tcl_GetStringFromObj(obj, &len);
    return {s, std::size_t(len)};
}

// argv form of the words, for code shared with string-based procedures.
std::vector<const char *> argvOf(int objc, Tcl_Obj *const objv[]);

// Runs a command body; an escaping exception becomes a Tcl error.
template <class F>
int guard(Tcl_Interp *interp, F &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return error(interp, "Memory allocation error");
    } catch (const std::exception &e) {
        return error(interp, e.what());
    } catch (...) {
        return error(interp, "internal error");
    }
}

// objv in the form Tk_ConfigureWidget takes it with TK_CONFIG_OBJS.
inline const char **configWords(Tcl_Obj *const objv[])
{
    return static_cast<const char **>(static_cast<void *>(const_cast<Tcl_Obj **>(objv)));
}

// The interpreter's record of type T under key: made on first use and
// deleted with the interpreter.
template <class T>
T &assocData(Tcl_Interp *interp, const char *key)
{
    auto *p = static_cast<T *>(Tcl_GetAssocData(interp, key, nullptr));
    if (!p) {
        p = new T;
        Tcl_SetAssocData(interp, key, [](ClientData data, Tcl_Interp *) { delete static_cast<T *>(data); }, p);
    }
    return *p;
}

// Deletes a command whose making failed half-way, keeping the error in the
// result (the delete procedure may change it); answers TCL_ERROR.
int failDeleting(Tcl_Interp *interp, const char *command);

// Integer word within int; false (with Tcl's message in the result, when
// interp is given) when it is not one. Unlike Tcl_GetIntFromObj, words
// beyond int are refused rather than wrapped.
bool getInt(Tcl_Interp *interp, Tcl_Obj *obj, int &out);
bool getDouble(Tcl_Interp *interp, Tcl_Obj *obj, double &out);

// Records an entry of this library as a package Tcl can `load {} name`.
// The stub headers hide Tcl_StaticPackage; the stub table has it.
inline void staticPackage(const char *name, Tcl_PackageInitProc *init)
{
    tclStubsPtr->tcl_StaticPackage(nullptr, name, init, nullptr);
}

// Global variable value, or empty when it is not set.
std::string globalVar(Tcl_Interp *interp, const char *name);

// The words of a Tcl list, split without an interpreter; false when text
// is not a list.
bool splitList(std::string_view text, std::vector<std::string> &words);
// A list of numbers by Tcl's rules for each item; false when text is not a
// list or an item is not a number.
bool doubleList(std::string_view text, std::vector<double> &values);
bool intList(std::string_view text, std::vector<int> &values);

// text as one element of a Tcl list (braced or quoted as needed).
std::string listElement(std::string_view text);

// Tilde expansion and native form of a file name.
bool translateName(Tcl_Interp *interp, std::string_view name, std::string &out);

// Evaluates a command of these words at global level (words are held for
// the call and released after it, so new objects may be passed).
int evalWords(Tcl_Interp *interp, const std::vector<Tcl_Obj *> &words);

}  // namespace quib::tcl
