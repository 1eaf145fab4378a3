// Subcommand matching, usage texts, fmt and the number-append helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/subcmd.h"
#include "frame/text.h"
#include "quib/quib.h"
#include "tcl_env.h"

namespace {

// The word must be a case-sensitive prefix of the name and at least minLength long. "i" is too
// short for "identify", "dbg" is no prefix, "debugx" is longer than the name, and the empty word
// never matches, even with minLength 0.
TEST(SubcommandTest, FirstLetterPrefixAndMinimumLength)
{
    struct Case {
        const char *word, *name;
        int minLength;
        bool match;
    };
    const Case cases[] = {
        {"ide", "identify", 2, true},   {"id", "identify", 2, true},     {"i", "identify", 2, false},
        {"de", "debug", 3, false},      {"deb", "debug", 3, true},       {"debug", "debug", 3, true},
        {"debugx", "debug", 3, false},  {"dbg", "debug", 3, false},      {"", "debug", 0, false},
        {"sav", "save", 4, false},      {"save", "save", 4, true},       {"Debug", "debug", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.word) + " / " + c.name);
        EXPECT_EQ(quib::subcommandMatches(c.word, c.name, c.minLength), c.match);
    }
}

TEST(SubcommandTest, TableOrderDecides)
{
    struct Entry {
        const char *name;
        int minLength;
        int id;
    };
    const Entry table[] = {{"compsave", 3, 1}, {"comptest", 3, 2}, {"correl", 3, 3}};
    // findSubcommand returns the first entry in table order that matches. "comp" fits both
    // compsave and comptest, so compsave wins. "co" is below every minimum length, so the result
    // is null.
    EXPECT_EQ(quib::findSubcommand(table, "comp")->id, 1);
    EXPECT_EQ(quib::findSubcommand(table, "compt")->id, 2);
    EXPECT_EQ(quib::findSubcommand(table, "cor")->id, 3);
    EXPECT_EQ(quib::findSubcommand(table, "co"), nullptr);
    EXPECT_EQ(quib::usage("rimage", "open", " file"), "Usage: rimage open file");
}

TEST(FmtTest, EarlierStringsSurviveUntilTheRingWraps)
{
    std::vector<const char *> kept;
    // About 14 KB of output: every string is still intact.
    for (int i = 0; i < 140; i++)
        kept.push_back(fmt("%097d", i));
    // Each string is 97 digits plus its terminator, 98 bytes. 140 of them use 13720 bytes of the
    // 16384-byte ring, so none has been overwritten yet.
    for (int i = 0; i < 140; i++)
        EXPECT_EQ(std::string(kept[std::size_t(i)]), quib::format("%097d", i)) << i;
    // Within the next 16 KB the ring starts over at its beginning.
    const char *prev = kept.back();
    // 170 more strings would need 16660 bytes, more than the ring holds. So a pointer lower than
    // the one before it has to appear, which is the sign that the ring started over.
    bool wrapped = false;
    for (int i = 0; i < 170 && !wrapped; i++) {
        const char *s = fmt("%097d", i);
        wrapped = s < prev;
        prev = s;
    }
    EXPECT_TRUE(wrapped);
    // A string longer than the room left is cut, never overrun.
    std::string big(20000, 'x');
    // 20000 characters do not fit in the ring, so the string comes back cut, shorter than 16384
    // bytes.
    const char *s = fmt("%s", big.c_str());
    EXPECT_LT(std::strlen(s), 16384u);
}

TEST(AppendResultTest, OneValueIsAnElementSeveralAreOneString)
{
    Tcl_Interp *interp = quib::test::newInterp(false);
    ASSERT_NE(interp, nullptr);
    float one = 1.5f;
    // A single value is appended as a bare element.
    quib_appendFloatResult(interp, &one, 1);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1.5");
    double three[3] = {1.0, 0.25, 1e10};
    // With text already in the result, several values join as one braced list element. Into the
    // empty result after the reset they go unbraced, as "1 0.25".
    quib_appendDoubleResult(interp, three, 3);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1.5 {1 0.25 1e+10}");
    Tcl_ResetResult(interp);
    quib_appendDoubleResult(interp, three, 2);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1 0.25");
    Tcl_DeleteInterp(interp);
}

}  // namespace
