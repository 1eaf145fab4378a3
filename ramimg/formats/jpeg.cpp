// JPEG through libjpeg: grey images as one band, colour as three, decoded
// down the lines into the cache as they are asked for, and written again
// as a whole at a quality of 90 (or the one asked for through the block
// field).
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/whole.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/messages.h"

namespace quib::ramimg {

namespace {

constexpr int kDefaultQuality = 90;
// The number of lines passed to jpeg_read_scanlines at once, and the number of interleaved lines
// buffer_ holds.
constexpr int kBatchRows = 16;
// Ratio of pixel bytes to file bytes beyond which a large image is taken
// for a lie (progressive files of flat colour come far below it).
constexpr std::int64_t kMaxRatio = 4096;
// Working memory of the library (coefficients of progressive files).
constexpr long kMaxLibraryMemory = 1L << 30;

// libjpeg reports fatal errors through error_exit, which jumps back to the
// setjmp of the guarded call. The guarded functions below hold no object
// with a destructor, so the jump skips nothing that needs cleaning.
struct ErrorManager {
    // pub must come first: the library's err pointer is cast back to the whole ErrorManager.
    // message holds the text of a fatal error and warning holds the kept warning.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
};

// Formats the error text and jumps back to the guarded call's setjmp. It never returns, since the
// library cannot go on after a fatal error.
extern "C" void jpegErrorExit(j_common_ptr c)
{
    auto *e = reinterpret_cast<ErrorManager *>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Called for the first warning only; kept and reported after decoding.
extern "C" void jpegOutputMessage(j_common_ptr c)
{
    auto *e = reinterpret_cast<ErrorManager *>(c->err);
    (*c->err->format_message)(c, e->warning);
}

// Emptied texts let a later check of warning[0] tell whether any warning came.
void initErrors(ErrorManager &e)
{
    jpeg_std_error(&e.pub);
    e.pub.error_exit = jpegErrorExit;
    e.pub.output_message = jpegOutputMessage;
    e.message[0] = e.warning[0] = '\0';
}

// Source over a ByteSource; the end of the file reads as an end marker.
struct ChunkSource {
    jpeg_source_mgr pub;
    ByteSource *src;
};

// When the file runs out, two bytes of end marker are handed over after a warning, so a truncated
// file ends as an image rather than as a fatal error.
const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

extern "C" void jpegInitSource(j_decompress_ptr) {}
extern "C" void jpegTermSource(j_decompress_ptr) {}

// Hands each chunk of the source to the library directly, with no copying.
extern "C" boolean jpegFillInput(j_decompress_ptr c)
{
    auto *s = reinterpret_cast<ChunkSource *>(c->src);
    const std::uint8_t *data;
    std::size_t n;
    if (!s->src->next(data, n)) {
        WARNMS(c, JWRN_JPEG_EOF);
        s->pub.next_input_byte = kEndMarker;
        s->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    s->pub.next_input_byte = data;
    s->pub.bytes_in_buffer = n;
    return TRUE;
}

// Skips across chunks, fetching more as needed. Past the end each fetch yields the two-byte end
// marker, so the loop still ends.
extern "C" void jpegSkipInput(j_decompress_ptr c, long n)
{
    auto *s = reinterpret_cast<ChunkSource *>(c->src);
    if (n <= 0)
        return;
    while (std::size_t(n) > s->pub.bytes_in_buffer) {
        n -= long(s->pub.bytes_in_buffer);
        jpegFillInput(c);
    }
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= std::size_t(n);
}

struct Decompress {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ChunkSource source;
    ~Decompress() { jpeg_destroy_decompress(&cinfo); }
};

// Creates the decompressor over a file source or over memory and reads
// the header.
bool guardedReadHeader(Decompress *d, ByteSource *file, const std::uint8_t *mem, std::size_t size)
{
    // The error manager must be in place before jpeg_create_decompress. setjmp returns non-zero
    // when jpegErrorExit jumps back, which makes the call return false.
    d->cinfo.err = &d->err.pub;
    if (setjmp(d->err.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    if (file) {
        d->source.pub.init_source = jpegInitSource;
        d->source.pub.fill_input_buffer = jpegFillInput;
        d->source.pub.skip_input_data = jpegSkipInput;
        d->source.pub.resync_to_restart = jpeg_resync_to_restart;
        d->source.pub.term_source = jpegTermSource;
        d->source.pub.next_input_byte = nullptr;
        d->source.pub.bytes_in_buffer = 0;
        d->source.src = file;
        d->cinfo.src = &d->source.pub;
    } else {
        jpeg_mem_src(&d->cinfo, mem, static_cast<unsigned long>(size));
    }
    // Keeps comment markers of any length for describe, which looks in them for a georeferencing
    // line.
    jpeg_save_markers(&d->cinfo, JPEG_COM, 0xFFFF);
    return jpeg_read_header(&d->cinfo, TRUE) == JPEG_HEADER_OK;
}

// The steps of a running decompression, guarded alike.
bool guardedStart(Decompress *d)
{
    if (setjmp(d->err.jump))
        return false;
    d->cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d->cinfo);
    return true;
}

bool guardedSkip(Decompress *d, JDIMENSION lines)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_skip_scanlines(&d->cinfo, lines);
    return true;
}

bool guardedRead(Decompress *d, JSAMPROW *rows, JDIMENSION count, JDIMENSION *got)
{
    if (setjmp(d->err.jump))
        return false;
    *got = jpeg_read_scanlines(&d->cinfo, rows, count);
    return true;
}

// The description of a header read; 0 when the colour space is refused
// (reported).
int describe(Decompress &d, IMAGEDEF &def)
{
    jpeg_decompress_struct &c = d.cinfo;
    int nbands;
    if (c.num_components == 1 && c.jpeg_color_space == JCS_GRAYSCALE) {
        nbands = 1;
        c.out_color_space = JCS_GRAYSCALE;
    } else if (c.num_components == 3 && (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB)) {
        nbands = 3;
        c.out_color_space = JCS_RGB;
    } else {
        console::err(format(msg::kJpegColourSpace, c.num_components));
        return 0;
    }
    std::memset(&def, 0, sizeof def);
    def.imgid = IMG_JPEG;
    def.mapid = MAPID_GRID;
    def.pixel = PIXEL_BYTE;
    def.bits = 8;
    def.nbands = nbands;
    def.rows = int(c.image_height);
    def.columns = int(c.image_width);
    def.block = def.columns;
    def.background = -1;
    def.dx = def.dy = 1.0;
    def.zscale = 1.0;
    def.dataFd = -1;
    for (int i = 0; i < 256; i++)
        def.palette[i][0] = def.palette[i][1] = def.palette[i][2] = std::uint8_t(i);
    // The first comment that parses as a georeferencing line wins; later ones are ignored.
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_COM &&
            parseGeorefLine(std::string_view(reinterpret_cast<const char *>(m->data), m->data_length), def))
            break;
    return nbands;
}

// Destination over a ByteSink that writes to a file.
struct SinkDestination {
    jpeg_destination_mgr pub;
    ByteSink *sink;
    JOCTET buffer[1 << 16];
};

extern "C" void jpegInitDestination(j_compress_ptr c)
{
    auto *d = reinterpret_cast<SinkDestination *>(c->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

// The library calls this only with the buffer full, so the whole 64 KiB goes to the sink.
extern "C" boolean jpegEmptyOutput(j_compress_ptr c)
{
    auto *d = reinterpret_cast<SinkDestination *>(c->dest);
    d->sink->put(d->buffer, sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

// At the end only the filled part of the buffer is written.
extern "C" void jpegTermDestination(j_compress_ptr c)
{
    auto *d = reinterpret_cast<SinkDestination *>(c->dest);
    d->sink->put(d->buffer, sizeof d->buffer - d->pub.free_in_buffer);
}

struct Compress {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    SinkDestination dest;
    unsigned char *memory = nullptr;  // jpeg_mem_dest's buffer
    unsigned long memorySize = 0;
    ~Compress()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(memory);
    }
};

// Rows to encode: row(ctx, line) gives the interleaved samples of a line.
struct RowSource {
    const JSAMPLE *(*row)(void *ctx, JDIMENSION line);
    void *ctx;
};

// The order follows the library's needs. in_color_space is set before jpeg_set_defaults, which
// depends on it, and the comment marker is written after jpeg_start_compress but before the first
// scanline. Quality is forced to baseline tables. Rows are fetched one at a time through source.
bool guardedEncode(Compress *c, ByteSink *sink, int width, int height, int components, int quality,
                   const char *comment, unsigned commentLength, RowSource *source)
{
    c->cinfo.err = &c->err.pub;
    if (setjmp(c->err.jump))
        return false;
    jpeg_create_compress(&c->cinfo);
    if (sink) {
        c->dest.pub.init_destination = jpegInitDestination;
        c->dest.pub.empty_output_buffer = jpegEmptyOutput;
        c->dest.pub.term_destination = jpegTermDestination;
        c->dest.sink = sink;
        c->cinfo.dest = &c->dest.pub;
    } else {
        jpeg_mem_dest(&c->cinfo, &c->memory, &c->memorySize);
    }
    c->cinfo.image_width = JDIMENSION(width);
    c->cinfo.image_height = JDIMENSION(height);
    c->cinfo.input_components = components;
    c->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c->cinfo);
    jpeg_set_quality(&c->cinfo, quality, TRUE);
    jpeg_start_compress(&c->cinfo, TRUE);
    jpeg_write_marker(&c->cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment), commentLength);
    while (c->cinfo.next_scanline < c->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source->row(source->ctx, c->cinfo.next_scanline));
        jpeg_write_scanlines(&c->cinfo, &row, 1);
    }
    jpeg_finish_compress(&c->cinfo);
    return true;
}

// The band rows of every line, interleaved for the encoder.
struct EncodeRows {
    int components = 1;
    int columns = 0;
    std::function<const std::uint8_t *(int line, int band)> band;
    std::vector<std::uint8_t> buffer;
};

// One component is passed straight through from the band. Three are interleaved into the shared
// buffer, so for two columns the line is R0 G0 B0 R1 G1 B1. The pointer holds until the next row
// is asked for.
extern "C" const JSAMPLE *encodeRow(void *ctx, JDIMENSION line)
{
    auto *e = static_cast<EncodeRows *>(ctx);
    if (e->components == 1)
        return e->band(int(line), 0);
    std::uint8_t *out = e->buffer.data();
    for (int c = 0; c < 3; c++) {
        const std::uint8_t *in = e->band(int(line), c);
        for (int x = 0; x < e->columns; x++)
            out[3 * x + c] = in[x];
    }
    return out;
}

// Encodes rows as a JPEG into the sink (a file), or into bytes when sink is
// null.
bool encodeJpeg(const IMAGEDEF &d, EncodeRows &rows, int quality, ByteSink *sink, std::vector<std::uint8_t> *bytes)
{
    if (d.columns > JPEG_MAX_DIMENSION || d.rows > JPEG_MAX_DIMENSION)
        return false;
    if (rows.components == 3)
        rows.buffer.resize(std::size_t(d.columns) * 3);
    rows.columns = d.columns;
    std::string comment = georefLine(d);
    auto c = std::make_unique<Compress>();
    std::memset(&c->cinfo, 0, sizeof c->cinfo);
    initErrors(c->err);
    RowSource source{encodeRow, &rows};
    if (!guardedEncode(c.get(), sink, d.columns, d.rows, rows.components, quality, comment.data(),
                       unsigned(comment.size()), &source)) {
        console::err(format(msg::kJpegEncode, c->err.message));
        return false;
    }
    if (bytes)
        bytes->assign(c->memory, c->memory + c->memorySize);
    return true;
}

// A decompression running down an image's lines.
class JpegStream {
public:
    // Starts at the first line; false (reported) when the file no longer
    // holds the image that was opened or cannot be decoded.
    bool start(RAMIMG *img)
    {
        // Drops any earlier decompression first. An image with a file descriptor is read from
        // offset 0 of that file, and any other image from its encoded bytes. The header must still
        // give the bands, rows and columns the image was opened with.
        stop();
        const IMAGEDEF &def = img->def;
        d_ = std::make_unique<Decompress>();
        std::memset(&d_->cinfo, 0, sizeof d_->cinfo);
        initErrors(d_->err);
        if (img->fd >= 0)
            file_ = std::make_unique<ByteSource>(img->fd, 0);
        const std::vector<std::uint8_t> &bytes = img->state->encoded;
        IMAGEDEF now;
        bool ok = guardedReadHeader(d_.get(), file_.get(), bytes.data(), bytes.size()) &&
                  describe(*d_, now) == def.nbands && now.rows == def.rows && now.columns == def.columns &&
                  guardedStart(d_.get());
        if (!ok) {
            console::err(format(msg::kJpegDecode, d_->err.message));
            stop();
            return false;
        }
        nbands_ = def.nbands;
        columns_ = def.columns;
        buffer_.resize(std::size_t(columns_) * std::size_t(nbands_) * kBatchRows);
        return true;
    }
    void stop()
    {
        d_.reset();
        file_.reset();
    }
    bool running() const { return d_ != nullptr; }
    // output_scanline is the line the decompressor will hand out next; 0 when not running.
    int next() const { return d_ ? int(d_->cinfo.output_scanline) : 0; }

    // Decodes lines first ... first + count - 1, skipping those before,
    // into row(line, band) (null: decoded and dropped). The lines decoded;
    // fewer after an error, which is reported and stops the stream.
    template <class RowFn>
    int read(int first, int count, RowFn row)
    {
        // A JPEG is decoded only forward. Lines ahead are skipped with jpeg_skip_scanlines, but
        // when the stream is already past first, nothing is decoded and 0 is returned.
        if (!d_)
            return 0;
        if (next() < first && !guardedSkip(d_.get(), JDIMENSION(first - next()))) {
            fail();
            return 0;
        }
        int done = 0;
        JSAMPROW rows[kBatchRows];
        // One band decodes straight into the caller's row when row gives one, else into buffer_ to
        // be dropped. Three bands decode interleaved into buffer_ and are split below. A batch
        // that yields no lines stops the loop so it cannot spin.
        while (done < count && next() == first + done) {
            const int n = std::min(kBatchRows, count - done);
            for (int i = 0; i < n; i++) {
                std::uint8_t *direct = nbands_ == 1 ? row(first + done + i, 0) : nullptr;
                rows[i] = direct ? direct : buffer_.data() + std::size_t(i) * std::size_t(columns_) * std::size_t(nbands_);
            }
            JDIMENSION got = 0;
            if (!guardedRead(d_.get(), rows, JDIMENSION(n), &got)) {
                fail();
                break;
            }
            if (nbands_ == 3)
                for (int i = 0; i < int(got); i++)
                    for (int b = 0; b < 3; b++)
                        if (std::uint8_t *out = row(first + done + i, b))
                            for (int x = 0; x < columns_; x++)
                                out[x] = rows[i][3 * x + b];
            done += int(got);
            if (got == 0)
                break;
        }
        // The first warning is reported only once for the life of this stream, even across
        // restarts.
        if (d_ && d_->err.warning[0] && !warned_) {
            warned_ = true;
            console::err(format(msg::kJpegWarning, d_->err.warning));
        }
        return done;
    }

private:
    void fail()
    {
        console::err(format(msg::kJpegDecode, d_->err.message));
        stop();
    }

    std::unique_ptr<Decompress> d_;
    std::unique_ptr<ByteSource> file_;
    int nbands_ = 1, columns_ = 0;
    std::vector<std::uint8_t> buffer_;  // interleaved or dropped rows
    bool warned_ = false;
};

class JpegReader : public RewrittenReader {
public:
    explicit JpegReader(int openedBlock) : openedBlock_(openedBlock) {}

    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override
    {
        try {
            LineWindow w = claimLines(img, line, band, dest, line, linesAhead(img, line));
            // Before reading, the stream is restarted whenever it is not running or has passed
            // line. If that restart fails, brokenFrom_ becomes 0 and every line reads as zeros.
            int got = 0;
            // After a decoding error the lines from there on read as zeros
            // (it was reported once).
            if (line < brokenFrom_ && (!live_.running() || live_.next() > line) && !live_.start(img))
                brokenFrom_ = 0;
            if (line < brokenFrom_) {
                // Not again up to where it broke (told once).
                const int want = std::min(w.count, brokenFrom_ - line);
                got = live_.read(line, want, [&](int l, int b) { return w.at(l, b); });
                if (got < want)
                    brokenFrom_ = line + got;
            }
            for (int l = line + got; l < line + w.count; l++)
                for (int b = 0; b < img->def.nbands; b++)
                    if (std::uint8_t *row = w.at(l, b))
                        std::memset(row, 0, std::size_t(img->lineBytes));
            restoreChanges(w);
            return true;
        } catch (const std::bad_alloc &) {
            console::err(msg::kJpegMalloc);
            live_.stop();
            return false;
        }
    }
    bool saveWhole(RAMIMG *img) override;

private:
    // A block of 1..100 counts as a quality only when it differs from the block at opening, which
    // describe set to the width. So a 640-wide image with block 75 is written at 75, while one
    // still at 640 is written at 90. On a 50-wide image, a block of 50 is never taken as a
    // quality.
    int quality(const IMAGEDEF &d) const
    {
        return d.block >= 1 && d.block <= 100 && d.block != openedBlock_ ? d.block : kDefaultQuality;
    }

    int openedBlock_;
    JpegStream live_;
    int brokenFrom_ = INT_MAX;
};

// Only byte images of one or three bands are written. A file image also needs its state to be
// writable.
bool JpegReader::saveWhole(RAMIMG *img)
{
    const IMAGEDEF &d = img->def;
    if (d.pixel != PIXEL_BYTE || (d.nbands != 1 && d.nbands != 3))
        return false;
    if (img->fd >= 0 && !img->state->writable)
        return false;
    try {
        // Lines as they are now: changed, in the cache, else from the file.
        JpegStream original;
        bool haveOriginal = original.start(img);
        // scratch holds all bands of one line. The encoder asks for bands 0, 1 and 2 of a line in
        // turn, so each line is decoded once, on the first band the cache lacks.
        std::vector<std::uint8_t> scratch(std::size_t(img->lineBytes) * std::size_t(d.nbands));
        int scratchLine = -1;
        EncodeRows rows;
        rows.components = d.nbands;
        rows.band = [&](int line, int band) -> const std::uint8_t * {
            if (const std::uint8_t *p = currentLine(img, line, band))
                return p;
            std::uint8_t *out = scratch.data() + std::size_t(band) * std::size_t(img->lineBytes);
            if (scratchLine != line) {
                scratchLine = line;
                // Lines run in order as the encoder asks for them, so the second stream only moves
                // forward, skipping lines the cache supplied. Once it fails or comes up short, it
                // is no longer used, and the lines read as zeros.
                int got = haveOriginal ? original.read(line, 1, [&](int, int b) {
                    return scratch.data() + std::size_t(b) * std::size_t(img->lineBytes);
                })
                                       : 0;
                if (got < 1)
                    std::fill(scratch.begin(), scratch.end(), 0);
                haveOriginal = haveOriginal && got == 1;
            }
            return out;
        };
        bool ok;
        // A memory image gets its encoded bytes replaced. A file image is written to a new file,
        // which is then committed over the open descriptor.
        if (img->fd < 0) {
            std::vector<std::uint8_t> bytes;
            ok = encodeJpeg(d, rows, quality(d), nullptr, &bytes);
            if (ok)
                img->state->encoded = std::move(bytes);
        } else {
            NewFile file(d.file);
            if (!file)
                return false;
            ByteSink sink(file.fd());
            ok = encodeJpeg(d, rows, quality(d), &sink, nullptr) && sink.finish() && file.commit(img->fd);
        }
        if (ok) {
            // The file now holds the image as it is.
            live_.stop();
            brokenFrom_ = INT_MAX;
            dropChanges();
        }
        return ok;
    } catch (const std::bad_alloc &) {
        console::err(msg::kJpegMalloc);
        return false;
    }
}

// Returns IMG_JPEG with def and a reader on success, and -1 after reporting a file that is not a
// JPEG, has an unsupported layout, or claims more pixels than its size makes plausible.
int probeBytes(ByteSource *file, const std::uint8_t *mem, std::size_t size, std::int64_t encodedSize,
               IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    try {
        auto d = std::make_unique<Decompress>();
        std::memset(&d->cinfo, 0, sizeof d->cinfo);
        initErrors(d->err);
        if (!guardedReadHeader(d.get(), file, mem, size)) {
            console::err(msg::kJpegNotJpeg);
            return -1;
        }
        IMAGEDEF out;
        if (describe(*d, out) == 0)
            return -1;
        if (!plausibleDecodedSize(std::int64_t(out.rows) * out.columns * out.nbands, encodedSize, kMaxRatio)) {
            console::err(format(msg::kJpegTooLarge, out.columns, out.rows));
            return -1;
        }
        reader.reset(new JpegReader(out.block));
        def = out;
        return IMG_JPEG;
    } catch (const std::bad_alloc &) {
        console::err(msg::kJpegMalloc);
        return -1;
    }
}

bool startsLikeJpeg(const std::uint8_t *b, std::size_t n)
{
    // Checks for the start-of-image marker followed by the 0xFF that opens the next marker.
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

}  // namespace

// Returns 0, with no report, when the first three bytes do not look like a JPEG.
int probeJpeg(int fd, const std::string &, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    std::uint8_t head[3];
    if (readSome(fd, head, 3, 0) != 3 || !startsLikeJpeg(head, 3))
        return 0;
    ByteSource src(fd, 0);
    return probeBytes(&src, nullptr, 0, src.size(), def, reader);
}

int probeEncodedJpeg(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    if (!startsLikeJpeg(bytes.data(), bytes.size()))
        return 0;
    return probeBytes(nullptr, bytes.data(), bytes.size(), std::int64_t(bytes.size()), def, reader);
}

// Writes an image whose every line, in every band, is the background value (0 when it is
// negative). Three or more bands give a colour file and fewer give a grey one. Here any block of
// 1..100 is the quality.
bool createJpegFile(const IMAGEDEF &def)
{
    try {
        EncodeRows rows;
        rows.components = def.nbands >= 3 ? 3 : 1;
        std::vector<std::uint8_t> line(std::size_t(def.columns),
                                       std::uint8_t(def.background < 0 ? 0 : def.background));
        rows.band = [&](int, int) -> const std::uint8_t * { return line.data(); };
        IMAGEDEF d = def;
        d.nbands = rows.components;
        const int quality = def.block >= 1 && def.block <= 100 ? def.block : kDefaultQuality;
        NewFile file(def.file);
        if (!file)
            return false;
        ByteSink sink(file.fd());
        return encodeJpeg(d, rows, quality, &sink, nullptr) && sink.finish() && file.commit();
    } catch (const std::bad_alloc &) {
        console::err(msg::kJpegMalloc);
        return false;
    }
}

}  // namespace quib::ramimg
