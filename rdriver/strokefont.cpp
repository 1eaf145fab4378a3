// Readers of glyph files and font index files.
#include "rdriver/strokefont.h"

#include <charconv>

namespace quib::rdriver {

namespace {

// The characters of a file, newlines left out.
class Reader {
public:
    // Only a view is held, so the text must outlive the reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // The next n characters; false when the text ends first.
    bool take(std::size_t n, std::string &out)
    {
        out.clear();
        while (out.size() < n) {
            // Newlines are skipped before each character and are not counted, so a record may be
            // split across lines.
            skipNewlines();
            if (at_ >= text_.size())
                return false;
            out += text_[at_++];
        }
        return true;
    }
    // Nothing but blanks and newlines is left.
    bool atEnd() const
    {
        for (std::size_t i = at_; i < text_.size(); i++)
            if (!isBreak(text_[i]) && text_[i] != ' ' && text_[i] != '\t')
                return false;
        return true;
    }

private:
    static bool isBreak(char c) { return c == '\n' || c == '\r'; }
    void skipNewlines()
    {
        while (at_ < text_.size() && isBreak(text_[at_]))
            at_++;
    }
    std::string_view text_;
    std::size_t at_ = 0;
};

// A right-aligned decimal field: blanks, then digits only.
bool numberField(std::string_view field, int &out)
{
    // An all-blank field is rejected. Leading blanks are removed because from_chars does not
    // accept them.
    std::size_t i = field.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return false;
    field.remove_prefix(i);
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    // The end check rejects anything after the digits, so "  123" gives 123 but "12 3" fails;
    // negative numbers are also rejected.
    return ec == std::errc() && end == field.data() + field.size() && out >= 0;
}

bool number(std::string_view token, int &out)
{
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    // An empty token is rejected, and accepted values run from 0 to kMaxGlyphNumber.
    return ec == std::errc() && end == token.data() + token.size() && !token.empty() && out >= 0 &&
           out <= kMaxGlyphNumber;
}

}  // namespace

std::optional<std::vector<GlyphRecord>> parseGlyphFile(std::string_view text)
{
    std::vector<GlyphRecord> records;
    Reader in(text);
    std::string head;
    while (!in.atEnd()) {
        GlyphRecord r;
        int pairs = 0;
        // The 8-character head splits as 5 + 3: "   65  9" gives glyph 65 with 9 pairs, so 18
        // coordinate characters follow. A count below 1 rejects the whole file.
        if (!in.take(8, head) || !numberField(std::string_view(head).substr(0, 5), r.number) ||
            !numberField(std::string_view(head).substr(5), pairs) || pairs < 1 || r.number > kMaxGlyphNumber)
            return std::nullopt;
        if (!in.take(std::size_t(pairs) * 2, r.coords))
            return std::nullopt;
        // Every coordinate character must be printable ASCII from ' ' to '~'.
        for (char c : r.coords)
            if (c < ' ' || c > '~')
                return std::nullopt;
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::vector<int>> parseFontIndex(std::string_view text)
{
    std::vector<int> glyphs;
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(" \t\r\n", at);
        std::string_view token = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end;
        int first, last;
        // "3-7" adds 3, 4, 5, 6 and 7. "7-3" is rejected, and so is "-5", because its empty first
        // part fails number.
        std::size_t dash = token.find('-');
        if (dash == std::string_view::npos) {
            if (!number(token, first))
                return std::nullopt;
            last = first;
        } else if (!number(token.substr(0, dash), first) || !number(token.substr(dash + 1), last) || last < first) {
            return std::nullopt;
        }
        // One entry too many past kMaxFontGlyphs rejects the whole file instead of truncating it.
        if (glyphs.size() + std::size_t(last - first) + 1 > kMaxFontGlyphs)
            return std::nullopt;
        for (int g = first; g <= last; g++)
            glyphs.push_back(g);
        // An end of npos means this token ran to the end of the text.
        if (end == std::string_view::npos)
            break;
    }
    return glyphs;
}

}  // namespace quib::rdriver
