// Messages of the package frame.
#pragma once

namespace quib::frame::msg {

inline constexpr const char *kInitQuib = "error in init quib";
inline constexpr const char *kInitApp = "error in init app";
inline constexpr const char *kQuibCommands = "Commands: debug gimg identify version";
inline constexpr const char *kGimgSubcommands = " debug deviceinfo mode names palette rgb24 service version";
inline constexpr const char *kGimgUnknown = "unknown gimg command\n";
inline constexpr const char *kNotImplemented = "Not implemented";
inline constexpr const char *kPaletteUsage = " list|free|query|PSEUDO|BW|default";
inline constexpr const char *kPaletteUnknown = "Unknown palette option.\n";
inline constexpr const char *kPaletteFailed = "Fail to allocate palette.\n";
inline constexpr const char *kPaletteAllocated = "%d palettes allocated.\n";
inline constexpr const char *kPaletteFreed = "%d palettes freed.\n";
inline constexpr const char *kUndefinedColor = "Undefined color index: %d\n";
inline constexpr const char *kSplitList = "Error in slipt list";
inline constexpr const char *kMessageLoopDone = "Exit Window's message loop: %d messages recorded...";

// Objects.
inline constexpr const char *kObjOpenFailed = "Fail to open the object: ";
inline constexpr const char *kObjInvalid = "Invalid object: ";
inline constexpr const char *kObjVersion = "RAMOBJ version 0x%x or higher is required";
inline constexpr const char *kObjWrongType = "Not the type of RAMOBJ";
inline constexpr const char *kObjUndefined = "Undefined object";
inline constexpr const char *kObjSaveFailed = "Error in save object";
inline constexpr const char *kObjCreateFailed = "Error in creating object: ";
inline constexpr const char *kObjInUse = "Try to delete a RAMOBJ in using.";
inline constexpr const char *kObjInvalidId = "Invalid obj id";

}  // namespace quib::frame::msg
