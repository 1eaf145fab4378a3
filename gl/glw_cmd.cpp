// The glw command: targets made from windows, the current target, redraw,
// delete, exists and list.
#include <tk.h>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "gl/messages.h"
#include "gl/register.h"
#include "gl/target.h"

namespace quib::gl {

namespace {

// Looks the word up as a target name; on a miss it leaves the kInvalidPath error in the
// interpreter and returns null, so callers only need to return TCL_ERROR.
Target *namedTarget(Tcl_Interp *interp, Tcl_Obj *word)
{
    Target *t = findTarget(interp, tcl::word(word));
    if (!t)
        tcl::error(interp, msg::kInvalidPath);
    return t;
}

// The target is recorded as current before its own makeCurrent runs.
void makeCurrent(GlState &st, Target &t)
{
    st.current = &t;
    t.makeCurrent();
}

// Forms: no path returns the current target's name, or an empty string when there is none; a path
// alone makes it current; a path and "?" answers 1 or 0; a path and an integer makes it current
// when nonzero, and when zero clears the current target only if it is this one.
int current(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    GlState &st = glState(interp);
    if (objc == 2)
        return tcl::setResult(interp, st.current ? st.current->name : std::string());
    if (objc > 4)
        return tcl::error(interp, msg::kCurrentUsage);
    Target *t = namedTarget(interp, objv[2]);
    if (!t)
        return TCL_ERROR;
    if (objc == 3) {
        makeCurrent(st, *t);
        return TCL_OK;
    }
    if (tcl::word(objv[3]) == "?")
        return tcl::setResult(interp, st.current == t ? "1" : "0");
    int flag;
    if (!tcl::getInt(interp, objv[3], flag))
        return TCL_ERROR;
    if (flag)
        makeCurrent(st, *t);
    else if (st.current == t)
        st.current = nullptr;
    return TCL_OK;
}

int draw(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc > 3)
        return tcl::error(interp, msg::kGlwUsage);
    // With a path the named target is redrawn; without one the current target is redrawn.
    Target *t = objc == 3 ? namedTarget(interp, objv[2]) : glState(interp).current;
    // With a path, namedTarget has already set the error message.
    if (!t)
        return objc == 3 ? TCL_ERROR : tcl::error(interp, msg::kNoTarget);
    scheduleRedraw(*t);
    return TCL_OK;
}

int remove(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3)
        return tcl::error(interp, msg::kGlwUsage);
    Target *t = namedTarget(interp, objv[2]);
    if (!t)
        return TCL_ERROR;
    // The extra owner keeps t valid while the window is destroyed or the image deleted, because
    // those paths can drop the target's other owners.
    std::shared_ptr<Target> hold = t->shared_from_this();
    // Each kind is torn down its own way. An image target goes through Tcl's "image delete", so Tk
    // calls the image type's delete proc. Wrapping the name in [list ...] keeps a name with spaces
    // or brackets as one word.
    if (t->kind == kChildWindow)
        Tk_DestroyWindow(t->tkwin);
    else if (t->kind == kImageTarget)
        return Tcl_EvalEx(interp, ("image delete [list " + t->name + "]").c_str(), -1, TCL_EVAL_GLOBAL);
    else
        releaseTarget(*t);
    return TCL_OK;
}

int exists(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3)
        return tcl::error(interp, msg::kGlwUsage);
    // Answers 0 for an unknown name instead of raising an error.
    return tcl::setResult(interp, findTarget(interp, tcl::word(objv[2])) ? "1" : "0");
}

int list(Tcl_Interp *interp, int objc, Tcl_Obj *const[])
{
    if (objc != 2)
        return tcl::error(interp, msg::kGlwUsage);
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    // Entries that are released but still in the map are left out.
    for (const auto &kv : glState(interp).targets)
        if (!kv.second->released)
            Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(kv.first.c_str(), -1));
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// One row of the subcommand table; each handler receives the whole objv, with the subcommand word
// at objv[1].
struct Sub {
    const char *name;
    int minLength;
    int (*run)(Tcl_Interp *, int, Tcl_Obj *const[]);
};

const Sub kSubs[] = {
    {"current", 1, current}, {"delete", 2, remove}, {"draw", 2, draw}, {"exists", 1, exists}, {"list", 1, list},
};

// A first word starting with '.' is a window path. It creates a target on that window, and the
// words after it are passed on as options; any other word is looked up as a subcommand.
int glwCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        if (objc < 2)
            return tcl::error(interp, msg::kGlwUsage);
        const std::string_view word = tcl::word(objv[1]);
        if (!word.empty() && word[0] == '.')
            return createWindowTarget(interp, Tcl_GetString(objv[1]), objc - 2, objv + 2);
        const Sub *sub = findSubcommand(kSubs, word);
        if (!sub)
            return tcl::error(interp, msg::kGlwUsage);
        return sub->run(interp, objc, objv);
    });
}

}  // namespace

// The image type is registered first, so image targets can be made once the command exists; the
// command has no client data and no delete proc.
int registerGlwCommand(Tcl_Interp *interp)
{
    registerImageType();
    Tcl_CreateObjCommand(interp, "glw", glwCommand, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib::gl
