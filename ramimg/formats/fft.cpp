// FFT image files: header and probe.
#include "ramimg/formats/fft.h"

#include <cstring>

#include "ramimg/fileio.h"
#include "ramimg/formats/probe_util.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg::fftfile {

namespace {

// sizeof kMagic counts the terminating zero, 15 bytes in all. A file must carry that zero after
// the text for hasMagic to accept it.
constexpr char kMagic[] = "FFT IMAGE FILE";  // with its terminating zero
// The largest side: a file of 2^24 x 2^24 samples is far beyond any disk,
// and sizes stay within int where the image layer counts them.
constexpr std::int32_t kMaxSide = 1 << 24;

// field and setField copy through memcpy, so offsets need no alignment; values are in host byte
// order.
template <class T>
T field(const std::uint8_t *p, std::size_t offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

template <class T>
void setField(std::uint8_t *p, std::size_t offset, T v)
{
    std::memcpy(p + offset, &v, sizeof v);
}

// A padded side and its source: a power of two, and the smallest one not
// below the source.
bool soundSide(std::int32_t padded, std::int32_t source)
{
    // Source 300 with padded 512 passes. Padded 1024 fails because paddedSize(300) is 512, and
    // padded 256 fails because the source exceeds it.
    return padded >= 1 && padded <= kMaxSide && (padded & (padded - 1)) == 0 && source >= 1 && source <= padded &&
           paddedSize(source) == padded;
}

}  // namespace

// Doubles from 1, so n of 1 or less gives 1. The loop stops at kMaxSide, so a larger n gives 2^24
// without overflowing; 600 gives 1024.
std::int32_t paddedSize(std::int32_t n)
{
    std::int32_t p = 1;
    while (p < n && p < kMaxSide)
        p *= 2;
    return p;
}

// Byte layout: the magic at 0 to 14, the source name at 16 to 79 with no terminator when it fills
// all 64 bytes, six int32 at 80 to 103, then nine doubles from 104 to 175. The rest stays zero.
std::array<std::uint8_t, kHeaderSize> encode(const Header &h)
{
    std::array<std::uint8_t, kHeaderSize> b{};
    std::memcpy(b.data(), kMagic, sizeof kMagic);
    std::memcpy(b.data() + 16, h.source.data(), std::min<std::size_t>(h.source.size(), 64));
    setField(b.data(), 80, h.band);
    setField(b.data(), 84, h.rows);
    setField(b.data(), 88, h.columns);
    setField(b.data(), 92, h.sourceRows);
    setField(b.data(), 96, h.sourceColumns);
    setField(b.data(), 100, h.kind);
    const double stats[] = {h.count, h.max1, h.min1, h.max2, h.min2, h.mean1, h.mean2, h.std1, h.std2};
    for (std::size_t i = 0; i < 9; i++)
        setField(b.data(), 104 + 8 * i, stats[i]);
    return b;
}

bool hasMagic(const std::uint8_t *bytes, std::size_t size)
{
    return size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

// bytes must hold at least kHeaderSize bytes. h is filled before validation, so it holds the read
// values even when false is returned. The size check means a 512x512 file needs 1024 + 2097152
// bytes.
bool decode(const std::uint8_t *bytes, std::int64_t fileSize, Header &h)
{
    const char *name = reinterpret_cast<const char *>(bytes + 16);
    h.source.assign(name, strnlen(name, 64));
    h.band = field<std::int32_t>(bytes, 80);
    h.rows = field<std::int32_t>(bytes, 84);
    h.columns = field<std::int32_t>(bytes, 88);
    h.sourceRows = field<std::int32_t>(bytes, 92);
    h.sourceColumns = field<std::int32_t>(bytes, 96);
    h.kind = field<std::int32_t>(bytes, 100);
    double *stats[] = {&h.count, &h.max1, &h.min1, &h.max2, &h.min2, &h.mean1, &h.mean2, &h.std1, &h.std2};
    for (std::size_t i = 0; i < 9; i++)
        *stats[i] = field<double>(bytes, 104 + 8 * i);
    return h.band >= 1 && h.kind >= 0 && h.kind < kKinds && soundSide(h.rows, h.sourceRows) &&
           soundSide(h.columns, h.sourceColumns) && fileSize >= kHeaderSize + h.dataBytes();
}

// Fewer than 16 bytes, or no magic, answers 0 (another format). A file with the magic but a short
// header or unsound fields answers -1.
int probe(int fd, const std::string &, IMAGEDEF &def, std::unique_ptr<FormatReader> &)
{
    std::uint8_t buf[kHeaderSize];
    const std::int64_t n = readSome(fd, buf, sizeof buf, 0);
    if (n < 16 || !hasMagic(buf, std::size_t(n)))
        return 0;
    Header h;
    if (n < kHeaderSize || !decode(buf, fileSize(fd), h))
        return -1;
    initProbeDef(def);
    def.imgid = IMG_FFT;
    def.pixel = PIXEL_FLOAT;
    def.bits = 32;
    def.nbands = 2;
    def.rows = h.rows;
    def.columns = h.columns;
    def.offset = int(kHeaderSize);
    // Each sample is two 4-byte floats interleaved by pixel, so a row takes columns * 8 bytes.
    def.block = h.columns * 8;
    // Samples are written with memcpy in host order, so the host's byte order describes the file.
    def.msbf = quib_msbFirst();
    if (!checkGeometry(def).empty())
        return -1;
    return IMG_FFT;
}

// Answers false unless stats already has exactly two elements, one per component.
bool headerStatistics(int fd, std::vector<BandStats> &stats)
{
    std::uint8_t buf[kHeaderSize];
    Header h;
    if (fd < 0 || !readAt(fd, buf, sizeof buf, 0) || !hasMagic(buf, sizeof buf) || !decode(buf, fileSize(fd), h) ||
        stats.size() != 2)
        return false;
    const double means[] = {h.mean1, h.mean2}, stds[] = {h.std1, h.std2};
    const double mins[] = {h.min1, h.min2}, maxs[] = {h.max1, h.max2};
    for (std::size_t b = 0; b < 2; b++) {
        BandStats &s = stats[b];
        s.count = h.count;
        s.mean = means[b];
        s.std = stds[b];
        s.min = mins[b];
        s.max = maxs[b];
        // The sums are rebuilt from mean and std, taken as a population deviation. Mean 2, std 1
        // and count 10 give sum 20 and sumSq (1 + 4) * 10 = 50.
        s.sum = s.mean * s.count;
        s.sumSq = (s.std * s.std + s.mean * s.mean) * s.count;
        s.computed = true;
    }
    return true;
}

}  // namespace quib::ramimg::fftfile
