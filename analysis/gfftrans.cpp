// rimage gfftrans: one band of an image into the frequency domain and back,
// along rows, columns or both, into FFT image files; conversion between
// real/imaginary and magnitude/phase samples; bell, high-pass and notch
// filters. The header of an FFT file records what its samples hold, so
// that a later run continues from it (transform, filter, transform back).
//
// Transforms put the zero frequency in the middle (forward) and take it
// from there (inverse, which also divides by the length). A raster band is
// padded to powers of two by mirroring and transformed as real rows, each
// a complex transform of half the length; the columns that follow then
// need only half of them transformed, the rest being conjugates. A band
// whose transform fits the working memory is done in memory and written
// once; a larger one goes through the output file in blocks of rows and
// of columns.
#include "analysis/gfftrans.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fft.h"
#include "analysis/fftfilter.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "calc/sysprobe.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/fft.h"
#include "ramimg/formats/whole.h"
#include "ramimg/image.h"

namespace quib::analysis {

using namespace program;
namespace ff = ramimg::fftfile;

namespace {

enum Op { XRI, YRI, XYRI, XPP, YPP, XYPP, XY, XX, YY, FLTR, RI, PP };
constexpr const char *kOpWords[] = {"XRI", "YRI", "XYRI", "XPP", "YPP", "XYPP", "XY", "XX", "YY", "FLTR", "RI", "PP"};

// Signals transformed together.
constexpr int kBatch = 16;

bool fail(const std::string &message)
{
    console::err(message);
    return false;
}

// ------------------------------------------------------------ the route

struct Route {
    int outKind;
    int direction;
};

// The output kind and direction of op on data of kind inKind (a raster
// band when raster), after the checks of the op against the kind.
bool route(int op, int inKind, bool raster, Route &r)
{
    using namespace ff;
    if (raster && op == FLTR)
        return fail(msg::kFftRawOp);
    if (!raster) {
        if (op == RI && (inKind == SFRI || inKind == FSRI || inKind == SFRIX || inKind == SFRIY))
            return fail(msg::kFftAlreadyRi);
        if (op == PP && isPolar(inKind))
            return fail(msg::kFftAlreadyPp);
    }
    const bool spatial = raster || inKind == INIT || inKind == FSRI || inKind == FSPP;
    if ((op == XY || op == XX || op == YY) && !spatial)
        return fail(msg::kFftNeedSpatial);
    if (op == FLTR && spatial)
        return fail(msg::kFftNeedFrequency);
    if (spatial) {
        static const int kOut[] = {SFRIX, SFRIY, SFRI, SFPPX, SFPPY, SFPP, FSRI, FSRI, FSRI, -1, FSRI, FSPP};
        r = {kOut[op], 1};
        return true;
    }
    // The ops each transformed kind takes: {op, output kind, direction}.
    struct Step {
        int op, kind, direction;
    };
    auto pick = [&](std::initializer_list<Step> steps, const char *refusal) {
        for (const Step &s : steps)
            if (s.op == op) {
                r = {s.kind, s.direction};
                return true;
            }
        if (op == FLTR) {
            r = {inKind, -1};
            return true;
        }
        return fail(refusal);
    };
    switch (inKind) {
    case SFRI:
    case SFPP:
        return pick({{XRI, SFRIY, -1}, {YRI, SFRIX, -1}, {XYRI, FSRI, -1}, {XPP, SFPPY, -1},
                     {YPP, SFPPX, -1}, {XYPP, FSPP, -1}, {RI, SFRI, -1}, {PP, SFPP, -1}},
                    msg::kFftOpSf);
    case SFRIX:
    case SFPPX:
        return pick({{XRI, FSRI, -1}, {XPP, FSPP, -1}, {YRI, SFRI, 1}, {YPP, SFPP, 1},
                     {RI, SFRIX, -1}, {PP, SFPPX, -1}},
                    msg::kFftOpX);
    case SFRIY:
    case SFPPY:
        return pick({{YRI, FSRI, -1}, {YPP, FSPP, -1}, {XRI, SFRI, 1}, {XPP, SFPP, 1},
                     {RI, SFRIY, -1}, {PP, SFPPY, -1}},
                    msg::kFftOpY);
    default: return fail(msg::kFftKind);
    }
}

enum class Axis { None, Rows, Columns };

struct Pass {
    Axis axis;
    int direction;
    bool filter;  // forward: after the transform; inverse: before it
};

std::vector<Pass> passesOf(int op, int direction, bool filtered)
{
    auto p = [&](Axis a, int d, bool f) { return Pass{a, d, f && filtered}; };
    switch (op) {
    case XRI:
    case XPP: return {p(Axis::Rows, direction, true)};
    case YRI:
    case YPP: return {p(Axis::Columns, direction, true)};
    case XYRI:
    case XYPP:
        if (direction > 0)
            return {p(Axis::Rows, 1, false), p(Axis::Columns, 1, true)};
        return {p(Axis::Rows, -1, true), p(Axis::Columns, -1, false)};
    case XY: return {p(Axis::Rows, 1, false), p(Axis::Columns, 1, true), p(Axis::Rows, -1, false),
                     p(Axis::Columns, -1, false)};
    case XX: return {p(Axis::Rows, 1, true), p(Axis::Rows, -1, false)};
    case YY: return {p(Axis::Columns, 1, true), p(Axis::Columns, -1, false)};
    default: return {p(Axis::None, direction, op == FLTR)};  // FLTR, RI, PP
    }
}

// Which filter the data take: by the kind they are in when filtered.
bool filterAxes(int op, const Route &r, int inKind, FilterAxes &axes)
{
    using namespace ff;
    switch (r.direction > 0 ? r.outKind : inKind) {
    case SFRI:
    case SFPP: axes = FilterAxes::Both; return true;
    case SFRIX:
    case SFPPX: axes = FilterAxes::Rows; return true;
    case SFRIY:
    case SFPPY: axes = FilterAxes::Columns; return true;
    case FSRI:
    case FSPP:
        if (op == XRI || op == XPP || op == XX)
            axes = FilterAxes::Rows;
        else if (op == YRI || op == YPP || op == YY)
            axes = FilterAxes::Columns;
        else if (op == XYRI || op == XYPP || op == XY)
            axes = FilterAxes::Both;
        else
            return fail(msg::kFftFilterKind);
        return true;
    default: return fail(msg::kFftFilterKind);
    }
}

// ------------------------------------------------------------ samples

void toCartesian(float *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++) {
        const float m = s[2 * i], p = s[2 * i + 1];
        s[2 * i] = m * std::cos(p);
        s[2 * i + 1] = m * std::sin(p);
    }
}

void toPolar(float *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++) {
        const float re = s[2 * i], im = s[2 * i + 1];
        const float m = std::sqrt(re * re + im * im);
        s[2 * i] = m;
        s[2 * i + 1] = m == 0.0f ? 0.0f : std::atan2(im, re);
    }
}

// The header's statistics of the two components of the written samples.
struct Statistics {
    double n = 0, sum1 = 0, sum2 = 0, sq1 = 0, sq2 = 0;
    double max1 = -std::numeric_limits<double>::infinity(), min1 = std::numeric_limits<double>::infinity();
    double max2 = max1, min2 = min1;

    // In lanes of eight, so that the loop runs on vectors.
    void add(const float *s, std::size_t count)
    {
        constexpr int L = 8;
        const float inf = std::numeric_limits<float>::infinity();
        for (std::size_t start = 0; start < count; start += 4096) {
            const std::size_t end = std::min(count, start + 4096);
            double a1[L] = {}, a2[L] = {}, q1[L] = {}, q2[L] = {};
            float hi1[L], lo1[L], hi2[L], lo2[L];
            for (int l = 0; l < L; l++) {
                hi1[l] = hi2[l] = -inf;
                lo1[l] = lo2[l] = inf;
            }
            std::size_t i = start;
            for (; i + L <= end; i += L)
                for (int l = 0; l < L; l++) {
                    const float x = s[2 * (i + l)], y = s[2 * (i + l) + 1];
                    a1[l] += x;
                    a2[l] += y;
                    q1[l] += double(x) * x;
                    q2[l] += double(y) * y;
                    hi1[l] = hi1[l] < x ? x : hi1[l];
                    lo1[l] = lo1[l] > x ? x : lo1[l];
                    hi2[l] = hi2[l] < y ? y : hi2[l];
                    lo2[l] = lo2[l] > y ? y : lo2[l];
                }
            for (; i < end; i++) {
                const float x = s[2 * i], y = s[2 * i + 1];
                a1[0] += x;
                a2[0] += y;
                q1[0] += double(x) * x;
                q2[0] += double(y) * y;
                hi1[0] = std::max(hi1[0], x);
                lo1[0] = std::min(lo1[0], x);
                hi2[0] = std::max(hi2[0], y);
                lo2[0] = std::min(lo2[0], y);
            }
            for (int l = 0; l < L; l++) {
                sum1 += a1[l];
                sum2 += a2[l];
                sq1 += q1[l];
                sq2 += q2[l];
                max1 = std::max(max1, double(hi1[l]));
                min1 = std::min(min1, double(lo1[l]));
                max2 = std::max(max2, double(hi2[l]));
                min2 = std::min(min2, double(lo2[l]));
            }
        }
        n += double(count);
    }

    void into(ff::Header &h) const
    {
        h.count = n;
        h.max1 = max1;
        h.min1 = min1;
        h.max2 = max2;
        h.min2 = min2;
        h.mean1 = n > 0 ? sum1 / n : 0;
        h.mean2 = n > 0 ? sum2 / n : 0;
        const double v1 = n > 0 ? sq1 / n - h.mean1 * h.mean1 : 0, v2 = n > 0 ? sq2 / n - h.mean2 * h.mean2 : 0;
        h.std1 = v1 > 0 ? std::sqrt(v1) : 0;
        h.std2 = v2 > 0 ? std::sqrt(v2) : 0;
    }
};

// ------------------------------------------------------------ band access

// The samples of an FFT file after its header, by blocks: rows r0 ... of
// columns c0 ..., n samples per row in the block. Read and write failures
// are reported with the system's word.
class SampleFile {
public:
    SampleFile(int fd, int columns) : fd_(fd), columns_(columns) {}

    bool read(int r0, int rows, int c0, int n, float *dst) const { return io(false, r0, rows, c0, n, dst); }
    bool write(int r0, int rows, int c0, int n, const float *src) const
    {
        return io(true, r0, rows, c0, n, const_cast<float *>(src));
    }

private:
    bool io(bool write, int r0, int rows, int c0, int n, float *data) const
    {
        // Whole rows in one piece.
        const int pieces = n == columns_ ? 1 : rows;
        const std::size_t bytes = std::size_t(n) * 8 * std::size_t(rows / pieces);
        for (int p = 0; p < pieces; p++) {
            const std::int64_t at = ff::kHeaderSize + ((std::int64_t(r0) + p) * columns_ + c0) * 8;
            float *d = data + std::size_t(p) * bytes / 4;
            errno = 0;
            if (!(write ? ramimg::writeAt(fd_, d, bytes, at) : ramimg::readAt(fd_, d, bytes, at))) {
                const char *why = errno ? std::strerror(errno) : "unexpected end of file";
                return fail(format(write ? msg::kFftWriteBlock : msg::kFftReadBlock, why));
            }
        }
        return true;
    }

    int fd_, columns_;
};

// A raster band padded to powers of two: rows beyond the source mirror
// back with the last row repeated (row 2 rows - r - 1), columns without it
// (column 2 columns - c - 2).
class RasterBand {
public:
    RasterBand(RAMIMG *img, int band, int columns)
        : img_(img), band_(band), palette_(img->def.nindices >= 1), columns_(columns)
    {
    }

    void realRow(int r, float *out) const
    {
        const int sr = img_->def.rows, sc = img_->def.columns;
        ramimg::readFloatSpan(img_, r < sr ? r : 2 * sr - r - 1, 0, sc, band_, out, palette_);
        for (int c = sc; c < columns_; c++)
            out[c] = out[2 * sc - c - 2];
    }

private:
    RAMIMG *img_;
    int band_;
    bool palette_;
    int columns_;
};

// ------------------------------------------------------------ transforms

// A block of complex samples (interleaved parts): rows x columns of the
// grid from (row0, col0), rows stride samples apart.
struct View {
    float *data;
    std::size_t stride;
    int rows, columns, row0, col0;
    float *at(int r, int c) const { return data + 2 * (std::size_t(r) * stride + std::size_t(c)); }
};

// Meter and abort, polled between batches.
class Progress {
public:
    Progress(const std::string &name, std::int64_t total)
        : name_(name), meter_(name), total_(std::max<std::int64_t>(total, 1))
    {
    }
    bool step()
    {
        if (aborted(name_))
            return false;
        meter_.line(done_++, total_);
        return true;
    }
    void done() { meter_.done(); }

private:
    std::string name_;
    MeterSteps meter_;
    std::int64_t total_, done_ = 0;
};

class Transformer {
public:
    Transformer(int rows, int columns, Progress &progress)
        : rowPlan_(columns), colPlan_(rows), progress_(progress),
          scratch_(4 * (std::size_t(std::max(rows, columns)) + 1) * kBatch)
    {
    }

    // Every row of the view (whole rows of the grid).
    bool rows(const View &v, int direction)
    {
        const int n = v.columns;
        for (int r0 = 0; r0 < v.rows; r0 += kBatch) {
            const int nb = std::min(kBatch, v.rows - r0);
            std::vector<float *> lines;
            for (int b = 0; b < nb; b++)
                lines.push_back(v.at(r0 + b, 0));
            if (!transformLines(lines, 2, n, rowPlan_, direction))
                return false;
        }
        return true;
    }

    // Every column of the view (whole columns of the grid).
    bool columns(const View &v, int direction)
    {
        std::vector<int> cols;
        for (int c = 0; c < v.columns; c++)
            cols.push_back(c);
        return someColumns(v, cols, direction);
    }

    // The forward transform of the columns of the whole grid whose rows
    // hold the centred transforms of real rows: column c is the conjugate
    // of column columns - c read from the mirrored row, so only columns 0
    // and columns/2 ... columns - 1 are transformed.
    bool hermitianColumns(const View &v)
    {
        const int n = v.columns, m = v.rows;
        std::vector<int> cols{0};
        for (int c = std::max(n / 2, 1); c < n; c++)
            cols.push_back(c);
        if (!someColumns(v, cols, 1))
            return false;
        for (int r = 0; r < m; r++) {
            const float *src = v.at((m - r) % m, 0);
            float *dst = v.at(r, 0);
            for (int c = 1; c < n / 2; c++) {
                dst[2 * c] = src[2 * (n - c)];
                dst[2 * c + 1] = -src[2 * (n - c) + 1];
            }
        }
        return true;
    }

    // The forward transforms of raster rows row0 ... of the view, taken
    // as real rows.
    bool realRows(const View &v, const RasterBand &band)
    {
        const int n = v.columns;
        std::vector<float> row(static_cast<std::size_t>(n));
        if (n == 1) {
            for (int r = 0; r < v.rows; r++) {
                band.realRow(v.row0 + r, row.data());
                v.at(r, 0)[0] = row[0];
                v.at(r, 0)[1] = 0.0f;
            }
            return progress_.step();
        }
        const int half = n / 2;
        const std::size_t B = kBatch, count = (std::size_t(half) + 1) * B;
        float *zr = scratch_.data(), *zi = zr + count, *wr = zi + count, *wi = wr + count;
        std::vector<float> batch(std::size_t(n) * B);
        std::vector<float *> out(B);
        for (int r0 = 0; r0 < v.rows; r0 += kBatch) {
            const std::size_t nb = std::size_t(std::min(kBatch, v.rows - r0));
            for (std::size_t b = 0; b < nb; b++) {
                band.realRow(v.row0 + r0 + int(b), &batch[b * std::size_t(n)]);
                out[b] = v.at(r0 + int(b), 0);
            }
            std::fill(zr, zr + 2 * count, 0.0f);
            for (int j = 0; j < half; j++)
                for (std::size_t b = 0; b < nb; b++) {
                    zr[std::size_t(j) * B + b] = batch[b * std::size_t(n) + std::size_t(2 * j)];
                    zi[std::size_t(j) * B + b] = batch[b * std::size_t(n) + std::size_t(2 * j + 1)];
                }
            rowPlan_.realForward(zr, zi, kBatch, 1, wr, wi);
            // X[k] to column k + n/2 (mod n), and its conjugate, X[n - k],
            // to n/2 - k.
            for (int k = 0; k <= half; k++) {
                const std::size_t at = 2 * std::size_t(k < half ? k + half : k - half);
                const std::size_t mirror = 2 * std::size_t(half - k);
                const float *r = zr + std::size_t(k) * B, *i = zi + std::size_t(k) * B;
                for (std::size_t b = 0; b < nb; b++) {
                    out[b][at] = r[b];
                    out[b][at + 1] = i[b];
                    if (k > 0 && k < half) {
                        out[b][mirror] = r[b];
                        out[b][mirror + 1] = -i[b];
                    }
                }
            }
            if (!progress_.step())
                return false;
        }
        return true;
    }

private:
    bool someColumns(const View &v, const std::vector<int> &cols, int direction)
    {
        const int n = v.rows;
        for (std::size_t c0 = 0; c0 < cols.size(); c0 += kBatch) {
            const std::size_t nb = std::min<std::size_t>(kBatch, cols.size() - c0);
            std::vector<float *> lines;
            for (std::size_t b = 0; b < nb; b++)
                lines.push_back(v.at(0, cols[c0 + b]));
            if (!transformLines(lines, 2 * v.stride, n, colPlan_, direction))
                return false;
        }
        return true;
    }

    // Transforms up to a batch of lines of n complex samples, step floats
    // apart along each line: forward into centred order, inverse from it
    // (divided by n).
    bool transformLines(const std::vector<float *> &lines, std::size_t step, int n, const fft::Plan &plan,
                        int direction)
    {
        const std::size_t B = kBatch, count = std::size_t(n) * B;
        float *zr = scratch_.data(), *zi = zr + count, *wr = zi + count, *wi = wr + count;
        const int half = n / 2;
        if (lines.size() < B) {
            std::fill(zr, zr + count, 0.0f);
            std::fill(zi, zi + count, 0.0f);
        }
        // Element j of the transform comes from (j + half) mod n when
        // centred data go back. Element by element across the batch: rows
        // are read as so many sequential streams, neighbouring columns
        // side by side.
        const std::size_t nb = lines.size();
        const int shiftIn = direction > 0 ? 0 : half;
        for (int j = 0; j < n; j++) {
            const std::size_t at = std::size_t(j + shiftIn < n ? j + shiftIn : j + shiftIn - n) * step;
            float *r = zr + std::size_t(j) * B, *i = zi + std::size_t(j) * B;
            for (std::size_t b = 0; b < nb; b++) {
                r[b] = lines[b][at];
                i[b] = lines[b][at + 1];
            }
        }
        plan.complex(n, zr, zi, kBatch, direction, wr, wi);
        const int shiftOut = direction > 0 ? half : 0;
        const float scale = direction > 0 ? 1.0f : 1.0f / float(n);
        for (int k = 0; k < n; k++) {
            const std::size_t at = std::size_t(k + shiftOut < n ? k + shiftOut : k + shiftOut - n) * step;
            const float *r = zr + std::size_t(k) * B, *i = zi + std::size_t(k) * B;
            for (std::size_t b = 0; b < nb; b++) {
                lines[b][at] = r[b] * scale;
                lines[b][at + 1] = i[b] * scale;
            }
        }
        return progress_.step();
    }

    fft::Plan rowPlan_, colPlan_;
    Progress &progress_;
    std::vector<float> scratch_;
};

// ------------------------------------------------------------ the run

struct Job {
    ff::Header head;              // of the output, kind and statistics to come
    int inKind = ff::INIT;
    std::optional<RasterBand> raster;
    std::optional<SampleFile> input;  // an FFT input
    std::vector<Pass> passes;
    std::optional<FftFilter> filter;
    FilterAxes axes = FilterAxes::Both;
    std::int64_t workBytes = kFftWorkBytes;
};

class Runner {
public:
    Runner(const Job &job, const SampleFile &out, Progress &progress)
        : job_(job), out_(out), rows_(job.head.rows), cols_(job.head.columns),
          transformer_(rows_, cols_, progress), progress_(progress)
    {
    }

    // Runs every pass; the statistics of what the last one wrote.
    bool run(Statistics &stats)
    {
        const std::int64_t bytes = std::int64_t(rows_) * cols_ * 8;
        if (bytes <= job_.workBytes)
            return inMemory(stats);
        return inBlocks(stats);
    }

    // Units of progress of the passes.
    static std::int64_t units(const Job &job)
    {
        std::int64_t n = 0;
        for (const Pass &p : job.passes)
            n += (p.axis == Axis::Columns ? job.head.columns : job.head.rows) / kBatch + 1;
        return n;
    }

private:
    // A pass over one block: the filter on the frequency side of the
    // transform.
    bool process(const Pass &p, const View &v, bool realRows)
    {
        const bool before = p.filter && p.direction < 0, after = p.filter && p.direction > 0;
        if (p.axis == Axis::None) {
            if (p.filter)
                applyFilter(*job_.filter, job_.axes, v.data, v.stride, v.row0, v.rows, v.col0, v.columns);
            return progress_.step();
        }
        if (before)
            applyFilter(*job_.filter, job_.axes, v.data, v.stride, v.row0, v.rows, v.col0, v.columns);
        bool ok;
        if (realRows)
            ok = transformer_.realRows(v, *job_.raster);
        else if (p.axis == Axis::Rows)
            ok = transformer_.rows(v, p.direction);
        else
            ok = transformer_.columns(v, p.direction);
        if (ok && after)
            applyFilter(*job_.filter, job_.axes, v.data, v.stride, v.row0, v.rows, v.col0, v.columns);
        return ok;
    }

    // A block of the first pass's source as complex samples: rows r0 ...
    // of columns c0 ..., n per row.
    bool load(int r0, int rows, int c0, int n, float *dst) const
    {
        if (job_.input) {
            if (!job_.input->read(r0, rows, c0, n, dst))
                return false;
            if (ff::isPolar(job_.inKind))
                toCartesian(dst, std::size_t(rows) * std::size_t(n));
            return true;
        }
        std::vector<float> row(static_cast<std::size_t>(cols_));
        for (int r = 0; r < rows; r++) {
            job_.raster->realRow(r0 + r, row.data());
            float *d = dst + 2 * std::size_t(r) * std::size_t(n);
            for (int c = 0; c < n; c++) {
                d[2 * c] = row[std::size_t(c0 + c)];
                d[2 * c + 1] = 0.0f;
            }
        }
        return true;
    }

    // What the last pass writes: magnitude and phase where the output
    // kind wants them, counted into the statistics.
    void finish(float *samples, std::size_t n, Statistics &stats) const
    {
        if (ff::isPolar(job_.head.kind))
            toPolar(samples, n);
        stats.add(samples, n);
    }

    bool inMemory(Statistics &stats)
    {
        std::vector<float> band(std::size_t(rows_) * std::size_t(cols_) * 2);
        const View all{band.data(), std::size_t(cols_), rows_, cols_, 0, 0};
        std::size_t first = 0;
        // Rows transformed from real data: the columns are half work.
        bool hermitian = false;
        if (job_.raster && job_.passes[0].axis == Axis::Rows) {
            if (!process(job_.passes[0], all, true))
                return false;
            hermitian = !job_.passes[0].filter;
            first = 1;
        } else if (!load(0, rows_, 0, cols_, band.data())) {
            return false;
        }
        for (std::size_t i = first; i < job_.passes.size(); i++) {
            const Pass &p = job_.passes[i];
            if (hermitian && p.axis == Axis::Columns && p.direction > 0) {
                if (!transformer_.hermitianColumns(all))
                    return false;
                if (p.filter)
                    applyFilter(*job_.filter, job_.axes, all.data, all.stride, 0, rows_, 0, cols_);
            } else if (!process(p, all, false)) {
                return false;
            }
            hermitian = false;
        }
        // Written in pieces of about 8 MB.
        const int chunk = std::max(1, int((std::int64_t(8) << 20) / (std::int64_t(cols_) * 8)));
        for (int r = 0; r < rows_; r += chunk) {
            const int n = std::min(chunk, rows_ - r);
            float *p = all.at(r, 0);
            finish(p, std::size_t(n) * std::size_t(cols_), stats);
            if (!out_.write(r, n, 0, cols_, p))
                return false;
        }
        return true;
    }

    bool inBlocks(Statistics &stats)
    {
        std::vector<float> block(std::size_t(job_.workBytes / 4));
        for (std::size_t i = 0; i < job_.passes.size(); i++) {
            const Pass &p = job_.passes[i];
            const bool first = i == 0, last = i + 1 == job_.passes.size();
            if (p.axis == Axis::Columns) {
                const int w = int(std::clamp<std::int64_t>(job_.workBytes / (std::int64_t(rows_) * 8), 1, cols_));
                block.resize(std::size_t(rows_) * std::size_t(w) * 2);
                for (int c0 = 0; c0 < cols_; c0 += w) {
                    const int n = std::min(w, cols_ - c0);
                    const View v{block.data(), std::size_t(n), rows_, n, 0, c0};
                    if (!(first ? load(0, rows_, c0, n, block.data()) : out_.read(0, rows_, c0, n, block.data())) ||
                        !process(p, v, false))
                        return false;
                    if (last)
                        finish(block.data(), std::size_t(rows_) * std::size_t(n), stats);
                    if (!out_.write(0, rows_, c0, n, block.data()))
                        return false;
                }
                continue;
            }
            const int h = int(std::clamp<std::int64_t>(job_.workBytes / (std::int64_t(cols_) * 8), 1, rows_));
            block.resize(std::size_t(h) * std::size_t(cols_) * 2);
            const bool realRows = first && job_.raster && p.axis == Axis::Rows;
            for (int r0 = 0; r0 < rows_; r0 += h) {
                const int n = std::min(h, rows_ - r0);
                const View v{block.data(), std::size_t(cols_), n, cols_, r0, 0};
                if (!realRows &&
                    !(first ? load(r0, n, 0, cols_, block.data()) : out_.read(r0, n, 0, cols_, block.data())))
                    return false;
                if (!process(p, v, realRows))
                    return false;
                if (last)
                    finish(block.data(), std::size_t(n) * std::size_t(cols_), stats);
                if (!out_.write(r0, n, 0, cols_, block.data()))
                    return false;
            }
        }
        return true;
    }

    const Job &job_;
    const SampleFile &out_;
    int rows_, cols_;
    Transformer transformer_;
    Progress &progress_;
};

// ------------------------------------------------------------ set-up

// The input: a raster band, or an FFT file whose header the output keeps.
bool readInput(RAMIMG *img, int band, Job &job)
{
    if (img->def.imgid == IMG_FFT) {
        ramimg::flush(img);
        std::uint8_t bytes[ff::kHeaderSize];
        ff::Header h;
        if (img->fd < 0 || !ramimg::readAt(img->fd, bytes, sizeof bytes, 0) || !ff::hasMagic(bytes, sizeof bytes) ||
            !ff::decode(bytes, ramimg::fileSize(img->fd), h))
            return fail(msg::kFftNotFft);
        job.head = h;
        job.inKind = h.kind;
        job.input.emplace(img->fd, h.columns);
        return true;
    }
    const int bands = img->def.nindices >= 1 ? 3 : img->def.nbands;
    if (band < 1 || band > bands)
        return fail(format(msg::kFftBand, band, bands));
    ff::Header &h = job.head;
    h = ff::Header{};
    h.source = std::string(img->def.file).substr(0, 64);
    h.band = band;
    h.sourceRows = img->def.rows;
    h.sourceColumns = img->def.columns;
    h.rows = ff::paddedSize(h.sourceRows);
    h.columns = ff::paddedSize(h.sourceColumns);
    if (h.rows < h.sourceRows || h.columns < h.sourceColumns)
        return fail(format(msg::kFftCreate, img->def.file));
    job.inKind = ff::INIT;
    job.raster.emplace(img, band - 1, h.columns);
    return true;
}

// The file of the output word: a registered image's, else the word.
std::string outputPath(const char *word, RAMIMG *&registered)
{
    registered = quib_getRAMImageByTag(word);
    if (!registered)
        registered = quib_getRAMImageByName(word);
    return registered ? registered->def.file : word;
}

// An existing output must be an FFT file of the same padded size.
bool checkExistingOutput(const std::string &path, const ff::Header &head)
{
    if (!ramimg::fileExists(path))
        return true;
    ramimg::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint8_t bytes[ff::kHeaderSize];
    ff::Header h;
    if (!fd || !ramimg::readAt(fd.get(), bytes, sizeof bytes, 0) || !ff::hasMagic(bytes, sizeof bytes) ||
        !ff::decode(bytes, ramimg::fileSize(fd.get()), h) || h.rows != head.rows || h.columns != head.columns)
        return fail(msg::kFftWrongOutput);
    return true;
}

bool checkDiskSpace(const std::string &path, std::int64_t needed)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    double available = 0;
    if (sysprobe::freeDiskBytes(dir, available) && available <= double(needed)) {
        console::err(msg::kFftDiskSpace);
        return fail(format(msg::kFftRequest, long(needed), long(available)));
    }
    return true;
}

}  // namespace

Outcome gfftrans(const std::string &name, int argc, const char *const *argv, std::int64_t workBytes)
{
    Options opt{"-in", "-out", "-op", "-b", "-fp", "-fa"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kInputImageMissing}, {"-out", msg::kOutputImageMissing}}))
        return Failed;
    int op = -1;
    if (const char *word = opt.get("-op")) {
        const auto *end = std::end(kOpWords);
        const auto *found =
            std::find_if(std::begin(kOpWords), end, [&](const char *w) { return std::strcmp(w, word) == 0; });
        if (found == end) {
            console::err(format(msg::kFftUndefinedOp, word));
            return Failed;
        }
        op = int(found - std::begin(kOpWords));
    }
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kOpenNoDot, opt.get("-in")));
        return Failed;
    }
    Job job;
    job.workBytes = std::max<std::int64_t>(workBytes, 1);
    if (!readInput(in.get(), opt.integer("-b", 1), job))
        return Failed;
    // Without -op the transform goes on along the axes not yet
    // transformed, or back along those that are.
    if (op < 0)
        op = job.inKind == ff::SFRIX || job.inKind == ff::SFPPX   ? XRI
             : job.inKind == ff::SFRIY || job.inKind == ff::SFPPY ? YRI
                                                                 : XYRI;
    Route r;
    if (!route(op, job.inKind, bool(job.raster), r))
        return Failed;
    job.head.kind = r.outKind;

    RAMIMG *registered = nullptr;
    const std::string path = outputPath(opt.get("-out"), registered);
    const std::int64_t fileBytes = ff::kHeaderSize + job.head.dataBytes();
    if (!checkExistingOutput(path, job.head) || !checkDiskSpace(path, fileBytes))
        return Failed;
    // Written beside its name and put in its place when complete: a run
    // that fails leaves an existing output as it was and no new one.
    ramimg::NewFile file(path, 0600);
    if (!file || ::ftruncate(file.fd(), fileBytes) != 0) {
        console::err(format(msg::kFftCreate, path.c_str()));
        return Failed;
    }

    const bool filtering = opt.has("-fp");
    if (filtering && (op == RI || op == PP)) {
        console::err(msg::kFftFilterNotAllowed);
        return Failed;
    }
    if (!filtering && (op == XY || op == XX || op == YY || op == FLTR)) {
        console::err(msg::kFftFilterMissing);
        return Failed;
    }
    if (filtering) {
        FftFilter f;
        if (!parseFilter(opt.get("-fp"), job.head.rows, job.head.columns, opt.real("-fa", 0.0), f)) {
            console::err(msg::kFftFilterInvalid);
            return Failed;
        }
        if (!filterAxes(op, r, job.inKind, job.axes))
            return Failed;
        job.filter = f;
    }
    job.passes = passesOf(op, r.direction, filtering);

    const SampleFile out(file.fd(), job.head.columns);
    Progress progress(name, Runner::units(job));
    Statistics stats;
    {
        Runner runner(job, out, progress);
        if (!runner.run(stats))
            return Failed;
    }
    stats.into(job.head);
    const auto head = ff::encode(job.head);
    if (!ramimg::writeAt(file.fd(), head.data(), head.size(), 0)) {
        console::err(format(msg::kFftWriteHead, std::strerror(errno)));
        return Failed;
    }
    in.reset();
    // An open image of the output reads the new file from now on.
    registered = quib_getRAMImageByName(path.c_str());
    if (!file.commit(registered ? registered->fd : -1)) {
        console::err(format(msg::kFftCreate, path.c_str()));
        return Failed;
    }
    if (registered) {
        ramimg::dropCache(registered);
        ramimg::dropStatistics(registered);
        quib_updateClient(registered, -1, 1);
    }
    progress.done();
    return Succeeded;
}

Outcome runGfftrans(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kFftAlloc, [&] { return gfftrans(name, argc, argv, kFftWorkBytes); });
}

}  // namespace quib::analysis
