// Messages of the vector and tile commands.
#pragma once

namespace quib::vector::msg {

// terra.create and terra objects.
inline constexpr const char *kTerraCreateUsage = " id options";
inline constexpr const char *kTerraCommands =
    " [config cget class clone close count define exists gettile group index pixelsize puttile range save scale "
    "scene size theme tilecap tileinfo title version]";
inline constexpr const char *kUnknownCommand = "Unknown command";
inline constexpr const char *kUndefinedObject = "Undefined object";
inline constexpr const char *kInvalidIndex = "Invalid index";
inline constexpr const char *kInvalidTheme = "Invalid theme";
inline constexpr const char *kInvalidScale = "Invalid scale";
inline constexpr const char *kInvalidGroup = "Invalid group";
inline constexpr const char *kInvalidGroupId = "Invalid group id";
inline constexpr const char *kDefineFailed = "Error in creating terra object";
inline constexpr const char *kEncodeFailed = "Error in base64 encoding";
inline constexpr const char *kDecodeFailed = "Error in base64 decoding";
inline constexpr const char *kTileExists = "tile already exists";
inline constexpr const char *kNoTileString = "fail to find tile string";
inline constexpr const char *kPutFailed = "fail to put tile";
inline constexpr const char *kTitle = "Terra.%s.%d.%s.%d.%d.%d";
inline constexpr const char *kDefineSynopsis = " group theme scale scene x y";
inline constexpr const char *kTileIdSynopsis = " tileId";
inline constexpr const char *kGettileSynopsis = " tileId [tileVar]";
inline constexpr const char *kPuttileSynopsis = " tileId tileString";
inline constexpr const char *kIndexSynopsis = " [tileId]";
inline constexpr const char *kRangeSynopsis = " [map]";

}  // namespace quib::vector::msg
