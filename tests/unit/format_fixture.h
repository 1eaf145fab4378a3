// Shared by the tests of the foreign formats: fixture paths, images that
// close themselves, console messages caught in a string, the patterns the
// fixture scripts drew, and running a Debian tool to read our files back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "quib/ramimg.h"
#include "ramimg/image.h"

namespace quib::test {

inline std::string fixture(const std::string &name)
{
    return std::string(QUIB_FIXTURE_DIR) + "/" + name;
}

// An image opened by file name, closed at the end of the scope.
class Opened {
public:
    explicit Opened(const std::string &path) { img_ = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status_); }
    explicit Opened(RAMIMG *img) : img_(img) {}
    ~Opened() { close(); }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    void close()
    {
        if (img_) {
            img_->resident = 0;
            quib_closeRAMImage(img_, nullptr);
        }
        img_ = nullptr;
    }
    RAMIMG *get() const { return img_; }
    RAMIMG *operator->() const { return img_; }
    explicit operator bool() const { return img_ != nullptr; }
    int status() const { return status_; }

    // Sample x of a band-line as a float; palette images through their
    // colour table when pal is set (band 0..2 = red, green, blue).
    float at(int line, int x, int band, bool pal = false) const
    {
        std::vector<float> v(std::size_t(img_->def.columns));
        ramimg::readFloatSpan(img_, line, 0, img_->def.columns, band, v.data(), pal);
        return v[std::size_t(x)];
    }

private:
    RAMIMG *img_ = nullptr;
    int status_ = 0;
};

// Console error output while it lives.
class ErrCapture {
public:
    ErrCapture()
    {
        console::setSink([this](int channel, std::string_view text) {
            if (channel == 8)
                text_ += text;
        });
    }
    ~ErrCapture() { console::setSink(nullptr); }
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

inline std::vector<std::uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const std::string &path, const std::string &text)
{
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The patterns of the fixture scripts (37 x 23).
inline int rgbPattern(int x, int y, int band)
{
    switch (band) {
    case 0: return (7 * x + 3 * y) & 255;
    case 1: return (5 * x + 11 * y) & 255;
    default: return (x * x + y) & 255;
    }
}
inline int rampPattern(int x, int y) { return (3 * x + 5 * y) & 255; }
inline int grey16Pattern(int x, int y) { return ((x + 2 * y) % 16) * 17; }
inline bool monoBlack(int x, int y) { return (x + y) % 3 == 0; }

// Standard output of a shell command, or false when it failed.
inline bool runTool(const std::string &command, std::string &out)
{
    out.clear();
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    return ::pclose(p) == 0;
}

inline bool haveConvert()
{
    std::string out;
    return runTool("convert -version 2>/dev/null", out) && out.find("ImageMagick") != std::string::npos;
}

}  // namespace quib::test
