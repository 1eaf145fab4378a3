// The formats in identification order, the registration lists of further
// probes, and the header writers and file creation by imgid.
#pragma once

#include <memory>
#include <string>

#include "ramimg/formats/format.h"

namespace quib::ramimg {

// Identifies a file opened without a description and reads its header:
// the imgid, 0 for an unknown file, -1 for an unreadable one.
int identifyFile(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

// Writes the header of a new file: the data offset, -1 on failure, -2 when
// the layout has no writer.
int writeHeader(int fd, bool checkDisk, IMAGEDEF &def);

// Creates (or truncates) the file named by def.file with its header and a
// zeroed data area; the data offset, or -1.
int createImageFile(IMAGEDEF &def);

}  // namespace quib::ramimg
