// Messages of the calc command.
#pragma once

namespace quib::calc::msg {

// A single line naming the calc subcommands, with no trailing newline.
inline constexpr const char *kCalcCommands =
    "Commands: bands bitmap chars clrscr correl comptest compsave decompload d2r fgets fscanf fplane ftime "
    "freeDisk galloc gfree geocalc handles loadtime malloc memid memory meter panic test rand refImgCoord rrand r2d "
    "scangif scramble srand stime xyzRotate";
inline constexpr const char *kUnknownCommand = "Unknown command";

// Geometry.
inline constexpr const char *kFplaneUsage = "Usage: %s %s ?options?. [Rk Rz Ry Rx array point pixel]\n";
inline constexpr const char *kKernelParse = "Error in parsing kernel matrix.";
inline constexpr const char *kKernelInvalid = "Invalid kernel matrix.";
// %c takes a single character for the angle that failed to parse.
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
// Texts without a trailing newline, such as this one, leave the line ending to the caller.
inline constexpr const char *kEmptyLists = "Empty input lists.";
inline constexpr const char *kFtimeUsage = "Usage: calc ftime [short|long]\n";
// Two %s, like kFplaneUsage, and no trailing newline, unlike most usage texts here.
inline constexpr const char *kRandUsage = "Usage: %s %s [seed|max]";
inline constexpr const char *kDensity = "density must be an integer.";
inline constexpr const char *kScrambleInvalid = "Invalid scramble param.\n";
// Takes the command and subcommand words in its two %s.
inline constexpr const char *kScrambleUsage = "Usage %s %s n|list\n";
inline constexpr const char *kStimeUsage = "Usage: calc stime seconds\n";
inline constexpr const char *kMeterUsage = "Usage: calc meter msg pct";
// %s takes the message text and %f a double, the percentage.
inline constexpr const char *kMeterReport = "pct: %s %f\n";
inline constexpr const char *kGotoxyUsage = "Usage: calc gotoxy x y text\n";
inline constexpr const char *kBandsFailed = "Error in parse bands: %s\n";

// Files and system probes.
inline constexpr const char *kFreeDiskUsage = "Usage: calc freeDisk [path]\n";
// Both open texts take one %s; they differ only by the colon.
inline constexpr const char *kOpenNamed = "Error in open: %s\n";
inline constexpr const char *kOpenNamedSpace = "Error in open %s\n";
inline constexpr const char *kFgetsUsage = "usage: calc fgets fileName\n";
inline constexpr const char *kFscanfUsage = "usage: calc fscanf fileName\n";
// Each %d here expects an int argument; passing a wider count would not match the format.
inline constexpr const char *kAllocated = "Allocate: %d\n";
inline constexpr const char *kGlobalAllocFailed = "Error in GlobalAlloc: %d\n";
inline constexpr const char *kReallocOk = "Realloc is Ok.";
inline constexpr const char *kReallocFailed = "Error in realloc at size:%d\n";
inline constexpr const char *kInvalidParams = "Invalid params.";
// One %d for the load, then six %llu values that must be unsigned long long, in the order total
// and available physical, page file, then virtual.
inline constexpr const char *kMemoryReport =
    "memoryload %d totalphys %llu availphys %llu totalpagefile %llu availpagefile %llu totalvirtual %llu "
    "availvirtual %llu";
// Two int arguments: the id and its value.
inline constexpr const char *kMemid = "memid: %d value: %d\n";
inline constexpr const char *kPanicDefault = "messages of panic may be displayed at a console that has the focus!";

}  // namespace quib::calc::msg
