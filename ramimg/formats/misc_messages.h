// Messages of the DIB, XBM, PPM and DICOM formats, the dicom command and
// the pixel-table file.
#pragma once

namespace quib::ramimg::msg {

// DIB
inline constexpr char kDibBitCount[] = "Error in initDIB_Bi: invalid BitCount.\n";
inline constexpr char kDibHeader[] = "Error in initDIB_Bi: unsupported bitmap header.\n";
inline constexpr char kDibCompressed[] = "Error in initDIB_Bi: compressed bitmaps are not supported.\n";
inline constexpr char kDibSize[] = "Error in initDIB_Bi: invalid bitmap size.\n";
inline constexpr char kDibShort[] = "Error in initDIB_Bi: the file is shorter than its pixels.\n";
// These layout messages end in a newline like the errors above, and name the band counts and
// sample types each writer takes.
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
// The %lld conversion needs a long long argument when used as a printf-style format, and %d in
// kDicomBits needs an int.
inline constexpr char kDicomBroken[] = "Error in DICOM file: broken element at offset %lld.\n";
inline constexpr char kDicomTooMany[] = "Error in DICOM file: too many elements.\n";
inline constexpr char kDicomNoPixels[] = "Error in DICOM file: no pixel data.\n";
inline constexpr char kDicomGeometry[] = "Error in DICOM file: invalid image size.\n";
inline constexpr char kDicomBits[] = "Error in DICOM file: unsupported BitsAllocated %d.\n";
inline constexpr char kDicomShortPixels[] = "Error in DICOM file: the pixel data are shorter than one frame.\n";
inline constexpr char kDicomNoMemory[] = "Error of malloc in readDICOM.\n";

// dicom command
inline constexpr char kDicomNotImage[] = "Not a DICOM image:";
inline constexpr char kDicomOpen[] = "Error in open:";
inline constexpr char kSyntax[] = "Syntax error";
inline constexpr char kDicomEntry[] = "Invalid element specification: ";

// pixel-table file
inline constexpr char kPtableOpen[] = "Error in open table:%s\n";
inline constexpr char kPtableId[] = "Wrong PTABLE file ID %s.\n";
inline constexpr char kPtableMalloc[] = "Error of malloc in getPTable.\n";
inline constexpr char kPtableCreate[] = "Error in createPTable...\n";
inline constexpr char kPtableCorrupt[] = "Corrupt pixel table:%s\n";
inline constexpr char kPtableWrite[] = "Error in writing table:%s\n";

}  // namespace quib::ramimg::msg
