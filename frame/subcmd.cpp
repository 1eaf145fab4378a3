// Subcommand matching, usage texts and the small text helpers.
#include "frame/subcmd.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frame/text.h"

namespace quib {

bool subcommandMatches(std::string_view word, std::string_view name, int minLength)
{
    // Checking the first letter first rejects most words at once.
    if (word.empty() || name.empty() || word[0] != name[0])
        return false;
    // A minLength of zero or less still requires one letter, and a word longer than the name never
    // matches. With minLength 4, "conf" matches "configure", "co" does not, and "configures" does
    // not.
    if (word.size() < std::size_t(minLength > 0 ? minLength : 1) || word.size() > name.size())
        return false;
    return name.compare(0, word.size(), word) == 0;
}

std::string usage(std::string_view command, std::string_view subcommand, std::string_view synopsis)
{
    // The subcommand is followed by synopsis with no separator, so the synopsis brings its own
    // leading space.
    std::string out = "Usage: ";
    out += command;
    out += ' ';
    out += subcommand;
    out += synopsis;
    return out;
}

std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list copy;
    // A va_list can be used only once, so the first pass works on a copy and the original stays
    // for a second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    if (n < 0) {
        va_end(ap);
        return out;
    }
    // Text that fits in the 256-byte buffer needs one pass. Longer text is formatted again
    // straight into a string of the measured length, whose storage holds the extra NUL.
    if (std::size_t(n) < sizeof small) {
        out.assign(small, std::size_t(n));
    } else {
        out.resize(std::size_t(n));
        std::vsnprintf(out.data(), std::size_t(n) + 1, fmt, ap);
    }
    va_end(ap);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so strncasecmp never reads past either view.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isDoubleFormat(std::string_view fmt)
{
    int conversions = 0;
    for (std::size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%')
            continue;
        // "%%" is a literal percent sign and does not count as a conversion.
        if (++i < fmt.size() && fmt[i] == '%')
            continue;
        while (i < fmt.size() && std::strchr("-+ #0", fmt[i]))
            i++;
        // The width and precision are limited to three digits each, so "%8.3f" passes and "%1234f"
        // fails.
        for (int digits = 0; i < fmt.size() && std::isdigit((unsigned char)fmt[i]); i++)
            if (++digits > 3)
                return false;
        if (i < fmt.size() && fmt[i] == '.') {
            i++;
            for (int digits = 0; i < fmt.size() && std::isdigit((unsigned char)fmt[i]); i++)
                if (++digits > 3)
                    return false;
        }
        // Each conversion must end at a floating conversion letter right after its flags, width
        // and precision, so length modifiers as in "%lf" and integer conversions such as "%d" are
        // rejected.
        if (i >= fmt.size() || !std::strchr("eEfFgGaA", fmt[i]))
            return false;
        conversions++;
    }
    // Exactly one conversion is allowed, and an embedded NUL is refused, because c_str would cut
    // the format at that point.
    return conversions == 1 && fmt.find('\0') == std::string_view::npos;
}

namespace {

// "%.Ng", "%.Nf" and "%.Ne" alone: the common formats, written without
// printf (to_chars gives printf's text for them).
bool plainPrecision(const std::string &fmt, std::chars_format &style, int &precision)
{
    const std::size_t n = fmt.size();
    // A length of 4 or 5 allows one or two precision digits, as in "%.3g" or "%.10f"; "%.g" is
    // rejected.
    if (n < 4 || n > 5 || fmt[0] != '%' || fmt[1] != '.')
        return false;
    switch (fmt[n - 1]) {
    case 'g': style = std::chars_format::general; break;
    case 'f': style = std::chars_format::fixed; break;
    case 'e': style = std::chars_format::scientific; break;
    default: return false;
    }
    precision = 0;
    for (std::size_t i = 2; i + 1 < n; i++) {
        if (!std::isdigit((unsigned char)fmt[i]))
            return false;
        precision = precision * 10 + (fmt[i] - '0');
    }
    return true;
}

}  // namespace

bool formatDouble(const std::string &fmt, double value, std::string &out)
{
    std::chars_format style;
    int precision;
    // The to_chars path is used only for finite values below 1e300 in magnitude, so the 400-byte
    // buffer is enough; everything else goes to the printf route. "%.2f" with 3.14159 gives
    // "3.14".
    if (std::isfinite(value) && std::fabs(value) < 1e300 && plainPrecision(fmt, style, precision)) {
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, value, style, precision);
        if (r.ec == std::errc()) {
            out.assign(buf, r.ptr);
            return true;
        }
    }
    // Only formats that pass isDoubleFormat reach snprintf, so the double argument always matches
    // the format's single conversion.
    if (!isDoubleFormat(fmt))
        return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A first call with no buffer measures the length, and a second call writes the text.
    int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
    if (n < 0)
        return false;
    std::string text(std::size_t(n), '\0');
    std::snprintf(text.data(), std::size_t(n) + 1, fmt.c_str(), value);
#pragma GCC diagnostic pop
    out = std::move(text);
    return true;
}

bool scanInts(std::string_view text, std::string_view pattern, std::initializer_list<int *> fields)
{
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto field = fields.begin();
    std::size_t at = 0;
    for (std::size_t p = 0; p < pattern.size(); p++) {
        // Each "%d" skips leading blanks, reads a signed int into the next pointer in fields and
        // fails when the pointers run out. Pattern "%dx%d" on "12x 34" stores 12 and 34.
        if (pattern.compare(p, 2, "%d") == 0) {
            p++;
            while (at < text.size() && isBlank(text[at]))
                at++;
            std::size_t start = at;
            if (at < text.size() && text[at] == '+') {
                start = ++at;  // from_chars takes a minus sign only
                // "+-5" would otherwise reach from_chars as "-5" and be accepted.
                if (at < text.size() && text[at] == '-')
                    return false;
            }
            int value = 0;
            auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
            if (ec != std::errc() || field == fields.end())
                return false;
            **field++ = value;
            at = std::size_t(end - text.data());
        } else if (isBlank(pattern[p])) {
            while (at < text.size() && isBlank(text[at]))
                at++;
        } else if (at < text.size() && text[at] == pattern[p]) {
            at++;
        } else {
            return false;
        }
    }
    // The whole text must be consumed, so trailing characters make the scan fail.
    return at == text.size();
}

bool scanNumbers(std::string_view text, std::string_view separators, std::vector<double> &out)
{
    out.clear();
    std::size_t at = 0;
    while (true) {
        // Runs of separators, including leading and trailing ones, are skipped, so empty text
        // returns true with out empty.
        at = text.find_first_not_of(separators, at);
        if (at == std::string_view::npos)
            return true;
        std::size_t end = text.find_first_of(separators, at);
        const std::string piece(text.substr(at, end == std::string_view::npos ? end : end - at));
        char *stop = nullptr;
        const double v = std::strtod(piece.c_str(), &stop);
        // strtod must consume the whole piece, so with "," as the separator "1,a" fails while
        // "1,2.5" gives {1, 2.5}.
        if (piece.empty() || *stop != '\0')
            return false;
        out.push_back(v);
        if (end == std::string_view::npos)
            return true;
        at = end;
    }
}

}  // namespace quib
