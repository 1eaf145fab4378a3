// What a file format contributes to the RAM image layer: a probe for the
// identification chain, and for pixels that are not plain records a reader
// that the line cache calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    // Lines brought by one read (strip or tile height); the cache holds a
    // multiple of it.
    virtual int unitLines() const { return 1; }
    // Volumes (directories, frames) and the selection of one. Selecting
    // rereads the description into img->def.
    virtual int volumes() const { return 1; }
    virtual int currentVolume() const { return 0; }
    virtual bool selectVolume(RAMIMG *img, int volume) { return volume == 0; }
};

// Result of a probe: the imgid (> 0) when the file is of this format, 0
// when it is not, negative when it is but cannot be read. A probe fills def
// and may hand over a reader; it leaves the file position alone.
using Probe = int (*)(int fd, const std::string &fileName, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

}  // namespace quib::ramimg
