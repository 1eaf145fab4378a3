// The engine of the one-command-per-function layer: parameter kinds,
// argument conversion, the checks before every pointer reaches the
// library, the call and its result.
//
// A row's spec lists its C parameters in order, one token each:
//   i  integer          f  floating value      e  enumerant
//   m  bit mask (a list of enumerants or an integer)
//   aN array of N values; a#K its length is parameter K; a#K@T of the GL
//      type named by enumerant parameter T; a^ as many values as the
//      enumerant before it names (GL_POSITION: 4); a:RULE a length rule
//   pW,H,F,T  image read by the call (H "-" for one row; pixel-store unpack
//      state), oW,H,F,T image written into a data object (pack state)
//   bW,H bitmap, s polygon stipple (32 x 32 bits)
//   r  client array the library keeps a pointer to (r@T of the type in
//      parameter T, rb of bytes, r* raw bytes of a data object)
//   F#K feedback buffer of parameter K floats, S#K selection buffer
//   v#K K values stored into the variable the word names (v?#K only when
//      the call answers false); V the first of several single values
//      stored into one variable, + the next ones; R a value returned as the
//      command's result
//   q  GLU object      0  null pointer (takes no word)
#include "gl/glcall.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <tk.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "frame/display.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gl/dataobj.h"
#include "gl/messages.h"
#include "gl/pixels.h"
#include "gl/register.h"
#include "gl/target.h"

namespace quib::gl {

namespace {

// The largest array a call may ask for.
constexpr long long kMaxBytes = 1LL << 31;

using LengthRule = long long (*)(const Slot *s, const int *counts);

// Control points of evaluator maps and NURBS: (n - 1) x stride + k values,
// k the values of one point; 0 when the library refuses the call without
// reading, -1 when it is refused here.
long long points(long long n, long long stride, long long k)
{
    // Worked example: n 4, stride 3 and k 3 give 3 * 3 + 3 = 12 values.
    if (n < 1)
        return 0;
    if (stride < k)
        return -1;
    return (n - 1) * stride + k;
}

long long map1Rule(const Slot *s, const int *counts)
{
    // Slot 3 is the stride and slot 4 the order. counts[0] is the value count of the enumerant in
    // parameter 0.
    const long long k = counts[0], stride = s[3].i, order = s[4].i;
    // An order below 1 or a stride below k asks for no values at all.
    return order < 1 || stride < k ? 0 : points(order, stride, k);
}

long long map2Rule(const Slot *s, const int *counts)
{
    const long long k = counts[0], us = s[3].i, uo = s[4].i, vs = s[7].i, vo = s[8].i;
    if (uo < 1 || vo < 1 || us < k || vs < k)
        return 0;
    // For example, uo 2, us 3, vo 2, vs 6 and k 3 give 3 + 6 + 3 = 12 values.
    return (uo - 1) * us + (vo - 1) * vs + k;
}

long long nurbsCurveRule(const Slot *s, const int *counts)
{
    // The point count is slot 1 minus slot 5, the stride is slot 3, and k is the enumerant count
    // of parameter 6.
    return points(s[1].i - s[5].i, s[3].i, counts[6]);
}

long long nurbsSurfaceRule(const Slot *s, const int *counts)
{
    const long long k = counts[10], ns = s[1].i - s[8].i, nt = s[3].i - s[9].i;
    if (ns < 1 || nt < 1)
        return 0;
    // Here a stride below k gives -1, which tooLarge turns into the syntax error.
    if (s[5].i < k || s[6].i < k)
        return -1;
    return (ns - 1) * s[5].i + (nt - 1) * s[6].i + k;
}

long long pwlRule(const Slot *s, const int *counts)
{
    return points(s[1].i, s[3].i, counts[4]);
}

struct NamedRule {
    const char *name;
    LengthRule rule;
};
// Rule names as written after "a:" in a spec token; the name must match whole.
constexpr NamedRule kRules[] = {{"map1", map1Rule},
                                {"map2", map2Rule},
                                {"nurbsCurve", nurbsCurveRule},
                                {"nurbsSurface", nurbsSurfaceRule},
                                {"pwl", pwlRule}};

// isScalar tests kind <= Mask, so Int, Real, Enum and Mask must stay the first four kinds.
enum class Kind {
    Int, Real, Enum, Mask,
    Array, Pixels, PixelsOut, Bitmap, Stipple, Client, Feedback, Select,
    OutVar, OutMore, OutResult, Glu, Null
};

// One parsed spec token. Its lenParam, typeParam and w, h, f and t fields are positions of other
// parameters in the same row, and -1 means unused.
struct Param {
    Kind kind = Kind::Int;
    long long fixed = 0;
    int lenParam = -1, typeParam = -1;
    bool perEnum = false, onFalse = false, raw = false;
    int w = -1, h = -1, f = -1, t = -1;
    int fixedType = 0;
    LengthRule rule = nullptr;

    // Null, OutMore and OutResult consume no word, so they are left out of the count of words a
    // row expects.
    bool takesWord() const { return kind != Kind::Null && kind != Kind::OutMore && kind != Kind::OutResult; }
    bool isScalar() const { return kind <= Kind::Mask; }
};

// Reads a run of digits at pos and moves pos past it. With no digit it answers false, and pos is
// unchanged.
bool readNumber(const std::string &s, std::size_t &pos, int &out)
{
    std::size_t start = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])))
        pos++;
    if (pos == start)
        return false;
    out = std::stoi(s.substr(start, pos - start));
    return true;
}

// w,h,f,t of an image token; "-" for no height.
bool readFour(const std::string &s, std::size_t pos, Param &p, bool two)
{
    // Fields are separated by commas, and "-" stores -1. For example, "p3,-,5,6" sets w 3, h -1, f
    // 5 and t 6. Bitmaps read only w and h.
    int *fields[4] = {&p.w, &p.h, &p.f, &p.t};
    const int n = two ? 2 : 4;
    for (int i = 0; i < n; i++) {
        if (i && (pos >= s.size() || s[pos++] != ','))
            return false;
        if (pos < s.size() && s[pos] == '-') {
            pos++;
            *fields[i] = -1;
        } else if (!readNumber(s, pos, *fields[i])) {
            return false;
        }
    }
    // Anything left after the last field rejects the token.
    return pos == s.size();
}

bool parseToken(const std::string &tok, Param &p)
{
    if (tok.empty())
        return false;
    // pos starts after the kind letter.
    std::size_t pos = 1;
    switch (tok[0]) {
    case 'i': p.kind = Kind::Int; return tok.size() == 1;
    case 'f': p.kind = Kind::Real; return tok.size() == 1;
    case 'e': p.kind = Kind::Enum; return tok.size() == 1;
    case 'm': p.kind = Kind::Mask; return tok.size() == 1;
    case 's': p.kind = Kind::Stipple; return tok.size() == 1;
    case 'q': p.kind = Kind::Glu; return tok.size() == 1;
    case '0': p.kind = Kind::Null; return tok.size() == 1;
    case 'R': p.kind = Kind::OutResult; return tok.size() == 1;
    case 'V': p.kind = Kind::OutVar; p.fixed = 1; return tok.size() == 1;
    case '+': p.kind = Kind::OutMore; p.fixed = 1; return tok.size() == 1;
    case 'p': p.kind = Kind::Pixels; return readFour(tok, 1, p, false);
    case 'o': p.kind = Kind::PixelsOut; return readFour(tok, 1, p, false);
    case 'b': p.kind = Kind::Bitmap; return readFour(tok, 1, p, true);
    case 'r':
        p.kind = Kind::Client;
        // The accepted forms are "r*", "rb", "r" and "r@T". A bare "r" takes its item type from
        // the function's pointee type.
        if (tok == "r*")
            p.raw = true;
        else if (tok == "rb")
            p.fixedType = kUByte;
        else if (tok.size() > 1 && (tok[1] != '@' || !readNumber(tok, ++pos, p.typeParam) || pos != tok.size()))
            return false;
        return true;
    case 'F':
    case 'S':
        p.kind = tok[0] == 'F' ? Kind::Feedback : Kind::Select;
        // F#K and S#K need the digits of K and nothing after them.
        return tok.size() > 2 && tok[1] == '#' && readNumber(tok, ++pos, p.lenParam) && pos == tok.size();
    case 'v':
        p.kind = Kind::OutVar;
        if (pos < tok.size() && tok[pos] == '?') {
            p.onFalse = true;
            pos++;
        }
        // The forms are "v#K" and "v?#K"; the "?" marks output copied only when the call answers
        // false.
        return pos < tok.size() && tok[pos++] == '#' && readNumber(tok, pos, p.lenParam) && pos == tok.size();
    case 'a':
        p.kind = Kind::Array;
        if (tok == "a^") {
            p.perEnum = true;
            return true;
        }
        if (tok.compare(0, 2, "a:") == 0) {
            for (const NamedRule &r : kRules)
                if (tok.compare(2, std::string::npos, r.name) == 0)
                    p.rule = r.rule;
            return p.rule != nullptr;
        }
        // "a#K" takes its length from parameter K; "a#K@T" also takes its item type from the
        // enumerant in parameter T.
        if (pos < tok.size() && tok[pos] == '#') {
            pos++;
            if (!readNumber(tok, pos, p.lenParam))
                return false;
            if (pos < tok.size() && (tok[pos++] != '@' || !readNumber(tok, pos, p.typeParam)))
                return false;
            return pos == tok.size();
        }
        {
            int n = 0;
            // Otherwise the token is "aN", a fixed count of N values.
            if (!readNumber(tok, pos, n) || pos != tok.size())
                return false;
            p.fixed = n;
        }
        return true;
    default:
        return false;
    }
}

bool parseSpec(const char *spec, std::vector<Param> &params, std::string &why)
{
    params.clear();
    // A null spec gives no parameters. Runs of spaces between tokens are skipped.
    std::string s = spec ? spec : "";
    std::size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && s[pos] == ' ')
            pos++;
        if (pos == s.size())
            break;
        std::size_t end = s.find(' ', pos);
        std::string tok = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? s.size() : end;
        Param p;
        if (!parseToken(tok, p))
            return why = "bad token " + tok, false;
        params.push_back(p);
    }
    return true;
}

// The parsed specs, one per row, made once.
const std::vector<std::vector<Param>> &rowParams()
{
    // Entry i belongs to familyRows()[i], and familyProc depends on that order. A parse failure
    // here leaves whatever parameters were parsed before the bad token.
    static const std::vector<std::vector<Param>> params = [] {
        std::vector<std::vector<Param>> out;
        for (const Row &row : familyRows()) {
            std::vector<Param> p;
            std::string why;
            parseSpec(row.spec, p, why);
            out.push_back(std::move(p));
        }
        return out;
    }();
    return params;
}

// familyProc compares this count with the words given to choose among a command's rows.
int wordCount(const std::vector<Param> &params)
{
    int n = 0;
    for (const Param &p : params)
        n += p.takesWord() ? 1 : 0;
    return n;
}

// ------------------------------------------------------------ GLU errors

// The GLU object of the call in progress: its error callback runs the
// object's script.
struct CallbackState {
    // Shared between Engine::run and gluErrorCallback. It is thread-local and set only while a
    // call is in progress, through ActiveGlu.
    GluObject *object = nullptr;
    Tcl_Interp *interp = nullptr;
    bool failed = false;
};
thread_local CallbackState callbackState;

void GLAPIENTRY gluErrorCallback(GLenum code)
{
    CallbackState &cs = callbackState;
    // After the first failing script in a call, later errors from the same call run no script.
    if (!cs.object || !cs.interp || cs.failed || cs.object->errorScript.empty())
        return;
    const char *text = reinterpret_cast<const char *>(gluErrorString(code));
    // The error string goes after the script as one more word, as Tk's
    // callbacks get theirs.
    Tcl_DString script;
    Tcl_DStringInit(&script);
    Tcl_DStringAppend(&script, cs.object->errorScript.c_str(), -1);
    Tcl_DStringAppendElement(&script, text ? text : "");
    const int status = Tcl_EvalEx(cs.interp, Tcl_DStringValue(&script), -1, TCL_EVAL_GLOBAL);
    Tcl_DStringFree(&script);
    // On failure the kCallbackError text is evaluated as a command, with the script's errorInfo
    // and the error string appended as one word. failed then makes run return TCL_ERROR.
    if (status != TCL_OK) {
        // The script's own trace and the library's error string go into
        // the error information of the call's error.
        std::string info = tcl::globalVar(cs.interp, "errorInfo");
        info += "\n";
        info += text ? text : "";
        Tcl_Obj *report = Tcl_NewStringObj(msg::kCallbackError, -1);
        Tcl_IncrRefCount(report);
        Tcl_ListObjAppendElement(nullptr, report, Tcl_NewStringObj(info.c_str(), -1));
        Tcl_EvalObjEx(cs.interp, report, TCL_EVAL_GLOBAL);
        Tcl_DecrRefCount(report);
        cs.failed = true;
    }
}

class ActiveGlu {
public:
    // Construction resets failed, and destruction clears the state, so an error callback outside a
    // call does nothing.
    ActiveGlu(Tcl_Interp *interp, GluObject *object) { callbackState = {object, interp, false}; }
    ~ActiveGlu() { callbackState = {}; }
    ActiveGlu(const ActiveGlu &) = delete;
    ActiveGlu &operator=(const ActiveGlu &) = delete;
    bool failed() const { return callbackState.failed; }
};

// --------------------------------------------------------------- GLUT

bool ensureGlut(Tcl_Interp *interp)
{
    // The static flag makes glutInit run at most once per process.
    static bool done = false;
    if (done)
        return true;
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return false;
    // freeglut ends the process when it cannot open its display: try it
    // first.
    const char *name = DisplayString(Tk_Display(main));
    // If the probe cannot open Tk's display, false is returned, and run turns it into kNoGlut.
    Display *probe = XOpenDisplay(name);
    if (!probe)
        return false;
    XCloseDisplay(probe);
    std::string program = "quib", option = "-display", display = name;
    // The argv strings are locals that live until glutInit returns; it is given the equivalent of
    // "-display" plus Tk's display name.
    char *argv[] = {program.data(), option.data(), display.data(), nullptr};
    int argc = 3;
    // Keep Tk's X error handlers whatever GLUT does with them.
    XErrorHandler error = XSetErrorHandler(nullptr);
    XSetErrorHandler(error);
    XIOErrorHandler ioError = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(ioError);
    glutInit(&argc, argv);
    XSetErrorHandler(error);
    XSetIOErrorHandler(ioError);
    done = true;
    return true;
}

// --------------------------------------------------------- the engine

std::string formatValue(int type, double v)
{
    // Floating types use %f, so 0.5 becomes "0.500000". Other types are truncated to integers, so
    // 2.9 becomes "2".
    if (type == kFloat || type == kDouble)
        return format("%f", v);
    return format("%lld", (long long)v);
}

PixelStore pixelStore(bool pack)
{
    // The fields are alignment, row length, skip rows and skip pixels, in that order, from the
    // pack or unpack state.
    GLint v[4] = {4, 0, 0, 0};
    glGetIntegerv(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &v[0]);
    glGetIntegerv(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &v[1]);
    glGetIntegerv(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &v[2]);
    glGetIntegerv(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &v[3]);
    return {v[0], v[1], v[2], v[3]};
}

// A buffer filled by the call and copied back afterwards. An empty var means the command's result;
// append is set for "+".
struct Output {
    std::shared_ptr<Block> block;
    int type;
    long long items;
    std::string var;
    bool append, onFalse;
};

class Engine {
public:
    Engine(Invocation &inv, const Row &row, const std::vector<Param> &params)
        : inv_(inv), row_(row), params_(params)
    {
    }

    // Scalars are converted first because array sizes read them. The row's check then sees every
    // converted pointer, and the call runs with the GLU state active.
    int run()
    {
        if (!convertScalars() || !convertPointers())
            return TCL_ERROR;
        std::string why;
        if (row_.check && !row_.check(inv_, slots_.data(), why))
            return inv_.fail(why);
        if (row_.glut && !ensureGlut(inv_.interp))
            return inv_.fail(msg::kNoGlut);
        CallResult result;
        {
            ActiveGlu active(inv_.interp, glu_);
            row_.call->invoke(slots_.data(), result);
            if (active.failed())
                return TCL_ERROR;
        }
        keepClientMemory();
        return finish(result);
    }

private:
    // Per parameter: 0 for a scalar, a positive item type for a pointer, and -1 for an untyped
    // pointer. For GLU parameters it is the required object type.
    const std::array<int, kMaxParams> &pointee() const { return row_.call->pointee; }

    bool convertScalars()
    {
        // objv[0] is the command name, so words start at 1. Parameters that take no word get a
        // null word.
        int word = 1;
        for (std::size_t k = 0; k < params_.size(); k++) {
            const Param &p = params_[k];
            words_[k] = p.takesWord() ? inv_.objv[word++] : nullptr;
            if (!p.isScalar())
                continue;
            Slot &s = slots_[k];
            Tcl_Obj *w = words_[k];
            switch (p.kind) {
            case Kind::Int:
                if (!inv_.integer(w, s.i))
                    return false;
                break;
            case Kind::Real:
                if (!inv_.number(w, s.d))
                    return false;
                break;
            case Kind::Enum: {
                const Enumerant *e = inv_.enumerant(w);
                if (!e)
                    return false;
                s.i = e->value;
                // counts_ keeps the enumerant's value count for "a^" and for the length rules.
                counts_[k] = e->count;
                break;
            }
            default:  // Mask
                if (!mask(w, s.i))
                    return false;
                break;
            }
            // The value the C parameter will see, in both forms.
            if (p.kind == Kind::Real)
                s.i = fromDouble<long long>(s.d);
            s.i = std::clamp(s.i, row_.call->min[k], row_.call->max[k]);
            if (p.kind != Kind::Real)
                s.d = double(s.i);
        }
        return true;
    }

    bool mask(Tcl_Obj *word, long long &out)
    {
        Tcl_WideInt v;
        // A plain integer is taken as the mask. Otherwise every list element must be an enumerant,
        // and their values are OR-ed; an empty list is refused.
        if (Tcl_GetWideIntFromObj(nullptr, word, &v) == TCL_OK) {
            out = v;
            return true;
        }
        int n;
        Tcl_Obj **items;
        if (Tcl_ListObjGetElements(nullptr, word, &n, &items) != TCL_OK || n == 0)
            return inv_.fail(msg::kSyntax), false;
        out = 0;
        for (int i = 0; i < n; i++) {
            const Enumerant *e = inv_.enumerant(items[i]);
            if (!e)
                return false;
            out |= e->value;
        }
        return true;
    }

    // The GL type of an array parameter's items and how many items one
    // value takes (GL_2_BYTES: 2 bytes).
    int elementType(const Param &p, std::size_t k, long long &perValue) const
    {
        // A fixed type ("rb") wins. A type parameter holding a numeric GL type gives that type;
        // any other enumerant gives bytes, perValue of them per value. Otherwise the pointee type
        // is used, or float when it is untyped.
        perValue = 1;
        if (p.fixedType)
            return p.fixedType;
        if (p.typeParam >= 0) {
            const int v = int(slots_[std::size_t(p.typeParam)].i);
            if (isNumeric(v))
                return v;
            perValue = counts_[std::size_t(p.typeParam)];
            return kUByte;
        }
        return pointee()[k] > 0 ? pointee()[k] : kFloat;
    }

    bool convertPointers()
    {
        for (std::size_t k = 0; k < params_.size(); k++) {
            const Param &p = params_[k];
            if (p.isScalar())
                continue;
            if (!convertPointer(p, k))
                return false;
        }
        return true;
    }

    bool tooLarge(long long items, int type)
    {
        // Returns true on failure. A negative count is a syntax error, and more than 2^31 bytes is
        // too large. For example, 2^29 four-byte floats pass, and one more fails.
        if (items < 0 || items > kMaxBytes / std::max(1, typeSize(type)))
            return inv_.fail(items < 0 ? std::string(msg::kSyntax) : format(msg::kTooLarge, items)), true;
        return false;
    }

    bool convertPointer(const Param &p, std::size_t k)
    {
        Slot &s = slots_[k];
        Tcl_Obj *w = words_[k];
        switch (p.kind) {
        case Kind::Null:
            s.p = nullptr;
            return true;
        case Kind::Glu:
            return gluObject(w, pointee()[k], s);
        case Kind::Array: {
            long long per = 1;
            const int type = elementType(p, k, per);
            long long items = p.fixed;
            // The length parameter times perValue comes first, then the count of the enumerant
            // just before an "a^", then a rule, and otherwise the fixed count.
            if (p.lenParam >= 0)
                items = slots_[std::size_t(p.lenParam)].i * per;
            else if (p.perEnum)
                items = k > 0 ? counts_[k - 1] : 1;
            else if (p.rule)
                items = p.rule(slots_.data(), counts_.data());
            if (tooLarge(items, type))
                return false;
            return array(w, type, items, false, s);
        }
        case Kind::Pixels:
        case Kind::Bitmap:
        case Kind::Stipple: {
            const PixelStore store = pixelStore(false);
            // A stipple is fixed at 32 x 32 with GL_COLOR_INDEX and GL_BITMAP. Bitmaps take their
            // width and height from slots but keep that format and type.
            long long width = 32, height = 32;
            unsigned format = GL_COLOR_INDEX, type = GL_BITMAP;
            if (p.kind != Kind::Stipple) {
                width = slots_[std::size_t(p.w)].i;
                height = p.h >= 0 ? slots_[std::size_t(p.h)].i : 1;
            }
            if (p.kind == Kind::Pixels) {
                format = unsigned(slots_[std::size_t(p.f)].i);
                type = unsigned(slots_[std::size_t(p.t)].i);
            }
            const int itemType = pixelItemType(type);
            const ImageSize bytes = imageSize(store, width, height, format, type);
            // A negative exact size is reported as an enumerant error.
            if (bytes.exact < 0)
                return inv_.fail(msg::kEnum), false;
            const int size = typeSize(itemType);
            if (tooLarge(bytes.padded / size + 1, itemType))
                return false;
            // A list is padded to whole rows; a data object must hold what
            // the library reads.
            return array(w, itemType, (bytes.exact + size - 1) / size, false, s, (bytes.padded + size - 1) / size);
        }
        case Kind::PixelsOut: {
            const PixelStore store = pixelStore(true);
            const unsigned format = unsigned(slots_[std::size_t(p.f)].i), type = unsigned(slots_[std::size_t(p.t)].i);
            const long long bytes = imageSize(store, slots_[std::size_t(p.w)].i,
                                              p.h >= 0 ? slots_[std::size_t(p.h)].i : 1, format, type)
                                        .exact;
            if (bytes < 0)
                return inv_.fail(msg::kEnum), false;
            const int itemType = pixelItemType(type);
            const int size = typeSize(itemType);
            if (tooLarge(bytes / size + 1, itemType))
                return false;
            // The object must hold the exact bytes the pack state leads the call to write.
            return outputObject(w, itemType, (bytes + size - 1) / size, s, nullptr);
        }
        case Kind::Client: {
            long long per = 1;
            // For "r*" the data object is used as-is whatever its type, and a list becomes floats.
            const int type = p.raw ? -1 : elementType(p, k, per);
            return array(w, type, 0, true, s);
        }
        case Kind::Feedback:
        case Kind::Select: {
            const long long items = slots_[std::size_t(p.lenParam)].i;
            const int type = p.kind == Kind::Feedback ? kFloat : kUInt;
            if (tooLarge(items, type))
                return false;
            // Feedback and selection blocks are also kept in feedback_ or selection_, so
            // keepClientMemory can store them in the target after the call.
            return outputObject(w, type, items, s, p.kind == Kind::Feedback ? &feedback_ : &selection_);
        }
        case Kind::OutVar:
        case Kind::OutMore:
        case Kind::OutResult: {
            const int type = pointee()[k];
            const long long items = p.lenParam >= 0 ? slots_[std::size_t(p.lenParam)].i : 1;
            if (tooLarge(items, type))
                return false;
            // Each output gets its own block of items times the item size, read back in finish.
            auto block = std::make_shared<Block>(std::size_t(items) * std::size_t(typeSize(type)));
            s.p = block->data();
            Output out{block, type, items, {}, p.kind == Kind::OutMore, p.onFalse};
            if (p.kind == Kind::OutVar)
                out.var = Tcl_GetString(w);
            else if (p.kind == Kind::OutMore && !outputs_.empty())
                out.var = outputs_.back().var;
            outputs_.push_back(std::move(out));
            return true;
        }
        default:
            return inv_.fail(msg::kSyntax), false;
        }
    }

    bool gluObject(Tcl_Obj *w, int type, Slot &s)
    {
        // The object must be exactly the GLU type the function takes and carry its glu part. keep_
        // holds that part for the Engine's lifetime, and glu_ lets the error callback find its
        // script.
        DataObject *obj = inv_.object(w);
        if (!obj)
            return false;
        if (obj->type != type || !obj->glu)
            return inv_.fail(format(msg::kWrongType, Tcl_GetString(w), std::string(typeName(type)).c_str())), false;
        s.p = obj->glu->object;
        glu_ = obj->glu.get();
        keep_.push_back(std::shared_ptr<void>(obj->glu));
        return true;
    }

    // An input array of items values of type (-1: raw bytes of a data
    // object, floats from a list). A list gives listItems values (its last
    // value repeated), a data object must hold items. Client arrays keep
    // the whole list or object.
    bool array(Tcl_Obj *w, int type, long long items, bool client, Slot &s, long long listItems = -1)
    {
        if (listItems < 0)
            listItems = items;
        Reference ref;
        const std::string_view word = tcl::word(w);
        DataObject *obj = parseReference(word, ref) ? inv_.target.objects.find(ref.name) : nullptr;
        if (obj) {
            if (!isNumeric(obj->type))
                return inv_.fail(format(msg::kNotNumbers, std::string(word).c_str())), false;
            std::size_t first = 0, count = 0;
            readRange(*obj, ref, first, count);
            // The object's memory is passed directly when the type is untyped or matches with
            // enough items; the pointer starts at the referenced first item.
            if (type < 0 || (obj->type == type && count >= std::size_t(items))) {
                s.p = obj->data() + first * std::size_t(obj->itemSize());
                pinned_ = obj->block;
                return true;
            }
            // A conversion needs the range to hold at least items values.
            if (count < std::size_t(items))
                return inv_.fail(format(msg::kTooSmall, std::string(word).c_str(), count, std::size_t(items))),
                       false;
            std::vector<double> values(count);
            for (std::size_t i = 0; i < count; i++)
                values[i] = obj->value(first + i);
            // A client array converts the whole range, since the library may read any of it later;
            // other arrays convert only items.
            return fill(type, client ? (long long)count : items, values, s);
        }
        std::vector<double> values;
        if (!inv_.values(w, values))
            return false;
        // An empty list is allowed only when the call needs no values.
        if (values.empty() && listItems > 0)
            return inv_.fail(msg::kSyntax), false;
        if (type < 0)
            type = kFloat;
        return fill(type, client ? (long long)values.size() : listItems, values, s);
    }

    bool fill(int type, long long items, const std::vector<double> &values, Slot &s)
    {
        // temps_ keeps the converted copy alive until the Engine ends, and pinned_ records it for
        // keepClientMemory.
        DataObject temp = makeNumeric(type, std::size_t(items));
        if (items > 0)
            storeValues(temp, 0, std::size_t(items), values);
        s.p = temp.data();
        pinned_ = temp.block;
        temps_.push_back(temp.block);
        return true;
    }

    // An existing data object of the type with room for items from the
    // referenced item on, or a new one of items when none has the name.
    bool outputObject(Tcl_Obj *w, int type, long long items, Slot &s, std::shared_ptr<Block> *retain)
    {
        Reference ref;
        const std::string_view word = tcl::word(w);
        if (!parseReference(word, ref))
            return inv_.fail(msg::kSyntax), false;
        DataObject *obj = inv_.target.objects.find(ref.name);
        if (!obj) {
            if (ref.ranged)
                return inv_.fail(format(msg::kBeyond, std::string(word).c_str())), false;
            // A name with no object is created with exactly items items, but only when the
            // reference has no range.
            obj = &inv_.target.objects.put(ref.name, makeNumeric(type, std::size_t(items)));
        }
        if (obj->type != type)
            return inv_.fail(format(msg::kWrongType, std::string(word).c_str(), std::string(typeName(type)).c_str())),
                   false;
        std::size_t first = 0, count = 0;
        if (!writeRange(*obj, ref, first, count))
            return inv_.fail(format(msg::kBeyond, std::string(word).c_str())), false;
        // Without a range, count becomes the whole object's item count.
        if (!ref.ranged)
            count = obj->count;
        if (count < std::size_t(items))
            return inv_.fail(format(msg::kTooSmall, std::string(word).c_str(), count, std::size_t(items))), false;
        s.p = obj->data() + first * std::size_t(obj->itemSize());
        if (retain)
            *retain = obj->block;
        // temps_ holds the block for the Engine's lifetime, so the call writes into live memory
        // even if the table entry changes.
        temps_.push_back(obj->block);
        return true;
    }

    void keepClientMemory()
    {
        // pinned_ is the block of the last array handed over directly or converted. It is stored
        // only when the row has a client parameter, and then the kept arrays are pruned against
        // the current pointers.
        ClientMemory &m = inv_.target.client;
        bool client = false;
        for (const Param &p : params_)
            client = client || p.kind == Kind::Client;
        if (client && pinned_)
            m.arrays.push_back(pinned_);
        if (feedback_)
            m.feedback = feedback_;
        if (selection_)
            m.selection = selection_;
        if (client)
            pruneClientArrays(inv_.target);
    }

    int finish(const CallResult &result)
    {
        Tcl_Interp *interp = inv_.interp;
        Tcl_ResetResult(interp);
        // A call answering integer 0 counts as false, and only then are "v?" outputs copied.
        const bool falseAnswer = result.kind == CallResult::Integer && result.i == 0;
        for (const Output &out : outputs_) {
            if (out.onFalse && !falseAnswer)
                continue;
            DataObject view;
            view.type = out.type;
            view.count = std::size_t(out.items);
            view.block = out.block;
            if (out.var.empty()) {  // the command's result
                // The command's result becomes the first value of the buffer. A call with its own
                // result kind sets it again after the loop.
                tcl::setResult(interp, formatValue(out.type, view.value(0)));
                continue;
            }
            // A variable is emptied first unless it is being appended to. Each value is then
            // appended as one list element, and a failed set ends the command with Tcl's message.
            if (!out.append && !Tcl_SetVar(interp, out.var.c_str(), "", TCL_LEAVE_ERR_MSG))
                return TCL_ERROR;
            for (std::size_t i = 0; i < view.count; i++)
                if (!Tcl_SetVar(interp, out.var.c_str(), formatValue(out.type, view.value(i)).c_str(),
                                TCL_APPEND_VALUE | TCL_LIST_ELEMENT | TCL_LEAVE_ERR_MSG))
                    return TCL_ERROR;
        }
        switch (result.kind) {
        case CallResult::Integer: return tcl::setResult(interp, format("%lld", result.i));
        case CallResult::Real: return tcl::setResult(interp, format("%f", result.d));
        case CallResult::Text: return tcl::setResult(interp, result.s ? result.s : "");
        default: return TCL_OK;
        }
    }

    Invocation &inv_;
    const Row &row_;
    const std::vector<Param> &params_;
    std::array<Slot, kMaxParams> slots_{};
    std::array<int, kMaxParams> counts_{};
    std::array<Tcl_Obj *, kMaxParams> words_{};
    std::vector<std::shared_ptr<Block>> temps_;
    std::vector<std::shared_ptr<void>> keep_;
    std::shared_ptr<Block> pinned_, feedback_, selection_;
    std::vector<Output> outputs_;
    GluObject *glu_ = nullptr;
};

int familyProc(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const Command &command = *static_cast<const Command *>(data);
    // Rows are tried in order. A row with a handler takes the invocation whatever its word count;
    // otherwise the first row whose word count matches runs.
    return tcl::guard(interp, [&] {
        Target *target = currentTarget(interp);
        if (!target)
            return TCL_ERROR;
        // Hold the target: a script run by the call may release it.
        std::shared_ptr<Target> hold = target->shared_from_this();
        Invocation inv{interp, command, *target, objc, objv};
        const auto &all = familyRows();
        for (const Row *row : command.rows) {
            if (row->handler)
                return row->handler(inv);
            // The row's index in familyRows, found by pointer difference, picks its parsed spec
            // from rowParams.
            const std::vector<Param> &params = rowParams()[std::size_t(row - all.data())];
            if (wordCount(params) == objc - 1)
                return Engine(inv, *row, params).run();
        }
        return inv.fail(msg::kSyntax);
    });
}

}  // namespace

// --------------------------------------------------------- Invocation

int Invocation::fail(const std::string &text)
{
    return tcl::error(interp, text);
}

const Enumerant *Invocation::enumerant(Tcl_Obj *word)
{
    // The lookup is by exact name in the command's merged enumerant table.
    auto it = command.enums.find(Tcl_GetString(word));
    if (it == command.enums.end()) {
        fail(msg::kEnum);
        return nullptr;
    }
    return it->second;
}

bool Invocation::number(Tcl_Obj *word, double &out)
{
    const std::string_view w = tcl::word(word);
    // A word starting with a letter is first tried as an object reference, giving the first item
    // of its range, and then as an enumerant name. Other words must parse as Tcl doubles.
    if (!w.empty() && std::isalpha(static_cast<unsigned char>(w[0]))) {
        Reference ref;
        if (parseReference(w, ref))
            if (DataObject *obj = target.objects.find(ref.name)) {
                std::size_t first, count;
                if (!isNumeric(obj->type) && obj->type != kChar)
                    return fail(format(msg::kNotNumbers, std::string(w).c_str())), false;
                if (!readRange(*obj, ref, first, count))
                    return fail(msg::kSyntax), false;
                out = obj->value(first);
                return true;
            }
        auto it = command.enums.find(std::string(w));
        if (it != command.enums.end()) {
            out = it->second->value;
            return true;
        }
    }
    if (Tcl_GetDoubleFromObj(nullptr, word, &out) != TCL_OK)
        return fail(msg::kSyntax), false;
    return true;
}

bool Invocation::integer(Tcl_Obj *word, long long &out)
{
    Tcl_WideInt v;
    // A word that is not a wide integer goes through number and then fromDouble.
    if (Tcl_GetWideIntFromObj(nullptr, word, &v) == TCL_OK) {
        out = v;
        return true;
    }
    double d;
    if (!number(word, d))
        return false;
    out = fromDouble<long long>(d);
    return true;
}

bool Invocation::values(Tcl_Obj *word, std::vector<double> &out)
{
    int n;
    Tcl_Obj **items;
    if (Tcl_ListObjGetElements(nullptr, word, &n, &items) != TCL_OK)
        return fail(msg::kSyntax), false;
    out.resize(std::size_t(n));
    for (int i = 0; i < n; i++) {
        // Each element is a double or an enumerant name; data objects are not looked up here.
        if (Tcl_GetDoubleFromObj(nullptr, items[i], &out[std::size_t(i)]) == TCL_OK)
            continue;
        auto it = command.enums.find(Tcl_GetString(items[i]));
        if (it == command.enums.end())
            return fail(msg::kSyntax), false;
        out[std::size_t(i)] = it->second->value;
    }
    return true;
}

DataObject *Invocation::object(Tcl_Obj *word, std::size_t *first, std::size_t *count)
{
    Reference ref;
    const std::string_view w = tcl::word(word);
    if (!parseReference(w, ref)) {
        fail(msg::kSyntax);
        return nullptr;
    }
    DataObject *obj = target.objects.find(ref.name);
    if (!obj) {
        fail(format(msg::kNoObject, std::string(ref.name).c_str()));
        return nullptr;
    }
    std::size_t f = 0, c = 0;
    // readRange's answer is not checked here; first and count are filled only when asked for.
    readRange(*obj, ref, f, c);
    if (first)
        *first = f;
    if (count)
        *count = c;
    return obj;
}

// ------------------------------------------------------ client arrays

namespace {

struct ClientArrayKind {
    GLenum array, pointer, size, type, stride;
    int fixedSize;
    const char *name;
};

// A nonzero fixedSize means the size is not queried. A zero type query, as for edge flags, leaves
// the element type unsigned byte.
constexpr ClientArrayKind kClientKinds[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, 0,
     "vertex array"},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, 3, "normal array"},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, 0,
     "color array"},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, 0, GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE, 1, "index array"},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
     GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE, 0, "texture coordinate array"},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, 0, 0, GL_EDGE_FLAG_ARRAY_STRIDE, 1, "edge flag array"},
};

const std::byte *currentPointer(const ClientArrayKind &kind)
{
    void *p = nullptr;
    glGetPointerv(kind.pointer, &p);
    return static_cast<const std::byte *>(p);
}

const Block *blockHolding(const ClientMemory &m, const std::byte *p)
{
    // The kept client arrays are searched in order for the block p points into.
    for (const auto &b : m.arrays)
        if (p >= b->data() && p < b->data() + b->bytes() + 1)
            return b.get();
    return nullptr;
}

// Every enabled client array must reach element maxIndex inside the
// memory it was given.
bool verifyClientArrays(Target &t, long long maxIndex, std::string &why)
{
    // A negative index means no element is read, so nothing is checked.
    if (maxIndex < 0)
        return true;
    for (const ClientArrayKind &kind : kClientKinds) {
        if (!glIsEnabled(kind.array))
            continue;
        const std::byte *p = currentPointer(kind);
        const Block *b = blockHolding(t.client, p);
        if (!b) {
            why = format(msg::kNoClientArray, kind.name);
            return false;
        }
        GLint size = kind.fixedSize, type = GL_UNSIGNED_BYTE, stride = 0;
        if (!size)
            glGetIntegerv(kind.size, &size);
        if (kind.type)
            glGetIntegerv(kind.type, &type);
        glGetIntegerv(kind.stride, &stride);
        // The 128-bit arithmetic keeps large strides and indices from overflowing. For example, 3
        // floats with stride 0 give element 12, and index 9 needs 9 * 12 + 12 = 120 bytes from p.
        const __int128 element = __int128(size) * std::max(1, typeSize(type));
        const __int128 step = stride > 0 ? __int128(stride) : element;
        const __int128 need = __int128(maxIndex) * step + element;
        if (need > __int128(b->data() + b->bytes() - p)) {
            why = format(msg::kClientArrayShort, kind.name, maxIndex);
            return false;
        }
    }
    return true;
}

}  // namespace

void pruneClientArrays(Target &t)
{
    // Pointers pushed on the client attribute stack come back on a pop:
    // while it holds any, every array stays.
    GLint depth = 0;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    if (depth > 0)
        return;
    // A block stays only while some array pointer, enabled or not, points into it; duplicates are
    // dropped.
    std::vector<std::shared_ptr<Block>> kept;
    for (const auto &b : t.client.arrays) {
        bool used = false;
        for (const ClientArrayKind &kind : kClientKinds) {
            const std::byte *p = currentPointer(kind);
            used = used || (p >= b->data() && p <= b->data() + b->bytes());
        }
        if (used && std::find(kept.begin(), kept.end(), b) == kept.end())
            kept.push_back(b);
    }
    t.client.arrays = std::move(kept);
}

namespace checks {

bool texImage2D(Invocation &, const Slot *s, std::string &why)
{
    // Slot 5 is the border, and slots 3 and 4 less twice the border must be powers of two. For
    // example, width 66 with border 1 gives 64, which passes.
    const long long border = s[5].i;
    if (border != 0 && border != 1)
        return why = msg::kInvalidBorder, false;
    auto powerOfTwo = [](long long v) { return v > 0 && (v & (v - 1)) == 0; };
    if (!powerOfTwo(s[3].i - 2 * border))
        return why = msg::kInvalidWidth, false;
    if (!powerOfTwo(s[4].i - 2 * border))
        return why = msg::kInvalidHeight, false;
    return true;
}

bool drawArrays(Invocation &inv, const Slot *s, std::string &why)
{
    // Slot 1 is the first index and slot 2 the count. For example, first 2 and count 3 check up to
    // index 4, and a count of 0 or less checks nothing.
    if (s[2].i <= 0)
        return true;
    if (s[1].i < 0)
        return why = msg::kBadIndex, false;
    return verifyClientArrays(inv.target, s[1].i + s[2].i - 1, why);
}

bool drawElements(Invocation &inv, const Slot *s, std::string &why)
{
    // Checks run after pointer conversion, so slot 3 already holds the index array, read here with
    // the type in slot 2. A count of 0 leaves top at -1, which passes.
    const long long count = s[1].i;
    long long top = -1;
    for (long long i = 0; i < count; i++) {
        long long v = 0;
        switch (s[2].i) {
        case GL_UNSIGNED_BYTE: v = static_cast<const GLubyte *>(s[3].p)[i]; break;
        case GL_UNSIGNED_SHORT: v = static_cast<const GLushort *>(s[3].p)[i]; break;
        default: v = static_cast<const GLuint *>(s[3].p)[i]; break;
        }
        top = std::max(top, v);
    }
    return verifyClientArrays(inv.target, top, why);
}

bool arrayElement(Invocation &inv, const Slot *s, std::string &why)
{
    if (s[0].i < 0)
        return why = msg::kBadIndex, false;
    return verifyClientArrays(inv.target, s[0].i, why);
}

bool feedbackBuffer(Invocation &, const Slot *s, std::string &why)
{
    // In feedback mode the buffer cannot be replaced, so the call is refused here.
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode == GL_FEEDBACK)
        return why = msg::kBufferInUse, false;
    return true;
}

bool selectBuffer(Invocation &, const Slot *, std::string &why)
{
    GLint mode = GL_RENDER;
    // The same rule applies to the selection buffer in selection mode.
    glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode == GL_SELECT)
        return why = msg::kBufferInUse, false;
    return true;
}

}  // namespace checks

GluCallback gluErrorHandler()
{
    return gluErrorCallback;
}

bool checkRow(const Row &row, std::string &why)
{
    // Handler rows have no spec to check.
    if (row.handler)
        return true;
    if (!row.call)
        return why = "no function", false;
    std::vector<Param> params;
    if (!parseSpec(row.spec, params, why))
        return false;
    if (int(params.size()) != row.call->arity)
        return why = format("%d parameters in the spec, %d in the function", int(params.size()), row.call->arity),
               false;
    auto scalarAt = [&](int k) { return k >= 0 && k < int(params.size()) && params[std::size_t(k)].isScalar(); };
    auto enumAt = [&](int k) { return scalarAt(k) && params[std::size_t(k)].kind == Kind::Enum; };
    for (std::size_t k = 0; k < params.size(); k++) {
        const Param &p = params[k];
        const int pt = row.call->pointee[k];
        // Scalar tokens must match non-pointer parameters (pointee 0), and every other token must
        // match a pointer.
        if (p.isScalar() != (pt == 0))
            return why = format("parameter %d: pointer and spec disagree", int(k)), false;
        if (p.lenParam >= 0 && !scalarAt(p.lenParam))
            return why = format("parameter %d: its length is not a number parameter", int(k)), false;
        if (p.typeParam >= 0 && !enumAt(p.typeParam))
            return why = format("parameter %d: its type is not an enumerant", int(k)), false;
        if (p.perEnum && !enumAt(int(k) - 1))
            return why = format("parameter %d: no enumerant before it", int(k)), false;
        if ((p.kind == Kind::Pixels || p.kind == Kind::PixelsOut) &&
            (!scalarAt(p.w) || (p.h >= 0 && !scalarAt(p.h)) || !enumAt(p.f) || !enumAt(p.t)))
            return why = format("parameter %d: image parameters", int(k)), false;
        if (p.kind == Kind::Bitmap && (!scalarAt(p.w) || !scalarAt(p.h)))
            return why = format("parameter %d: bitmap parameters", int(k)), false;
        if (pt == -1 && p.kind == Kind::Array && p.typeParam < 0)
            return why = format("parameter %d: an untyped array needs a type parameter", int(k)), false;
        if (p.kind == Kind::Glu && !isGluObject(pt))
            return why = format("parameter %d: not a GLU object", int(k)), false;
        if ((p.kind == Kind::Feedback && pt != kFloat) || (p.kind == Kind::Select && pt != kUInt))
            return why = format("parameter %d: buffer of the wrong type", int(k)), false;
        if ((p.kind == Kind::OutVar || p.kind == Kind::OutMore || p.kind == Kind::OutResult) && pt <= 0)
            return why = format("parameter %d: output of no type", int(k)), false;
        if (p.kind == Kind::OutMore && (k == 0 || (params[k - 1].kind != Kind::OutVar &&
                                                   params[k - 1].kind != Kind::OutMore)))
            return why = format("parameter %d: + without a variable", int(k)), false;
    }
    return true;
}

const std::vector<Command> &familyCommands()
{
    // Rows are grouped by name in order of first appearance, and their enumerant sets are merged.
    // emplace keeps the first entry when two sets share a name.
    static const std::vector<Command> commands = [] {
        std::vector<Command> out;
        const std::vector<Row> &rows = familyRows();
        for (const Row &row : rows) {
            auto it = std::find_if(out.begin(), out.end(), [&](const Command &c) { return c.name == row.name; });
            if (it == out.end()) {
                out.push_back(Command{row.name, {}, {}});
                it = out.end() - 1;
            }
            it->rows.push_back(&row);
            for (const EnumSet *set : row.enums)
                if (set)
                    for (std::size_t i = 0; i < set->size; i++)
                        it->enums.emplace(set->items[i].name, &set->items[i]);
        }
        return out;
    }();
    return commands;
}

int registerFamily(Tcl_Interp *interp)
{
    // The client data points into the static vector, which never changes once built.
    for (const Command &c : familyCommands())
        Tcl_CreateObjCommand(interp, c.name.c_str(), familyProc, const_cast<Command *>(&c), nullptr);
    return TCL_OK;
}

int registerFamilyStandIns(Tcl_Interp *interp)
{
    for (const Command &c : familyCommands())
        frame::registerStandIns(interp, c.name.c_str());
    return TCL_OK;
}

}  // namespace quib::gl
