// Messages of the console family.
#pragma once

namespace quib::console::msg {

// The console quib command.
inline constexpr const char *kConsoleCommands =
    "Commands: attach create close debug delete eval gimg identify list meter status unblock version";
// Usage text for create. The choice in brackets is the kind of interpreter to make.
inline constexpr const char *kCreateUsage = " create [tclsh|wish|quibsh]";
inline constexpr const char *kAttachUsage = " attach";
// Formatted with one string.
inline constexpr const char *kEvalUsage = "Usage: %s eval id scripts";
inline constexpr const char *kIdsUsage = " id0 id1 ...";
inline constexpr const char *kDebugUsage = " debugmode";
inline constexpr const char *kTooManyConsoles = "Too many consoles";
inline constexpr const char *kNoFreeSlots = "No free slots";
inline constexpr const char *kInvalidId = "Invalid interp ID.\n";
// Filled with the kind name and the slot number by createInterp, for example "wish interp 2".
inline constexpr const char *kNewInterp = "%s interp %d\n";
inline constexpr const char *kConInitFailed = "Error in conInit";
inline constexpr const char *kConScriptsFailed = "Fail to load quibConScripts:%s\n";
// Shows each slot's application and console interpreter in decimal and hex, each with its deleted
// flag.
inline constexpr const char *kSlotLine =
    "id:%2d app:%08lu 0x%08lx deleted:%d con:%08lu 0x%08lx deleted:%d\n";
inline constexpr const char *kThreadStart = "Thread start with flag: %d.\n";
inline constexpr const char *kThreadFailed = "Thread failed.\n";
inline constexpr const char *kThreadClosed = "Thread closed with flag: %d.\n";
inline constexpr const char *kThreadCloseFailed = "Fail to close the thread.\n";
inline constexpr const char *kThreadFlag = "ThreadFlag: %d\n";
// finishOpen sets this title in the application interpreter, using the slot number.
inline constexpr const char *kMainTitle = "wm title . {Tk Main # %i}";
// Takes Tk's version and then the slot number. The plain form below is used when tk_version is not
// set.
inline constexpr const char *kConsoleTitle = "wm title . {Tk%s Quib Console # %i}";
inline constexpr const char *kConsoleTitlePlain = "wm title . {Tk Quib Console # %i}";
// Gives the console interpreter hide, show and title commands for its main window.
inline constexpr const char *kConsoleProcs =
    "proc hide {} {wm withdraw .}\n"
    "proc show {} {wm deiconify .}\n"
    "proc title titleName {wm title . $titleName}";
// Loads each name in quibConScripts relative to gimgHome. loadConsoleScripts in slots.cpp does the
// same without the calc command.
inline constexpr const char *kLoadConScripts = "foreach s $quibConScripts {calc decompload [file join $gimgHome $s]}";

// Standard channels routed to the console.
inline constexpr const char *kChannelsCreate = "create channels...\n";
// Each of these three takes the channel's name.
inline constexpr const char *kChannelModify = "modify %s...\n";
inline constexpr const char *kChannelCreate = "create %s...\n";
inline constexpr const char *kChannelFailed = "fail to create %s...\n";

}  // namespace quib::console::msg
