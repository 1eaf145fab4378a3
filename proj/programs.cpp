// The projection programs: proj, cs2cs, geod and nad2nad over the library
// layer, reading points line by line from files or standard input and
// writing one converted line per input line to standard output.
#include "proj/programs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "console/console.h"
#include "frame/text.h"
#include "proj/messages.h"
#include "proj/projcore.h"

namespace quib::proj {

namespace {

// Factors between degrees and radians. runProj multiplies degree input by kDegToRad before the
// forward projection, and multiplies the inverse result by kRadToDeg before printing it.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// What the four programs share: their options of input and output, the
// definition words and the files to read.
struct Run {
    // argv[0], which names the program in every message parseWords and eachLine build.
    std::string name;
    std::vector<std::string> params;  // "+key=value" words without the '+'
    std::vector<std::string> files;
    std::string numberFormat;         // -f
    // Printed in place of each value of a line that could not be read or converted.
    std::string errorText = "*";      // -e
    // A line whose first character equals this is written out unchanged and never converted.
    char tag = '#';                   // -t: lines starting with it pass through
    bool inverse = false;             // -I
    bool echo = false;                // -E
    bool reverseIn = false;           // -r
    bool reverseOut = false;          // -s
    // Fractional digits of seconds in DMS output, kept in 0..9 by parseWords.
    int dmsDecimals = 3;              // -w / -W
    DmsStyle dms = DmsStyle::Compact;
    // Program-specific options: letter, value (empty for a flag).
    std::function<bool(char, const std::string &, std::string &)> extra;
    // parseWords checks these letters before its built-in switch, so they override built-in
    // meanings. nad2nad puts 'r' here, so there -r names a region and does not reverse the input.
    std::string extraWithValue;       // letters of extra options that take a value

    // Uses the -f or -d format when one is set and formatDouble accepts the value; otherwise it
    // falls back to two decimals, so 3.14159 prints as "3.14".
    std::string number(double v) const
    {
        std::string out;
        if (!numberFormat.empty() && formatDouble(numberFormat, v, out))
            return out;
        return format("%.2f", v);
    }
};

// Words starting with '+' become definition words, and words not starting with '-' become files.
// So do words too short to hold a letter, such as a lone "-". Option letters may be bundled, as in
// "-Ir", and an option that takes a value uses the rest of its word or the next argument.
bool parseWords(Run &run, int argc, const char **argv, std::string &why)
{
    for (int i = 1; i < argc; i++) {
        std::string w = argv[i];
        if (w.size() > 1 && w[0] == '+') {
            run.params.push_back(w.substr(1));
            continue;
        }
        if (w.size() < 2 || w[0] != '-') {
            run.files.push_back(w);
            continue;
        }
        for (std::size_t k = 1; k < w.size(); k++) {
            const char c = w[k];
            // "-e?" yields "?" and "-e" followed by "x" consumes the next argument. Setting k to
            // the end of the word stops the bundle loop, so no letter is read from a value.
            auto value = [&](std::string &out) {
                if (k + 1 < w.size()) {
                    out = w.substr(k + 1);
                } else if (i + 1 < argc) {
                    out = argv[++i];
                } else {
                    why = format(msg::kProgramOption, run.name.c_str(), c);
                    return false;
                }
                k = w.size();
                return true;
            };
            std::string v;
            // An extra option receives its value and may fill why. A false return stops the parse.
            if (run.extra && run.extraWithValue.find(c) != std::string::npos) {
                if (!value(v) || !run.extra(c, v, why))
                    return false;
                continue;
            }
            switch (c) {
            case 'I': run.inverse = true; break;
            case 'E': run.echo = true; break;
            case 'r': run.reverseIn = true; break;
            case 's': run.reverseOut = true; break;
            case 'e':
                if (!value(run.errorText))
                    return false;
                break;
            case 'f':
                if (!value(v))
                    return false;
                if (!isDoubleFormat(v)) {
                    why = std::string(msg::kBadFormat) + v;
                    return false;
                }
                run.numberFormat = v;
                break;
            case 'd':
                if (!value(v))
                    return false;
                // -d n builds a fixed format of n decimals, with n clamped to 0..30, so -d 4 gives
                // "%.4f". It shares numberFormat with -f, so the later of the two wins.
                run.numberFormat = format("%%.%df", std::clamp(std::atoi(v.c_str()), 0, 30));
                break;
            case 't':
                if (!value(v))
                    return false;
                // An empty -t value restores the default tag '#'.
                run.tag = v.empty() ? '#' : v[0];
                break;
            case 'w':
            case 'W':
                run.dms = c == 'W' ? DmsStyle::Fixed : DmsStyle::Compact;
                // The count is read from the digits right after the letter in the same word, not
                // from the next argument. "-w5" gives 5, and a bare "-w" gives atoi("") = 0.
                run.dmsDecimals = std::clamp(std::atoi(w.c_str() + k + 1), 0, 9);
                k = w.size();
                break;
            default:
                // An unknown letter goes to extra as a flag with an empty value. When extra does
                // not fill why, the generic option message is used.
                if (!run.extra || !run.extra(c, std::string(), why)) {
                    if (why.empty())
                        why = format(msg::kProgramOption, run.name.c_str(), c);
                    return false;
                }
            }
        }
    }
    return true;
}

// Reads every input line (files in order, else standard input) and writes
// what convert makes of it.
int eachLine(const Run &run, const std::function<std::string(const std::string &)> &convert, std::string &why)
{
    // Writes exactly one output line per input line, whether it is a tagged pass-through line or
    // convert's result.
    auto handle = [&](const std::string &line) {
        if (!line.empty() && line[0] == run.tag) {
            console::out(line + "\n");
            return;
        }
        console::out(convert(line) + "\n");
    };
    // Standard input is read only when no file is named or the single file is "-". A "-" among
    // other files is opened as an ordinary file name.
    if (run.files.empty() || (run.files.size() == 1 && run.files[0] == "-")) {
        std::string line;
        while (console::readLine(line))
            handle(line);
        return 0;
    }
    for (const std::string &f : run.files) {
        std::ifstream in(f);
        // Stops at the first file that cannot be opened. Lines of earlier files have already been
        // written by then.
        if (!in) {
            why = format(msg::kProgramOpen, run.name.c_str(), f.c_str());
            return 1;
        }
        std::string line;
        while (std::getline(in, line))
            handle(line);
    }
    return 0;
}

// Reads n values from the start of line: angles where angle[i], else plain
// numbers. rest receives what follows them.
bool readValues(const std::string &line, int n, const bool *angle, double *out, std::string &rest)
{
    // White space before each value is skipped. A plain number must consume at least one
    // character, be finite, and be followed by white space or the end of the line, so "12.5x"
    // fails. rest keeps everything after the last value, leading blanks included, and the callers
    // append it to the output line.
    std::size_t pos = 0;
    for (int i = 0; i < n; i++) {
        while (pos < line.size() && std::isspace((unsigned char)line[pos]))
            pos++;
        std::size_t used = 0;
        if (angle[i]) {
            if (!parseAngle(std::string_view(line).substr(pos), out[i], &used))
                return false;
        } else {
            const char *start = line.c_str() + pos;
            char *stop = nullptr;
            out[i] = std::strtod(start, &stop);
            used = std::size_t(stop - start);
            if (!used || !std::isfinite(out[i]) ||
                (*stop && !std::isspace((unsigned char)*stop)))
                return false;
        }
        pos += used;
    }
    rest = line.substr(pos);
    return true;
}

// A -f or -d format takes precedence over DMS output. pos and neg are the hemisphere letters for
// positive and negative values.
std::string dmsOrNumber(const Run &run, double degrees, char pos, char neg)
{
    if (!run.numberFormat.empty())
        return run.number(degrees);
    return formatDms(degrees, run.dmsDecimals, run.dms, pos, neg);
}

// With -E the input line, with its trailing white space removed, is put in front of the output,
// followed by a tab.
std::string echoed(const Run &run, const std::string &line)
{
    if (!run.echo)
        return {};
    std::string head = line;
    while (!head.empty() && std::isspace((unsigned char)head.back()))
        head.pop_back();
    return head + "\t";
}

}  // namespace

// ------------------------------------------------------------------- proj

int runProj(int argc, const char **argv, std::string &why)
{
    Run run;
    run.name = argv[0];
    if (!parseWords(run, argc, argv, why))
        return 1;
    Context ctx;
    std::unique_ptr<Projection> pj = Projection::create(ctx, run.params, why);
    if (!pj)
        return 1;
    if (run.inverse && !pj->hasInverse()) {
        why = msg::kNoInverse;
        return 1;
    }
    // Forward input is longitude and latitude and may be written as angles. Inverse input is plain
    // projected x and y.
    const bool angles[2] = {!run.inverse, !run.inverse};
    return eachLine(run, [&](const std::string &line) {
        double v[2];
        std::string rest;
        std::string out = echoed(run, line);
        if (!readValues(line, 2, angles, v, rest))
            return out + run.errorText + "\t" + run.errorText + rest;
        // -r means the input gives the second coordinate first, so the pair is swapped before the
        // projection.
        if (run.reverseIn)
            std::swap(v[0], v[1]);
        double a, b;
        std::string first, second;
        if (!run.inverse) {
            // Degrees become radians here. A failed projection prints the error text for both
            // columns, followed by rest.
            if (!pj->forward(v[0] * kDegToRad, v[1] * kDegToRad, a, b))
                return out + run.errorText + "\t" + run.errorText + rest;
            first = run.number(a);
            second = run.number(b);
        } else {
            if (!pj->inverse(v[0], v[1], a, b))
                return out + run.errorText + "\t" + run.errorText + rest;
            // The inverse gives radians. Longitude comes first and gets E/W, latitude comes second
            // and gets N/S.
            first = dmsOrNumber(run, a * kRadToDeg, 'E', 'W');
            second = dmsOrNumber(run, b * kRadToDeg, 'N', 'S');
        }
        if (run.reverseOut)
            std::swap(first, second);
        return out + first + "\t" + second + rest;
    }, why);
}

// ------------------------------------------------------------------ cs2cs

namespace {

// The geographic system on the datum of a definition: what cs2cs converts
// to when no "+to" system is given.
std::vector<std::string> geographicOf(const std::vector<std::string> &words)
{
    // The result keeps only the datum and ellipsoid words of the source. {"proj=utm", "zone=33",
    // "datum=WGS84"} gives {"proj=latlong", "datum=WGS84"}. rfind(key, 0) == 0 tests for a prefix.
    std::vector<std::string> out{"proj=latlong"};
    for (const std::string &w : words)
        for (const char *key : {"datum=", "ellps=", "towgs84=", "nadgrids=", "a=", "b=", "rf=", "R="})
            if (w.rfind(key, 0) == 0)
                out.push_back(w);
    return out;
}

}  // namespace

int runCs2cs(int argc, const char **argv, std::string &why)
{
    Run run;
    run.name = argv[0];
    if (!parseWords(run, argc, argv, why))
        return 1;
    std::vector<std::string> from, to;
    bool target = false;
    // The word "to" splits the definition: the words before it describe the source and the words
    // after it describe the target.
    for (const std::string &w : run.params) {
        if (w == "to") {
            target = true;
            continue;
        }
        (target ? to : from).push_back(w);
    }
    if (!target)
        to = geographicOf(from);
    // -I converts from the target system to the source system by swapping the two word lists.
    if (run.inverse)
        std::swap(from, to);
    Context ctx;
    std::unique_ptr<Transform> t = Transform::create(ctx, from, to, why);
    if (!t)
        return 1;
    // x and y are read as angles only when the source is geographic. z is always a plain number.
    const bool angles[3] = {t->sourceIsLatLong(), t->sourceIsLatLong(), false};
    return eachLine(run, [&](const std::string &line) {
        double v[3] = {0, 0, 0};
        std::string rest, reason;
        std::string out = echoed(run, line);
        // Three values are tried first, then two with z = 0, so "10 50" converts at height 0. z is
        // reset because the failed three-value read may already have stored a number there.
        bool ok = readValues(line, 3, angles, v, rest) || (v[2] = 0, readValues(line, 2, angles, v, rest));
        const std::string failed = out + run.errorText + "\t" + run.errorText + " " + run.errorText + rest;
        if (!ok)
            return failed;
        if (run.reverseIn)
            std::swap(v[0], v[1]);
        // apply converts v in place and leaves reason unused here. A failure prints the same error
        // line as an unreadable one.
        if (!t->apply(v[0], v[1], v[2], reason))
            return failed;
        std::string first, second;
        if (t->targetIsLatLong()) {
            first = dmsOrNumber(run, v[0], 'E', 'W');
            second = dmsOrNumber(run, v[1], 'N', 'S');
        } else {
            first = run.number(v[0]);
            second = run.number(v[1]);
        }
        if (run.reverseOut)
            std::swap(first, second);
        // Height defaults to three decimals rather than number's two, unless -f or -d is set.
        const std::string z = run.numberFormat.empty() ? format("%.3f", v[2]) : run.number(v[2]);
        return out + first + "\t" + second + " " + z + rest;
    }, why);
}

// ------------------------------------------------------------------- geod

int runGeod(int argc, const char **argv, std::string &why)
{
    Run run;
    run.name = argv[0];
    // -F replaces this format, which is used only for distances.
    std::string distanceFormat = "%.3f";
    run.extraWithValue = "F";
    // Only 'F' is accepted. Any other unknown letter makes parseWords report the generic option
    // message.
    run.extra = [&](char c, const std::string &v, std::string &reason) {
        if (c != 'F')
            return false;
        if (!isDoubleFormat(v)) {
            reason = std::string(msg::kBadFormat) + v;
            return false;
        }
        distanceFormat = v;
        return true;
    };
    if (!parseWords(run, argc, argv, why))
        return 1;
    Context ctx;
    std::unique_ptr<Geodesic> g = Geodesic::create(ctx, run.params, why);
    if (!g)
        return 1;
    auto distance = [&](double s) {
        std::string out;
        formatDouble(distanceFormat, s, out);
        return out;
    };
    return eachLine(run, [&](const std::string &line) {
        std::string rest;
        std::string out = echoed(run, line);
        // One error field for each of the three output columns.
        const std::string failed = out + run.errorText + "\t" + run.errorText + "\t" + run.errorText;
        double v[4];
        // Inverse input is lat1 lon1 lat2 lon2. The pairs are swapped in the call so the geodesic
        // receives longitude first, the order geodSolve also passes.
        if (run.inverse) {
            const bool angles[4] = {true, true, true, true};
            if (!readValues(line, 4, angles, v, rest))
                return failed + rest;
            double az12, az21, s;
            g->inverse(v[1], v[0], v[3], v[2], az12, az21, s);
            // Azimuths get no hemisphere letters (0, 0). The distance uses the -F format.
            return out + dmsOrNumber(run, az12, 0, 0) + "\t" + dmsOrNumber(run, az21, 0, 0) + "\t" + distance(s) + rest;
        }
        // Direct input is latitude, longitude and azimuth as angles, then the distance as a plain
        // number.
        const bool angles[4] = {true, true, true, false};
        if (!readValues(line, 4, angles, v, rest))
            return failed + rest;
        double lon, lat, back;
        // Results come back as longitude, latitude and back azimuth, but latitude is printed
        // first.
        g->direct(v[1], v[0], v[2], v[3], lon, lat, back);
        return out + dmsOrNumber(run, lat, 'N', 'S') + "\t" + dmsOrNumber(run, lon, 'E', 'W') + "\t" +
               dmsOrNumber(run, back, 0, 0) + rest;
    }, why);
}

// ---------------------------------------------------------------- nad2nad

int runNad2nad(int argc, const char **argv, std::string &why)
{
    Run run;
    run.name = argv[0];
    std::string inSpec, outSpec, region;
    // -i, -o and -r take values here, so -r is the region and never input reversal.
    run.extraWithValue = "ior";
    run.extra = [&](char c, const std::string &v, std::string &) {
        switch (c) {
        case 'i': inSpec = v; return true;
        case 'o': outSpec = v; return true;
        case 'r': region = v; return true;
        default: return false;
        }
    };
    if (!parseWords(run, argc, argv, why))
        return 1;
    DatumSide in, out;
    // Both datum sides are required; they are checked before either is parsed.
    if (inSpec.empty()) {
        why = msg::kInadMissing;
        return 1;
    }
    if (outSpec.empty()) {
        why = msg::kOnadMissing;
        return 1;
    }
    if (!parseDatumSide(inSpec, in)) {
        why = std::string(msg::kInadParse) + inSpec;
        return 1;
    }
    if (!parseDatumSide(outSpec, out)) {
        why = std::string(msg::kOnadParse) + outSpec;
        return 1;
    }
    Context ctx;
    std::unique_ptr<DatumShift> shift = DatumShift::create(ctx, in, out, region, why);
    if (!shift)
        return 1;
    // A side without a projection is geographic. Its input is read as angles and its output is
    // printed through dmsOrNumber.
    const bool geographicIn = datumSideProjection(in).empty();
    const bool geographicOut = datumSideProjection(out).empty();
    const bool angles[2] = {geographicIn, geographicIn};
    return eachLine(run, [&](const std::string &line) {
        double v[2];
        std::string rest, reason;
        std::string head = echoed(run, line);
        const std::string failed = head + run.errorText + "\t" + run.errorText;
        if (!readValues(line, 2, angles, v, rest))
            return failed + rest;
        double a, b;
        if (!shift->apply(v[0], v[1], a, b, reason))
            return failed + rest;
        // With out.reverse the first output value is latitude, so the hemisphere letters of the
        // two columns trade places.
        if (geographicOut)
            return head + dmsOrNumber(run, a, out.reverse ? 'N' : 'E', out.reverse ? 'S' : 'W') + "\t" +
                   dmsOrNumber(run, b, out.reverse ? 'E' : 'N', out.reverse ? 'W' : 'S') + rest;
        return head + run.number(a) + "\t" + run.number(b) + rest;
    }, why);
}

}  // namespace quib::proj
