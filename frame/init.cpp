// Package entry: Quib_Init with its start-up sequence, the package state
// and the exit handler.
#include <fenv.h>
#include <tk.h>
#include <xmmintrin.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "frame/display.h"
#include "frame/messages.h"
#include "frame/package.h"
#include "frame/registry.h"
#include "frame/tclutil.h"
#include "gimg/gimg.h"
#include "quib/console.h"
#include "quib/quib.h"

namespace quib::frame {

PackageState &package()
{
    static PackageState state;
    return state;
}

namespace {

std::vector<std::function<void()>> &exitSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

// A step of the start-up. One that needs a display names the commands it
// makes: without a display it is left out, and those commands answer that
// the display is missing.
// A family too large to name here registers its own stand-ins.
struct Registration {
    constexpr Registration(int (*run)(Tcl_Interp *)) : run(run) {}
    constexpr Registration(int (*run)(Tcl_Interp *), const char *displayCommands)
        : run(run), displayCommands(displayCommands)
    {
    }
    constexpr Registration(int (*run)(Tcl_Interp *), int (*standIns)(Tcl_Interp *)) : run(run), standIns(standIns)
    {
    }
    int (*run)(Tcl_Interp *);
    const char *displayCommands = nullptr;
    int (*standIns)(Tcl_Interp *) = nullptr;
};

constexpr Registration display(int (*run)(Tcl_Interp *), const char *commands)
{
    return {run, commands};
}

constexpr Registration display(int (*run)(Tcl_Interp *), int (*standIns)(Tcl_Interp *))
{
    return {run, standIns};
}

// The subsystems in start-up order. The window, megawidget, DirectDraw,
// TWAIN, gpz and printing commands of the Windows build have no place here.
const Registration kSequence[] = {
    registerRimage, registerCalc,   registerGrass, registerEtran,
    display(registerGl, registerGlStandIns),
    registerDicom,  registerTiff,   registerGcp,   registerFeatureObjects, registerShape,  registerGtable,
    registerTerra,  registerProj,   registerSensor, display(gimg::registerGimgCommand, "gimg"),
    display(registerSelectionCommand, "quib.selection"), registerListConcatCommand,
};

// Tcl does not expect a panic procedure to return. The message goes to the
// process's standard error first, without allocating, since the panic may
// come from a failed allocation; a console window shows it as well (its
// copy to standard error is already written). Then the process aborts, as
// with Tcl's own panic procedure.
[[noreturn]] void panicProc(const char *format, ...)
{
    static std::atomic<bool> panicking{false};
    char message[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    char line[sizeof message + 16];
    int n = std::snprintf(line, sizeof line, "panic:%s\n", message);
    if (n > 0 && ::write(STDERR_FILENO, line, std::min(std::size_t(n), sizeof line - 1)) < 0) {
        // Nothing is left to report the failure to.
    }
    // A panic raised while reporting one goes straight to the abort.
    console::State &st = console::state();
    if (!panicking.exchange(true) && st.tkConsoleMode) {
        st.echo = false;
        reportPanic(message);
    }
    std::abort();
}

// Arithmetic faults of the analysis code give infinities and NaNs.
void maskFloatingPoint()
{
    fedisableexcept(FE_ALL_EXCEPT);
    _mm_setcsr(_mm_getcsr() | 0x1F80);  // SSE: all six masks, denormal included
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw |= 0x3F;  // x87: all six masks
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

void recordDisplay(Tcl_Interp *interp)
{
    DisplayInfo &d = package().display;
    if (d.display)
        return;
    Tk_Window main = Tk_MainWindow(interp);
    if (!main) {
        Tcl_ResetResult(interp);
        return;
    }
    Tk_MakeWindowExist(main);
    d.display = Tk_Display(main);
    d.screen = Tk_Screen(main);
    d.screenNumber = Tk_ScreenNumber(main);
    d.depth = Tk_Depth(main);
    d.visual = Tk_Visual(main);
    d.colormap = Tk_Colormap(main);
    if (d.depth > 24)
        package().rgb24 = 1;
}

void setDefaultVar(Tcl_Interp *interp, const char *name, const char *value)
{
    if (!Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY))
        Tcl_SetVar(interp, name, value, TCL_GLOBAL_ONLY);
}

int applicationSetUp(Tcl_Interp *interp)
{
    const char *home = Tcl_GetVar(interp, "gimgHome", TCL_GLOBAL_ONLY);
    if (!home)
        home = std::getenv("GHOME");
    if (!home)
        home = Tcl_GetVar(interp, "quibHome", TCL_GLOBAL_ONLY);
    if (!home)
        home = std::getenv("QUIB");
    if (home) {
        std::string value = home;  // the variable may be the source itself
        if (!Tcl_SetVar(interp, "gimgHome", value.c_str(), TCL_GLOBAL_ONLY))
            return TCL_ERROR;
    } else if (Tcl_EvalEx(interp, "set gimgHome [pwd]", -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        return TCL_ERROR;
    }
    setDefaultVar(interp, "quibAppScripts", "program.lib");
    setDefaultVar(interp, "quibConScripts", "program.lib contk.lib");
    if (Tcl_PkgProvide(interp, QUIB_PACKAGE_NAME, QUIB_VERSION) != TCL_OK)
        return TCL_ERROR;
    if (hasDisplay(interp)) {
        if (!package().initialised)
            recordDisplay(interp);
        if (registerGimgImageType(interp) != TCL_OK)
            return TCL_ERROR;
    }
    Tcl_SetPanicProc(panicProc);
    maskFloatingPoint();
    return TCL_OK;
}

void exitHandler(ClientData)
{
    console::setInterp(nullptr);
    for (auto &step : exitSteps())
        step();
    exitSteps().clear();
    gimg::freePalette();
    package().initialised = false;
}

// Keeps an interpreter's memory valid while the start-up may delete it.
class Preserved {
public:
    explicit Preserved(Tcl_Interp *interp) : interp_(interp)
    {
        if (interp_)
            Tcl_Preserve(interp_);
    }
    ~Preserved()
    {
        if (interp_)
            Tcl_Release(interp_);
    }
    Preserved(const Preserved &) = delete;
    Preserved &operator=(const Preserved &) = delete;

private:
    Tcl_Interp *interp_;
};

int initialise(Tcl_Interp *interp)
{
    // A console interpreter keeps the console family's quib command.
    if (!console::hasFamily(interp))
        registerQuibCommand(interp);
    Tcl_Interp *previous = console::setInterp(interp);
    Preserved keep(previous);
    if (applicationSetUp(interp) != TCL_OK) {
        console::setInterp(previous);
        Tcl_AddErrorInfo(interp, "\n    (setting up the Quib package)");
        return tcl::error(interp, msg::kInitQuib);
    }
    if (int code = registerSubsystems(interp); code != TCL_OK) {
        console::setInterp(previous);
        return code;
    }
    registerWinmsgCommand(interp);
    if (Tcl_EvalEx(interp, "foreach s $quibAppScripts {calc decompload [file join $gimgHome $s]}", -1,
                   TCL_EVAL_GLOBAL) != TCL_OK) {
        console::setInterp(previous);
        Tcl_AddErrorInfo(interp, "\n    (loading the Quib script libraries)");
        return tcl::error(interp, msg::kInitApp);
    }
    if (!package().initialised) {
        Tcl_CreateExitHandler(exitHandler, nullptr);
        package().initialised = true;
    }
    // The first interpreter that loads the package keeps the console; a
    // later one has it only during its own start-up.
    if (previous)
        console::setInterp(previous);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void reportPanic(const char *message)
{
    conErrPrintf("panic:%s\n", message);
}

void atPackageExit(std::function<void()> step)
{
    exitSteps().push_back(std::move(step));
}

int initialisePackage(Tcl_Interp *interp)
{
    return initialise(interp);
}

int registerSubsystems(Tcl_Interp *interp)
{
    const bool withDisplay = hasDisplay(interp);
    for (const Registration &reg : kSequence) {
        if ((reg.displayCommands || reg.standIns) && !withDisplay) {
            if (reg.standIns)
                reg.standIns(interp);
            else
                registerStandIns(interp, reg.displayCommands);
            continue;
        }
        if (int code = reg.run(interp); code != TCL_OK)
            return code;
    }
    return TCL_OK;
}

}  // namespace quib::frame

extern "C" int Quib_Init(Tcl_Interp *interp) noexcept
{
    if (!Tcl_InitStubs(interp, "8.6", 0))
        return TCL_ERROR;
    // Loads Tk into the interpreter when it is not there yet; without a
    // display the package starts without what needs one.
    quib::frame::attachDisplay(interp);
    int code = quib::tcl::guard(interp, [&] { return quib::frame::initialise(interp); });
    static bool consoleEntry = false;
    if (code == TCL_OK && !consoleEntry) {
        // Tcl loads the library file under one prefix per process; the
        // console entry stays reachable as `load {} Console`.
        quib::tcl::staticPackage("Console", Console_Init);
        consoleEntry = true;
    }
    return code;
}
