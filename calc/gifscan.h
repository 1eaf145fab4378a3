// Block structure of a GIF file, as text, for `calc scangif`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib::calc {

// One line per block; a damaged file ends the report with a line that says
// where the structure broke.
std::string describeGifBlocks(const std::vector<std::uint8_t> &bytes);

}  // namespace quib::calc
