// Messages of the package frame.
#pragma once

namespace quib::frame::msg {

// Constants with printf-style directives (%s, %d, %x, %.6f) are format strings: each needs
// matching arguments, in order, wherever it is used.
inline constexpr const char *kInitQuib = "error in init quib";
inline constexpr const char *kInitApp = "error in init app";
inline constexpr const char *kQuibCommands = "Commands: debug gimg identify version";
inline constexpr const char *kSplitList = "Error in slipt list";
// Two %s directives, filled by the first and second arguments in that order.
inline constexpr const char *kNeedsDisplay = "%s needs a display: %s";
inline constexpr const char *kNoTk = "Tk cannot be loaded";
inline constexpr const char *kTkWithoutDisplay = "Quib: a Tk function was called in an interpreter without a display";
inline constexpr const char *kBadSelectionName = "Invalid selection name";
// selectionCmd fills %d with the nonzero code that its XErrorTrap reports after the selection
// request.
inline constexpr const char *kXError = "The X server refused the request (X error %d)";
// winmsgCmd fills %d with the count of calls to Tcl_DoOneEvent that handled an event while its
// loop ran.
inline constexpr const char *kMessageLoopDone = "Exit Window's message loop: %d messages recorded...";

// Script libraries.
inline constexpr const char *kDecomploadUsage = "Usage: %s %s fileName\n";
// Both usage strings take two %s arguments and end in a newline, as do the open, write and malloc
// messages below.
inline constexpr const char *kCompsaveUsage = "Usage: %s %s fileName string.\n";
inline constexpr const char *kTranslateFailed = "Fail to translate file name.";
inline constexpr const char *kOpenFailed = "Error in open.\n";
inline constexpr const char *kWriteFailed = "Error in writing.\n";
inline constexpr const char *kMallocFailed = "Error in malloc.\n";
inline constexpr const char *kCompressFailed = "Error in compress";
inline constexpr const char *kBadVersion = "Invalid script lib version.";
inline constexpr const char *kBadHeader = "Invalid script lib header.";
inline constexpr const char *kUncompressFailed = "Error in uncompress";
// Takes an integer, then a string.
inline constexpr const char *kUncompressReport = "Error in uncompress: %d %s\n";
// Takes two integers and then a double, which is printed with six decimals.
inline constexpr const char *kCompTestReport = "len: %d compLen: %d compressing ratio: %.6f\n";
inline constexpr const char *kDebugReport = "%s\n %s\n";
inline constexpr const char *kNotRegularFile = "Not a regular file: %s";
inline constexpr const char *kFileTooLarge = "File too large: %s";

// Objects.
inline constexpr const char *kObjOpenFailed = "Fail to open the object: ";
// kObjOpenFailed, kObjInvalid and kObjCreateFailed end in a colon and a blank, so a name or detail
// can follow them directly.
inline constexpr const char *kObjInvalid = "Invalid object: ";
// %x prints an unsigned value in hexadecimal.
inline constexpr const char *kObjVersion = "RAMOBJ version 0x%x or higher is required";
inline constexpr const char *kObjWrongType = "Not the type of RAMOBJ";
inline constexpr const char *kObjUndefined = "Undefined object";
inline constexpr const char *kObjSaveFailed = "Error in save object";
inline constexpr const char *kObjCreateFailed = "Error in creating object: ";
inline constexpr const char *kObjInUse = "Try to delete a RAMOBJ in using.";
inline constexpr const char *kObjInvalidId = "Invalid obj id";

}  // namespace quib::frame::msg
