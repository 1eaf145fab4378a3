// Small text helpers: printf into a std::string, and case-insensitive
// comparison.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quib {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

bool equalsNoCase(std::string_view a, std::string_view b);

// Matches the whole of text against a pattern as sscanf would: "%d" is an
// int field (leading white space skipped, optional sign), a blank matches
// any run of white space, every other character itself. Unlike sscanf, a
// field beyond int fails the match. Fields are stored in order.
bool scanInts(std::string_view text, std::string_view pattern, std::initializer_list<int *> fields);

}  // namespace quib
