// Pictures written whole to a new file of an image format.
#include "ramimg/formats/picture.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/whole.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg {

namespace {

// The description of the picture as a file of format imgid.
IMAGEDEF describe(const Picture &pic, int imgid)
{
    // offset 0 leaves the data offset to the header writer; indexed pictures of 8 bits or fewer
    // get one band and up to 256 palette entries, while 24-bit ones get 3 BYTE bands.
    IMAGEDEF d = defaultImageDef();
    d.imgid = imgid;
    d.columns = pic.columns;
    d.rows = pic.rows;
    d.offset = 0;
    d.background = -1;
    d.mapid = pic.mapid;
    d.x0 = pic.x0;
    d.y0 = pic.y0;
    d.dx = pic.dx;
    d.dy = pic.dy;
    const bool indexed = pic.bits <= 8;
    d.nbands = indexed ? 1 : 3;
    d.pixel = pic.bits == 1 ? PIXEL_1BIT : pic.bits == 4 ? PIXEL_4BITS : PIXEL_BYTE;
    d.bits = pic.bits == 24 ? 8 : pic.bits;
    d.nindices = indexed ? int(std::min<std::size_t>(pic.colours.size(), 256)) : 0;
    for (int i = 0; i < d.nindices; i++)
        std::memcpy(d.palette[i], pic.colours[std::size_t(i)].data(), 3);
    return d;
}

// True when every colour has equal red, green and blue; an empty palette also counts as grey.
bool grey(const Picture &pic)
{
    return std::all_of(pic.colours.begin(), pic.colours.end(),
                       [](const std::array<std::uint8_t, 3> &c) { return c[0] == c[1] && c[1] == c[2]; });
}

// Writes the header of a layout of plain records and moves to where its
// pixels go.
bool startRecords(int fd, IMAGEDEF &d, HeaderWriter header)
{
    // Succeeds only if the header writer returns an offset and the seek lands exactly on d.offset,
    // which that writer may have changed.
    return header(fd, d) >= 0 && ::lseek(fd, d.offset, SEEK_SET) == d.offset;
}

// Rows packed for a DIB (bottom up, blue-green-red, lines of 32 bits) or
// an X bitmap (dark pixels set, least significant bit first).
bool writeDib(int fd, const Picture &pic, const PictureRow &row)
{
    IMAGEDEF d = describe(pic, IMG_DIB);
    if (!startRecords(fd, d, writeDibHeader))
        return false;
    ByteSink sink(fd);
    // d.block is the line length as settled by writeDibHeader through startRecords.
    std::vector<std::uint8_t> line(std::size_t(d.block), 0);
    // Rows go from the last to the first because DIB lines are stored bottom up.
    for (int y = pic.rows - 1; y >= 0; y--) {
        const std::uint8_t *p = row(y);
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < pic.columns; x++) {
            switch (pic.bits) {
            // Most significant bit first: x = 10 sets bit 5 of byte 1.
            case 1: line[std::size_t(x / 8)] |= std::uint8_t((p[x] & 1) << (7 - x % 8)); break;
            // Even columns take the high nibble, odd columns the low one.
            case 4: line[std::size_t(x / 2)] |= std::uint8_t((p[x] & 15) << (x % 2 ? 0 : 4)); break;
            case 8: line[std::size_t(x)] = p[x]; break;
            default:
                // 24-bit input is red, green, blue, and it is stored as blue, green, red.
                line[std::size_t(x) * 3] = p[3 * x + 2];
                line[std::size_t(x) * 3 + 1] = p[3 * x + 1];
                line[std::size_t(x) * 3 + 2] = p[3 * x];
            }
        }
        sink.put(line.data(), line.size());
    }
    return sink.finish();
}

bool writeXbm(int fd, const Picture &pic, const PictureRow &row)
{
    // Rows round up to whole bytes: 10 columns take 2 bytes.
    const std::size_t rowBytes = std::size_t(pic.columns + 7) / 8;
    std::vector<std::uint8_t> bits(rowBytes * std::size_t(pic.rows), 0);
    // A colour is dark when red + green + blue is below 384; indices past the palette stay light.
    bool dark[256] = {};
    for (std::size_t i = 0; i < pic.colours.size() && i < 256; i++) {
        const auto &c = pic.colours[i];
        dark[i] = c[0] + c[1] + c[2] < 3 * 128;
    }
    for (int y = 0; y < pic.rows; y++) {
        const std::uint8_t *p = row(y);
        std::uint8_t *out = bits.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < pic.columns; x++)
            if (dark[p[x]])
                out[x / 8] |= std::uint8_t(1u << (x % 8));
    }
    const std::string text = xbmPictureText(pic.columns, pic.rows, bits);
    return writeAt(fd, text.data(), text.size(), 0);
}

bool writeTiff(int fd, const Picture &pic, const PictureRow &row)
{
    IMAGEDEF d = describe(pic, IMG_TIFF);
    if (!startRecords(fd, d, writeTiffHeader))
        return false;
    ByteSink sink(fd);
    // One byte per pixel, or 3 for 24-bit pictures.
    const std::size_t bytes = std::size_t(pic.columns) * (pic.bits == 24 ? 3 : 1);
    for (int y = 0; y < pic.rows; y++)
        sink.put(row(y), bytes);
    return sink.finish();
}

bool writeJpeg(int fd, const Picture &pic, const PictureRow &row, int quality)
{
    IMAGEDEF d = describe(pic, IMG_JPEG);
    std::vector<std::uint8_t> line;
    PictureRow rgb = row;
    if (pic.bits <= 8) {
        // Indexed pictures go as their colours.
        const bool gray = grey(pic);
        d.nbands = gray ? 1 : 3;
        d.pixel = PIXEL_BYTE;
        d.nindices = 0;
        line.resize(std::size_t(pic.columns) * std::size_t(d.nbands));
        std::vector<std::array<std::uint8_t, 3>> colours = pic.colours;
        // Padding the copy to 256 black entries lets any index byte be looked up.
        colours.resize(256, {0, 0, 0});
        // The line buffer is shared by every call, so each returned row stays valid only until the
        // next call.
        rgb = [&row, &pic, &line, colours, gray](int y) -> const std::uint8_t * {
            const std::uint8_t *p = row(y);
            for (int x = 0; x < pic.columns; x++) {
                const auto &c = colours[p[x]];
                if (gray)
                    line[std::size_t(x)] = c[0];
                else
                    std::memcpy(&line[std::size_t(x) * 3], c.data(), 3);
            }
            return line.data();
        };
    }
    ByteSink sink(fd);
    // Quality is clamped to 0..100 before encoding.
    return writeJpegPicture(sink, d, std::clamp(quality, 0, 100), rgb) && sink.finish();
}

}  // namespace

PictureStatus writePicture(const std::string &path, int imgid, const Picture &pic, const PictureRow &row,
                           int quality)
{
    const int bits = pic.bits;
    bool fits;
    switch (imgid) {
    case IMG_GIF87A:
    case IMG_GIF89A: fits = bits <= 8; break;
    case IMG_XBMP: fits = bits == 1; break;
    case IMG_DIB: fits = true; break;
    case IMG_TIFF:
    case IMG_JPEG: fits = bits == 8 || bits == 24; break;
    default: fits = false;
    }
    // Unfit pictures are refused before any file is created.
    if (!fits || pic.columns < 1 || pic.rows < 1 || (bits <= 8 && pic.colours.empty()))
        return PictureStatus::Refused;
    NewFile file(path);
    // A file that cannot be created gives PictureStatus::Created, which is kept apart from Refused
    // and Failed.
    if (!file)
        return PictureStatus::Created;
    bool ok;
    switch (imgid) {
    case IMG_GIF87A:
    case IMG_GIF89A: {
        ByteSink sink(file.fd());
        ok = writeGifPicture(sink, describe(pic, imgid), row) && sink.finish();
        break;
    }
    case IMG_XBMP: ok = writeXbm(file.fd(), pic, row); break;
    case IMG_DIB: ok = writeDib(file.fd(), pic, row); break;
    case IMG_TIFF: ok = writeTiff(file.fd(), pic, row); break;
    // Only IMG_JPEG reaches here, since every other id failed the fit test.
    default: ok = writeJpeg(file.fd(), pic, row, quality); break;
    }
    // commit runs only after a successful write, and any failure gives Failed.
    return ok && file.commit() ? PictureStatus::Written : PictureStatus::Failed;
}

}  // namespace quib::ramimg
