// Compressed script libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/scriptlib.h"

namespace {

using namespace quib::frame;

std::vector<std::uint8_t> encode(const std::string &script)
{
    std::vector<std::uint8_t> file;
    double ratio = 0;
    // EXPECT rather than ASSERT lets the helper return the file even when encoding fails.
    EXPECT_EQ(encodeScriptLib(script, file, ratio), ScriptLibStatus::Ok);
    EXPECT_GT(ratio, 0.0);
    return file;
}

TEST(ScriptLibTest, HeaderLayoutAndRoundTrip)
{
    std::string script = "proc hello {} {return world}\n";
    for (int i = 0; i < 50; i++)
        script += "set v" + std::to_string(i) + " " + std::to_string(i * i) + "\n";
    std::vector<std::uint8_t> file = encode(script);
    // The header holds the magic in bytes 0 to 7, the version at 8, and two 12-byte length fields
    // at 9 and 21.
    ASSERT_GT(file.size(), kScriptLibHeaderSize);
    EXPECT_EQ(std::memcmp(file.data(), "SCRBCOMP", 8), 0);
    EXPECT_EQ(file[8], kScriptLibVersion);
    // Lengths are decimal text ending at a NUL; the raw one counts the NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data()) + 9),
              std::to_string(file.size() - kScriptLibHeaderSize));
    // The raw length counts the NUL, so it is one more than the script's size.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data()) + 21), std::to_string(script.size() + 1));

    std::string back;
    int z = 0;
    EXPECT_EQ(decodeScriptLib(file, back, z), ScriptLibStatus::Ok);
    EXPECT_EQ(back, script);
}

void setField(std::vector<std::uint8_t> &file, std::size_t at, const std::string &text)
{
    // The field is zeroed first so that no digits of the old length remain; a text shorter than 12
    // ends with a NUL, while one of 12 leaves none.
    std::memset(file.data() + at, 0, 12);
    std::memcpy(file.data() + at, text.data(), std::min<std::size_t>(text.size(), 12));
}

TEST(ScriptLibTest, DamagedLibrariesFailWithTheirStatus)
{
    const std::vector<std::uint8_t> good = encode("puts hello");
    // The compressed length is taken once from the undamaged file, for the case that has to
    // shorten it.
    const std::string compLen = std::to_string(good.size() - kScriptLibHeaderSize);
    struct Case {
        const char *what;
        void (*damage)(std::vector<std::uint8_t> &, const std::string &);
        ScriptLibStatus want;
    };
    // "puts hello" is 10 bytes, so its raw length field reads 11; writing 10 leaves it one short.
    const Case cases[] = {
        {"raw length off by one", [](auto &f, auto &) { setField(f, 21, "10"); }, ScriptLibStatus::UncompressFailed},
        {"raw length too small", [](auto &f, auto &) { setField(f, 21, "3"); }, ScriptLibStatus::UncompressFailed},
        {"compressed length beyond the file", [](auto &f, auto &) { setField(f, 9, "99999"); },
         ScriptLibStatus::BadHeader},
        {"absurd raw length", [](auto &f, auto &) { setField(f, 21, "99999999999"); }, ScriptLibStatus::BadHeader},
        {"negative length", [](auto &f, auto &) { setField(f, 21, "-5"); }, ScriptLibStatus::BadHeader},
        {"no NUL in a field", [](auto &f, auto &) { std::memset(f.data() + 9, '7', 12); }, ScriptLibStatus::BadHeader},
        {"version", [](auto &f, auto &) { f[8] = 9; }, ScriptLibStatus::BadVersion},
        {"garbled stream", [](auto &f, auto &) { f[kScriptLibHeaderSize + 3] ^= 0x55; },
         ScriptLibStatus::UncompressFailed},
        {"truncated stream",
         [](auto &f, auto &len) {
             f.resize(f.size() - 4);
             // The compressed length is lowered by the same 4 bytes so that the header agrees with
             // the file and only the stream is cut.
             setField(f, 9, std::to_string(std::stoul(len) - 4));
         },
         ScriptLibStatus::UncompressFailed},
        {"header only", [](auto &f, auto &) { f.resize(20); }, ScriptLibStatus::BadHeader},
        {"no magic", [](auto &f, auto &) { f[0] = 'X'; }, ScriptLibStatus::NotLibrary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the good file.
        std::vector<std::uint8_t> file = good;
        c.damage(file, compLen);
        std::string script;
        int z = 0;
        EXPECT_EQ(decodeScriptLib(file, script, z), c.want);
    }
}

}  // namespace
