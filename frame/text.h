// Small text helpers: printf into a std::string, and case-insensitive
// comparison.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace quib {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

bool equalsNoCase(std::string_view a, std::string_view b);

// x, or 0 when it prints as zero with that many decimals: rounding noise
// does not print as "-0.000".
inline double tidyZero(double x, int decimals)
{
    return std::fabs(x) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : x;
}

}  // namespace quib
