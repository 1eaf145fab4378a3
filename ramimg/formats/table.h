// The formats in identification order, the registration lists of further
// probes, and the header writers and file creation by imgid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ramimg/formats/format.h"

namespace quib::ramimg {

// Identifies a file opened without a description and reads its header:
// the imgid, 0 for an unknown file, -1 for an unreadable one.
int identifyFile(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

// The same for encoded bytes in memory.
int identifyEncoded(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

// Writes the header of a new file: the data offset, -1 on failure, -2 when
// the layout has no writer. With checkDisk, a file system without room for
// the data area fails it with the disk message.
int writeHeader(int fd, bool checkDisk, IMAGEDEF &def);
// Bytes of the data area a header describes.
std::int64_t dataAreaBytes(const IMAGEDEF &def);

// Writes the header of an open file-backed image again from its
// description (after a program changed the value range or kind), for the
// layouts whose header holds them: the native headers. True when there is
// nothing to write.
bool rewriteHeader(RAMIMG *img);

// Writes an image's palette back into its file where the format keeps
// one (DIB, TIFF, the native headers); false otherwise.
bool writePaletteToFile(RAMIMG *img);

// Creates (or truncates) the file named by def.file: a header and a data
// area that reads as zeros (reserved, not written), or for formats written
// as a whole a complete file of background pixels. The data offset, or -1;
// a file that could not be made is removed.
int createImageFile(IMAGEDEF &def);

}  // namespace quib::ramimg
