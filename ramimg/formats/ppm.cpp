// Binary portable pixmaps and greymaps (P6, P5): a short text header, then
// the samples as plain pixel-interleaved records. Maxima above 255 mean
// 16-bit samples, most significant byte first.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/messages.h"
#include "ramimg/formats/probe_util.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg {

namespace {

// Headers longer than this are not read.
constexpr int kMaxHeader = 32;

bool isBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int probePpm(int fd, const std::string &, IMAGEDEF &d, std::unique_ptr<FormatReader> &)
{
    std::uint8_t h[kMaxHeader];
    const std::int64_t got = readSome(fd, h, sizeof h, 0);
    if (got < 3 || h[0] != 'P' || (h[1] != '5' && h[1] != '6') || !(isBlank(h[2]) || h[2] == '#'))
        return 0;
    // Width, height and maximum after the magic; blanks separate them and a
    // comment runs to the end of its line.
    long long values[3] = {0, 0, 0};
    int pos = 2, found = 0;
    bool ended = false;
    while (found < 3) {
        while (pos < got && (isBlank(h[pos]) || h[pos] == '#')) {
            if (h[pos] == '#')
                while (pos < got && h[pos] != '\n' && h[pos] != '\r')
                    pos++;
            else
                pos++;
        }
        if (pos >= got || !std::isdigit(h[pos]))
            break;
        long long v = 0;
        while (pos < got && std::isdigit(h[pos]) && v <= 0x7fffffff)
            v = v * 10 + (h[pos++] - '0');
        values[found++] = v;
        if (found == 3) {
            // One blank ends the header; the pixels follow at once.
            ended = pos < got && isBlank(h[pos]);
            pos++;
        }
    }
    const long long width = values[0], height = values[1], maximum = values[2];
    if (!ended || width < 1 || height < 1 || width > 0x7fffffff || height > 0x7fffffff || maximum < 1 ||
        maximum > 65535) {
        console::err(msg::kPpmHeader);
        return -1;
    }
    initProbeDef(d);
    d.imgid = IMG_PPM;
    d.nbands = h[1] == '6' ? 3 : 1;
    d.pixel = maximum > 255 ? PIXEL_USHORT : PIXEL_BYTE;
    d.msbf = maximum > 255 ? 1 : 0;
    d.bits = bitsOfPixel(d.pixel);
    d.columns = int(width);
    d.rows = int(height);
    d.offset = pos;
    const std::int64_t block = std::int64_t(d.nbands) * width * (d.bits / 8);
    if (block > 0x7fffffff || !checkGeometry(d).empty()) {
        console::err(msg::kPpmHeader);
        return -1;
    }
    d.block = int(block);
    const std::int64_t size = fileSize(fd);
    if (size >= 0 && size < d.offset + block * d.rows) {
        console::err(msg::kPpmShort);
        return -1;
    }
    return IMG_PPM;
}

int writePpmHeader(int fd, IMAGEDEF &d)
{
    if ((d.nbands != 1 && d.nbands != 3) || (d.pixel != PIXEL_BYTE && d.pixel != PIXEL_USHORT)) {
        console::err(msg::kPpmWriteLayout);
        return -1;
    }
    const bool wide = d.pixel == PIXEL_USHORT;
    std::string header = format(d.nbands == 3 ? "P6\n%d %d\n%d\n" : "P5\n%d %d\n%d\n", d.columns, d.rows,
                                wide ? 65535 : 255);
    const std::int64_t block = std::int64_t(d.nbands) * d.columns * (wide ? 2 : 1);
    if (block > 0x7fffffff || !writeAt(fd, header.data(), header.size(), 0))
        return -1;
    d.offset = int(header.size());
    d.block = int(block);
    d.msbf = wide ? 1 : 0;
    return d.offset;
}

}  // namespace quib::ramimg
