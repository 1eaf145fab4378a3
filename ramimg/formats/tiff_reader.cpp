// The TIFF reader: uncompressed strips are read straight into the cache
// rows (neighbouring strips with one call); other units (compressed data,
// tiles) are decoded once and every line they hold goes to the cache.
// Orientations other than top-left are turned on the way.
#include "ramimg/formats/tiff.h"

#include <sys/uio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/tiff_codec.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/layout.h"
#include "ramimg/sample.h"
#include "ramimg/workers.h"

namespace quib::ramimg::tiff {

namespace {

constexpr bool kHostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
// Lines of a turned image (orientations 5 to 8) decoded in one pass over
// the file: about this many bytes of the cache.
constexpr std::int64_t kTurnedPassBytes = std::int64_t(4) << 20;

// Sample s of a record in the file's order, from raw bits.
void putRecordSample(std::uint8_t *rec, std::int64_t s, int bits, bool big, std::uint32_t v)
{
    if (bits < 8) {
        std::int64_t bit = s * bits;
        std::uint8_t &byte = rec[bit / 8];
        int shift = 8 - bits - int(bit % 8);
        unsigned mask = ((1u << bits) - 1) << shift;
        byte = std::uint8_t((byte & ~mask) | ((v << shift) & mask));
        return;
    }
    int n = bits / 8;
    putUint(rec + s * n, n, big, v);
}

// Sample x of a band-line in the cache (host order; packed samples with the
// first one in the high bits) as raw bits, and back. A record decoded into
// the host's order reads the same way.
std::uint32_t getLineSample(const std::uint8_t *line, std::int64_t x, int bits)
{
    switch (bits) {
    case 1: return Packed<1>::get(line, x, true);
    case 4: return Packed<4>::get(line, x, true);
    case 8: return line[x];
    case 16: return loadSample<std::uint16_t>(line, x);
    default: return loadSample<std::uint32_t>(line, x);
    }
}

void putLineSample(std::uint8_t *line, std::int64_t x, int bits, std::uint32_t v)
{
    switch (bits) {
    case 1: Packed<1>::set(line, x, true, v); break;
    case 4: Packed<4>::set(line, x, true, v); break;
    case 8: line[x] = std::uint8_t(v); break;
    case 16: storeSample<std::uint16_t>(line, x, std::uint16_t(v)); break;
    default: storeSample<std::uint32_t>(line, x, v); break;
    }
}

// Where a stored sample lands: stored row r and column c of a W x H image
// as the image's line and column.
struct Turn {
    int orientation, width, rows;  // stored width and height
    int line(int r, int c) const
    {
        switch (orientation) {
        case 3:
        case 4: return rows - 1 - r;
        case 5:
        case 6: return c;
        case 7:
        case 8: return width - 1 - c;
        default: return r;
        }
    }
    int column(int r, int c) const
    {
        switch (orientation) {
        case 2:
        case 3: return width - 1 - c;
        case 5:
        case 8: return r;
        case 6:
        case 7: return rows - 1 - r;
        default: return c;
        }
    }
};

bool flipsRows(int orientation)
{
    return orientation == 3 || orientation == 4;
}

bool flipsColumns(int orientation)
{
    return orientation == 2 || orientation == 3;
}

// Reverses the order of the samples of a line in place.
void mirror(std::uint8_t *line, int columns, int bits)
{
    switch (bits) {
    case 8: std::reverse(line, line + columns); return;
    case 16:
    case 32:
        for (int a = 0, b = columns - 1; a < b; a++, b--) {
            const std::size_t n = std::size_t(bits / 8);
            std::uint8_t t[4];
            std::memcpy(t, line + std::size_t(a) * n, n);
            std::memcpy(line + std::size_t(a) * n, line + std::size_t(b) * n, n);
            std::memcpy(line + std::size_t(b) * n, t, n);
        }
        return;
    default:
        for (int a = 0, b = columns - 1; a < b; a++, b--) {
            std::uint32_t va = getLineSample(line, a, bits), vb = getLineSample(line, b, bits);
            putLineSample(line, a, bits, vb);
            putLineSample(line, b, bits, va);
        }
    }
}

}  // namespace

// What one decoding thread keeps between units: the decoder with its
// state, the encoded and decoded bytes of one unit, and the faults found
// (told by the interpreter's thread afterwards).
struct UnitWork {
    explicit UnitWork(int compression) : decoder(compression) {}
    UnitDecoder decoder;
    std::vector<std::uint8_t> encoded, unit, scratch;
    std::vector<std::pair<std::size_t, std::string>> faults;
    bool outOfMemory = false;
};

Reader::Reader(File file, int volume, Layout layout)
    : file_(std::move(file)), volume_(volume), layout_(std::move(layout))
{
}

Reader::~Reader() = default;

int Reader::unitLines() const
{
    const Layout &lay = layout_;
    if (lay.transposed()) {
        // A pass over the file fills many lines, so that the file is read
        // a few times rather than once a line.
        const std::int64_t lineBytes = std::max<std::int64_t>(1, std::int64_t(lay.rows) * lay.spp * lay.bits / 8);
        std::int64_t k = std::clamp<std::int64_t>(kTurnedPassBytes / lineBytes, 1, lay.width);
        if (lay.tiled)
            k = std::min<std::int64_t>((k + lay.unitWidth - 1) / lay.unitWidth * lay.unitWidth, lay.width);
        return int(k);
    }
    // Uncompressed strips are read by rows, whatever their height.
    if (lay.compression == kNone && !lay.tiled)
        return 1;
    return lay.unitHeight;
}

bool Reader::fill(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    const Layout &lay = layout_;
    const IMAGEDEF &d = img->def;
    const int columns = lay.transposed() ? lay.rows : lay.width, rows = lay.transposed() ? lay.width : lay.rows;
    if (d.nbands != lay.spp || d.columns != columns || d.rows != rows)
        return false;
    if (lay.compression != kNone || lay.tiled || lay.transposed()) {
        decodeUnits(img, line, band, dest);
        return true;
    }
    LineWindow w = claimLines(img, line, band, dest, line, std::min(linesAhead(img, line), IOV_MAX));
    readRows(img, w);
    kept_.restore(w);
    return true;
}

void Reader::readRows(RAMIMG *img, const LineWindow &w)
{
    const Layout &lay = layout_;
    const int fd = img->fd;
    const int chunk = lay.chunkSamples();
    const std::size_t rowBytes = std::size_t(lay.unitRowBytes);
    // One band a row reads straight into its cache row; several go through
    // a staging area and are taken apart.
    const bool direct = chunk == 1;
    std::vector<std::uint8_t> staging(direct ? 0 : rowBytes * std::size_t(w.count));
    struct Piece {
        std::int64_t pos;
        std::size_t have;  // bytes of the row the strip holds
        std::uint8_t *to;
    };
    std::vector<Piece> pieces;
    std::vector<struct iovec> iov;
    for (int plane = 0; plane < lay.planes(); plane++) {
        pieces.clear();
        for (int i = 0; i < w.count; i++) {
            std::uint8_t *to = direct ? w.at(w.first + i, plane) : staging.data() + std::size_t(i) * rowBytes;
            if (!to)
                continue;
            const int stored = flipsRows(lay.orientation) ? lay.rows - 1 - (w.first + i) : w.first + i;
            const std::size_t u = lay.unitIndex(plane, stored / lay.unitHeight, 0);
            const std::uint64_t within = std::uint64_t(stored % lay.unitHeight) * rowBytes;
            const std::uint64_t have = lay.counts[u] > within ? std::min<std::uint64_t>(lay.counts[u] - within, rowBytes) : 0;
            pieces.push_back({std::int64_t(lay.offsets[u] + within), std::size_t(have), to});
        }
        // In file order, neighbours joined into one read.
        std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.pos < b.pos; });
        std::size_t runFirst = 0;
        auto readRun = [&](std::size_t end) {
            if (iov.empty())
                return;
            if (!readvAt(fd, iov.data(), int(iov.size()), pieces[runFirst].pos))
                for (std::size_t k = runFirst; k < end; k++)
                    if (pieces[k].have == rowBytes) {
                        std::memset(pieces[k].to, 0, rowBytes);
                        readSome(fd, pieces[k].to, rowBytes, pieces[k].pos);
                    }
            iov.clear();
        };
        for (std::size_t k = 0; k < pieces.size(); k++) {
            const Piece &p = pieces[k];
            if (p.have < rowBytes) {
                // The strip ends inside this row: the rest reads as zeros.
                std::memset(p.to, 0, rowBytes);
                if (p.have > 0)
                    readSome(fd, p.to, p.have, p.pos);
                continue;
            }
            const bool joins = !iov.empty() && p.pos == pieces[k - 1].pos + std::int64_t(rowBytes) &&
                               pieces[k - 1].have == rowBytes && iov.size() < std::size_t(IOV_MAX);
            if (!joins) {
                readRun(k);
                runFirst = k;
            }
            iov.push_back({p.to, rowBytes});
        }
        readRun(pieces.size());
    }
    const IMAGEDEF &d = img->def;
    const bool swap = lay.bits >= 16 && file_.big != kHostBig;
    for (int i = 0; i < w.count; i++)
        for (int b = 0; b < d.nbands; b++) {
            std::uint8_t *out = w.at(w.first + i, b);
            if (!out)
                continue;
            if (!direct)
                deinterleave(staging.data() + std::size_t(i) * rowBytes, chunk, b, lay.width, lay.bits, true, out);
            if (swap)
                swapSamples(out, lay.width, lay.bits / 8);
            if (flipsColumns(lay.orientation))
                mirror(out, lay.width, lay.bits);
        }
}

void Reader::decodeUnits(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    const Layout &lay = layout_;
    const IMAGEDEF &d = img->def;
    std::vector<std::size_t> units;
    if (!lay.transposed()) {
        // The unit row holding the line, and the ones after it in the
        // image's order while the cache has room and holds none of their
        // lines, so that a run of reads decodes them side by side.
        const bool up = flipsRows(lay.orientation);
        const int stored = up ? lay.rows - 1 - line : line;
        const int step = up ? -1 : 1;
        const int room = std::max(lay.unitHeight, img->cachedLines / 2);
        int firstRow = stored / lay.unitHeight, lastRow = firstRow, lines = lay.rowsIn(firstRow);
        for (int next = lastRow + step; next >= 0 && next < lay.down && lines + lay.rowsIn(next) <= room;
             next += step) {
            bool held = false;
            for (int r = next * lay.unitHeight; r < next * lay.unitHeight + lay.rowsIn(next) && !held; r++)
                for (int b = 0; b < d.nbands && !held; b++)
                    held = heldSlot(img, up ? lay.rows - 1 - r : r, b) >= 0;
            if (held)
                break;
            lastRow = next;
            lines += lay.rowsIn(next);
        }
        const int low = std::min(firstRow, lastRow), high = std::max(firstRow, lastRow);
        const int storedFirst = low * lay.unitHeight, storedEnd = high * lay.unitHeight + lay.rowsIn(high);
        const int first = up ? lay.rows - storedEnd : storedFirst;
        LineWindow w = claimLines(img, line, band, dest, first, storedEnd - storedFirst);
        for (int plane = 0; plane < lay.planes(); plane++)
            for (int unitRow = low; unitRow <= high; unitRow++)
                for (int t = 0; t < lay.across; t++)
                    units.push_back(lay.unitIndex(plane, unitRow, t));
        decodeInto(img->fd, units, w, 0, lay.width);
        kept_.restore(w);
        return;
    }
    // The image's lines are stored columns: a pass over every unit row
    // fills a block of them.
    const int k = unitLines();
    const int first = line / k * k;
    const int count = std::min(k, d.rows - first);
    LineWindow w = claimLines(img, line, band, dest, first, count);
    const bool fromRight = lay.orientation == 7 || lay.orientation == 8;
    const int c0 = fromRight ? lay.width - first - count : first;
    const int c1 = c0 + count;
    for (int plane = 0; plane < lay.planes(); plane++)
        for (int unitRow = 0; unitRow < lay.down; unitRow++)
            for (int t = c0 / lay.unitWidth; t <= (c1 - 1) / lay.unitWidth; t++)
                units.push_back(lay.unitIndex(plane, unitRow, t));
    decodeInto(img->fd, units, w, c0, c1);
    kept_.restore(w);
}

void Reader::decodeInto(int fd, const std::vector<std::size_t> &units, const LineWindow &window, int firstColumn,
                        int endColumn)
{
    const int workers = parallelWorkers();
    while (int(work_.size()) < workers)
        work_.push_back(std::make_unique<UnitWork>(layout_.compression));
    auto task = [&](int item, int worker) {
        UnitWork &w = *work_[std::size_t(worker)];
        try {
            loadUnit(fd, units[std::size_t(item)], w);
            copyUnit(window, units[std::size_t(item)], firstColumn, endColumn, w);
        } catch (const std::bad_alloc &) {
            w.outOfMemory = true;
        }
    };
    // Packed samples of neighbouring units may share a byte of a line.
    if (layout_.bits < 8) {
        for (std::size_t i = 0; i < units.size(); i++)
            task(int(i), 0);
    } else {
        parallelFor(int(units.size()), task);
    }
    // Faults are told here, in the order of the units, once a unit.
    std::vector<std::pair<std::size_t, std::string>> faults;
    bool outOfMemory = false;
    for (auto &w : work_) {
        faults.insert(faults.end(), w->faults.begin(), w->faults.end());
        w->faults.clear();
        outOfMemory = outOfMemory || w->outOfMemory;
        w->outOfMemory = false;
    }
    std::sort(faults.begin(), faults.end());
    for (const auto &f : faults)
        if (reported_.insert(f.first).second)
            console::err(f.second);
    if (outOfMemory) {
        // What the failed units would have filled reads as zeros.
        for (std::uint8_t *row : window.rows)
            if (row)
                std::memset(row, 0, window.lineBytes);
    }
}

void Reader::loadUnit(int fd, std::size_t u, UnitWork &w) const
{
    const Layout &lay = layout_;
    const std::size_t room = std::size_t(lay.unitRowBytes) * std::size_t(lay.unitHeight);
    const int unitRow = int(u % (std::size_t(lay.down) * std::size_t(lay.across)) / std::size_t(lay.across));
    // The last strip may hold only the rows left.
    const std::size_t expected = lay.tiled ? room : std::size_t(lay.rowsIn(unitRow)) * std::size_t(lay.unitRowBytes);
    w.unit.resize(room);
    const std::uint64_t offset = lay.offsets[u], count = lay.counts[u];
    const bool present = offset < std::uint64_t(file_.size) && count > 0;
    Decoded r;
    if (lay.compression == kNone) {
        if (present)
            r.produced = std::size_t(std::max<std::int64_t>(
                0, readSome(fd, w.unit.data(), std::size_t(std::min<std::uint64_t>(count, room)), std::int64_t(offset))));
    } else {
        // No coding takes much more than twice the bytes it stands for.
        const std::size_t want = present ? std::size_t(std::min<std::uint64_t>(count, 2 * std::uint64_t(room) + 4096)) : 0;
        w.encoded.resize(want + UnitDecoder::kInputSlack);
        std::int64_t got = want ? std::max<std::int64_t>(0, readSome(fd, w.encoded.data(), want, std::int64_t(offset))) : 0;
        std::memset(w.encoded.data() + got, 0, w.encoded.size() - std::size_t(got));
        r = w.decoder.decode(w.encoded.data(), std::size_t(got), w.unit.data(), room);
        const char *kind = lay.tiled ? "tile" : "strip";
        std::string fault;
        if (!r.fault.empty())
            fault = format(msg::kTiffUnitBroken, kind, (long long)u, r.fault.c_str());
        else if (r.overflow)
            fault = format(msg::kTiffUnitLong, kind, (long long)u, (long long)room);
        else if (r.produced < expected)
            fault = format(msg::kTiffUnitShort, kind, (long long)u, (long long)r.produced, (long long)expected);
        if (!fault.empty())
            w.faults.emplace_back(u, std::move(fault));
    }
    std::memset(w.unit.data() + r.produced, 0, room - r.produced);
    if (lay.bits >= 16 && lay.predictor != 3 && file_.big != kHostBig)
        swapSamples(w.unit.data(), std::int64_t(room) / (lay.bits / 8), lay.bits / 8);
    if (lay.predictor == 2) {
        undoHorizontal(w.unit.data(), std::size_t(lay.unitHeight), std::size_t(lay.unitRowBytes), lay.bits / 8,
                       lay.chunkSamples());
    } else if (lay.predictor == 3) {
        w.scratch.resize(std::size_t(lay.unitRowBytes));
        undoFloatingPoint(w.unit.data(), std::size_t(lay.unitHeight), std::size_t(lay.unitRowBytes), lay.bits / 8,
                          lay.chunkSamples(), w.scratch.data());
    }
}

void Reader::copyUnit(const LineWindow &w, std::size_t u, int firstColumn, int endColumn, const UnitWork &work) const
{
    const Layout &lay = layout_;
    const std::size_t perPlane = std::size_t(lay.down) * std::size_t(lay.across);
    const int plane = int(u / perPlane);
    const int unitRow = int(u % perPlane / std::size_t(lay.across));
    const int x0 = int(u % std::size_t(lay.across)) * lay.unitWidth;
    const int xa = std::max(x0, firstColumn), xb = std::min({x0 + lay.unitWidth, lay.width, endColumn});
    if (xa >= xb)
        return;
    const Turn turn{lay.orientation, lay.width, lay.rows};
    const int chunk = lay.chunkSamples(), bits = lay.bits;
    const int r0 = unitRow * lay.unitHeight;
    const bool plain = lay.orientation == 1 || lay.orientation == 4;
    // Packed samples copy as bytes when the run starts and ends on bytes
    // (or at the image's edge).
    const bool packedBytes = bits < 8 && chunk == 1 && (std::int64_t(xa) * bits) % 8 == 0 &&
                             (std::int64_t(xa - x0) * bits) % 8 == 0 &&
                             ((std::int64_t(xb - xa) * bits) % 8 == 0 || xb == lay.width);
    for (int r = r0; r < r0 + lay.rowsIn(unitRow); r++) {
        const std::uint8_t *rec = work.unit.data() + std::size_t(r - r0) * std::size_t(lay.unitRowBytes);
        for (int s = 0; s < chunk; s++) {
            const int b = lay.planar == 2 ? plane : s;
            if (plain) {
                std::uint8_t *out = w.at(turn.line(r, 0), b);
                if (!out)
                    continue;
                if (bits >= 8) {
                    const std::size_t bytes = std::size_t(bits / 8);
                    const std::uint8_t *from = rec + std::size_t(xa - x0) * std::size_t(chunk) * bytes;
                    if (chunk == 1)
                        std::memcpy(out + std::size_t(xa) * bytes, from, std::size_t(xb - xa) * bytes);
                    else
                        deinterleave(from, chunk, s, xb - xa, bits, true, out + std::size_t(xa) * bytes);
                    continue;
                }
                if (packedBytes) {
                    std::memcpy(out + std::size_t(xa) * std::size_t(bits) / 8, rec + std::size_t(xa - x0) * std::size_t(bits) / 8,
                                std::size_t((std::int64_t(xb - xa) * bits + 7) / 8));
                    continue;
                }
            }
            for (int c = xa; c < xb; c++) {
                std::uint8_t *out = w.at(turn.line(r, c), b);
                if (out)
                    putLineSample(out, turn.column(r, c), bits,
                                  getLineSample(rec, std::int64_t(c - x0) * chunk + s, bits));
            }
        }
    }
}

bool Reader::writeBack(RAMIMG *img, int line, int band)
{
    if (putLine(img, line, band))
        return true;
    kept_.keep(img, line, band);
    return false;
}

bool Reader::putLine(RAMIMG *img, int line, int band)
{
    const Layout &lay = layout_;
    const IMAGEDEF &d = img->def;
    if (lay.compression != kNone || lay.orientation != 1 || !img->state->writable || d.nbands != lay.spp ||
        d.columns != lay.width)
        return false;
    const int unitRow = line / lay.unitHeight;
    const std::int64_t rowInUnit = line - std::int64_t(unitRow) * lay.unitHeight;
    const int chunkSamples = lay.chunkSamples();
    std::vector<int> slots(std::size_t(d.nbands), -1);
    for (int b = 0; b < d.nbands; b++)
        slots[std::size_t(b)] = heldSlot(img, line, b);
    std::vector<std::uint8_t> rec(std::size_t(lay.unitRowBytes));
    const int planeFirst = lay.planar == 2 ? band : 0;
    const int planeLast = lay.planar == 2 ? band + 1 : 1;
    for (int plane = planeFirst; plane < planeLast; plane++)
        for (int t = 0; t < lay.across; t++) {
            std::size_t u = lay.unitIndex(plane, unitRow, t);
            // The row must lie inside the unit's bytes.
            std::int64_t at = rowInUnit * lay.unitRowBytes;
            if (std::uint64_t(at + lay.unitRowBytes) > lay.counts[u])
                return false;
            std::int64_t pos = std::int64_t(lay.offsets[u]) + at;
            if (!readAt(img->fd, rec.data(), rec.size(), pos))
                return false;
            const int x0 = t * lay.unitWidth;
            const int n = std::min(lay.unitWidth, lay.width - x0);
            for (int s = 0; s < chunkSamples; s++) {
                int b = lay.planar == 2 ? plane : s;
                if (slots[std::size_t(b)] < 0)
                    continue;
                const std::uint8_t *src = slotData(img, slots[std::size_t(b)]);
                for (int x = 0; x < n; x++)
                    putRecordSample(rec.data(), std::int64_t(x) * chunkSamples + s, lay.bits, file_.big,
                                    getLineSample(src, x0 + x, lay.bits));
            }
            if (!writeAt(img->fd, rec.data(), rec.size(), pos))
                return false;
        }
    // Every band that went into the records is in the file now.
    for (int b = 0; b < d.nbands; b++)
        if (slots[std::size_t(b)] >= 0 && (lay.planar == 1 || b == band))
            img->state->dirty[std::size_t(slots[std::size_t(b)])] = 0;
    return true;
}

bool Reader::selectVolume(RAMIMG *img, int volume)
{
    if (file_.dirs.empty())
        return false;
    volume = std::clamp(volume, 0, int(file_.dirs.size()) - 1);
    if (volume == volume_)
        return true;
    Layout lay;
    IMAGEDEF d;
    if (describe(img->fd, file_, volume, lay, d) < 0)
        return false;
    // The old directory's changed lines go to the file before its
    // description is replaced.
    flush(img);
    std::memcpy(d.file, img->def.file, sizeof d.file);
    d.bits = bitsOfPixel(d.pixel);
    img->def = d;
    img->lineBytes = int(lineBytesOf(d.pixel, d.columns));
    img->dataOffset = d.offset;
    layout_ = std::move(lay);
    work_.clear();
    reported_.clear();
    kept_.clear();
    volume_ = volume;
    dropStatistics(img);
    img->state->cache.reset();
    return setupCache(img, defaultCacheLines(d.nbands, img->lineBytes));
}

}  // namespace quib::ramimg::tiff
