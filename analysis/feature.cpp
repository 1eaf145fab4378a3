// Feature blocks: creation, files, item growth and removal, lookups.
#include "analysis/feature.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "analysis/messages.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/gmem.h"
#include "ramimg/fileio.h"

namespace quib::analysis {

namespace {

// Builds, checks, stores and edits feature blocks, each held as one gmem allocation whose header
// gives the tag, total size, item offset, item size, item count and band count. create lays out a
// zeroed block. read checks a file's header against the sizes its kind implies before loading the
// whole file, and write stores the same bytes back. Growth and removal go through resize, which
// reallocates and may move the block and rewrites only the total size, after which the caller sets
// the item count. For that reason, item addresses are always recomputed from block_ after a
// resize.
const char kStatsTag[8] = {'S', 'T', 'A', 'T', 'F', 'T', 'U', 'R'};
// The eigen tag ends in a zero byte, and featureKindOfTag compares all eight bytes, that zero
// included.
const char kEigenTag[8] = {'E', 'I', 'G', 'E', 'N', 'I', 'D', '\0'};
const char kIsoTag[8] = {'I', 'S', 'O', 'F', 'E', 'A', 'T', 'U'};

// The item and private sizes a kind has over nb bands.
std::size_t itemSizeOf(FeatureKind kind, int nb)
{
    // For example, Stats over 2 bands gives 72 + 4·2 + 4·3 = 92 bytes; an unknown kind gives 0.
    switch (kind) {
    case FeatureKind::Stats: return statItemSize(nb);
    case FeatureKind::Eigen: return eigenItemSize(nb);
    case FeatureKind::Iso: return isoItemSize(nb);
    default: return 0;
    }
}

std::size_t privateSizeOf(FeatureKind kind, int nb)
{
    // Stats and Iso private areas have fixed sizes, while Eigen's grows by 8 bytes a band, e.g.
    // 516 + 24 = 540 for 3 bands.
    switch (kind) {
    case FeatureKind::Stats: return kStatsPrivate;
    case FeatureKind::Eigen: return eigenPrivateSize(nb);
    case FeatureKind::Iso: return kIsoPrivate;
    default: return 0;
    }
}

// Printable names for messages; unlike the tags, each is a zero-terminated string.
const char *kindName(FeatureKind kind)
{
    switch (kind) {
    case FeatureKind::Stats: return "STATFTUR";
    case FeatureKind::Eigen: return "EIGENID";
    case FeatureKind::Iso: return "ISOFEATU";
    default: return "";
    }
}

// What is wrong with a header read from a file of fileBytes bytes, or
// empty when it describes a sound block of its kind.
std::string headerFault(FeatureKind kind, Bytes h, std::int64_t fileBytes)
{
    // Fields sit at fixed header offsets: 8 total, 16 item offset, 20 item size, 24 count, 28 band
    // count.
    const std::uint32_t total = h.get<std::uint32_t>(8);
    const std::uint32_t itemOffset = h.get<std::uint32_t>(16);
    const std::uint32_t itemSize = h.get<std::uint32_t>(20);
    const std::uint32_t count = h.get<std::uint32_t>(24);
    const std::uint32_t nb = h.get<std::uint32_t>(28);
    // The band count is checked first because every size tested below is derived from it.
    if (nb < 1 || nb > std::uint32_t(kMaxFeatureBands))
        return format("band count %u", nb);
    const std::uint64_t bandsEnd = kFeatureHeader + 4 * std::uint64_t(nb);
    // The private area is optional, so the items may start right after the bands or after a full
    // private area; Stats with 2 bands allows 40 or 232.
    if (itemOffset != bandsEnd && itemOffset != bandsEnd + privateSizeOf(kind, int(nb)))
        return format("item offset %u", itemOffset);
    if (itemSize != itemSizeOf(kind, int(nb)))
        return format("item size %u", itemSize);
    // Sizes must add up exactly, computed in 64 bits so a huge count cannot wrap; offset 232, item
    // size 92 and 3 items require a total of 508.
    if (count > 0x7fffffffu || std::uint64_t(itemOffset) + std::uint64_t(itemSize) * count != total)
        return format("total size %u for %u items", total, count);
    // A file longer than its block is refused here; a shorter one is refused by read after this
    // check.
    if (fileBytes > std::int64_t(total))
        return format("file of %lld bytes", static_cast<long long>(fileBytes));
    return {};
}

}  // namespace

const char *featureTag(FeatureKind kind)
{
    switch (kind) {
    case FeatureKind::Stats: return kStatsTag;
    case FeatureKind::Eigen: return kEigenTag;
    case FeatureKind::Iso: return kIsoTag;
    default: return nullptr;
    }
}

// The three kinds are tried in turn; any other eight bytes give None.
FeatureKind featureKindOfTag(const std::uint8_t *tag8)
{
    for (FeatureKind k : {FeatureKind::Stats, FeatureKind::Eigen, FeatureKind::Iso})
        if (std::memcmp(tag8, featureTag(k), 8) == 0)
            return k;
    return FeatureKind::None;
}

// Reading stops at the first zero or after width bytes, so an unterminated field yields exactly
// width characters.
std::string Bytes::text(std::size_t offset, std::size_t width) const
{
    const char *s = reinterpret_cast<const char *>(p_ + offset);
    return std::string(s, strnlen(s, width));
}

void Bytes::setText(std::size_t offset, std::size_t width, std::string_view s) const
{
    // A 40-character text in a 32-byte field keeps 31 characters; the whole field is cleared
    // first, so zeros always follow the text.
    std::size_t n = std::min(s.size(), width - 1);
    std::memset(p_ + offset, 0, width);
    std::memcpy(p_ + offset, s.data(), n);
}

Feature Feature::create(FeatureKind kind, const std::vector<int> &bands, std::size_t itemSize, int itemCount,
                        std::size_t privateSize, const void *priv)
{
    const std::size_t nb = bands.size();
    // Items start after the header, the four-byte band entries and the private area.
    const std::size_t itemOffset = kFeatureHeader + 4 * nb + privateSize;
    const std::uint64_t total =
        std::uint64_t(itemOffset) + std::uint64_t(itemSize) * std::uint64_t(std::max(itemCount, 0));
    Feature f;
    // The header holds sizes in 32 bits, so a larger total fails, as does an unknown kind, both
    // with the allocation message.
    if (total > 0xffffffffu || !featureTag(kind)) {
        console::err(msg::kNewFeatureMalloc);
        return f;
    }
    f.block_.reset(static_cast<std::uint8_t *>(gmemAlloc(std::size_t(total))));
    if (!f.block_) {
        console::err(msg::kNewFeatureMalloc);
        return f;
    }
    std::uint8_t *p = f.block_.get();
    // Zeroing makes new items and an unfilled private area start as zeros.
    std::memset(p, 0, std::size_t(total));
    Bytes h(p);
    std::memcpy(p, featureTag(kind), 8);
    h.put<std::uint32_t>(8, std::uint32_t(total));
    h.put<std::uint32_t>(16, std::uint32_t(itemOffset));
    h.put<std::uint32_t>(20, std::uint32_t(itemSize));
    // A negative item count is stored as zero, matching the total computed above.
    h.put<std::uint32_t>(24, std::uint32_t(std::max(itemCount, 0)));
    h.put<std::uint32_t>(28, std::uint32_t(nb));
    for (std::size_t i = 0; i < nb; i++)
        h.put<std::int32_t>(kFeatureHeader + 4 * i, bands[i]);
    if (priv && privateSize > 0)
        std::memcpy(p + kFeatureHeader + 4 * nb, priv, privateSize);
    return f;
}

Feature Feature::read(const std::string &file, FeatureKind expected)
{
    Feature f;
    // A file that cannot be opened gives an empty Feature without a message.
    ramimg::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return f;
    // The header plus the first band entry, which every sound block has since it lists at least
    // one band.
    std::uint8_t head[kFeatureHeader + 4];
    std::int64_t got = ramimg::readSome(fd.get(), head, sizeof head, 0);
    if (got != std::int64_t(sizeof head)) {
        console::err(format(msg::kReadFeatures, long(std::max<std::int64_t>(got, 0)), long(sizeof head)));
        return f;
    }
    FeatureKind kind = featureKindOfTag(head);
    if (kind == FeatureKind::None) {
        console::err(msg::kUnknownFeatureId);
        return f;
    }
    // An expected kind of None accepts any of the three.
    if (expected != FeatureKind::None && kind != expected) {
        console::err(format(msg::kFeatureKindMismatch, file.c_str(), kindName(expected)));
        return f;
    }
    // A negative size (unknown) passes headerFault's length test and skips the shortness test
    // below.
    const std::int64_t fileBytes = ramimg::fileSize(fd.get());
    std::string fault = headerFault(kind, Bytes(head), fileBytes);
    if (!fault.empty()) {
        console::err(format(msg::kFeatureInconsistent, file.c_str(), fault.c_str()));
        return f;
    }
    const std::uint32_t total = Bytes(head).get<std::uint32_t>(8);
    if (fileBytes >= 0 && fileBytes < std::int64_t(total)) {
        console::err(format(msg::kReadFeatures, long(fileBytes), long(total)));
        return f;
    }
    // The whole block is read from offset 0, so the header is read again into the block.
    f.block_.reset(static_cast<std::uint8_t *>(gmemAlloc(total)));
    if (!f.block_) {
        console::err(msg::kGetFeatureMalloc);
        return f;
    }
    got = ramimg::readSome(fd.get(), f.block_.get(), total, 0);
    if (got != std::int64_t(total)) {
        console::err(format(msg::kReadFeatures, long(std::max<std::int64_t>(got, 0)), long(total)));
        f.block_.reset();
        return f;
    }
    // Bands are 0-based; a negative entry makes the block unusable, so it is dropped.
    for (int i = 0; i < f.bandCount(); i++)
        if (f.band(i) < 0) {
            console::err(format(msg::kFeatureInconsistent, file.c_str(), format("band %d", f.band(i)).c_str()));
            f.block_.reset();
            return f;
        }
    return f;
}

bool Feature::write(const std::string &file) const
{
    if (!block_)
        return false;
    // A new file gets read and write permission for its owner; an existing one is truncated before
    // the write.
    ramimg::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd || !ramimg::writeAt(fd.get(), block_.get(), totalSize(), 0)) {
        console::err(format(msg::kSystemError, file.c_str(), std::strerror(errno)));
        return false;
    }
    return true;
}

bool Feature::resize(std::size_t bytes)
{
    // On failure the old block stays owned and unchanged; on success the old pointer belongs to
    // the reallocation, so block_ gives it up without freeing before taking the new one.
    auto *p = static_cast<std::uint8_t *>(gmemRealloc(block_.get(), bytes));
    if (!p)
        return false;
    (void)block_.release();
    block_.reset(p);
    // Only the total is rewritten here; callers set the item count themselves.
    Bytes(p).put<std::uint32_t>(8, std::uint32_t(bytes));
    return true;
}

void Feature::setItemCount(int n)
{
    Bytes(block_.get()).put<std::uint32_t>(24, std::uint32_t(n));
}

bool Feature::addItem(const void *item)
{
    // The count is taken before resize, and the new item goes at index n.
    const int n = itemCount();
    const std::uint64_t bytes = std::uint64_t(totalSize()) + itemSize();
    if (!block_ || bytes > 0xffffffffu || !resize(std::size_t(bytes))) {
        console::err(msg::kAddFeature);
        return false;
    }
    // Computed after resize because the block may have moved.
    std::uint8_t *dst = block_.get() + itemOffset() + std::size_t(n) * itemSize();
    if (item)
        std::memcpy(dst, item, itemSize());
    else
        std::memset(dst, 0, itemSize());
    setItemCount(n + 1);
    return true;
}

bool Feature::cut(int n)
{
    n = std::max(n, 0);
    const int old = itemCount();
    // Offset 232, item size 92 and n = 2 give 416 bytes; shrinking drops the items at the tail.
    const std::uint64_t bytes = std::uint64_t(itemOffset()) + std::uint64_t(itemSize()) * std::uint64_t(n);
    if (!block_ || bytes > 0xffffffffu || !resize(std::size_t(bytes))) {
        console::err(msg::kCutFeature);
        return false;
    }
    // Reallocation leaves grown bytes unset, so the added items are zeroed here.
    if (n > old)
        std::memset(block_.get() + itemOffset() + std::size_t(old) * itemSize(), 0,
                    std::size_t(n - old) * itemSize());
    setItemCount(n);
    return true;
}

bool Feature::deleteItem(int i)
{
    const int n = itemCount();
    // A missing block or an index outside the items counts as success, with nothing changed.
    if (!block_ || i < 0 || i >= n)
        return true;
    std::uint8_t *at = block_.get() + itemOffset() + std::size_t(i) * itemSize();
    // Items after i slide down one place before shrinking, because resize drops the last item's
    // bytes; deleting item 1 of 4 moves items 2 and 3.
    std::memmove(at, at + itemSize(), std::size_t(n - 1 - i) * itemSize());
    if (!resize(totalSize() - itemSize())) {
        console::err(msg::kDelFeatureItem);
        return false;
    }
    setItemCount(n - 1);
    return true;
}

FeatureKind Feature::kind() const
{
    // The kind comes from the tag in the first eight bytes.
    return block_ ? featureKindOfTag(block_.get()) : FeatureKind::None;
}

int Feature::band(int i) const
{
    if (!block_ || i < 0 || i >= bandCount())
        return -1;
    // Bands are 32-bit entries right after the header.
    return header<std::int32_t>(kFeatureHeader + 4 * std::size_t(i));
}

std::vector<int> Feature::bands() const
{
    std::vector<int> out;
    for (int i = 0; i < bandCount(); i++)
        out.push_back(band(i));
    return out;
}

std::uint8_t *Feature::item(int i) const
{
    if (!block_ || i < 0 || i >= itemCount())
        return nullptr;
    return block_.get() + itemOffset() + std::size_t(i) * itemSize();
}

std::uint8_t *Feature::privateArea() const
{
    if (!block_ || privateSize() == 0)
        return nullptr;
    // The private area starts right after the band entries.
    return block_.get() + kFeatureHeader + 4 * std::size_t(bandCount());
}

int Feature::findStat(std::string_view name) const
{
    // Linear search; the first match wins.
    for (int i = 0; i < itemCount(); i++)
        if (equalsNoCase(stat(i).name(), name))
            return i;
    return -1;
}

std::uint8_t *copyFeatureBlock(const std::uint8_t *block)
{
    if (!block)
        return nullptr;
    // The size comes from header offset 8, so the copy has exactly the block's bytes.
    const std::uint32_t total = Bytes(const_cast<std::uint8_t *>(block)).get<std::uint32_t>(8);
    auto *copy = static_cast<std::uint8_t *>(gmemAlloc(total));
    if (copy)
        std::memcpy(copy, block, total);
    return copy;
}

}  // namespace quib::analysis
