// Stroke-font files: glyph files in the Hershey stroke format and font
// index files that list the glyph numbers of a font.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib::rdriver {

// Glyph numbers are five-character fields.
inline constexpr int kMaxGlyphNumber = 99999;
// Glyph files and index files larger than this are refused.
inline constexpr std::size_t kMaxFontFileBytes = std::size_t(16) << 20;
// Entries of one font.
inline constexpr std::size_t kMaxFontGlyphs = 65536;

// The coordinate character of no offset, and the pen-up pair " R".
inline constexpr int kOrigin = 'R';
inline bool isPenUp(char x, char y) { return x == ' ' && y == 'R'; }

struct GlyphRecord {
    int number = 0;
    // The left and right extents, then x y pairs; " R" lifts the pen.
    std::string coords;
};

// Records of a glyph file: each is a five-character glyph number and a
// three-character pair count, then that many pairs of coordinate
// characters; newlines anywhere are skipped. nullopt when the text is cut
// inside a record or a field is not what it claims.
std::optional<std::vector<GlyphRecord>> parseGlyphFile(std::string_view text);

// Glyph numbers of a font index file: blank-separated numbers and ranges
// "a-b" (a up to b). nullopt for any other token.
std::optional<std::vector<int>> parseFontIndex(std::string_view text);

}  // namespace quib::rdriver
