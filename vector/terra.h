// The terra tile store: one group of n x n square map tiles of a theme, a
// scale and a UTM zone, with its tiles held in memory or read from the
// group file it was loaded from, and the group file format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quib/ramobj.h"
#include "ramimg/fileio.h"

namespace quib::terra {

// Tiles are square, this many pixels a side.
inline constexpr int kTilePixels = 200;
// Largest group side: its index of n x n entries lives in memory.
inline constexpr int kMaxGroupSide = 1024;
// The fixed part of a group file's header; the tile index follows.
inline constexpr std::uint32_t kFixedHeader = 48;

const char *themeName(int theme);  // "UNKNOWN" outside the table
std::optional<int> themeFromName(std::string_view name);
const char *scaleName(int scale);  // "UNKNOWN" outside the table
std::optional<int> scaleFromName(std::string_view name);
// Metres on the ground of one pixel at a scale (0 for UNKNOWN).
double pixelSize(int scale);

struct Definition {
    int n = 0;  // tiles per group side; 0: no group
    int theme = 0, scale = 0, zone = 0;
    int gx = 0, gy = 0;  // group position: the group's first tile is (gx n, gy n)
};

// Where the first sample of a tile lies in its UTM zone, and the spacing of
// its samples (map y falls as rows grow).
struct Place {
    int zone;
    double x0, y0, pixel;
};

class Group {
public:
    Group() = default;
    Group(const Group &) = delete;
    Group &operator=(const Group &) = delete;

    // Whether d makes a group: n in 1 ... kMaxGroupSide, a zone of 1 ... 60,
    // a positive position whose tile numbers fit in an int, known theme and
    // scale.
    static bool validDefinition(const Definition &d);
    // Starts a new empty group (d must be valid); the tiles of the old one
    // are dropped.
    void define(const Definition &d);
    bool defined() const { return def_.n > 0; }
    const Definition &definition() const { return def_; }

    int firstColumn() const { return def_.gx * def_.n; }
    int firstRow() const { return def_.gy * def_.n; }
    int lastColumn() const { return firstColumn() + def_.n - 1; }
    int lastRow() const { return firstRow() + def_.n - 1; }
    int slots() const { return def_.n * def_.n; }
    // The index of tile (tx, ty) inside the group, or -1 outside it.
    int indexOf(int tx, int ty) const;
    // The tile (tx, ty) of index i.
    void tileAt(int index, int &tx, int &ty) const;
    Place place(int index) const;

    int stored() const { return stored_; }
    bool has(int index) const { return tiles_[std::size_t(index)].size > 0; }
    std::uint32_t tileOffset(int index) const { return tiles_[std::size_t(index)].offset; }
    std::uint32_t tileSize(int index) const { return tiles_[std::size_t(index)].size; }
    std::uint32_t headerSize() const { return kFixedHeader + 8 * std::uint32_t(slots()); }
    std::uint32_t dataEnd() const { return dataEnd_; }
    bool modified() const { return modified_; }
    // Bytes the group holds in memory: header, index and the tiles kept.
    std::size_t capacity() const;

    enum class PutStatus { Stored, Exists, Failed };
    // Stores a tile of at least one byte at the end of the data; Failed
    // when the group file would outgrow its 32-bit offsets.
    PutStatus put(int index, std::vector<std::uint8_t> bytes);
    // The bytes of a tile (none for an empty one); false when they could
    // not be read from the group file.
    bool get(int index, std::vector<std::uint8_t> &out) const;

    // The header and tile index of the group file, in this host's order.
    std::vector<std::uint8_t> header() const;
    // Writes the group file through a temporary file and a rename: the
    // header, the index and every tile, wherever it is held.
    bool save(const std::string &path);
    // A group from a group file, which stays open for reading its tiles;
    // null when the file cannot be read, is foreign, cut, or its header and
    // index disagree with each other or with its size.
    static std::unique_ptr<Group> load(const std::string &path);
    // A copy with every tile in memory; null when a tile cannot be read.
    std::unique_ptr<Group> clone() const;

private:
    struct Tile {
        std::uint32_t offset = 0;  // in the group file as laid out now
        std::uint32_t size = 0;    // 0: no tile
        std::uint32_t fileOffset = 0;  // in the source file, when bytes is empty
        std::vector<std::uint8_t> bytes;
    };
    Definition def_;
    std::vector<Tile> tiles_;
    int stored_ = 0;
    std::uint32_t dataEnd_ = 0;
    bool modified_ = false;
    ramimg::Fd source_;  // the group file the tiles without bytes are read from
};

// A tile id "tx ty": the tile's column and row.
bool parseTileId(std::string_view text, int &tx, int &ty);

// The group of a terra object (null when it holds none).
Group *groupOf(RAMOBJ *obj);

}  // namespace quib::terra
