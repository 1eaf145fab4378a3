// The projection commands: the object types proj, nad2nad, cs2cs and geod
// with their create commands and object commands, proj.info, and the state
// of the last library error (proj.exitCode, proj.module).
#include <tk.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/configrec.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "proj/messages.h"
#include "proj/objects.h"
#include "proj/programs.h"
#include "quib/ramobj.h"

namespace quib::proj {

namespace {

// ------------------------------------------------------ last library error

struct LastError {
    // Stays 0 until a library or program failure is recorded.
    int code = 0;
    std::string module;
};

// The single record kept with the interpreter under "quib.proj". libraryError and programCmd write
// it; exitCodeCmd and moduleCmd read it.
LastError &lastError(Tcl_Interp *interp)
{
    return tcl::assocData<LastError>(interp, "quib.proj");
}

// A failure of the library under a command or object: remembered for
// proj.exitCode and proj.module, and the command's error.
int libraryError(Tcl_Interp *interp, const char *module, const std::string &text, int code = 1)
{
    // Nothing on a success path clears this record, so proj.exitCode and proj.module report the
    // most recent failure.
    LastError &e = lastError(interp);
    e.code = code;
    e.module = module;
    return tcl::error(interp, text);
}

// ----------------------------------------------------------- object types

// The glue between the object framework and a payload class.
template <class P>
struct ObjectType {
    static P *payload(RAMOBJ *obj) { return static_cast<P *>(obj->data); }
    // Each object counts as one item that is always selected and never reported as modified.
    static int count(RAMOBJ *) { return 1; }
    static int isSelected(RAMOBJ *, int) { return 1; }
    static int modified(RAMOBJ *) { return 0; }
    // The copy is handed to the framework as a raw pointer, and free deletes it as the same
    // payload type.
    static void *clone(void *data, int) { return static_cast<P *>(data)->clone().release(); }
    static void free(void *data) { delete static_cast<P *>(data); }
    static void *empty() { return new P; }
    // Returns 0 when the object has no payload. Otherwise it truncates the file, writes saveText
    // and returns 1 only when the stream is still good.
    static int save(RAMOBJ *obj, const char *file, int)
    {
        if (!obj->data)
            return 0;
        std::ofstream out(file, std::ios::trunc);
        out << payload(obj)->saveText();
        return out.good() ? 1 : 0;
    }
};

bool readWholeFile(const char *file, std::string &text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// On any failure this returns null with status 1. The reason from fromFile is dropped.
void *loadProj(const char *file, int *status)
{
    std::string text;
    Failure why;
    std::unique_ptr<ProjPayload> p;
    if (readWholeFile(file, text))
        p = ProjPayload::fromFile(text, why);
    if (status)
        *status = p ? 0 : 1;
    return p.release();
}

// Payloads saved as "-option value" words.
template <class P>
void *loadWords(const char *file, int *status)
{
    std::string text;
    std::vector<std::string> words;
    auto p = std::make_unique<P>();
    // Each step runs only if the previous one succeeded: read the file, split it as a Tcl list,
    // apply the words to the record, then run configure. On failure p is destroyed with the partly
    // filled record.
    bool ok = readWholeFile(file, text) && tcl::splitList(text, words) &&
              applyWords(P::specs, p->record(), words).empty() && p->configure().empty();
    if (status)
        *status = ok ? 0 : 1;
    return ok ? p.release() : nullptr;
}

// ------------------------------------------------- type-specific configure

template <class P>
int configureInfo(Tcl_Interp *interp, P *p, const char *option)
{
    // The Tk configuration calls need a window, so the main window is used. Without one this
    // returns TCL_ERROR.
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    return Tk_ConfigureInfo(interp, main, const_cast<Tk_ConfigSpec *>(P::specs), p->record(), option, 0);
}

// Writes option words into the payload and runs its configure step; on
// failure the payload keeps its earlier options.
template <class P>
int configureWords(Tcl_Interp *interp, const char *module, P *p, int argc, const char **argv)
{
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    // The record is copied before Tk writes into it. Both a Tk failure and a failed configure step
    // restore the copy, and the copy's strings are freed on every path.
    typename std::remove_reference_t<decltype(p->rec)> saved{};
    config::copy(P::specs, reinterpret_cast<char *>(&saved), p->record());
    int code = Tk_ConfigureWidget(interp, main, const_cast<Tk_ConfigSpec *>(P::specs), argc, argv, p->record(),
                                  TK_CONFIG_ARGV_ONLY);
    if (code == TCL_OK) {
        Failure why = p->configure();
        if (!why.empty()) {
            config::copy(P::specs, p->record(), reinterpret_cast<char *>(&saved));
            code = libraryError(interp, module, why);
        }
    } else {
        config::copy(P::specs, p->record(), reinterpret_cast<char *>(&saved));
    }
    config::freeStrings(P::specs, reinterpret_cast<char *>(&saved));
    return code;
}

// The configure subcommand of a type (projconfigure and its siblings).
template <class P>
int configureSub(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    P *p = ObjectType<P>::payload(obj);
    // Two words report all options, three report one option, and more set options.
    if (argc == 2)
        return configureInfo(interp, p, nullptr);
    if (argc == 3)
        return configureInfo(interp, p, argv[2]);
    int code = configureWords(interp, argv[0], p, argc - 2, argv + 2);
    // The framework is told of the change only when every option applied and the configure step
    // succeeded.
    if (code == TCL_OK)
        objUpdate(obj);
    return code;
}

// The get subcommand of a type (projget and its siblings).
template <class P>
int getSub(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    // Exactly one option name is accepted.
    if (argc != 3)
        return tcl::error(interp, usage(argv[0], argv[1], " option"));
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    P *p = ObjectType<P>::payload(obj);
    return Tk_ConfigureValue(interp, main, const_cast<Tk_ConfigSpec *>(P::specs), p->record(), argv[2], 0);
}

// The type subcommand of a type whose answer is its name.
template <const char *Name>
int typeSub(Tcl_Interp *interp, RAMOBJ *, int, const char **)
{
    return tcl::setResult(interp, Name);
}

// Named arrays, because a const char* template argument needs an object with linkage.
constexpr char kNadType[] = "nad2nad", kCsType[] = "cs2cs", kGeodType[] = "geod";

// A number word: the plain decimal form read directly, anything else
// through Tcl's rules.
bool parseNumber(Tcl_Interp *interp, const char *word, double &out)
{
    // A word is taken by from_chars only when all of it is consumed. "12.5" takes this path, while
    // "0x1A" stops after "0" and falls through to Tcl_GetDouble, which leaves any error in the
    // interpreter.
    const char *end = word + std::strlen(word);
    auto r = std::from_chars(word, end, out);
    if (r.ec == std::errc() && r.ptr == end && *word != '+')
        return true;
    return Tcl_GetDouble(interp, word, &out) == TCL_OK;
}

bool readDoubles(Tcl_Interp *interp, const char *const *words, int n, double *out)
{
    // Stops at the first word that is not a number, leaving Tcl's message as the result.
    for (int i = 0; i < n; i++)
        if (Tcl_GetDouble(interp, words[i], &out[i]) != TCL_OK)
            return false;
    return true;
}

// Runs an object's subcommand: the framework's common ones first, then the
// type's own from its table.
template <class Entry, std::size_t N>
int objectCommand(ClientData data, Tcl_Interp *interp, int argc, const char **argv, const Entry (&table)[N],
                  const char *usageTail)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    // The framework's common subcommands are tried first. RAMOBJ_NOT_COMMON means none of them
    // matched.
    int code = objDefCommand(obj, interp, argc, argv);
    if (code != RAMOBJ_NOT_COMMON)
        return code;
    const Entry *e = argc >= 2 ? findSubcommand(table, argv[1]) : nullptr;
    if (!e)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + usageTail);
    // Type subcommands need a payload; the common ones above do not.
    if (!obj->data)
        return tcl::error(interp, "Undefined object");
    // Handlers run under tcl::guard. geodPoints reports a bad format by throwing from inside its
    // handler.
    return tcl::guard(interp, [&] { return e->run(interp, obj, argc, argv); });
}

struct Sub {
    const char *name;
    int minLength;
    int (*run)(Tcl_Interp *, RAMOBJ *, int, const char **);
};

// ------------------------------------------------------------ proj object

ProjPayload *projOf(RAMOBJ *obj)
{
    return ObjectType<ProjPayload>::payload(obj);
}

// The words of a list of numbers, one after another. Plain lists (words
// separated by white space) are read in place; a list that quotes or braces
// its words is split by Tcl's rules first.
class NumberWords {
public:
    // Text holding any Tcl quoting or substitution character is split by Tcl_SplitList into an
    // array that split_ owns and frees with Tcl_Free. Other text is scanned in place. A failed
    // split sets bad_, and because no interpreter is passed it leaves no message.
    NumberWords(const char *text) : at_(text)
    {
        if (std::strpbrk(text, "{}\"\\[]$;")) {
            int n = 0;
            const char **elems = nullptr;
            if (Tcl_SplitList(nullptr, text, &n, &elems) == TCL_OK) {
                split_.reset(elems);
                count_ = n;
            } else {
                bad_ = true;
            }
        }
    }
    bool bad() const { return bad_; }
    // The next word, or null at the end.
    const char *next(std::string &scratch)
    {
        // In place, each word is copied into scratch, so the returned pointer is valid only until
        // the next call with the same scratch. projectList parses each word before asking for the
        // next.
        if (split_)
            return index_ < count_ ? split_.get()[index_++] : nullptr;
        while (*at_ && std::isspace((unsigned char)*at_))
            at_++;
        if (!*at_)
            return nullptr;
        const char *start = at_;
        while (*at_ && !std::isspace((unsigned char)*at_))
            at_++;
        scratch.assign(start, at_);
        return scratch.c_str();
    }

private:
    struct Free {
        void operator()(const char **p) const { Tcl_Free(reinterpret_cast<char *>(p)); }
    };
    const char *at_;
    std::unique_ptr<const char *, Free> split_;
    int count_ = 0, index_ = 0;
    bool bad_ = false;
};

// project with one flat list u v u v ...: the results, one flat list. The
// points go through in blocks, so memory beyond the two texts stays small
// however many there are.
int projectList(Tcl_Interp *interp, ProjPayload *p, const char **argv)
{
    // 262144 points per block bounds the size of the u, v and text buffers.
    constexpr std::size_t kBlock = 1 << 18;
    NumberWords words(argv[2]);
    if (words.bad())
        return tcl::error(interp, usage(argv[0], argv[1], " u v"));
    // The result holds a reference that Release drops on every return. Tcl_SetObjResult takes its
    // own reference first, so the successful result survives.
    Tcl_Obj *result = Tcl_NewObj();
    Tcl_IncrRefCount(result);
    struct Release {
        Tcl_Obj *obj;
        ~Release() { Tcl_DecrRefCount(obj); }
    } release{result};
    // Room for the results at once, so that the text is not copied as it
    // grows: about as long as the points' text.
    const std::size_t guess = std::strlen(argv[2]) + std::strlen(argv[2]) / 4 + 64;
    if (guess < (std::size_t(1) << 31)) {
        Tcl_SetObjLength(result, int(guess));
        Tcl_SetObjLength(result, 0);
    }
    std::vector<double> u, v;
    std::string word, text;
    std::size_t done = 0;
    while (true) {
        u.clear();
        v.clear();
        const char *a;
        // Pairs are read until the block is full or the words run out. A trailing lone u makes the
        // command report its usage.
        while (u.size() < kBlock && (a = words.next(word))) {
            double x;
            if (!parseNumber(interp, a, x))
                return TCL_ERROR;
            const char *b = words.next(word);
            if (!b)
                return tcl::error(interp, usage(argv[0], argv[1], " u v"));
            double y;
            if (!parseNumber(interp, b, y))
                return TCL_ERROR;
            u.push_back(x);
            v.push_back(y);
        }
        if (u.empty())
            break;
        text.clear();
        std::size_t bad = 0;
        Failure why = p->projectMany(u, v, text, bad);
        if (!why.empty())
            return libraryError(interp, argv[0], format("%s (point %zu)", why.c_str(), done + bad));
        // projectMany joins points only within one block, so a blank is added between blocks.
        if (done)
            Tcl_AppendToObj(result, " ", 1);
        Tcl_AppendToObj(result, text.data(), int(text.size()));
        done += u.size();
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

int projProject(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    ProjPayload *p = projOf(obj);
    std::string text;
    // Four words project one point, and three words take a flat list.
    if (argc == 4) {
        double uv[2];
        if (!readDoubles(interp, argv + 2, 2, uv))
            return TCL_ERROR;
        Failure why = p->project(uv[0], uv[1], text);
        if (!why.empty())
            return libraryError(interp, argv[0], why);
        return tcl::setResult(interp, text);
    }
    if (argc == 3)
        return projectList(interp, p, argv);
    return tcl::error(interp, usage(argv[0], argv[1], " u v"));
}

int projParams(Tcl_Interp *interp, RAMOBJ *obj, int, const char **)
{
    ProjPayload *p = projOf(obj);
    // An error when the object holds no projection yet.
    if (!p->pj)
        return tcl::error(interp, msg::kNoProjection);
    return tcl::listResult(interp, p->pj->params());
}

int projInfo(Tcl_Interp *interp, RAMOBJ *obj, int, const char **)
{
    ProjPayload *p = projOf(obj);
    if (!p->pj)
        return tcl::error(interp, msg::kNoProjection);
    return tcl::listResult(interp, p->pj->info());
}

int projType(Tcl_Interp *interp, RAMOBJ *obj, int, const char **)
{
    ProjPayload *p = projOf(obj);
    if (!p->pj)
        return tcl::error(interp, msg::kNoProjection);
    return tcl::setResult(interp, p->pj->id());
}

// Subcommands of a proj object: name, minimum length and handler.
const Sub kProjSubs[] = {
    {"project", 5, projProject},
    {"projget", 5, getSub<ProjPayload>},
    {"projconfigure", 5, configureSub<ProjPayload>},
    {"params", 5, projParams},
    {"info", 1, projInfo},
    {"type", 1, projType},
};

int projObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    return objectCommand(data, interp, argc, argv, kProjSubs, msg::kProjUsage);
}

// --------------------------------------------------------- nad2nad object

int nadConvert(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    // Exactly two coordinates are accepted.
    if (argc != 4)
        return tcl::error(interp, usage(argv[0], argv[1], " u v"));
    double uv[2];
    if (!readDoubles(interp, argv + 2, 2, uv))
        return TCL_ERROR;
    std::string text;
    Failure why = ObjectType<NadPayload>::payload(obj)->convert(uv[0], uv[1], text);
    if (!why.empty())
        return libraryError(interp, argv[0], why);
    return tcl::setResult(interp, text);
}

const Sub kNadSubs[] = {
    {"nad2nad", 7, nadConvert},
    {"nadget", 6, getSub<NadPayload>},
    {"nadconfigure", 6, configureSub<NadPayload>},
    {"type", 1, typeSub<kNadType>},
};

int nadObjectCmd(ClientData data, Tcl_Interp *interp, int argc,
                 const char **argv) {
  return objectCommand(data, interp, argc, argv, kNadSubs, msg::kNadUsage);
}

// ----------------------------------------------------------- cs2cs object

CsPayload *csOf(RAMOBJ *obj)
{
    return ObjectType<CsPayload>::payload(obj);
}

int csConvert(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    // Exactly three coordinates are accepted.
    if (argc != 5)
        return tcl::error(interp, usage(argv[0], argv[1], " x y z"));
    double xyz[3];
    if (!readDoubles(interp, argv + 2, 3, xyz))
        return TCL_ERROR;
    std::string text;
    Failure why = csOf(obj)->convert(xyz[0], xyz[1], xyz[2], text);
    if (!why.empty())
        return libraryError(interp, argv[0], why);
    return tcl::setResult(interp, text);
}

// iinfo, iparams, oinfo, oparams.
int csSide(Tcl_Interp *interp, RAMOBJ *obj, int, const char **argv)
{
    CsPayload *p = csOf(obj);
    // The first letter chooses the side and the second chooses the answer: "iinfo" and "oinfo"
    // have 'i' and give info, "iparams" and "oparams" have 'p' and give params.
    const Projection *side = argv[1][0] == 'i' ? p->in.get() : p->out.get();
    if (!side)
        return tcl::error(interp, msg::kCsUndefined);
    return tcl::listResult(interp, argv[1][1] == 'i' ? side->info() : side->params());
}

const Sub kCsSubs[] = {
    {"cs2cs", 5, csConvert},
    {"csget", 5, getSub<CsPayload>},
    {"csconfigure", 5, configureSub<CsPayload>},
    {"iinfo", 4, csSide},
    {"iparams", 4, csSide},
    {"oinfo", 4, csSide},
    {"oparams", 4, csSide},
    {"type", 1, typeSub<kCsType>},
};

int csObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    return objectCommand(data, interp, argc, argv, kCsSubs, msg::kCsUsage);
}

// ------------------------------------------------------------ geod object

GeodPayload *geodOf(RAMOBJ *obj)
{
    return ObjectType<GeodPayload>::payload(obj);
}

// Formats values with fmt and sets them as the result, or reports a format error.
int formatted(Tcl_Interp *interp, const char *fmt, std::initializer_list<double> values)
{
    std::string text;
    Failure why;
    if (!formatValues(fmt, values, text, why))
        return tcl::error(interp, why);
    return tcl::setResult(interp, text);
}

// geodinv and geodfwd: four numbers in, three formatted out.
template <void (Geodesic::*Solve)(double, double, double, double, double &, double &, double &) const>
int geodSolve(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    // Which solver this instance wraps is decided by comparing member pointers; it only changes
    // the usage text.
    const bool inverse = Solve == &Geodesic::inverse;
    if (argc != 6)
        return tcl::error(interp, usage(argv[0], argv[1], inverse ? " lon1 lat1 lon2 lat2" : " lon lat A S"));
    double v[4];
    if (!readDoubles(interp, argv + 2, 4, v))
        return TCL_ERROR;
    GeodPayload *p = geodOf(obj);
    if (!p->geodesic)
        return tcl::error(interp, msg::kGeodMissing);
    double out[3];
    (p->geodesic.get()->*Solve)(v[0], v[1], v[2], v[3], out[0], out[1], out[2]);
    // The three results are formatted with the object's own -fmt option.
    return formatted(interp, p->rec.fmt, {out[0], out[1], out[2]});
}

// calcgeod: points along one geodesic; calcarc: points on an arc around
// the start.
int geodPoints(Tcl_Interp *interp, RAMOBJ *obj, int argc, const char **argv)
{
    // "calcarc" has 'a' as its fifth character, while "calcgeod" is excluded by name.
    const bool arc = std::strcmp(argv[1], "calcgeod") != 0 && argv[1][4] == 'a';
    const int words = arc ? 8 : 7;
    if (argc != words)
        return tcl::error(interp, usage(argv[0], argv[1], arc ? " lon lat A S n dA" : " lon lat A S n"));
    double v[4], dA = 0;
    int n = 0;
    if (!readDoubles(interp, argv + 2, 4, v) || Tcl_GetInt(interp, argv[6], &n) != TCL_OK ||
        (arc && Tcl_GetDouble(interp, argv[7], &dA) != TCL_OK))
        return TCL_ERROR;
    // n must be at least 1. This also keeps the division S * i / n below free of a zero divisor.
    if (n < 1)
        return tcl::error(interp, msg::kInvalidN);
    GeodPayload *p = geodOf(obj);
    if (!p->geodesic)
        return tcl::error(interp, msg::kGeodMissing);
    std::string list, one;
    auto add = [&](double lon, double lat) {
        Failure why;
        // A bad format throws and aborts the whole command; no partial list is returned.
        if (!formatValues(p->rec.fmt, {lon, lat}, one, why))
            throw std::runtime_error(why);
        if (!list.empty())
            list += ' ';
        list += one;
    };
    double lon, lat, back;
    if (arc) {
        // An arc gives n points at the same distance, with azimuths A, A + dA and so on. A = 0, dA
        // = 90, n = 4 gives azimuths 0, 90, 180 and 270.
        for (int i = 0; i < n; i++) {
            p->geodesic->direct(v[0], v[1], v[2] + i * dA, v[3], lon, lat, back);
            add(lon, lat);
        }
    } else {
        // A geodesic gives the start plus n points at S * i / n, so n + 1 points in all. S = 1000,
        // n = 4 gives distances 250, 500, 750 and 1000.
        add(v[0], v[1]);
        for (int i = 1; i <= n; i++) {
            p->geodesic->direct(v[0], v[1], v[2], v[3] * i / n, lon, lat, back);
            add(lon, lat);
        }
    }
    return tcl::setResult(interp, list);
}

const Sub kGeodSubs[] = {
    {"geodinv", 7, geodSolve<&Geodesic::inverse>},
    {"geodfwd", 7, geodSolve<&Geodesic::direct>},
    {"calcgeod", 5, geodPoints},
    {"calcarc", 5, geodPoints},
    {"geodget", 5, getSub<GeodPayload>},
    {"geodconfigure", 5, configureSub<GeodPayload>},
    {"type", 1, typeSub<kGeodType>},
};

int geodObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    return objectCommand(data, interp, argc, argv, kGeodSubs, msg::kGeodUsage);
}

// -------------------------------------------------------- create commands

template <class P>
RAMOBJ prototype(int type, Tcl_CmdProc *command, RamObjLoadProc *load)
{
    // Every field not set below stays zero.
    RAMOBJ proto{};
    proto.type = type;
    proto.count = ObjectType<P>::count;
    proto.isSelected = ObjectType<P>::isSelected;
    proto.clone = ObjectType<P>::clone;
    proto.save = ObjectType<P>::save;
    proto.load = load;
    proto.free = ObjectType<P>::free;
    proto.command = command;
    proto.modified = ObjectType<P>::modified;
    return proto;
}

// name.create objName ?-option value ...?: the framework's options (-file,
// -update) go to the framework, the rest to the type's configure step.
template <class P>
int createObject(Tcl_Interp *interp, int argc, const char **argv, const RAMOBJ &proto)
{
    if (argc < 2)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + " objName options");
    Tcl_CmdInfo info;
    // An object must not replace an existing command.
    if (Tcl_GetCommandInfo(interp, argv[1], &info))
        return tcl::error(interp, msg::kCommandExists);
    std::vector<const char *> framework, own;
    // Words are taken in pairs. -file and -update go to the framework and all others go to the
    // type. A final option without a value is passed on alone, so the receiving step reports it.
    for (int i = 2; i < argc; i += 2) {
        const bool common = std::strcmp(argv[i], "-file") == 0 || std::strcmp(argv[i], "-update") == 0;
        auto &to = common ? framework : own;
        to.push_back(argv[i]);
        if (i + 1 < argc)
            to.push_back(argv[i + 1]);
    }
    // objCreate makes an empty payload through ObjectType::empty.
    if (objCreate(interp, &proto, argv[1], int(framework.size()), framework.data(), ObjectType<P>::empty) != TCL_OK)
        return TCL_ERROR;
    Tcl_CmdInfo made;
    // The new object is found through the client data of the command objCreate just registered.
    Tcl_GetCommandInfo(interp, argv[1], &made);
    auto *obj = static_cast<RAMOBJ *>(made.clientData);
    if (configureWords(interp, argv[1], ObjectType<P>::payload(obj), int(own.size()), own.data()) != TCL_OK)
        return tcl::failDeleting(interp, argv[1]);
    return tcl::setResult(interp, argv[1]);
}

int projCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    // Built once, on the first call, and shared by every object of the type.
    static const RAMOBJ proto = prototype<ProjPayload>(RAMOBJ_PROJ, projObjectCmd, loadProj);
    return tcl::guard(interp, [&] { return createObject<ProjPayload>(interp, argc, argv, proto); });
}

int nadCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    static const RAMOBJ proto = prototype<NadPayload>(RAMOBJ_NAD2NAD, nadObjectCmd, loadWords<NadPayload>);
    return tcl::guard(interp, [&] { return createObject<NadPayload>(interp, argc, argv, proto); });
}

int csCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    static const RAMOBJ proto = prototype<CsPayload>(RAMOBJ_CS2CS, csObjectCmd, loadWords<CsPayload>);
    return tcl::guard(interp, [&] { return createObject<CsPayload>(interp, argc, argv, proto); });
}

int geodCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    static const RAMOBJ proto = prototype<GeodPayload>(RAMOBJ_GEOD, geodObjectCmd, loadWords<GeodPayload>);
    return tcl::guard(interp, [&] { return createObject<GeodPayload>(interp, argc, argv, proto); });
}

// ---------------------------------------------------- proj.info and state

int projInfoCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    const std::string usageText = std::string("Usage: ") + argv[0] + msg::kInfoUsage;
    if (argc < 2)
        return tcl::error(interp, usageText);
    const std::string word = argv[1];
    struct Entry {
        const char *name;
        bool one;  // takes one id; else a list form without arguments
    };
    static const Entry kTable[] = {
        {"ellps", true}, {"ellpslist", false}, {"ellpsids", false},
        {"proj", true},  {"projlist", false},  {"projids", false},
    };
    const Entry *e = nullptr;
    // Only exact names match; abbreviations are rejected.
    for (const Entry &t : kTable)
        if (word == t.name)
            e = &t;
    if (!e)
        return tcl::error(interp, usageText);
    // The kind is chosen by the first letter of the table name.
    const bool ellps = e->name[0] == 'e';
    if (e->one) {
        if (argc != 3)
            return tcl::error(interp, std::string("Usage: ") + argv[0] + " " + argv[1] +
                                          (ellps ? " ellpsid" : " projid"));
        return tcl::setResult(interp, ellps ? ellipsoidEntry(argv[2]) : projectionEntry(argv[2]));
    }
    if (argc != 2)
        return tcl::error(interp, usageText);
    const std::vector<std::string> ids = ellps ? ellipsoidIds() : projectionIds();
    // The "ids" forms return bare ids, and the "list" forms return one entry for each id.
    if (std::strstr(e->name, "ids"))
        return tcl::listResult(interp, ids);
    std::vector<std::string> entries;
    for (const std::string &id : ids)
        entries.push_back(ellps ? ellipsoidEntry(id) : projectionEntry(id));
    return tcl::listResult(interp, entries);
}

int exitCodeCmd(ClientData, Tcl_Interp *interp, int, const char **)
{
    return tcl::setResult(interp, std::to_string(lastError(interp).code));
}

int moduleCmd(ClientData, Tcl_Interp *interp, int, const char **)
{
    return tcl::setResult(interp, lastError(interp).module);
}

// The program commands report their failures here too.
int programCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    // The client data is the program function registerProj stored for this command.
    auto program = reinterpret_cast<ProgramFunction>(data);
    return tcl::guard(interp, [&] {
        std::string why;
        int status = program(argc, argv, why);
        // A nonzero status is recorded with the command name, just as libraryError records library
        // failures.
        if (status != 0) {
            LastError &e = lastError(interp);
            e.code = status;
            e.module = argv[0];
            return tcl::error(interp, why);
        }
        // Program output goes to the console, so a successful run leaves an empty result.
        Tcl_ResetResult(interp);
        return TCL_OK;
    });
}

}  // namespace

}  // namespace quib::proj

namespace quib {

int registerProj(Tcl_Interp *interp)
{
    using namespace proj;
    struct Command {
        const char *name;
        Tcl_CmdProc *proc;
        ClientData data;
    };
    // The four program commands share programCmd and differ only in the function carried as client
    // data.
    const Command commands[] = {
        {"proj", programCmd, reinterpret_cast<ClientData>(&runProj)},
        {"proj.create", projCreateCmd, nullptr},
        {"proj.exitCode", exitCodeCmd, nullptr},
        {"proj.module", moduleCmd, nullptr},
        {"proj.info", projInfoCmd, nullptr},
        {"nad2nad", programCmd, reinterpret_cast<ClientData>(&runNad2nad)},
        {"nad2nad.create", nadCreateCmd, nullptr},
        {"geod", programCmd, reinterpret_cast<ClientData>(&runGeod)},
        {"geod.create", geodCreateCmd, nullptr},
        {"cs2cs", programCmd, reinterpret_cast<ClientData>(&runCs2cs)},
        {"cs2cs.create", csCreateCmd, nullptr},
    };
    // Registration stops at the first command Tcl fails to create.
    for (const Command &c : commands)
        if (!Tcl_CreateCommand(interp, c.name, c.proc, c.data, nullptr))
            return tcl::error(interp, format(msg::kCreateCommandFailed, c.name));
    return TCL_OK;
}

}  // namespace quib
