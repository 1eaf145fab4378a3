// Console slots: the table, new interpreters, opening a console for a slot,
// watching the main windows, deleting interpreters and closing everything.
#include "console/slots.h"

#include <tk.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "frame/scriptlib.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/console.h"

namespace quib::console {

namespace {

// One console pairing: an application interpreter and the console interpreter that serves it,
// either of which may be missing.
struct Slot {
    Tcl_Interp *con = nullptr;
    Tcl_Interp *app = nullptr;
    char conName[16] = {};
    char appName[16] = {};
    // Set when an interpreter is stored, and not cleared when one is removed.
    Tcl_ThreadId owner = nullptr;  // thread whose interpreters these are
    // Set by claimSlot, and cleared by setApp or releaseClaim.
    bool reserved = false;         // being filled by a create
};

// Process-wide; the auxiliary thread fills its own slot, hence the lock.
// Interpreters are only ever used from their owner thread.
struct Table {
    std::mutex mutex;
    Slot slots[kSlotCount];
    // Set by initSlotTable and cleared by markSlotTableUnready.
    bool ready = false;
};

Table &table()
{
    // A function-local static, so every thread shares the same table.
    static Table t;
    return t;
}

bool valid(int k)
{
    return k >= 0 && k < kSlotCount;
}

// Copies the slot under the lock, so callers read consistent fields without holding it. The copy
// can be out of date by the time it is used.
Slot snapshot(int k)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    return table().slots[k];
}

void setApp(int k, Tcl_Interp *ip)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    Slot &s = table().slots[k];
    s.app = ip;
    // Storing an application ends a claim, even when the stored value is null.
    s.reserved = false;
    if (ip)
        s.owner = Tcl_GetCurrentThread();
}

void setCon(int k, Tcl_Interp *ip)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    Slot &s = table().slots[k];
    s.con = ip;
    if (ip)
        s.owner = Tcl_GetCurrentThread();
}

// Forgets interp wherever a slot holds it.
void clearInterp(Tcl_Interp *ip)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    // Every slot is scanned, so an interpreter that appears more than once is cleared everywhere.
    for (Slot &s : table().slots) {
        if (s.app == ip)
            s.app = nullptr;
        if (s.con == ip)
            s.con = nullptr;
    }
}

void forgetDeleted(ClientData, Tcl_Interp *ip)
{
    clearInterp(ip);
}

// The slot table never keeps a freed interpreter.
void trackDeletion(Tcl_Interp *ip)
{
    // Removing before adding lets trackDeletion be called again for an interpreter it already
    // tracks.
    Tcl_DontCallWhenDeleted(ip, forgetDeleted, nullptr);
    Tcl_CallWhenDeleted(ip, forgetDeleted, nullptr);
}

int claimSlot(int first)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    Tcl_ThreadId self = Tcl_GetCurrentThread();
    for (int k = first; k < kSlotCount; k++) {
        Slot &s = table().slots[k];
        // A slot is free when it has no application and no claim, and either no console or a
        // console of this thread. For example, first = 1 never hands out slot 0.
        if (!s.app && !s.reserved && (!s.con || s.owner == self)) {
            s.reserved = true;
            s.owner = self;
            return k;
        }
    }
    // kSlotCount means no free slot was found.
    return kSlotCount;
}

void releaseClaim(int k)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    table().slots[k].reserved = false;
}

int appSlotOf(Tcl_Interp *ip)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    for (int k = 0; k < kSlotCount; k++)
        if (table().slots[k].app == ip)
            return k;
    return kSlotCount;
}

bool live(Tcl_Interp *ip)
{
    return ip && !Tcl_InterpDeleted(ip);
}

// Tk's main window of ip, or null, leaving ip's result alone.
Tk_Window mainWindowOf(Tcl_Interp *ip)
{
    if (!live(ip))
        return nullptr;
    // Tk_MainWindow leaves an error in the result when there is no main window. The saved state
    // puts the caller's result back.
    Tcl_InterpState saved = Tcl_SaveInterpState(ip, TCL_OK);
    Tk_Window win = Tk_MainWindow(ip);
    Tcl_RestoreInterpState(ip, saved);
    return win;
}

// Evaluates a script at global level, keeping ip's result; true on TCL_OK
// with the script's result in out.
bool evalKeep(Tcl_Interp *ip, const std::string &script, std::string *out = nullptr)
{
    if (!live(ip))
        return false;
    Tcl_Preserve(ip);
    Tcl_InterpState saved = Tcl_SaveInterpState(ip, TCL_OK);
    int code = Tcl_EvalEx(ip, script.c_str(), int(script.size()), TCL_EVAL_GLOBAL);
    if (out)
        *out = Tcl_GetStringResult(ip);
    Tcl_RestoreInterpState(ip, saved);
    Tcl_Release(ip);
    return code == TCL_OK;
}

// A new interpreter with the Tcl library and, when asked, Tk under the
// given application name on the given display.
Tcl_Interp *makeInterp(bool withTk, const std::string &name, const std::string &display, std::string &error)
{
    // argv is set before Tk is loaded, so Tk reads -name and -display from it. For example, name
    // conApp.2 on display :0 gives argv {-name conApp.2 -display :0} and argc 4. Without Tk, argv
    // is empty and argc is 0.
    Tcl_Interp *ip = Tcl_CreateInterp();
    Tcl_Obj *argv = Tcl_NewListObj(0, nullptr);
    if (withTk) {
        Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj("-name", -1));
        Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj(name.c_str(), -1));
        if (!display.empty()) {
            Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj("-display", -1));
            Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj(display.c_str(), -1));
        }
    }
    int argc = 0;
    Tcl_ListObjLength(nullptr, argv, &argc);
    Tcl_SetVar2Ex(ip, "argv", nullptr, argv, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(ip, "argc", nullptr, Tcl_NewIntObj(argc), TCL_GLOBAL_ONLY);
    Tcl_SetVar(ip, "argv0", name.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(ip, "tcl_interactive", "0", TCL_GLOBAL_ONLY);
    int code = Tcl_Init(ip);
    if (code == TCL_OK && withTk)
        code = Tcl_EvalEx(ip, "package require Tk", -1, TCL_EVAL_GLOBAL);
    if (code != TCL_OK) {
        // On failure the message is copied out before the half-built interpreter is deleted.
        error = Tcl_GetStringResult(ip);
        Tcl_DeleteInterp(ip);
        return nullptr;
    }
    return ip;
}

void applyOrigin(Tcl_Interp *ip, const Origin &o)
{
    // gimgHome is set only when a home is known. Both script lists are always set, even when
    // empty.
    if (!o.home.empty())
        Tcl_SetVar(ip, "gimgHome", o.home.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(ip, "quibAppScripts", o.appScripts.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(ip, "quibConScripts", o.conScripts.c_str(), TCL_GLOBAL_ONLY);
}

// The console's script libraries, loaded the way `calc decompload` loads
// them (the auxiliary thread's consoles have no calc command).
int loadConsoleScripts(Tcl_Interp *con, const Origin &o)
{
    int n = 0;
    const char **names = nullptr;
    // On a bad list, the error is left in con's result and nothing is loaded.
    if (Tcl_SplitList(con, o.conScripts.c_str(), &n, &names) != TCL_OK)
        return TCL_ERROR;
    int code = TCL_OK;
    // Loading stops at the first library that fails. For example, home H and conScripts "a b" load
    // H/a and then H/b.
    for (int i = 0; i < n && code == TCL_OK; i++) {
        Tcl_Obj *name = Tcl_NewStringObj(names[i], -1);
        Tcl_IncrRefCount(name);
        Tcl_Obj *path = name;
        if (!o.home.empty()) {
            Tcl_Obj *home = Tcl_NewStringObj(o.home.c_str(), -1);
            Tcl_IncrRefCount(home);
            path = Tcl_FSJoinToPath(home, 1, &name);
            Tcl_IncrRefCount(path);
            Tcl_DecrRefCount(home);
        }
        code = frame::evalScriptLibrary(con, Tcl_GetString(path));
        if (path != name)
            Tcl_DecrRefCount(path);
        Tcl_DecrRefCount(name);
    }
    // Tcl_SplitList returns its names in one block, which is freed with a single Tcl_Free.
    Tcl_Free(reinterpret_cast<char *>(names));
    return code;
}

// ------------------------------------------------------------ window watch

struct Watch {
    int slot;
    // True when the watched interpreter is a slot's console, false when it is its application.
    bool console;
    Tcl_Interp *interp;
    Tk_Window win;
};

// Each thread watches only its own windows. The Watch objects are owned through this vector.
thread_local std::vector<Watch *> watches;

void mainWindowDestroyed(const Watch &w);

void onMainWindowEvent(ClientData data, XEvent *event)
{
    if (event->type != DestroyNotify)
        return;
    auto *w = static_cast<Watch *>(data);
    // A copy is taken so the Watch can be freed and dropped from the list before
    // mainWindowDestroyed runs. That call may change the watches list.
    Watch seen = *w;
    watches.erase(std::remove(watches.begin(), watches.end(), w), watches.end());
    delete w;
    mainWindowDestroyed(seen);
}

void watchMainWindow(Tcl_Interp *ip, int k, bool console)
{
    Tk_Window win = mainWindowOf(ip);
    // An interpreter without Tk, such as a tclsh, gets no watch.
    if (!win)
        return;
    auto *w = new Watch{k, console, ip, win};
    Tk_CreateEventHandler(win, StructureNotifyMask, onMainWindowEvent, w);
    watches.push_back(w);
}

void unwatch(Tcl_Interp *ip)
{
    for (auto it = watches.begin(); it != watches.end();) {
        Watch *w = *it;
        if (w->interp == ip) {
            // The handler is removed before the Watch is freed, so no later event reaches freed
            // memory.
            Tk_DeleteEventHandler(w->win, StructureNotifyMask, onMainWindowEvent, w);
            delete w;
            it = watches.erase(it);
        } else {
            ++it;
        }
    }
}

// ------------------------------------------------------------ deletion

void deleteLaterProc(ClientData data)
{
    auto *ip = static_cast<Tcl_Interp *>(data);
    deleteInterp(ip);
    // Releases the Preserve taken in deleteInterpLater.
    Tcl_Release(ip);
}

// Deletion from inside Tk's event handling waits for Tk to finish with the
// window first.
void deleteInterpLater(Tcl_Interp *ip, int ms)
{
    // Preserve keeps ip's memory valid until the deferred call runs. A non-positive delay means
    // the next idle moment.
    Tcl_Preserve(ip);
    if (ms <= 0)
        Tcl_DoWhenIdle(deleteLaterProc, ip);
    else
        Tcl_CreateTimerHandler(ms, deleteLaterProc, ip);
}

void iconifyFirstApp()
{
    Slot s = snapshot(0);
    // Acts only on a live slot-0 application of this thread. A withdrawn window is left withdrawn.
    if (!live(s.app) || s.owner != Tcl_GetCurrentThread())
        return;
    std::string wmState;
    if (evalKeep(s.app, "wm state .", &wmState) && wmState != "withdrawn")
        evalKeep(s.app, "wm iconify .");
}

void closeEverythingProc(ClientData)
{
    closeEverything(false);
}

void destroyConsolesProc(ClientData)
{
    for (int k = 0; k < kSlotCount; k++)
        destroyConsoleWindow(k);
}

// Output goes to another live console of this thread when ip stops being
// one.
void forgetConsole(Tcl_Interp *ip)
{
    // The current console is dropped first. If this thread still has a console after that, it is
    // kept. Otherwise the lowest-numbered live console of this thread is chosen.
    if (state().interp == ip)
        setInterp(nullptr);
    if (interp())
        return;
    for (int k = 0; k < kSlotCount; k++) {
        Slot s = snapshot(k);
        if (s.owner == Tcl_GetCurrentThread() && s.con != ip && live(s.con)) {
            setInterp(s.con);
            break;
        }
    }
}

void mainWindowDestroyed(const Watch &w)
{
    if (w.console) {
        {
            std::lock_guard<std::mutex> lock(table().mutex);
            Slot &s = table().slots[w.slot];
            // The slot is cleared only if it still holds this console, because attachConsole may
            // already have put a new one there.
            if (s.con == w.interp)
                s.con = nullptr;
        }
        forgetConsole(w.interp);
        if (w.slot == 0)
            iconifyFirstApp();
        // The console is deleted at idle time, since this runs inside Tk's handling of its window.
        deleteInterpLater(w.interp, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        Slot &s = table().slots[w.slot];
        if (s.app == w.interp)
            s.app = nullptr;
    }
    // Slot 0's application interpreter belongs to the host, which goes on
    // without its window.
    if (w.slot > 0 || !onFamilyThread())
        deleteInterpLater(w.interp, 0);
    else
        closeEverythingLater(0);
}

// Opens the console interpreter of slot k for its application interpreter
// app when the slot has none.
int finishOpen(Tcl_Interp *app, int k, const Origin &o, std::string &error)
{
    // The title is set even when the slot already has a console, which then is left as it is.
    evalKeep(app, format(msg::kMainTitle, k));
    if (slotCon(k))
        return TCL_OK;
    Tcl_Interp *con = makeInterp(true, slotConName(k), o.display, error);
    if (!con)
        return TCL_ERROR;
    applyOrigin(con, o);
    // The console is stored in the slot and tracked before its scripts load, so deleteInterp on
    // failure also clears the slot.
    registerFamily(con);
    setCon(k, con);
    trackDeletion(con);
    registerConsoleCommands(con, k);
    watchMainWindow(con, k, true);
    const char *tkVersion = Tcl_GetVar(con, "tk_version", TCL_GLOBAL_ONLY);
    evalKeep(con, tkVersion ? format(msg::kConsoleTitle, tkVersion, k) : format(msg::kConsoleTitlePlain, k));
    evalKeep(con, msg::kConsoleProcs);
    // Keeps con's memory valid while its scripts run, in case they delete it. The error is read
    // before deleteInterp.
    Tcl_Preserve(con);
    int code = loadConsoleScripts(con, o);
    if (code != TCL_OK) {
        error = Tcl_GetStringResult(con);
        err(format(msg::kConScriptsFailed, error.c_str()));
        deleteInterp(con);
    }
    Tcl_Release(con);
    return code;
}

}  // namespace

// ------------------------------------------------------------- the table

Origin originOf(Tcl_Interp *caller)
{
    Origin o;
    // A null caller gives an empty Origin.
    if (!caller)
        return o;
    o.home = tcl::globalVar(caller, "gimgHome");
    if (const char *v = Tcl_GetVar(caller, "quibAppScripts", TCL_GLOBAL_ONLY))
        o.appScripts = v;
    if (const char *v = Tcl_GetVar(caller, "quibConScripts", TCL_GLOBAL_ONLY))
        o.conScripts = v;
    // The display of the caller's main window is recorded, so new interpreters open on the same
    // display.
    if (Tk_Window win = mainWindowOf(caller))
        o.display = Tk_DisplayName(win);
    return o;
}

void initSlotTable()
{
    std::lock_guard<std::mutex> lock(table().mutex);
    for (int k = 0; k < kSlotCount; k++) {
        Slot &s = table().slots[k];
        // Every slot is reset, so any interpreters it held are forgotten. Slot 3, for example, is
        // named conTk.3 and conApp.3.
        s = Slot{};
        std::snprintf(s.conName, sizeof s.conName, "conTk.%d", k);
        std::snprintf(s.appName, sizeof s.appName, "conApp.%d", k);
    }
    table().ready = true;
}

bool slotTableReady()
{
    std::lock_guard<std::mutex> lock(table().mutex);
    return table().ready;
}

void markSlotTableUnready()
{
    std::lock_guard<std::mutex> lock(table().mutex);
    table().ready = false;
}

Tcl_Interp *slotApp(int k)
{
    return valid(k) ? snapshot(k).app : nullptr;
}

Tcl_Interp *slotCon(int k)
{
    return valid(k) ? snapshot(k).con : nullptr;
}

std::string slotConName(int k)
{
    return valid(k) ? snapshot(k).conName : "";
}

std::string slotAppName(int k)
{
    return valid(k) ? snapshot(k).appName : "";
}

bool slotIsOwn(int k)
{
    if (!valid(k))
        return false;
    Slot s = snapshot(k);
    // An empty slot is never counted as this thread's.
    return (s.app || s.con) && s.owner == Tcl_GetCurrentThread();
}

int slotOf(Tcl_Interp *ip)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    for (int k = 0; k < kSlotCount; k++)
        if (table().slots[k].app == ip || table().slots[k].con == ip)
            return k;
    // kSlotCount means ip is in no slot.
    return kSlotCount;
}

SlotsPreserved::SlotsPreserved(Tcl_Interp *also)
{
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        Tcl_ThreadId self = Tcl_GetCurrentThread();
        // Only interpreters of the calling thread are preserved, plus also. The destructor
        // releases them in reverse order.
        for (const Slot &s : table().slots) {
            if (s.owner != self)
                continue;
            if (s.app)
                held_[count_++] = s.app;
            if (s.con)
                held_[count_++] = s.con;
        }
    }
    if (also)
        held_[count_++] = also;
    for (int i = 0; i < count_; i++)
        Tcl_Preserve(held_[i]);
}

SlotsPreserved::~SlotsPreserved()
{
    for (int i = count_ - 1; i >= 0; i--)
        Tcl_Release(held_[i]);
}

// ------------------------------------------------------ opening and closing

int attachConsole(Tcl_Interp *caller, int &slot)
{
    int k = appSlotOf(caller);
    // A caller that is no slot's application attaches to slot 0.
    if (k == kSlotCount)
        k = 0;
    Slot s = snapshot(k);
    // A console interpreter cannot be an application of its own.
    if (s.con == caller || (s.app != caller && (s.app || s.con) && s.owner != Tcl_GetCurrentThread()))
        return tcl::error(caller, msg::kConInitFailed);
    Origin o = originOf(caller);
    if (s.con) {
        // The old console is unwatched and taken out of the slot first, so destroying its window
        // does not start mainWindowDestroyed.
        unwatch(s.con);
        setCon(k, nullptr);
        // Tk's idle work for the old window (its theme set-up) runs
        // first: afterwards it would meet a destroyed application.
        while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
        }
        if (Tk_Window win = mainWindowOf(s.con))
            Tk_DestroyWindow(win);
        // This handles the window events of the destruction, and then the interpreter itself is
        // deleted 128 ms later.
        while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_WINDOW_EVENTS | TCL_DONT_WAIT)) {
        }
        deleteInterpLater(s.con, 128);
    }
    // The caller is registered as the application only when it is not the slot's application
    // already.
    if (s.app != caller) {
        if (s.app)
            unwatch(s.app);
        setApp(k, caller);
        trackDeletion(caller);
        registerAppCommands(caller, k);
        watchMainWindow(caller, k, false);
    }
    std::string error;
    if (finishOpen(caller, k, o, error) != TCL_OK) {
        Tcl_AddErrorInfo(caller, ("\n    (" + error + ")").c_str());
        return tcl::error(caller, msg::kConInitFailed);
    }
    slot = k;
    return TCL_OK;
}

int createConsole(Tcl_Interp *caller, const Origin &o, int firstSlot, int &slot, std::string &error)
{
    // The claim keeps other threads off slot k until setApp stores the new interpreter.
    int k = claimSlot(firstSlot);
    if (k == kSlotCount) {
        error = msg::kTooManyConsoles;
        return TCL_ERROR;
    }
    Tcl_Interp *app = makeInterp(true, slotAppName(k), o.display, error);
    if (!app) {
        releaseClaim(k);
        return TCL_ERROR;
    }
    applyOrigin(app, o);
    registerFamily(app);
    setApp(k, app);
    trackDeletion(app);
    registerAppCommands(app, k);
    watchMainWindow(app, k, false);
    // Unlike the other interpreters made here, the new application is marked interactive.
    Tcl_SetVar(app, "tcl_interactive", "1", TCL_GLOBAL_ONLY);
    std::string why;
    if (finishOpen(app, k, o, why) != TCL_OK) {
        // The application interpreter was made for this console only.
        deleteInterp(app);
        error = msg::kConInitFailed;
        if (caller)
            Tcl_AddErrorInfo(caller, ("\n    (" + why + ")").c_str());
        return TCL_ERROR;
    }
    slot = k;
    return TCL_OK;
}

int createInterp(Tcl_Interp *caller, InterpKind kind)
{
    int k = claimSlot(0);
    if (k == kSlotCount)
        return tcl::error(caller, msg::kNoFreeSlots);
    Origin o = originOf(caller);
    std::string error;
    Tcl_Interp *ip = makeInterp(kind != InterpKind::Tclsh, slotAppName(k), o.display, error);
    if (!ip) {
        releaseClaim(k);
        return tcl::error(caller, error);
    }
    // The new interpreter's result after initialisation is added after the announcement line.
    std::string own = Tcl_GetStringResult(ip);
    if (kind == InterpKind::Quibsh) {
        applyOrigin(ip, o);
        // A quibsh interpreter that fails to register is deleted before it enters the slot, and
        // its claim is released.
        if (registerFamily(ip) != TCL_OK) {
            error = Tcl_GetStringResult(ip);
            Tcl_DeleteInterp(ip);
            releaseClaim(k);
            return tcl::error(caller, error);
        }
    }
    setApp(k, ip);
    trackDeletion(ip);
    registerAppCommands(ip, k);
    if (kind != InterpKind::Tclsh)
        watchMainWindow(ip, k, false);
    // Indexed by int(kind), so the order follows the values of InterpKind. For example, Wish in
    // slot 2 gives "wish interp 2\n" followed by that result.
    const char *names[] = {"tclsh", "wish", "quibsh"};
    return tcl::setResult(caller, format(msg::kNewInterp, names[int(kind)], k) + own);
}

void deleteInterp(Tcl_Interp *ip)
{
    if (!ip)
        return;
    State &st = state();
    // Output is suppressed for 500 ms, so text written while the interpreter goes away bypasses
    // it.
    suppressOutput();
    if (st.interp == ip)
        setInterp(nullptr);
    // The watch is removed before the window is destroyed, so the DestroyNotify handler does not
    // schedule a second deletion.
    unwatch(ip);
    clearInterp(ip);
    if (!Tcl_InterpDeleted(ip)) {
        Tcl_Preserve(ip);
        if (Tk_Window win = mainWindowOf(ip))
            Tk_DestroyWindow(win);
        Tcl_DeleteInterp(ip);
        Tcl_Release(ip);
    }
    // Runs last, so another live console of this thread takes over output.
    forgetConsole(ip);
}

void deleteSlot(int k)
{
    if (!slotIsOwn(k))
        return;
    Slot s = snapshot(k);
    // The console is deleted before its application.
    deleteInterp(s.con);
    deleteInterp(s.app);
}

void destroyConsoleWindow(int k)
{
    if (!slotIsOwn(k))
        return;
    Tcl_Interp *con = slotCon(k);
    if (!con)
        return;
    if (Tk_Window win = mainWindowOf(con)) {
        // Destroying the window fires the DestroyNotify handler, and that handler clears the slot
        // and deletes the console.
        Tk_DestroyWindow(win);  // the watch does the rest
    } else {
        unwatch(con);
        setCon(k, nullptr);
        deleteInterp(con);
    }
}

void destroyConsoleWindowsLater(int ms)
{
    Tcl_CreateTimerHandler(ms, destroyConsolesProc, nullptr);
}

void closeEverythingLater(int ms)
{
    Tcl_CreateTimerHandler(ms, closeEverythingProc, nullptr);
}

void closeEverything(bool atExit)
{
    const bool familyThread = onFamilyThread();
    if (familyThread)
        stopAuxThread();
    SlotsPreserved keep;
    // At exit, pending events are not processed.
    if (!atExit)
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
    setInterp(nullptr);
    // Slots are closed from the highest down, so slot 0 goes last.
    for (int k = kSlotCount - 1; k >= 0; k--) {
        if (!slotIsOwn(k))
            continue;
        Slot s = snapshot(k);
        deleteInterp(s.con);
        if (!s.app)
            continue;
        // On the family thread, slot 0's application is not deleted. It is only unwatched, taken
        // out of the slot and has its window destroyed.
        if (k > 0 || !familyThread) {
            deleteInterp(s.app);
        } else {
            unwatch(s.app);
            setApp(0, nullptr);
            if (Tk_Window win = mainWindowOf(s.app))
                Tk_DestroyWindow(win);
        }
    }
    // Cleared again because deleteInterp's forgetConsole may have chosen another console while the
    // loop ran.
    setInterp(nullptr);
    if (familyThread)
        markSlotTableUnready();
}

}  // namespace quib::console
