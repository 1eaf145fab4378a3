// Base64 text and bytes: the standard's test vectors, every length of
// bytes there and back, blanks, and text that is not base64.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/base64.h"

namespace {

// Checks the base64 encoder and decoder against the standard test vectors, a round trip of random
// bytes of every length from 0 to 299 with blanks and line breaks inserted, and a table of text
// that must be accepted or refused. bytesOf copies a string's characters into bytes, so binary
// cases such as one holding a zero byte compare as vectors.
std::vector<std::uint8_t> bytesOf(const std::string &s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(Base64Test, StandardVectors)
{
    // The last plain value is built with an explicit length of 4 so its trailing zero byte is
    // kept.
    const std::pair<std::string, const char *> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\xfd\x00", 4), "//79AA=="},
    };
    for (const auto &[plain, text] : cases) {
        SCOPED_TRACE(text);
        const std::vector<std::uint8_t> bytes = bytesOf(plain);
        EXPECT_EQ(quib::encodeBase64(bytes.data(), bytes.size()), text);
        // decoded starts non-empty, so the empty case shows that decoding replaces the output and
        // does not append to it.
        std::vector<std::uint8_t> decoded{1, 2, 3};
        EXPECT_TRUE(quib::decodeBase64(text, decoded));
        EXPECT_EQ(decoded, bytes);
    }
}

TEST(Base64Test, EveryLengthThereAndBack)
{
    // A fixed seed gives the same random bytes on every run.
    std::mt19937 random(12);
    for (std::size_t n = 0; n < 300; n++) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> bytes(n);
        for (auto &b : bytes)
            b = std::uint8_t(random());
        const std::string text = quib::encodeBase64(bytes.data(), bytes.size());
        // Padded output has four characters per started group of three bytes; n = 4 gives (6 / 3)
        // * 4 = 8.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(quib::decodeBase64(text, back));
        EXPECT_EQ(back, bytes);
        // Line breaks and blanks anywhere are skipped.
        std::string broken;
        for (std::size_t i = 0; i < text.size(); i++)
            broken += (i % 7 == 3 ? "\r\n" : i % 11 == 5 ? " \t" : "") + std::string(1, text[i]);
        ASSERT_TRUE(quib::decodeBase64(broken, back));
        EXPECT_EQ(back, bytes);
    }
}

TEST(Base64Test, TextThatIsNotBase64)
{
    // Unpadded text is accepted when its length leaves 2 or 3 mod 4. A lone leftover character,
    // set unused bits in the last character ("Yh", "mF"), padding in the middle, extra padding,
    // characters outside the alphabet and non-ASCII bytes are refused.
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"Zm9v", true},      {"Zm9vYg", true},     {"Zm9vYg=", true},  {" Zm9v\n", true},
        {"Zm9v!", false},    {"Zm9vY", false},     {"Zm9vYh==", false}, {"Zm9vYmF=", false},
        {"Zg==Zg==", false}, {"Zm9vYg===", false}, {"Zm-v", false},     {"Zm9v\xc3\xa9", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::uint8_t> out{9};
        EXPECT_EQ(quib::decodeBase64(c.text, out), c.ok);
        // A refusal leaves the output empty and a success fills it, in both cases replacing the 9
        // it starts with.
        EXPECT_EQ(out.empty(), !c.ok);
    }
}

}  // namespace
