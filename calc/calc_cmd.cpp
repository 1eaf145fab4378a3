// The calc command: geometry arithmetic, lists and random numbers, console
// conveniences, system probes and the compressed script libraries.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>
#include <sys/time.h>
#include <tk.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "analysis/geocalc.h"
#include "analysis/messages.h"
#include "calc/calc.h"
#include "console/console.h"
#include "calc/gifscan.h"
#include "calc/messages.h"
#include "frame/display.h"
#include "frame/messages.h"
#include "frame/scriptlib.h"
#include "calc/sysprobe.h"
#include "frame/package.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/console.h"
#include "rimage/bands.h"

namespace quib {

namespace {

namespace msg = calc::msg;
using calc::Mat3;

// Holds one invocation of the calc command. objv[0] is the command word and objv[1] the
// subcommand, so the subcommand's own arguments start at objv[2].
struct Call {
    Tcl_Interp *interp;
    int objc;
    Tcl_Obj *const *objv;

    // Counts only the words after the subcommand. For example, "calc d2r 90" has objc 3, so nargs
    // is 1 and arg(0) is objv[2], the 90.
    int nargs() const { return objc - 2; }
    Tcl_Obj *arg(int i) const { return objv[i + 2]; }
    std::string_view str(int i) const { return tcl::word(arg(i)); }
    std::string cmd() const { return std::string(tcl::word(objv[0])); }
    std::string sub() const { return std::string(tcl::word(objv[1])); }
};

// A failure that also shows its message on the console, as the library
// subcommands do.
int consoleError(Tcl_Interp *interp, const std::string &text)
{
    // Shows the text on the console and also makes it the interpreter's error result, so both the
    // user and a calling script see it.
    console::err(text);
    return tcl::error(interp, text);
}

// Lets File close its stream on every return path, including the error returns that follow a
// successful open.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file that a subcommand reads to its end: a regular file within
// the whole-file limit. On failure the message is in the result.
File openWholeFile(Tcl_Interp *interp, const std::string &path, const char *mode, std::int64_t &size,
                   const char *openFailed = msg::kOpenNamedSpace)
{
    // Opened without blocking, so that a FIFO without a writer is refused
    // rather than waited for.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A failed fdopen does not take ownership of the descriptor, so it is closed by hand below
    // when fd is valid but f is null.
    File f(fd >= 0 ? ::fdopen(fd, mode) : nullptr);
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        // The caller's message is a format string that receives the path.
        tcl::error(interp, format(openFailed, path.c_str()));
        return f;
    }
    // The descriptor must be a regular file no larger than kWholeFileLimit; its size is returned
    // through the size reference. Any other status turns into an error.
    frame::ScriptLibStatus st = frame::regularFileSize(fd, frame::kWholeFileLimit, size);
    if (st != frame::ScriptLibStatus::Ok) {
        const char *text = frame::fileReadMessage(st);
        // Uses the status-specific message when there is one, and otherwise the caller's open
        // message. The reset closes the file, so the caller sees a null File.
        tcl::error(interp, format(text ? text : openFailed, path.c_str()));
        f.reset();
    }
    return f;
}

// Converts a Tcl list into doubles. On failure the Tcl error is left in the interpreter, and
// values may hold a partly filled vector that callers must not use.
bool readDoubles(Tcl_Interp *interp, Tcl_Obj *list, std::vector<double> &values)
{
    int n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, list, &n, &elems) != TCL_OK)
        return false;
    values.resize(std::size_t(n));
    for (int i = 0; i < n; i++)
        if (Tcl_GetDoubleFromObj(interp, elems[i], &values[std::size_t(i)]) != TCL_OK)
            return false;
    return true;
}

// Parses the arguments from index from to the end, after clearing values. For example, "xyzRotate
// NTR 1 2 3" with from 1 yields three values.
bool argsAsDoubles(const Call &c, int from, std::vector<double> &values)
{
    values.clear();
    for (int i = from; i < c.nargs(); i++) {
        double v;
        if (!tcl::getDouble(c.interp, c.arg(i), v))
            return false;
        values.push_back(v);
    }
    return true;
}

// Each value is formatted with f and the values are joined by single spaces, with no leading or
// trailing space.
std::string joinNumbers(const double *v, int n, const char *f)
{
    std::string out;
    for (int i = 0; i < n; i++) {
        if (i)
            out += ' ';
        out += format(f, v[i]);
    }
    return out;
}

// ------------------------------------------------------------ script libraries

int cmdCompsave(Call &c)
{
    // Expects a target path and the script text to store, so exactly two arguments.
    if (c.nargs() != 2) {
        frame::debugReport(c.interp, "CompSave");
        return consoleError(c.interp, format(frame::msg::kCompsaveUsage, c.cmd().c_str(), c.sub().c_str()));
    }
    std::string path;
    if (!tcl::translateName(c.interp, c.str(0), path)) {
        frame::debugReport(c.interp, "CompSave");
        return tcl::error(c.interp, frame::msg::kTranslateFailed);
    }
    double ratio = 0;
    const char *failure = nullptr;
    // On success the result is the ratio that writeScriptLib reports, shown to three decimals.
    // Every status without a case of its own is reported as a write failure.
    switch (frame::writeScriptLib(path, c.str(1), ratio)) {
    case frame::ScriptLibStatus::Ok:
        return tcl::setResult(c.interp, format("%.3f", ratio));
    case frame::ScriptLibStatus::CompressFailed: failure = frame::msg::kCompressFailed; break;
    case frame::ScriptLibStatus::OpenFailed: failure = frame::msg::kOpenFailed; break;
    case frame::ScriptLibStatus::OutOfMemory: failure = frame::msg::kMallocFailed; break;
    default: failure = frame::msg::kWriteFailed; break;
    }
    frame::debugReport(c.interp, "CompSave");
    return tcl::error(c.interp, failure);
}

int cmdDecompload(Call &c)
{
    if (c.nargs() != 1) {
        std::string text = format(frame::msg::kDecomploadUsage, c.cmd().c_str(), c.sub().c_str());
        console::err(text);
        frame::debugReport(c.interp, "deCompLoad");
        return tcl::error(c.interp, text);
    }
    // The library's evaluation code is returned unchanged, so a failing script inside the library
    // fails this call.
    return frame::evalScriptLibrary(c.interp, c.str(0));
}

int cmdComptest(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " varName"));
    // The argument is the name of a variable, not the text itself. TCL_LEAVE_ERR_MSG leaves Tcl's
    // own message when the variable does not exist.
    Tcl_Obj *value = Tcl_ObjGetVar2(c.interp, c.arg(0), nullptr, TCL_LEAVE_ERR_MSG);
    if (!value) {
        frame::debugReport(c.interp, "CompressTest");
        return TCL_ERROR;
    }
    int len = 0;
    const char *text = Tcl_GetStringFromObj(value, &len);
    std::vector<std::uint8_t> lib;
    double ratio = 0;
    std::string back;
    int zcode = 0;
    // Checks a full round trip: encode, decode, then compare byte for byte with the original text.
    // Any step that fails is reported as a compression failure.
    if (frame::encodeScriptLib(std::string_view(text, std::size_t(len)), lib, ratio) != frame::ScriptLibStatus::Ok ||
        frame::decodeScriptLib(lib, back, zcode) != frame::ScriptLibStatus::Ok ||
        back != std::string_view(text, std::size_t(len))) {
        frame::debugReport(c.interp, "CompressTest");
        return tcl::error(c.interp, frame::msg::kCompressFailed);
    }
    // Leaves out the library header, so only the compressed payload is counted.
    int compLen = int(lib.size() - frame::kScriptLibHeaderSize);
    // The source length counts one extra byte. For example, 999 characters compressed to 500 bytes
    // are reported as 1000, 500 and 0.5.
    console::out(format(frame::msg::kCompTestReport, len + 1, compLen, double(compLen) / (len + 1)));
    return TCL_OK;
}

// ------------------------------------------------------------------ geometry

int cmdAngle(Call &c, double factor, const char *word)
{
    double v;
    if (c.nargs() != 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), format(" %s\n", word)));
    if (!tcl::getDouble(c.interp, c.arg(0), v))
        return TCL_ERROR;
    return tcl::setResult(c.interp, format("%f", v * factor));
}

int cmdD2r(Call &c)
{
    // Multiplying by pi/180 turns degrees into radians.
    return cmdAngle(c, M_PI / 180.0, "degree");
}

int cmdR2d(Call &c)
{
    return cmdAngle(c, 180.0 / M_PI, "radian");
}

// Here nargs also counts the option word "Rk". With no further word it prints all nine entries of
// R, row-major, to eight decimals.
int fplaneRk(Call &c, calc::FocalPlane &fp)
{
    if (c.nargs() == 1)
        return tcl::setResult(c.interp, joinNumbers(fp.r.data(), 9, "%.8f"));
    if (c.nargs() != 2)
        return tcl::error(c.interp, msg::kKernelInvalid);
    if (c.str(1) == "init") {
        fp.r = calc::identity();
        return TCL_OK;
    }
    if (c.str(1) == "inv") {
        // Replaces R by its transpose. This is R's inverse only while R is a rotation; a matrix
        // set from a list is stored as given.
        fp.r = calc::transpose(fp.r);
        return TCL_OK;
    }
    std::vector<double> v;
    if (!readDoubles(c.interp, c.arg(1), v) || v.size() != 9)
        return tcl::error(c.interp, msg::kKernelParse);
    // Any list of exactly nine numbers is stored row-major as the new R.
    std::copy(v.begin(), v.end(), fp.r.begin());
    return TCL_OK;
}

int fplaneRotate(Call &c, calc::FocalPlane &fp, char axis)
{
    double angle;
    // The angle is parsed without an interpreter so that Tcl writes no message of its own. The
    // error text names the axis letter instead.
    if (c.nargs() < 2 || Tcl_GetDoubleFromObj(nullptr, c.arg(1), &angle) != TCL_OK) {
        std::string text = format(msg::kAngleParse, axis);
        console::err(text);
        return tcl::error(c.interp, text);
    }
    Mat3 m = axis == 'z' ? calc::rotZ(angle) : axis == 'y' ? calc::rotY(angle) : calc::rotX(angle);
    // The new rotation is the left operand and the stored R the right one. So "Rz a" followed by
    // "Ry b" leaves rotY(b)·rotZ(a)·R in the shared state.
    fp.r = calc::multiply(m, fp.r);
    return TCL_OK;
}

int fplanePoint(Call &c, calc::FocalPlane &fp)
{
    std::vector<double> v;
    // Requires "point x y z": the option word plus three numbers, which argsAsDoubles reads from
    // index 1.
    if (c.nargs() != 4 || !argsAsDoubles(c, 1, v))
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " point x y z"));
    calc::Vec3 p = calc::apply(fp.r, {v[0], v[1], v[2]});
    return tcl::setResult(c.interp, format("%.6f. %.6f %.6f", p[0], p[1], p[2]));
}

int fplanePixel(Call &c, calc::FocalPlane &fp)
{
    std::vector<double> v;
    if (c.nargs() < 2)
        return tcl::error(c.interp, msg::kPixelMissing);
    if (!readDoubles(c.interp, c.arg(1), v) || v.size() < 2)
        return tcl::error(c.interp, msg::kPixelParse);
    // The pixel list needs a column and a row. A third element is passed as z, and z defaults to 0
    // when it is missing.
    auto px = calc::focalPlanePixel(fp, v[0], v[1], v.size() > 2 ? v[2] : 0.0);
    return tcl::setResult(c.interp, format("%.8f %.8f", px[0], px[1]));
}

int fplaneArray(Call &c, calc::FocalPlane &fp)
{
    // Reads or replaces all six camera values at once; a list of any other length is refused.
    if (c.nargs() == 1)
        return tcl::setResult(c.interp, joinNumbers(fp.a.data(), 6, "%.8f"));
    if (c.nargs() != 2)
        return tcl::error(c.interp, msg::kArrayInvalid);
    std::vector<double> v;
    if (!readDoubles(c.interp, c.arg(1), v) || v.size() != 6)
        return tcl::error(c.interp, msg::kArrayParse);
    std::copy(v.begin(), v.end(), fp.a.begin());
    return TCL_OK;
}

int cmdFplane(Call &c)
{
    if (c.nargs() < 1) {
        frame::debugReport(c.interp, "FPlane");
        return consoleError(c.interp, format(msg::kFplaneUsage, c.cmd().c_str(), c.sub().c_str()));
    }
    // Each option is matched by findSubcommand using its name and minimum length. Every handler
    // receives the one FocalPlane that calc::focalPlane() returns, so changes made through Rk, Rz,
    // Ry, Rx or array persist for later point and pixel calls.
    struct Option {
        const char *name;
        int minLength;
        int (*run)(Call &, calc::FocalPlane &);
    };
    static const Option kOptions[] = {
        {"Rk", 2, fplaneRk},
        {"Rz", 2, [](Call &c, calc::FocalPlane &fp) { return fplaneRotate(c, fp, 'z'); }},
        {"Ry", 2, [](Call &c, calc::FocalPlane &fp) { return fplaneRotate(c, fp, 'y'); }},
        {"Rx", 2, [](Call &c, calc::FocalPlane &fp) { return fplaneRotate(c, fp, 'x'); }},
        {"array", 1, fplaneArray},
        {"point", 2, fplanePoint},
        {"pixel", 2, fplanePixel},
    };
    const Option *o = findSubcommand(kOptions, c.str(0));
    int code = o ? o->run(c, calc::focalPlane()) : tcl::error(c.interp, msg::kUnknownOptions);
    // Every failure, including an unknown option, is also sent to debugReport.
    if (code != TCL_OK)
        frame::debugReport(c.interp, "FPlane");
    return code;
}

int cmdXyzRotate(Call &c)
{
    std::vector<double> v;
    // Takes an operation and three angles, optionally followed by a point: 4 or 7 arguments give 3
    // or 6 numbers.
    if ((c.nargs() != 4 && c.nargs() != 7) || !argsAsDoubles(c, 1, v))
        return tcl::error(c.interp, msg::kXyzUsage);
    std::string_view op = c.str(0);
    double az = v[0], ay = v[1], ax = v[2];
    // Without a point, p is the origin, so NTR and RTN then return 0 0 0.
    calc::Vec3 p = v.size() == 6 ? calc::Vec3{v[3], v[4], v[5]} : calc::Vec3{0, 0, 0};
    if (op == "NTR" || op == "RTN") {
        Mat3 m = calc::ntrMatrix(az, ay, ax);
        // NTR applies the matrix and RTN applies its transpose, going from the tilted frame back
        // to the reference frame.
        calc::Vec3 r = calc::apply(op == "NTR" ? m : calc::transpose(m), p);
        return tcl::setResult(c.interp, format("%.6f %.6f %.6f\n", r[0], r[1], r[2]));
    }
    if (op == "GPT") {
        calc::Vec3 r = calc::gptAngles(az, ay, ax);
        return tcl::setResult(c.interp, format("%.6f %.6f %.6f\n", r[0], r[1], r[2]));
    }
    if (op == "ZYX") {
        calc::ZyxSolution s = calc::zyxAngles(az, ay, ax);
        // When zyxAngles finds no solution, the call still succeeds but its result is empty.
        if (!s.solved)
            return TCL_OK;
        // Both roots and both angle sets go to the console. Only the set chosen by best becomes
        // the result.
        console::err(format("x1: %.6f x2: %.6f\n", s.roots[0], s.roots[1]));
        for (const calc::Vec3 &a : s.angles)
            console::err(format("Az: %.6f Ay: %.6f Ax: %.6f\n", a[0], a[1], a[2]));
        const calc::Vec3 &a = s.angles[s.best];
        return tcl::setResult(c.interp, format("%.6f %.6f %.6f\n", a[0], a[1], a[2]));
    }
    return tcl::error(c.interp, msg::kXyzOp);
}

int cmdRefImgCoord(Call &c)
{
    std::vector<double> v;
    // Takes ten numbers in the order refImgCoord declares them; an optional eleventh is the scale,
    // which defaults to 1.0.
    if ((c.nargs() != 10 && c.nargs() != 11) || !argsAsDoubles(c, 0, v))
        return tcl::error(c.interp, msg::kRefImgUsage);
    auto uv = calc::refImgCoord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                v.size() > 10 ? v[10] : 1.0);
    return tcl::setResult(c.interp, format("%.3f %.3f", uv[0], uv[1]));
}

// ---------------------------------------------------------- lists and numbers

int cmdBands(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " bandSpec"));
    std::vector<BandPair> pairs;
    std::string spec(c.str(0));
    if (!parseBandSelection(spec, pairs))
        return consoleError(c.interp, format(msg::kBandsFailed, spec.c_str()));
    std::string out;
    for (const BandPair &p : pairs)
        out += format("%d %d\n", p.in + 1, p.out + 1);
    console::out(out);
    return TCL_OK;
}

int cmdChars(Call &c)
{
    int offset = 0;
    if (c.nargs() < 1 || c.nargs() > 2)
        return tcl::error(c.interp, msg::kCharsUsage);
    if (c.nargs() == 2 && !tcl::getInt(c.interp, c.arg(1), offset))
        return TCL_ERROR;
    int len = 0;
    Tcl_UniChar *chars = Tcl_GetUnicodeFromObj(c.arg(0), &len);
    std::string out;
    for (int i = 0; i < len; i++)
        out += format("%lld ", static_cast<long long>(chars[i]) + offset);
    return tcl::setResult(c.interp, out);
}

int cmdCorrel(Call &c)
{
    if (c.nargs() < 2 || c.nargs() > 4)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " list1 list2 start n"));
    std::vector<double> d1, d2;
    // Defaults: start 0 and a window of 4096.
    int start = 0, n = 4096;
    if (!readDoubles(c.interp, c.arg(0), d1) || !readDoubles(c.interp, c.arg(1), d2) ||
        (c.nargs() > 2 && !tcl::getInt(c.interp, c.arg(2), start)) ||
        (c.nargs() > 3 && !tcl::getInt(c.interp, c.arg(3), n)))
        return TCL_ERROR;
    if (start < 0)
        start = 0;
    std::vector<float> a(d1.begin(), d1.end()), b(d2.begin(), d2.end());
    // The window is cut to what the shorter list holds after start. For example, lists of 100 and
    // 80 with start 10 give n = 70.
    long shorter = std::min(long(a.size()), long(b.size())) - start;
    if (n > shorter)
        n = int(shorter);
    // This covers empty lists and a start at or past the end of the shorter list.
    if (n <= 0)
        return tcl::error(c.interp, msg::kEmptyLists);
    calc::Correlation r = calc::correlate(a, b, start, n);
    return tcl::setResult(c.interp, format("%.8f %d", r.r2, r.lag));
}

int cmdRand(Call &c)
{
    if (c.nargs() > 1)
        return tcl::error(c.interp, format(msg::kRandUsage, c.cmd().c_str(), c.sub().c_str()));
    if (c.nargs() == 1) {
        // "max" reports the largest value next() can return, 32767.
        if (c.str(0) == "max")
            return tcl::setResult(c.interp, std::to_string(calc::Random::kMax));
        int seed;
        // A seed reseeds the shared generator, and the call then returns the first number of the
        // new sequence. A negative seed wraps into the unsigned state. Parsing without an
        // interpreter lets the usage text replace Tcl's message.
        if (!tcl::getInt(nullptr, c.arg(0), seed))
            return tcl::error(c.interp, format(msg::kRandUsage, c.cmd().c_str(), c.sub().c_str()));
        calc::random().seed(std::uint32_t(seed));
    }
    return tcl::setResult(c.interp, std::to_string(calc::random().next()));
}

int cmdRrand(Call &c)
{
    int density = 1;
    if (c.nargs() > 1 || (c.nargs() == 1 && !tcl::getInt(nullptr, c.arg(0), density)) ||
        density < 1)
        return tcl::error(c.interp, msg::kDensity);
    double sum = 0;
    // Averages density draws, each scaled to 0 ... 1. With density 2, draws of 0 and 32767 give
    // 0.5; larger densities pull the result toward the middle.
    for (int i = 0; i < density; i++)
        sum += double(calc::random().next()) / calc::Random::kMax;
    return tcl::setResult(c.interp, format("%.8f", sum / density));
}

int cmdSrand(Call &c)
{
    // Without an argument the seed is the current time in whole seconds, so calls within the same
    // second repeat a sequence.
    int seed = int(std::time(nullptr));
    if (c.nargs() > 1 || (c.nargs() == 1 && !tcl::getInt(c.interp, c.arg(0), seed)))
        return c.nargs() > 1 ? tcl::error(c.interp, usage(c.cmd(), c.sub(), " [seed]")) : TCL_ERROR;
    calc::random().seed(std::uint32_t(seed));
    return TCL_OK;
}

int cmdScramble(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, format(msg::kScrambleUsage, c.cmd().c_str(), c.sub().c_str()));
    int n;
    // An argument that reads as an integer is taken as a count, not a list. So "scramble 5"
    // returns a permutation of 0 ... 4, not the one-element list {5}. The first parse uses no
    // interpreter so that its failure leaves no message before the list is tried.
    if (tcl::getInt(nullptr, c.arg(0), n)) {
        if (n < 1)
            return tcl::error(c.interp, msg::kScrambleInvalid);
        Tcl_Obj *out = Tcl_NewListObj(0, nullptr);
        for (int i : calc::scramble(n, calc::random()))
            Tcl_ListObjAppendElement(nullptr, out, Tcl_NewIntObj(i));
        Tcl_SetObjResult(c.interp, out);
        return TCL_OK;
    }
    int count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(c.interp, c.arg(0), &count, &elems) != TCL_OK)
        return TCL_ERROR;
    if (count < 1)
        return tcl::error(c.interp, msg::kScrambleInvalid);
    Tcl_Obj *out = Tcl_NewListObj(0, nullptr);
    // Each index of the permutation picks an element of the input list, so the result holds the
    // same elements reordered.
    for (int i : calc::scramble(count, calc::random()))
        Tcl_ListObjAppendElement(nullptr, out, elems[i]);
    Tcl_SetObjResult(c.interp, out);
    return TCL_OK;
}

// ---------------------------------------------------------------- time

int cmdFtime(Call &c)
{
    if (c.nargs() > 1 || (c.nargs() == 1 && c.str(0) != "short" && c.str(0) != "long"))
        return tcl::error(c.interp, msg::kFtimeUsage);
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    if (c.nargs() == 0 || c.str(0) == "short")
        return tcl::setResult(c.interp, format("%.3f", double(tv.tv_sec) + (tv.tv_usec / 1000) / 1000.0));
    time_t now = tv.tv_sec;
    struct tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC. Negating it and adding 60 during DST gives the
    // standard-time offset in minutes west. For example, UTC+1 in summer has a gmtoff of 7200,
    // which gives -120 + 60 = -60.
    long westMinutes = -long(local.tm_gmtoff) / 60 + (local.tm_isdst > 0 ? 60 : 0);
    return tcl::setResult(c.interp, format("%ld %ld %ld %ld", long(tv.tv_sec), long(tv.tv_usec / 1000), westMinutes,
                                           long(local.tm_isdst > 0)));
}

int cmdStime(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, msg::kStimeUsage);
    return TCL_OK;
}

int cmdLoadtime(Call &c)
{
    if (c.nargs() < 1 || c.nargs() > 2)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " timeStampFile [offset]\n"));
    long offset = 0;
    // The optional offset is a byte position in the file and defaults to 0.
    if (c.nargs() == 2 && Tcl_GetLongFromObj(c.interp, c.arg(1), &offset) != TCL_OK)
        return TCL_ERROR;
    std::string path;
    if (!tcl::translateName(c.interp, c.str(0), path))
        return TCL_ERROR;
    std::int64_t size = 0;
    File f = openWholeFile(c.interp, path, "rb", size, msg::kOpenNamed);
    if (!f)
        return TCL_ERROR;
    // A negative offset or a failed seek is reported with the open message.
    if (offset < 0 || std::fseek(f.get(), offset, SEEK_SET) != 0)
        return tcl::error(c.interp, format(msg::kOpenNamed, path.c_str()));
    Tcl_Obj *out = Tcl_NewListObj(0, nullptr);
    unsigned char b[4];
    // No more stamps than the file held when it was opened.
    for (std::int64_t at = offset; at + 4 <= size && std::fread(b, 1, 4, f.get()) == 4; at += 4) {
        // Each stamp is a little-endian signed 32-bit value: bytes 01 00 00 00 give 1 and FF FF FF
        // FF give -1. Trailing bytes short of a whole stamp are ignored.
        std::int32_t v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                      std::uint32_t(b[3]) << 24);
        Tcl_ListObjAppendElement(nullptr, out, Tcl_NewLongObj(v));
    }
    Tcl_SetObjResult(c.interp, out);
    return TCL_OK;
}

// ------------------------------------------------------------- console

int cmdClrscr(Call &c)
{
    conClear();
    return TCL_OK;
}

int cmdMeter(Call &c)
{
    // With no arguments the meter is reset. Otherwise a label and a percentage are both printed
    // and handed to meterSet.
    if (c.nargs() == 0) {
        meterReset();
        return TCL_OK;
    }
    double pct;
    if (c.nargs() != 2 || !tcl::getDouble(c.interp, c.arg(1), pct))
        return tcl::error(c.interp, msg::kMeterUsage);
    std::string label(c.str(0));
    console::err(format(msg::kMeterReport, label.c_str(), pct));
    meterSet(label.c_str(), pct);
    return TCL_OK;
}

int cmdGotoxy(Call &c)
{
    int x, y;
    // Takes x, y and the text to print there. Parsing without an interpreter leaves the usage text
    // as the only message.
    if (c.nargs() != 3 || !tcl::getInt(nullptr, c.arg(0), x) ||
        !tcl::getInt(nullptr, c.arg(1), y))
        return tcl::error(c.interp, msg::kGotoxyUsage);
    conGotoXY(x, y);
    console::out(c.str(2));
    return TCL_OK;
}

int cmdPanic(Call &c)
{
    // Each argument is reported as a panic of its own, and the default message is used only when
    // none are given.
    if (c.nargs() == 0)
        frame::reportPanic(msg::kPanicDefault);
    for (int i = 0; i < c.nargs(); i++)
        frame::reportPanic(std::string(c.str(i)).c_str());
    return TCL_OK;
}

int cmdTest(Call &c)
{
    console::out(format("stdin: %d stdout: %d stderr: %d\n", fileno(stdin), fileno(stdout), fileno(stderr)));
    console::out(format("int: %d string: %s\n", 1234, "console test"));
    // Prompts at most twice and stops early when input ends. Fields sscanf cannot read keep 0 and
    // the empty string, and %255s stays within the 256-byte word.
    for (int i = 0; i < 2; i++) {
        console::out("Enter a number and a string:");
        std::string line;
        if (!console::readLine(line))
            break;
        double number = 0;
        char word[256] = "";
        std::sscanf(line.c_str(), "%lf %255s", &number, word);
        console::out(format("%f %s\n", number, word));
    }
    return TCL_OK;
}

// ------------------------------------------------------- files and system

int cmdFreeDisk(Call &c)
{
    if (c.nargs() > 1)
        return tcl::error(c.interp, msg::kFreeDiskUsage);
    // The default path is the current directory. "%.f" prints the byte count without decimals.
    std::string path = ".";
    if (c.nargs() == 1 && !tcl::translateName(c.interp, c.str(0), path))
        return TCL_ERROR;
    double bytes;
    if (!sysprobe::freeDiskBytes(path, bytes))
        return tcl::error(c.interp, format("Error in freeDisk: %s", path.c_str()));
    return tcl::setResult(c.interp, format("%.f", bytes));
}

int cmdFgets(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, msg::kFgetsUsage);
    std::string path;
    if (!tcl::translateName(c.interp, c.str(0), path))
        return TCL_ERROR;
    std::int64_t fileSize = 0;
    File f = openWholeFile(c.interp, path, "rb", fileSize);
    if (!f)
        return TCL_ERROR;
    char block[512];
    int blocks = 0;
    // A file that grows while it is read ends at the size it had.
    const std::int64_t maxBlocks = fileSize / std::int64_t(sizeof block) + 1;
    while (blocks < maxBlocks && std::fread(block, 1, sizeof block, f.get()) > 0)
        blocks++;
    std::FILE *fp = f.get();
    // __fbufsize, __flbf and the _IO_read_* fields are glibc stdio details. level is the number of
    // bytes still in the stream's buffer after the last read.
    long size = long(__fbufsize(fp));
    long level = fp->_IO_read_end && fp->_IO_read_ptr ? long(fp->_IO_read_end - fp->_IO_read_ptr) : 0;
    std::string out = format("%d size:%ld level:%ld", blocks, size, level);
    if (size > 0)
        out += " F_BUF";
    if (__flbf(fp))
        out += " F_LBUF";
    if (std::feof(fp))
        out += " F_EOF";
    return tcl::setResult(c.interp, out);
}

int cmdFscanf(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, msg::kFscanfUsage);
    std::string path;
    if (!tcl::translateName(c.interp, c.str(0), path))
        return TCL_ERROR;
    std::int64_t size = 0;
    File f = openWholeFile(c.interp, path, "r", size);
    if (!f)
        return TCL_ERROR;
    double v;
    std::string out;
    // Reads numbers until the first conversion fails, whether at end of file or at a non-number.
    // Each one is printed with its index on the console, and the command result stays empty.
    for (int i = 0; std::fscanf(f.get(), "%lf", &v) == 1; i++)
        out += format("%d %f\n", i, v);
    console::err(out);
    return TCL_OK;
}

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};

// Owns the single block that galloc allocates and gfree releases; it lives in a function-local
// static, so it persists between calls.
std::unique_ptr<char, FreeDeleter> &globalBlock()
{
    static std::unique_ptr<char, FreeDeleter> block;
    return block;
}

int cmdGalloc(Call &c)
{
    // Defaults to 1 MiB.
    int size = 1048576;
    if (c.nargs() > 1 || (c.nargs() == 1 && !tcl::getInt(c.interp, c.arg(0), size)))
        return c.nargs() > 1 ? tcl::error(c.interp, usage(c.cmd(), c.sub(), " [size]")) : TCL_ERROR;
    // Any earlier block is freed first, so at most one block is ever held. A size of zero or less,
    // or a failed allocation, leaves none and still returns TCL_OK.
    globalBlock().reset();
    char *p = size > 0 ? static_cast<char *>(std::malloc(std::size_t(size))) : nullptr;
    if (!p) {
        console::err(format(msg::kGlobalAllocFailed, size));
        return TCL_OK;
    }
    // The block is zeroed when it is allocated.
    std::memset(p, 0, std::size_t(size));
    globalBlock().reset(p);
    console::err(format(msg::kAllocated, size));
    return TCL_OK;
}

int cmdGfree(Call &c)
{
    // Resetting an empty pointer does nothing, so gfree without a block is harmless.
    globalBlock().reset();
    return TCL_OK;
}

// Grows one block by step up to size; the report names where it failed.
// A probe stays within the sizes the report can name and a number of
// steps that ends in reasonable time.
int growProbe(Call &c, long long size, long long step)
{
    constexpr long long kMaxSteps = 1 << 24;
    // size is kept within INT_MAX so the int in the failure report holds every n, and size/step is
    // kept within 2^24 steps. For example, a size of 2^30 with step 32 needs 2^25 steps and is
    // refused; with step 64 it is accepted.
    if (size <= 0 || step <= 0 || size > INT_MAX || size / step > kMaxSteps)
        return tcl::error(c.interp, msg::kInvalidParams);
    void *block = nullptr;
    for (long long n = step; n <= size; n += step) {
        // When realloc fails, the old block is still valid and is freed before the failing size is
        // reported.
        void *next = std::realloc(block, std::size_t(n));
        if (!next) {
            std::free(block);
            return tcl::setResult(c.interp, format(msg::kReallocFailed, int(n)));
        }
        block = next;
    }
    std::free(block);
    return tcl::setResult(c.interp, msg::kReallocOk);
}

int cmdMalloc(Call &c)
{
    // Defaults: grow to 16384 bytes one byte at a time. Any parse error is replaced by the common
    // parameter message.
    Tcl_WideInt size = 16384, step = 1;
    if (c.nargs() > 2 || (c.nargs() > 0 && Tcl_GetWideIntFromObj(c.interp, c.arg(0), &size) != TCL_OK) ||
        (c.nargs() > 1 && Tcl_GetWideIntFromObj(c.interp, c.arg(1), &step) != TCL_OK))
        return tcl::error(c.interp, msg::kInvalidParams);
    return growProbe(c, size, step);
}

int cmdRealloc(Call &c)
{
    Tcl_WideInt size, step;
    // Unlike malloc, both size and step must be given.
    if (c.nargs() != 2 || Tcl_GetWideIntFromObj(nullptr, c.arg(0), &size) != TCL_OK ||
        Tcl_GetWideIntFromObj(nullptr, c.arg(1), &step) != TCL_OK)
        return tcl::error(c.interp, msg::kInvalidParams);
    return growProbe(c, size, step);
}

int cmdMemory(Call &c)
{
    if (c.nargs() == 1 && c.str(0) == "clean") {
        // Touch and give back up to 32 MB so that the system reclaims pages.
        constexpr std::size_t kStep = 1 << 20;
        std::vector<std::unique_ptr<char[]>> blocks;
        // The blocks are freed together when the vector leaves scope at the end of this branch,
        // before the status is read.
        for (std::size_t n = 0; n < 32; n++) {
            std::unique_ptr<char[]> b(new (std::nothrow) char[kStep]);
            if (!b)
                break;
            std::memset(b.get(), 0, kStep);
            blocks.push_back(std::move(b));
        }
    }
    // The report always follows, with or without "clean".
    sysprobe::MemoryStatus m = sysprobe::memoryStatus();
    return tcl::setResult(c.interp, format(msg::kMemoryReport, m.load, (unsigned long long)m.totalPhys,
                                           (unsigned long long)m.availPhys, (unsigned long long)m.totalPage,
                                           (unsigned long long)m.availPage, (unsigned long long)m.totalVirtual,
                                           (unsigned long long)m.availVirtual));
}

int cmdMemid(Call &c)
{
    // Holds the one integer that memid stores across calls. With no argument it is printed, and
    // with one integer it is replaced.
    static int cell = 0;
    if (c.nargs() == 0) {
        console::out(format(msg::kMemid, 0, cell));
        return TCL_OK;
    }
    if (c.nargs() != 1 || !tcl::getInt(c.interp, c.arg(0), cell))
        return tcl::error(c.interp, format("Wrong address: %d\n", 0));
    return TCL_OK;
}

int cmdHandles(Call &c)
{
    int n = 0;
    if (c.nargs() > 1 || (c.nargs() == 1 && !tcl::getInt(c.interp, c.arg(0), n)))
        return c.nargs() > 1 ? tcl::error(c.interp, usage(c.cmd(), c.sub(), " [n]")) : TCL_ERROR;
    // The optional count, 0 by default, goes to fileHandleLimit, and its answer is the result.
    return tcl::setResult(c.interp, format("%d\n", sysprobe::fileHandleLimit(n)));
}

int cmdScangif(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " giffile"));
    std::string path;
    if (!tcl::translateName(c.interp, c.str(0), path))
        return TCL_ERROR;
    std::vector<std::uint8_t> bytes;
    // Reads the whole file into memory; the block description is printed on the console, not
    // returned.
    if (frame::ScriptLibStatus st = frame::readFileBytes(path, bytes); st != frame::ScriptLibStatus::Ok) {
        const char *text = frame::fileReadMessage(st);
        return consoleError(c.interp, format(text ? text : msg::kOpenNamedSpace, path.c_str()));
    }
    console::out(calc::describeGifBlocks(bytes));
    return TCL_OK;
}

// Packs a photo into one bit per pixel and defines it as the bitmap "test".
int cmdBitmap(Call &c)
{
    if (c.nargs() != 1)
        return tcl::error(c.interp, usage(c.cmd(), c.sub(), " photoName"));
    std::string name(c.str(0));
    Tk_PhotoHandle photo = Tk_FindPhoto(c.interp, name.c_str());
    if (!photo)
        return tcl::error(c.interp, format("image \"%s\" is not a photo", name.c_str()));
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    // Rows are padded to whole bytes, so a width of 10 takes 2 bytes per row.
    int bytesPerRow = (block.width + 7) / 8;
    // Tk keeps the bits of a defined bitmap: they must live as long as the
    // process.
    static std::vector<std::unique_ptr<char[]>> kept;
    // The trailing () zero-initializes the buffer, so only lit pixels need setting.
    std::unique_ptr<char[]> bits(new char[std::size_t(bytesPerRow) * std::size_t(block.height) + 1]());
    for (int y = 0; y < block.height; y++)
        for (int x = 0; x < block.width; x++) {
            const unsigned char *px = block.pixelPtr + y * block.pitch + x * block.pixelSize + block.offset[0];
            // A pixel counts as set when the byte at the photo's first channel offset is nonzero.
            // Pixel x becomes bit x % 8 of its byte, low bit first.
            if (*px)
                bits[std::size_t(y * bytesPerRow + x / 8)] |= char(1 << (x % 8));
        }
    // Tk refuses a name that is already defined, so a second call fails. The bits it did not take
    // are then freed when bits leaves scope.
    if (Tk_DefineBitmap(c.interp, "test", bits.get(), block.width, block.height) != TCL_OK)
        return TCL_ERROR;
    kept.push_back(std::move(bits));
    return TCL_OK;
}

// geocalc -order ORDER -data DATA -file FILE: the fit of a GCP list.
int cmdGeocalc(Call &c)
{
    int order = 1;
    Tcl_Obj *data = nullptr;
    std::string file;
    auto usage = [&] {
        console::out(analysis::msg::kGeocalcUsage);
        return tcl::error(c.interp, analysis::msg::kGeocalcUsage);
    };
    // Options come in name/value pairs in any order, and a repeated option keeps its last value. A
    // name without a value is a usage error.
    for (int i = 0; i < c.nargs(); i += 2) {
        std::string_view option = c.str(i);
        if (i + 1 >= c.nargs())
            return usage();
        if (option == "-order") {
            if (Tcl_GetIntFromObj(nullptr, c.arg(i + 1), &order) != TCL_OK)
                return usage();
        } else if (option == "-data") {
            data = c.arg(i + 1);
        } else if (option == "-file") {
            if (!tcl::translateName(c.interp, c.str(i + 1), file))
                return TCL_ERROR;
        } else {
            return usage();
        }
    }
    // Only -data is required: -order defaults to 1 and -file to an empty name.
    if (!data)
        return usage();
    int n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(c.interp, data, &n, &elems) != TCL_OK)
        return TCL_ERROR;
    std::vector<std::string> records;
    // Each element of the data list becomes one record string.
    for (int i = 0; i < n; i++)
        records.emplace_back(tcl::word(elems[i]));
    analysis::GeocalcResult r = analysis::geocalc(order, records, file);
    if (!r.ok)
        return tcl::error(c.interp, r.error);
    // The result is a four-element list: residuals, the u and v polynomials, and the rms.
    Tcl_Obj *result[] = {tcl::newList(r.residuals), tcl::newString(r.uPolynomial), tcl::newString(r.vPolynomial),
                         tcl::newString(r.rms)};
    Tcl_SetObjResult(c.interp, Tcl_NewListObj(4, result));
    return TCL_OK;
}

// Marks subcommands that need a display; calcCmd refuses those when the command has no display
// client data.
enum Needs { Anything, Display };

// The name and minimum length are what findSubcommand matches the subcommand word against.
struct CalcEntry {
    const char *name;
    int minLength;
    int (*run)(Call &);
    Needs needs = Anything;
};

// Only bitmap is marked Display, since it works on a Tk photo and defines a Tk bitmap.
const CalcEntry kCalcTable[] = {
    {"bands", 3, cmdBands},         {"bitmap", 3, cmdBitmap, Display}, {"chars", 3, cmdChars},
    {"clrscr", 3, cmdClrscr},       {"correl", 3, cmdCorrel},       {"comptest", 5, cmdComptest},
    {"compsave", 5, cmdCompsave},   {"decompload", 3, cmdDecompload}, {"d2r", 3, cmdD2r},
    {"r2d", 3, cmdR2d},             {"fplane", 3, cmdFplane},       {"xyzRotate", 3, cmdXyzRotate},
    {"refImgCoord", 3, cmdRefImgCoord}, {"ftime", 3, cmdFtime},     {"rand", 3, cmdRand},
    {"rrand", 3, cmdRrand},         {"srand", 3, cmdSrand},         {"scramble", 3, cmdScramble},
    {"stime", 3, cmdStime},         {"meter", 3, cmdMeter},         {"gotoxy", 3, cmdGotoxy},
    {"freeDisk", 3, cmdFreeDisk},   {"loadtime", 3, cmdLoadtime},   {"fgets", 3, cmdFgets},
    {"fscanf", 3, cmdFscanf},       {"galloc", 3, cmdGalloc},       {"gfree", 3, cmdGfree},
    {"malloc", 3, cmdMalloc},       {"realloc", 3, cmdRealloc},     {"memory", 4, cmdMemory},
    {"memid", 4, cmdMemid},         {"handles", 3, cmdHandles},     {"panic", 3, cmdPanic},
    {"scangif", 3, cmdScangif},     {"test", 3, cmdTest},           {"geocalc", 3, cmdGeocalc},
};

// The command's client data is non-null when the interpreter has a display.
int calcCmd(ClientData display, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // calc alone returns the list of subcommands. An unknown word is an error, and a display-only
    // subcommand without a display gets needsDisplayError before its handler runs.
    return tcl::guard(interp, [&] {
        if (objc < 2)
            return tcl::setResult(interp, msg::kCalcCommands);
        const CalcEntry *e = findSubcommand(kCalcTable, tcl::word(objv[1]));
        if (!e)
            return tcl::error(interp, msg::kUnknownCommand);
        Call call{interp, objc, objv};
        if (e->needs == Display && !display)
            return frame::needsDisplayError(interp, call.cmd() + " " + e->name);
        return e->run(call);
    });
}

}  // namespace

int registerCalc(Tcl_Interp *interp)
{
    // The interpreter itself is passed as client data only when it has a display, and null
    // otherwise. No delete procedure is registered.
    Tcl_CreateObjCommand(interp, "calc", calcCmd, frame::hasDisplay(interp) ? interp : nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
