// rimage ptable: the sorted table of the distinct pixel vectors of a byte
// image (one byte per selected band) with the number of pixels of each,
// written as a pixel-table file. The image is read in chunks of rows; each
// chunk's vectors that the table lacks are sorted and merged into it, and
// a second reading counts the pixels of every entry.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/ptable.h"
#include "ramimg/formats/whole.h"
#include "ramimg/image.h"
#include "ramimg/messages.h"

namespace quib::analysis {

using namespace program;
namespace ptable = ramimg::ptable;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The table's file without -pt: the input's name up to the first '.' of
// its last component, and ".lku".
std::string defaultTableName(const std::string &input)
{
    const std::size_t slash = input.rfind('/');
    const std::size_t dot = input.find('.', slash == std::string::npos ? 0 : slash + 1);
    return input.substr(0, dot) + ".lku";
}

// Rows of the selected bands as pixel vectors, nb bytes each.
class ChunkReader {
public:
    ChunkReader(RAMIMG *img, const std::vector<std::int32_t> &bands, int rowsPerChunk)
        : img_(img), bands_(bands), rowsPerChunk_(rowsPerChunk), row_(std::size_t(img->def.columns)),
          vectors_(std::size_t(rowsPerChunk) * std::size_t(img->def.columns) * bands.size())
    {
    }

    // Rows first ... first + n - 1 (n at most a chunk); the vectors of
    // their pixels.
    const std::uint8_t *read(int first, int n)
    {
        const std::size_t cols = std::size_t(img_->def.columns), nb = bands_.size();
        for (int r = 0; r < n; r++)
            for (std::size_t j = 0; j < nb; j++) {
                ramimg::readByteSpan(img_, first + r, 0, int(cols), bands_[j], row_.data(), false);
                std::uint8_t *dst = vectors_.data() + std::size_t(r) * cols * nb + j;
                for (std::size_t x = 0; x < cols; x++)
                    dst[x * nb] = row_[x];
            }
        return vectors_.data();
    }
    int rowsPerChunk() const { return rowsPerChunk_; }

private:
    RAMIMG *img_;
    std::vector<std::int32_t> bands_;
    int rowsPerChunk_;
    std::vector<std::uint8_t> row_, vectors_;
};

struct Totals {
    long pixels = 0, added = 0;
    double io = 0, rank = 0, merge = 0;
};

// Puts the new vectors of a chunk into the table: those it lacks, sorted
// and without duplicates, merged from the end; when room runs short only
// the smallest of them.
void addChunk(ptable::PixelTable &t, const std::uint8_t *vectors, std::size_t pixels, double io, Totals &totals)
{
    const std::size_t nb = t.nb;
    auto start = Clock::now();
    std::vector<std::uint32_t> fresh;
    for (std::size_t i = 0; i < pixels; i++)
        if (ptable::lookup(t, vectors + i * nb) < 0)
            fresh.push_back(std::uint32_t(i));
    const double rank = since(start);
    start = Clock::now();
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(vectors + a * nb, vectors + b * nb, nb) < 0;
    };
    const std::size_t newCount = fresh.size();
    std::sort(fresh.begin(), fresh.end(), less);
    fresh.erase(std::unique(fresh.begin(), fresh.end(),
                            [&](std::uint32_t a, std::uint32_t b) {
                                return std::memcmp(vectors + a * nb, vectors + b * nb, nb) == 0;
                            }),
                fresh.end());
    const std::size_t distinct = fresh.size();
    const std::size_t take = std::min<std::size_t>(distinct, t.capacity - t.count);
    // Merge from the ends, the larger of the two tails first.
    std::ptrdiff_t i = std::ptrdiff_t(t.count) - 1, j = std::ptrdiff_t(take) - 1;
    for (std::ptrdiff_t k = std::ptrdiff_t(t.count + take) - 1; j >= 0; k--) {
        const std::uint8_t *incoming = vectors + std::size_t(fresh[std::size_t(j)]) * nb;
        if (i >= 0 && std::memcmp(t.vector(std::uint32_t(i)), incoming, nb) > 0) {
            std::memcpy(t.vectors.data() + std::size_t(k) * nb, t.vector(std::uint32_t(i)), nb);
            i--;
        } else {
            std::memcpy(t.vectors.data() + std::size_t(k) * nb, incoming, nb);
            j--;
        }
    }
    t.count += std::uint32_t(take);
    ptable::rebuildIndex(t);
    const double merge = since(start);
    totals.rank += rank;
    totals.merge += merge;
    totals.added += long(take);
    console::out(format(msg::kPtableChunk, long(t.count), long(pixels), long(newCount), long(distinct), io, rank,
                        merge));
}

// Bands from -b: comma-separated numbers from 1 to the band count.
bool readBands(const Options &opt, int nbands, std::vector<std::int32_t> &bands)
{
    bands.clear();
    if (!opt.has("-b")) {
        for (int b = 0; b < nbands; b++)
            bands.push_back(b);
        return true;
    }
    for (const std::string &word : opt.list("-b")) {
        int b = 0;
        if (!scanInts(word, " %d ", {&b}) || b < 1 || b > nbands) {
            console::err(msg::kIllegalBand);
            return false;
        }
        bands.push_back(b - 1);
    }
    return !bands.empty();
}

Outcome ptableRun(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-pt", "-sr", "-er", "-b"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kPtableInputMissing}}))
        return Failed;
    const std::string input = opt.get("-in");
    ImageHandle img = openImage(input.c_str());
    if (!img) {
        console::err(format(msg::kOpenColonNoSpace, input.c_str()));
        return Failed;
    }
    if (img->def.nindices >= 1) {
        console::err(msg::kPtableIndexImage);
        return Failed;
    }
    if (img->def.pixel != PIXEL_BYTE) {
        console::err(msg::kPtablePixelType);
        return Failed;
    }
    // Written beside its name and put in place when complete, so that a
    // run that fails leaves no partial table.
    const std::string path = opt.has("-pt") ? opt.get("-pt") : defaultTableName(input);
    ramimg::NewFile file(path, 0600);
    if (!file) {
        console::err(format(msg::kOpenColon, path.c_str()));
        return Failed;
    }
    std::vector<std::int32_t> bands;
    if (!readBands(opt, img->def.nbands, bands))
        return Failed;
    const std::size_t nb = bands.size();
    std::unique_ptr<ptable::PixelTable> table = ptable::create(std::uint32_t(8388608 / (nb + 2) - 2), bands);
    if (!table)
        return Failed;
    const int rows = img->def.rows, cols = img->def.columns;
    const int start = int(std::max<long long>((long long)opt.integer("-sr", 0) - 1, 0));
    const int end = std::min(opt.has("-er") ? opt.integer("-er", rows) : rows, rows);
    ChunkReader chunks(img.get(), bands, std::max<int>(1, int(1048576 / (std::size_t(cols) * nb))));

    Totals totals;
    for (int r = start; r < end; r += chunks.rowsPerChunk()) {
        if (aborted(name))
            return Failed;
        const int n = std::min(chunks.rowsPerChunk(), end - r);
        const auto t0 = Clock::now();
        const std::uint8_t *vectors = chunks.read(r, n);
        const double io = since(t0);
        totals.io += io;
        const std::size_t pixels = std::size_t(n) * std::size_t(cols);
        totals.pixels += long(pixels);
        addChunk(*table, vectors, pixels, io, totals);
    }
    ptable::PixelTable &t = *table;
    for (std::uint32_t i = 1; i < t.count; i++)
        if (std::memcmp(t.vector(i - 1), t.vector(i), nb) >= 0) {
            std::string text = format(msg::kPtableWrongOrder, long(i));
            for (std::uint32_t e : {i - 1, i}) {
                for (std::size_t b = 0; b < nb; b++)
                    text += format(" %3d", t.vector(e)[b]);
                text += "\n";
            }
            console::out(text);
        }
    ptable::rebuildIndex(t);
    console::out(format(msg::kPtableSummary, totals.pixels, totals.added,
                        totals.pixels ? double(totals.added) / double(totals.pixels) : 0.0));
    console::out(format(msg::kPtableTimes, totals.io, totals.rank, totals.merge));

    // Counting; a vector more frequent than a count holds keeps the
    // largest count.
    console::out(msg::kPtableCounting);
    const auto t0 = Clock::now();
    std::fill(t.counts.begin(), t.counts.end(), 0);
    long misses = 0;
    for (int r = start; r < end; r += chunks.rowsPerChunk()) {
        if (aborted(name))
            return Failed;
        const int n = std::min(chunks.rowsPerChunk(), end - r);
        const std::uint8_t *vectors = chunks.read(r, n);
        for (std::size_t i = 0, pixels = std::size_t(n) * std::size_t(cols); i < pixels; i++) {
            const std::int64_t e = ptable::lookup(t, vectors + i * nb);
            if (e < 0)
                misses++;
            else if (t.counts[std::size_t(e)] < 65535)
                t.counts[std::size_t(e)]++;
        }
    }
    console::out(format(msg::kPtableCounted, since(t0), misses));
    if (!ptable::write(t, file.fd()) || !file.commit()) {
        console::err(format(ramimg::msg::kPtableWrite, path.c_str()));
        return Failed;
    }
    return Succeeded;
}

}  // namespace

Outcome runPtable(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kPtableAlloc, [&] { return ptableRun(name, argc, argv); });
}

}  // namespace quib::analysis
