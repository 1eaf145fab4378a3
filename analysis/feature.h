// Feature blocks: one self-describing record of statistics ("STATFTUR"),
// eigenvector sets ("EIGENID") or cluster features ("ISOFEATU") that is
// the same bytes in memory and in its file. A block is a header, the band
// list, a private area of its kind and items of one size; all numbers are
// little-endian, and every field is reached through the views below.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ramimg/image.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "feature blocks are read and written in host order");

namespace quib::analysis {

enum class FeatureKind { None = 0, Stats = 1, Eigen = 2, Iso = 3 };

inline constexpr std::size_t kFeatureHeader = 32;
inline constexpr std::size_t kStatsPrivate = 192;
inline constexpr std::size_t kIsoPrivate = 152;
// The largest band count a block may list (as many as a band selection).
inline constexpr int kMaxFeatureBands = 8192;

// Packed symmetric matrices: the upper triangle column after column.
inline std::size_t packedSize(int n)
{
    return std::size_t(n) * std::size_t(n + 1) / 2;
}
inline std::size_t packedIndex(int i, int j)
{
    return i <= j ? std::size_t(j) * std::size_t(j + 1) / 2 + std::size_t(i)
                  : std::size_t(i) * std::size_t(i + 1) / 2 + std::size_t(j);
}

inline std::size_t statItemSize(int nb)
{
    return 72 + 4 * std::size_t(nb) + 4 * packedSize(nb);
}
inline std::size_t eigenItemSize(int nb)
{
    return 12 + 4 * std::size_t(nb);
}
inline std::size_t eigenPrivateSize(int nb)
{
    return 516 + 8 * std::size_t(nb);
}
inline std::size_t isoItemSize(int nb)
{
    return 12 + 16 * std::size_t(nb);
}

// The 8-byte tag of a kind, and the kind of a tag.
const char *featureTag(FeatureKind kind);
FeatureKind featureKindOfTag(const std::uint8_t *tag8);

// Unaligned little-endian fields of a byte area.
class Bytes {
public:
    explicit Bytes(std::uint8_t *p = nullptr) : p_(p) {}
    std::uint8_t *data() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    template <class T>
    T get(std::size_t offset) const
    {
        T v;
        std::memcpy(&v, p_ + offset, sizeof v);
        return v;
    }
    template <class T>
    void put(std::size_t offset, T v) const
    {
        std::memcpy(p_ + offset, &v, sizeof v);
    }
    // A zero-terminated text in a field of width bytes (a missing end
    // stops at the field's end).
    std::string text(std::size_t offset, std::size_t width) const;
    // Stores at most width - 1 characters and the terminating zero.
    void setText(std::size_t offset, std::size_t width, std::string_view s) const;

protected:
    std::uint8_t *p_;
};

// One statistic: name, note, pooled sample count, sequence number, means
// and the packed population covariance of nb bands.
class StatItem : public Bytes {
public:
    StatItem(std::uint8_t *p, int nb) : Bytes(p), nb_(nb) {}
    int bands() const { return nb_; }
    std::string name() const { return text(0, 32); }
    void setName(std::string_view s) const { setText(0, 32, s); }
    std::string note() const { return text(32, 32); }
    void setNote(std::string_view s) const { setText(32, 32, s); }
    std::int32_t nPixels() const { return get<std::int32_t>(64); }
    void setNPixels(std::int32_t n) const { put(64, n); }
    std::int32_t id() const { return get<std::int32_t>(68); }
    void setId(std::int32_t n) const { put(68, n); }
    float mean(int b) const { return get<float>(72 + 4 * std::size_t(b)); }
    void setMean(int b, float v) const { put(72 + 4 * std::size_t(b), v); }
    // Entry k of the packed covariance; cov(i, j) in either order.
    float packed(std::size_t k) const { return get<float>(covOffset() + 4 * k); }
    void setPacked(std::size_t k, float v) const { put(covOffset() + 4 * k, v); }
    float cov(int i, int j) const { return packed(packedIndex(i, j)); }

private:
    std::size_t covOffset() const { return 72 + 4 * std::size_t(nb_); }
    int nb_;
};

// One eigenvalue with its vector.
class EigenItem : public Bytes {
public:
    EigenItem(std::uint8_t *p, int nb) : Bytes(p), nb_(nb) {}
    std::int32_t evid() const { return get<std::int32_t>(0); }
    void setEvid(std::int32_t v) const { put(0, v); }
    float value() const { return get<float>(4); }
    void setValue(float v) const { put(4, v); }
    float percent() const { return get<float>(8); }
    void setPercent(float v) const { put(8, v); }
    float component(int b) const { return get<float>(12 + 4 * std::size_t(b)); }
    void setComponent(int b, float v) const { put(12 + 4 * std::size_t(b), v); }

private:
    int nb_;
};

// One cluster: pixels of the last pass, pixels gathered in the current
// pass, the RMS of its last mean change, and per band mean, change of the
// mean and the sum of the current pass.
class IsoItem : public Bytes {
public:
    IsoItem(std::uint8_t *p, int nb) : Bytes(p), nb_(nb) {}
    std::int32_t samples() const { return get<std::int32_t>(0); }
    void setSamples(std::int32_t v) const { put(0, v); }
    std::int32_t gathered() const { return get<std::int32_t>(4); }
    void setGathered(std::int32_t v) const { put(4, v); }
    float srmd2() const { return get<float>(8); }
    void setSrmd2(float v) const { put(8, v); }
    float mean(int b) const { return get<float>(band(b)); }
    void setMean(int b, float v) const { put(band(b), v); }
    float dmean(int b) const { return get<float>(band(b) + 4); }
    void setDmean(int b, float v) const { put(band(b) + 4, v); }
    double sum(int b) const { return get<double>(band(b) + 8); }
    void setSum(int b, double v) const { put(band(b) + 8, v); }

private:
    static std::size_t band(int b) { return 12 + 16 * std::size_t(b); }
    int nb_;
};

// Private areas.
struct StatsInfo : Bytes {
    using Bytes::Bytes;
    std::string source() const { return text(0, 64); }
    void setSource(std::string_view s) const { setText(0, 64, s); }
    std::string note() const { return text(64, 128); }
    void setNote(std::string_view s) const { setText(64, 128, s); }
};

struct EigenInfo : Bytes {
    using Bytes::Bytes;
    std::string source() const { return text(0, 512); }
    void setSource(std::string_view s) const { setText(0, 512, s); }
    bool normalized() const { return get<std::uint32_t>(512) == 1; }
    void setNormalized(bool v) const { put<std::uint32_t>(512, v ? 1 : 0); }
    float sqstd(int b) const { return get<float>(516 + 8 * std::size_t(b)); }
    float mean(int b) const { return get<float>(520 + 8 * std::size_t(b)); }
    void setBand(int b, float sqstd, float mean) const
    {
        put(516 + 8 * std::size_t(b), sqstd);
        put(520 + 8 * std::size_t(b), mean);
    }
};

struct IsoInfo : Bytes {
    using Bytes::Bytes;
    double rms() const { return get<double>(0); }
    void setRms(double v) const { put(0, v); }
    double dis() const { return get<double>(8); }
    void setDis(double v) const { put(8, v); }
    std::int32_t nSamples() const { return get<std::int32_t>(16); }
    void setNSamples(std::int32_t v) const { put(16, v); }
    std::int32_t nClasses() const { return get<std::int32_t>(20); }
    void setNClasses(std::int32_t v) const { put(20, v); }
    std::string source() const { return text(24, 128); }
    void setSource(std::string_view s) const { setText(24, 128, s); }
};

// A feature block owning its allocation (from gmem, so that objects can
// hold it as their payload). Operations that resize the block may move it.
class Feature {
public:
    Feature() = default;
    // Takes ownership of a block allocated with gmem.
    explicit Feature(std::uint8_t *block) : block_(block) {}

    // A zeroed block over bands (0-based) with itemCount items and, when
    // privateSize > 0, a private area filled from priv (zeros when null).
    // An empty Feature after "Error in malloc of newFeature.".
    static Feature create(FeatureKind kind, const std::vector<int> &bands, std::size_t itemSize, int itemCount,
                          std::size_t privateSize, const void *priv = nullptr);
    // Reads a feature file of the expected kind (None: any of the three).
    // A file whose header does not describe a sound block of its kind is
    // refused with a message; the result is then empty.
    static Feature read(const std::string &file, FeatureKind expected);

    // Writes the block; prints the system's error for the file and answers
    // false when the file cannot be written.
    bool write(const std::string &file) const;

    // Grows by one item, copied from item or zeroed.
    bool addItem(const void *item = nullptr);
    // Keeps n items (negative: none); items added by growth are zeroed.
    bool cut(int n);
    // Removes item i; an index outside the items changes nothing.
    bool deleteItem(int i);

    explicit operator bool() const { return block_ != nullptr; }
    std::uint8_t *data() const { return block_.get(); }
    // Gives up the block (to an object's payload).
    std::uint8_t *release() { return block_.release(); }

    FeatureKind kind() const;
    std::uint32_t totalSize() const { return header<std::uint32_t>(8); }
    std::uint32_t itemOffset() const { return header<std::uint32_t>(16); }
    std::uint32_t itemSize() const { return header<std::uint32_t>(20); }
    int itemCount() const { return int(header<std::uint32_t>(24)); }
    int bandCount() const { return int(header<std::uint32_t>(28)); }
    std::size_t privateSize() const { return itemOffset() - kFeatureHeader - 4 * std::size_t(bandCount()); }
    // Band i (0-based), or -1 outside the list.
    int band(int i) const;
    std::vector<int> bands() const;
    // Item i, or null when i is not below the item count.
    std::uint8_t *item(int i) const;
    // The private area, or null when the block has none.
    std::uint8_t *privateArea() const;

    StatItem stat(int i) const { return StatItem(item(i), bandCount()); }
    EigenItem eigen(int i) const { return EigenItem(item(i), bandCount()); }
    IsoItem iso(int i) const { return IsoItem(item(i), bandCount()); }

    // The first statistic of that name, letter case ignored; -1 when none.
    int findStat(std::string_view name) const;

private:
    template <class T>
    T header(std::size_t offset) const
    {
        return Bytes(block_.get()).get<T>(offset);
    }
    void setItemCount(int n);
    bool resize(std::size_t bytes);

    ramimg::GmemBytes block_;
};

// A copy of a block's bytes (for clones of objects); null when memory is
// short.
std::uint8_t *copyFeatureBlock(const std::uint8_t *block);

}  // namespace quib::analysis
