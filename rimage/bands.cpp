// Band selection of the analysis programs.
#include "rimage/bands.h"

#include <algorithm>

#include "console/console.h"

namespace quib {

namespace {

bool isSeparator(char c)
{
    return c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of decimal digits at pos and moves pos past them. It fails when pos holds no digit
// or the value passes 1000000000, so value always fits an int; pos may already have moved when it
// fails.
bool parseNumber(std::string_view text, std::size_t &pos, int &value)
{
    if (pos >= text.size() || !isDigit(text[pos]))
        return false;
    long v = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        v = v * 10 + (text[pos++] - '0');
        if (v > 1000000000L)
            return false;
    }
    value = int(v);
    return true;
}

// A side: a number or a range "a-b"; values are 1-based.
bool parseSide(std::string_view text, std::size_t &pos, int &first, int &last, int lowest)
{
    if (!parseNumber(text, pos, first))
        return false;
    last = first;
    if (pos < text.size() && text[pos] == '-') {
        pos++;
        if (!parseNumber(text, pos, last))
            return false;
    }
    // Both ends must reach lowest; a side may run downward, as in "6-4".
    return first >= lowest && last >= lowest;
}

// Counts the bands of a side in either direction, so "4-6" and "6-4" both give 3.
int sideCount(int first, int last)
{
    return (first <= last ? last - first : first - last) + 1;
}

// The k-th band walking from first toward last; for "6-4", k = 1 gives 5.
int sideAt(int first, int last, int k)
{
    return first <= last ? first + k : first - k;
}

}  // namespace

// Items sit between separators, each "in" or "in:out"; an item without ":" maps each band to
// itself. "1-3:4-6,7" gives (0,3), (1,4), (2,5), (6,6). On failure, pairs keeps the items parsed
// before the bad one.
bool parseBandSelection(std::string_view text, std::vector<BandPair> &pairs, int lowest)
{
    // Cleared first, so text that is empty or holds only separators succeeds with no pairs.
    pairs.clear();
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && isSeparator(text[pos]))
            pos++;
        if (pos >= text.size())
            return true;
        int inFirst, inLast;
        if (!parseSide(text, pos, inFirst, inLast, lowest))
            return false;
        int outFirst = inFirst, outLast = inLast;
        if (pos < text.size() && text[pos] == ':') {
            pos++;
            if (!parseSide(text, pos, outFirst, outLast, lowest))
                return false;
        }
        // An item must end at a separator or at the end of the text, so "1x" fails.
        if (pos < text.size() && !isSeparator(text[pos]))
            return false;
        int n = sideCount(inFirst, inLast);
        // Both sides must name the same number of bands, and the running total stays at most
        // kMaxBandPairs.
        if (n != sideCount(outFirst, outLast) || n > kMaxBandPairs - int(pairs.size()))
            return false;
        for (int k = 0; k < n; k++)
            pairs.push_back({sideAt(inFirst, inLast, k) - 1, sideAt(outFirst, outLast, k) - 1});
    }
}

// Without text, band i pairs with band i up to the smallest of both counts and kMaxBandPairs;
// inCount 3 and outCount 5 give (0,0), (1,1), (2,2).
bool readBandSelection(const char *text, int inCount, int outCount, std::vector<BandPair> &pairs)
{
    pairs.clear();
    if (!text || !*text) {
        int n = std::min({inCount, outCount, kMaxBandPairs});
        for (int i = 0; i < n; i++)
            pairs.push_back({i, i});
        return true;
    }
    // The default lowest of 1 rejects band 0 in the text.
    bool ok = parseBandSelection(text, pairs);
    if (ok)
        for (const BandPair &p : pairs)
            if (p.in >= inCount || p.out >= outCount)
                ok = false;
    // Any failure empties pairs, so a caller never receives part of a selection.
    if (!ok) {
        pairs.clear();
        console::err("Error in band params.\n");
    }
    return ok;
}

}  // namespace quib
