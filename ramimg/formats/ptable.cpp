// Pixel tables and their "PTABLEHD" files.
#include "ramimg/formats/ptable.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/byteio.h"
#include "ramimg/messages.h"

namespace quib::ramimg::ptable {

namespace {

using byteio::le16;
using byteio::le32;
using byteio::putLe16;
using byteio::putLe32;

// The first eight bytes of every table file; reads and writes compare or copy exactly eight bytes,
// so the terminating NUL of the literal never reaches the file.
constexpr char kMagic[] = "PTABLEHD";
// The most bytes an entry may have; make refuses wider band lists and read refuses files that
// declare more.
constexpr std::uint32_t kMaxNb = 256;
// Fields of the record after the magic and the header size.
constexpr std::size_t kRecordFixed = 4 + 4 + 1024 + 1024 + 4 + 4 + 4;

// Builds a table of capacity entries with zeroed vectors and counts; returns null instead of
// throwing when the band list is empty or too long or when the allocation fails. first is set to
// -1 and last to -2 for every byte, so lookup rejects every byte until rebuildIndex runs.
std::unique_ptr<PixelTable> make(std::uint32_t capacity, const std::vector<std::int32_t> &bands)
{
    if (bands.empty() || bands.size() > kMaxNb)
        return nullptr;
    // assign throws bad_alloc when memory is short and length_error when capacity times nb exceeds
    // what a vector may hold; both become a null result.
    try {
        auto t = std::make_unique<PixelTable>();
        t->capacity = capacity;
        t->nb = std::uint32_t(bands.size());
        t->bands = bands;
        // The product is taken in size_t, so a large 32-bit capacity times up to 256 bytes does
        // not wrap in 32-bit arithmetic.
        t->vectors.assign(std::size_t(capacity) * t->nb, 0);
        t->counts.assign(capacity, 0);
        std::fill(std::begin(t->first), std::end(t->first), -1);
        std::fill(std::begin(t->last), std::end(t->last), -2);
        return t;
    } catch (const std::bad_alloc &) {
        return nullptr;
    } catch (const std::length_error &) {
        return nullptr;
    }
}

}  // namespace

// make with a console message on failure; the table has count 0 and is filled by the caller.
std::unique_ptr<PixelTable> create(std::uint32_t capacity, const std::vector<std::int32_t> &bands)
{
    auto t = make(capacity, bands);
    if (!t)
        console::err(msg::kPtableCreate);
    return t;
}

// Needs the first count vectors sorted ascending, so entries sharing a first byte are contiguous.
// first keeps the lowest index for a byte and last the highest. For example, entries whose first
// bytes are 3, 3, 7 give first[3]=0, last[3]=1, first[7]=last[7]=2; other bytes keep -1 and -2.
void rebuildIndex(PixelTable &t)
{
    std::fill(std::begin(t.first), std::end(t.first), -1);
    std::fill(std::begin(t.last), std::end(t.last), -2);
    for (std::uint32_t i = 0; i < t.count; i++) {
        const int b = t.vector(i)[0];
        if (t.first[b] < 0)
            t.first[b] = std::int32_t(i);
        t.last[b] = std::int32_t(i);
    }
}

// Binary search confined to the run of entries that share vec's first byte. The check rejects
// bytes without entries and indices at or beyond count. memcmp over nb bytes is the same byte-wise
// order the vectors are sorted in.
std::int64_t lookup(const PixelTable &t, const std::uint8_t *vec)
{
    const int b = vec[0];
    std::int64_t lo = t.first[b], hi = t.last[b];
    if (lo < 0 || lo > hi || hi >= std::int64_t(t.count))
        return -1;
    while (lo <= hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const int c = std::memcmp(t.vector(std::uint32_t(mid)), vec, t.nb);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// File layout: the magic, a 4-byte header size h, the fixed record (capacity, count, 256 first and
// 256 last values, two further 4-byte fields, nb), then nb band numbers, the vectors from h on,
// and after them count 16-bit counts. All numbers are little-endian.
std::unique_ptr<PixelTable> read(const std::string &path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        console::err(format(msg::kPtableOpen, path.c_str()));
        return nullptr;
    }
    std::uint8_t head[12];
    if (!readAt(fd.get(), head, sizeof head, 0)) {
        console::err(format(msg::kPtableOpen, path.c_str()));
        return nullptr;
    }
    if (std::memcmp(head, kMagic, 8) != 0) {
        std::string id(reinterpret_cast<const char *>(head), 8);
        id = id.substr(0, id.find('\0'));
        console::err(format(msg::kPtableId, id.c_str()));
        return nullptr;
    }
    // Reports the file as corrupt; the lambda returns nullptr, which converts to an empty
    // unique_ptr at each return.
    auto corrupt = [&] {
        console::err(format(msg::kPtableCorrupt, path.c_str()));
        return nullptr;
    };
    const std::uint32_t h = le32(head + 8);
    std::vector<std::uint8_t> rec(kRecordFixed);
    if (!readAt(fd.get(), rec.data(), rec.size(), 12))
        return corrupt();
    const std::uint32_t capacity = le32(&rec[0]);
    const std::uint32_t count = le32(&rec[4]);
    const std::uint32_t nb = le32(&rec[kRecordFixed - 4]);
    const std::int64_t size = fileSize(fd.get());
    // h must equal headerSize(nb), so the band list ends where the vectors begin. capacity must
    // equal count, as write stores it. The file must hold nb vector bytes plus 2 count bytes per
    // entry.
    if (nb < 1 || nb > kMaxNb || std::int64_t(h) != headerSize(nb) || capacity != count ||
        size < std::int64_t(h) + std::int64_t(count) * (nb + 2))
        return corrupt();
    std::vector<std::uint8_t> bandBytes(std::size_t(nb) * 4);
    if (!readAt(fd.get(), bandBytes.data(), bandBytes.size(), 12 + std::int64_t(kRecordFixed)))
        return corrupt();
    std::vector<std::int32_t> bands(nb);
    for (std::uint32_t i = 0; i < nb; i++) {
        bands[i] = std::int32_t(le32(&bandBytes[std::size_t(i) * 4]));
        if (bands[i] < 0 || bands[i] > 65535)
            return corrupt();
    }
    // The capacity equals count, so the vector buffer is exactly count times nb bytes and the read
    // below fills it completely.
    auto t = make(count, bands);
    if (!t) {
        console::err(msg::kPtableMalloc);
        return nullptr;
    }
    t->count = count;
    std::vector<std::uint8_t> countBytes(std::size_t(count) * 2);
    // The vectors are read straight into the table; the counts start right after them at h plus
    // count times nb.
    if (!readAt(fd.get(), t->vectors.data(), t->vectors.size(), h) ||
        !readAt(fd.get(), countBytes.data(), countBytes.size(), std::int64_t(h) + std::int64_t(count) * nb))
        return corrupt();
    for (std::uint32_t i = 0; i < count; i++)
        t->counts[i] = le16(&countBytes[std::size_t(i) * 2]);
    // Lookups rely on the order, so a table out of order is refused; the
    // first and last indices are derived from it rather than trusted.
    for (std::uint32_t i = 1; i < count; i++)
        if (std::memcmp(t->vector(i - 1), t->vector(i), nb) >= 0)
            return corrupt();
    // The first and last values stored in the file are never read.
    rebuildIndex(*t);
    return t;
}

// Builds the whole file in a zero-filled buffer and writes it with one call at offset 0. Only the
// count entries in use are written, and the capacity field gets count, so read accepts the result.
// The two unnamed record fields stay zero.
bool write(const PixelTable &t, int fd)
{
    const std::int64_t h = headerSize(t.nb);
    std::vector<std::uint8_t> out(std::size_t(h) + std::size_t(t.count) * (t.nb + 2), 0);
    std::memcpy(out.data(), kMagic, 8);
    putLe32(&out[8], std::uint32_t(h));
    std::uint8_t *r = &out[12];
    putLe32(r, t.count);  // the capacity field holds the entry count
    putLe32(r + 4, t.count);
    for (int i = 0; i < 256; i++) {
        // first and last go out as their 32-bit two's-complement patterns at record offsets 8 and
        // 1032; -1 and -2 become 0xFFFFFFFF and 0xFFFFFFFE.
        putLe32(r + 8 + 4 * i, std::uint32_t(t.first[i]));
        putLe32(r + 1032 + 4 * i, std::uint32_t(t.last[i]));
    }
    putLe32(r + kRecordFixed - 4, t.nb);
    for (std::uint32_t i = 0; i < t.nb; i++)
        putLe32(r + kRecordFixed + 4 * i, std::uint32_t(t.bands[i]));
    std::memcpy(&out[std::size_t(h)], t.vectors.data(), std::size_t(t.count) * t.nb);
    std::uint8_t *c = &out[std::size_t(h) + std::size_t(t.count) * t.nb];
    for (std::uint32_t i = 0; i < t.count; i++)
        putLe16(c + 2 * i, t.counts[i]);
    return writeAt(fd, out.data(), out.size(), 0);
}

}  // namespace quib::ramimg::ptable
