// JPEG through libjpeg: grey images as one band, colour as three, decoded
// as a whole straight into the cache rows, and written back at a quality
// of 90 (or the one asked for through the block field).
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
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
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
};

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

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

extern "C" void jpegInitSource(j_decompress_ptr) {}
extern "C" void jpegTermSource(j_decompress_ptr) {}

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

// Where decoded rows go: rows(ctx, first, count, out) names count rows
// starting at first; done(ctx, first, count) is told when they are full.
struct RowTarget {
    void (*rows)(void *ctx, JDIMENSION first, int count, JSAMPROW *out);
    void (*done)(void *ctx, JDIMENSION first, int count);
    void *ctx;
};

// Creates the decompressor over a file source or over memory and reads
// the header.
bool guardedReadHeader(Decompress *d, ByteSource *file, const std::uint8_t *mem, std::size_t size)
{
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
    jpeg_save_markers(&d->cinfo, JPEG_COM, 0xFFFF);
    return jpeg_read_header(&d->cinfo, TRUE) == JPEG_HEADER_OK;
}

bool guardedDecode(Decompress *d, RowTarget *target)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_start_decompress(&d->cinfo);
    JSAMPROW rows[kBatchRows];
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JDIMENSION first = d->cinfo.output_scanline;
        int count = int(std::min<JDIMENSION>(kBatchRows, d->cinfo.output_height - first));
        target->rows(target->ctx, first, count, rows);
        JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, JDIMENSION(count));
        target->done(target->ctx, first, int(got));
    }
    jpeg_finish_decompress(&d->cinfo);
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

extern "C" boolean jpegEmptyOutput(j_compress_ptr c)
{
    auto *d = reinterpret_cast<SinkDestination *>(c->dest);
    d->sink->put(d->buffer, sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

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

// Band rows of an image (or one row for every line) interleaved for the
// encoder, or lines already interleaved from a source.
struct EncodeRows {
    std::vector<const std::uint8_t *> rows;  // line x components
    int components;
    int columns;
    bool constant;  // every line is rows[0..components)
    std::vector<std::uint8_t> buffer;
    std::function<const std::uint8_t *(int)> source;
};

extern "C" const JSAMPLE *encodeRow(void *ctx, JDIMENSION line)
{
    auto *e = static_cast<EncodeRows *>(ctx);
    if (e->source)
        return e->source(int(line));
    std::size_t at = e->constant ? 0 : std::size_t(line) * std::size_t(e->components);
    if (e->components == 1)
        return e->rows[at];
    std::uint8_t *out = e->buffer.data();
    const std::uint8_t *r = e->rows[at], *g = e->rows[at + 1], *b = e->rows[at + 2];
    for (int x = 0; x < e->columns; x++) {
        out[3 * x] = r[x];
        out[3 * x + 1] = g[x];
        out[3 * x + 2] = b[x];
    }
    return out;
}

// Encodes rows as a JPEG into the sink (a file), or into bytes when sink is
// null.
bool encodeJpeg(const IMAGEDEF &d, EncodeRows &rows, int quality, ByteSink *sink, std::vector<std::uint8_t> *bytes)
{
    if (d.columns > JPEG_MAX_DIMENSION || d.rows > JPEG_MAX_DIMENSION)
        return false;
    if (rows.components == 3 && !rows.source)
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

class JpegReader : public FormatReader {
public:
    explicit JpegReader(int openedBlock) : openedBlock_(openedBlock) {}
    bool decodesWhole() const override { return true; }
    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override
    {
        try {
            decode(img, line, band, dest);
            return true;
        } catch (const std::bad_alloc &) {
            console::err(msg::kJpegMalloc);
            return false;
        }
    }
    bool saveWhole(RAMIMG *img) override;

private:
    void decode(RAMIMG *img, int line, int band, std::uint8_t *dest);
    int quality(const IMAGEDEF &d) const
    {
        return d.block >= 1 && d.block <= 100 && d.block != openedBlock_ ? d.block : kDefaultQuality;
    }

    int openedBlock_;
    bool decoded_ = false;
};

struct DecodeTarget {
    DecodeRows *rows;
    int nbands;
    int columns;
    int rowsDone = 0;
    std::vector<std::uint8_t> buffer;  // interleaved colour rows
};

extern "C" void decodeRowsFor(void *ctx, JDIMENSION first, int count, JSAMPROW *out)
{
    auto *t = static_cast<DecodeTarget *>(ctx);
    for (int i = 0; i < count; i++)
        out[i] = t->nbands == 1 ? t->rows->row(int(first) + i, 0)
                                : t->buffer.data() + std::size_t(i) * std::size_t(t->columns) * 3;
}

extern "C" void decodeRowsDone(void *ctx, JDIMENSION first, int count)
{
    auto *t = static_cast<DecodeTarget *>(ctx);
    if (t->nbands == 3) {
        for (int i = 0; i < count; i++) {
            const std::uint8_t *in = t->buffer.data() + std::size_t(i) * std::size_t(t->columns) * 3;
            std::uint8_t *r = t->rows->row(int(first) + i, 0), *g = t->rows->row(int(first) + i, 1),
                         *b = t->rows->row(int(first) + i, 2);
            for (int x = 0; x < t->columns; x++) {
                r[x] = in[3 * x];
                g[x] = in[3 * x + 1];
                b[x] = in[3 * x + 2];
            }
        }
    }
    t->rowsDone = int(first) + count;
}

void JpegReader::decode(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    const IMAGEDEF &def = img->def;
    DecodeRows rows(img, line, band, dest);
    decoded_ = true;
    auto d = std::make_unique<Decompress>();
    std::memset(&d->cinfo, 0, sizeof d->cinfo);
    initErrors(d->err);
    std::unique_ptr<ByteSource> file;
    if (img->fd >= 0)
        file = std::make_unique<ByteSource>(img->fd, 0);
    const std::vector<std::uint8_t> &bytes = img->state->encoded;
    DecodeTarget target{&rows, def.nbands, def.columns};
    bool ok = guardedReadHeader(d.get(), file.get(), bytes.data(), bytes.size());
    IMAGEDEF now;
    // The file must still be the image that was opened.
    ok = ok && describe(*d, now) == def.nbands && now.rows == def.rows && now.columns == def.columns;
    if (ok) {
        d->cinfo.dct_method = JDCT_ISLOW;
        if (def.nbands == 3)
            target.buffer.resize(std::size_t(def.columns) * 3 * kBatchRows);
        RowTarget rt{decodeRowsFor, decodeRowsDone, &target};
        ok = guardedDecode(d.get(), &rt);
    }
    if (!ok)
        console::err(format(msg::kJpegDecode, d->err.message));
    else if (d->err.warning[0])
        console::err(format(msg::kJpegWarning, d->err.warning));
    // Lines the decoder never reached read as zeros.
    for (int l = target.rowsDone; l < def.rows; l++)
        for (int b = 0; b < def.nbands; b++)
            std::memset(rows.row(l, b), 0, std::size_t(img->lineBytes));
}

bool JpegReader::saveWhole(RAMIMG *img)
{
    const IMAGEDEF &d = img->def;
    if (d.pixel != PIXEL_BYTE || (d.nbands != 1 && d.nbands != 3))
        return false;
    if (img->fd >= 0 && !img->state->writable)
        return false;
    try {
        if (!decoded_)
            decode(img, -1, 0, nullptr);
        EncodeRows rows;
        rows.components = d.nbands;
        rows.constant = false;
        for (int l = 0; l < d.rows; l++)
            for (int b = 0; b < d.nbands; b++)
                rows.rows.push_back(getLine(img, l, b, true));
        if (img->fd < 0) {
            std::vector<std::uint8_t> bytes;
            if (!encodeJpeg(d, rows, quality(d), nullptr, &bytes))
                return false;
            img->state->encoded = std::move(bytes);
            return true;
        }
        NewFile file(d.file);
        if (!file)
            return false;
        ByteSink sink(file.fd());
        return encodeJpeg(d, rows, quality(d), &sink, nullptr) && sink.finish() && file.commit(img->fd);
    } catch (const std::bad_alloc &) {
        console::err(msg::kJpegMalloc);
        return false;
    }
}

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
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

}  // namespace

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

bool createJpegFile(const IMAGEDEF &def)
{
    try {
        EncodeRows rows;
        rows.components = def.nbands >= 3 ? 3 : 1;
        rows.constant = true;
        std::vector<std::uint8_t> line(std::size_t(def.columns),
                                       std::uint8_t(def.background < 0 ? 0 : def.background));
        for (int b = 0; b < rows.components; b++)
            rows.rows.push_back(line.data());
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

bool writeJpegPicture(ByteSink &out, const IMAGEDEF &def, int quality,
                      const std::function<const std::uint8_t *(int)> &row)
{
    EncodeRows rows;
    rows.components = def.nbands == 3 ? 3 : 1;
    rows.constant = false;
    rows.source = row;
    return encodeJpeg(def, rows, quality, &out, nullptr);
}

}  // namespace quib::ramimg
