// Messages of the raster display driver, its stroke fonts and the forms.
#pragma once

namespace quib::rdriver::msg {

// The grass command.
inline constexpr const char *kGrassUsage =
    "Usage: %s option ?arg ...? (driver fontCoord fontDef fontGet fontIndices fontSymbol fontList fontLoad fontSet)";
inline constexpr const char *kUnknownGrassCommand = "Unknown grass command.\n";

// grass driver.
inline constexpr const char *kDriverUsage =
    "Usage: %s driver ?options? (open_driver close_driver erase get_location_with_pointer get_location_with_line "
    "get_location_with_box move_abs move_rel text textsize textrotation)";
// withDriver in r_api.cpp prints this to the error console whenever an R_* call arrives while the
// driver is closed.
inline constexpr const char *kDriverNotOpen = "driver not open.\n";
inline constexpr const char *kUnknownOption = "unknown option";
inline constexpr const char *kMoveAbsUsage = "Usage: move_abs x y";
inline constexpr const char *kMoveRelUsage = "Usage: move_rel x y";
inline constexpr const char *kTextUsage = "Usage: text textString";
inline constexpr const char *kTextSizeUsage = "Usage: textsize width height";
inline constexpr const char *kTextRotationUsage = "Usage: textrotation angle";
inline constexpr const char *kPointerUsage = "Usage: get_location_with_pointer x y\n";
inline constexpr const char *kLineUsage = "Usage: get_location_with_line x0 y0 x1 y1\n";
inline constexpr const char *kBoxUsage = "Usage: get_location_with_box x0 y0 x1 y1\n";
// The three integers are x, y and the button, for example "x:10 y:20 bt:1\n".
inline constexpr const char *kPointerReport = "x:%d y:%d bt:%d\n";
// The five integers are the start point, the end point and the button.
inline constexpr const char *kLineReport = "x0:%d y0:%d x1:%d y1:%d bt:%d\n";

// Opening the driver on a virtual display.
inline constexpr const char *kNoVirtualDisplay = "can't find virtural display.\n";
inline constexpr const char *kInvalidDisplay = "invalid path for a virtural display.\n";
// The %s takes the path that was looked up.
inline constexpr const char *kNoDisplayImage = "can't find the RAM image of the virtural display: %s\n";
// A location procedure answered something that is not the expected numbers.
inline constexpr const char *kBadLocation = "invalid location from %s: %s";

// Stroke fonts.
inline constexpr const char *kFontNotFound = "Can't found font: %s\n";
// Holds the text of kFontNotFound without the %s and the newline.
inline constexpr const char *kCantFoundFont = "Can't found font: ";
inline constexpr const char *kFontDefIndex = "Error in fontDefIndex.\n";
inline constexpr const char *kNoIndices = "Can't found the named indices.\n";
inline constexpr const char *kFontLoad = "Error in fontLoad...\n";
// This message and kNoCurrentFont differ only in the final period.
inline constexpr const char *kFontUndefined = "Font has not been defined\n";
inline constexpr const char *kNoCurrentFont = "Font has not been defined.\n";
inline constexpr const char *kIndexOutOfRange = "Index is out of range\n";
inline constexpr const char *kNoSymbol = "Can't find symbol: ";
inline constexpr const char *kLoadFontFile = "Error in load font file: %s\n";
inline constexpr const char *kOpenFile = "Error in open: %s\n";
// The %d is the size asked of realloc; kAddCSlots below has the same layout.
inline constexpr const char *kAddISlots = "Error in fontAddISlots: realloc size: %d\n";
inline constexpr const char *kAddCSlots = "Error in fontAddCSlots: realloc size: %d\n";
// In this and the following usage texts, %s takes the command name, as in kGrassUsage.
inline constexpr const char *kFontDefUsage = "Usage: %s fontDef fontName fontFile";
inline constexpr const char *kFontIndicesUsage = "Usage: %s fontIndices fontName";
inline constexpr const char *kFontLoadUsage = "Usage: %s fontLoad fontFile";
inline constexpr const char *kFontGetUsage = "Usage: %s fontGet index offset ?fontName?";
inline constexpr const char *kFontSymbolUsage = "Usage: %s fontSymbol Id";
inline constexpr const char *kFontCoordUsage = "Usage: %s fontCoord Id ?offset?";
inline constexpr const char *kFontSetUsage = "Usage: %s fontSet ?fontName?";

// Panels and pads, which this driver does not keep.
inline constexpr const char *kPanelSave = "R_panel_save: %s %d %d %d %d\n";
// R_panel_save, R_panel_delete and R_panel_restore in r_api.cpp print these with the panel name
// (or an empty name for null) and keep nothing.
inline constexpr const char *kPanelDelete = "R_panel_delete: %s\n";
inline constexpr const char *kPanelRestore = "R_panel_resotr: %s\n";

// Forms.
inline constexpr const char *kVaskError = "vask error - id: %d type: %s value: %s\n";
// The %d is the form id that was not found.
inline constexpr const char *kInvalidVaskId = "invalid vask id: %d\n";
inline constexpr const char *kParseInputUsage = "Usage: %s id type len";

}  // namespace quib::rdriver::msg
