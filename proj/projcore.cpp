// The projection layer over the PROJ library.
#include "proj/projcore.h"

#include <geodesic.h>
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/text.h"
#include "proj/messages.h"

namespace quib::proj {

namespace {

// Multiplying degrees by kDegToRad gives radians, e.g. 90 * kDegToRad ≈ 1.5708; kRadToDeg is its
// reciprocal, used to turn radians back into degrees.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Rebuilds definition text from bare words, e.g. {"proj=utm", "zone=33"} becomes "+proj=utm
// +zone=33", the form proj_create parses; an empty list gives an empty string.
std::string joinPlus(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words) {
        if (!text.empty())
            text += ' ';
        text += '+';
        text += w;
    }
    return text;
}

// Removes every leading '+', so "++k=1" becomes "k=1"; a word made only of pluses becomes empty.
std::string stripPlus(std::string_view w)
{
    while (!w.empty() && w.front() == '+')
        w.remove_prefix(1);
    return std::string(w);
}

// The value of key=value among the words, or null.
const std::string *valueOf(const std::vector<std::string> &words, std::string_view key, std::string &store)
{
    // The first word that starts with the key followed by '=' wins, so "lon_0=" matches with an
    // empty value while a bare "lon_0" never matches; the returned pointer aims into the caller's
    // store and is valid only until store changes.
    for (const std::string &w : words) {
        std::string_view v(w);
        if (v.size() > key.size() && v.compare(0, key.size(), key) == 0 && v[key.size()] == '=') {
            store = std::string(v.substr(key.size() + 1));
            return &store;
        }
    }
    return nullptr;
}

// Keeps empty pieces: "a,,b" gives {"a", "", "b"} and "" gives {""}, so the result never has zero
// entries.
std::vector<std::string> splitAt(std::string_view text, char sep)
{
    std::vector<std::string> out;
    while (true) {
        auto i = text.find(sep);
        out.emplace_back(text.substr(0, i));
        if (i == std::string_view::npos)
            break;
        text.remove_prefix(i + 1);
    }
    return out;
}

// The stripped copies live in plain so the char pointers handed to proj_create_argv stay valid for
// the whole call; an empty list returns null without calling the library, which leaves the
// context's error number untouched.
PjHandle createFromWords(Context &ctx, const std::vector<std::string> &words)
{
    std::vector<std::string> plain;
    for (const std::string &w : words)
        plain.push_back(stripPlus(w));
    std::vector<char *> argv;
    for (std::string &w : plain)
        argv.push_back(w.data());
    if (argv.empty())
        return nullptr;
    return PjHandle(proj_create_argv(ctx.get(), int(argv.size()), argv.data()));
}

// The projection's own words: the definition as the library holds it.
std::vector<std::string> definitionOf(PJconsts *pj)
{
    // An object for which the library reports no definition yields an empty word list.
    PJ_PROJ_INFO info = proj_pj_info(pj);
    return info.definition ? definitionWords(info.definition) : std::vector<std::string>{};
}

// Ids of geographic definitions, whose coordinates are angles left as they are by forward and
// inverse.
bool isLatLongId(const std::string &id)
{
    return id == "longlat" || id == "latlong" || id == "lonlat" || id == "latlon";
}

}  // namespace

// ---------------------------------------------------------------- context

Context::Context() : ctx_(proj_context_create())
{
    // The library would print its complaints on the process's stderr; they
    // reach the caller as messages instead.
    proj_log_level(ctx_, PJ_LOG_NONE);
    // The null context addresses the library's default context, so objects made outside ctx_ stay
    // quiet too.
    proj_log_level(nullptr, PJ_LOG_NONE);
}

// Every handle created in this context must be destroyed before the Context, since objects such as
// Projection keep a plain pointer to it.
Context::~Context()
{
    proj_context_destroy(ctx_);
}

// Zero means the context holds no error.
int Context::errnum() const
{
    return proj_context_errno(ctx_);
}

std::string Context::errorText() const
{
    return errorText(errnum());
}

// Gives an empty string when the library has no text for the code.
std::string Context::errorText(int code) const
{
    const char *t = proj_context_errno_string(ctx_, code);
    return t ? t : "";
}

// The deleter for handles, so each created object is released through proj_destroy exactly once.
void PjDeleter::operator()(PJconsts *p) const
{
    proj_destroy(p);
}

// Splits on runs of whitespace and strips leading pluses, dropping words that were only pluses: "
// +proj=merc  + +k=1" gives {"proj=merc", "k=1"}.
std::vector<std::string> definitionWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace((unsigned char)text[i]))
            i++;
        std::size_t j = i;
        while (j < text.size() && !std::isspace((unsigned char)text[j]))
            j++;
        if (j > i) {
            std::string w = stripPlus(text.substr(i, j - i));
            if (!w.empty())
                words.push_back(std::move(w));
        }
        i = j;
    }
    return words;
}

// ------------------------------------------------------------- projection

Projection::Projection(Context &ctx, PjHandle pj) : ctx_(&ctx), pj_(std::move(pj))
{
    // Whether an inverse exists and whether the definition is geographic are read once here and
    // consulted on every forward and inverse call.
    PJ_PROJ_INFO info = proj_pj_info(pj_.get());
    inverse_ = info.has_inverse != 0;
    latlong_ = isLatLongId(info.id ? info.id : "");
}

// why is set only when null is returned; for an empty word list createFromWords never reaches the
// library, so the context's error text would not describe the failure and a fixed message is used
// instead.
std::unique_ptr<Projection> Projection::create(Context &ctx, const std::vector<std::string> &words, std::string &why)
{
    PjHandle pj = createFromWords(ctx, words);
    if (!pj) {
        why = words.empty() ? std::string(msg::kEmptyDefinition) : ctx.errorText();
        return nullptr;
    }
    // Definitions that make coordinate operations other than a plain
    // projection (pipelines, datum steps) are not projections.
    if (proj_angular_input(pj.get(), PJ_FWD) == 0 && !isLatLongId(proj_pj_info(pj.get()).id ? proj_pj_info(pj.get()).id : "")) {
        why = msg::kNotProjection;
        return nullptr;
    }
    // The constructor is reached only with a non-null handle, here and in cloneIn.
    return std::unique_ptr<Projection>(new Projection(ctx, std::move(pj)));
}

std::unique_ptr<Projection> Projection::cloneIn(Context &ctx) const
{
    // proj_clone makes a separate object bound to ctx, so the copy can be used with that context;
    // a failed clone gives null.
    PjHandle pj(proj_clone(ctx.get(), pj_.get()));
    if (!pj)
        return nullptr;
    return std::unique_ptr<Projection>(new Projection(ctx, std::move(pj)));
}

// Angles are radians, as DatumShift passes them; on false x and y keep their old values except in
// the geographic case, which writes them before checking latitude.
bool Projection::forward(double lam, double phi, double &x, double &y) const
{
    if (!std::isfinite(lam) || !std::isfinite(phi))
        return false;
    if (latlong_) {
        x = lam;
        y = phi;
        // Geographic definitions pass coordinates through and only check latitude, with 1e-12 of
        // slack so a pole that rounded just past pi/2 still counts.
        return std::fabs(phi) <= M_PI_2 + 1e-12;
    }
    // Clearing the error first keeps an error left by an earlier point from failing this one.
    proj_errno_reset(pj_.get());
    PJ_COORD c = proj_trans(pj_.get(), PJ_FWD, proj_coord(lam, phi, 0, 0));
    if (proj_errno(pj_.get()) != 0 || !std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL)
        return false;
    x = c.xy.x;
    y = c.xy.y;
    return true;
}

bool Projection::inverse(double x, double y, double &lam, double &phi) const
{
    // Fails without asking the library when the definition has no inverse; unlike forward, the
    // geographic case does no latitude check.
    if (!inverse_ || !std::isfinite(x) || !std::isfinite(y))
        return false;
    if (latlong_) {
        lam = x;
        phi = y;
        return true;
    }
    proj_errno_reset(pj_.get());
    PJ_COORD c = proj_trans(pj_.get(), PJ_INV, proj_coord(x, y, 0, 0));
    if (proj_errno(pj_.get()) != 0 || !std::isfinite(c.lp.lam) || !std::isfinite(c.lp.phi) || c.lp.lam == HUGE_VAL)
        return false;
    lam = c.lp.lam;
    phi = c.lp.phi;
    return true;
}

namespace {

void transMany(PJconsts *pj, PJ_DIRECTION dir, double *u, double *v, std::size_t n)
{
    proj_errno_reset(pj);
    // Transforms both arrays in place with a stride of one double; z and t are passed as absent.
    proj_trans_generic(pj, dir, u, sizeof(double), n, v, sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
    // A failed point comes back non-finite; setting both of its values to NaN lets a caller test
    // either array.
    for (std::size_t i = 0; i < n; i++)
        if (!std::isfinite(u[i]) || !std::isfinite(v[i]) || u[i] == HUGE_VAL || v[i] == HUGE_VAL)
            u[i] = v[i] = NAN;
    // Leaves the object's error state clear after the batch, whatever individual points did.
    proj_errno_reset(pj);
}

}  // namespace

// u and v each hold n values, rewritten in place; failed points end up NaN in both.
void Projection::forwardMany(double *u, double *v, std::size_t n) const
{
    // Non-finite inputs are marked HUGE_VAL, which the library treats as a failed point and which
    // the later checks turn into NaN.
    for (std::size_t i = 0; i < n; i++)
        if (!std::isfinite(u[i]) || !std::isfinite(v[i]))
            u[i] = v[i] = HUGE_VAL;
    if (!latlong_)
        transMany(pj_.get(), PJ_FWD, u, v, n);
    else
        for (std::size_t i = 0; i < n; i++)
            if (!(std::fabs(v[i]) <= M_PI_2 + 1e-12))
                u[i] = v[i] = NAN;
}

void Projection::inverseMany(double *u, double *v, std::size_t n) const
{
    for (std::size_t i = 0; i < n; i++)
        if (!std::isfinite(u[i]) || !std::isfinite(v[i]))
            u[i] = v[i] = HUGE_VAL;
    if (!latlong_)
        transMany(pj_.get(), PJ_INV, u, v, n);
    else
        for (std::size_t i = 0; i < n; i++)
            if (u[i] == HUGE_VAL)
                u[i] = v[i] = NAN;
}

std::vector<std::string> Projection::params() const
{
    // The words as the library reports the definition back, not the words given to create.
    return definitionOf(pj_.get());
}

std::string Projection::id() const
{
    PJ_PROJ_INFO info = proj_pj_info(pj_.get());
    return info.id ? info.id : "";
}

// First reads the definition as a coordinate reference system to learn ellipsoid, origin and axis
// unit; only when the library rejects that does it parse the words directly. The datum part always
// comes from the words. Returns eleven "name value" lines in a fixed order.
std::vector<std::string> Projection::info() const
{
    const std::vector<std::string> words = params();
    // These defaults remain wherever neither path supplies a value: origin zero, scale one,
    // metres.
    double a = 0, b = 0, invf = 0;
    double lam0 = 0, phi0 = 0, x0 = 0, y0 = 0, k0 = 1, toMeter = 1;
    pj_ctx *c = ctx_->get();
    // The library tells parameters of coordinate reference systems, so the
    // definition is looked at as one.
    PjHandle crs(proj_create(c, (joinPlus(words) + " +type=crs").c_str()));
    // A definition carrying a datum shift becomes a bound system, whose source system holds the
    // ellipsoid and conversion read below.
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS)
        crs.reset(proj_get_source_crs(c, crs.get()));
    if (crs) {
        PjHandle ellps(proj_get_ellipsoid(c, crs.get()));
        int computed = 0;
        if (ellps)
            proj_ellipsoid_get_parameters(c, ellps.get(), &a, &b, &computed, &invf);
        PjHandle conv(proj_crs_get_coordoperation(c, crs.get()));
        if (conv) {
            int n = proj_coordoperation_get_param_count(c, conv.get());
            for (int i = 0; i < n; i++) {
                const char *name = nullptr, *auth = nullptr, *code = nullptr, *vs = nullptr, *un = nullptr,
                           *ua = nullptr, *uc = nullptr, *cat = nullptr;
                double v = 0, f = 1;
                // Parameters the library cannot give, or that carry no code, are skipped.
                if (!proj_coordoperation_get_param(c, conv.get(), i, &name, &auth, &code, &v, &vs, &f, &un, &ua, &uc,
                                                   &cat) ||
                    !code)
                    continue;
                const int epsg = std::atoi(code);
                // v times its unit conversion factor gives SI units: radians for angles, metres
                // for lengths. The scale factor is stored as given.
                const double si = v * f;
                switch (epsg) {
                case 8801: case 8811: case 8821: phi0 = si; break;
                case 8802: case 8812: case 8822: lam0 = si; break;
                case 8805: case 8815: k0 = v; break;
                case 8806: case 8816: case 8826: x0 = si; break;
                case 8807: case 8817: case 8827: y0 = si; break;
                default: break;
                }
            }
        }
        PjHandle cs(proj_crs_get_coordinate_system(c, crs.get()));
        // The first axis's conversion factor becomes to_meter, e.g. a definition in feet gives
        // about 0.3048; geographic systems are skipped because their factor is an angle unit.
        if (cs && !latlong_) {
            double factor = 1;
            if (proj_cs_get_axis_info(c, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr) &&
                factor > 0)
                toMeter = factor;
        }
    }
    if (!crs) {
        // Definitions the library takes as projections but not as systems
        // (utm without its zone, say): the ellipsoid of the words, and the
        // origin as written.
        std::vector<std::string> geo{"proj=longlat"};
        // Only the ellipsoid-defining words are copied onto a geographic definition, which the
        // library can read as a system even when the full definition fails.
        for (const std::string &w : words)
            for (const char *key : {"ellps=", "datum=", "a=", "b=", "rf=", "f=", "R=", "es=", "e="})
                if (w.rfind(key, 0) == 0)
                    geo.push_back(w);
        PjHandle g(proj_create(c, (joinPlus(geo) + " +type=crs").c_str()));
        PjHandle ellps(g ? proj_get_ellipsoid(c, g.get()) : nullptr);
        int computed = 0;
        if (ellps)
            proj_ellipsoid_get_parameters(c, ellps.get(), &a, &b, &computed, &invf);
        std::string v;
        // A parameter absent from the words leaves its default; lon_0 and lat_0 are degrees and
        // become radians, and since k_0 is read after k it wins when both appear.
        auto number = [&](const char *key, double &out, double factor) {
            if (valueOf(words, key, v))
                out = std::atof(v.c_str()) * factor;
        };
        number("lon_0", lam0, kDegToRad);
        number("lat_0", phi0, kDegToRad);
        number("x_0", x0, 1);
        number("y_0", y0, 1);
        number("k", k0, 1);
        number("k_0", k0, 1);
        number("to_meter", toMeter, 1);
    }
    // es = f(2 - f) with f = 1/invf; invf = 298.257223563 gives es ≈ 0.00669438, and a sphere
    // gives 0.
    const double es = invf > 0 ? (2.0 - 1.0 / invf) / invf : 0.0;
    // Datum: grids, a three- or seven-parameter shift, or none known.
    std::string store;
    std::string type = "UNKNOWN";
    double params[7] = {0, 0, 0, 0, 0, 0, 0};
    // nadgrids takes precedence over towgs84 when both are present.
    if (valueOf(words, "nadgrids", store)) {
        type = "GRIDSHIFT";
    } else if (const std::string *t = valueOf(words, "towgs84", store)) {
        // Up to seven comma-separated numbers are read; missing ones stay zero and extra ones are
        // ignored.
        std::vector<std::string> v = splitAt(*t, ',');
        for (std::size_t i = 0; i < v.size() && i < 7; i++)
            params[i] = std::atof(v[i].c_str());
        // Seven parameters count only when there are at least seven values and a rotation or scale
        // is nonzero, so towgs84=1,2,3,0,0,0,0 is treated as 3PARAM.
        if (v.size() >= 7 && (params[3] != 0 || params[4] != 0 || params[5] != 0 || params[6] != 0)) {
            type = "7PARAM";
            for (int i = 3; i < 6; i++)
                params[i] *= kDegToRad / 3600.0;  // arc seconds
            // The scale becomes a factor: 2 ppm gives 1.000002.
            params[6] = params[6] / 1e6 + 1.0;   // parts per million
        } else {
            type = "3PARAM";
            for (int i = 3; i < 7; i++)
                params[i] = 0;
            // A null shift on an ellipsoid of WGS84's size is WGS84 itself.
            if (params[0] == 0 && params[1] == 0 && params[2] == 0 && a == 6378137.0 &&
                std::fabs(es - 0.0066943800229) < 5e-11)
                type = "WGS84";
        }
    }
    // e is the square root of es, and fr_meter the reciprocal of to_meter.
    return {
        format("a %f", a),
        format("e %f", std::sqrt(es)),
        format("lam0 %f", lam0),
        format("phi0 %f", phi0),
        format("x0 %f", x0),
        format("y0 %f", y0),
        format("k0 %f", k0),
        format("to_meter %f", toMeter),
        format("fr_meter %f", 1.0 / toMeter),
        "datum_type " + type,
        format("datum_params %f %f %f %f %f %f %f", params[0], params[1], params[2], params[3], params[4], params[5],
               params[6]),
    };
}

// ----------------------------------------------------------------- grids

std::vector<std::string> expandDatum(const std::vector<std::string> &words)
{
    std::vector<std::string> out;
    bool nad27 = false, hasEllps = false;
    // Words come out stripped of pluses; every datum=NAD27 word is dropped and replaced once,
    // other datum words pass through unchanged.
    for (const std::string &w0 : words) {
        std::string w = stripPlus(w0);
        if (w == "datum=NAD27") {
            nad27 = true;
            continue;
        }
        if (w.rfind("ellps=", 0) == 0)
            hasEllps = true;
        out.push_back(w);
    }
    if (nad27) {
        // An ellipsoid already given in the words is kept rather than replaced.
        if (!hasEllps)
            out.push_back("ellps=clrk66");
        out.push_back("nadgrids=@conus,@alaska,@ntv2_0.gsb,@ntv1_can.dat");
    }
    return out;
}

// Returns true when there is no nadgrids word; otherwise each comma-separated name is looked up, a
// leading '@' marking it optional.
bool gridsAvailable(const std::vector<std::string> &words, std::string &why)
{
    std::string store;
    const std::string *grids = valueOf(words, "nadgrids", store);
    if (!grids)
        return true;
    std::vector<std::string> names = splitAt(*grids, ',');
    std::string missing;
    bool any = false;
    for (std::string name : names) {
        bool optional = !name.empty() && name.front() == '@';
        if (optional)
            name.erase(0, 1);
        // An empty name or "null" counts as available without a lookup.
        if (name.empty() || name == "null") {
            any = true;
            continue;
        }
        PJ_GRID_INFO gi = proj_grid_info(name.c_str());
        // The library reports an empty file name for a grid it cannot find.
        if (gi.filename[0]) {
            any = true;
        } else {
            if (!missing.empty())
                missing += ", ";
            missing += name;
            if (!optional) {
                // A required grid that is missing fails at once; the message lists it with any
                // optional grids already found missing.
                why = format(msg::kGridMissing, missing.c_str());
                return false;
            }
        }
    }
    // Fails when every listed grid is optional and none was found.
    if (!any) {
        why = format(msg::kGridMissing, missing.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- cs2cs

std::unique_ptr<Transform> Transform::create(Context &ctx, const std::vector<std::string> &from,
                                             const std::vector<std::string> &to, std::string &why)
{
    pj_ctx *c = ctx.get();
    std::unique_ptr<Transform> t(new Transform(ctx));
    // Each side goes through the same steps: expand NAD27, build the operation so the library
    // reports the full definition, check its grids, then read that definition as a system. Any
    // failure sets why and returns null.
    auto crsOf = [&](const std::vector<std::string> &words, bool &latlong) -> PjHandle {
        std::vector<std::string> w = expandDatum(words);
        PjHandle op = createFromWords(ctx, w);
        if (!op) {
            why = w.empty() ? std::string(msg::kEmptyDefinition) : ctx.errorText();
            return nullptr;
        }
        // The geographic flag is recorded before the grid check, so it is set even when that side
        // then fails.
        latlong = isLatLongId(proj_pj_info(op.get()).id ? proj_pj_info(op.get()).id : "");
        std::vector<std::string> full = definitionOf(op.get());
        if (!gridsAvailable(full, why))
            return nullptr;
        PjHandle crs(proj_create(c, (joinPlus(full) + " +type=crs").c_str()));
        if (!crs)
            why = ctx.errorText();
        return crs;
    };
    // The source side is built first, so why describes the first side that fails.
    PjHandle src = crsOf(from, t->srcLatLong_);
    if (!src)
        return nullptr;
    PjHandle dst = crsOf(to, t->dstLatLong_);
    if (!dst)
        return nullptr;
    // Only operations that do the datum shift the definitions ask for;
    // never the library's ballpark guess.
    const char *const options[] = {"ALLOW_BALLPARK=NO", nullptr};
    t->op_.reset(proj_create_crs_to_crs_from_pj(c, src.get(), dst.get(), nullptr, options));
    if (!t->op_) {
        // The library may find no operation without recording an error, hence the fixed message
        // when the error number is zero.
        why = ctx.errnum() ? ctx.errorText() : std::string(msg::kNoTransform);
        return nullptr;
    }
    // Axis order of the definitions (east, north), whatever the systems'
    // official order.
    PjHandle normal(proj_normalize_for_visualization(c, t->op_.get()));
    // If normalising fails, the operation in its original axis order is kept.
    if (normal)
        t->op_ = std::move(normal);
    return t;
}

// x, y and z are changed only on success; why is set only on failure.
bool Transform::apply(double &x, double &y, double &z, std::string &why) const
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        why = msg::kNotFinite;
        return false;
    }
    // The library's geographic systems take and give degrees here.
    proj_errno_reset(op_.get());
    PJ_COORD c = proj_trans(op_.get(), PJ_FWD, proj_coord(x, y, z, HUGE_VAL));
    int err = proj_errno(op_.get());
    if (err || !std::isfinite(c.xyz.x) || !std::isfinite(c.xyz.y) || c.xyz.x == HUGE_VAL) {
        // The error code is read right after the call, before anything else could overwrite it.
        why = err ? ctx_->errorText(err) : std::string(msg::kNoTransform);
        return false;
    }
    x = c.xyz.x;
    y = c.xyz.y;
    // A height the operation leaves non-finite is replaced by the input z.
    z = std::isfinite(c.xyz.z) ? c.xyz.z : z;
    return true;
}

// ---------------------------------------------------------- datum shifts

bool parseDatumSide(std::string_view text, DatumSide &side)
{
    // side is reset first; on failure it may hold values from the items read before the bad one.
    side = DatumSide{};
    bool seenDatum = false, seenUtm = false, seenSpcs = false, seenFeet = false, seenRev = false, seenHp = false;
    // Items are comma-separated, each kind at most once, and anything unrecognised fails,
    // including empty items, so empty text is rejected.
    for (const std::string &w : splitAt(text, ',')) {
        auto once = [](bool &seen) {
            if (seen)
                return false;
            seen = true;
            return true;
        };
        int n = 0;
        char tail = 0;
        if (w == "27" || w == "83") {
            if (!once(seenDatum))
                return false;
            side.datum = std::atoi(w.c_str());
        } else if (std::sscanf(w.c_str(), "utm=%d%c", &n, &tail) == 1) {
            if (!once(seenUtm) || n < 1 || n > 60)
                return false;
            side.utm = n;
        } else if (std::sscanf(w.c_str(), "spcs=%d%c", &n, &tail) == 1) {
            if (!once(seenSpcs) || n < 61)
                return false;
            side.spcs = n;
        } else if (w == "feet") {
            if (!once(seenFeet))
                return false;
            side.feet = true;
        } else if (w == "rev") {
            if (!once(seenRev))
                return false;
            side.reverse = true;
        } else if (w.rfind("hp=", 0) == 0 && w.size() > 3) {
            if (!once(seenHp))
                return false;
            side.hp = w.substr(3);
        } else {
            return false;
        }
    }
    // feet applies only to state plane, and utm and spcs exclude each other.
    if (side.feet && !side.spcs)
        return false;
    if (side.utm && side.spcs)
        return false;
    return true;
}

std::string datumSideProjection(const DatumSide &side)
{
    // An unset datum is treated as 27, as it is in DatumShift.
    const int datum = side.datum ? side.datum : 27;
    if (side.utm)
        return format("proj=utm zone=%d %s", side.utm, datum == 83 ? "ellps=GRS80" : "ellps=clrk66");
    if (side.spcs)
        return side.feet ? format("init=nad%d:%d no_defs units=us-ft", datum, side.spcs)
                         : format("init=nad%d:%d no_defs", datum, side.spcs);
    // An empty result means the side is plain geographic degrees, with no projection.
    return {};
}

namespace {

// A horizontal shift through a grid: forward takes the old datum to the new.
PjHandle gridShift(Context &ctx, const std::string &grid)
{
    std::string why;
    // The grid name goes through the same availability check as a nadgrids list, so a leading '@'
    // marks it optional there too.
    if (!gridsAvailable({"nadgrids=" + grid}, why))
        return nullptr;
    return createFromWords(ctx, {"proj=hgridshift", "grids=" + grid});
}

// lam and phi are radians and are changed only on success.
bool shift(PJconsts *op, PJ_DIRECTION dir, double &lam, double &phi)
{
    proj_errno_reset(op);
    PJ_COORD c = proj_trans(op, dir, proj_coord(lam, phi, 0, 0));
    if (proj_errno(op) || !std::isfinite(c.lp.lam) || c.lp.lam == HUGE_VAL)
        return false;
    lam = c.lp.lam;
    phi = c.lp.phi;
    return true;
}

}  // namespace

// Checks run in order: high-precision grid conflicts, loading those grids, the region rules, then
// the two projections; why names the first failure.
std::unique_ptr<DatumShift> DatumShift::create(Context &ctx, const DatumSide &in, const DatumSide &out,
                                               const std::string &region, std::string &why)
{
    std::unique_ptr<DatumShift> s(new DatumShift(ctx));
    s->in_ = in;
    s->out_ = out;
    const int inDatum = in.datum ? in.datum : 27, outDatum = out.datum ? out.datum : 27;
    if (!in.hp.empty() && inDatum == 27) {
        why = msg::kHpConflictIn;
        return nullptr;
    }
    if (!out.hp.empty() && outDatum == 27) {
        why = msg::kHpConflictOut;
        return nullptr;
    }
    if (!in.hp.empty() && !out.hp.empty()) {
        why = msg::kHpBoth;
        return nullptr;
    }
    // Each pair links one side's grid name to the slot that receives its loaded shift.
    for (const auto &[hp, slot] : {std::pair{&in.hp, &s->inHp_}, std::pair{&out.hp, &s->outHp_}}) {
        if (hp->empty())
            continue;
        *slot = gridShift(ctx, *hp);
        if (!*slot) {
            why = std::string(msg::kHtabFailed) + *hp;
            return nullptr;
        }
    }
    if (!region.empty()) {
        // A region with equal datums and no high-precision grid has nothing to do and is rejected;
        // with a high-precision grid present the region is accepted but not loaded.
        if (in.hp.empty() && out.hp.empty() && inDatum == outDatum) {
            why = msg::kIdenticalDatums;
            return nullptr;
        }
        if (inDatum != outDatum) {
            s->region_ = gridShift(ctx, region);
            if (!s->region_) {
                why = std::string(msg::kRegionFailed) + region;
                return nullptr;
            }
        }
    } else if (inDatum != outDatum) {
        why = msg::kRegionMissing;
        return nullptr;
    }
    // Sides without utm or spcs leave their projection slot empty and are handled as degrees in
    // apply.
    for (const auto &[side, slot] : {std::pair{&in, &s->inProj_}, std::pair{&out, &s->outProj_}}) {
        std::string text = datumSideProjection(*side);
        if (text.empty())
            continue;
        std::string reason;
        *slot = Projection::create(ctx, definitionWords(text), reason);
        if (!*slot) {
            why = reason;
            return nullptr;
        }
    }
    return s;
}

// Input is swapped if asked, unprojected or turned from degrees to radians, shifted, then
// projected or turned back to degrees and swapped for output.
bool DatumShift::apply(double u, double v, double &outU, double &outV, std::string &why) const
{
    if (in_.reverse)
        std::swap(u, v);
    double lam, phi;
    if (inProj_) {
        if (!inProj_->inverse(u, v, lam, phi)) {
            why = msg::kPointFailed;
            return false;
        }
    } else {
        lam = u * kDegToRad;
        phi = v * kDegToRad;
    }
    const int inDatum = in_.datum ? in_.datum : 27;
    // The input-side high-precision grid is undone, the region grid is run forward from datum 27
    // and inverse otherwise, and the output-side grid is applied; each step runs only when its
    // shift was loaded.
    if ((inHp_ && !shift(inHp_.get(), PJ_INV, lam, phi)) ||
        (region_ && !shift(region_.get(), inDatum == 27 ? PJ_FWD : PJ_INV, lam, phi)) ||
        (outHp_ && !shift(outHp_.get(), PJ_FWD, lam, phi))) {
        why = msg::kOutsideGrid;
        return false;
    }
    if (outProj_) {
        if (!outProj_->forward(lam, phi, outU, outV)) {
            why = msg::kPointFailed;
            return false;
        }
    } else {
        outU = lam * kRadToDeg;
        outV = phi * kRadToDeg;
    }
    if (out_.reverse)
        std::swap(outU, outV);
    return true;
}

// -------------------------------------------------------------- geodesics

std::unique_ptr<Geodesic> Geodesic::create(Context &ctx, const std::vector<std::string> &words, std::string &why)
{
    // An empty word list fails before any library call.
    if (words.empty()) {
        why = msg::kEmptyDefinition;
        return nullptr;
    }
    pj_ctx *c = ctx.get();
    std::vector<std::string> w;
    for (const std::string &x : words)
        w.push_back(stripPlus(x));
    bool hasProj = false;
    for (const std::string &x : w)
        hasProj |= x.rfind("proj=", 0) == 0;
    // Without a proj= word the words are taken as a geographic definition, so "ellps=GRS80" alone
    // is enough.
    if (!hasProj)
        w.insert(w.begin(), "proj=longlat");
    PjHandle crs(proj_create(c, (joinPlus(w) + " +type=crs").c_str()));
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS)
        crs.reset(proj_get_source_crs(c, crs.get()));
    PjHandle ellps(crs ? proj_get_ellipsoid(c, crs.get()) : nullptr);
    if (!ellps) {
        why = ctx.errnum() ? ctx.errorText() : std::string(msg::kNoEllipsoid);
        return nullptr;
    }
    double a = 0, b = 0, invf = 0;
    int computed = 0;
    proj_ellipsoid_get_parameters(c, ellps.get(), &a, &b, &computed, &invf);
    // Also rejects a NaN axis, since the comparison fails for NaN.
    if (!(a > 0)) {
        why = msg::kNoEllipsoid;
        return nullptr;
    }
    auto g = std::make_unique<Geodesic>();
    g->a_ = a;
    // An inverse flattening of zero or less gives a sphere.
    g->f_ = invf > 0 ? 1.0 / invf : 0.0;
    return g;
}

namespace {

double normaliseAzimuth(double az)
{
    // remainder maps into [-180, 180], and -180 is turned into 180 so the range is (-180, 180]:
    // 540 gives -180, then 180.
    az = std::remainder(az, 360.0);
    return az == -180.0 ? 180.0 : az;
}

}  // namespace

void Geodesic::inverse(double lon1, double lat1, double lon2, double lat2, double &az12, double &az21,
                       double &s) const
{
    geod_geodesic g;
    // The geodesic data are recomputed from a_ and f_ on every call.
    geod_init(&g, a_, f_);
    double azi1 = 0, azi2 = 0;
    // The library takes latitude before longitude, unlike this method's arguments.
    geod_inverse(&g, lat1, lon1, lat2, lon2, &s, &azi1, &azi2);
    az12 = normaliseAzimuth(azi1);
    // The back azimuth is the forward azimuth at the second point turned by 180 degrees.
    az21 = normaliseAzimuth(azi2 + 180.0);
}

void Geodesic::direct(double lon1, double lat1, double az12, double s, double &lon2, double &lat2,
                      double &az21) const
{
    geod_geodesic g;
    geod_init(&g, a_, f_);
    double azi2 = 0;
    geod_direct(&g, lat1, lon1, az12, s, &lat2, &lon2, &azi2);
    // The longitude is reduced to [-180, 180].
    lon2 = std::remainder(lon2, 360.0);
    az21 = normaliseAzimuth(azi2 + 180.0);
}

// ------------------------------------------------------------- catalogues

namespace {

std::string braced(std::string_view s)
{
    // Non-empty text without spaces goes out as it is, anything else in braces: "Transverse
    // Mercator" becomes "{Transverse Mercator}", and "" becomes "{}".
    if (s.find(' ') == std::string_view::npos && !s.empty())
        return std::string(s);
    return "{" + std::string(s) + "}";
}

}  // namespace

std::string ellipsoidEntry(std::string_view id)
{
    // The library's table ends at an entry with a null id; an unknown id gives an empty string.
    for (const PJ_ELLPS *e = proj_list_ellps(); e && e->id; e++)
        if (id == e->id)
            return format("%s %s %s {%s}", e->id, e->major, e->ell, e->name);
    return {};
}

std::vector<std::string> ellipsoidIds()
{
    std::vector<std::string> ids;
    for (const PJ_ELLPS *e = proj_list_ellps(); e && e->id; e++)
        ids.emplace_back(e->id);
    return ids;
}

std::string projectionEntry(std::string_view id)
{
    for (const PJ_OPERATIONS *op = proj_list_operations(); op && op->id; op++) {
        if (id != op->id)
            continue;
        // descr points to the description string; a missing or empty one gives empty name, class
        // and parameters.
        std::string descr = op->descr && *op->descr ? *op->descr : "";
        // Name, class line, then the parameters with tabs as blanks.
        std::string name, cls, rest;
        auto nl = descr.find('\n');
        name = descr.substr(0, nl);
        if (nl != std::string::npos) {
            std::string after = descr.substr(nl + 1);
            auto nl2 = after.find('\n');
            cls = after.substr(0, nl2);
            if (nl2 != std::string::npos)
                rest = after.substr(nl2 + 1);
        }
        // Only tabs and newlines are replaced and the ends trimmed; runs of blanks inside are
        // kept.
        for (std::string *s : {&cls, &rest}) {
            for (char &ch : *s)
                if (ch == '\t' || ch == '\n')
                    ch = ' ';
            while (!s->empty() && s->front() == ' ')
                s->erase(0, 1);
            while (!s->empty() && s->back() == ' ')
                s->pop_back();
        }
        return std::string(op->id) + " " + braced(name) + " " + braced(cls) + " " + braced(rest);
    }
    return {};
}

std::vector<std::string> projectionIds()
{
    std::vector<std::string> ids;
    // Ids come in the library's table order.
    for (const PJ_OPERATIONS *op = proj_list_operations(); op && op->id; op++)
        ids.emplace_back(op->id);
    return ids;
}

// --------------------------------------------------------- angle notation

bool parseAngle(std::string_view text, double &degrees, std::size_t *end)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i]))
        i++;
    double sign = 1;
    // A sign is allowed only before the first number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        sign = text[i] == '-' ? -1 : 1;
        i++;
    }
    double value = 0;
    bool any = false;
    // Up to three parts: degrees, minutes, seconds, each a decimal number
    // followed by d/D, ' and ", in order; a plain number is degrees.
    static const char marks[3] = {'d', '\'', '"'};
    static const double scale[3] = {1.0, 1.0 / 60.0, 1.0 / 3600.0};
    int part = 0;
    // Each part must start with a digit or '.', so "10d30" is 10 degrees plus 30 minutes, giving
    // 10.5.
    while (part < 3 && i < text.size() && (std::isdigit((unsigned char)text[i]) || text[i] == '.')) {
        std::string num(text.substr(i));
        char *stop = nullptr;
        double v = std::strtod(num.c_str(), &stop);
        std::size_t used = std::size_t(stop - num.c_str());
        if (used == 0)
            break;
        i += used;
        any = true;
        int mark = -1;
        if (i < text.size()) {
            char ch = text[i];
            if (ch == 'D')
                ch = 'd';
            // Marks are searched only from the current part on, so the parts must come in order:
            // in "5'10d" the 'd' is not found, 10 is taken as seconds and the leftover 'd' makes
            // the parse fail.
            for (int k = part; k < 3; k++)
                if (ch == marks[k])
                    mark = k;
        }
        // A number without a mark takes the unit of the current part and ends the angle.
        if (mark < 0) {
            value += v * scale[part];
            break;
        }
        value += v * scale[mark];
        part = mark + 1;
        i++;
    }
    if (!any)
        return false;
    if (i < text.size()) {
        switch (text[i]) {
        case 'N': case 'n': case 'E': case 'e': i++; break;
        // S and W flip the sign, so "-12W" gives +12.
        case 'S': case 's': case 'W': case 'w': sign = -sign; i++; break;
        default: break;
        }
    }
    // The angle must end at whitespace or the end of text; end then receives that position.
    if (i < text.size() && !std::isspace((unsigned char)text[i]))
        return false;
    degrees = sign * value;
    if (end)
        *end = i;
    return std::isfinite(degrees);
}

std::string formatDms(double degrees, int decimals, DmsStyle style, char posChar, char negChar)
{
    if (!std::isfinite(degrees))
        return "*";
    decimals = std::clamp(decimals, 0, 9);
    const bool negative = degrees < 0;
    const double scale = std::pow(10.0, decimals);
    // Rounding once, in units of one arc second divided by 10^decimals, lets carries propagate:
    // 29.99999999 with no decimals becomes 30d, not 29d59'60".
    const double total = std::round(std::fabs(degrees) * 3600.0 * scale);
    const long long whole = (long long)(total / scale);
    const long long frac = (long long)(total - double(whole) * scale);
    // For -12.5 and no decimals: total 45000, so deg 12, min 30, sec 0.
    const long long deg = whole / 3600, min = (whole / 60) % 60, sec = whole % 60;
    std::string sign, hemi;
    // With a hemisphere letter the sign is shown only by the letter; otherwise a minus appears
    // only when the rounded value is not zero.
    if (posChar)
        hemi = std::string(1, negative ? negChar : posChar);
    else if (negative && total > 0)
        sign = "-";
    // frac is printed zero-padded to the decimals width, e.g. 5 with two decimals as "05".
    std::string seconds = decimals ? format("%lld.%0*lld", sec, decimals, frac) : format("%lld", sec);
    // Fixed always shows two-digit minutes and seconds: -12.5 gives -12d30'00".
    if (style == DmsStyle::Fixed) {
        if (sec < 10)
            seconds.insert(0, "0");
        return format("%s%lldd%02lld'%s\"%s", sign.c_str(), deg, min, seconds.c_str(), hemi.c_str());
    }
    if (sec || frac) {
        // Trailing zeros of the fraction are trimmed: 1.500 seconds prints as 1.5.
        if (decimals) {
            while (seconds.back() == '0')
                seconds.pop_back();
            if (seconds.back() == '.')
                seconds.pop_back();
        }
        return format("%s%lldd%lld'%s\"%s", sign.c_str(), deg, min, seconds.c_str(), hemi.c_str());
    }
    // Zero seconds are left out, and zero minutes as well: -12.5 gives -12d30', and 12 gives 12d.
    if (min)
        return format("%s%lldd%lld'%s", sign.c_str(), deg, min, hemi.c_str());
    return format("%s%lldd%s", sign.c_str(), deg, hemi.c_str());
}

}  // namespace quib::proj
