// Console slots: up to 16 pairs of an application interpreter and the Tk
// interpreter of its console window, how they are opened, watched and
// deleted, and the commands that join the two sides of a pair.
#pragma once

#include <tcl.h>

#include <string>

namespace quib::console {

inline constexpr int kSlotCount = 16;

// What a new interpreter inherits from the one that asked for it.
struct Origin {
    std::string home;                                // gimgHome; empty when the caller had none
    std::string appScripts = "program.lib";          // quibAppScripts
    std::string conScripts = "program.lib contk.lib";  // quibConScripts
    std::string display;                             // the caller's X display; empty for the default
};
Origin originOf(Tcl_Interp *caller);

// ----------------------------------------------------------- slot table

// Sets every handle to null and the names to "conTk.%d" / "conApp.%d".
void initSlotTable();
bool slotTableReady();
void markSlotTableUnready();

Tcl_Interp *slotApp(int k);
Tcl_Interp *slotCon(int k);
std::string slotConName(int k);
std::string slotAppName(int k);
// Whether slot k's interpreters belong to the calling thread; only those
// may be used from it.
bool slotIsOwn(int k);
// The slot whose application or console interpreter is interp, or
// kSlotCount.
int slotOf(Tcl_Interp *interp);

// Keeps the calling thread's slot interpreters (and one more) alive while
// a command that may delete some of them runs.
class SlotsPreserved {
public:
    explicit SlotsPreserved(Tcl_Interp *also = nullptr);
    ~SlotsPreserved();
    SlotsPreserved(const SlotsPreserved &) = delete;
    SlotsPreserved &operator=(const SlotsPreserved &) = delete;

private:
    Tcl_Interp *held_[2 * kSlotCount + 1] = {};
    int count_ = 0;
};

// ------------------------------------------------------ opening and closing

// Gives caller a console (attach) or makes a new application interpreter
// with its console (create, first free slot from firstSlot on). The slot
// is stored in slot; on failure the message is in caller's result (or in
// error when caller is null).
int attachConsole(Tcl_Interp *caller, int &slot);
int createConsole(Tcl_Interp *caller, const Origin &origin, int firstSlot, int &slot, std::string &error);

enum class InterpKind { Tclsh, Wish, Quibsh };
// A new interpreter of the given kind in the first free slot; the result
// is "%s interp %d\n" and the new interpreter's own result.
int createInterp(Tcl_Interp *caller, InterpKind kind);

// Deletes interp as the console does: output is held back for 500 ms.
void deleteInterp(Tcl_Interp *interp);
void deleteSlot(int k);
void destroyConsoleWindow(int k);
void destroyConsoleWindowsLater(int ms);
void closeEverythingLater(int ms);
// Closes every console and application interpreter of the calling thread
// (slot 0's application interpreter only loses its window).
void closeEverything(bool atExit);

// ------------------------------------------------------------- commands

// The console family in an interpreter: `quib`, the hooked standard
// channels and, on the thread that owns the package's registries, the
// package's commands.
int registerFamily(Tcl_Interp *interp);
// `console` and `conTk` of an application interpreter of slot k.
void registerAppCommands(Tcl_Interp *interp, int k);
// `setConStdIO`, `conApp` and `conAppRec` of the console interpreter of slot k.
void registerConsoleCommands(Tcl_Interp *interp, int k);

// Whether the calling thread owns the package's registries (the thread
// that first registered the console family).
bool onFamilyThread();

// The auxiliary thread of `quib thread`.
int threadCommand(Tcl_Interp *interp);
int threadFlag();
// Stops the thread and waits for it; false when it could not be joined.
bool stopAuxThread();

}  // namespace quib::console
