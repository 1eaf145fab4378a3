// Messages of the rimage command, its programs and bound images.
#pragma once

namespace quib::msg {

// All subcommand names, in one space-separated string.
inline constexpr const char *kRimageCommands =
    "Commands: bind cache calc canvas cget classify clipboard close configure copy create crop data dist draw egv "
    "flush gconv gdem geocalc georef getIndices gisoc gfftrans gsfzoom gslope gstat gtop hist imgid imgtypes "
    "isopened isvalid list lock mapids open pcalc pixelids ptable resample resident rform rotate save section "
    "setIndices smetric statinfo trans unlock update version volume window";
inline constexpr const char *kUnknownCommand = "Unknown command";
// A prefix; the caller appends the rest of the message.
inline constexpr const char *kExecError = "Exec error from ";

// Programs.
inline constexpr const char *kUnknownParams = "Error: %d unknown param(s).\n";
// %s takes the program name.
inline constexpr const char *kProgramMissing = "%s: this program is not available in this build yet.\n";
inline constexpr const char *kInputMissing = "Input image missing.\n";
inline constexpr const char *kOutputMissing = "Output image missing.\n";
// %s takes the image name; the data program passes its -in value.
inline constexpr const char *kOpenFailed = "Error in open %s.\n";
inline constexpr const char *kCanceled = "%s canceled...\n";

// open.
inline constexpr const char *kOpenUsage = "Usage: %s %s FILE|TAG [imgID [[template [dataRange]] | options]]";
// A prefix followed by the word that failed to open; openOneWord appends the record's file and
// format name.
inline constexpr const char *kOpenError = "Error in open ";
// %s takes the file name given to open TAG FILE.
inline constexpr const char *kOpenFile = "Error in open: %s";
inline constexpr const char *kBase64Unknown = "Unrecognized base64 image string.\n";
// Gives the exact word layout that the base64 form checks for.
inline constexpr const char *kBase64Syntax = "Syntax error. Should be rimage open imgID base64 string.\n";
// Gives the exact word layout that the binary form checks for.
inline constexpr const char *kBinarySyntax = "Syntax error. Should be rimage open imgID binary terrObj tileId.\n";
inline constexpr const char *kInvalidTileId = "Invalid tileId";
inline constexpr const char *kTerraNoData = "terra object has no data";
inline constexpr const char *kBinaryUnknown = "Unrecognized binary image tile.\n";
// Returned by open when a second word is neither base64, binary nor a memory imgid name, and more
// words follow it.
inline constexpr const char *kInvalidMemoryId = "Invalid image ID for a memory resident rimage.";
// Used when a tag is already open with a different imgid.
inline constexpr const char *kIncompatibleId = "Incompatible rimage ID.\n";
// %s takes the template name.
inline constexpr const char *kTemplateFailed = "Fail to open the template: %s";
// Used for a range word that lacks the leading '@' or fails to parse against the template.
inline constexpr const char *kInvalidRange = "Invalid data range";
// Used when an -imgid among the configuration options differs from the imgid in the mode word.
inline constexpr const char *kConflictingImgid = "conflicting -imgid option";
inline constexpr const char *kCreateMemoryFailed = "Error in creating a new memory resident rimage.\n";

// Image management.
inline constexpr const char *kNotFoundRamimg = "Not found RAMIMG:";
inline constexpr const char *kUnmatchedClose = "Unmatched close";
inline constexpr const char *kFileExists = "Image file already exists";
inline constexpr const char *kImageExists = "Image already exists";
inline constexpr const char *kNotFoundTagged = "Not found the ramimg tagged by: ";
inline constexpr const char *kLockedConfig = "Can't config a locked RAMIMG.\n";
inline constexpr const char *kUpdateReopen = "Update ramimg error in open file: ";
// A prefix ending in a space, followed by the image word.
inline constexpr const char *kCantFound = "Can't found RAMIMG: ";
inline constexpr const char *kInvalidOption = "Invalid option: ";
// Used by volume when selecting a volume fails.
inline constexpr const char *kSeekError = "Error in seek";
inline constexpr const char *kErrorToOpen = "Error to open: ";
// Used by save for a memory image with no encoded bytes.
inline constexpr const char *kCantSaveMemory = "Can't save a memory image.";
// A prefix joined directly to the file name, with no space.
inline constexpr const char *kCreateFileFailed = "Fail to create file:";
inline constexpr const char *kSyntaxError = "syntax error";
inline constexpr const char *kFailToFind = "Fail to find RAMIMG: ";
// Used by hist for a -list value other than stats, hist or sum.
inline constexpr const char *kInvalidList = "Invalid list option.";
// Used by getIndices for a word that is not a valid index or range.
inline constexpr const char *kInvalidIndex = "Invalid index.";
// Used by setIndices both for a spec that fails to parse and for one that is out of range.
inline constexpr const char *kInvalidColorSpec = "Invalid color index specification.";
inline constexpr const char *kNotColorIndex = "Not a color index image.";
inline constexpr const char *kFailToFindRimage = "Fail to find rimage: ";
// Used by cache when -pct comes without -imgid.
inline constexpr const char *kImageIdMissing = "image id missing!";
// Followed by the tag of the image whose cache could not be set.
inline constexpr const char *kFailToSetBuffer = "Fail to set ramimg buffer: ";

// Captures.
inline constexpr const char *kMustBeMemory = "rimage must be memory resident";
inline constexpr const char *kSystemUpdate = "can't update a system rimage";
inline constexpr const char *kInvalidRegion = "Invalid region.";
inline constexpr const char *kOutOfLimits = "Window is out of limits.\n";
inline constexpr const char *kPixmapError = "error in get pixmap.\n";
inline constexpr const char *kDrawableError = "Error in rimgDrawable...\n";
inline constexpr const char *kClipboardFailed = "Failed to get image from clipboard.\n";
inline constexpr const char *kInvalidBitmapRange = "Invalid bitmap range";
inline constexpr const char *kClipboardPutUnsupported =
    "Images cannot be put on the X11 clipboard: capture into a memory image instead";

// draw.
inline constexpr const char *kDrawUsage = "Usage: %s %s imgID graphID coordList ?value? ?band?\n";
inline constexpr const char *kUnknownGraph = "Unknown graphic id\n";
// %s takes the value word as it was typed.
inline constexpr const char *kInvalidColorValue = "Invalid color value: %s\n";
inline constexpr const char *kInvalidBand = "Invalid band number.\n";

// data.
inline constexpr const char *kDataOrder = "imgid must be BSQH or BILH or BIPH or BSQV or BILV or BIPV\n";
// %s takes the bound's name, one of b0, b1, x0, x1, y0 or y1.
inline constexpr const char *kDataBound = "Error in parsing %s\n";

// Bound images.
inline constexpr const char *kBindUsage = "-file FILE [-obj objName] [-roi ROI] [-bands bands]";
inline constexpr const char *kBindFileMissing = "Error: FILE missing.";
inline constexpr const char *kBindConflict = "Error: objName conflits with Tcl command.";
inline constexpr const char *kInvalidRoi = "Invalid ROI.";
inline constexpr const char *kInvalidBandSpec = "Invalid band specification";
// The command names of a bound object in one string, ending in a space.
inline constexpr const char *kBoundCommands = "Commands: configure cget bands roi unbind vget vset ";
inline constexpr const char *kInvalidPixel = "Invalid pixel coordinates";
inline constexpr const char *kInvalidBandList = "Invalid band list";
inline constexpr const char *kParseBandList = "Error in parsing band list";
inline constexpr const char *kParseBandlist = "Error in parsing bandlist";
inline constexpr const char *kParseValueList = "Error in parsing valuelist";
inline constexpr const char *kTooManyValues = "Too many values";
inline constexpr const char *kBandsValuesMismatch = "Bands and values are not match";
inline constexpr const char *kUnknownOperation = "Unknown rimage operation or syntax error.";
inline constexpr const char *kInvalidOperand = "invalid operand:";
inline constexpr const char *kInconsistentSource = "In consistent operand rimage";

}  // namespace quib::msg
