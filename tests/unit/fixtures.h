// Shared by the format tests: fixture files on disk and the patterns their
// scripts drew, images that close themselves, the output of the Debian tools
// that check the files we write, and the console messages a test provokes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "quib/ramimg.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"

namespace quib::test {

inline std::string fixture(const std::string &relative)
{
    return std::string(QUIB_FIXTURES_DIR) + "/" + relative;
}

inline std::vector<std::uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const std::string &path, const std::string &text)
{
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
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

// Standard output of a shell command as text, with its exit status (-1
// when it did not run or did not exit).
inline std::string runText(const std::string &cmd, int &exitCode)
{
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) {
        exitCode = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = ::pclose(p);
    exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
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

// Bytes opened as encoded bytes held in memory, or written to path and
// opened as a file.
inline RAMIMG *openAsFileOrBytes(const std::vector<std::uint8_t> &bytes, bool encoded, const std::string &path,
                                 int &status)
{
    if (encoded)
        return ramimg::openEncoded("damaged", bytes, status);
    writeFile(path, bytes);
    return quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
}

// The description of a new image of the given layout and size.
inline IMAGEDEF newImageDef(const std::string &path, int imgid, int pixel, int nbands, int rows, int columns)
{
    IMAGEDEF d = ramimg::defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", path.c_str());
    d.imgid = imgid;
    d.pixel = pixel;
    d.bits = ramimg::bitsOfPixel(pixel);
    d.nbands = nbands;
    d.rows = rows;
    d.columns = columns;
    d.offset = 0;
    return d;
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

namespace quib::test {

// The damaged inputs fuzzing made (and any that ever crashed) of a family:
// each fails cleanly or opens and reads every line, as a file and, for
// formats held as encoded bytes, as bytes too.
inline void checkCrashers(const std::string &family, bool asEncodedBytes)
{
    for (const std::string &path : filesIn("crashers/" + family)) {
        SCOPED_TRACE(path);
        ConsoleErrors errors;
        int status = 0;
        std::vector<RAMIMG *> images{quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status)};
        if (asEncodedBytes)
            images.push_back(ramimg::openEncoded("crasher", readFile(path), status));
        for (RAMIMG *img : images) {
            if (!img)
                continue;
            for (int y = 0; y < img->def.rows; y++)
                for (int b = 0; b < img->def.nbands; b++)
                    ASSERT_NE(ramimg::getLine(img, y, b, true), nullptr);
            img->resident = 0;
            quib_closeRAMImage(img, nullptr);
        }
    }
}

}  // namespace quib::test
