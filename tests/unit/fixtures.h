// Test fixtures on disk, the output of the Debian tools that check the
// files we write, and the console messages a test provokes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace quib::test {

inline std::string fixture(const std::string &relative)
{
    return std::string(QUIB_FIXTURE_DIR) + "/" + relative;
}

inline std::vector<std::uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Whether a program is on the PATH.
inline bool hasTool(const std::string &name)
{
    std::string cmd = "command -v " + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Standard output of a shell command; ok is false when it failed.
inline std::vector<std::uint8_t> runTool(const std::string &cmd, bool &ok)
{
    std::vector<std::uint8_t> out;
    FILE *p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
    ok = p != nullptr;
    if (!p)
        return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.insert(out.end(), buf, buf + n);
    ok = ::pclose(p) == 0;
    return out;
}

// The samples of a binary PGM or PPM (maximum 255); empty when malformed.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> samples;
};

inline Pnm parsePnm(const std::vector<std::uint8_t> &bytes)
{
    Pnm p;
    std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
    int maxval = 0, used = 0;
    char magic[3] = {};
    if (std::sscanf(head.c_str(), "%2s %d %d %d%n", magic, &p.width, &p.height, &maxval, &used) != 4 ||
        maxval != 255)
        return {};
    p.channels = std::string(magic) == "P6" ? 3 : std::string(magic) == "P5" ? 1 : 0;
    std::size_t start = std::size_t(used) + 1, n = std::size_t(p.width) * p.height * p.channels;
    if (!p.channels || bytes.size() < start + n)
        return {};
    p.samples.assign(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(start + n));
    return p;
}

// Collects what goes to the console's error channel while it lives.
class ConsoleErrors {
public:
    ConsoleErrors()
    {
        console::setSink([this](int channel, std::string_view text) {
            if (channel == 8)
                text_ += text;
        });
    }
    ~ConsoleErrors() { console::setSink(nullptr); }
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace quib::test

#include <filesystem>

namespace quib::test {

// Every file of a fixture directory (none when it does not exist).
inline std::vector<std::string> filesIn(const std::string &relative)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(fixture(relative), ec))
        if (e.is_regular_file())
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace quib::test
