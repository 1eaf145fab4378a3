// Messages of the gimg image type and the gimg command.
#pragma once

namespace quib::gimg::msg {

// The gimg command and its palettes.
inline constexpr const char *kGimgSubcommands = " debug deviceinfo mode names palette rgb24 service version";
inline constexpr const char *kGimgUnknown = "unknown gimg command\n";
inline constexpr const char *kNotImplemented = "Not implemented";
inline constexpr const char *kPaletteUsage = " list|free|query|PSEUDO|BW|default";
inline constexpr const char *kPaletteUnknown = "Unknown palette option.\n";
inline constexpr const char *kPaletteFailed = "Fail to allocate palette.\n";
inline constexpr const char *kPaletteAllocated = "%d palettes allocated.\n";
inline constexpr const char *kPaletteFreed = "%d palettes freed.\n";
inline constexpr const char *kUndefinedColor = "Undefined color index: %d\n";

}  // namespace quib::gimg::msg
