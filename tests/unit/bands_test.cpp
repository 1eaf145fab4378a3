// Band selection of the analysis programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "rimage/bands.h"

namespace {

using quib::BandPair;

// Checks how band selection text becomes zero-based input>output band pairs: single bands, ranges,
// reversed ranges, separators and rejected text. It also covers the mode in which band 0 is
// allowed, and the reader that pairs bands by default, checks them against band counts and prints
// an error on console channel 8. show renders the pairs as "in>out " so that each case compares
// one string.
std::string show(const std::vector<BandPair> &pairs)
{
    std::string out;
    for (const BandPair &p : pairs)
        out += std::to_string(p.in) + ">" + std::to_string(p.out) + " ";
    return out;
}

TEST(BandSelectionTest, ParsesPairsRangesAndSeparators)
{
    struct Case {
        const char *text;
        const char *pairs;  // zero-based, or nullptr when rejected
    };
    const Case cases[] = {
        {"1", "0>0 "},
        {"1,2;3 4", "0>0 1>1 2>2 3>3 "},
        {"1:3", "0>2 "},
        {"1-3:4-6", "0>3 1>4 2>5 "},
        {"3-1", "2>2 1>1 0>0 "},
        {"3-1:1-3", "2>0 1>1 0>2 "},
        {"  2:1 ; ", "1>0 "},
        {"", ""},
        {"1-3:4", nullptr},   // sides of different sizes
        {"0", nullptr},       // bands count from 1
        {"a", nullptr},
        {"1x", nullptr},
        {"1:", nullptr},
        {"1-", nullptr},
        {"-2", nullptr},
        {"1-9000", nullptr},  // more than 8192 pairs
        {"1-8192", "8192"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<BandPair> pairs;
        bool ok = quib::parseBandSelection(c.text, pairs);
        EXPECT_EQ(ok, c.pairs != nullptr);
        if (!ok)
            continue;
        // The marker "8192" means this case is checked by its count of pairs instead of by their
        // text.
        if (std::string(c.pairs) == "8192") {
            EXPECT_EQ(pairs.size(), 8192u);
        } else {
            EXPECT_EQ(show(pairs), c.pairs);
        }
    }
}

TEST(BandSelectionTest, BandZeroWhereColourIndicesTakePart)
{
    std::vector<BandPair> pairs;
    // With a third argument of 0, band 0 is accepted and every band maps one lower, so "0" gives
    // -1>-1 and "1-3:0-2" gives 0>-1 1>0 2>1; with 1, band 0 is refused again.
    EXPECT_TRUE(quib::parseBandSelection("0;1-3:0-2", pairs, 0));
    EXPECT_EQ(show(pairs), "-1>-1 0>-1 1>0 2>1 ");
    EXPECT_FALSE(quib::parseBandSelection("0", pairs, 1));
}

TEST(BandSelectionTest, ReaderPairsByDefaultAndChecksCounts)
{
    std::string err;
    // Only channel 8 is captured, since it carries the error lines checked at the end.
    quib::console::setSink([&](int channel, std::string_view text) {
        if (channel == 8)
            err += text;
    });
    std::vector<BandPair> pairs;
    // The second argument bounds the input bands and the third the output bands; a null selection
    // pairs each band with itself up to the third, here 3.
    EXPECT_TRUE(quib::readBandSelection(nullptr, 4, 3, pairs));
    EXPECT_EQ(show(pairs), "0>0 1>1 2>2 ");
    EXPECT_TRUE(quib::readBandSelection("4:1", 4, 1, pairs));
    EXPECT_EQ(show(pairs), "3>0 ");
    EXPECT_EQ(err, "");
    // Band 5 exceeds the 4 input bands, output band 2 exceeds the single output band, and "x" does
    // not parse; each failure prints the same line.
    EXPECT_FALSE(quib::readBandSelection("5", 4, 8, pairs));
    EXPECT_FALSE(quib::readBandSelection("1:2", 4, 1, pairs));
    EXPECT_FALSE(quib::readBandSelection("x", 4, 4, pairs));
    // A failed read leaves the pairs empty.
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(err, "Error in band params.\nError in band params.\nError in band params.\n");
    quib::console::setSink(nullptr);
}

}  // namespace
