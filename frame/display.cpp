// Start-up with or without a display, and Tk's entries for interpreters
// that have none.
#include "frame/display.h"

#include <tk.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "frame/messages.h"
#include "frame/optiontable.h"
#include "frame/tclutil.h"
#include "frame/text.h"

namespace quib::frame {

namespace {

constexpr const char *kNoDisplayKey = "quib.noDisplay";

// Why an interpreter has no display, for as long as it lives. Kept here
// rather than in the interpreter, whose memory Tcl may release at exit
// without deleting it.
struct Reasons {
    std::mutex mutex;
    std::unordered_map<Tcl_Interp *, std::string> byInterp;
};

Reasons &reasons()
{
    static Reasons r;
    return r;
}

void forgetReason(ClientData, Tcl_Interp *interp)
{
    std::lock_guard<std::mutex> lock(reasons().mutex);
    reasons().byInterp.erase(interp);
}

// What stands for the main window where there is none: a token for the
// option-table functions, which need no window.
Tk_FakeWin &noWindow()
{
    static Tk_FakeWin win = [] {
        Tk_FakeWin w;
        std::memset(&w, 0, sizeof w);
        w.pathName = const_cast<char *>(".");
        return w;
    }();
    return win;
}

Tk_Window mainWindowWithout(Tcl_Interp *)
{
    return reinterpret_cast<Tk_Window>(&noWindow());
}

Tk_PhotoHandle findPhotoWithout(Tcl_Interp *, const char *)
{
    return nullptr;
}

int mainWindowsWithout()
{
    return 0;
}

// Everything else of Tk needs the display; no command that reaches it is
// registered without one.
[[noreturn]] void withoutTk()
{
    Tcl_Panic("%s", msg::kTkWithoutDisplay);
    std::abort();  // the panic procedure does not return
}

// Tk's stub table as seen from an interpreter without a display.
const TkStubs *stubsWithoutTk()
{
    static const TkStubs table = [] {
        TkStubs t;
        std::memset(&t, 0, sizeof t);
        t.magic = TCL_STUB_MAGIC;
        // The entries are function pointers from tk_MainLoop to the end.
        void (*trap)() = withoutTk;
        auto *first = reinterpret_cast<char *>(&t.tk_MainLoop);
        for (char *p = first; p + sizeof trap <= reinterpret_cast<char *>(&t + 1); p += sizeof trap)
            std::memcpy(p, &trap, sizeof trap);
        t.tk_MainWindow = mainWindowWithout;
        t.tk_ConfigureWidget = options::configureWidget;
        t.tk_ConfigureInfo = options::configureInfo;
        t.tk_ConfigureValue = options::configureValue;
        t.tk_FreeOptions = options::freeOptions;
        t.tk_GetUid = options::getUid;
        t.tk_FindPhoto = findPhotoWithout;
        t.tk_GetNumMainWindows = mainWindowsWithout;
        return t;
    }();
    return &table;
}

// The reason, or empty when interp has a display.
std::string reasonOf(Tcl_Interp *interp)
{
    std::lock_guard<std::mutex> lock(reasons().mutex);
    auto it = reasons().byInterp.find(interp);
    return it == reasons().byInterp.end() ? std::string() : it->second;
}

int standInCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const objv[])
{
    return needsDisplayError(interp, tcl::word(objv[0]));
}

}  // namespace

bool attachDisplay(Tcl_Interp *interp)
{
    if (Tk_InitStubs(interp, "8.6", 0))
        return true;
    std::string reason = Tcl_GetStringResult(interp);
    Tcl_ResetResult(interp);
    if (reason.empty())
        reason = msg::kNoTk;
    // The first interpreter without Tk in a process without Tk: Tk's
    // functions are the package's own from now on.
    if (!tkStubsPtr)
        tkStubsPtr = stubsWithoutTk();
    {
        std::lock_guard<std::mutex> lock(reasons().mutex);
        reasons().byInterp[interp] = reason;
    }
    Tcl_SetAssocData(interp, kNoDisplayKey, forgetReason, nullptr);
    return false;
}

bool hasDisplay(Tcl_Interp *interp)
{
    return reasonOf(interp).empty();
}

int needsDisplayError(Tcl_Interp *interp, std::string_view what)
{
    std::string text = format(msg::kNeedsDisplay, std::string(what).c_str(), reasonOf(interp).c_str());
    Tcl_SetErrorCode(interp, "QUIB", "NO_DISPLAY", nullptr);
    return tcl::error(interp, text);
}

void registerStandIns(Tcl_Interp *interp, const char *names)
{
    int n = 0;
    const char **words = nullptr;
    if (Tcl_SplitList(nullptr, names, &n, &words) != TCL_OK)
        return;
    for (int i = 0; i < n; i++)
        Tcl_CreateObjCommand(interp, words[i], standInCmd, nullptr, nullptr);
    Tcl_Free(reinterpret_cast<char *>(words));
}

}  // namespace quib::frame
