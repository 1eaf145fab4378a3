// TIFF, BigTIFF and GeoTIFF files: the directory structure, the description
// of one directory as an image, and the strip and tile reader.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ramimg/formats/format.h"
#include "ramimg/image.h"
#include "ramimg/messages.h"

namespace quib::ramimg::tiff {

// Field types and tags the reader and writer use.
enum : std::uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
    kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12, kLong8 = 16, kSLong8 = 17, kIfd8 = 18
};

enum : std::uint16_t {
    kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
    kPhotometric = 262, kImageDescription = 270, kStripOffsets = 273, kOrientation = 274, kSamplesPerPixel = 277,
    kRowsPerStrip = 278, kStripByteCounts = 279, kXResolution = 282, kYResolution = 283,
    kPlanarConfig = 284, kResolutionUnit = 296, kPredictor = 317, kColorMap = 320, kTileWidth = 322, kTileLength = 323,
    kTileOffsets = 324, kTileByteCounts = 325, kExtraSamples = 338, kSampleFormat = 339,
    kModelPixelScale = 33550, kModelTiepoint = 33922, kModelTransformation = 34264, kGeoKeyDirectory = 34735
};

// GeoTIFF keys.
enum : std::uint16_t { kModelTypeKey = 1024, kRasterTypeKey = 1025, kProjectedCsKey = 3072 };

inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

// Bytes of one value of a field type; 0 for unknown types.
int typeSize(int type);

struct Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint64_t count = 0;
    std::uint64_t value = 0;   // the value or offset word as the file holds it
    std::int64_t at = 0;       // where the values are: in the entry or at the offset
    // Bytes of the values; beyond any file when the count is absurd.
    std::int64_t bytes() const
    {
        return count > std::uint64_t(INT64_MAX / 8) ? INT64_MAX : std::int64_t(count) * typeSize(type);
    }
};

struct Directory {
    std::int64_t offset = 0;
    std::vector<Entry> entries;
    const Entry *find(int tag) const;
};

struct File {
    bool big = false;          // "MM"
    bool bigTiff = false;      // 8-byte offsets and counts
    std::int64_t size = 0;
    std::vector<Directory> dirs;
};

// Reads the header ("II"/"MM" with 42, or 43 for BigTIFF) and the chain of
// directories (loops, overlaps with the
// header and offsets outside the file end the chain). 1 for a TIFF file
// with at least one directory, 0 for another format, -1 for a TIFF file
// whose first directory cannot be read.
int readStructure(int fd, File &file);

// Values of an entry, bounded by the file; false when they lie outside it.
bool readNumbers(int fd, const File &file, const Entry &e, std::vector<double> &out);
bool readUnsigned(int fd, const File &file, const Entry &e, std::vector<std::uint64_t> &out);
bool readText(int fd, const File &file, const Entry &e, std::string &out);

// Numbers of n bytes (up to 8) in the file's byte order.
inline std::uint64_t readUint(const std::uint8_t *p, int n, bool big)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v |= std::uint64_t(p[i]) << (big ? 8 * (n - 1 - i) : 8 * i);
    return v;
}

inline void putUint(std::uint8_t *p, int n, bool big, std::uint64_t v)
{
    for (int i = 0; i < n; i++)
        p[i] = std::uint8_t(v >> (big ? 8 * (n - 1 - i) : 8 * i));
}

// How one directory stores its pixels.
struct Layout {
    int width = 0, rows = 0, spp = 1, bits = 1;
    int compression = 1, photometric = -1, planar = 1;
    int predictor = 1;                   // 1 none, 2 horizontal, 3 floating point
    int orientation = 1;                 // 1 top-left ... 8 left-bottom
    bool tiled = false;
    int unitWidth = 0, unitHeight = 0;   // strip: width x rows per strip
    int across = 1, down = 1;            // units per row and per column
    std::int64_t unitRowBytes = 0;       // bytes of one row of one unit
    std::vector<std::uint64_t> offsets, counts;
    std::int64_t colorMapAt = -1;        // where the colour map is, -1 none
    int colorMapEntries = 0;

    int chunkSamples() const { return planar == 2 ? 1 : spp; }
    int planes() const { return planar == 2 ? spp : 1; }
    // Orientations 5 to 8 store the image's columns as rows.
    bool transposed() const { return orientation >= 5; }
    std::size_t unitIndex(int plane, int unitRow, int unitColumn) const
    {
        return (std::size_t(plane) * std::size_t(down) + std::size_t(unitRow)) * std::size_t(across) +
               std::size_t(unitColumn);
    }
    // Rows of the image in a unit row (the last strip may be short).
    int rowsIn(int unitRow) const
    {
        int first = unitRow * unitHeight;
        return unitHeight < rows - first ? unitHeight : rows - first;
    }
};

// Describes directory index of file as an image; 1, or -1 after printing
// the format's message.
int describe(int fd, const File &file, int index, Layout &layout, IMAGEDEF &def);

struct UnitWork;

// The reader behind an open TIFF image: units (strips or tiles) are read
// or decoded when a line of theirs is asked for, and every line they hold
// goes into the cache at once.
class Reader : public FormatReader {
public:
    Reader(File file, int volume, Layout layout);
    ~Reader() override;

    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override;
    // Uncompressed, top-left files take a changed line back; others keep
    // it in memory (told as a failed write).
    bool writeBack(RAMIMG *img, int line, int band) override;
    void dropChanges() override { kept_.clear(); }
    int unitLines() const override;
    int volumes() const override { return int(file_.dirs.size()); }
    int currentVolume() const override { return volume_; }
    bool selectVolume(RAMIMG *img, int volume) override;

    const File &file() const { return file_; }
    const Layout &layout() const { return layout_; }

private:
    void readRows(RAMIMG *img, const LineWindow &window);
    void decodeUnits(RAMIMG *img, int line, int band, std::uint8_t *dest);
    // Decodes units side by side and copies the part of each between the
    // two stored columns into the window.
    void decodeInto(int fd, const std::vector<std::size_t> &units, const LineWindow &window, int firstColumn,
                    int endColumn);
    // Unit u decoded into the work buffer in the host's byte order, zeros
    // where the file has nothing.
    void loadUnit(int fd, std::size_t u, UnitWork &work) const;
    void copyUnit(const LineWindow &window, std::size_t u, int firstColumn, int endColumn, const UnitWork &work) const;
    // Puts a changed band-line into the file (the records of every band
    // it shares); false when the file cannot take it.
    bool putLine(RAMIMG *img, int line, int band);

    File file_;
    int volume_;
    Layout layout_;
    std::vector<std::unique_ptr<UnitWork>> work_;  // one per decoding thread
    std::set<std::size_t> reported_;               // units whose fault was told
    KeptLines kept_;                               // changes the file cannot take
};

// The tiff command's tag names: the name of a tag, empty when unknown.
std::string tagName(int tag);

}  // namespace quib::ramimg::tiff
