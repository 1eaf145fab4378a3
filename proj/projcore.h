// The projection layer over the PROJ library: contexts, projections from
// definitions written as key=value words, coordinate-system conversions,
// North American datum shifts, geodesics, the library's catalogues and the
// degree-minute-second notation. Nothing here knows Tcl.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pj_ctx;
struct PJconsts;

namespace quib::proj {

// One library context per user (object or command call), so that errors
// and caches of one never reach another.
class Context {
public:
    Context();
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    pj_ctx *get() const { return ctx_; }
    int errnum() const;
    // The library's text for its last error, or for code.
    std::string errorText() const;
    std::string errorText(int code) const;

private:
    pj_ctx *ctx_;
};

struct PjDeleter {
    void operator()(PJconsts *p) const;
};
using PjHandle = std::unique_ptr<PJconsts, PjDeleter>;

// A projection from its definition words ("proj=utm", "zone=10", ...; a
// leading '+' is accepted).
class Projection {
public:
    // Null with why filled when the library refuses the words.
    static std::unique_ptr<Projection> create(Context &ctx, const std::vector<std::string> &words, std::string &why);

    bool hasInverse() const { return inverse_; }
    bool isLatLong() const { return latlong_; }
    // Longitude and latitude in radians to x, y in the projection's units;
    // false when the point cannot be projected.
    bool forward(double lam, double phi, double &x, double &y) const;
    bool inverse(double x, double y, double &lam, double &phi) const;
    // Many points in place (radians in, or out for the inverse); a point
    // that cannot be converted becomes NaN.
    void forwardMany(double *u, double *v, std::size_t n) const;
    void inverseMany(double *u, double *v, std::size_t n) const;
    // The definition as the library holds it, one key=value word each
    // (with the defaults the library filled in).
    std::vector<std::string> params() const;
    // The "proj=" id of the definition.
    std::string id() const;
    // Lines of the info subcommand ("a %f", "e %f", ... "datum_params ...").
    std::vector<std::string> info() const;
    // The same projection in another context, for another thread.
    std::unique_ptr<Projection> cloneIn(Context &ctx) const;
    PJconsts *handle() const { return pj_.get(); }
    Context &context() const { return *ctx_; }

private:
    Projection(Context &ctx, PjHandle pj);
    Context *ctx_;
    PjHandle pj_;
    bool inverse_ = false;
    bool latlong_ = false;
};

// A conversion between two coordinate systems, each given by definition
// words, with their datums: what cs2cs does. Geographic systems take and
// give degrees.
class Transform {
public:
    static std::unique_ptr<Transform> create(Context &ctx, const std::vector<std::string> &from,
                                             const std::vector<std::string> &to, std::string &why);
    bool apply(double &x, double &y, double &z, std::string &why) const;
    bool sourceIsLatLong() const { return srcLatLong_; }
    bool targetIsLatLong() const { return dstLatLong_; }

private:
    Transform(Context &ctx) : ctx_(&ctx) {}
    Context *ctx_;
    PjHandle op_;
    bool srcLatLong_ = false, dstLatLong_ = false;
};

// The datum words of a definition with datum=NAD27 written out as the
// shift grids it stands for, so that a missing grid is noticed rather than
// silently skipped. why is filled when none of the grids a definition needs
// can be found.
std::vector<std::string> expandDatum(const std::vector<std::string> &words);
bool gridsAvailable(const std::vector<std::string> &words, std::string &why);

// ------------------------------------------------------------ datum shifts

// One side of a North American datum conversion: "27,utm=10", "83,spcs=401,feet",
// "83,hp=name", "rev".
struct DatumSide {
    int datum = 0;        // 27 or 83; 0 when not given
    int utm = 0;          // 1..60
    int spcs = 0;         // State Plane zone, 61 and above
    bool feet = false;
    bool reverse = false;
    std::string hp;       // high-precision shift table
};
// False when the words are invalid (unknown or repeated words, zones out
// of range, feet without a State Plane zone).
bool parseDatumSide(std::string_view text, DatumSide &side);
// The projection text of a side: empty for a geographic side.
std::string datumSideProjection(const DatumSide &side);

class DatumShift {
public:
    // Everything set up from both sides and the region (may be empty);
    // null with a message of the configure step in why.
    static std::unique_ptr<DatumShift> create(Context &ctx, const DatumSide &in, const DatumSide &out,
                                              const std::string &region, std::string &why);
    bool apply(double u, double v, double &outU, double &outV, std::string &why) const;

private:
    DatumShift(Context &ctx) : ctx_(&ctx) {}
    Context *ctx_;
    DatumSide in_, out_;
    std::unique_ptr<Projection> inProj_, outProj_;
    PjHandle region_, inHp_, outHp_;
};

// -------------------------------------------------------------- geodesics

class Geodesic {
public:
    // From an ellipsoid definition ("ellps=clrk66", "a=6378137 rf=298.257").
    static std::unique_ptr<Geodesic> create(Context &ctx, const std::vector<std::string> &words, std::string &why);
    // Degrees and metres; back azimuth is the direction from point 2 to point 1.
    void inverse(double lon1, double lat1, double lon2, double lat2, double &az12, double &az21, double &s) const;
    void direct(double lon1, double lat1, double az12, double s, double &lon2, double &lat2, double &az21) const;

private:
    double a_ = 0, f_ = 0;
};

// ------------------------------------------------------------- catalogues

// "%s %s %s {%s}" of an ellipsoid, empty when unknown.
std::string ellipsoidEntry(std::string_view id);
std::vector<std::string> ellipsoidIds();
// The projection's id and the three braced parts of its description.
std::string projectionEntry(std::string_view id);
std::vector<std::string> projectionIds();

// --------------------------------------------------------- angle notation

// Degrees from "121d30'15.5\"W", "37.5N", "-121.5" and the like; false when
// the text is not an angle. end receives the number of characters read.
bool parseAngle(std::string_view text, double &degrees, std::size_t *end = nullptr);
// Degrees as degrees, minutes and seconds: Compact leaves out zero
// minutes and seconds and trailing zeros ("123dW", "36d8'40.985\"N");
// Fixed writes every part with leading zeros ("123d00'00.00\"W"). With
// posChar 0 the sign is written in front and no hemisphere letter after.
enum class DmsStyle { Compact, Fixed };
std::string formatDms(double degrees, int decimals, DmsStyle style, char posChar, char negChar);

// Splits a definition written as a Tcl-style word list into words: blanks
// separate, a leading '+' goes.
std::vector<std::string> definitionWords(std::string_view text);

}  // namespace quib::proj
