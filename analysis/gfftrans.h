// rimage gfftrans with a given working memory: bands whose padded
// transform fits it are transformed in memory and written once; larger
// ones go through the output file in blocks of rows and of columns.
#pragma once

#include <cstdint>
#include <string>

#include "rimage/program.h"

namespace quib::analysis {

// The working memory of rimage gfftrans.
inline constexpr std::int64_t kFftWorkBytes = std::int64_t(256) << 20;

program::Outcome gfftrans(const std::string &name, int argc, const char *const *argv, std::int64_t workBytes);

}  // namespace quib::analysis
