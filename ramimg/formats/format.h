// What a file format contributes to the RAM image layer: a probe for the
// identification chain, and for pixels that are not plain records a reader
// that the line cache calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quib/ramimg.h"

namespace quib::ramimg {

class FormatReader {
public:
    virtual ~FormatReader() = default;

    // Fills dest, the cache slot of band-line (line, band), and whatever
    // else one read brings (a strip, every band of a record, the whole
    // image) through claimSlot. False when the data cannot be read.
    virtual bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) = 0;
    // Puts a changed band-line back into the file; formats that cannot be
    // written in place answer false and keep the line in the cache.
    virtual bool writeBack(RAMIMG *img, int line, int band) { return false; }
    // Formats decoded as a whole keep every line in the cache.
    virtual bool decodesWhole() const { return false; }
    // Formats saved by encoding the whole file again: a flush with changed
    // lines (in the cache, or kept by the reader after they left it) calls
    // saveWhole.
    virtual bool rewritesWhole() const { return false; }
    virtual bool saveWhole(RAMIMG *img) { return false; }
    virtual bool hasChanges() const { return false; }
    // Forgets the changed lines it keeps (the cache is being emptied).
    virtual void dropChanges() {}
    // Lines brought by one read (strip or tile height); the cache holds a
    // multiple of it.
    virtual int unitLines() const { return 1; }
    // Volumes (directories, frames) and the selection of one. Selecting
    // rereads the description into img->def.
    virtual int volumes() const { return 1; }
    virtual int currentVolume() const { return 0; }
    virtual bool selectVolume(RAMIMG *img, int volume) { return volume == 0; }
    // Sets the run-time fields of an image just opened with this reader
    // (the frame time of multi-frame files).
    virtual void attach(RAMIMG *img) {}
};

// Result of a probe: the imgid (> 0) when the file is of this format, 0
// when it is not, negative when it is but cannot be read. A probe fills def
// and may hand over a reader; it leaves the file position alone.
using Probe = int (*)(int fd, const std::string &fileName, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

// The same for encoded bytes held in memory (JPEG or GIF handed in as
// base64 or from a tile store); the reader decodes from the bytes it keeps.
using EncodedProbe = int (*)(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def,
                             std::unique_ptr<FormatReader> &reader);

// Header writer of a layout whose pixels are plain records after a header:
// settles def (offset, block, byte order) and writes the header; the data
// offset, or -1.
using HeaderWriter = int (*)(int fd, IMAGEDEF &def);

// Creates a complete file of a format written as a whole (GIF, JPEG,
// XBM): every pixel the background. False on failure.
using WholeFileCreator = bool (*)(const IMAGEDEF &def);

}  // namespace quib::ramimg
