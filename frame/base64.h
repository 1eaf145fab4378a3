// Base64 text to bytes and back (images and tiles travel through Tcl as
// base64).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// Decodes standard base64; white space is skipped. False (and no bytes) on
// any other character or a truncated quantum.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t> &out);
std::string encodeBase64(const std::uint8_t *data, std::size_t size);

}  // namespace quib
