// Inverse mapping, forward projection, progress and the acquisition record
// of the sensor models.
#include "sensor/imaging.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/rowwindow.h"
#include "frame/text.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "ramimg/sample.h"
#include "sensor/messages.h"

namespace quib::sensor {

namespace {

// Destination rows and columns worked on at a time by the inverse mapping.
constexpr int kStripRows = 32;
// A tile covers up to 32 destination rows by 256 columns, so sx_ and sy_ hold at most 8192
// positions. A split tile keeps its rows at a stride of its own width inside the same buffers.
constexpr int kTileColumns = 256;

// Whole source rows (every band used, the samples as the line cache holds
// them) for random access, in a ring of a bounded number of rows: row r
// lives in slot r mod capacity, so any run of up to capacity consecutive
// rows is held at once.
class SourceRows {
public:
    // The budget is in bytes. A ring row costs bands × lineBytes, and the capacity is the number
    // of such rows that fit. For example, a budget of 1 MiB with 3 bands of 4096-byte lines gives
    // 1048576 / 12288 = 85 rows.
    SourceRows(RAMIMG *img, int bands, std::size_t budget)
        : img_(img), bands_(std::max(bands, 1)), lineBytes_(std::size_t(std::max(img->lineBytes, 1)))
    {
        const std::size_t perRow = std::size_t(bands_) * lineBytes_;
        const int rows = std::max(img->def.rows, 1);
        // The floor of min(2, rows) keeps a bilinear pair j0, j0+1 in the ring even under a tiny
        // budget. The ceiling is the image's own row count, so no slot can hold two rows. A
        // one-row image gets capacity 1.
        capacity_ = int(std::clamp<std::size_t>(budget / perRow, std::min(2, rows), std::size_t(rows)));
        // Left unfilled: a row is written before it is read, and the pages
        // of rows never held cost nothing.
        data_.reset(new std::uint8_t[std::size_t(capacity_) * perRow]);
        // A slot marked -1 holds no row, because no row index is negative.
        held_.assign(std::size_t(capacity_), -1);
    }

    int capacity() const { return capacity_; }

    // Rows first ... last (at most capacity of them) are read when not held.
    void hold(int first, int last)
    {
        // The caller must keep last - first + 1 within the capacity. Otherwise a later row takes
        // the slot of an earlier one in the same call. For example, with capacity 4, rows 5..8 go
        // to slots 1, 2, 3, 0.
        for (int r = first; r <= last; r++) {
            const std::size_t slot = std::size_t(r % capacity_);
            if (held_[slot] == r)
                continue;
            // The image may have been configured anew meanwhile (by a
            // script the meter ran): never copy more than its lines hold.
            const std::size_t n = std::min(lineBytes_, std::size_t(std::max(img_->lineBytes, 0)));
            for (int b = 0; b < bands_; b++) {
                std::uint8_t *to = slotLine(slot, b);
                // A missing line (null) is stored as zeros rather than skipped, so the slot still
                // counts as holding row r.
                const std::uint8_t *from = ramimg::getLine(img_, r, b, true);
                const std::size_t copied = from ? n : 0;
                if (copied)
                    std::memcpy(to, from, copied);
                // Bytes the current line lacks, or all bytes of a missing line, read as zeros.
                std::memset(to + copied, 0, lineBytes_ - copied);
            }
            held_[slot] = r;
        }
    }

    // Nothing here checks which row the slot holds. It is valid only for rows the latest hold
    // covered and no later hold displaced.
    const std::uint8_t *line(int row, int band) { return slotLine(std::size_t(row % capacity_), band); }

private:
    std::uint8_t *slotLine(std::size_t slot, int band)
    {
        return data_.get() + (slot * std::size_t(bands_) + std::size_t(band)) * lineBytes_;
    }

    RAMIMG *img_;
    int bands_;
    std::size_t lineBytes_;
    int capacity_ = 1;
    std::unique_ptr<std::uint8_t[]> data_;
    std::vector<int> held_;
};

template <class T>
inline float sampleOf(const std::uint8_t *line, int x, bool msbf)
{
    // Packed pixel types read through their own getter with the image's bit order. Other types
    // load directly at index x.
    if constexpr (ramimg::isPacked<T>)
        return float(T::get(line, x, msbf));
    else
        return float(ramimg::loadSample<T>(line, x));
}

// The inverse mapping: strips of destination rows, tiles of columns within
// a strip; the source rows a tile needs are held for it.
class Warper {
public:
    // out_ holds one strip for every band, band after band, each kStripRows × columns floats. z_
    // holds the DEM heights of one strip and exists only when there is a DEM.
    explicit Warper(const InverseWarp &job)
        : job_(job), source_(job.src, job.bands, job.budget), columns_(job.dst->def.columns),
          srcColumns_(job.src->def.columns), srcRows_(job.src->def.rows)
    {
        const std::size_t tile = std::size_t(kStripRows) * kTileColumns;
        sx_.resize(tile);
        sy_.resize(tile);
        out_.assign(std::size_t(job.bands) * kStripRows * std::size_t(columns_), 0.0f);
        if (job.dem)
            z_.assign(std::size_t(kStripRows) * std::size_t(columns_), 0.0f);
    }

    // Each strip is sampled tile by tile and then stored row by row. On cancel, the strips already
    // stored stay in the destination, and the unfinished strip is never written.
    Failure run(Progress &progress)
    {
        for (int r0 = 0; r0 < job_.rows; r0 += kStripRows) {
            // The last strip may be shorter. For example, 100 rows gives strips at 0, 32, 64 and
            // 96, and the last has h = 4.
            const int h = std::min(kStripRows, job_.rows - r0);
            if (job_.dem)
                for (int i = 0; i < h; i++)
                    ramimg::readFloatSpan(job_.dem, r0 + i, 0, columns_, 0, zRow(i), false);
            for (int c0 = 0; c0 < columns_; c0 += kTileColumns)
                tile(r0, h, c0, std::min(kTileColumns, columns_ - c0));
            for (int i = 0; i < h; i++) {
                for (int b = 0; b < job_.bands; b++)
                    ramimg::storeFloatSpan(job_.dst, r0 + i, 0, columns_, b, outRow(b, i));
                if (!progress.step(r0 + i, job_.rows))
                    return progress.canceled();
            }
        }
        return {};
    }

private:
    float *zRow(int i) { return z_.data() + std::size_t(i) * std::size_t(columns_); }
    // Row i of band b sits at (b × kStripRows + i) × columns in out_.
    float *outRow(int band, int i)
    {
        return out_.data() + (std::size_t(band) * kStripRows + std::size_t(i)) * std::size_t(columns_);
    }

    // The source rows a position needs; false when it needs none.
    bool neededRows(double y, int &first, int &last) const
    {
        // Nearest sampling needs one row, truncated or rounded. Rounding can reach srcRows: y =
        // 99.6 in 100 rows gives 100, so no row is needed, and sample writes 0 there.
        if (!job_.bilinear) {
            const int j = job_.nearest == Nearest::Round ? int(y + 0.5) : int(y);
            if (j >= srcRows_)
                return false;
            first = last = j;
            return true;
        }
        // Here y is already known to be non-negative, so int(y) is its floor. The second row is
        // cut at the last source row.
        first = int(y);
        last = std::min(first + 1, srcRows_ - 1);
        return true;
    }

    void tile(int r0, int h, int c0, int w)
    {
        // first = INT_MAX and last = -1 mean that no source row is needed yet.
        int first = INT_MAX, last = -1;
        for (int i = 0; i < h; i++) {
            double *sx = &sx_[std::size_t(i) * std::size_t(w)], *sy = &sy_[std::size_t(i) * std::size_t(w)];
            // r0 may be a split tile's row inside its strip, not a strip start. So r0 % kStripRows
            // gives the tile's offset into the strip's DEM rows. Each split calls locate again for
            // its positions.
            job_.locate(r0 + i, c0, w, job_.dem ? zRow(r0 % kStripRows + i) + c0 : nullptr, sx, sy);
            for (int k = 0; k < w; k++) {
                // Positions outside the source are never read, whatever
                // the locate said.
                if (!(sx[k] >= 0 && sx[k] < srcColumns_ && sy[k] >= 0 && sy[k] < srcRows_)) {
                    sx[k] = kNoPosition;
                    continue;
                }
                int a, b;
                if (neededRows(sy[k], a, b)) {
                    first = std::min(first, a);
                    last = std::max(last, b);
                }
            }
        }
        // When the needed rows exceed the ring, the tile halves its rows, and a one-row tile
        // halves its columns. A single position needs at most two rows, which the ring's floor of
        // min(2, rows) always holds, so the splitting ends. For example, capacity 10 with a 32-row
        // tile spanning 40 source rows first tries 16 + 16.
        if (last >= 0 && last - first + 1 > source_.capacity()) {
            // More rows than the budget holds: smaller tiles need fewer.
            if (h > 1) {
                tile(r0, h / 2, c0, w);
                tile(r0 + h / 2, h - h / 2, c0, w);
            } else {
                tile(r0, 1, c0, w / 2);
                tile(r0, 1, c0 + w / 2, w - w / 2);
            }
            return;
        }
        if (last >= 0) {
            // The pointers in lines_ point into the ring and are indexed by row - first. They stay
            // valid only until the next hold.
            source_.hold(first, last);
            lines_.resize(std::size_t(last - first + 1) * std::size_t(job_.bands));
            for (int r = first; r <= last; r++)
                for (int b = 0; b < job_.bands; b++)
                    lines_[std::size_t(r - first) * std::size_t(job_.bands) + std::size_t(b)] = source_.line(r, b);
        }
        // The pixel type chooses the sample instantiation. When last stays -1, no position reads a
        // line: the NaN columns get 0, and so do rounded positions at the edge.
        ramimg::withSampleType(job_.src->def.pixel, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if (job_.bilinear)
                sample<T, true>(r0, h, c0, w, first);
            else
                sample<T, false>(r0, h, c0, w, first);
        });
    }

    template <class T, bool Bilinear>
    void sample(int r0, int h, int c0, int w, int first)
    {
        const bool msbf = job_.src->def.msbf != 0;
        const int bands = job_.bands;
        // With Clamp, the last column and row repeat for the missing neighbour. With Zero, the
        // missing neighbour counts as 0.
        const bool clamp = job_.edge == Edge::Clamp, round = job_.nearest == Nearest::Round;
        const std::size_t bandStride = std::size_t(kStripRows) * std::size_t(columns_);
        auto line = [&](int row, int band) {
            return lines_[std::size_t(row - first) * std::size_t(bands) + std::size_t(band)];
        };
        for (int i = 0; i < h; i++) {
            // Band b of this output row sits bandStride floats after band 0.
            float *out = outRow(0, r0 % kStripRows + i) + c0;
            const double *sx = &sx_[std::size_t(i) * std::size_t(w)], *sy = &sy_[std::size_t(i) * std::size_t(w)];
            for (int k = 0; k < w; k++) {
                const double x = sx[k], y = sy[k];
                if (std::isnan(x)) {
                    for (int b = 0; b < bands; b++)
                        out[std::size_t(b) * bandStride + std::size_t(k)] = 0.0f;
                    continue;
                }
                if constexpr (!Bilinear) {
                    // inside catches rounding onto srcColumns or srcRows. For example, x = 639.7
                    // in 640 columns rounds to 640 and gives 0.
                    const int ix = round ? int(x + 0.5) : int(x), iy = round ? int(y + 0.5) : int(y);
                    const bool inside = ix < srcColumns_ && iy < srcRows_;
                    for (int b = 0; b < bands; b++)
                        out[std::size_t(b) * bandStride + std::size_t(k)] =
                            inside ? sampleOf<T>(line(iy, b), ix, msbf) : 0.0f;
                } else {
                    // For example, x = 2.25 and y = 5.5 give fx = 0.25 and fy = 0.5. The weights
                    // are then p00 0.375, p10 0.125, p01 0.375 and p11 0.125. Under Edge::Zero, an
                    // absent p10 or p11 pulls the value toward 0.
                    const int i0 = int(x), j0 = int(y);
                    const float fx = float(x - i0), fy = float(y - j0);
                    int i1 = i0 + 1, j1 = j0 + 1;
                    bool hasI1 = i1 < srcColumns_, hasJ1 = j1 < srcRows_;
                    if (clamp) {
                        i1 = std::min(i1, srcColumns_ - 1);
                        j1 = std::min(j1, srcRows_ - 1);
                        hasI1 = hasJ1 = true;
                    }
                    for (int b = 0; b < bands; b++) {
                        // l1 is null only when there is no j1, and then p01 and p11 are never
                        // read.
                        const std::uint8_t *l0 = line(j0, b), *l1 = hasJ1 ? line(j1, b) : nullptr;
                        const float p00 = sampleOf<T>(l0, i0, msbf);
                        const float p10 = hasI1 ? sampleOf<T>(l0, i1, msbf) : 0.0f;
                        const float p01 = hasJ1 ? sampleOf<T>(l1, i0, msbf) : 0.0f;
                        const float p11 = hasI1 && hasJ1 ? sampleOf<T>(l1, i1, msbf) : 0.0f;
                        out[std::size_t(b) * bandStride + std::size_t(k)] = (1 - fx) * (1 - fy) * p00 +
                                                                            (1 - fx) * fy * p01 +
                                                                            (1 - fy) * fx * p10 + fx * fy * p11;
                    }
                }
            }
        }
    }

    // The job is held by reference and must outlive the Warper; inverseWarp keeps both on its
    // stack.
    const InverseWarp &job_;
    SourceRows source_;
    int columns_, srcColumns_, srcRows_;
    std::vector<double> sx_, sy_;
    std::vector<float> out_, z_;
    std::vector<const std::uint8_t *> lines_;
};

// ------------------------------------------------------ forward projection

// What one source row paints: for each source column the destination
// pixel its block starts at (row -1: none), its height for the height test,
// and its values, band after band.
struct Hits {
    std::vector<int> col, row;
    std::vector<float> z;
    std::vector<float> values;

    // Every column starts as a miss (row -1) with value 0. So a producer sets col and row only for
    // the columns it hits, and it fills values.
    void reset(int columns, int bands)
    {
        col.assign(std::size_t(columns), 0);
        row.assign(std::size_t(columns), -1);
        z.assign(std::size_t(columns), 0.0f);
        values.assign(std::size_t(columns) * std::size_t(bands), 0.0f);
    }
};

using Produce = std::function<void(int srcRow, Hits &hits)>;

// Paints the destination in passes over windows of its rows, so that memory
// stays within the budget: a pass takes every block whose anchor row can
// reach its window, in source order, and writes back only the pixels it
// painted (the others keep what they held). The height test keeps the
// highest point of each anchor pixel, for the anchor rows of the window and
// the fill - 1 rows above it, which paint into it.
Failure paint(RAMIMG *dst, int bands, int fill, bool heightTest, int srcRows, int srcColumns,
              const Produce &produce, Progress &progress, std::size_t budget)
{
    const int rows = dst->def.rows, columns = dst->def.columns;
    // fill is clamped to 1..rows. For example, fill 3 gives reach 2: a block anchored two rows
    // above a window paints rows a-2..a, which reaches row a.
    const int reach = std::clamp(fill, 1, std::max(rows, 1)) - 1;  // rows above a window that paint into it
    // Bytes per destination row are 4 per band, 1 for the painted flag, and 4 for the height when
    // tested. For example, 1000 columns, 3 bands and a height test give 17000 bytes.
    const std::size_t rowCost = std::size_t(columns) * (std::size_t(bands) * 4 + 1 + (heightTest ? 4 : 0));
    // The height buffer spans reach more rows than the window, so those rows come off the budget.
    // For example, a budget of 1700000 bytes at 17000 bytes a row gives 100 rows; with reach 2
    // that is 98 rows per window. A 500-row destination then needs 6 passes.
    const int windowRows =
        std::clamp(int(std::min<std::size_t>(budget / std::max<std::size_t>(rowCost, 1), INT_MAX)) -
                       (heightTest ? reach : 0),
                   1, std::max(rows, 1));
    const int passes = (rows + windowRows - 1) / windowRows;
    // Progress counts one step per source row per pass.
    const long long total = (long long)passes * srcRows;

    // Anchor rows each source row reached, found by the first pass.
    std::vector<int> lowest(std::size_t(std::max(srcRows, 0)), INT_MAX), highest(lowest.size(), -1);
    std::vector<float> window, heights;
    std::vector<std::uint8_t> painted;
    Hits hits;
    for (int pass = 0; pass < passes; pass++) {
        const int a = pass * windowRows, b = std::min(rows, a + windowRows), top = std::max(0, a - reach);
        window.assign(std::size_t(bands) * std::size_t(b - a) * std::size_t(columns), 0.0f);
        painted.assign(std::size_t(b - a) * std::size_t(columns), 0);
        if (heightTest)
            heights.assign(std::size_t(b - top) * std::size_t(columns), -FLT_MAX);
        for (int r = 0; r < srcRows; r++) {
            if (!progress.step((long long)pass * srcRows + r, total))
                return progress.canceled();
            const std::size_t sr = std::size_t(r);
            // A source row is skipped when all its anchors lie outside top..b-1. Later passes rely
            // on ranges recorded in pass 0.
            if (pass > 0 && (highest[sr] < top || lowest[sr] >= b))
                continue;
            hits.reset(srcColumns, bands);
            produce(r, hits);
            for (int c = 0; c < srcColumns; c++) {
                const int ri = hits.row[std::size_t(c)], ci = hits.col[std::size_t(c)];
                if (ri < 0)
                    continue;
                if (pass == 0) {
                    lowest[sr] = std::min(lowest[sr], ri);
                    highest[sr] = std::max(highest[sr], ri);
                }
                // Anchors in top..a-1 are kept, because their blocks reach down into the window.
                if (ri < top || ri >= b)
                    continue;
                if (heightTest) {
                    float &h = heights[std::size_t(ri - top) * std::size_t(columns) + std::size_t(ci)];
                    // A tie or a NaN height does not paint, so with equal heights the earlier
                    // source row stays.
                    if (!(hits.z[std::size_t(c)] > h))
                        continue;
                    h = hits.z[std::size_t(c)];
                }
                // The arithmetic is done in long long so that ri + fill cannot overflow. A block
                // is fill × fill, runs right and down from its anchor, and is cut at the window
                // and the destination edges. Where blocks overlap, the later source row wins.
                const int y0 = std::max(ri, a), y1 = int(std::min<long long>((long long)ri + fill, b));
                const int x1 = int(std::min<long long>((long long)ci + fill, columns));
                for (int y = y0; y < y1; y++) {
                    const std::size_t at = std::size_t(y - a) * std::size_t(columns);
                    for (int x = ci; x < x1; x++) {
                        painted[at + std::size_t(x)] = 1;
                        for (int k = 0; k < bands; k++)
                            window[std::size_t(k) * std::size_t(b - a) * std::size_t(columns) + at + std::size_t(x)] =
                                hits.values[std::size_t(k) * std::size_t(srcColumns) + std::size_t(c)];
                    }
                }
            }
        }
        // Runs of painted pixels go back; the rest of the window was never
        // read and is not written.
        for (int y = a; y < b; y++) {
            const std::uint8_t *p = &painted[std::size_t(y - a) * std::size_t(columns)];
            // Painted pixels go back as runs. For example, flags 0 1 1 0 1 write spans [1,3) and
            // [4,5).
            for (int x = 0; x < columns;) {
                if (!p[x]) {
                    x++;
                    continue;
                }
                int end = x;
                while (end < columns && p[end])
                    end++;
                for (int k = 0; k < bands; k++)
                    ramimg::storeFloatSpan(dst, y, x, end - x, k,
                                           &window[std::size_t(k) * std::size_t(b - a) * std::size_t(columns) +
                                                   std::size_t(y - a) * std::size_t(columns) + std::size_t(x)]);
                x = end;
            }
        }
    }
    return {};
}

// The destination pixel nearest a map point; false outside the destination.
bool nearestPixel(const Grid &grid, double x, double y, int &col, int &row)
{
    // Rounding first and then the negated range test also rejects NaN. For example, column -0.4
    // rounds to -0 and is taken as column 0, while -0.6 rounds to -1 and is rejected.
    const double c = std::round(grid.column(x)), r = std::round(grid.row(y));
    if (!(c >= 0 && c < grid.columns && r >= 0 && r < grid.rows))
        return false;
    col = int(c);
    row = int(r);
    return true;
}

// Bands are laid out one after another, columns values each, as Hits::values expects.
void readBands(RAMIMG *img, int row, int columns, int bands, float *values)
{
    for (int b = 0; b < bands; b++)
        ramimg::readFloatSpan(img, row, 0, columns, b, values + std::size_t(b) * std::size_t(columns), false);
}

// Ground points of source rows with one column more on either side, for the
// neighbours of advanced normalization, three rows at a time.
class GroundRows {
public:
    // Column -1 is included, so the ground function is called with c0 = -1 and width columns + 2.
    // Entry 0 is column -1.
    GroundRows(const Ground &ground, int columns) : ground_(ground), width_(std::size_t(columns) + 2)
    {
        for (Row &r : rows_) {
            r.x.resize(width_);
            r.y.resize(width_);
            r.ok.resize(width_);
        }
    }

    struct Row {
        int index = -1;
        std::vector<double> x, y;
        std::vector<std::uint8_t> ok;
    };

    // Row index; column c sits at c + 1.
    const Row &at(int index)
    {
        // Three consecutive row indices fall into three different slots. The index must not be
        // negative, which is why callers clamp r - 1 at 0.
        Row &r = rows_[std::size_t(index % 3)];
        if (r.index != index) {
            // A row is computed only when its slot holds another row. So each step down one source
            // row computes a single new ground row.
            ground_(index, -1, int(width_), r.x.data(), r.y.data(), r.ok.data());
            r.index = index;
        }
        return r;
    }

private:
    const Ground &ground_;
    std::size_t width_;
    Row rows_[3];
};

}  // namespace

// Every field must match exactly, including the map id and the floating spacing and origin.
bool sameGrid(const IMAGEDEF &a, const IMAGEDEF &b)
{
    return a.rows == b.rows && a.columns == b.columns && a.x0 == b.x0 && a.y0 == b.y0 && a.dx == b.dx &&
           a.dy == b.dy && a.mapid == b.mapid;
}

Progress::Progress(const char *text, std::string name, RAMIMG *dst, bool update)
    : meter_(text), name_(std::move(name)), dst_(dst), update_(update)
{
}

bool Progress::step(long long index, long long rows)
{
    // An abort request is checked before the meter moves, and false makes callers stop.
    if (program::aborted(name_))
        return false;
    // The meter counts in a fixed number of parts, so that counts beyond
    // the integers it takes still move it.
    constexpr long long kParts = 1 << 20;
    // For example, with rows = 4, index 0 gives part 262143 and index 3 gives 1048575, the last
    // part. rows ≤ 0 gives part 0.
    const int part = rows > 0 ? int((index + 1) * kParts / rows) - 1 : 0;
    if (meter_.line(part, int(kParts)) && update_)
        quib_updateClient(dst_, -1, 2);
    return true;
}

// Callers in this file call finish only on success or on an empty job. A canceled job returns
// without flushing or refreshing the client.
void Progress::finish()
{
    ramimg::flush(dst_);
    meter_.done();
    if (update_) {
        ramimg::dropStatistics(dst_);
        quib_updateClient(dst_, -1, 2);
    }
}

Failure Progress::canceled() const
{
    return format(msg::kCanceled, name_.c_str());
}

Failure inverseWarp(const InverseWarp &job, Progress &progress)
{
    // An empty job writes nothing but still finishes the progress, so the meter and the client end
    // as on success.
    if (job.bands < 1 || job.rows < 1 || job.dst->def.columns < 1) {
        progress.finish();
        return {};
    }
    Warper warper(job);
    Failure why = warper.run(progress);
    if (why.empty())
        progress.finish();
    return why;
}

int sharedBands(RAMIMG *a, RAMIMG *b)
{
    return std::min(a->def.nbands, b->def.nbands);
}

// The destination rows of the camera image are located on the map. ground gives map points for
// camera pixels, and the grid turns them into fractional map columns and rows. There are no
// heights here; the DEM argument of locate is ignored.
Failure acquireFromMap(RAMIMG *map, RAMIMG *dst, int rows, bool bilinear, Ground ground, Progress &progress)
{
    struct Buffers {
        std::vector<double> x, y;
        std::vector<std::uint8_t> ok;
    };
    InverseWarp job;
    job.src = map;
    job.dst = dst;
    job.bands = sharedBands(map, dst);
    job.rows = rows;
    job.bilinear = bilinear;
    job.nearest = Nearest::Truncate;
    job.edge = Edge::Zero;
    // The buffers live in the mutable closure and are reused for every call, growing to the widest
    // n asked for.
    job.locate = [ground = std::move(ground), grid = Grid::of(map->def),
                  buf = Buffers{}](int row, int c0, int n, const float *, double *sx, double *sy) mutable {
        buf.x.resize(std::size_t(n));
        buf.y.resize(std::size_t(n));
        buf.ok.resize(std::size_t(n));
        ground(row, c0, n, buf.x.data(), buf.y.data(), buf.ok.data());
        for (int i = 0; i < n; i++) {
            const double cx = grid.column(buf.x[std::size_t(i)]), cy = grid.row(buf.y[std::size_t(i)]);
            const bool inside =
                buf.ok[std::size_t(i)] && cx >= 0 && cx < grid.columns && cy >= 0 && cy < grid.rows;
            sx[i] = inside ? cx : kNoPosition;
            sy[i] = inside ? cy : kNoPosition;
        }
    };
    return inverseWarp(job, progress);
}

Failure rectifyOnMap(RAMIMG *src, RAMIMG *dst, RAMIMG *dem, const std::optional<Box> &box, bool bilinear,
                     FindPixel find, Progress &progress)
{
    // The DEM's rows and columns are read at the destination's own positions, so its grid must
    // equal the destination's exactly.
    if (dem && !sameGrid(dem->def, dst->def))
        return msg::kDemDestination;
    InverseWarp job;
    job.src = src;
    job.dst = dst;
    job.dem = dem;
    job.bands = sharedBands(src, dst);
    job.rows = dst->def.rows;
    job.bilinear = bilinear;
    job.nearest = Nearest::Round;
    job.edge = Edge::Clamp;
    // Grid points outside the box are not passed to find. A missing DEM gives height 0 to find.
    job.locate = [find = std::move(find), box, grid = Grid::of(dst->def)](int row, int c0, int n, const float *z,
                                                                         double *sx, double *sy) {
        const double y = grid.y(row);
        const bool rowInside = !box || box->containsY(y);
        for (int i = 0; i < n; i++) {
            const double x = grid.x(c0 + i);
            double col = 0, r = 0;
            const bool seen = rowInside && (!box || box->containsX(x)) && find(x, y, z ? z[i] : 0.0, col, r);
            sx[i] = seen ? col : kNoPosition;
            sy[i] = seen ? r : kNoPosition;
        }
    };
    return inverseWarp(job, progress);
}

Failure normalize(const Normalize &job, Progress &progress)
{
    const int columns = job.src->def.columns;
    const Grid grid = Grid::of(job.dst->def);
    // An empty job finishes the progress and writes nothing.
    if (job.bands < 1 || job.rows < 1 || columns < 1) {
        progress.finish();
        return {};
    }
    std::vector<double> x(static_cast<std::size_t>(columns)), y(static_cast<std::size_t>(columns));
    std::vector<std::uint8_t> ok(static_cast<std::size_t>(columns));
    Produce produce;
    // Advanced form: the neighbours of each source pixel, values and ground
    // points; beyond the rows and columns of the source the nearest edge
    // repeats.
    std::vector<analysis::RowWindow> windows;
    GroundRows ground(job.ground, columns);
    // The simple form anchors each source pixel at the destination pixel nearest its ground point
    // and keeps its own values.
    if (!job.advanced) {
        produce = [&](int r, Hits &hits) {
            job.ground(r, 0, columns, x.data(), y.data(), ok.data());
            for (int c = 0; c < columns; c++) {
                const std::size_t at = std::size_t(c);
                int dc, dr;
                if (ok[at] && nearestPixel(grid, x[at], y[at], dc, dr)) {
                    hits.col[at] = dc;
                    hits.row[at] = dr;
                }
            }
            readBands(job.src, r, columns, job.bands, hits.values.data());
        };
    } else {
        analysis::RowWindow::Shape shape{0, columns, 1, 1, 1, 1, analysis::Border::Replicate, false, job.rows};
        for (int b = 0; b < job.bands; b++)
            windows.emplace_back(job.src, b, shape);
        const int last = job.rows - 1;
        // Every band window is moved to source row r before its neighbours are read. last clamps
        // the lower neighbour row at the final source row.
        produce = [&, last](int r, Hits &hits) {
            for (analysis::RowWindow &w : windows)
                w.moveTo(r);
            // Three consecutive rows sit in three different slots.
            const GroundRows::Row *near[3] = {&ground.at(std::max(r - 1, 0)), &ground.at(r),
                                              &ground.at(std::min(r + 1, last))};
            for (int c = 0; c < columns; c++) {
                const std::size_t at = std::size_t(c) + 1;
                int dc, dr;
                if (!near[1]->ok[at] || !nearestPixel(grid, near[1]->x[at], near[1]->y[at], dc, dr))
                    continue;
                hits.col[std::size_t(c)] = dc;
                hits.row[std::size_t(c)] = dr;
                // qx and qy are the map position of the destination pixel the source pixel anchors
                // to.
                const double qx = grid.x(dc), qy = grid.y(dr);
                // The neighbours whose ground points lie within the radius
                // of the destination pixel, and their distances.
                double d[9];
                int which[9], n = 0;
                double sum = 0;
                // Neighbour k lies at row offset k/3 - 1 and column offset k%3 - 1. gc adds that
                // offset to at, so it already includes the +1 shift of GroundRows.
                for (int k = 0; k < 9; k++) {
                    const GroundRows::Row &g = *near[k / 3];
                    const std::size_t gc = at + std::size_t(k % 3) - 1;
                    if (!g.ok[gc])
                        continue;
                    const double dist = std::hypot(qx - g.x[gc], qy - g.y[gc]);
                    if (dist <= job.radius) {
                        d[n] = dist;
                        which[n++] = k;
                        sum += dist;
                    }
                }
                for (int b = 0; b < job.bands; b++) {
                    const analysis::RowWindow &w = windows[std::size_t(b)];
                    // With fewer than two neighbours within the radius, the source pixel keeps its
                    // own value.
                    float v = w.row(0)[c];
                    if (n >= 2) {
                        // Weights that fall with the distance and sum to 1;
                        // neighbours all at the pixel itself weigh alike.
                        double acc = 0;
                        for (int i = 0; i < n; i++) {
                            // The weights sum to 1, because Σ(sum - d_i) = (n - 1) × sum. For
                            // example, distances 1 and 3 give 3/4 and 1/4. Distances 0, 1 and 1
                            // give 0.5, 0.25 and 0.25.
                            const double weight = sum > 0 ? (sum - d[i]) / ((n - 1) * sum) : 1.0 / n;
                            acc += weight * w.row(which[i] / 3 - 1)[c + which[i] % 3 - 1];
                        }
                        v = float(acc);
                    }
                    hits.values[std::size_t(b) * std::size_t(columns) + std::size_t(c)] = v;
                }
            }
        };
    }
    // Normalization paints with no height test, so where blocks overlap the later source row wins.
    Failure why = paint(job.dst, job.bands, job.fill, false, job.rows, columns, produce, progress, job.budget);
    if (why.empty())
        progress.finish();
    return why;
}

Failure takeImage(RAMIMG *map, RAMIMG *dem, RAMIMG *dst, int bands, int fill, const Frame &frame,
                  Progress &progress, std::size_t budget)
{
    const Grid grid = Grid::of(map->def);
    const int columns = grid.columns;
    if (bands < 1 || columns < 1 || grid.rows < 1) {
        progress.finish();
        return {};
    }
    const int dstColumns = dst->def.columns, dstRows = dst->def.rows;
    std::vector<float> z(static_cast<std::size_t>(columns));
    // Each map pixel, with its DEM height, is projected into the camera and anchors at the nearest
    // image pixel. The height test then keeps, for each anchor pixel, the map pixel with the
    // greatest DEM value.
    const Produce produce = [&](int r, Hits &hits) {
        // DEM row r is read at the map's columns, so its row and column r, c must match map pixel
        // r, c.
        ramimg::readFloatSpan(dem, r, 0, columns, 0, z.data(), false);
        const double y = grid.y(r);
        for (int c = 0; c < columns; c++) {
            const std::optional<Point> p = mapToImage(frame, grid.x(c), y, z[std::size_t(c)]);
            if (!p)
                continue;
            const double ci = std::round(p->x), ri = std::round(p->y);
            if (!(ci >= 0 && ci < dstColumns && ri >= 0 && ri < dstRows))
                continue;
            hits.col[std::size_t(c)] = int(ci);
            hits.row[std::size_t(c)] = int(ri);
            hits.z[std::size_t(c)] = z[std::size_t(c)];
        }
        readBands(map, r, columns, bands, hits.values.data());
    };
    Failure why = paint(dst, bands, fill, true, grid.rows, columns, produce, progress, budget);
    if (why.empty())
        progress.finish();
    return why;
}

// Column positions are whole pixel indices c0 + i, while the row may be fractional. A point with
// no ground position gives ok 0 and x, y set to 0.
void groundRow(const Frame &fr, double row, int c0, int n, double *x, double *y, std::uint8_t *ok)
{
    for (int i = 0; i < n; i++) {
        const std::optional<Point> p = imageToMap(fr, c0 + i, row);
        ok[i] = p ? 1 : 0;
        x[i] = p ? p->x : 0;
        y[i] = p ? p->y : 0;
    }
}

// The r == r test catches NaN, which gives 0. Infinities and large values clamp to the int range.
// For example, 2.5 gives 3, -2.5 gives -3, and 1e12 gives INT_MAX.
int wholeNumber(double v)
{
    const double r = std::round(v);
    if (!(r == r))
        return 0;
    return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

void describe(RAMIMG *img, const std::string &text)
{
    // The text is cut to fit imgdes, ending with a terminating null, before the header is
    // rewritten.
    std::snprintf(img->def.imgdes, sizeof img->def.imgdes, "%s", text.c_str());
    ramimg::rewriteHeader(img);
}

}  // namespace quib::sensor
