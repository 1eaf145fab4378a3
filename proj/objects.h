// Payloads of the projection objects: their option records (described by
// Tk configuration tables), the library handles made from them, the
// configure step of each type and their files. Nothing here knows Tcl
// beyond the option tables.
#pragma once

#include <tk.h>

#include <memory>
#include <string>
#include <vector>

#include "proj/projcore.h"

namespace quib::proj {

// The result of a step: empty on success, else the message.
using Failure = std::string;

// Common to the four payloads: the option record, its table and a context
// of the payload's own.
template <class Record>
class Payload {
public:
    Record rec{};
    Context ctx;

    char *record() { return reinterpret_cast<char *>(&rec); }
    const char *record() const { return reinterpret_cast<const char *>(&rec); }
};

// ------------------------------------------------------------------ proj

struct ProjRecord {
    char *projdef;
    int inv;
    double longitude, latitude, x, y;
    char *fmtxy;
    char *fmtll;
};

class ProjPayload : public Payload<ProjRecord> {
public:
    static const Tk_ConfigSpec specs[];
    ProjPayload();
    ~ProjPayload();
    std::unique_ptr<ProjPayload> clone() const;

    // The configure step after options were written into rec (the caller
    // puts the old record back when it fails).
    Failure configure();
    // project u v: (u, v) into the sample point and through the
    // projection; text receives the formatted result.
    Failure project(double u, double v, std::string &text);
    // The same for n points at once (u[i], v[i]); the results, joined by
    // blanks, are appended to text. The last point becomes the sample
    // point. bad receives the index of a point that failed.
    Failure projectMany(std::vector<double> &u, std::vector<double> &v, std::string &text, std::size_t &bad);

    std::string saveText() const;
    static std::unique_ptr<ProjPayload> fromFile(const std::string &text, Failure &why);

    std::unique_ptr<Projection> pj;
    bool reverseWord = false;  // a word of the definition was "-r"
    std::string applied;       // the definition pj was made from
};

// --------------------------------------------------------------- nad2nad

struct NadRecord {
    char *region;
    char *inad;
    char *onad;
    double ix, iy, ox, oy;
    char *fmt;
};

class NadPayload : public Payload<NadRecord> {
public:
    static const Tk_ConfigSpec specs[];
    NadPayload();
    ~NadPayload();
    std::unique_ptr<NadPayload> clone() const;

    Failure configure();
    Failure convert(double u, double v, std::string &text) const;

    std::string saveText() const;

    std::unique_ptr<DatumShift> shift;
};

// ----------------------------------------------------------------- cs2cs

struct CsRecord {
    char *ics;
    char *ocs;
    double ix, iy, iz, ox, oy, oz;
    int rev;
    char *fmt;
};

class CsPayload : public Payload<CsRecord> {
public:
    static const Tk_ConfigSpec specs[];
    CsPayload();
    ~CsPayload();
    std::unique_ptr<CsPayload> clone() const;

    Failure configure();
    Failure convert(double x, double y, double z, std::string &text) const;

    std::string saveText() const;

    std::unique_ptr<Transform> transform;
    std::unique_ptr<Projection> in, out;  // for iinfo, iparams, oinfo, oparams
    std::string appliedIn, appliedOut;
};

// ------------------------------------------------------------------ geod

struct GeodRecord {
    char *geod;
    int inv;
    double lat1, lon1, lat2, lon2, az, dist;
    char *fmt;
};

class GeodPayload : public Payload<GeodRecord> {
public:
    static const Tk_ConfigSpec specs[];
    GeodPayload();
    ~GeodPayload();
    std::unique_ptr<GeodPayload> clone() const;

    Failure configure();

    std::string saveText() const;

    std::unique_ptr<Geodesic> geodesic;
    std::string applied;
};

// Joins values formatted with fmt by blanks; false (why filled) when fmt is
// not a format for one number.
bool formatValues(const char *fmt, std::initializer_list<double> values, std::string &text, Failure &why);

// Applies "-option value" words to a record without a window (used when a
// payload is read from a file).
Failure applyWords(const Tk_ConfigSpec *specs, char *record, const std::vector<std::string> &words);

}  // namespace quib::proj
