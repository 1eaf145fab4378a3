// Tile groups in memory, and their group files.
#include "vector/terra.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "quib/ramimg.h"
#include "ramimg/formats/whole.h"

namespace quib::terra {

namespace {

// Index 0 is the fallback name for any theme outside the table, and themeFromName starts at 1, so
// "UNKNOWN" never parses as a theme.
const char *const kThemes[] = {"UNKNOWN", "Photo", "Topo", "Relief"};

struct Scale {
    const char *name;
    double metres;
};
// A scale's number is its index here, as stored in definitions and group files; entry 0, with a
// pixel of 0 metres, is returned for out-of-range numbers and is skipped by scaleFromName.
const Scale kScales[] = {
    {"UNKNOWN", 0},       {"Scale1mm", 0.001},  {"Scale2mm", 0.002}, {"Scale4mm", 0.004},  {"Scale8mm", 0.008},
    {"Scale16mm", 0.016}, {"Scale32mm", 0.032}, {"Scale63mm", 0.063}, {"Scale125mm", 0.125}, {"Scale250mm", 0.25},
    {"Scale500mm", 0.5},  {"Scale1m", 1},       {"Scale2m", 2},      {"Scale4m", 4},       {"Scale8m", 8},
    {"Scale16m", 16},     {"Scale32m", 32},     {"Scale64m", 64},    {"Scale128m", 128},   {"Scale256m", 256},
    {"Scale512m", 512},   {"Scale1km", 1000},   {"Scale2km", 2000},  {"Scale4km", 4000},   {"Scale8km", 8000},
    {"Scale16km", 16000},
};
constexpr int kThemeCount = int(sizeof kThemes / sizeof kThemes[0]);
constexpr int kScaleCount = int(sizeof kScales / sizeof kScales[0]);

constexpr char kMagic[] = "TERRA";  // with its NUL, the first six bytes
constexpr int kMaxZone = 60;
// Header fields: offsets of the 32-bit integers.
enum : std::size_t {
    // Byte 8 holds a single flag byte rather than an integer: the writer's quib_msbFirst() value,
    // 0 or 1, which load compares with its own to decide whether to swap.
    kOrderMark = 8,
    kDataEnd = 12,
    kHeaderSize = 16,
    kSide = 20,
    kTiles = 24,
    kTheme = 28,
    kScale = 32,
    kZone = 36,
    kGroupX = 40,
    kGroupY = 44,
};

void putInt(std::vector<std::uint8_t> &buf, std::size_t at, std::int32_t v)
{
    std::memcpy(buf.data() + at, &v, 4);
}

// The integer at an offset, in the byte order of the file.
std::int32_t getInt(const std::uint8_t *buf, std::size_t at, bool swap)
{
    std::uint32_t v;
    std::memcpy(&v, buf + at, 4);
    return std::int32_t(swap ? __builtin_bswap32(v) : v);
}

}  // namespace

const char *themeName(int theme)
{
    return kThemes[theme >= 0 && theme < kThemeCount ? theme : 0];
}

std::optional<int> themeFromName(std::string_view name)
{
    for (int i = 1; i < kThemeCount; i++)
        if (name == kThemes[i])
            return i;
    return std::nullopt;
}

const char *scaleName(int scale)
{
    return kScales[scale >= 0 && scale < kScaleCount ? scale : 0].name;
}

std::optional<int> scaleFromName(std::string_view name)
{
    for (int i = 1; i < kScaleCount; i++)
        if (name == kScales[i].name)
            return i;
    return std::nullopt;
}

double pixelSize(int scale)
{
    return kScales[scale >= 0 && scale < kScaleCount ? scale : 0].metres;
}

// The gx and gy limits keep the last column and row inside int: with n = 1024 the limit is
// (INT_MAX - 1023) / 1024 = 2097151, and lastColumn() is then 2097151 * 1024 + 1023 = INT_MAX
// exactly.
bool Group::validDefinition(const Definition &d)
{
    return d.n >= 1 && d.n <= kMaxGroupSide && d.zone >= 1 && d.zone <= kMaxZone && d.gx >= 1 && d.gy >= 1 &&
           d.gx <= (INT_MAX - d.n + 1) / d.n && d.gy <= (INT_MAX - d.n + 1) / d.n && d.theme >= 0 &&
           d.theme < kThemeCount && d.scale >= 0 && d.scale < kScaleCount;
}

void Group::define(const Definition &d)
{
    def_ = d;
    // Every slot starts empty (size 0), and shrink_to_fit gives back the storage of a larger
    // previous group.
    tiles_.assign(std::size_t(slots()), Tile{});
    tiles_.shrink_to_fit();
    stored_ = 0;
    // Data starts right after the header and index, whose size grows with n * n; the old source
    // file is released since no tile refers to it any more.
    dataEnd_ = headerSize();
    modified_ = true;
    source_.reset();
}

int Group::indexOf(int tx, int ty) const
{
    if (!defined() || tx < firstColumn() || tx > lastColumn() || ty < firstRow() || ty > lastRow())
        return -1;
    // Tiles are numbered row by row: with n = 4 and gx = 2, tile (10, firstRow() + 1) gives 2 + 4
    // * 1 = 6, and tileAt(6) maps back to column 8 + 6 % 4 = 10, row firstRow() + 1.
    return (tx - firstColumn()) + def_.n * (ty - firstRow());
}

void Group::tileAt(int index, int &tx, int &ty) const
{
    tx = firstColumn() + index % def_.n;
    ty = firstRow() + index / def_.n;
}

Place Group::place(int index) const
{
    int tx, ty;
    tileAt(index, tx, ty);
    // With Scale2m (p = 2), tile (3, 5) gives x0 = 3 * 200 * 2 = 1200 and y0 = (5 * 200 + 199) * 2
    // = 2398.
    const double p = pixelSize(def_.scale);
    // Tile rows count northwards: a tile's first (top) row is its last
    // row of samples from the south.
    return {def_.zone, double(tx) * kTilePixels * p, (double(ty) * kTilePixels + kTilePixels - 1) * p, p};
}

std::size_t Group::capacity() const
{
    // Only buffers of tiles held in memory count; tiles still in the group file add nothing.
    std::size_t bytes = headerSize();
    for (const Tile &t : tiles_)
        bytes += t.bytes.capacity();
    return bytes;
}

Group::PutStatus Group::put(int index, std::vector<std::uint8_t> bytes)
{
    Tile &t = tiles_[std::size_t(index)];
    // A filled slot is never replaced.
    if (t.size > 0)
        return PutStatus::Exists;
    // Offsets and sizes in the file are 32-bit signed integers.
    if (bytes.empty() || bytes.size() > std::size_t(INT32_MAX) - dataEnd_)
        return PutStatus::Failed;
    // New tiles go at the current end, so offsets grow in the order tiles are put; the size check
    // keeps dataEnd_ within INT32_MAX.
    t.offset = dataEnd_;
    t.size = std::uint32_t(bytes.size());
    t.bytes = std::move(bytes);
    dataEnd_ += t.size;
    stored_++;
    modified_ = true;
    return PutStatus::Stored;
}

bool Group::get(int index, std::vector<std::uint8_t> &out) const
{
    const Tile &t = tiles_[std::size_t(index)];
    // Empty tiles and tiles held in memory are copied out; the others are read from the source
    // file at fileOffset, which save never changes, so reads stay right after offsets are
    // repacked.
    if (t.size == 0 || !t.bytes.empty()) {
        out = t.bytes;
        return true;
    }
    out.resize(t.size);
    if (!ramimg::readAt(source_.get(), out.data(), t.size, t.fileOffset)) {
        out.clear();
        return false;
    }
    return true;
}

std::vector<std::uint8_t> Group::header() const
{
    std::vector<std::uint8_t> h(headerSize(), 0);
    std::memcpy(h.data(), kMagic, sizeof kMagic);
    h[kOrderMark] = std::uint8_t(quib_msbFirst());
    putInt(h, kDataEnd, std::int32_t(dataEnd_));
    putInt(h, kHeaderSize, std::int32_t(headerSize()));
    putInt(h, kSide, def_.n);
    putInt(h, kTiles, stored_);
    putInt(h, kTheme, def_.theme);
    putInt(h, kScale, def_.scale);
    putInt(h, kZone, def_.zone);
    putInt(h, kGroupX, def_.gx);
    putInt(h, kGroupY, def_.gy);
    for (std::size_t i = 0; i < tiles_.size(); i++) {
        // Each slot takes 8 bytes after the fixed header, offset then size; an empty slot is
        // written as 0, 0.
        putInt(h, kFixedHeader + 8 * i, std::int32_t(tiles_[i].size ? tiles_[i].offset : 0));
        putInt(h, kFixedHeader + 8 * i + 4, std::int32_t(tiles_[i].size));
    }
    return h;
}

bool Group::save(const std::string &path)
{
    if (!defined())
        return false;
    // The tiles go out one after the other in the order of their offsets,
    // which is the order they were put in; a file with gaps or shared
    // bytes comes out packed.
    std::vector<int> order(tiles_.size());
    std::iota(order.begin(), order.end(), 0);
    order.erase(std::remove_if(order.begin(), order.end(), [&](int i) { return tiles_[std::size_t(i)].size == 0; }),
                order.end());
    // The stable sort keeps slot order among equal offsets, as a loaded file can have.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return tiles_[std::size_t(a)].offset < tiles_[std::size_t(b)].offset; });
    std::vector<std::uint32_t> offsets(tiles_.size());
    // With n = 2 the header is 80 bytes; tiles of 5 and 10 bytes at old offsets 120 and 300 get 80
    // and 85, and the end becomes 95.
    std::uint32_t end = headerSize();
    for (int i : order) {
        offsets[std::size_t(i)] = end;
        end += tiles_[std::size_t(i)].size;
    }
    // The header of the new layout, then the tiles.
    std::vector<std::uint32_t> previous(tiles_.size());
    for (std::size_t i = 0; i < tiles_.size(); i++) {
        previous[i] = tiles_[i].offset;
        tiles_[i].offset = offsets[i];
    }
    const std::uint32_t previousEnd = dataEnd_;
    dataEnd_ = end;
    auto restore = [&] {
        for (std::size_t i = 0; i < tiles_.size(); i++)
            tiles_[i].offset = previous[i];
        dataEnd_ = previousEnd;
        return false;
    };
    ramimg::NewFile file(path, 0600);
    if (!file)
        return restore();
    ramimg::ByteSink sink(file.fd());
    const std::vector<std::uint8_t> h = header();
    sink.put(h.data(), h.size());
    std::vector<std::uint8_t> bytes;
    for (int i : order) {
        const Tile &t = tiles_[std::size_t(i)];
        if (!t.bytes.empty()) {
            sink.put(t.bytes.data(), t.bytes.size());
        } else {
            if (!get(i, bytes))
                return restore();
            sink.put(bytes.data(), bytes.size());
        }
    }
    // Only after the data is flushed and the file committed is the group marked saved; source_ and
    // fileOffset stay, so tiles not in memory are still read from the file first opened.
    if (!sink.finish() || !file.commit())
        return restore();
    modified_ = false;
    return true;
}

std::unique_ptr<Group> Group::load(const std::string &path)
{
    ramimg::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return nullptr;
    const std::int64_t fileSize = ramimg::fileSize(fd.get());
    std::uint8_t fixed[kFixedHeader];
    // The file must hold the whole fixed header, start with the five magic letters (the NUL is not
    // compared) and carry an order mark of 0 or 1.
    if (fileSize < std::int64_t(kFixedHeader) || !ramimg::readAt(fd.get(), fixed, sizeof fixed, 0) ||
        std::memcmp(fixed, kMagic, sizeof kMagic - 1) != 0 || fixed[kOrderMark] > 1)
        return nullptr;
    const bool swap = fixed[kOrderMark] != quib_msbFirst();
    Definition d;
    d.n = getInt(fixed, kSide, swap);
    d.theme = getInt(fixed, kTheme, swap);
    d.scale = getInt(fixed, kScale, swap);
    d.zone = getInt(fixed, kZone, swap);
    d.gx = getInt(fixed, kGroupX, swap);
    d.gy = getInt(fixed, kGroupY, swap);
    // Checked before define(), which sizes the tile vector from n; the bound on n keeps that at
    // most 1024 * 1024 slots.
    if (!validDefinition(d))
        return nullptr;
    auto group = std::make_unique<Group>();
    group->define(d);
    const std::int64_t dataEnd = getInt(fixed, kDataEnd, swap);
    const std::int32_t tiles = getInt(fixed, kTiles, swap);
    // The stored header size must equal 48 + 8 * n * n for this n, the data end must lie between
    // the header and the file size, and the tile count must fit the slots.
    if (getInt(fixed, kHeaderSize, swap) != std::int32_t(group->headerSize()) || dataEnd < group->headerSize() ||
        dataEnd > fileSize || tiles < 0 || tiles > group->slots())
        return nullptr;
    std::vector<std::uint8_t> index(group->headerSize() - kFixedHeader);
    if (!ramimg::readAt(fd.get(), index.data(), index.size(), kFixedHeader))
        return nullptr;
    for (std::size_t i = 0; i < group->tiles_.size(); i++) {
        // 64-bit values keep offset + size from overflowing; size 0 marks an empty slot whose
        // offset is ignored, and every other tile must lie inside the header's data area.
        const std::int64_t offset = getInt(index.data(), 8 * i, swap), size = getInt(index.data(), 8 * i + 4, swap);
        if (size < 0)
            return nullptr;
        if (size == 0)
            continue;
        if (offset < group->headerSize() || offset + size > dataEnd)
            return nullptr;
        Tile &t = group->tiles_[i];
        t.offset = t.fileOffset = std::uint32_t(offset);
        t.size = std::uint32_t(size);
        group->stored_++;
    }
    if (group->stored_ != tiles)
        return nullptr;
    group->dataEnd_ = std::uint32_t(dataEnd);
    group->modified_ = false;
    // The descriptor stays open because no tile bytes are read here; get() reads them on demand.
    group->source_ = std::move(fd);
    return group;
}

std::unique_ptr<Group> Group::clone() const
{
    // Every tile is read into memory through get(), so the copy needs no source file; offsets, end
    // and the modified flag are copied so it describes the same layout.
    auto copy = std::make_unique<Group>();
    copy->def_ = def_;
    copy->tiles_.resize(tiles_.size());
    for (std::size_t i = 0; i < tiles_.size(); i++) {
        Tile &t = copy->tiles_[i];
        t.offset = tiles_[i].offset;
        t.size = tiles_[i].size;
        if (t.size && !get(int(i), t.bytes))
            return nullptr;
    }
    copy->stored_ = stored_;
    copy->dataEnd_ = dataEnd_;
    copy->modified_ = modified_;
    return copy;
}

bool parseTileId(std::string_view text, int &tx, int &ty)
{
    std::string s(text);
    char *end = nullptr;
    errno = 0;
    // strtol skips leading blanks itself; errno is cleared once so an overflow in either number is
    // still seen at the check below.
    const long x = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || (*end != ' ' && *end != '\t'))
        return false;
    const char *next = end;
    const long y = std::strtol(next, &end, 10);
    // The int bounds matter where long is wider than int: "3000000000 1" passes strtol but fails
    // here.
    if (end == next || errno == ERANGE || x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX)
        return false;
    // Trailing blanks are allowed; anything else after the second number rejects the id.
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0')
        return false;
    tx = int(x);
    ty = int(y);
    return true;
}

Group *groupOf(RAMOBJ *obj)
{
    // The type is checked before the cast, so another type's data is never taken for a group.
    return obj && obj->type == RAMOBJ_TERRA ? static_cast<Group *>(obj->data) : nullptr;
}

}  // namespace quib::terra
