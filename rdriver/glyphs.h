// The glyph store: every glyph loaded from glyph files, indexed by glyph
// number, and the named fonts that pick glyphs for character codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rdriver/strokefont.h"

namespace quib::rdriver {

struct Glyph {
    bool loaded = false;
    bool points = false;  // strokes beyond the extents
    int count = 0;        // coordinate characters, the extents included
    int width = 0;        // right - left + 1
    int height = 0;       // of the y characters of the points; 20 without points
    int left = 0;         // the left extent character
    int bottom = 0;       // the smallest y character; 'R' without points
    std::size_t offset = 0;  // of the coordinate characters in the character store
};

struct Font {
    std::string name;
    std::vector<int> glyphs;  // entry k - 32 draws character code k
};

class GlyphStore {
public:
    // Adds the records' glyphs; a number already held takes the new glyph.
    // false when the store could not grow, which leaves it empty.
    bool add(const std::vector<GlyphRecord> &records);
    // Null when the glyph is not loaded.
    const Glyph *glyph(int number) const;
    std::string_view coords(const Glyph &g) const { return std::string_view(chars_).substr(g.offset, std::size_t(g.count)); }

    // A font of the same name is replaced.
    void defineFont(const std::string &name, std::vector<int> glyphs);
    const Font *font(std::string_view name) const;
    const std::vector<Font> &fonts() const { return fonts_; }
    // Null while no font is current.
    const Font *current() const;
    // Makes the font current and takes its height; false when there is no
    // such font.
    bool setCurrent(std::string_view name);
    int fontHeight() const { return fontHeight_; }
    // The glyph of character code k in the current font, or null.
    const Glyph *glyphOf(unsigned char k) const;

    void clear();

private:
    void pack();
    bool grow(std::size_t slots, std::size_t chars);

    std::vector<Glyph> slots_;
    std::string chars_;
    std::size_t replaced_ = 0;  // characters of glyphs that later loads replaced
    std::vector<Font> fonts_;
    std::string current_;
    bool haveCurrent_ = false;
    int fontHeight_ = 30;
};

// The process's one store.
GlyphStore &glyphStore();

// "%d %d %d" (the glyph's place in the character store, left - offset,
// right - offset), then " {x y ...}" for every stroke, with every
// coordinate character less offset.
std::string glyphCoordinates(const GlyphStore &store, const Glyph &g, int offset);

// The names of every font joined by ",".
std::string fontNames(const GlyphStore &store);

}  // namespace quib::rdriver
