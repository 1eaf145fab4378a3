// Messages of the RAM image layer and its file formats.
#pragma once

namespace quib::ramimg::msg {

// GIF.
inline constexpr const char *kGifEof = "Unexpected GIF EOF\n";
inline constexpr const char *kGifIntroducer = "Unknown GIF Introducer: 0x%x.\n";
inline constexpr const char *kGifExtensionLabel = "Unknown label in extension block\n";
inline constexpr const char *kGifMalloc = "Error of malloc in readGIF.\n";
inline constexpr const char *kGifNoImage = "No image in GIF file.\n";
inline constexpr const char *kGifTooLarge = "GIF image too large: %dx%d.\n";
inline constexpr const char *kGifBadData = "Corrupt GIF image data in image %d.\n";
inline constexpr const char *kGifWriteSize = "GIF image too large to write: %dx%d.\n";

// JPEG.
inline constexpr const char *kJpegNotJpeg = "not a jpeg file...\n";
inline constexpr const char *kJpegMalloc = "Error of malloc in readJPEG.\n";
inline constexpr const char *kJpegColourSpace = "Unsupported jpeg colour space with %d components.\n";
inline constexpr const char *kJpegTooLarge = "JPEG image too large: %dx%d.\n";
inline constexpr const char *kJpegDecode = "Error in jpeg decoding: %s\n";
inline constexpr const char *kJpegWarning = "jpeg warning: %s\n";
inline constexpr const char *kJpegEncode = "Error in jpeg encoding: %s\n";

}  // namespace quib::ramimg::msg
