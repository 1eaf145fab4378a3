// The console family: the console quib command, the commands that join an
// application interpreter and its console, the family's registration and
// the Console_Init entry.
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/slots.h"
#include "console/stdchan.h"
#include "frame/display.h"
#include "frame/package.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/console.h"
#include "quib/quib.h"

namespace quib::console {

namespace {

// The thread that first registered the family. While it is null, onFamilyThread treats every
// thread as the family thread.
std::atomic<Tcl_ThreadId> familyThread{nullptr};

// Makes ip the console interpreter for a while and puts the earlier one
// back, keeping that one alive meanwhile.
class ConsoleSwap {
public:
    // The previous console is preserved so it cannot be freed while swapped out. The destructor
    // puts it back on every scope exit, exceptions included.
    explicit ConsoleSwap(Tcl_Interp *ip) : previous_(state().interp)
    {
        if (previous_)
            Tcl_Preserve(previous_);
        setInterp(ip);
    }
    ~ConsoleSwap()
    {
        setInterp(previous_);
        if (previous_)
            Tcl_Release(previous_);
    }
    ConsoleSwap(const ConsoleSwap &) = delete;
    ConsoleSwap &operator=(const ConsoleSwap &) = delete;

private:
    Tcl_Interp *previous_;
};

Tcl_Obj *joined(int objc, Tcl_Obj *const objv[])
{
    // A single word is used as it is; several are joined as Tcl concat does, so {puts} {hi}
    // becomes "puts hi".
    return objc == 1 ? objv[0] : Tcl_ConcatObj(objc, objv);
}

int slotOfData(ClientData data)
{
    // The slot number travels in the command's ClientData, stored there by registerAppCommands and
    // registerConsoleCommands.
    return int(reinterpret_cast<intptr_t>(data));
}

// The other side of slot k when it is there and usable from this thread.
Tcl_Interp *partner(int k, bool wantConsole, Tcl_Interp *self)
{
    // The slot must belong to this thread. With wantConsole, the caller must be the slot's
    // application and gets its console; otherwise the reverse. A missing or dying partner gives
    // null.
    if (!slotIsOwn(k))
        return nullptr;
    Tcl_Interp *mine = wantConsole ? slotApp(k) : slotCon(k);
    Tcl_Interp *other = wantConsole ? slotCon(k) : slotApp(k);
    if (mine != self || !other || Tcl_InterpDeleted(other))
        return nullptr;
    return other;
}

// ------------------------------------------------------ joining commands

int setConStdIOCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    // A no-op when interp is already the console or is being deleted, so the meter is reset only
    // on a real switch.
    if (state().interp == interp || Tcl_InterpDeleted(interp))
        return TCL_OK;
    meterReset();
    setInterp(interp);
    return TCL_OK;
}

// Evaluates script in target for caller, with console as the console
// interpreter meanwhile and both interpreters preserved; finish moves the
// outcome into caller's result.
template <class Eval, class Finish>
int evalPaired(Tcl_Interp *caller, Tcl_Interp *target, Tcl_Interp *console, Tcl_Obj *script, Eval eval,
               Finish finish)
{
    // The script and both interpreters are held across eval, since the script may delete either
    // one. finish runs inside the swap's scope, so the result moves before the previous console
    // comes back.
    Tcl_IncrRefCount(script);
    Tcl_Preserve(target);
    Tcl_Preserve(caller);
    int code;
    {
        ConsoleSwap swap(console);
        code = eval(target, script);
        finish(code);
    }
    Tcl_Release(caller);
    Tcl_Release(target);
    Tcl_DecrRefCount(script);
    return code;
}

int conAppCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        Tcl_Interp *app = partner(slotOfData(data), false, interp);
        // A slot without a usable partner, or a call with no script words, returns TCL_OK without
        // evaluating anything.
        if (!app || objc < 2)
            return TCL_OK;
        return evalPaired(
            interp, app, interp, joined(objc - 1, objv + 1),
            [](Tcl_Interp *ip, Tcl_Obj *script) { return Tcl_EvalObjEx(ip, script, TCL_EVAL_GLOBAL); },
            [&](int code) { Tcl_TransferResult(app, code, interp); });
    });
}

int conAppRecCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        Tcl_Interp *app = partner(slotOfData(data), false, interp);
        if (!app || objc < 2)
            return TCL_OK;
        return evalPaired(
            interp, app, interp, joined(objc - 1, objv + 1),
            [](Tcl_Interp *ip, Tcl_Obj *script) {
                // The script is recorded in the application's history first. A top-level
                // TCL_RETURN is reported as TCL_OK.
                int code = Tcl_RecordAndEvalObj(ip, script, TCL_EVAL_GLOBAL);
                return code == TCL_RETURN ? TCL_OK : code;
            },
            [&](int code) {
                // The result is appended to what the caller had.
                Tcl_Obj *result = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
                Tcl_IncrRefCount(result);
                Tcl_AppendObjToObj(result, Tcl_GetObjResult(app));
                Tcl_TransferResult(app, code, interp);  // error info and code
                Tcl_SetObjResult(interp, result);
                Tcl_DecrRefCount(result);
            });
    });
}

// `console` and `conTk`: the words as one list, evaluated in the console.
int toConsoleCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        Tcl_Interp *con = partner(slotOfData(data), true, interp);
        if (!con || objc < 2)
            return TCL_OK;
        // A list keeps each word as one element, so braces and spaces inside arguments survive,
        // unlike the concatenation of conApp. The console serves as its own console interpreter
        // meanwhile.
        return evalPaired(
            interp, con, con, Tcl_NewListObj(objc - 1, objv + 1),
            [](Tcl_Interp *ip, Tcl_Obj *script) { return Tcl_EvalObjEx(ip, script, TCL_EVAL_GLOBAL); },
            [&](int code) { Tcl_TransferResult(con, code, interp); });
    });
}

// ----------------------------------------------------- the quib command

enum class Sub {
    Attach, Create, Close, Debug, Delete, Eval, Gimg, Identify, List, Meter, Thread, Tflag, Unblock, Stdio, WorkStatus,
    Version
};

struct Entry {
    const char *name;
    int minLength;
    Sub sub;
};

// The user-visible word "status" selects Sub::WorkStatus. Each entry also carries a minLength,
// which is passed with it to findSubcommand.
const Entry kTable[] = {
    {"attach", 3, Sub::Attach}, {"create", 3, Sub::Create},     {"close", 3, Sub::Close},
    {"debug", 3, Sub::Debug},   {"delete", 3, Sub::Delete},     {"eval", 3, Sub::Eval},
    {"gimg", 3, Sub::Gimg},     {"identify", 2, Sub::Identify}, {"list", 3, Sub::List},
    {"meter", 3, Sub::Meter},   {"thread", 3, Sub::Thread},     {"tflag", 3, Sub::Tflag},
    {"unblock", 4, Sub::Unblock}, {"stdio", 3, Sub::Stdio},     {"status", 3, Sub::WorkStatus},
    {"version", 3, Sub::Version},
};

struct Call {
    Tcl_Interp *interp;
    int objc;
    Tcl_Obj *const *objv;

    // sub reads objv[1], which quibConsoleCmd guarantees by returning early when objc < 2.
    std::string name() const { return std::string(tcl::word(objv[0])); }
    std::string sub() const { return std::string(tcl::word(objv[1])); }
};

// One id word of close and delete: a slot number, "." for the caller's
// slot, or "all" (kSlotCount).
bool slotWord(const Call &c, Tcl_Obj *word, int &k)
{
    // "all" matches in any case. "." fails when the caller has no slot, because slotOf then gives
    // kSlotCount. Numbers are parsed without an error message, so the caller reports kInvalidId.
    std::string_view w = tcl::word(word);
    if (equalsNoCase(w, "all")) {
        k = kSlotCount;
        return true;
    }
    if (w == ".") {
        k = slotOf(c.interp);
        return k < kSlotCount;
    }
    return tcl::getInt(nullptr, word, k) && k >= 0 && k < kSlotCount;
}

int cmdClose(const Call &c)
{
    if (c.objc < 3)
        return tcl::setResult(c.interp, usage(c.name(), c.sub(), msg::kIdsUsage));
    // Ids are handled in order; an invalid id stops the loop after the ids before it have already
    // acted.
    for (int i = 2; i < c.objc; i++) {
        int k;
        if (!slotWord(c, c.objv[i], k))
            return tcl::error(c.interp, msg::kInvalidId);
        if (k == kSlotCount)
            destroyConsoleWindowsLater(512);
        else
            destroyConsoleWindow(k);
    }
    return TCL_OK;
}

int cmdDelete(const Call &c)
{
    if (c.objc < 3)
        return tcl::setResult(c.interp, usage(c.name(), c.sub(), msg::kIdsUsage));
    for (int i = 2; i < c.objc; i++) {
        int k;
        if (!slotWord(c, c.objv[i], k))
            return tcl::error(c.interp, msg::kInvalidId);
        // Deleting slot 0 is handled like "all": everything is closed later instead of the single
        // slot being deleted.
        if (k == kSlotCount || k == 0)
            closeEverythingLater(512);
        else
            deleteSlot(k);
    }
    return TCL_OK;
}

int cmdEval(const Call &c)
{
    // Needs a slot id and at least one script word.
    if (c.objc < 4)
        return tcl::setResult(c.interp, format(msg::kEvalUsage, c.name().c_str()));
    int k;
    // Only slots that belong to this thread are accepted.
    if (!tcl::getInt(nullptr, c.objv[2], k) || !slotIsOwn(k))
        return tcl::error(c.interp, msg::kInvalidId);
    Tcl_Interp *app = slotApp(k);
    if (!app || Tcl_InterpDeleted(app))
        return tcl::error(c.interp, msg::kInvalidId);
    Tcl_Obj *script = joined(c.objc - 3, c.objv + 3);
    Tcl_IncrRefCount(script);
    Tcl_Preserve(app);
    // The script runs at global level. The application stays preserved in case the script deletes
    // it, and its code and result move to the caller.
    int code = Tcl_EvalObjEx(app, script, TCL_EVAL_GLOBAL);
    Tcl_TransferResult(app, code, c.interp);
    Tcl_Release(app);
    Tcl_DecrRefCount(script);
    return code;
}

int cmdList(const Call &c)
{
    for (int k = 0; k < kSlotCount; k++) {
        Tcl_Interp *app = slotApp(k), *con = slotCon(k);
        bool own = slotIsOwn(k);
        // The deleted flag is checked only for this thread's slots; slots of another thread always
        // report 0.
        auto deleted = [&](Tcl_Interp *ip) { return ip && own && Tcl_InterpDeleted(ip) ? 1 : 0; };
        auto handle = [](Tcl_Interp *ip) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ip)); };
        out(format(msg::kSlotLine, k, handle(app), handle(app), deleted(app), handle(con), handle(con), deleted(con)));
    }
    // The listing goes to the console through out; the command's own result is left empty.
    Tcl_ResetResult(c.interp);
    return TCL_OK;
}

// Reads or sets an integer switch; stored through set.
template <class Set>
int intSwitch(const Call &c, int current, Set set)
{
    // With no value the current setting is returned. Otherwise only the third word is parsed, and
    // any further words are ignored by this function.
    if (c.objc == 2)
        return tcl::setResult(c.interp, std::to_string(current));
    int v;
    if (!tcl::getInt(c.interp, c.objv[2], v))
        return TCL_ERROR;
    set(v);
    Tcl_ResetResult(c.interp);
    return TCL_OK;
}

int cmdCreate(const Call &c)
{
    // The pointer skips the leading " create" of kCreateUsage, so that text must begin with those
    // seven characters.
    std::string synopsis = usage(c.name(), "create", msg::kCreateUsage + std::strlen(" create"));
    if (c.objc > 3)
        return tcl::setResult(c.interp, synopsis);
    // A kind word picks the interpreter type. An unknown kind returns the synopsis as the result
    // with TCL_OK, not as an error.
    if (c.objc == 3) {
        std::string_view kind = tcl::word(c.objv[2]);
        if (kind == "tclsh")
            return createInterp(c.interp, InterpKind::Tclsh);
        if (kind == "wish")
            return createInterp(c.interp, InterpKind::Wish);
        if (kind == "quibsh")
            return createInterp(c.interp, InterpKind::Quibsh);
        return tcl::setResult(c.interp, synopsis);
    }
    int k = 0;
    std::string error;
    // Without a kind, a console slot is made with 0 as its third argument (the auxiliary thread
    // passes 1), and the new slot number becomes the result.
    if (createConsole(c.interp, originOf(c.interp), 0, k, error) != TCL_OK)
        return tcl::error(c.interp, error);
    return tcl::setResult(c.interp, std::to_string(k));
}

int run(const Call &c, const Entry &e)
{
    Tcl_Interp *interp = c.interp;
    State &st = state();
    switch (e.sub) {
    case Sub::Attach: {
        if (c.objc != 2)
            return tcl::setResult(interp, usage(c.name(), "attach", ""));
        int k = 0;
        if (attachConsole(interp, k) != TCL_OK)
            return TCL_ERROR;
        return tcl::setResult(interp, std::to_string(k));
    }
    case Sub::Create: return cmdCreate(c);
    case Sub::Close: return cmdClose(c);
    case Sub::Delete: return cmdDelete(c);
    case Sub::Eval: return cmdEval(c);
    case Sub::Debug:
        if (c.objc > 3)
            return tcl::error(interp, c.name() + " " + c.sub() + msg::kDebugUsage);
        // Any nonzero value is stored as true, so reading back after "debug 5" gives 1.
        return intSwitch(c, frame::package().debug, [](int v) { frame::package().debug = v != 0; });
    case Sub::Gimg: return tcl::setResult(interp, frame::gimgNamesText());
    case Sub::Identify: return tcl::setResult(interp, std::to_string(slotOf(interp)));
    case Sub::List: return cmdList(c);
    case Sub::Meter: {
        if (c.objc == 2)
            return tcl::setResult(interp, format("%f", double(st.meterStep)));
        double v;
        if (!tcl::getDouble(interp, c.objv[2], v))
            return TCL_ERROR;
        // The step is clamped to 0..0.5: 0.8 becomes 0.5, and -1 becomes 0, which switches the
        // meter off.
        st.meterStep = float(std::clamp(v, 0.0, 0.5));
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    // The same subcommand starts the auxiliary thread when none is held and stops it otherwise.
    case Sub::Thread: return threadCommand(interp);
    case Sub::Tflag: return tcl::setResult(interp, format(msg::kThreadFlag, threadFlag()));
    case Sub::Unblock: return intSwitch(c, st.unblock, [&](int v) { st.unblock = v; });
    case Sub::Stdio:
        // Passes true here; registerFamily calls the same hook with false.
        hookStdChannels(interp, true);
        Tcl_ResetResult(interp);
        return TCL_OK;
    // Values are clamped to 0..3, so 7 is stored as 3, the abort state.
    case Sub::WorkStatus: return intSwitch(c, st.status, [&](int v) { st.status = std::clamp(v, 0, 3); });
    case Sub::Version: return tcl::setResult(interp, QUIB_VERSION);
    }
    // Reached only for a Sub value outside the enumerators handled above.
    return TCL_OK;
}

int quibConsoleCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        // With no subcommand, the list of console commands is returned as the result.
        if (objc < 2)
            return tcl::setResult(interp, msg::kConsoleCommands);
        // Nothing a subcommand deletes is freed before it returns.
        SlotsPreserved keep(interp);
        const Entry *e = findSubcommand(kTable, tcl::word(objv[1]));
        if (!e) {
            // Any other words are a script of the caller.
            Tcl_Obj *script = joined(objc - 1, objv + 1);
            Tcl_IncrRefCount(script);
            // Flags of 0 evaluate in the caller's current scope, unlike the TCL_EVAL_GLOBAL used
            // by the other commands here.
            int code = Tcl_EvalObjEx(interp, script, 0);
            Tcl_DecrRefCount(script);
            return code;
        }
        return run(Call{interp, objc, objv}, *e);
    });
}

// At exit, which may come from any thread: the calling thread's consoles
// go; the auxiliary thread is stopped first unless it is the caller.
void releaseConsoles()
{
    // Once the slot table exists, the calling thread's consoles are closed. Before that, only the
    // family thread stops the auxiliary thread.
    if (slotTableReady())
        closeEverything(true);
    else if (onFamilyThread())
        stopAuxThread();
}

}  // namespace

bool hasFamily(Tcl_Interp *interp)
{
    Tcl_CmdInfo info;
    // Both the native-object flag and the procedure are compared, so a Tcl proc or another
    // extension's quib command does not count.
    return Tcl_GetCommandInfo(interp, "quib", &info) && info.isNativeObjectProc && info.objProc == quibConsoleCmd;
}

bool onFamilyThread()
{
    Tcl_ThreadId t = familyThread.load();
    // Before any registration, familyThread is null and every thread counts as the family thread.
    return !t || t == Tcl_GetCurrentThread();
}

void registerAppCommands(Tcl_Interp *interp, int k)
{
    // The slot number rides in ClientData, which slotOfData reads back for partner lookups.
    ClientData data = reinterpret_cast<ClientData>(intptr_t(k));
    Tcl_CreateObjCommand(interp, "console", toConsoleCmd, data, nullptr);
    Tcl_CreateObjCommand(interp, "conTk", toConsoleCmd, data, nullptr);
}

void registerConsoleCommands(Tcl_Interp *interp, int k)
{
    ClientData data = reinterpret_cast<ClientData>(intptr_t(k));
    Tcl_CreateObjCommand(interp, "setConStdIO", setConStdIOCmd, data, nullptr);
    Tcl_CreateObjCommand(interp, "conApp", conAppCmd, data, nullptr);
    Tcl_CreateObjCommand(interp, "conAppRec", conAppRecCmd, data, nullptr);
}

int registerFamily(Tcl_Interp *interp)
{
    {
        // The state is saved so that making the main window exist cannot leave the interpreter's
        // result or error info changed.
        Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
        if (Tk_Window win = Tk_MainWindow(interp))
            Tk_MakeWindowExist(win);
        Tcl_RestoreInterpState(interp, saved);
    }
    Tcl_CreateObjCommand(interp, "quib", quibConsoleCmd, nullptr, nullptr);
    Tcl_ThreadId none = nullptr;
    // Only the first thread to register wins the exchange, so the exit hook and the echo setting
    // are applied once per process.
    if (familyThread.compare_exchange_strong(none, Tcl_GetCurrentThread())) {
        frame::atPackageExit(releaseConsoles);
        // Console output is copied to the process's own streams unless
        // QUIB_CONSOLE_ECHO is 0.
        const char *echo = std::getenv("QUIB_CONSOLE_ECHO");
        // Echo goes off only when the variable is exactly "0"; an unset variable or any other
        // value keeps it on.
        state().echo = !(echo && std::strcmp(echo, "0") == 0);
    }
    // The slot table is made once, and only by the family thread.
    if (onFamilyThread() && !slotTableReady())
        initSlotTable();
    hookStdChannels(interp, false);
    // The package's registries belong to one thread; interpreters of the
    // auxiliary thread get the console family only.
    if (!onFamilyThread())
        return TCL_OK;
    return frame::registerSubsystems(interp);
}

int consoleInit(Tcl_Interp *interp)
{
    // During package initialisation, interp is the console; the earlier console is preserved and
    // restored only on failure.
    Tcl_Interp *previous = setInterp(interp);
    if (previous)
        Tcl_Preserve(previous);
    int code = frame::initialisePackage(interp);
    if (code != TCL_OK) {
        setInterp(previous);
        if (previous)
            Tcl_Release(previous);
        return code;
    }
    if (previous)
        Tcl_Release(previous);
    // On success the console is cleared rather than restored; the quib attach or quib create below
    // sets up a new one.
    setInterp(nullptr);
    code = registerFamily(interp);
    if (code != TCL_OK)
        return code;
    state().tkConsoleMode = true;
    // A function-local static, so the static package entry is registered at most once per process.
    static bool staticEntry = false;
    if (!staticEntry) {
        // Tcl loads the library file under one prefix per process; the
        // other entry stays reachable as `load {} Quib`.
        tcl::staticPackage(QUIB_PACKAGE_NAME, Quib_Init);
        staticEntry = true;
    }
    // A non-interactive interpreter attaches to a console and is then marked interactive. An
    // interactive one gets a new console slot instead.
    if (tcl::globalVar(interp, "tcl_interactive") == "0") {
        code = Tcl_EvalEx(interp, "quib attach", -1, TCL_EVAL_GLOBAL);
        Tcl_SetVar(interp, "tcl_interactive", "1", TCL_GLOBAL_ONLY);
    } else {
        // Tk's own console exists on Windows only; nothing to patch here.
        code = Tcl_EvalEx(interp, "quib create", -1, TCL_EVAL_GLOBAL);
    }
    if (code == TCL_OK)
        Tcl_ResetResult(interp);
    return code;
}

}  // namespace quib::console

extern "C" int Console_Init(Tcl_Interp *interp) noexcept
{
    // Stubs must be initialised before any other Tcl call, and a Tcl older than 8.6 is refused.
    if (!Tcl_InitStubs(interp, "8.6", 0))
        return TCL_ERROR;
    // Without a display the console cannot be made, so loading fails with a display error.
    if (!quib::frame::attachDisplay(interp))
        return quib::frame::needsDisplayError(interp, "Console_Init");
    return quib::tcl::guard(interp, [&] { return quib::console::consoleInit(interp); });
}
