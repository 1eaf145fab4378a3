// Messages of the gimg image type and the gimg command.
#pragma once

namespace quib::gimg::msg {

// The gimg command and its palettes.
inline constexpr const char *kGimgSubcommands = " debug deviceinfo mode names palette rgb24 service version";
inline constexpr const char *kGimgUnknown = "unknown gimg command\n";
inline constexpr const char *kNotImplemented = "Not implemented";
// Starts with a space because paletteOption passes it to usage() after the command and subcommand
// words, so it reads as the argument list that follows them.
inline constexpr const char *kPaletteUsage = " list|free|query|PSEUDO|BW|default";
// Returned through tcl::error when the first palette argument is none of free, list, query,
// default, PSEUDO or BW. The comparison is exact and case-sensitive, so "bw" ends up here.
inline constexpr const char *kPaletteUnknown = "Unknown palette option.\n";
// Printed by allocateSet only when the colour set is empty, which happens for BW with a count
// outside 1..256. A single colour that cannot be allocated is dropped without this message.
inline constexpr const char *kPaletteFailed = "Fail to allocate palette.\n";
// Its int is the size of the whole palette pixel list after a round, so it also counts pixels kept
// from earlier rounds that were never freed.
inline constexpr const char *kPaletteAllocated = "%d palettes allocated.\n";
// Its int is the number of pixels freePalette released, which is 0 when none were recorded.
inline constexpr const char *kPaletteFreed = "%d palettes freed.\n";
// Printed to the error console by palette list for a recorded pixel at or beyond the colormap's
// entry count; that pixel is left out of the result.
inline constexpr const char *kUndefinedColor = "Undefined color index: %d\n";

// Images.
inline constexpr const char *kXImageFailed = "\nFail to allocate ximg.";
inline constexpr const char *kGcFailed = "Fail to get GC.\n";
inline constexpr const char *kRegistryFull = "Fail to add the gimg.\n";
inline constexpr const char *kDeletedTwice = "tried to delete a deleted gimg";
// The messages that open with a newline start a fresh line when appended after earlier output, and
// leave the line open at their end.
inline constexpr const char *kFgFailed = "\nFail to get fg color.";
inline constexpr const char *kBgFailed = "\nFail to get bg color.";
inline constexpr const char *kStippleFailed = "\nFail to get stipple pixmap.";
inline constexpr const char *kDataFailed = "\nFail to open ramimg from string data.";
inline constexpr const char *kCannotHandle = "Unable to hanlde the image.";
inline constexpr const char *kOpenFailed = "Fail to open ram image.";
inline constexpr const char *kMagnificationFailed = "Error in gimgConfigMagnification ...\n";
inline constexpr const char *kTruePaletteFailed = "Error in truePalette alloc.\n";

// The image command.
inline constexpr const char *kBadOptionTail =
    "\": must be animate bitmap2file bitmap2map canv2file canv2img canv2map capture config, cget, close class "
    "copy, dump, enhance, filexy, getIndices, getLookup, graph, hist, imgxy, img2map, lineh, linev, magnify, "
    "mapxy, mask, names, max, mean, min, pixel, profile, resident, rotate, section, scrxy, seek, setIndices, "
    "setLookup setPixel, setRange, stats, std, update";
// Takes one string argument through %s.
inline constexpr const char *kNotAvailable = "%s is not available yet";
inline constexpr const char *kZeroMagnification = "mx or my must not be zero.";
inline constexpr const char *kMagnifyFailed = "Error in gimg magnify ...\n";
inline constexpr const char *kUnknownOption = "Unknown option: ";
inline constexpr const char *kPixmapFailed = "Error in creating the pixmap.\n";
inline constexpr const char *kNoImageDefined = "Image has not been defined.\n";
inline constexpr const char *kVolumeFailed = "Error in getRAMImageVolume\n";
// Takes the command name through %s; both arguments it shows are optional.
inline constexpr const char *kAnimateUsage = "Usage: %s animate [milliSeconds|default] [repeat]\n";
inline constexpr const char *kTimerFailed = "Error in creating gimg animation timer handler.\n";

// Lookup tables, palettes and statistics.
inline constexpr const char *kNotConfigured = "Image not configured";
inline constexpr const char *kUnknownEnhance = "Unknown enhance mode.";
inline constexpr const char *kInvalidIndex = "Invalid index";
inline constexpr const char *kSplitList = "Error in Tcl_SplitList.\n";
// The three formats named here are the first three words that kSetIndicesUsage lists.
inline constexpr const char *kUndefinedFormat = "Undefined color format.  Must be X, XRGB, or RGB.";
inline constexpr const char *kInvalidIndexSpec = "invalid index specification\n";
inline constexpr const char *kGetIndicesUsage = "getIndice format [indices]";
inline constexpr const char *kIndexOutOfRange = "index out of range.\n";
inline constexpr const char *kInvalidColorIndices = "Invalid color indices.\n";
// These three prefixes end with a colon and a space, so further text follows them on the same
// line.
inline constexpr const char *kXParseError = "X Color parse error: ";
inline constexpr const char *kXrgbParseError = "XRGB Color parse error: ";
inline constexpr const char *kRgbParseError = "RGB Color parse error: ";
inline constexpr const char *kSetIndicesUsage = " setIndices X|XRGB|RGB|PSEUDO|BW|NONE|RESTORE palList|indiceList\n";
inline constexpr const char *kInvalidBand = "Invalid band number: ";
inline constexpr const char *kUnknownHistType = "Unknown histogram type: ";
inline constexpr const char *kHistFailed = "Error in image histogram calculation";
inline constexpr const char *kNoMask = "No mask image available.\n";
inline constexpr const char *kStatsArgs = "Wrong # args. should be: \"";
inline constexpr const char *kUndefinedColumn = "Undefined column";
inline constexpr const char *kUndefinedRow = "Undefined row";
inline constexpr const char *kUnknownPixelType = "Unknown pixel type: ";
inline constexpr const char *kOutOfImage = "pixel is out of image\n";
inline constexpr const char *kSetPixelUsage = "setPixel x y v1 v2 ... vn";

}  // namespace quib::gimg::msg
