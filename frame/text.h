// Small text helpers: printf into a std::string, and case-insensitive
// comparison.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

bool equalsNoCase(std::string_view a, std::string_view b);

// A user's printf format for one double ("%.12g", "x=%8.3f m"): true when
// it holds exactly one floating-point conversion (flags, width and
// precision allowed, "%%" taken as text), so that it can be given a double
// safely.
bool isDoubleFormat(std::string_view fmt);
// out = fmt applied to value; false (out untouched) when fmt is not a
// double format.
bool formatDouble(const std::string &fmt, double value, std::string &out);

// x, or 0 when it prints as zero with that many decimals: rounding noise
// does not print as "-0.000".
inline double tidyZero(double x, int decimals)
{
    return std::fabs(x) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : x;
}

// Matches the whole of text against a pattern as sscanf would: "%d" is an
// int field (leading white space skipped, optional sign), a blank matches
// any run of white space, every other character itself. Unlike sscanf, a
// field beyond int fails the match. Fields are stored in order.
bool scanInts(std::string_view text, std::string_view pattern, std::initializer_list<int *> fields);

// The numbers of text separated by runs of the characters of separators
// (leading and trailing runs ignored), each piece read whole as strtod
// reads it; false when a piece is not a number.
bool scanNumbers(std::string_view text, std::string_view separators, std::vector<double> &out);

}  // namespace quib
