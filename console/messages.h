// Messages of the console family, the calc command and the script
// libraries.
#pragma once

namespace quib::console::msg {

inline constexpr const char *kCalcCommands =
    "Commands: bands bitmap chars clrscr correl comptest compsave decompload d2r fgets fscanf fplane ftime "
    "freeDisk galloc gfree geocalc handles loadtime malloc memid memory meter panic test rand refImgCoord rrand r2d "
    "scangif scramble srand stime xyzRotate";
inline constexpr const char *kUnknownCommand = "Unknown command";

// Script libraries.
inline constexpr const char *kDecomploadUsage = "Usage: %s %s fileName\n";
inline constexpr const char *kCompsaveUsage = "Usage: %s %s fileName string.\n";
inline constexpr const char *kTranslateFailed = "Fail to translate file name.";
inline constexpr const char *kOpenFailed = "Error in open.\n";
inline constexpr const char *kWriteFailed = "Error in writing.\n";
inline constexpr const char *kMallocFailed = "Error in malloc.\n";
inline constexpr const char *kCompressFailed = "Error in compress";
inline constexpr const char *kBadVersion = "Invalid script lib version.";
inline constexpr const char *kBadHeader = "Invalid script lib header.";
inline constexpr const char *kUncompressFailed = "Error in uncompress";
inline constexpr const char *kUncompressReport = "Error in uncompress: %d %s\n";
inline constexpr const char *kCompTestReport = "len: %d compLen: %d compressing ratio: %.6f\n";
inline constexpr const char *kDebugReport = "%s\n %s\n";

// Geometry.
inline constexpr const char *kFplaneUsage = "Usage: %s %s ?options?. [Rk Rz Ry Rx array point pixel]\n";
inline constexpr const char *kKernelParse = "Error in parsing kernel matrix.";
inline constexpr const char *kKernelInvalid = "Invalid kernel matrix.";
inline constexpr const char *kAngleParse = "Error in parsing %c angle!\n";
inline constexpr const char *kPixelParse = "Error in parsing pixel.\n";
inline constexpr const char *kPixelMissing = "Missing or invalid pixel.\n";
inline constexpr const char *kArrayParse = "Error in parsing array params.\n";
inline constexpr const char *kArrayInvalid = "Invalid array options.\n";
inline constexpr const char *kUnknownOptions = "Unknown options.\n";
inline constexpr const char *kXyzUsage = "Usage: calc xyzRotate op Az Ay Ax x y z\n";
inline constexpr const char *kXyzOp = "op must be NTR or RTN or ZYX or GPT.\n";
inline constexpr const char *kRefImgUsage = "Usage: calc refImgCoord Az Ay Ax f px py colc rowc col row [scale]\n";

// Lists and numbers.
inline constexpr const char *kCharsUsage = "Usage: calc chars characters [offset]\n";
inline constexpr const char *kEmptyLists = "Empty input lists.";
inline constexpr const char *kFtimeUsage = "Usage: calc ftime [short|long]\n";
inline constexpr const char *kRandUsage = "Usage: %s %s [seed|max]";
inline constexpr const char *kDensity = "density must be an integer.";
inline constexpr const char *kScrambleInvalid = "Invalid scramble param.\n";
inline constexpr const char *kScrambleUsage = "Usage %s %s n|list\n";
inline constexpr const char *kStimeUsage = "Usage: calc stime seconds\n";
inline constexpr const char *kMeterUsage = "Usage: calc meter msg pct";
inline constexpr const char *kMeterReport = "pct: %s %f\n";
inline constexpr const char *kGotoxyUsage = "Usage: calc gotoxy x y text\n";
inline constexpr const char *kBandsFailed = "Error in parse bands: %s\n";

// Files and system probes.
inline constexpr const char *kFreeDiskUsage = "Usage: calc freeDisk [path]\n";
inline constexpr const char *kOpenNamed = "Error in open: %s\n";
inline constexpr const char *kOpenNamedSpace = "Error in open %s\n";
inline constexpr const char *kFgetsUsage = "usage: calc fgets fileName\n";
inline constexpr const char *kFscanfUsage = "usage: calc fscanf fileName\n";
inline constexpr const char *kAllocated = "Allocate: %d\n";
inline constexpr const char *kGlobalAllocFailed = "Error in GlobalAlloc: %d\n";
inline constexpr const char *kReallocOk = "Realloc is Ok.";
inline constexpr const char *kReallocFailed = "Error in realloc at size:%d\n";
inline constexpr const char *kInvalidParams = "Invalid params.";
inline constexpr const char *kMemoryReport =
    "memoryload %d totalphys %llu availphys %llu totalpagefile %llu availpagefile %llu totalvirtual %llu "
    "availvirtual %llu";
inline constexpr const char *kMemid = "memid: %d value: %d\n";
inline constexpr const char *kPanicDefault = "messages of panic may be displayed at a console that has the focus!";
inline constexpr const char *kGeocalcMissing = "calc geocalc is not available: ground control points are not built yet";

// The console quib command.
inline constexpr const char *kConsoleCommands =
    "Commands: attach create close debug delete eval gimg identify list meter status unblock version";
inline constexpr const char *kCreateUsage = " create [tclsh|wish|quibsh]";
inline constexpr const char *kAttachUsage = " attach";
inline constexpr const char *kEvalUsage = "Usage: %s eval id scripts";
inline constexpr const char *kIdsUsage = " id0 id1 ...";
inline constexpr const char *kDebugUsage = " debugmode";
inline constexpr const char *kTooManyConsoles = "Too many consoles";
inline constexpr const char *kNoFreeSlots = "No free slots";
inline constexpr const char *kInvalidId = "Invalid interp ID.\n";
inline constexpr const char *kNewInterp = "%s interp %d\n";
inline constexpr const char *kConInitFailed = "Error in conInit";
inline constexpr const char *kConScriptsFailed = "Fail to load quibConScripts:%s\n";
inline constexpr const char *kSlotLine =
    "id:%2d app:%08lu 0x%08lx deleted:%d con:%08lu 0x%08lx deleted:%d\n";
inline constexpr const char *kThreadStart = "Thread start with flag: %d.\n";
inline constexpr const char *kThreadFailed = "Thread failed.\n";
inline constexpr const char *kThreadClosed = "Thread closed with flag: %d.\n";
inline constexpr const char *kThreadCloseFailed = "Fail to close the thread.\n";
inline constexpr const char *kThreadFlag = "ThreadFlag: %d\n";
inline constexpr const char *kMainTitle = "wm title . {Tk Main # %i}";
inline constexpr const char *kConsoleTitle = "wm title . {Tk%s Quib Console # %i}";
inline constexpr const char *kConsoleTitlePlain = "wm title . {Tk Quib Console # %i}";
inline constexpr const char *kConsoleProcs =
    "proc hide {} {wm withdraw .}\n"
    "proc show {} {wm deiconify .}\n"
    "proc title titleName {wm title . $titleName}";
inline constexpr const char *kLoadConScripts = "foreach s $quibConScripts {calc decompload [file join $gimgHome $s]}";

// Standard channels routed to the console.
inline constexpr const char *kChannelsCreate = "create channels...\n";
inline constexpr const char *kChannelModify = "modify %s...\n";
inline constexpr const char *kChannelCreate = "create %s...\n";
inline constexpr const char *kChannelFailed = "fail to create %s...\n";

}  // namespace quib::console::msg
