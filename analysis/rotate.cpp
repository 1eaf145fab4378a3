// rimage rotate: a quarter turn to the left or right, or a mirror image
// left-right, top-bottom or both. Mirrors go line by line.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "analysis/rotate.h"

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "analysis/transport.h"
#include "console/console.h"
#include "frame/text.h"
#include "rimage/messages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quib::analysis {

using namespace program;

namespace {

enum class Direction { Left, Right, XFlip, YFlip, XYFlip };

// Input rows read and turned together.
constexpr int kTileRows = 16;
// Rows of the tile and the turned lines are padded by a cache line, so
// that rows a power of two apart do not compete for the same cache sets.
template <class T>
constexpr std::size_t kPad = 64 / sizeof(T);

struct Extent {
    int rows, columns, bands;
};

// What fits the output: a turned image trades rows for columns.
Extent fitting(const IMAGEDEF &in, const IMAGEDEF &out, bool turn)
{
    return {std::min(in.rows, turn ? out.columns : out.rows), std::min(in.columns, turn ? out.rows : out.columns),
            std::min(in.nbands, out.nbands)};
}

long long stripColumns(const Extent &e, std::size_t sampleSize, long long stripBytes)
{
    const long long column = (long long)e.rows * e.bands * (long long)sampleSize;
    return std::max(1LL, std::min<long long>(stripBytes / std::max(column, 1LL), e.columns));
}

#if defined(__SSE2__)
// out[j] byte i = in[i] byte j: four rounds of interleaving, of bytes,
// pairs, quads and octets, each taking two registers to two.
void transpose16(const __m128i in[16], __m128i out[16])
{
    __m128i b[16], c[16], d[16];
    for (int p = 0; p < 8; p++) {  // b[8h + p]: columns 8h ... 8h + 7 of rows 2p, 2p + 1
        b[p] = _mm_unpacklo_epi8(in[2 * p], in[2 * p + 1]);
        b[8 + p] = _mm_unpackhi_epi8(in[2 * p], in[2 * p + 1]);
    }
    for (int h = 0; h < 2; h++)  // c[4g + q]: columns 4g ... 4g + 3 of rows 4q ... 4q + 3
        for (int q = 0; q < 4; q++) {
            c[8 * h + q] = _mm_unpacklo_epi16(b[8 * h + 2 * q], b[8 * h + 2 * q + 1]);
            c[8 * h + 4 + q] = _mm_unpackhi_epi16(b[8 * h + 2 * q], b[8 * h + 2 * q + 1]);
        }
    for (int g = 0; g < 4; g++)  // d[2e + u]: columns 2e, 2e + 1 of rows 8u ... 8u + 7
        for (int u = 0; u < 2; u++) {
            d[4 * g + u] = _mm_unpacklo_epi32(c[4 * g + 2 * u], c[4 * g + 2 * u + 1]);
            d[4 * g + 2 + u] = _mm_unpackhi_epi32(c[4 * g + 2 * u], c[4 * g + 2 * u + 1]);
        }
    for (int e = 0; e < 8; e++) {
        out[2 * e] = _mm_unpacklo_epi64(d[2 * e], d[2 * e + 1]);
        out[2 * e + 1] = _mm_unpackhi_epi64(d[2 * e], d[2 * e + 1]);
    }
}
#endif

template <class T>
class Turner {
public:
    Turner(RAMIMG *in, RAMIMG *out, const Extent &e, bool right, long long stripBytes)
        : in_(in), out_(out), e_(e), right_(right), width_(int(stripColumns(e, sizeof(T), stripBytes))),
          tileStride_(std::size_t(width_) + kPad<T>), lineStride_(std::size_t(e.rows) + kPad<T>),
          tile_(std::size_t(kTileRows) * tileStride_),
          lines_(std::size_t(width_) * std::size_t(e.bands) * lineStride_)
    {
    }

    // False when the user stopped the turn.
    bool run(const std::string &name)
    {
        MeterSteps meter("rotate");
        int done = 0;
        while (done < e_.columns) {
            if (aborted(name))
                return false;
            const int n = std::min(width_, e_.columns - done);
            // RIGHT takes strips from the left edge, LEFT from the right.
            const int x0 = right_ ? done : e_.columns - done - n;
            turnStrip(x0, n);
            done += n;
            meter.line(done - 1, e_.columns);
        }
        meter.done();
        return true;
    }

private:
    // The turned line of strip column j in band b.
    T *line(int j, int b) { return lines_.data() + (std::size_t(j) * std::size_t(e_.bands) + std::size_t(b)) * lineStride_; }

    // Input (row y, column x) goes to output (row x, column rows - 1 - y)
    // for RIGHT and to (row columns - 1 - x, column y) for LEFT. The strip
    // is held already turned: its input rows are read a tile of rows at a
    // time and each tile turned into the lines, so that both the tile and
    // the lines are walked in order.
    void turnStrip(int x0, int n)
    {
        const int rows = e_.rows, bands = e_.bands;
        const std::size_t lineStep = std::size_t(bands) * lineStride_;
        for (int b = 0; b < bands; b++)
            for (int r0 = 0; r0 < rows; r0 += kTileRows) {
                const int r1 = std::min(rows, r0 + kTileRows);
                for (int r = r0; r < r1; r++)
                    readSpan(in_, r, x0, n, b, tile_.data() + std::size_t(r - r0) * tileStride_, false);
                int j = 0;
                if (r1 - r0 == kTileRows)
                    for (; j + kTileRows <= n; j += kTileRows)
                        if (!turnTile(tile_.data() + j, line(j, b), lineStep, r0))
                            break;
                for (; j < n; j++) {
                    T *dst = line(j, b);
                    const T *src = tile_.data() + j;
                    for (int r = r0; r < r1; r++, src += tileStride_)
                        dst[right_ ? rows - 1 - r : r] = *src;
                }
            }
        // The lines in the order of the output rows they make.
        for (int q = 0; q < n; q++) {
            const int j = right_ ? q : n - 1 - q;
            const int x = x0 + j;
            for (int b = 0; b < bands; b++)
                storeSpan(out_, right_ ? x : e_.columns - x - 1, 0, rows, b, line(j, b));
        }
    }

    // A square tile of kTileRows rows of the tile buffer from src into as
    // many turned lines from dst, lineStep apart; false where no vector
    // form exists.
    bool turnTile(const T *src, T *dst, std::size_t lineStep, int r0)
    {
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            // Rows fed bottom-up for RIGHT come out reversed, as its lines
            // want them.
            __m128i rowsIn[16];
            for (int i = 0; i < 16; i++)
                rowsIn[i] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i *>(src + tileStride_ * std::size_t(right_ ? 15 - i : i)));
            __m128i out[16];
            transpose16(rowsIn, out);
            const std::size_t at = std::size_t(right_ ? e_.rows - 16 - r0 : r0);
            for (int j = 0; j < 16; j++)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + std::size_t(j) * lineStep + at), out[j]);
            return true;
        }
#endif
        (void)src, (void)dst, (void)lineStep, (void)r0;
        return false;
    }

    RAMIMG *in_, *out_;
    Extent e_;
    bool right_;
    int width_;
    std::size_t tileStride_, lineStride_;
    std::vector<T> tile_, lines_;
};

template <class T>
bool flip(RAMIMG *in, RAMIMG *out, const Extent &e, Direction dir, const std::string &name)
{
    std::vector<T> line(std::size_t(e.columns));
    MeterSteps meter("rotate");
    for (int k = 0; k < e.rows; k++) {
        if (aborted(name))
            return false;
        const int source = dir == Direction::XFlip ? k : e.rows - 1 - k;
        for (int b = 0; b < e.bands; b++) {
            readSpan(in, source, 0, e.columns, b, line.data(), false);
            if (dir != Direction::YFlip)
                std::reverse(line.begin(), line.end());
            storeSpan(out, k, 0, e.columns, b, line.data());
        }
        meter.line(k, e.rows);
    }
    meter.done();
    return true;
}

}  // namespace

bool quarterTurn(RAMIMG *in, RAMIMG *out, bool right, const std::string &name, long long stripBytes)
{
    const Extent e = fitting(in->def, out->def, true);
    return withTransport(in, [&](auto tag) {
        return Turner<typename decltype(tag)::type>(in, out, e, right, stripBytes).run(name);
    });
}

Outcome runRotate(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-dir", "-in", "-out"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    Direction dir = Direction::Left;
    if (const char *w = opt.get("-dir")) {
        const int k = keywordIndex(w, {"LEFT", "RIGHT", "XFLIP", "YFLIP", "XYFLIP"}, true);
        if (k < 0) {
            console::err(msg::kUnknownDirection);
            return Failed;
        }
        dir = Direction(k);
    }
    const bool turn = dir == Direction::Left || dir == Direction::Right;
    if (!requireOptions(opt, {{"-in", msg::kRotateInputMissing}}))
        return Failed;
    ImageHandle in = openReported(opt.get("-in"));
    if (!in || !requireOptions(opt, {{"-out", msg::kRotateOutputMissing}}))
        return Failed;
    const char *outName = opt.get("-out");
    const IMAGEDEF &id = in->def;
    OutputImage out;
    if (!out.open(outName)) {
        IMAGEDEF od = outputDescription(id, outName, id.imgid, id.pixel);
        if (turn)
            std::swap(od.rows, od.columns);
        if (!out.create(od)) {
            console::err(format(msg::kCreate, outName));
            return Failed;
        }
    }
    const Extent e = fitting(id, out->def, turn);
    bool finished = false;
    try {
        if (turn)
            finished = quarterTurn(in.get(), out.get(), dir == Direction::Right, name);
        else
            finished = withTransport(in.get(), [&](auto tag) {
                return flip<typename decltype(tag)::type>(in.get(), out.get(), e, dir, name);
            });
    } catch (const std::bad_alloc &) {
        const std::size_t sample = id.bits > 8 ? sizeof(float) : 1;
        const long long bytes = turn ? stripColumns(e, sample, kTurnStripBytes) * e.rows * e.bands * (long long)sample
                                     : (long long)e.columns * (long long)sample;
        console::err(format(msg::kRotateNoMemory, bytes));
        return Failed;
    }
    if (!finished)
        return Failed;
    out.keep();
    return Succeeded;
}

}  // namespace quib::analysis
