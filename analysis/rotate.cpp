// rimage rotate: a quarter turn to the left or right, or a mirror image
// left-right, top-bottom or both. Mirrors go line by line.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "analysis/rotate.h"

#include "analysis/messages.h"
#include "analysis/programs.h"
#include "analysis/transport.h"
#include "console/console.h"
#include "frame/text.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

enum class Direction { Left, Right, XFlip, YFlip, XYFlip };

// Strip columns turned together, and input rows per tile of the turn: a
// tile's rows stay in the first-level cache while its columns become
// short runs of output lines.
constexpr int kBlock = 64;
constexpr int kTileRows = 16;
// Rows of the strip and of the turned lines are padded by a cache line, so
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

template <class T>
class Turner {
public:
    Turner(RAMIMG *in, RAMIMG *out, const Extent &e, bool right, long long stripBytes)
        : in_(in), out_(out), e_(e), right_(right), width_(int(stripColumns(e, sizeof(T), stripBytes))),
          stripStride_(std::size_t(width_) + kPad<T>), lineStride_(std::size_t(e.rows) + kPad<T>),
          strip_(stripStride_ * std::size_t(e.rows) * std::size_t(e.bands)), lines_(std::size_t(kBlock) * lineStride_)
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
    // Input (row y, column x) goes to output (row x, column rows - 1 - y)
    // for RIGHT and to (row columns - 1 - x, column y) for LEFT.
    void turnStrip(int x0, int n)
    {
        const int rows = e_.rows, bands = e_.bands;
        for (int r = 0; r < rows; r++)
            for (int b = 0; b < bands; b++)
                readSpan(in_, r, x0, n, b, strip_.data() + (std::size_t(r) * bands + b) * stripStride_, false);
        // Blocks in the order of the output rows they make.
        const int blocks = (n + kBlock - 1) / kBlock;
        for (int k = 0; k < blocks; k++) {
            const int j0 = right_ ? k * kBlock : std::max(n - (k + 1) * kBlock, 0);
            const int m = right_ ? std::min(kBlock, n - j0) : n - k * kBlock - j0;
            for (int b = 0; b < bands; b++) {
                for (int r0 = 0; r0 < rows; r0 += kTileRows) {
                    const int r1 = std::min(rows, r0 + kTileRows);
                    const T *src = strip_.data() + (std::size_t(r0) * bands + b) * stripStride_ + j0;
                    const std::size_t step = std::size_t(bands) * stripStride_;
                    for (int jj = 0; jj < m; jj++) {
                        T *dst = lines_.data() + std::size_t(jj) * lineStride_;
                        const T *s = src + jj;
                        if (right_)
                            for (int r = r0; r < r1; r++, s += step)
                                dst[rows - 1 - r] = *s;
                        else
                            for (int r = r0; r < r1; r++, s += step)
                                dst[r] = *s;
                    }
                }
                for (int q = 0; q < m; q++) {
                    const int jj = right_ ? q : m - 1 - q;
                    const int x = x0 + j0 + jj;
                    const int line = right_ ? x : e_.columns - x - 1;
                    storeSpan(out_, line, 0, rows, b, lines_.data() + std::size_t(jj) * lineStride_);
                }
            }
        }
    }

    RAMIMG *in_, *out_;
    Extent e_;
    bool right_;
    int width_;
    std::size_t stripStride_, lineStride_;
    std::vector<T> strip_, lines_;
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
