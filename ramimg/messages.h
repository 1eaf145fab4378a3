// Messages of the RAM image layer, its file formats and their commands.
#pragma once

namespace quib::ramimg::msg {

// Creating files.
inline constexpr const char *kDiskSpace = "Insufficient disk space. Requested:%.f Available:%.f\n";

// GIF.
inline constexpr const char *kGifEof = "Unexpected GIF EOF\n";
// %x takes the introducer byte and prints it in hex.
inline constexpr const char *kGifIntroducer = "Unknown GIF Introducer: 0x%x.\n";
inline constexpr const char *kGifExtensionLabel = "Unknown label in extension block\n";
inline constexpr const char *kGifMalloc = "Error of malloc in readGIF.\n";
inline constexpr const char *kGifNoImage = "No image in GIF file.\n";
// Takes the two dimensions as int.
inline constexpr const char *kGifTooLarge = "GIF image too large: %dx%d.\n";
// %d is the number of the image within the GIF file.
inline constexpr const char *kGifBadData = "Corrupt GIF image data in image %d.\n";
inline constexpr const char *kGifWriteSize = "GIF image too large to write: %dx%d.\n";

// JPEG.
inline constexpr const char *kJpegNotJpeg = "not a jpeg file...\n";
inline constexpr const char *kJpegMalloc = "Error of malloc in readJPEG.\n";
// %d is the number of colour components.
inline constexpr const char *kJpegColourSpace = "Unsupported jpeg colour space with %d components.\n";
inline constexpr const char *kJpegTooLarge = "JPEG image too large: %dx%d.\n";
// %s is the decoder's error text; the warning and encode messages take a text the same way.
inline constexpr const char *kJpegDecode = "Error in jpeg decoding: %s\n";
inline constexpr const char *kJpegWarning = "jpeg warning: %s\n";
inline constexpr const char *kJpegEncode = "Error in jpeg encoding: %s\n";

// The tiff and dicom commands.
inline constexpr const char *kCommandOpenError = "Error in open:";

// TIFF.
inline constexpr const char *kTiffCompression = "imgTiff - Can't read the Tiff with a compression ID:%d\n";
// Each TIFF reading message starts with the imgTiff prefix and ends with a newline.
inline constexpr const char *kTiffNoStripOffset = "imgTiff - Fail to find Tiff strip offset.\n";
inline constexpr const char *kTiffInvalidBits = "imgTiff - invalid nBits: %d\n";
inline constexpr const char *kTiffInvalidBands = "imgTiff - invalid nBands: %d\n";
inline constexpr const char *kTiffInvalidSize = "imgTiff - invalid col/row: %d/%d\n";
inline constexpr const char *kTiffInvalidFormat = "imgTiff - invalid sample format:%d\n";
inline constexpr const char *kTiffInvalidIndices = "imgTiff - invalid nIndices: %d\n";
inline constexpr const char *kTiffBadDirectory = "imgTiff - Can't read the Tiff directory.\n";
inline constexpr const char *kTiffBadLayout = "imgTiff - invalid strip or tile layout.\n";
inline constexpr const char *kTiffInvalidPredictor = "imgTiff - invalid predictor:%d\n";
// A strip or tile (by its number in the file) whose data do not decode to
// the bytes the layout gives it.
inline constexpr const char *kTiffUnitShort = "imgTiff - %s %lld ends after %lld of its %lld bytes.\n";
// %s names the kind of unit, followed by its number and byte size; both must be passed as long
// long.
inline constexpr const char *kTiffUnitLong = "imgTiff - %s %lld decodes to more than its %lld bytes.\n";
// %s names the kind of unit, %lld gives its number, and the last %s describes the failure.
inline constexpr const char *kTiffUnitBroken = "imgTiff - %s %lld: %s.\n";

// The tiff command.
inline constexpr const char *kTiffNotTiff = "Not a TIFF image";
// The tiff command texts have no newline.
inline constexpr const char *kTiffOpenTiffError = "Error in open TIFF image";
inline constexpr const char *kTiffInvalidVolume = "Invalid TIFF volume";
// Usage tails begin with a space, so they can follow a command name directly.
inline constexpr const char *kTiffDataUsage = " imgid ?option?";
inline constexpr const char *kTiffAddUsage = " {number name} ...";
inline constexpr const char *kTiffGetUsage = " number";
inline constexpr const char *kTiffIndexUsage = " ?from? ?to?";

// DIB
inline constexpr char kDibBitCount[] = "Error in initDIB_Bi: invalid BitCount.\n";
// From here on, messages are char arrays instead of pointers. The ones with a newline carry no
// format specifiers.
inline constexpr char kDibHeader[] = "Error in initDIB_Bi: unsupported bitmap header.\n";
inline constexpr char kDibCompressed[] = "Error in initDIB_Bi: compressed bitmaps are not supported.\n";
inline constexpr char kDibSize[] = "Error in initDIB_Bi: invalid bitmap size.\n";
inline constexpr char kDibShort[] = "Error in initDIB_Bi: the file is shorter than its pixels.\n";
inline constexpr char kDibWriteLayout[] = "DIB files hold 1 band of 1BIT, 4BITS or BYTE samples, or 3 or 4 BYTE bands.\n";

// XBM
inline constexpr char kXbmSize[] = "Error in XBM header: invalid width or height.\n";
inline constexpr char kXbmData[] = "Error in XBM data: no bits found.\n";
inline constexpr char kXbmWriteLayout[] = "XBM files hold 1 band of 1BIT samples.\n";

// PPM
inline constexpr char kPpmHeader[] = "Error in PPM header.\n";
inline constexpr char kPpmShort[] = "Error in PPM file: the file is shorter than its pixels.\n";
inline constexpr char kPpmWriteLayout[] = "PPM files hold 1 or 3 bands of BYTE or USHORT samples.\n";

// DICOM
inline constexpr char kDicomCompressed[] = "Unable to read compressed DICOM image.\n";
// %lld is a byte offset and must be passed as long long.
inline constexpr char kDicomBroken[] = "Error in DICOM file: broken element at offset %lld.\n";
inline constexpr char kDicomTooMany[] = "Error in DICOM file: too many elements.\n";
inline constexpr char kDicomNoPixels[] = "Error in DICOM file: no pixel data.\n";
inline constexpr char kDicomGeometry[] = "Error in DICOM file: invalid image size.\n";
// %d is the BitsAllocated value found in the file.
inline constexpr char kDicomBits[] = "Error in DICOM file: unsupported BitsAllocated %d.\n";
inline constexpr char kDicomShortPixels[] = "Error in DICOM file: the pixel data are shorter than one frame.\n";
inline constexpr char kDicomNoMemory[] = "Error of malloc in readDICOM.\n";

// dicom command
inline constexpr char kDicomNotImage[] = "Not a DICOM image:";
// No newline, unlike the DICOM reading messages.
inline constexpr char kSyntax[] = "Syntax error";
// The trailing space separates the message from the entry text that follows.
inline constexpr char kDicomEntry[] = "Invalid dictionary entry: ";

// pixel-table file
inline constexpr char kPtableOpen[] = "Error in open table:%s\n";
inline constexpr char kPtableId[] = "Wrong PTABLE file ID %s.\n";
inline constexpr char kPtableMalloc[] = "Error of malloc in getPTable.\n";
// Takes no arguments.
inline constexpr char kPtableCreate[] = "Error in createPTable...\n";
inline constexpr char kPtableCorrupt[] = "Corrupt pixel table:%s\n";
inline constexpr char kPtableWrite[] = "Error in writing table:%s\n";

}  // namespace quib::ramimg::msg
