// Small text helpers: printf into a std::string, and case-insensitive
// comparison.
#pragma once

#include <string>
#include <string_view>

namespace quib {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace quib
