// Small text helpers: printf into a std::string, and case-insensitive
// comparison.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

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

}  // namespace quib
