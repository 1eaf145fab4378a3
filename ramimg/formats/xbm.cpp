// X bitmaps: C text with "#define NAME_width W", "#define NAME_height H"
// and an array of bytes, eight pixels each, least significant bit first
// (or, in the X10 form, of 16-bit words, sixteen pixels each). Decoded as a
// whole; a changed image is written out again as text (of bytes).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/messages.h"
#include "ramimg/formats/probe_util.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg {

namespace {

constexpr std::size_t kProbeBytes = 4096;

// The number after a key such as "_width" in a "#define" line of text, or
// -1 when there is none. Only the first such line that has a number counts;
// the key elsewhere (a description inside a binary header) does not.
long long numberAfter(const std::string &text, const char *key)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        std::size_t lineStart = text.find_last_of("\n\r", at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::size_t hash = text.find_first_not_of(" \t", lineStart);
        if (hash == std::string::npos || text.compare(hash, 7, "#define") != 0 || hash + 7 > at)
            continue;
        std::size_t p = at + std::strlen(key);
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            p++;
        if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p])))
            continue;
        long long v = 0;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])) && v <= 0x7fffffff)
            v = v * 10 + (text[p++] - '0');
        return v;
    }
    return -1;
}

// Reads the text in pieces and hands out its numbers after the opening
// brace of the bit array.
class NumberStream {
public:
    NumberStream(int fd, std::int64_t start) : fd_(fd), pos_(start) {}

    // The next number, or false at the closing brace, the end of the
    // text or anything that is not a number.
    bool next(unsigned &value)
    {
        int c;
        while (true) {
            while ((c = peek()) >= 0 && (std::isspace(c) || c == ','))
                advance();
            if (c != '/' || !skipComment())
                break;
        }
        if (c < 0 || !std::isdigit(c))
            return false;
        unsigned v = 0;
        advance();
        if (c == '0' && (peek() == 'x' || peek() == 'X')) {
            advance();
            int digits = 0;
            while ((c = peek()) >= 0 && std::isxdigit(c)) {
                v = (v << 4) | unsigned(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
                advance();
                digits++;
            }
            if (digits == 0)
                return false;
        } else {
            v = unsigned(c - '0');
            while ((c = peek()) >= 0 && std::isdigit(c)) {
                v = v * 10 + unsigned(c - '0');
                advance();
            }
        }
        value = v;
        return true;
    }

    // Moves past the first '{' from here; false when there is none.
    bool findBrace()
    {
        int c;
        while ((c = peek()) >= 0) {
            advance();
            if (c == '{')
                return true;
        }
        return false;
    }

private:
    int peek()
    {
        if (at_ >= buf_.size()) {
            buf_.resize(65536);
            std::int64_t n = readSome(fd_, buf_.data(), buf_.size(), pos_);
            if (n <= 0) {
                buf_.clear();
                at_ = 0;
                return -1;
            }
            buf_.resize(std::size_t(n));
            pos_ += n;
            at_ = 0;
        }
        return buf_[at_];
    }
    void advance() { at_++; }
    // A C comment; false when the slash does not start one.
    bool skipComment()
    {
        advance();
        if (peek() != '*')
            return false;
        advance();
        int prev = 0, c;
        while ((c = peek()) >= 0) {
            advance();
            if (prev == '*' && c == '/')
                return true;
            prev = c;
        }
        return false;
    }

    int fd_;
    std::int64_t pos_;
    std::vector<std::uint8_t> buf_;
    std::size_t at_ = 0;
};

std::string xbmText(int columns, int rows, const std::vector<std::uint8_t> &bits)
{
    std::string out = format("#define xbmp_width %d\n#define xbmp_height %d\nstatic char xbmp_bits[] = {\n",
                             columns, rows);
    out.reserve(out.size() + bits.size() * 6 + 4);
    for (std::size_t i = 0; i < bits.size(); i++) {
        const bool last = i + 1 == bits.size();
        out += format(last ? " 0x%02x};" : " 0x%02x,", bits[i]);
        if ((i + 1) % 12 == 0)
            out += '\n';
    }
    return out;
}

// Writes text as the whole content of fd.
bool replaceContent(int fd, const std::string &text)
{
    return writeAt(fd, text.data(), text.size(), 0) && ::ftruncate(fd, off_t(text.size())) == 0;
}

class XbmReader : public FormatReader {
public:
    XbmReader(std::int64_t dataStart, bool words) : dataStart_(dataStart), words_(words) {}

    bool decodesWhole() const override { return true; }
    bool rewritesWhole() const override { return true; }

    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override
    {
        const IMAGEDEF &d = img->def;
        const std::size_t rowBytes = std::size_t(img->lineBytes);
        // An X10 row is whole words: one byte more when the width ends in
        // the first half of a word.
        const std::size_t stored = words_ ? (std::size_t(d.columns) + 15) / 16 * 2 : rowBytes;
        std::vector<std::uint8_t> row(stored, 0);
        NumberStream numbers(img->fd, dataStart_);
        numbers.findBrace();
        // Missing or unreadable bytes leave the rest of the image white.
        bool more = true;
        for (int l = 0; l < d.rows; l++) {
            std::fill(row.begin(), row.end(), 0);
            for (std::size_t i = 0; more && i < stored; i += words_ ? 2 : 1) {
                unsigned v;
                if ((more = numbers.next(v))) {
                    row[i] = std::uint8_t(v);
                    if (words_)
                        row[i + 1] = std::uint8_t(v >> 8);
                }
            }
            std::uint8_t *out = l == line ? dest : claimSlot(img, l, band);
            if (out)
                std::memcpy(out, row.data(), rowBytes);
        }
        return true;
    }

    bool saveWhole(RAMIMG *img) override
    {
        if (img->fd < 0 || !img->state->writable)
            return false;
        const std::size_t rowBytes = std::size_t(img->lineBytes);
        std::vector<std::uint8_t> bits;
        bits.reserve(rowBytes * std::size_t(img->def.rows));
        const int tail = img->def.columns % 8;
        for (int l = 0; l < img->def.rows; l++) {
            const std::uint8_t *p = getLine(img, l, 0, true);
            if (!p)
                return false;
            bits.insert(bits.end(), p, p + rowBytes);
            if (tail)
                bits.back() &= std::uint8_t((1u << tail) - 1);  // padding bits stay clear
        }
        if (!replaceContent(img->fd, xbmText(img->def.columns, img->def.rows, bits)))
            return false;
        dataStart_ = 0;
        words_ = false;
        return true;
    }

private:
    std::int64_t dataStart_;
    bool words_;
};

}  // namespace

int probeXbm(int fd, const std::string &, IMAGEDEF &d, std::unique_ptr<FormatReader> &reader)
{
    std::string text(kProbeBytes, '\0');
    std::int64_t got = readSome(fd, text.data(), text.size(), 0);
    if (got <= 0)
        return 0;
    text.resize(std::size_t(got));
    const long long width = numberAfter(text, "_width");
    const long long height = numberAfter(text, "_height");
    if (width < 0 || height < 0)
        return 0;
    initProbeDef(d);
    d.imgid = IMG_XBMP;
    d.pixel = PIXEL_1BIT;
    d.bits = 1;
    d.msbf = 0;
    d.columns = int(std::min(width, 0x7fffffffLL));
    d.rows = int(std::min(height, 0x7fffffffLL));
    if (width < 1 || height < 1 || width > 0x7fffffff || height > 0x7fffffff || !checkGeometry(d).empty()) {
        console::err(msg::kXbmSize);
        return -1;
    }
    d.block = int((width + 7) / 8);
    // The array follows the name that ends in "_bits", else the defines;
    // an array of shorts is the X10 form.
    const std::size_t bitsAt = text.find("_bits");
    const std::size_t start = bitsAt != std::string::npos ? bitsAt : std::max(text.find("_width"), text.find("_height"));
    const std::size_t lineStart = text.find_last_of("\n\r", start);
    const std::string declaration =
        text.substr(lineStart == std::string::npos ? 0 : lineStart + 1, start - (lineStart == std::string::npos ? 0 : lineStart + 1));
    const bool words = bitsAt != std::string::npos && declaration.find("short") != std::string::npos;
    // Every number takes at least two characters of text, so a file
    // cannot hold more bytes than half its size (its size, for words):
    // larger claims are false.
    const std::int64_t size = fileSize(fd);
    if (size >= 0 && std::int64_t(d.block) * d.rows > (words ? size : size / 2)) {
        console::err(msg::kXbmSize);
        return -1;
    }
    d.nindices = 2;
    d.palette[0][0] = d.palette[0][1] = d.palette[0][2] = 255;
    d.palette[1][0] = d.palette[1][1] = d.palette[1][2] = 0;
    reader = std::make_unique<XbmReader>(std::int64_t(start), words);
    return IMG_XBMP;
}

bool createXbmFile(const IMAGEDEF &def)
{
    if (def.nbands != 1 || def.pixel != PIXEL_1BIT) {
        console::err(msg::kXbmWriteLayout);
        return false;
    }
    const std::size_t rowBytes = std::size_t(def.columns + 7) / 8;
    std::vector<std::uint8_t> bits(rowBytes * std::size_t(def.rows), 0);
    if (def.background > 0 && (def.background & 1)) {
        const int tail = def.columns % 8;
        for (std::size_t i = 0; i < bits.size(); i++)
            bits[i] = tail && (i + 1) % rowBytes == 0 ? std::uint8_t((1u << tail) - 1) : 0xff;
    }
    Fd fd(::open(def.file, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return fd && replaceContent(fd.get(), xbmText(def.columns, def.rows, bits));
}

}  // namespace quib::ramimg
