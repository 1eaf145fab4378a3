// GIF87a and GIF89a: the block structure, every image of a file as a
// volume decoded down its rows into the cache as they are asked for, and
// the single-image writer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/gif_lzw.h"
#include "ramimg/formats/whole.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/messages.h"

namespace quib::ramimg {

namespace {

using gif::Input;

// Images past this count are still scanned but not kept, so volumes() is at most 65536.
constexpr std::size_t kMaxFrames = 65536;
// LZW strings grow by one pixel a code, so 12-bit codes carry fewer than
// 2600 pixels a byte.
constexpr std::int64_t kMaxRatio = 4096;

// One image found by scanLayout. Its offsets are absolute within the encoded bytes, so sourceAt
// can reach its data and table again whenever the frame is selected.
struct Frame {
    std::int64_t data = 0;        // first data sub-block
    // Meaningful only when localColours > 0; otherwise loadPalette ignores it and uses the global
    // table.
    std::int64_t localTable = 0;  // offset of the local colour table
    int left = 0, top = 0, width = 0, height = 0;
    int localColours = 0;
    // The LZW minimum code size byte that precedes the data, passed to Decoder::start.
    int codeSize = 0;
    bool interlaced = false;
    bool cut = false;  // the file ends inside its data (reported)
    // Index taken from the graphic control block before this image, or -1.
    int transparent = -1;
    int delay = -1;  // hundredths of a second; -1 without graphic control
};

// Everything scanLayout learns. The reader keeps it so it can switch volumes and restart decoding
// without scanning again.
struct Layout {
    bool gif89 = false;
    int screenWidth = 0, screenHeight = 0;
    int globalColours = 0;
    // Only the first globalColours entries are read from the file; the rest stay zero.
    std::uint8_t global[256][3] = {};
    std::vector<Frame> frames;
    bool georef = false;
    IMAGEDEF place{};  // mapid, x0, y0, dx, dy of a georeference comment
};

// Graphic-control values waiting for the next image descriptor; scanLayout resets them after each
// image.
struct Graphic {
    int transparent = -1;
    int delay = -1;
};

// The sub-blocks of an extension as one text (kept up to a limit).
bool readText(Input &in, std::string &text)
{
    // Reads sub-blocks until a zero-length one and answers false at end of input. text stops
    // growing once it reaches 4096 bytes, so it can end up to 254 bytes past that, while the
    // remaining blocks are still consumed.
    for (;;) {
        unsigned n;
        if (!in.byte(n))
            return false;
        if (n == 0)
            return true;
        std::uint8_t block[255];
        if (!in.read(block, n))
            return false;
        if (text.size() < 4096)
            text.append(reinterpret_cast<const char *>(block), n);
    }
}

// In the first sub-block, bit 0 of byte 0 flags transparency, bytes 1 and 2 are the little-endian
// delay, and byte 3 is the index. A block shorter than four bytes leaves g unchanged; any further
// sub-blocks are skipped.
bool readGraphicControl(Input &in, Graphic &g)
{
    unsigned n;
    if (!in.byte(n))
        return false;
    if (n == 0)
        return true;
    std::uint8_t block[255];
    if (!in.read(block, n))
        return false;
    if (n >= 4) {
        g.delay = block[1] | block[2] << 8;
        g.transparent = (block[0] & 1) ? block[3] : -1;
    }
    return in.skipSubBlocks();
}

// Reads the block structure: 1 a GIF with at least one image, 0 not a GIF,
// -1 a GIF that cannot be read (reported).
int scanLayout(ByteSource &src, Layout &out)
{
    // A single forward pass; image data is skipped with skipSubBlocks and not decoded here.
    Input in(src);
    std::uint8_t head[13];
    if (!in.read(head, 6))
        return 0;
    if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)
        return 0;
    // Byte 4 is '9' only in "GIF89a".
    out.gif89 = head[4] == '9';
    if (!in.read(head + 6, 7)) {
        console::err(msg::kGifEof);
        return -1;
    }
    // 16-bit little-endian sizes: bytes 0x40 0x01 give 320.
    out.screenWidth = head[6] | head[7] << 8;
    out.screenHeight = head[8] | head[9] << 8;
    if (head[10] & 0x80) {
        // Low bits 7 give 2 << 7 = 256 entries (768 bytes), and low bits 0 give 2.
        out.globalColours = 2 << (head[10] & 7);
        if (!in.read(&out.global[0][0], std::size_t(out.globalColours) * 3)) {
            console::err(msg::kGifEof);
            return -1;
        }
    }
    // Each graphic control is attached to the next image and then reset, so it never carries over
    // to a later image.
    Graphic pending;
    for (;;) {
        unsigned introducer;
        if (!in.byte(introducer))
            break;  // a missing trailer after complete images is common
        if (introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            unsigned label;
            bool ok = in.byte(label);
            if (ok && label == 0xF9) {
                ok = readGraphicControl(in, pending);
            } else if (ok && label == 0xFE) {
                std::string text;
                ok = readText(in, text);
                // The first comment that parses as a georeference wins; later ones are read but
                // ignored.
                if (ok && !out.georef && parseGeorefLine(text, out.place))
                    out.georef = true;
            } else if (ok) {
                // Plain text and application blocks carry nothing for us;
                // an unknown label is reported, its blocks skipped alike.
                if (label != 0x01 && label != 0xFF)
                    console::err(msg::kGifExtensionLabel);
                ok = in.skipSubBlocks();
            }
            if (!ok) {
                console::err(msg::kGifEof);
                break;
            }
        } else if (introducer == 0x2C) {
            std::uint8_t d[10];
            // Ten bytes are the nine-byte descriptor plus the byte after it. Without a local
            // table, that byte is the code size.
            if (!in.read(d, 10)) {  // descriptor and, without a local table, the code size
                console::err(msg::kGifEof);
                break;
            }
            Frame f;
            f.left = d[0] | d[1] << 8;
            f.top = d[2] | d[3] << 8;
            f.width = d[4] | d[5] << 8;
            f.height = d[6] | d[7] << 8;
            f.interlaced = (d[8] & 0x40) != 0;
            f.transparent = pending.transparent;
            f.delay = pending.delay;
            pending = Graphic();
            unsigned codeSize = d[9];
            if (d[8] & 0x80) {
                f.localColours = 2 << (d[8] & 7);
                // With a local table, the tenth byte read was the table's first byte. The table
                // therefore starts one byte back, and the skip is one short of the table's length
                // before the real code size is read. For 16 colours: table at offset-1, then skip
                // 47 bytes.
                f.localTable = in.offset() - 1;
                if (!in.skip(std::size_t(f.localColours) * 3 - 1) || !in.byte(codeSize)) {
                    console::err(msg::kGifEof);
                    break;
                }
            }
            f.codeSize = int(codeSize);
            f.data = in.offset();
            // A frame whose data is cut off is still kept, so the rows that did arrive can be
            // shown.
            bool whole = in.skipSubBlocks();
            f.cut = !whole;
            if (out.frames.size() < kMaxFrames)
                out.frames.push_back(f);
            if (!whole) {
                console::err(msg::kGifEof);  // the image keeps what arrived
                break;
            }
        } else {
            // An unknown introducer ends the scan. If images were already found they are kept, and
            // the result is 1.
            console::err(format(msg::kGifIntroducer, introducer));
            if (out.frames.empty())
                return -1;
            break;
        }
    }
    if (out.frames.empty()) {
        console::err(msg::kGifNoImage);
        return -1;
    }
    return 1;
}

// The colour table of a frame (local, else global) into def.
bool loadPalette(ByteSource &src, const Layout &layout, const Frame &f, IMAGEDEF &d)
{
    // A grey ramp is loaded first, so indices beyond a short table, or any index when no table
    // exists, show as grey levels. nindices stays 0 when there is no table.
    for (int i = 0; i < 256; i++)
        d.palette[i][0] = d.palette[i][1] = d.palette[i][2] = std::uint8_t(i);
    d.nindices = 0;
    if (f.localColours > 0) {
        Input in(src);
        // src must already be positioned at f.localTable.
        if (!in.read(&d.palette[0][0], std::size_t(f.localColours) * 3))
            return false;
        d.nindices = f.localColours;
    } else if (layout.globalColours > 0) {
        std::memcpy(d.palette, layout.global, std::size_t(layout.globalColours) * 3);
        d.nindices = layout.globalColours;
    }
    return true;
}

// File-backed images read img->fd from offset. In-memory images read state->encoded, with offset
// clamped to 0..size, so an offset past the end gives an empty source.
ByteSource sourceAt(RAMIMG *img, std::int64_t offset)
{
    if (img->fd >= 0)
        return ByteSource(img->fd, offset);
    const std::vector<std::uint8_t> &bytes = img->state->encoded;
    std::size_t at = std::size_t(std::clamp<std::int64_t>(offset, 0, std::int64_t(bytes.size())));
    return ByteSource(bytes.data() + at, bytes.size() - at);
}

// The pixels of the current image read down its rows: the data from
// their start, a decoder, and the next row it gives.
struct FrameStream {
    std::unique_ptr<ByteSource> source;
    std::unique_ptr<Input> input;
    gif::Decoder decoder;
    // Index of the row the next Decoder::read will give.
    int nextRow = 0;
    // Stays INT_MAX until a short read is seen. After that, rows beyond it are answered as missing
    // without decoding.
    int endRow = INT_MAX;  // the row where the data ended
    bool running = false;
};

// Each image of the file is one volume. Decoding runs forward only, so rows asked for in
// increasing order continue the live stream, while an earlier row restarts from the frame's data.
class GifReader : public RewrittenReader {
public:
    explicit GifReader(Layout layout) : layout_(std::move(layout)) {}

    int volumes() const override { return int(layout_.frames.size()); }
    int currentVolume() const override { return current_; }
    void attach(RAMIMG *img) override { setFrameTime(img); }

    // Claims a window starting at line that also covers the lines linesAhead suggests. It fills
    // each line whose slot w.at returns, so one call decodes a run of rows in a single pass. On
    // bad_alloc the stream is stopped, so the next call restarts it.
    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override
    {
        try {
            LineWindow w = claimLines(img, line, band, dest, line, linesAhead(img, line));
            for (int l = w.first; l < w.first + w.count; l++)
                if (std::uint8_t *out = w.at(l, 0))
                    fillLine(img, live_, l, out);
            restoreChanges(w);
            return true;
        } catch (const std::bad_alloc &) {
            console::err(msg::kGifMalloc);
            live_.running = false;
            return false;
        }
    }

    bool selectVolume(RAMIMG *img, int volume) override;
    bool saveWhole(RAMIMG *img) override;

private:
    void setFrameTime(RAMIMG *img) const
    {
        const Frame &f = layout_.frames[std::size_t(current_)];
        // The delay is in hundredths of a second and is stored as milliseconds: 7 gives 70 ms. A
        // frame without graphic control gives 0.
        img->frameTime = f.delay >= 0 ? float(f.delay) * 10.0f : 0.0f;
    }
    // Row r of the current image: its pixels, and how many of its width
    // the data held.
    const std::uint8_t *frameRow(RAMIMG *img, FrameStream &s, int r, std::size_t &got);
    void restart(RAMIMG *img, FrameStream &s);
    // Image line y: the current image's row, background around it.
    void fillLine(RAMIMG *img, FrameStream &s, int y, std::uint8_t *out);
    void report(const gif::Decoder &decoder);
    // After this, the next row request restarts decoding, an interlaced image is decoded again,
    // and the data errors can be reported again.
    void forgetPixels()
    {
        live_.running = false;
        interlaced_.clear();
        arrived_.clear();
        reported_ = false;
    }

    Layout layout_;
    int current_ = 0;
    FrameStream live_;
    // An interlaced image comes in four passes: it is decoded once as a
    // whole, with the rows that arrived.
    std::vector<std::uint8_t> interlaced_, arrived_;
    bool reported_ = false;
};

// Opens a new source at the frame's first data sub-block and restarts the decoder with the frame's
// code size, from row 0.
void GifReader::restart(RAMIMG *img, FrameStream &s)
{
    const Frame &f = layout_.frames[std::size_t(current_)];
    s.source = std::make_unique<ByteSource>(sourceAt(img, f.data));
    s.input = std::make_unique<Input>(*s.source);
    s.decoder.start(*s.input, f.codeSize);
    s.nextRow = 0;
    s.endRow = INT_MAX;
    s.running = true;
}

// Reports at most once until forgetPixels. A cut frame's end of file was already reported by
// scanLayout, so only corrupt data is reported for it.
void GifReader::report(const gif::Decoder &decoder)
{
    const Frame &f = layout_.frames[std::size_t(current_)];
    if (reported_ || decoder.result() == gif::DecodeResult::Complete)
        return;
    reported_ = true;
    if (decoder.result() == gif::DecodeResult::Corrupt)
        console::err(format(msg::kGifBadData, current_));
    else if (!f.cut)
        console::err(msg::kGifEof);
}

const std::uint8_t *GifReader::frameRow(RAMIMG *img, FrameStream &s, int r, std::size_t &got)
{
    const Frame &f = layout_.frames[std::size_t(current_)];
    const std::size_t w = std::size_t(f.width);
    got = 0;
    if (f.interlaced) {
        if (interlaced_.empty()) {
            interlaced_.assign(w * std::size_t(f.height), 0);
            arrived_.assign(std::size_t(f.height), 0);
            restart(img, s);
            // For height 10: pass 0 gives rows 0 and 8, pass 1 gives row 4, pass 2 gives rows 2
            // and 6, and pass 3 gives rows 1, 3, 5, 7 and 9.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            std::size_t n = w;
            // Both loops stop at the first short read; the rows after it keep arrived_ at 0.
            for (int pass = 0; pass < 4 && n == w; pass++)
                for (int rr = kStart[pass]; rr < f.height && n == w; rr += kStep[pass]) {
                    const std::uint8_t *p = s.decoder.read(w, n);
                    std::memcpy(interlaced_.data() + std::size_t(rr) * w, p, n);
                    // A row that is only partly delivered is copied but not marked, so frameRow
                    // answers null and the whole line shows background.
                    arrived_[std::size_t(rr)] = n == w;
                }
            report(s.decoder);
            s.running = false;
        }
        if (!arrived_[std::size_t(r)])
            return nullptr;  // the data ended before this row
        got = w;
        return interlaced_.data() + std::size_t(r) * w;
    }
    // A row past the last one the data reached answers null without decoding again.
    if (s.running && r > s.endRow)
        return nullptr;
    // The decoder cannot go back. A row earlier than the next one, or any row after the stream
    // stopped, restarts from row 0.
    if (!s.running || r < s.nextRow)
        restart(img, s);
    const std::uint8_t *p = nullptr;
    while (s.nextRow <= r) {
        p = s.decoder.read(w, got);
        s.nextRow++;
        // A short read marks the end of the data. If the short row is r itself, it is returned
        // with got below w and copied in part; otherwise null is returned.
        if (got < w) {
            report(s.decoder);
            s.endRow = s.nextRow - 1;
            if (s.endRow < r) {
                got = 0;
                return nullptr;
            }
        }
    }
    return p;
}

void GifReader::fillLine(RAMIMG *img, FrameStream &s, int y, std::uint8_t *out)
{
    const IMAGEDEF &d = img->def;
    const Frame &f = layout_.frames[std::size_t(current_)];
    const std::uint8_t bg = std::uint8_t(d.background < 0 ? 0 : d.background);
    // The image clipped to the frame; what it does not cover, or what its
    // data did not bring, is background.
    const int x0 = std::min(f.left, d.columns), x1 = std::min(f.left + f.width, d.columns);
    std::memset(out, bg, std::size_t(d.columns));
    const int r = y - f.top;
    // Columns 100, left 90 and width 20 give x0 = 90 and x1 = 100, so only 10 pixels are copied.
    // An image starting at or beyond the last column gives x1 <= x0 and an all-background line.
    if (r < 0 || r >= f.height || x1 <= x0)
        return;
    std::size_t got = 0;
    if (const std::uint8_t *p = frameRow(img, s, r, got))
        std::memcpy(out + x0, p, std::min(got, std::size_t(x1 - x0)));
}

// Switching to another image: its palette, its transparent index as background, its frame time,
// and an emptied cache.
bool GifReader::selectVolume(RAMIMG *img, int volume)
{
    if (volume < 0 || volume >= volumes())
        return false;
    const Frame &f = layout_.frames[std::size_t(volume)];
    // Reads at the frame's local-table offset; loadPalette uses the global table when the frame
    // has none.
    ByteSource src = sourceAt(img, f.localTable);
    IMAGEDEF d = img->def;
    if (!loadPalette(src, layout_, f, d))
        return false;
    // The transparent index becomes the value fillLine paints around and below the image; -1
    // paints 0.
    d.background = f.transparent;
    img->def = d;
    img->currentFrame = volume;
    current_ = volume;
    setFrameTime(img);
    forgetPixels();
    // The other image replaces the pixels; changes to this one are dropped.
    dropChanges();
    RamImgState &st = *img->state;
    // Every slot is marked empty and clean, so each line is read again from the newly selected
    // image.
    std::fill(st.slotLine.begin(), st.slotLine.end(), -1);
    std::fill(st.dirty.begin(), st.dirty.end(), 0);
    return true;
}

// Writes a single-image GIF of the rows through row(line).
template <class RowFn>
bool writeGif(ByteSink &out, const IMAGEDEF &d, float frameTime, RowFn row)
{
    // GIF stores sizes in 16-bit fields.
    if (d.columns > 65535 || d.rows > 65535) {
        console::err(format(msg::kGifWriteSize, d.columns, d.rows));
        return false;
    }
    // Reduce the palette to distinct colours (first occurrence wins) and
    // remap the pixels onto it; values past the palette keep theirs. An
    // image without a palette gets a grey ramp, since readers show a file
    // without a colour table in colours of their own choosing.
    const bool palette = d.nindices > 0;
    const int n = std::min(d.nindices, 256);
    std::uint8_t remap[256];
    std::uint8_t colours[256][3] = {};
    int distinct = 0;
    for (int v = 0; v < 256; v++) {
        remap[v] = std::uint8_t(v);
        if (!palette)
            colours[v][0] = colours[v][1] = colours[v][2] = std::uint8_t(v);
    }
    if (!palette)
        distinct = 256;
    // Palette entries 0, 1 and 2, with entry 2 equal to entry 0, give remap 0, 1, 0 and distinct
    // 2; later indices map to the first equal colour.
    for (int i = 0; i < n; i++) {
        int j = 0;
        while (j < distinct && std::memcmp(colours[j], d.palette[i], 3) != 0)
            j++;
        if (j == distinct)
            std::memcpy(colours[distinct++], d.palette[i], 3);
        remap[i] = std::uint8_t(j);
    }
    // The background index is remapped like a pixel. A value outside 0..255 means no transparency.
    const int transparent = d.background >= 0 && d.background < 256 ? remap[d.background] : -1;
    int b = 8;
    if (palette) {
        // The table must hold the distinct colours, the transparent index, and any pixel value at
        // or beyond the palette size. A needed value of 5 gives b = 3, an 8-entry table; b is
        // never below 2.
        int needed = std::max(distinct, transparent + 1);
        for (int y = 0; y < d.rows; y++) {
            const std::uint8_t *r = row(y);
            const std::uint8_t top = *std::max_element(r, r + d.columns);
            if (top >= n)
                needed = std::max(needed, int(top) + 1);
        }
        b = 2;
        while ((1 << b) < needed)
            b++;
    }
    out.put(d.imgid == IMG_GIF87A ? "GIF87a" : "GIF89a", 6);
    // Logical screen: little-endian sizes; flags with 0x80 marking a global table and b-1 in both
    // the resolution and size fields; the background byte set to the transparent index or 0;
    // aspect 0.
    const std::uint8_t screen[7] = {std::uint8_t(d.columns), std::uint8_t(d.columns >> 8), std::uint8_t(d.rows),
                                    std::uint8_t(d.rows >> 8),
                                    std::uint8_t(0x80 | (b - 1) << 4 | (b - 1)),
                                    std::uint8_t(transparent >= 0 ? transparent : 0), 0};
    out.put(screen, 7);
    // The table has 2^b entries, zero-filled past the distinct colours. distinct never exceeds
    // 2^b, because needed is at least distinct.
    std::vector<std::uint8_t> table(std::size_t(3) << b, 0);
    std::memcpy(table.data(), colours, std::size_t(distinct) * 3);
    out.put(table.data(), table.size());
    // The comment carries georefLine(d) in sub-blocks of at most 255 bytes, which scanLayout reads
    // back through parseGeorefLine.
    if (d.imgid != IMG_GIF87A) {
        std::string line = georefLine(d);
        out.put(std::uint8_t(0x21));
        out.put(std::uint8_t(0xFE));
        for (std::size_t at = 0; at < line.size(); at += 255) {
            std::size_t k = std::min<std::size_t>(255, line.size() - at);
            out.put(std::uint8_t(k));
            out.put(line.data() + at, k);
        }
        out.put(std::uint8_t(0));
    }
    // The frame time is kept in milliseconds, the delay in hundredths.
    const long delay = std::clamp(std::lround(0.1 * double(std::lround(frameTime))), 0L, 65535L);
    const std::uint8_t control[8] = {0x21, 0xF9, 0x04, std::uint8_t(transparent >= 0 ? 1 : 0),
                                     std::uint8_t(delay), std::uint8_t(delay >> 8),
                                     std::uint8_t(transparent >= 0 ? transparent : 0), 0};
    out.put(control, 8);
    // The image sits at (0,0) with the screen's size, and the bits for a local table and interlace
    // are clear.
    const std::uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0, std::uint8_t(d.columns), std::uint8_t(d.columns >> 8),
                                         std::uint8_t(d.rows), std::uint8_t(d.rows >> 8), std::uint8_t(b - 1)};
    out.put(descriptor, 10);
    gif::Encoder encoder(out, b);
    bool identity = true;
    // When the remap changes no value, rows are encoded as they are, without a per-row copy.
    for (int v = 0; v < 256; v++)
        identity = identity && remap[v] == v;
    std::vector<std::uint8_t> mapped(identity ? 0 : std::size_t(d.columns));
    for (int y = 0; y < d.rows; y++) {
        const std::uint8_t *r = row(y);
        if (!identity) {
            for (int x = 0; x < d.columns; x++)
                mapped[std::size_t(x)] = remap[r[x]];
            r = mapped.data();
        }
        encoder.put(r, std::size_t(d.columns));
    }
    encoder.finish();
    out.put(std::uint8_t(0x3B));
    return out.finish();
}

bool GifReader::saveWhole(RAMIMG *img)
{
    // One image is written; a file of several would lose the others.
    if (layout_.frames.size() > 1 || img->def.pixel != PIXEL_BYTE || img->def.nbands != 1)
        return false;
    // A file-backed image must be writable; an in-memory image is rewritten in its encoded bytes.
    if (img->fd >= 0 && !img->state->writable)
        return false;
    try {
        // Lines as they are now: changed, in the cache, else from the file.
        FrameStream original;
        std::vector<std::uint8_t> scratch(std::size_t(img->def.columns));
        auto row = [&](int y) -> const std::uint8_t * {
            if (const std::uint8_t *p = currentLine(img, y, 0))
                return p;
            fillLine(img, original, y, scratch.data());
            return scratch.data();
        };
        Layout fresh;
        if (img->fd < 0) {
            std::vector<std::uint8_t> bytes;
            ByteSink sink(bytes);
            if (!writeGif(sink, img->def, img->frameTime, row))
                return false;
            ByteSource src(bytes.data(), bytes.size());
            // The written bytes are scanned again to get offsets for the new encoding; a scan that
            // fails makes the save fail.
            if (scanLayout(src, fresh) <= 0)
                return false;
            img->state->encoded = std::move(bytes);
        } else {
            NewFile file(img->def.file);
            if (!file)
                return false;
            ByteSink sink(file.fd());
            if (!writeGif(sink, img->def, img->frameTime, row) || !file.commit(img->fd))
                return false;
            ByteSource src(img->fd, 0);
            if (scanLayout(src, fresh) <= 0)
                return false;
        }
        // After a save the image is a single frame at volume 0. The decoded pixels and kept
        // changes are dropped because the new bytes now hold them.
        layout_ = std::move(fresh);
        current_ = 0;
        forgetPixels();
        dropChanges();
        return true;
    } catch (const std::bad_alloc &) {
        console::err(msg::kGifMalloc);
        return false;
    }
}

// at(offset) gives the encoded bytes from offset on.
template <class SourceAt>
int probeSource(SourceAt at, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    try {
        Layout layout;
        ByteSource src = at(0);
        int r = scanLayout(src, layout);
        if (r <= 0)
            return r;
        const Frame &f = layout.frames.front();
        IMAGEDEF d;
        // Zeroed first, so every field not set below is 0.
        std::memset(&d, 0, sizeof d);
        d.imgid = layout.gif89 ? IMG_GIF89A : IMG_GIF87A;
        d.mapid = MAPID_GRID;
        d.pixel = PIXEL_BYTE;
        d.bits = 8;
        d.nbands = 1;
        // The image covers both the logical screen and the first frame. A 100x100 screen with a
        // frame at left 90 and width 20 gives 110 columns.
        d.columns = std::max(layout.screenWidth, f.left + f.width);
        d.rows = std::max(layout.screenHeight, f.top + f.height);
        d.block = d.columns;
        d.background = f.transparent;
        d.dx = d.dy = 1.0;
        d.zscale = 1.0;
        d.dataFd = -1;
        d.frames = int(layout.frames.size());
        if (layout.georef) {
            d.mapid = layout.place.mapid;
            d.x0 = layout.place.x0;
            d.y0 = layout.place.y0;
            d.dx = layout.place.dx;
            d.dy = layout.place.dy;
        }
        // Rejects an empty image, and one whose pixel count exceeds what plausibleDecodedSize
        // allows for the encoded size at kMaxRatio.
        if (d.rows < 1 || d.columns < 1 ||
            !plausibleDecodedSize(std::int64_t(d.rows) * d.columns, src.size(), kMaxRatio)) {
            console::err(format(msg::kGifTooLarge, d.columns, d.rows));
            return -1;
        }
        // Without a local table, the offset is 0 and loadPalette uses the global table instead.
        ByteSource table = at(f.localTable);
        if (!loadPalette(table, layout, f, d)) {
            console::err(msg::kGifEof);
            return -1;
        }
        // The reader takes the layout; def is written only when the probe succeeds.
        reader.reset(new GifReader(std::move(layout)));
        def = d;
        return d.imgid;
    } catch (const std::bad_alloc &) {
        console::err(msg::kGifMalloc);
        return -1;
    }
}

}  // namespace

// Each ByteSource reads fd at an absolute offset, so the probe needs no shared file position.
int probeGif(int fd, const std::string &, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    return probeSource([fd](std::int64_t offset) { return ByteSource(fd, offset); }, def, reader);
}

int probeEncodedGif(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    return probeSource(
        [&bytes](std::int64_t offset) {
            // Offsets are clamped to the buffer, so one past the end gives an empty source instead
            // of reading beyond it.
            std::size_t at = std::size_t(std::clamp<std::int64_t>(offset, 0, std::int64_t(bytes.size())));
            return ByteSource(bytes.data() + at, bytes.size() - at);
        },
        def, reader);
}

bool createGifFile(const IMAGEDEF &def)
{
    try {
        NewFile file(def.file);
        if (!file)
            return false;
        // Each row is the same line of background pixels, 0 when no background index is set.
        std::vector<std::uint8_t> line(std::size_t(def.columns),
                                       std::uint8_t(def.background < 0 ? 0 : def.background));
        ByteSink sink(file.fd());
        // Written with frame time 0, so the delay is 0. The file is committed only when writeGif
        // succeeds.
        return writeGif(sink, def, 0.0f, [&](int) { return line.data(); }) && file.commit();
    } catch (const std::bad_alloc &) {
        console::err(msg::kGifMalloc);
        return false;
    }
}

}  // namespace quib::ramimg
