// Messages of the projection commands and objects.
#pragma once

namespace quib::proj::msg {

// Templates containing %s or %c are printf-style and take one argument for each; the other
// messages are whole texts or prefixes, and a prefix ending in ':' or ': ' is followed directly by
// the offending value (kAllocFailed, for one, by the projection definition).
inline constexpr const char *kCreateCommandFailed = "Fail to create command:%s";
inline constexpr const char *kCommandExists = "command already exists";
// Begins with a space, like the other usage strings, so it reads on from text placed in front of
// it; the words in parentheses are the option words.
inline constexpr const char *kInfoUsage = " option (ellps ellpslist ellpsids proj projlist projids)";

// proj objects.
inline constexpr const char *kProjUsage =
    " command (cget class clone close config count info projconfigure params project projget save type version)";
inline constexpr const char *kNoProjection = "projection function not defined";
// Given by a single-point or batch conversion in inverse mode when the projection has no inverse;
// configuring such an object reports kNoInverse instead.
inline constexpr const char *kNotInversible = "projection is not inversible";
inline constexpr const char *kAllocFailed = "Error in allocating projection: ";
inline constexpr const char *kNoInverse = "inverse projection not available";

// nad2nad objects.
inline constexpr const char *kNadUsage =
    " command (cget class clone close config count nadconfigure nad2nad nadget save type version)";
inline constexpr const char *kNadUndefined = "nad2nad not defined";
inline constexpr const char *kInadMissing = "missing inad specification";
inline constexpr const char *kOnadMissing = "missing onad specification";
// A prefix: the datum text that failed to parse is appended with no space between.
inline constexpr const char *kInadParse = "error in parsing inad:";
inline constexpr const char *kOnadParse = "error in parsing onad:";
inline constexpr const char *kHpConflictIn = "conflict datum and hp in inad specification";
inline constexpr const char *kHpConflictOut = "conflict datum and hp in onad specification";
inline constexpr const char *kHpBoth = "Either inad or onad can be high precision but not both";
inline constexpr const char *kHtabFailed = "fail to initialize htab:";
inline constexpr const char *kIdenticalDatums = "idential datums";
inline constexpr const char *kRegionFailed = "error in initializing region:";
inline constexpr const char *kRegionMissing = "conversion region (-r) not specified";

// cs2cs objects.
inline constexpr const char *kCsUsage =
    " command (cget class clone close config count csconfigure cs2cs csget iinfo iparams oinfo oparams save type "
    "version)";
inline constexpr const char *kCsUndefined = "cs2cs not defined";
inline constexpr const char *kIcsMissing = "missing ics specification";
inline constexpr const char *kOcsMissing = "missing ocs specification";
// For cs2cs the appended definition can be followed by a newline and the library's own reason.
inline constexpr const char *kIcsParse = "error in parsing ics:";
inline constexpr const char *kOcsParse = "error in parsing ocs:";

// geod objects.
inline constexpr const char *kGeodUsage =
    " command (calcarc, calcgeod, cget class clone close config count geodconfigure geodfwd geodget geodinv save "
    "type version)";
inline constexpr const char *kGeodMissing = "missing geod specification";
// Followed directly by the geod definition text, so the message shows the definition itself.
inline constexpr const char *kGeodParse = "error in parsing ";
inline constexpr const char *kInvalidN = "Invalid n (must be >= 1)";

// Reasons the library layer gives.
inline constexpr const char *kEmptyDefinition = "empty projection definition";
inline constexpr const char *kNotProjection = "the definition is not a projection";
// One string argument for the %s.
inline constexpr const char *kGridMissing = "datum shift grid not found: %s";
inline constexpr const char *kNoTransform = "no transformation between the two systems";
inline constexpr const char *kNotFinite = "coordinates must be finite numbers";
inline constexpr const char *kPointFailed = "the point cannot be converted";
inline constexpr const char *kOutsideGrid = "the point lies outside the datum shift grid";
inline constexpr const char *kNoEllipsoid = "no ellipsoid in the definition";
// Followed by the format text that failed; formats are checked when the option is set and again
// before a batch conversion.
inline constexpr const char *kBadFormat = "invalid format for one number: ";
inline constexpr const char *kBadNumber = "expected a number but got \"%s\"";

// Program commands.
inline constexpr const char *kProgramOption = "%s: unknown or unsupported option -%c";
// Two string arguments, in that order.
inline constexpr const char *kProgramOpen = "%s: cannot open %s";

}  // namespace quib::proj::msg
