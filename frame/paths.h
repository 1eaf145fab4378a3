// File-name helpers shared by the registries.
#pragma once

#include <string>
#include <string_view>

namespace quib {

// Joins a relative name to the working directory; an absolute name is
// returned unchanged.
std::string absolutePath(std::string_view name);
// The last component of a path.
std::string_view pathTail(std::string_view path);

}  // namespace quib
