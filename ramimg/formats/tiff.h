// TIFF and GeoTIFF files: the directory structure, the description of one
// directory as an image, the strip and tile reader, and the messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ramimg/formats/format.h"
#include "ramimg/messages.h"

namespace quib::ramimg::tiff {

// Field types and tags the reader and writer use.
enum : std::uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
    kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12
};

enum : std::uint16_t {
    kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
    kPhotometric = 262, kImageDescription = 270, kStripOffsets = 273, kSamplesPerPixel = 277,
    kRowsPerStrip = 278, kStripByteCounts = 279, kXResolution = 282, kYResolution = 283,
    kPlanarConfig = 284, kResolutionUnit = 296, kColorMap = 320, kTileWidth = 322, kTileLength = 323,
    kTileOffsets = 324, kTileByteCounts = 325, kExtraSamples = 338, kSampleFormat = 339,
    kModelPixelScale = 33550, kModelTiepoint = 33922, kModelTransformation = 34264, kGeoKeyDirectory = 34735
};

// Bytes of one value of a field type; 0 for unknown types.
int typeSize(int type);

struct Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;   // the value or offset word as the file holds it
    std::int64_t at = 0;       // where the values are: in the entry or at the offset
    std::int64_t bytes() const { return std::int64_t(count) * typeSize(type); }
};

struct Directory {
    std::int64_t offset = 0;
    std::vector<Entry> entries;
    const Entry *find(int tag) const;
};

struct File {
    bool big = false;          // "MM"
    std::int64_t size = 0;
    std::vector<Directory> dirs;
};

// Reads the header and the chain of directories (loops, overlaps with the
// header and offsets outside the file end the chain). 1 for a TIFF file
// with at least one directory, 0 for another format, -1 for a TIFF file
// whose first directory cannot be read.
int readStructure(int fd, File &file);

// Values of an entry, bounded by the file; false when they lie outside it.
bool readNumbers(int fd, const File &file, const Entry &e, std::vector<double> &out);
bool readUnsigned(int fd, const File &file, const Entry &e, std::vector<std::uint64_t> &out);
bool readText(int fd, const File &file, const Entry &e, std::string &out);

// How one directory stores its pixels.
struct Layout {
    int width = 0, rows = 0, spp = 1, bits = 1;
    int compression = 1, photometric = -1, planar = 1;
    bool tiled = false;
    int unitWidth = 0, unitHeight = 0;   // strip: width x rows per strip
    int across = 1, down = 1;            // units per row and per column
    std::int64_t unitRowBytes = 0;       // bytes of one row of one unit
    std::vector<std::uint64_t> offsets, counts;
    std::int64_t colorMapAt = -1;        // where the colour map is, -1 none
    int colorMapEntries = 0;

    int chunkSamples() const { return planar == 2 ? 1 : spp; }
    int planes() const { return planar == 2 ? spp : 1; }
};

// Describes directory index of file as an image; 1, or -1 after printing
// the format's message.
int describe(int fd, const File &file, int index, Layout &layout, IMAGEDEF &def);

// The reader behind an open TIFF image.
class Reader : public FormatReader {
public:
    Reader(File file, int volume, Layout layout) : file_(std::move(file)), volume_(volume), layout_(std::move(layout)) {}

    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override;
    bool writeBack(RAMIMG *img, int line, int band) override;
    int unitLines() const override { return layout_.unitHeight; }
    int volumes() const override { return int(file_.dirs.size()); }
    int currentVolume() const override { return volume_; }
    bool selectVolume(RAMIMG *img, int volume) override;

    const File &file() const { return file_; }
    const Layout &layout() const { return layout_; }

private:
    File file_;
    int volume_;
    Layout layout_;
};

// The tiff command's tag names: the name of a tag, empty when unknown.
std::string tagName(int tag);

}  // namespace quib::ramimg::tiff
