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

// Whether a position lies on the input: inside the footprint of its pixels.
inline bool onInput(double u, double v, int columns, int rows)
{
    return u >= -0.5 && u < columns - 0.5 && v >= -0.5 && v < rows - 0.5;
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

void positions(const RowMap &rm, int column0, int n, std::vector<double> &us, std::vector<double> &vs)
{
    us.resize(std::size_t(n));
    vs.resize(std::size_t(n));
    for (int i = 0; i < n; i++) {
        const double xi = rm.xi(column0 + i);
        us[std::size_t(i)] = rm.u.at(xi);
        vs[std::size_t(i)] = rm.v.at(xi);
    }
}

// A slice of the area's columns with the input it needs: the input columns
// cu0 ... cu1 and the most input rows one output row of it takes.
struct ColumnBand {
    int x0 = 0, x1 = 0;
    int cu0 = 0, cu1 = 0;
    int capacity = 0;
};

// Margin on the ranges worked out from the cubics, against rounding.
inline double margin(double x)
{
    return 1e-6 + 1e-9 * std::fabs(x);
}

// The column bands of the area: one band when the input rows of a whole
// output row fit the budget, else twice as many until each band fits.
std::vector<ColumnBand> planBands(const GeorefJob &job, int inColumns, int inRows, std::size_t sampleBytes)
{
    const int extra = job.bilinear ? 1 : 0;
    for (int k = 1;; k *= 2) {
        const int parts = std::min(k, job.columns);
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
                const RowMap rm = rowMap(job.mapping, job.frames, row);
                double umin, umax, vmin, vmax;
                cubicRange(rm.u, rm.xi(b.x0), rm.xi(b.x1 - 1), umin, umax);
                cubicRange(rm.v, rm.xi(b.x0), rm.xi(b.x1 - 1), vmin, vmax);
                if (!(umax >= -0.5 && umin < inColumns - 0.5 && vmax >= -0.5 && vmin < inRows - 0.5))
                    continue;
                const int ra = clampIndex(std::floor(vmin - margin(vmin) + 0.5 * (1 - extra)), inRows - 1);
                const int rb = clampIndex(std::floor(vmax + margin(vmax) + 0.5 * (1 - extra)) + extra, inRows - 1);
                const int ca = clampIndex(std::floor(umin - margin(umin) + 0.5 * (1 - extra)), inColumns - 1);
                const int cb = clampIndex(std::floor(umax + margin(umax) + 0.5 * (1 - extra)) + extra, inColumns - 1);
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

// Shrinks the area to the rows and columns whose pixels fall on the input.
void clipToOverlap(GeorefJob &job, int inColumns, int inRows)
{
    int r0 = INT_MAX, r1 = -1, c0 = INT_MAX, c1 = -1;
    std::vector<double> us, vs;
    for (int row = job.row0; row < job.row0 + job.rows; row++) {
        positions(rowMap(job.mapping, job.frames, row), job.column0, job.columns, us, vs);
        for (int i = 0; i < job.columns; i++)
            if (onInput(us[std::size_t(i)], vs[std::size_t(i)], inColumns, inRows)) {
                r0 = std::min(r0, row);
                r1 = row;
                c0 = std::min(c0, job.column0 + i);
                c1 = std::max(c1, job.column0 + i);
            }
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
    program::MeterSteps meter("georef");
    const std::int64_t total = std::int64_t(job.bands.size()) * std::int64_t(plan.size()) * job.rows;
    std::int64_t done = 0;
    std::vector<double> us, vs;
    std::vector<float> values;
    std::vector<std::uint8_t> on;
    std::vector<const Elem *> rows;
    for (const BandPair &pair : job.bands)
        for (const ColumnBand &band : plan) {
            Cache cache(in, pair.in, band.cu0, band.cu1 - band.cu0 + 1, band.capacity);
            const int n = band.x1 - band.x0, cu0 = band.cu0, cu1 = band.cu1;
            values.resize(std::size_t(n));
            on.resize(std::size_t(n));
            for (int row = job.row0; row < job.row0 + job.rows; row++, done++) {
                if (program::aborted(name))
                    return false;
                positions(rowMap(job.mapping, job.frames, row), band.x0, n, us, vs);
                double vlo = HUGE_VAL, vhi = -HUGE_VAL;
                bool any = false, all = true;
                for (int i = 0; i < n; i++) {
                    const bool inside = onInput(us[std::size_t(i)], vs[std::size_t(i)], inColumns, inRows);
                    on[std::size_t(i)] = inside;
                    if (inside) {
                        any = true;
                        vlo = std::min(vlo, vs[std::size_t(i)]);
                        vhi = std::max(vhi, vs[std::size_t(i)]);
                    } else {
                        all = false;
                    }
                }
                std::fill(values.begin(), values.end(), 0.0f);
                if (any) {
                    // The input rows of this output row, held together.
                    const double shift = job.bilinear ? 0.0 : 0.5;
                    const int ra = clampIndex(std::floor(vlo + shift), inRows - 1);
                    int rb = clampIndex(std::floor(vhi + shift) + (job.bilinear ? 1 : 0), inRows - 1);
                    rb = std::min(rb, ra + cache.capacity() - 1);
                    rows.resize(std::size_t(rb - ra + 1));
                    for (int r = ra; r <= rb; r++)
                        rows[std::size_t(r - ra)] = cache.row(r);
                    for (int i = 0; i < n; i++) {
                        if (!on[std::size_t(i)])
                            continue;
                        const double u = us[std::size_t(i)], v = vs[std::size_t(i)];
                        if (!job.bilinear) {
                            const int c = clampInt(int(std::floor(u + 0.5)), cu0, cu1) - cu0;
                            const int r = clampInt(int(std::floor(v + 0.5)), ra, rb) - ra;
                            values[std::size_t(i)] = float(rows[std::size_t(r)][c]);
                            continue;
                        }
                        // Neighbours beyond the last column or row repeat it.
                        const double fc = std::floor(u), fr = std::floor(v);
                        const double fu = u - fc, fv = v - fr;
                        const int c0 = clampInt(int(fc), cu0, cu1) - cu0, c1 = clampInt(int(fc) + 1, cu0, cu1) - cu0;
                        const Elem *p0 = rows[std::size_t(clampInt(int(fr), ra, rb) - ra)];
                        const Elem *p1 = rows[std::size_t(clampInt(int(fr) + 1, ra, rb) - ra)];
                        values[std::size_t(i)] =
                            float((1 - fu) * (1 - fv) * double(p0[c0]) + fu * (1 - fv) * double(p0[c1]) +
                                  (1 - fu) * fv * double(p1[c0]) + fu * fv * double(p1[c1]));
                    }
                }
                if (job.clear || all) {
                    ramimg::storeFloatSpan(out, row, band.x0, n, pair.out, values.data());
                } else {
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
