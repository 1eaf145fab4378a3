// The glyph store and the named fonts.
#include "rdriver/glyphs.h"

#include <algorithm>
#include <climits>
#include <new>

#include "console/console.h"
#include "frame/text.h"
#include "rdriver/messages.h"

namespace quib::rdriver {

namespace {

// The store grows in steps at least this large.
constexpr std::size_t kSlotStep = 512;
// The character store reserves at least this many more characters at a time, so small loads do not
// reallocate each time.
constexpr std::size_t kCharStep = 4096;

// The first two coordinate characters are the left and right extents, the rest x, y pairs; e.g.
// extents 'A' and 'E' give width 5, and pen-up pairs take no part in the vertical span.
Glyph metrics(std::string_view coords)
{
    Glyph g;
    g.loaded = true;
    g.count = int(coords.size());
    g.left = coords[0];
    g.width = coords[1] - coords[0] + 1;
    int low = 0, high = 0;
    bool points = false;
    // The i + 1 bound ignores a trailing unpaired character.
    for (std::size_t i = 2; i + 1 < coords.size(); i += 2) {
        if (isPenUp(coords[i], coords[i + 1]))
            continue;
        const int y = coords[i + 1];
        // The first drawn point sets both bounds and later ones widen them, e.g. y characters 'K',
        // 'P', 'M' give bottom 'K' and height 6.
        low = points ? std::min(low, y) : y;
        high = points ? std::max(high, y) : y;
        points = true;
    }
    g.points = points;
    g.bottom = points ? low : kOrigin;
    g.height = points ? high - low + 1 : 20;
    return g;
}

}  // namespace

bool GlyphStore::grow(std::size_t slots, std::size_t chars)
{
    // A failed growth empties the store.
    auto attempt = [this](const char *message, std::size_t size, auto &&growTo) {
        try {
            growTo(size);
            return true;
        } catch (const std::bad_alloc &) {
            // The size is held within int for the message's format.
            console::out(format(message, int(std::min<std::size_t>(size, INT_MAX))));
            // Clearing drops every glyph but leaves the fonts and the current font's name.
            clear();
            return false;
        }
    };
    // Slots grow by resize, so every number below the one asked for becomes an unloaded glyph;
    // asking for slot 10 in an empty store gives 512 slots.
    if (slots > slots_.size() &&
        !attempt(msg::kAddISlots, std::max(slots, slots_.size() + kSlotStep),
                 [this](std::size_t n) { slots_.resize(n); }))
        return false;
    // Characters only reserve capacity and add appends them; with capacity 4096 and 4100 needed,
    // 8192 is reserved.
    if (chars > chars_.capacity() &&
        !attempt(msg::kAddCSlots, std::max(chars, chars_.capacity() + kCharStep),
                 [this](std::size_t n) { chars_.reserve(n); }))
        return false;
    return true;
}

bool GlyphStore::add(const std::vector<GlyphRecord> &records)
{
    for (const GlyphRecord &r : records) {
        // Records shorter than two characters or numbered outside 0..kMaxGlyphNumber are skipped
        // without notice.
        if (r.coords.size() < 2 || r.number < 0 || r.number > kMaxGlyphNumber)
            continue;
        // The growth is asked before anything is appended, so on failure the store is already
        // empty and later records are not added.
        if (!grow(std::size_t(r.number) + 1, chars_.size() + r.coords.size()))
            return false;
        Glyph g = metrics(r.coords);
        // The new characters go at the end; a replaced glyph's old characters stay in chars_ and
        // are counted in replaced_.
        g.offset = chars_.size();
        chars_ += r.coords;
        Glyph &slot = slots_[std::size_t(r.number)];
        if (slot.loaded)
            replaced_ += std::size_t(slot.count);
        slot = g;
    }
    // Fonts loaded again and again leave the characters of the glyphs they
    // replaced behind: pack the store when they are most of it.
    if (replaced_ > chars_.size() / 2)
        pack();
    return true;
}

void GlyphStore::pack()
{
    std::string packed;
    // Only loaded glyphs are copied, each to a fresh offset, so the packed store holds just the
    // live characters.
    packed.reserve(chars_.size() - replaced_);
    for (Glyph &g : slots_)
        if (g.loaded) {
            const std::size_t at = packed.size();
            packed += coords(g);
            g.offset = at;
        }
    chars_.swap(packed);
    replaced_ = 0;
}

const Glyph *GlyphStore::glyph(int number) const
{
    if (number < 0 || std::size_t(number) >= slots_.size() || !slots_[std::size_t(number)].loaded)
        return nullptr;
    return &slots_[std::size_t(number)];
}

void GlyphStore::defineFont(const std::string &name, std::vector<int> glyphs)
{
    for (Font &f : fonts_)
        if (f.name == name) {
            f.glyphs = std::move(glyphs);
            return;
        }
    fonts_.push_back({name, std::move(glyphs)});
}

const Font *GlyphStore::font(std::string_view name) const
{
    for (const Font &f : fonts_)
        if (f.name == name)
            return &f;
    return nullptr;
}

const Font *GlyphStore::current() const
{
    return haveCurrent_ ? font(current_) : nullptr;
}

bool GlyphStore::setCurrent(std::string_view name)
{
    const Font *f = font(name);
    if (!f)
        return false;
    // The name is kept, not a pointer, so a later defineFont of the same name is followed by
    // current().
    current_ = std::string(name);
    haveCurrent_ = true;
    // The height spans every stroked glyph of the font together with the origin, e.g. bottoms
    // three below it and tops nine above give 13; a font without strokes gets 1.
    int low = kOrigin, high = kOrigin;
    for (int number : f->glyphs) {
        const Glyph *g = glyph(number);
        if (!g || !g->points)
            continue;
        low = std::min(low, g->bottom);
        high = std::max(high, g->bottom + g->height - 1);
    }
    fontHeight_ = high - low + 1;
    return true;
}

const Glyph *GlyphStore::glyphOf(unsigned char k) const
{
    const Font *f = current();
    // Codes below 32 and past the font's table give null; code 65 uses entry 33.
    if (!f || k < 32 || std::size_t(k - 32) >= f->glyphs.size())
        return nullptr;
    return glyph(f->glyphs[std::size_t(k - 32)]);
}

void GlyphStore::clear()
{
    // Swapping with empty containers releases their memory as well as their contents.
    std::vector<Glyph>().swap(slots_);
    std::string().swap(chars_);
    replaced_ = 0;
}

GlyphStore &glyphStore()
{
    static GlyphStore store;
    return store;
}

std::string glyphCoordinates(const GlyphStore &store, const Glyph &g, int offset)
{
    std::string_view c = store.coords(g);
    // Any int may be asked as the offset: subtract in 64 bits.
    auto at = [&](std::size_t i) { return static_cast<long long>(c[i]) - offset; };
    std::string out = format("%zu %lld %lld", g.offset, at(0), at(1));
    bool open = false;
    for (std::size_t i = 2; i + 1 < c.size(); i += 2) {
        // A pen-up pair closes the open stroke and repeated pen-ups add nothing, so the output
        // reads like "12 0 8 {1 2 3 4} {5 6}".
        if (isPenUp(c[i], c[i + 1])) {
            if (open)
                out += '}';
            open = false;
            continue;
        }
        out += open ? " " : " {";
        out += format("%lld %lld", at(i), at(i + 1));
        open = true;
    }
    if (open)
        out += '}';
    return out;
}

std::string fontNames(const GlyphStore &store)
{
    std::string out;
    for (const Font &f : store.fonts()) {
        if (!out.empty())
            out += ',';
        out += f.name;
    }
    return out;
}

}  // namespace quib::rdriver
