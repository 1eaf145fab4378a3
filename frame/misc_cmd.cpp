// quib.selection, quib.listconcat and winmsg.
#include <X11/Xatom.h>
#include <tk.h>

#include <string>

#include "frame/messages.h"
#include "frame/package.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "frame/xlib.h"

namespace quib::frame {

namespace {

// Tk_GetSelection callback. Each portion is appended to the std::string given as client data, so a
// selection that arrives in several portions ends up whole. Returning TCL_OK lets the retrieval go
// on.
int collectSelection(ClientData data, Tcl_Interp *, const char *portion)
{
    static_cast<std::string *>(data)->append(portion);
    return TCL_OK;
}

// The longest atom name an X request can carry.
constexpr std::size_t kMaxAtomName = 65535;

// 1 when the selection holds text, 0 when it is empty, -1 when Tk cannot
// get it; a request the X server refuses is an error.
int selectionCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        if (objc != 2)
            return tcl::error(interp, "Usage: " + std::string(tcl::word(objv[0])) + " selection");
        std::string_view name = tcl::word(objv[1]);
        // Empty names and names longer than an X request can carry are refused before any atom is
        // interned.
        if (name.empty() || name.size() > kMaxAtomName)
            return tcl::error(interp, msg::kBadSelectionName);
        Tk_Window main = Tk_MainWindow(interp);
        // With no main window the selection cannot be read, so the result is -1 rather than an
        // error.
        if (!main)
            return tcl::setResult(interp, "-1");
        std::string text;
        // The trap is set up before both the intern and the request, so an X error raised by
        // either one is caught and read back below.
        XErrorTrap trap(Tk_Display(main));
        Atom selection = Tk_InternAtom(main, std::string(name).c_str());
        int code = Tk_GetSelection(interp, main, selection, XA_STRING, collectSelection, &text);
        // On failure Tk_GetSelection leaves its own message in the result; clearing it keeps only
        // the 0, 1 or -1 set below.
        Tcl_ResetResult(interp);
        if (int x = trap.error())
            return tcl::error(interp, format(msg::kXError, x));
        if (code != TCL_OK) {
            // The clipboard holding no text counts as empty rather than missing.
            return tcl::setResult(interp, name == "CLIPBOARD" ? "0" : "-1");
        }
        // Text whose first byte is NUL counts as empty, as does no text at all.
        return tcl::setResult(interp, text.empty() || text[0] == '\0' ? "0" : "1");
    });
}

int listConcatCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        if (objc != 2)
            return tcl::error(interp, "Usage: " + std::string(tcl::word(objv[0])) + " list");
        int n = 0;
        Tcl_Obj **elems = nullptr;
        // Tcl's own message about the malformed list is replaced by kSplitList.
        if (Tcl_ListObjGetElements(interp, objv[1], &n, &elems) != TCL_OK)
            return tcl::error(interp, msg::kSplitList);
        // The string forms of the elements are joined with no separator: the list {a b} {c} gives
        // "a bc".
        Tcl_Obj *out = Tcl_NewObj();
        for (int i = 0; i < n; i++)
            Tcl_AppendObjToObj(out, elems[i]);
        Tcl_SetObjResult(interp, out);
        return TCL_OK;
    });
}

// The message loop runs the Tcl event loop inside the command until
// `winmsg 0` clears the flag or the last main window is gone.
int winmsgCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        // The flag lives in the package state, so `winmsg 0` in any interpreter that shares it
        // ends a loop started in another.
        bool &running = package().messageLoop;
        if (objc > 2)
            return tcl::error(interp, "Usage: " + std::string(tcl::word(objv[0])) + " ?on?");
        if (objc == 1)
            return tcl::setResult(interp, std::to_string(int(running)));
        int on;
        if (!tcl::getInt(interp, objv[1], on))
            return TCL_ERROR;
        if (!on) {
            running = false;
            return TCL_OK;
        }
        // A second `winmsg 1`, for example from a script run by an event inside the loop, answers
        // 1 at once instead of starting a nested loop.
        if (running)
            return tcl::setResult(interp, "1");
        running = true;
        int handled = 0;
        // Events run scripts that may delete this interpreter. Tcl_Preserve keeps its memory valid
        // until Tcl_Release, and the loop condition stops once deletion is seen.
        Tcl_Preserve(interp);
        while (running && Tk_GetNumMainWindows() > 0 && !Tcl_InterpDeleted(interp)) {
            // Blocks until an event arrives; a nonzero return means one was handled and is
            // counted.
            if (Tcl_DoOneEvent(TCL_ALL_EVENTS))
                handled++;
        }
        // Cleared whichever condition ended the loop, so a later `winmsg 1` can start a new one.
        running = false;
        Tcl_Release(interp);
        return tcl::setResult(interp, format(msg::kMessageLoopDone, handled));
    });
}

// Runs when the winmsg command is deleted. Clearing the flag ends a running loop after its current
// event.
void winmsgDeleted(ClientData)
{
    package().messageLoop = false;
}

}  // namespace

int registerSelectionCommand(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "quib.selection", selectionCmd, nullptr, nullptr);
    return TCL_OK;
}

int registerListConcatCommand(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "quib.listconcat", listConcatCmd, nullptr, nullptr);
    return TCL_OK;
}

int registerWinmsgCommand(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "winmsg", winmsgCmd, nullptr, winmsgDeleted);
    return TCL_OK;
}

}  // namespace quib::frame
