// rimage georef: every output pixel of an area takes the input sample at
// the position the mapping gives it (nearest neighbour or bilinear). The
// area is swept row by row in column bands narrow enough that the input
// rows one output row needs fit a bounded ring, so images larger than
// memory work and each input row is read about once per band.
#include "analysis/georef.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "analysis/messages.h"
#include "analysis/rowcache.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/image.h"
#include "ramimg/sample.h"

namespace quib::analysis {

namespace {

// u or v along one output row as a cubic in xi, in input pixels.
struct RowCubic {
    double a[4] = {0, 0, 0, 0};
    double at(double xi) const { return ((a[3] * xi + a[2]) * xi + a[1]) * xi + a[0]; }
};

// A cubic walked column by column with forward differences (three
// additions a step), set exactly at xi and stepping by step in xi.
struct CubicWalk {
    double q = 0, d1 = 0, d2 = 0, d3 = 0;

    void start(const RowCubic &c, double xi, double step)
    {
        const double *a = c.a;
        const double c1 = (a[1] + (2 * a[2] + 3 * a[3] * xi) * xi) * step;
        const double c2 = (a[2] + 3 * a[3] * xi) * step * step;
        const double c3 = a[3] * step * step * step;
        q = c.at(xi);
        d1 = c1 + c2 + c3;
        d2 = 2 * c2 + 6 * c3;
        d3 = 6 * c3;
    }
    void next()
    {
        q += d1;
        d1 += d2;
        d2 += d3;
    }
};

// Columns walked between exact evaluations: rounding stays far below a
// millionth of a pixel.
constexpr int kWalk = 64;

struct RowMap {
    RowCubic u, v;
    double xi0 = 0, xiStep = 1;  // xi of output column 0, and per column
    double xi(int column) const { return xi0 + xiStep * column; }
};

RowMap rowMap(const Mapping &m, const Frames &f, int row)
{
    RowMap r;
    const double eta = (f.ay + f.by * row) - m.ym;
    auto fold = [&](const std::vector<double> &poly, double origin, double scale, RowCubic &c) {
        c.a[0] = poly[0];
        for (int i = 1; i < int(poly.size()); i++) {
            int p, q;
            termPowers(m.order, i, p, q);
            double e = 1.0;
            for (int k = 0; k < q; k++)
                e *= eta;
            c.a[p] += poly[std::size_t(i)] * e;
        }
        c.a[0] = (c.a[0] - origin) * scale;
        for (int k = 1; k < 4; k++)
            c.a[k] *= scale;
    };
    fold(m.uPoly, f.uOrigin, f.uScale, r.u);
    fold(m.vPoly, f.vOrigin, f.vScale, r.v);
    r.xi0 = f.ax - m.xm;
    r.xiStep = f.bx;
    return r;
}

// Smallest and largest value of a cubic over [lo, hi]: at the ends or
// where its derivative vanishes.
void cubicRange(const RowCubic &c, double lo, double hi, double &mn, double &mx)
{
    if (lo > hi)
        std::swap(lo, hi);
    mn = mx = c.at(lo);
    auto take = [&](double t) {
        double y = c.at(t);
        if (y < mn || std::isnan(y))
            mn = y;
        if (y > mx || std::isnan(y))
            mx = y;
    };
    auto within = [&](double t) {
        if (t > lo && t < hi)
            take(t);
    };
    take(hi);
    const double d2 = 3.0 * c.a[3], d1 = 2.0 * c.a[2], d0 = c.a[1];
    if (d2 != 0.0) {
        const double disc = d1 * d1 - 4.0 * d2 * d0;
        if (disc >= 0.0) {
            const double q = -0.5 * (d1 + std::copysign(std::sqrt(disc), d1));
            if (q != 0.0) {
                within(q / d2);
                within(d0 / q);
            } else {
                within(0.0);
            }
        }
    } else if (d1 != 0.0) {
        within(-d0 / d1);
    }
}

// An index from a real, limited to 0 ... hi (NaN gives 0).
inline int clampIndex(double x, int hi)
{
    if (!(x > 0.0))
        return 0;
    if (x >= hi)
        return hi;
    return int(x);
}

inline int clampInt(int x, int lo, int hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

// floor(x) for x > -1, which every position on the input is.
inline int floorAbove(double x)
{
    return int(x + 1.0) - 1;
}

// Margin on the ranges worked out from the cubics, against rounding.
inline double margin(double x)
{
    return 1e-6 + 1e-9 * std::fabs(x);
}

// The input rows ra ... rb and columns ca ... cb that the output columns
// x0 ... x1 - 1 of a row can take samples from (bilinear samples take the
// next row and column as well); false when none of them falls on the input.
bool inputBox(const RowMap &rm, int x0, int x1, int inColumns, int inRows, bool bilinear, int &ra, int &rb,
              int &ca, int &cb)
{
    double umin, umax, vmin, vmax;
    cubicRange(rm.u, rm.xi(x0), rm.xi(x1 - 1), umin, umax);
    cubicRange(rm.v, rm.xi(x0), rm.xi(x1 - 1), vmin, vmax);
    umin -= margin(umin);
    vmin -= margin(vmin);
    umax += margin(umax);
    vmax += margin(vmax);
    if (!(umax >= -0.5 && umin < inColumns - 0.5 && vmax >= -0.5 && vmin < inRows - 0.5))
        return false;
    const double shift = bilinear ? 0.0 : 0.5;
    const int extra = bilinear ? 1 : 0;
    ra = clampIndex(std::floor(vmin + shift), inRows - 1);
    rb = clampIndex(std::floor(vmax + shift) + extra, inRows - 1);
    ca = clampIndex(std::floor(umin + shift), inColumns - 1);
    cb = clampIndex(std::floor(umax + shift) + extra, inColumns - 1);
    return true;
}

// A slice of the area's columns with the input it needs: the input columns
// cu0 ... cu1 and the most input rows one output row of it takes.
struct ColumnBand {
    int x0 = 0, x1 = 0;
    int cu0 = 0, cu1 = 0;
    int capacity = 0;
};

// The column bands of the area: one band when the input rows of a whole
// output row fit the budget, else twice as many until each band fits.
std::vector<ColumnBand> planBands(const GeorefJob &job, int inColumns, int inRows, std::size_t sampleBytes)
{
    for (long long k = 1;; k *= 2) {
        const int parts = int(std::min<long long>(k, job.columns));
        const int width = (job.columns + parts - 1) / parts;
        std::vector<ColumnBand> bands;
        bool fits = true;
        for (int x0 = job.column0; fits && x0 < job.column0 + job.columns; x0 += width) {
            ColumnBand b;
            b.x0 = x0;
            b.x1 = std::min(x0 + width, job.column0 + job.columns);
            b.cu0 = inColumns - 1;
            b.cu1 = 0;
            for (int row = job.row0; row < job.row0 + job.rows; row++) {
                int ra, rb, ca, cb;
                if (!inputBox(rowMap(job.mapping, job.frames, row), b.x0, b.x1, inColumns, inRows, job.bilinear, ra,
                              rb, ca, cb))
                    continue;
                b.capacity = std::max(b.capacity, rb - ra + 1);
                b.cu0 = std::min(b.cu0, ca);
                b.cu1 = std::max(b.cu1, cb);
            }
            if (b.cu1 < b.cu0)
                b.cu0 = b.cu1 = 0;
            const double bytes = double(b.capacity) * double(b.cu1 - b.cu0 + 1) * double(sampleBytes);
            if (bytes > double(job.blockBytes) && b.x1 - b.x0 > 1)
                fits = false;
            bands.push_back(b);
        }
        if (fits || parts == job.columns)
            return bands;
    }
}

// The sample at input position (u, v): rows[r - ra] is input row r from
// column cu0; neighbours beyond the rows and columns held (the input's
// edges) repeat the last one. Interior positions (whose neighbours are all
// held) skip the limits.
template <bool Bilinear, bool Interior, class Elem>
inline float sampleAt(double u, double v, const Elem *const *rows, int ra, int rb, int cu0, int cu1)
{
    if constexpr (!Bilinear) {
        int c = floorAbove(u + 0.5), r = floorAbove(v + 0.5);
        if (!Interior) {
            c = clampInt(c, cu0, cu1);
            r = clampInt(r, ra, rb);
        }
        return float(rows[r - ra][c - cu0]);
    } else {
        const int c = floorAbove(u), r = floorAbove(v);
        const double fu = u - c, fv = v - r;
        int c0 = c - cu0, c1 = c0 + 1, r0 = r - ra, r1 = r0 + 1;
        if (!Interior) {
            c0 = clampInt(c, cu0, cu1) - cu0;
            c1 = clampInt(c + 1, cu0, cu1) - cu0;
            r0 = clampInt(r, ra, rb) - ra;
            r1 = clampInt(r + 1, ra, rb) - ra;
        }
        const Elem *p0 = rows[r0], *p1 = rows[r1];
        const double top = double(p0[c0]) + fu * (double(p0[c1]) - double(p0[c0]));
        const double bottom = double(p1[c0]) + fu * (double(p1[c1]) - double(p1[c0]));
        return float(top + fv * (bottom - top));
    }
}

// Where the pixels of an output row segment fall: on[i] when pixel i falls
// on the input (inside the footprint of its pixels); with Resample, also
// the sample there (sampleAt). Answers how many pixels fall on the input.
// The columns are walked in runs of kWalk; a run whose positions all lie
// well inside the rows and columns held needs no test per pixel.
template <bool Resample, bool Bilinear, class Elem>
int sampleRow(const RowMap &rm, int column0, int n, int inColumns, int inRows, const Elem *const *rows, int ra,
              int rb, int cu0, int cu1, float *values, std::uint8_t *on)
{
    const double ulim = inColumns - 0.5, vlim = inRows - 0.5;
    // Interior runs: every neighbour held, so also on the input.
    const double half = Bilinear ? 0.0 : 0.5;
    const double uLow = cu0 - half, uHigh = cu1 + half, vLow = ra - half, vHigh = rb + half;
    CubicWalk wu, wv;
    int count = 0;
    for (int b0 = 0; b0 < n; b0 += kWalk) {
        const int b1 = std::min(n, b0 + kWalk);
        const double xa = rm.xi(column0 + b0), xb = rm.xi(column0 + b1 - 1);
        wu.start(rm.u, xa, rm.xiStep);
        wv.start(rm.v, xa, rm.xiStep);
        if (Resample) {
            double umin, umax, vmin, vmax;
            cubicRange(rm.u, xa, xb, umin, umax);
            cubicRange(rm.v, xa, xb, vmin, vmax);
            if (umin - margin(umin) >= uLow && umax + margin(umax) < uHigh && vmin - margin(vmin) >= vLow &&
                vmax + margin(vmax) < vHigh) {
                for (int i = b0; i < b1; i++) {
                    values[i] = sampleAt<Bilinear, true>(wu.q, wv.q, rows, ra, rb, cu0, cu1);
                    wu.next();
                    wv.next();
                }
                std::fill(on + b0, on + b1, std::uint8_t(1));
                count += b1 - b0;
                continue;
            }
        }
        for (int i = b0; i < b1; i++) {
            const double u = wu.q, v = wv.q;
            wu.next();
            wv.next();
            const bool inside = (u >= -0.5) & (u < ulim) & (v >= -0.5) & (v < vlim);
            on[i] = inside;
            count += inside;
            if (Resample && inside)
                values[i] = sampleAt<Bilinear, false>(u, v, rows, ra, rb, cu0, cu1);
        }
    }
    return count;
}

// Shrinks the area to the rows and columns whose pixels fall on the input.
void clipToOverlap(GeorefJob &job, int inColumns, int inRows)
{
    int r0 = INT_MAX, r1 = -1, c0 = INT_MAX, c1 = -1;
    std::vector<std::uint8_t> on(std::size_t(job.columns));
    for (int row = job.row0; row < job.row0 + job.rows; row++) {
        const RowMap rm = rowMap(job.mapping, job.frames, row);
        int ra, rb, ca, cb;
        if (!inputBox(rm, job.column0, job.column0 + job.columns, inColumns, inRows, false, ra, rb, ca, cb) ||
            sampleRow<false, false, std::uint8_t>(rm, job.column0, job.columns, inColumns, inRows, nullptr, 0, 0, 0,
                                                  0, nullptr, on.data()) == 0)
            continue;
        const auto first = std::find(on.begin(), on.end(), 1);
        const auto last = std::find(on.rbegin(), on.rend(), 1);
        r0 = std::min(r0, row);
        r1 = row;
        c0 = std::min(c0, job.column0 + int(first - on.begin()));
        c1 = std::max(c1, job.column0 + job.columns - 1 - int(last - on.rbegin()));
    }
    if (r1 < 0) {
        job.rows = job.columns = 0;
        return;
    }
    job.row0 = r0;
    job.rows = r1 - r0 + 1;
    job.column0 = c0;
    job.columns = c1 - c0 + 1;
}

template <class T>
bool sweep(RAMIMG *in, RAMIMG *out, const GeorefJob &job, const std::string &name)
{
    using Cache = RowCache<T>;
    using Elem = typename Cache::Elem;
    const int inColumns = in->def.columns, inRows = in->def.rows;
    const std::vector<ColumnBand> plan = planBands(job, inColumns, inRows, sizeof(Elem));
    auto kernel = job.bilinear ? sampleRow<true, true, Elem> : sampleRow<true, false, Elem>;
    program::MeterSteps meter("georef");
    const std::int64_t total = std::int64_t(job.bands.size()) * std::int64_t(plan.size()) * job.rows;
    std::int64_t done = 0;
    std::vector<float> values;
    std::vector<std::uint8_t> on;
    std::vector<const Elem *> rows;
    for (const BandPair &pair : job.bands)
        for (const ColumnBand &band : plan) {
            Cache cache(in, pair.in, band.cu0, band.cu1 - band.cu0 + 1, band.capacity);
            const int n = band.x1 - band.x0;
            values.resize(std::size_t(n));
            on.resize(std::size_t(n));
            for (int row = job.row0; row < job.row0 + job.rows; row++, done++) {
                if (program::aborted(name))
                    return false;
                const RowMap rm = rowMap(job.mapping, job.frames, row);
                int ra, rb, ca, cb, count = 0;
                if (job.clear)
                    std::fill(values.begin(), values.end(), 0.0f);
                if (inputBox(rm, band.x0, band.x1, inColumns, inRows, job.bilinear, ra, rb, ca, cb)) {
                    // The input rows of this output row, held together.
                    rb = std::min(rb, ra + cache.capacity() - 1);
                    rows.resize(std::size_t(rb - ra + 1));
                    for (int r = ra; r <= rb; r++)
                        rows[std::size_t(r - ra)] = cache.row(r);
                    count = kernel(rm, band.x0, n, inColumns, inRows, rows.data(), ra, rb, band.cu0, band.cu1,
                                   values.data(), on.data());
                }
                if (job.clear || count == n) {
                    ramimg::storeFloatSpan(out, row, band.x0, n, pair.out, values.data());
                } else if (count > 0) {
                    // Only the runs that fall on the input change: the other
                    // samples are never rewritten.
                    for (int i = 0; i < n;) {
                        if (!on[std::size_t(i)]) {
                            i++;
                            continue;
                        }
                        int j = i;
                        while (j < n && on[std::size_t(j)])
                            j++;
                        ramimg::storeFloatSpan(out, row, band.x0 + i, j - i, pair.out, values.data() + i);
                        i = j;
                    }
                }
                meter.line(done, total);
            }
        }
    meter.done();
    return true;
}

// Map frames through the georeference of an image: x = x0 + dx column,
// y = y0 - dy row.
bool hasGeoreference(const IMAGEDEF &d)
{
    return std::isfinite(d.x0) && std::isfinite(d.y0) && std::isfinite(d.dx) && std::isfinite(d.dy) && d.dx != 0.0 &&
           d.dy != 0.0;
}

// The centre of an image: half its width and height less one, in pixels or
// in map units.
void centreOf(const IMAGEDEF &d, bool map, double &x, double &y)
{
    x = (d.columns - 1) / 2.0;
    y = (d.rows - 1) / 2.0;
    if (map) {
        x = d.x0 + d.dx * x;
        y = d.y0 - d.dy * y;
    }
}

}  // namespace

bool georefImage(RAMIMG *in, RAMIMG *out, GeorefJob job, const std::string &name)
{
    if (job.clear)
        clipToOverlap(job, in->def.columns, in->def.rows);
    if (job.rows <= 0 || job.columns <= 0 || job.bands.empty())
        return true;
    return ramimg::withSampleType(in->def.pixel,
                                  [&](auto tag) { return sweep<typename decltype(tag)::type>(in, out, job, name); });
}

program::Outcome runGeoref(const std::string &name, int argc, const char *const *argv)
{
    using program::Failed;
    program::Options opt{"-in", "-out", "-p", "-sc", "-sr", "-r", "-c", "-b", "-ov", "-o", "-rs"};
    if (int unknown = opt.parse(argc, argv))
        return program::unknownParameters(unknown);
    if (!opt.has("-in")) {
        console::err(msg::kGeorefInputMissing);
        return Failed;
    }
    if (!opt.has("-out")) {
        console::err(msg::kGeorefOutputMissing);
        return Failed;
    }
    if (!opt.has("-p")) {
        console::err(msg::kGeorefParMissing);
        return Failed;
    }
    const char *par = opt.get("-p");
    const bool atForm = par[0] == '@';
    bool overlay = atForm;
    if (const char *ov = opt.get("-ov")) {
        if (ov[0] != 'Y' && ov[0] != 'N') {
            console::err(msg::kGeorefOv);
            return Failed;
        }
        overlay = ov[0] == 'Y';
    }
    GeorefJob job;
    if (const char *rs = opt.get("-rs")) {
        if (std::strcmp(rs, "BI") != 0 && std::strcmp(rs, "NN") != 0) {
            console::err(msg::kGeorefRs);
            return Failed;
        }
        job.bilinear = rs[0] == 'B';
    }
    const char *o = opt.get("-o");
    job.clear = o && o[0] == 'Y';

    double at[4] = {0, 0, 0, 1};
    if (atForm) {
        char extra;
        if (std::sscanf(par + 1, "%lf,%lf,%lf,%lf%c", &at[0], &at[1], &at[2], &at[3], &extra) != 4 ||
            !std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]) || !std::isfinite(at[3]) ||
            at[3] == 0.0) {
            console::err(format(msg::kGeorefAtForm, par));
            return Failed;
        }
    } else {
        std::optional<Mapping> m = loadParameters(par);
        if (!m)
            return Failed;
        job.mapping = std::move(*m);
    }

    program::ImageHandle in = program::openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kGeorefOpen, opt.get("-in")));
        return Failed;
    }
    program::ImageHandle out = program::openImage(opt.get("-out"));
    if (!out) {
        console::err(format(msg::kGeorefOpen, opt.get("-out")));
        return Failed;
    }
    if (in.get() == out.get()) {
        console::err(msg::kGeorefSameImage);
        return Failed;
    }
    const IMAGEDEF &id = in->def, &od = out->def;
    if (overlay) {
        for (const IMAGEDEF *d : {&id, &od})
            if (!hasGeoreference(*d)) {
                console::err(format(msg::kGeorefNoGeoref, d == &id ? opt.get("-in") : opt.get("-out")));
                return Failed;
            }
        job.frames = {od.x0, od.dx, od.y0, -od.dy, id.x0, 1.0 / id.dx, id.y0, -1.0 / id.dy};
    }
    if (atForm) {
        // A first-order mapping: rotation by the angle and scaling about the
        // centres, the output centre going to the input centre plus the
        // shifts.
        const double angle = at[0] * M_PI / 180.0, c = std::cos(angle) / at[3], s = std::sin(angle) / at[3];
        Mapping &m = job.mapping;
        m.order = 1;
        centreOf(od, overlay, m.xm, m.ym);
        centreOf(id, overlay, m.um, m.vm);
        m.um += at[1];
        m.vm += at[2];
        m.uPoly = {m.um, c, s};
        m.vPoly = {m.vm, -s, c};
    }
    if (!readBandSelection(opt.get("-b"), id.nbands, od.nbands, job.bands))
        return Failed;

    // The area: -sr/-sc and -r/-c, within the output.
    const long long sr = opt.integer("-sr", 0), sc = opt.integer("-sc", 0);
    const long long nr = opt.has("-r") ? opt.integer("-r", 0) : od.rows - sr;
    const long long nc = opt.has("-c") ? opt.integer("-c", 0) : od.columns - sc;
    const long long r0 = std::max(sr, 0LL), r1 = std::min(sr + std::max(nr, 0LL), (long long)od.rows);
    const long long c0 = std::max(sc, 0LL), c1 = std::min(sc + std::max(nc, 0LL), (long long)od.columns);
    job.row0 = int(r0);
    job.rows = int(std::max(r1 - r0, 0LL));
    job.column0 = int(c0);
    job.columns = int(std::max(c1 - c0, 0LL));

    const bool finished = georefImage(in.get(), out.get(), std::move(job), name);
    meterReset();
    if (!finished)
        return Failed;
    if (!ramimg::flush(out.get())) {
        console::err(format(msg::kGeorefSave, opt.get("-out")));
        return Failed;
    }
    quib_updateClient(out.get(), INT_MIN, 1);
    return program::Succeeded;
}

}  // namespace quib::analysis
