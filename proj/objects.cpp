// Payloads of the projection objects: option tables, configure steps and
// files.
#include "proj/objects.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>

#include "frame/configrec.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "proj/messages.h"

namespace quib::proj {

namespace {

// Degrees to radians and back: 90 degrees times kDegToRad gives about 1.5708, the radian input the
// projection calls take here.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Null record strings (the options that allow null) become the empty string, so they can be
// compared, appended and formatted without a null check.
const char *text(const char *s)
{
    return s ? s : "";
}

// A value as one word of a Tcl list, so that a saved file splits back
// into the options it was written from.
std::string element(const char *value)
{
    return tcl::listElement(text(value));
}

}  // namespace

// Formats every value with fmt and joins them with single spaces; out is replaced only when all
// succeed, and the first value that cannot be formatted leaves out unchanged and puts the format
// text into why.
bool formatValues(const char *fmt, std::initializer_list<double> values, std::string &out, Failure &why)
{
    std::string joined, one;
    for (double v : values) {
        if (!formatDouble(text(fmt), v, one)) {
            why = std::string(msg::kBadFormat) + text(fmt);
            return false;
        }
        if (!joined.empty())
            joined += ' ';
        joined += one;
    }
    out = std::move(joined);
    return true;
}

// Applies option/value pairs in order; an odd count is refused before anything is set, but a bad
// pair later on leaves the earlier pairs applied. An empty Failure means success here and
// throughout this file.
Failure applyWords(const Tk_ConfigSpec *specs, char *record, const std::vector<std::string> &words)
{
    // For the words -x 1 -y the message is: value for "-y" missing.
    if (words.size() % 2)
        return "value for \"" + words.back() + "\" missing";
    std::string why;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        if (!config::set(specs, record, words[i], words[i + 1], why))
            return why;
    return {};
}

// ------------------------------------------------------------------ proj

const Tk_ConfigSpec ProjPayload::specs[] = {
    {TK_CONFIG_STRING, "-projdef", "projdef", "Projdef", "proj=utm", offsetof(ProjRecord, projdef), 0, nullptr},
    {TK_CONFIG_INT, "-inv", "inv", "Inv", "0", offsetof(ProjRecord, inv), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-longitude", "longitude", "Longitude", "0.0", offsetof(ProjRecord, longitude), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-latitude", "latitude", "Latitude", "0.0", offsetof(ProjRecord, latitude), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-x", "x", "X", "0.0", offsetof(ProjRecord, x), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-y", "y", "Y", "0.0", offsetof(ProjRecord, y), 0, nullptr},
    {TK_CONFIG_STRING, "-fmtxy", "fmtxy", "Fmtxy", "%.12g", offsetof(ProjRecord, fmtxy), 0, nullptr},
    {TK_CONFIG_STRING, "-fmtll", "fmtll", "Fmtll", "%.12g", offsetof(ProjRecord, fmtll), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

ProjPayload::ProjPayload()
{
    // A new payload holds the table's defaults (projdef proj=utm, inv 0, formats %.12g) but no
    // projection until configure runs.
    config::setDefaults(specs, record());
}

ProjPayload::~ProjPayload()
{
    // Releases the strings the option table allocated in the record.
    config::freeStrings(specs, record());
}

std::unique_ptr<ProjPayload> ProjPayload::clone() const
{
    auto c = std::make_unique<ProjPayload>();
    // The copy starts without a projection, so configure builds its own from the copied definition
    // and recomputes the point.
    config::copy(specs, c->record(), record());
    // A copy whose definition no longer makes a projection keeps none.
    if (!c->configure().empty())
        c->pj.reset();
    return c;
}

// A format option that cannot format one number is refused when it is set,
// not when a point is converted later.
Failure checkFormats(std::initializer_list<const char *> formats)
{
    // Null formats count as empty text; the first bad format is the one reported.
    for (const char *f : formats)
        if (!isDoubleFormat(text(f)))
            return std::string(msg::kBadFormat) + text(f);
    return {};
}

// Formats are checked before anything changes. The projection is rebuilt only when none exists or
// the definition text differs from the one last built, and a failed build keeps the old projection
// and its text. The point is then recomputed: inv 0 projects longitude and latitude in degrees
// into x and y, and any other inv turns x and y back into degrees.
Failure ProjPayload::configure()
{
    if (Failure bad = checkFormats({rec.fmtxy, rec.fmtll}); !bad.empty())
        return bad;
    if (!pj || applied != text(rec.projdef)) {
        std::vector<std::string> words;
        std::string why;
        std::unique_ptr<Projection> made;
        // A definition that is not a valid Tcl list leaves made empty and gets the same allocation
        // message as one the library refuses.
        if (tcl::splitList(text(rec.projdef), words))
            made = Projection::create(ctx, words, why);
        if (!made)
            return std::string(msg::kAllocFailed) + text(rec.projdef);
        pj = std::move(made);
        applied = text(rec.projdef);
        // Set when any word of the current definition is exactly -r.
        reverseWord = false;
        for (const std::string &w : words)
            reverseWord |= w == "-r";
    }
    if (!rec.inv) {
        double x, y;
        if (!pj->forward(rec.longitude * kDegToRad, rec.latitude * kDegToRad, x, y))
            return msg::kPointFailed;
        rec.x = x;
        rec.y = y;
    } else {
        if (!pj->hasInverse())
            return msg::kNoInverse;
        double lam, phi;
        if (!pj->inverse(rec.x, rec.y, lam, phi))
            return msg::kPointFailed;
        rec.longitude = lam * kRadToDeg;
        rec.latitude = phi * kRadToDeg;
    }
    return {};
}

// Converts one point. With inv 0, u and v are longitude and latitude in degrees and the result is
// x y in fmtxy; otherwise u and v are x and y and the result is longitude and latitude in degrees
// in fmtll. Inputs and results are stored in the record before formatting, so they stay even when
// formatting fails.
Failure ProjPayload::project(double u, double v, std::string &out)
{
    if (!pj)
        return msg::kNoProjection;
    Failure why;
    if (!rec.inv) {
        double x, y;
        if (!pj->forward(u * kDegToRad, v * kDegToRad, x, y))
            return msg::kPointFailed;
        rec.longitude = u;
        rec.latitude = v;
        rec.x = x;
        rec.y = y;
        if (!formatValues(rec.fmtxy, {x, y}, out, why))
            return why;
    } else {
        if (!pj->hasInverse())
            return msg::kNotInversible;
        double lam, phi;
        if (!pj->inverse(u, v, lam, phi))
            return msg::kPointFailed;
        rec.x = u;
        rec.y = v;
        rec.longitude = lam * kRadToDeg;
        rec.latitude = phi * kRadToDeg;
        if (!formatValues(rec.fmtll, {rec.longitude, rec.latitude}, out, why))
            return why;
    }
    return {};
}

// Converts u and v in place, then appends the pairs to out, separated by single spaces. The format
// is checked once here, which is why the per-point formatDouble results go unchecked. On failure,
// bad receives the index of the first point whose converted first coordinate is NaN, out is left
// as it was, u and v stay partly converted and the record is unchanged.
Failure ProjPayload::projectMany(std::vector<double> &u, std::vector<double> &v, std::string &out, std::size_t &bad)
{
    if (!pj)
        return msg::kNoProjection;
    if (rec.inv && !pj->hasInverse())
        return msg::kNotInversible;
    const char *fmt = text(rec.inv ? rec.fmtll : rec.fmtxy);
    if (!isDoubleFormat(fmt))
        return std::string(msg::kBadFormat) + fmt;
    const std::size_t n = u.size();
    const bool forward = !rec.inv;
    // Converts and writes points [lo, hi); the index of the first point that
    // fails, or hi.
    auto convert = [&](const Projection &proj, std::size_t lo, std::size_t hi, std::string &textOut) {
        double *a = u.data() + lo, *b = v.data() + lo;
        const std::size_t m = hi - lo;
        if (forward) {
            for (std::size_t i = 0; i < m; i++) {
                a[i] *= kDegToRad;
                b[i] *= kDegToRad;
            }
            proj.forwardMany(a, b, m);
        } else {
            proj.inverseMany(a, b, m);
            for (std::size_t i = 0; i < m; i++) {
                a[i] *= kRadToDeg;
                b[i] *= kRadToDeg;
            }
        }
        std::string one;
        // Reserves about 24 characters per point to limit regrowth of the string.
        textOut.reserve(m * 24);
        for (std::size_t i = 0; i < m; i++) {
            // Only the first coordinate is tested; the index returned is absolute, lo + i, not
            // relative to the range.
            if (std::isnan(a[i]))
                return lo + i;
            if (i)
                textOut += ' ';
            formatDouble(fmt, a[i], one);
            textOut += one;
            textOut += ' ';
            formatDouble(fmt, b[i], one);
            textOut += one;
        }
        return hi;
    };
    // Read before conversion overwrites u and v in place, so the record can keep the last input
    // point.
    const double lastU = n ? u[n - 1] : 0, lastV = n ? v[n - 1] : 0;
    // Large batches go to two threads, each with its own context.
    std::size_t half = n >= 65536 ? n / 2 : n;
    Context second;
    // cloneIn is called only when a split is wanted; second is declared outside the thread block,
    // so it outlives the worker.
    std::unique_ptr<Projection> other = half < n ? pj->cloneIn(second) : nullptr;
    if (!other)
        half = n;
    std::string head, tail;
    // Each default equals the end of its range, meaning no failure.
    std::size_t failHead = half, failTail = n;
    {
        std::thread worker;
        if (other)
            worker = std::thread([&] { failTail = convert(*other, half, n, tail); });
        failHead = convert(*pj, 0, half, head);
        // The join must finish before tail and failTail are read below.
        if (worker.joinable())
            worker.join();
    }
    if (failHead < half || failTail < n) {
        // When both halves fail, the head's index is reported because it is the lower one.
        bad = failHead < half ? failHead : failTail;
        return msg::kPointFailed;
    }
    // A space goes before head only when out already has text; tail is non-empty only when the
    // work was split.
    if (!out.empty() && !head.empty())
        out += ' ';
    out += head;
    if (!tail.empty()) {
        out += ' ';
        out += tail;
    }
    if (n) {
        // The references pick fields by direction: forward stores the degrees into longitude and
        // latitude and the results into x and y, and inverse does the reverse.
        double &inA = rec.inv ? rec.x : rec.longitude, &inB = rec.inv ? rec.y : rec.latitude;
        double &outA = rec.inv ? rec.longitude : rec.x, &outB = rec.inv ? rec.latitude : rec.y;
        inA = lastU;
        inB = lastV;
        outA = u[n - 1];
        outB = v[n - 1];
    }
    return {};
}

std::string ProjPayload::saveText() const
{
    // The file is the definition text alone, which fromFile reads back.
    return text(rec.projdef);
}

std::unique_ptr<ProjPayload> ProjPayload::fromFile(const std::string &content, Failure &why)
{
    auto p = std::make_unique<ProjPayload>();
    // The file holds the definition alone; a trailing newline is not part
    // of it.
    std::string def = content;
    // Trailing CR and LF are stripped, so "proj=utm zone=10\r\n" becomes "proj=utm zone=10".
    while (!def.empty() && (def.back() == '\n' || def.back() == '\r'))
        def.pop_back();
    if (!config::set(specs, p->record(), "-projdef", def, why))
        return nullptr;
    // The loaded definition must build a projection and convert the record's default point; either
    // failure returns null with the reason in why.
    why = p->configure();
    if (!why.empty())
        return nullptr;
    return p;
}

// --------------------------------------------------------------- nad2nad

const Tk_ConfigSpec NadPayload::specs[] = {
    {TK_CONFIG_STRING, "-r", "r", "R", "conus", offsetof(NadRecord, region), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-inad", "inad", "Inad", "27,utm=10", offsetof(NadRecord, inad), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-onad", "onad", "Onad", "83,utm=10", offsetof(NadRecord, onad), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_DOUBLE, "-ix", "ix", "Ix", "500000.0", offsetof(NadRecord, ix), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-iy", "iy", "Iy", "3000000.0", offsetof(NadRecord, iy), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-ox", "ox", "Ox", "499986.22875", offsetof(NadRecord, ox), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-oy", "oy", "Oy", "3000264.81766", offsetof(NadRecord, oy), 0, nullptr},
    {TK_CONFIG_STRING, "-fmt", "fmt", "Fmt", "%.12g", offsetof(NadRecord, fmt), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

NadPayload::NadPayload()
{
    // Defaults take inad 27,utm=10, onad 83,utm=10 and region conus; nothing is built until
    // configure.
    config::setDefaults(specs, record());
}

NadPayload::~NadPayload()
{
    config::freeStrings(specs, record());
}

std::unique_ptr<NadPayload> NadPayload::clone() const
{
    auto c = std::make_unique<NadPayload>();
    config::copy(specs, c->record(), record());
    // The reason is dropped; configure assigns shift only when it succeeds, so a copy that fails
    // gets no shift from it.
    c->configure();
    return c;
}

// Every call rebuilds the shift from scratch, unlike proj and cs2cs. The format, both datum texts
// and their parsing are checked first. The new shift replaces the old one, and ox and oy are
// written, only after it has converted ix and iy, so any failure leaves the previous shift and
// output point in place.
Failure NadPayload::configure()
{
    if (Failure bad = checkFormats({rec.fmt}); !bad.empty())
        return bad;
    if (!rec.inad || !*rec.inad)
        return msg::kInadMissing;
    if (!rec.onad || !*rec.onad)
        return msg::kOnadMissing;
    DatumSide in, out;
    if (!parseDatumSide(rec.inad, in))
        return std::string(msg::kInadParse) + rec.inad;
    if (!parseDatumSide(rec.onad, out))
        return std::string(msg::kOnadParse) + rec.onad;
    Failure why;
    // A null region is passed as the empty string.
    std::unique_ptr<DatumShift> made = DatumShift::create(ctx, in, out, text(rec.region), why);
    if (!made)
        return why;
    double ox, oy;
    if (!made->apply(rec.ix, rec.iy, ox, oy, why))
        return why;
    shift = std::move(made);
    rec.ox = ox;
    rec.oy = oy;
    return {};
}

// Converts one point without touching the record; out is replaced with the two values in fmt.
Failure NadPayload::convert(double u, double v, std::string &out) const
{
    if (!shift)
        return msg::kNadUndefined;
    Failure why;
    double ou, ov;
    if (!shift->apply(u, v, ou, ov, why))
        return why;
    if (!formatValues(rec.fmt, {ou, ov}, out, why))
        return why;
    return {};
}

// Writes the options as one line of option/value words, leaving out empty datum and region texts.
// The four coordinates use %f with six decimals, so 499986.22875 is written as 499986.228750, and
// every string goes through element so that spaces survive reloading.
std::string NadPayload::saveText() const
{
    std::string out;
    if (rec.inad && *rec.inad)
        out += format("-inad %s ", element(rec.inad).c_str());
    if (rec.onad && *rec.onad)
        out += format("-onad %s ", element(rec.onad).c_str());
    if (rec.region && *rec.region)
        out += format("-r %s ", element(rec.region).c_str());
    out += format("-ix %f -iy %f -ox %f -oy %f -fmt %s", rec.ix, rec.iy, rec.ox, rec.oy, element(rec.fmt).c_str());
    return out;
}

// ----------------------------------------------------------------- cs2cs

const Tk_ConfigSpec CsPayload::specs[] = {
    {TK_CONFIG_STRING, "-ics", "ics", "Ics", "proj=utm zone=10 datum=NAD27", offsetof(CsRecord, ics),
     TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_STRING, "-ocs", "ocs", "Ocs", "proj=utm zone=10 datum=NAD83", offsetof(CsRecord, ocs),
     TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_DOUBLE, "-ix", "ix", "Ix", "500000.0", offsetof(CsRecord, ix), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-iy", "iy", "Iy", "3000000.0", offsetof(CsRecord, iy), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-iz", "iz", "Iz", "0.0", offsetof(CsRecord, iz), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-ox", "ox", "Ox", "499986.22875", offsetof(CsRecord, ox), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-oy", "oy", "Oy", "3000264.81766", offsetof(CsRecord, oy), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-oz", "oz", "Oz", "0.0", offsetof(CsRecord, oz), 0, nullptr},
    {TK_CONFIG_INT, "-rev", "rev", "Rev", "0", offsetof(CsRecord, rev), 0, nullptr},
    {TK_CONFIG_STRING, "-fmt", "fmt", "Fmt", "%.12g", offsetof(CsRecord, fmt), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

CsPayload::CsPayload()
{
    // The defaults describe a UTM zone 10 conversion from datum NAD27 to NAD83, together with its
    // input and output point.
    config::setDefaults(specs, record());
}

CsPayload::~CsPayload()
{
    config::freeStrings(specs, record());
}

std::unique_ptr<CsPayload> CsPayload::clone() const
{
    auto c = std::make_unique<CsPayload>();
    config::copy(specs, c->record(), record());
    // As with nad2nad, the reason is dropped, and transform is assigned only on success.
    c->configure();
    return c;
}

// The format and both definitions are checked first. The transform is rebuilt only when it is
// missing or either definition text changed: each side is built as its own projection so that an
// error names the side, then the grids each side needs are checked, then the transform is made,
// and members are replaced only after every step succeeds. The input point is then converted on
// copies into ox, oy and oz.
Failure CsPayload::configure()
{
    if (Failure bad = checkFormats({rec.fmt}); !bad.empty())
        return bad;
    if (!rec.ics || !*rec.ics)
        return msg::kIcsMissing;
    if (!rec.ocs || !*rec.ocs)
        return msg::kOcsMissing;
    if (!transform || appliedIn != rec.ics || appliedOut != rec.ocs) {
        std::vector<std::string> from, to;
        Failure why;
        if (!tcl::splitList(text(rec.ics), from))
            return std::string(msg::kIcsParse) + rec.ics;
        if (!tcl::splitList(text(rec.ocs), to))
            return std::string(msg::kOcsParse) + rec.ocs;
        std::unique_ptr<Projection> pin = Projection::create(ctx, from, why);
        if (!pin)
            return std::string(msg::kIcsParse) + rec.ics + "\n" + why;
        std::unique_ptr<Projection> pout = Projection::create(ctx, to, why);
        if (!pout)
            return std::string(msg::kOcsParse) + rec.ocs + "\n" + why;
        std::string side;
        // Both the built projection's parameters and the words with the datum expanded are
        // checked; side receives the reason, which is reported after the definition.
        if (!gridsAvailable(pin->params(), side) || !gridsAvailable(expandDatum(from), side))
            return std::string(msg::kIcsParse) + rec.ics + "\n" + side;
        if (!gridsAvailable(pout->params(), side) || !gridsAvailable(expandDatum(to), side))
            return std::string(msg::kOcsParse) + rec.ocs + "\n" + side;
        std::unique_ptr<Transform> made = Transform::create(ctx, from, to, why);
        // A transform that cannot be made is reported against the input definition.
        if (!made)
            return std::string(msg::kIcsParse) + rec.ics + "\n" + why;
        transform = std::move(made);
        in = std::move(pin);
        out = std::move(pout);
        appliedIn = rec.ics;
        appliedOut = rec.ocs;
    }
    double x = rec.ix, y = rec.iy, z = rec.iz;
    Failure why;
    if (!transform->apply(x, y, z, why))
        return why;
    rec.ox = x;
    rec.oy = y;
    rec.oz = z;
    return {};
}

// x, y and z are copies and the record is not changed; text is replaced with the three values in
// fmt.
Failure CsPayload::convert(double x, double y, double z, std::string &text) const
{
    if (!transform)
        return msg::kCsUndefined;
    Failure why;
    if (!transform->apply(x, y, z, why))
        return why;
    if (!formatValues(rec.fmt, {x, y, z}, text, why))
        return why;
    return {};
}

std::string CsPayload::saveText() const
{
    // Numbers use %.12g, twelve significant digits, so 499986.22875 is written exactly as it
    // reads.
    return format("-ics %s -ocs %s -ix %.12g -iy %.12g -ox %.12g -oy %.12g -rev %d -fmt %s",
                  element(rec.ics).c_str(), element(rec.ocs).c_str(), rec.ix, rec.iy, rec.ox, rec.oy, rec.rev,
                  element(rec.fmt).c_str());
}

// ------------------------------------------------------------------ geod

const Tk_ConfigSpec GeodPayload::specs[] = {
    {TK_CONFIG_STRING, "-geod", "geod", "Geod", "ellps=clrk66", offsetof(GeodRecord, geod), TK_CONFIG_NULL_OK,
     nullptr},
    {TK_CONFIG_INT, "-inv", "inv", "Inv", "1", offsetof(GeodRecord, inv), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-lat_1", "lat_1", "Lat_1", "42.25", offsetof(GeodRecord, lat1), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-lon_1", "lon_1", "Lon_1", "-71.11666667", offsetof(GeodRecord, lon1), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-lat_2", "lat_2", "Lat_2", "45.51666667", offsetof(GeodRecord, lat2), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-lon_2", "lon_2", "Lon_2", "-123.6833333", offsetof(GeodRecord, lon2), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-A", "A", "A", "-66.53059438", offsetof(GeodRecord, az), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-S", "S", "S", "4164192.64828", offsetof(GeodRecord, dist), 0, nullptr},
    {TK_CONFIG_STRING, "-fmt", "fmt", "Fmt", "%.12g", offsetof(GeodRecord, fmt), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

GeodPayload::GeodPayload()
{
    // Defaults include inv 1, two points, an azimuth and a distance; nothing is built until
    // configure.
    config::setDefaults(specs, record());
}

GeodPayload::~GeodPayload()
{
    config::freeStrings(specs, record());
}

std::unique_ptr<GeodPayload> GeodPayload::clone() const
{
    auto c = std::make_unique<GeodPayload>();
    config::copy(specs, c->record(), record());
    c->configure();
    return c;
}

// The geodesic is rebuilt when missing or when the -geod text changed, and an empty text is
// refused only in that branch. All six numbers must be finite. A non-zero inv writes azimuth and
// distance from the two points; inv 0 writes point 2 from point 1, the azimuth and the distance.
// The back azimuth is discarded either way.
Failure GeodPayload::configure()
{
    if (Failure bad = checkFormats({rec.fmt}); !bad.empty())
        return bad;
    if (!geodesic || applied != text(rec.geod)) {
        if (!rec.geod || !*rec.geod)
            return msg::kGeodMissing;
        std::vector<std::string> words;
        Failure why;
        std::unique_ptr<Geodesic> made;
        if (tcl::splitList(text(rec.geod), words))
            made = Geodesic::create(ctx, words, why);
        if (!made)
            return std::string(msg::kGeodParse) + rec.geod;
        geodesic = std::move(made);
        applied = rec.geod;
    }
    for (double v : {rec.lat1, rec.lon1, rec.lat2, rec.lon2, rec.az, rec.dist})
        if (!std::isfinite(v))
            return msg::kNotFinite;
    if (rec.inv) {
        double back;
        // Longitude comes before latitude in both calls.
        geodesic->inverse(rec.lon1, rec.lat1, rec.lon2, rec.lat2, rec.az, back, rec.dist);
    } else {
        double back;
        geodesic->direct(rec.lon1, rec.lat1, rec.az, rec.dist, rec.lon2, rec.lat2, back);
    }
    return {};
}

std::string GeodPayload::saveText() const
{
    // Every number uses %.12g; -geod and -inv come first and -fmt last, so the line loads back
    // through the same options.
    return format("-geod %s -inv %d -lat_1 %.12g -lon_1 %.12g -lat_2 %.12g -lon_2 %.12g -A %.12g -S %.12g -fmt %s",
                  element(rec.geod).c_str(), rec.inv, rec.lat1, rec.lon1, rec.lat2, rec.lon2, rec.az, rec.dist,
                  element(rec.fmt).c_str());
}

}  // namespace quib::proj
