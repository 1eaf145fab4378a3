// Band selection of the analysis programs: pairs of input and output bands
// written as "1-3:4-6,7" (1-based in the text, zero-based here).
#pragma once

#include <string_view>
#include <vector>

namespace quib {

struct BandPair {
    int in;
    int out;
};

inline constexpr int kMaxBandPairs = 8192;

// Parses a selection; false when it does not parse, names a band below
// lowest (band 0 is the colour-index band where palettes take part) or
// would give more than kMaxBandPairs pairs.
bool parseBandSelection(std::string_view text, std::vector<BandPair> &pairs, int lowest = 1);

// The programs' reader: without a selection, band i goes to band i for every
// band below the smaller count. A selection that does not parse or names a
// band beyond its side's count prints "Error in band params.\n" and fails.
bool readBandSelection(const char *text, int inCount, int outCount, std::vector<BandPair> &pairs);

}  // namespace quib
