// The line cache: a direct-mapped set of band-line slots with dirty flags,
// filled from the file by layout and written back before a slot is reused.
#include <sys/uio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/layout.h"
#include "ramimg/sample.h"

namespace quib::ramimg {

namespace {

// Target size in bytes for the whole cache; defaultCacheLines picks the smallest line count per
// band whose slots reach it, between kMinCacheLines and kMaxCacheLines.
constexpr std::int64_t kCacheTarget = 262144;
constexpr int kMinCacheLines = 4;
constexpr int kMaxCacheLines = 127;

// Samples are byte-swapped after a read and before a write only when the definition is
// most-significant-byte-first, the sample type is wide, and the image id sorts below IMG_MBSQ.
bool needsSwap(const RAMIMG *img)
{
    return img->def.msbf && isWideSample(img->def.pixel) && img->def.imgid < IMG_MBSQ;
}

// Bytes per sample, for swapSamples; 16 bits gives 2.
int sampleBytes(const RAMIMG *img)
{
    return img->def.bits / 8;
}

// Position of band band inside an interleaved record (DIB keeps B, G, R).
int recordBand(const RAMIMG *img, int band)
{
    // With three or more bands, DIB band 0 sits at position 2 and band 2 at position 0; band 1 and
    // any band from 3 up keep their index.
    return img->def.imgid == IMG_DIB && img->def.nbands >= 3 && band < 3 ? 2 - band : band;
}

// File row of a line: DIB stores its lines bottom-up.
int fileRow(const RAMIMG *img, int line)
{
    return img->def.imgid == IMG_DIB ? img->def.rows - line - 1 : line;
}

bool isInterleavedFile(const RAMIMG *img)
{
    return isPixelInterleaved(img->def.imgid);
}

// Offset of the record holding band-line (line, band) for BSQ and BIL
// files.
std::int64_t bandLineOffset(const RAMIMG *img, int line, int band)
{
    const IMAGEDEF &d = img->def;
    std::int64_t index = isBandSequential(d.imgid) ? std::int64_t(band) * d.rows + line
                                                   : std::int64_t(line) * d.nbands + band;
    return img->dataOffset + index * d.block;
}

std::int64_t recordOffset(const RAMIMG *img, int line)
{
    // Goes through fileRow, so DIB records are found bottom-up.
    return img->dataOffset + std::int64_t(fileRow(img, line)) * img->def.block;
}

// Shared by every image; silenceWriteReports clears it for good.
bool reportWrites = true;

void reportWriteFailure(RAMIMG *img)
{
    // Only the first failure of an image is reported, because writeFailed is never cleared here.
    if (img->state->writeFailed || !reportWrites)
        return;
    img->state->writeFailed = true;
    console::err(format("Error in writing %s: changed lines are kept in memory only.\n", img->def.file));
}

}  // namespace

std::uint8_t *slotData(RAMIMG *img, int slot)
{
    // Slots lie back to back, each lineBytes long.
    return img->state->cache.get() + std::size_t(slot) * std::size_t(img->lineBytes);
}

int heldSlot(const RAMIMG *img, int line, int band)
{
    std::int32_t key = std::int32_t(std::int64_t(line) * img->def.nbands + band);
    int slot = int(key % img->slots);
    return img->state->slotLine[std::size_t(slot)] == key ? slot : -1;
}

std::uint8_t *claimSlot(RAMIMG *img, int line, int band)
{
    RamImgState &st = *img->state;
    std::int32_t key = std::int32_t(std::int64_t(line) * img->def.nbands + band);
    int slot = int(key % img->slots);
    // Null means the slot already holds this band-line, so callers leave its contents, possibly
    // changed, alone.
    if (st.slotLine[std::size_t(slot)] == key)
        return nullptr;
    // The previous occupant is written back before it is replaced, so its changes reach the file.
    if (st.slotLine[std::size_t(slot)] >= 0 && st.dirty[std::size_t(slot)])
        writeSlot(img, slot);
    // The slot is marked as holding the band-line and clean before it is filled; the caller must
    // fill it.
    st.slotLine[std::size_t(slot)] = key;
    st.dirty[std::size_t(slot)] = 0;
    return slotData(img, slot);
}

namespace {

// Every band of an interleaved record: the requested band goes to dest,
// the others to their slots unless those already hold the line.
void fillFromRecord(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    // The vector starts zeroed, so bytes past a short read stay zero.
    const IMAGEDEF &d = img->def;
    std::vector<std::uint8_t> record(std::size_t(d.block), 0);
    std::int64_t got = readSome(img->fd, record.data(), record.size(), recordOffset(img, line));
    (void)got;  // a short record reads as zeros
    // The bands of one line have consecutive keys and the slot count is a multiple of nbands, so
    // they never share a slot and claimSlot cannot evict dest.
    for (int b = 0; b < d.nbands; b++) {
        std::uint8_t *out = b == band ? dest : claimSlot(img, line, b);
        if (!out)
            continue;
        deinterleave(record.data(), d.nbands, recordBand(img, b), d.columns, d.bits, d.msbf, out);
        if (needsSwap(img))
            swapSamples(out, d.columns, sampleBytes(img));
    }
}

// BSQ and BIL: the band-line and the ones that follow it in the file, in
// one scatter read, up to half the cache so that recently used lines stay.
void fillSequential(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    // Read-ahead is only tried when a record is exactly one line, since only then do consecutive
    // band-lines sit back to back in the file.
    const IMAGEDEF &d = img->def;
    const bool bsq = isBandSequential(d.imgid);
    std::vector<struct iovec> iov;
    std::vector<std::uint8_t *> filled;
    iov.push_back({dest, std::size_t(img->lineBytes)});
    filled.push_back(dest);
    if (d.block == img->lineBytes) {
        // Counted in band-lines: with 20 cached lines and 3 bands, BIL may take 30 (ten whole
        // lines) and BSQ 10 lines of one band, never more than IOV_MAX. Keeping the run within
        // half the slots also means no band-line in it maps back onto dest's slot.
        const int limit = std::min(IOV_MAX, std::max(1, img->cachedLines / 2) * (bsq ? 1 : d.nbands));
        int l = line, b = band;
        while (int(iov.size()) < limit) {
            if (bsq) {
                l++;
            } else if (++b == d.nbands) {
                b = 0;
                l++;
            }
            if (l >= d.rows)
                break;
            std::uint8_t *p = claimSlot(img, l, b);
            // The run stops at the first band-line already held, because that slot must not be
            // overwritten and the read needs one unbroken stretch of the file.
            if (!p)
                break;
            iov.push_back({p, std::size_t(img->lineBytes)});
            filled.push_back(p);
        }
    }
    std::int64_t offset = bandLineOffset(img, line, band);
    // When the single scatter read fails, each line is read on its own over a zeroed buffer, so
    // whatever part exists is kept.
    if (!readvAt(img->fd, iov.data(), int(iov.size()), offset)) {
        // Past the end of the file the lines read as zeros.
        for (std::size_t i = 0; i < filled.size(); i++) {
            std::memset(filled[i], 0, std::size_t(img->lineBytes));
            readSome(img->fd, filled[i], std::size_t(img->lineBytes),
                     offset + std::int64_t(i) * img->lineBytes);
        }
    }
    // Swapped only after reading, so the cache always holds native byte order.
    if (needsSwap(img))
        for (std::uint8_t *p : filled)
            swapSamples(p, d.columns, sampleBytes(img));
}

void fillDisplay(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    // Display images are served from the frame buffer, one block per row; ids from IMG_MRGB8 up
    // are copied as they are, the others unpacked for the band.
    const std::uint8_t *row = img->state->frame.get() + std::size_t(line) * std::size_t(img->def.block);
    if (img->def.imgid >= IMG_MRGB8)
        std::memcpy(dest, row, std::size_t(img->lineBytes));
    else
        unpackDisplayRow(img->def.imgid, row, band, img->def.columns, dest);
}

void fillSlot(RAMIMG *img, int line, int band, std::uint8_t *dest)
{
    // The order matters: a reader takes precedence, then display images, then an image with no
    // file, which reads as zeros; a reader that fails to fill also leaves zeros.
    RamImgState &st = *img->state;
    if (st.reader) {
        if (!st.reader->fill(img, line, band, dest))
            std::memset(dest, 0, std::size_t(img->lineBytes));
        return;
    }
    if (isDisplayImgid(img->def.imgid)) {
        fillDisplay(img, line, band, dest);
        return;
    }
    if (img->fd < 0) {
        std::memset(dest, 0, std::size_t(img->lineBytes));
        return;
    }
    if (isInterleavedFile(img))
        fillFromRecord(img, line, band, dest);
    else
        fillSequential(img, line, band, dest);
}

// The background index as the content of a fresh line.
void fillBackground(RAMIMG *img, std::uint8_t *line)
{
    // A negative background counts as 0, which is a plain memset; any other value is stored sample
    // by sample, packed types through their own setter with the image's bit order.
    const int bg = img->def.background < 0 ? 0 : img->def.background;
    if (bg == 0) {
        std::memset(line, 0, std::size_t(img->lineBytes));
        return;
    }
    withSampleType(img->def.pixel, [&](auto tag) {
        using T = typename decltype(tag)::type;
        for (int x = 0; x < img->def.columns; x++) {
            if constexpr (isPacked<T>)
                T::set(line, x, img->def.msbf, unsigned(bg));
            else
                storeSample<T>(line, x, T(bg));
        }
    });
}

// The record is read first, so bands not held in the cache keep what the file had; every held band
// of the line is then interleaved in, dirty or not.
bool writeInterleaved(RAMIMG *img, int line)
{
    const IMAGEDEF &d = img->def;
    RamImgState &st = *img->state;
    std::vector<std::uint8_t> record(std::size_t(d.block), 0);
    std::int64_t offset = recordOffset(img, line);
    readSome(img->fd, record.data(), record.size(), offset);
    std::vector<std::uint8_t> swapped;
    std::vector<int> written;
    for (int b = 0; b < d.nbands; b++) {
        int slot = heldSlot(img, line, b);
        if (slot < 0)
            continue;
        const std::uint8_t *src = slotData(img, slot);
        // Swapped in a copy so the cached line stays in native order.
        if (needsSwap(img)) {
            swapped.assign(src, src + img->lineBytes);
            swapSamples(swapped.data(), d.columns, sampleBytes(img));
            src = swapped.data();
        }
        interleave(src, d.nbands, recordBand(img, b), d.columns, d.bits, d.msbf, record.data());
        written.push_back(slot);
    }
    if (!writeAt(img->fd, record.data(), record.size(), offset))
        return false;
    // Dirty flags are cleared only after the write succeeded, so a failed write leaves them to be
    // retried.
    for (int slot : written)
        st.dirty[std::size_t(slot)] = 0;
    return true;
}

// Writes one band-line at its BSQ or BIL position, swapping a copy when needed; the slot stays
// dirty if the write fails.
bool writeSequential(RAMIMG *img, int slot, int line, int band)
{
    const std::uint8_t *src = slotData(img, slot);
    std::vector<std::uint8_t> swapped;
    if (needsSwap(img)) {
        swapped.assign(src, src + img->lineBytes);
        swapSamples(swapped.data(), img->def.columns, sampleBytes(img));
        src = swapped.data();
    }
    if (!writeAt(img->fd, src, std::size_t(img->lineBytes), bandLineOffset(img, line, band)))
        return false;
    img->state->dirty[std::size_t(slot)] = 0;
    return true;
}

}  // namespace

void silenceWriteReports()
{
    reportWrites = false;
}

// Each slot costs its line plus four bytes, plus one bit of dirty flag. With 1 band and 4096-byte
// lines, 63 lines give 258308 bytes and 64 give 262409, so the answer is 64.
int defaultCacheLines(int nbands, std::int64_t lineBytes)
{
    for (int n = kMinCacheLines; n < kMaxCacheLines; n++) {
        std::int64_t slots = std::int64_t(nbands) * n;
        if (slots * (lineBytes + 4) + slots / 8 + 1 >= kCacheTarget)
            return n;
    }
    return kMaxCacheLines;
}

bool isWhollyCached(const RAMIMG *img)
{
    // True when the cache is the only copy of the pixels: no file and no reader, or a reader that
    // decodes the whole image.
    const RamImgState *st = img->state;
    return st && !isDisplayImgid(img->def.imgid) &&
           ((img->fd < 0 && !st->reader) || (st->reader && st->reader->decodesWhole()));
}

bool setupCache(RAMIMG *img, int lines)
{
    RamImgState &st = *img->state;
    const IMAGEDEF &d = img->def;
    // Dirty lines are written before the buffers are replaced.
    if (st.cache)
        flush(img);
    const bool display = isDisplayImgid(d.imgid);
    const bool whole = isWhollyCached(img);
    int n = lines;
    // A reader working in units of several lines gets at least two units, rounded up: 5 lines with
    // a unit of 4 become 8.
    if (display) {
        n = d.imgid <= IMG_MRGB555 ? 3 : 1;
    } else if (whole) {
        n = d.rows;
    } else if (st.reader && st.reader->unitLines() > 1) {
        int unit = st.reader->unitLines();
        n = std::max((n + unit - 1) / unit, 2) * unit;
    }
    n = std::clamp(n, 1, d.rows);
    // A memory image keeps its pixels when asked for a cache it already has.
    if (whole && img->fd < 0 && st.cache && img->cachedLines == n && img->slots == d.nbands * n)
        return true;
    if (display) {
        // The frame buffer is zeroed when allocated and reused while its size stays the same.
        std::size_t frameBytes = std::size_t(d.block) * std::size_t(d.rows);
        if (!st.frame || st.frameBytes != frameBytes) {
            st.frame.reset(static_cast<std::uint8_t *>(gmemCalloc(frameBytes, "setRAMImageBuf")));
            st.frameBytes = st.frame ? frameBytes : 0;
            if (!st.frame) {
                console::err("Fatal error of malloc in: setRAMImageBuf\n");
                return false;
            }
        }
    }
    st.cache.reset();
    st.slotLine.clear();
    st.dirty.clear();
    // When memory runs short, a file-backed image that is not wholly cached retries with nbands
    // fewer lines (20 becomes 17 with 3 bands); any other image fails, with cachedLines and slots
    // set to zero.
    while (true) {
        std::size_t slots = std::size_t(d.nbands) * std::size_t(n);
        st.cache.reset(static_cast<std::uint8_t *>(gmemAlloc(slots * std::size_t(img->lineBytes))));
        if (st.cache) {
            try {
                st.slotLine.assign(slots, -1);
                st.dirty.assign(slots, 0);
                break;
            } catch (const std::bad_alloc &) {
                st.cache.reset();
            }
        }
        if (img->fd < 0 || whole || n <= d.nbands) {
            console::err("Fatal error of malloc in: setRAMImageBuf\n");
            img->cachedLines = img->slots = 0;
            return false;
        }
        n -= d.nbands;
    }
    img->cachedLines = n;
    img->slots = d.nbands * n;
    // Every slot starts as a copy of one background line.
    std::uint8_t *first = st.cache.get();
    fillBackground(img, first);
    for (int s = 1; s < img->slots; s++)
        std::memcpy(slotData(img, s), first, std::size_t(img->lineBytes));
    // With slots equal to nbands times rows, each key modulo slots is the key itself, so slot s
    // holds band-line s and no line is ever read or evicted.
    if (img->fd < 0 && !st.reader && !display)
        for (int s = 0; s < img->slots; s++)
            st.slotLine[std::size_t(s)] = s;  // the whole image lives here
    return true;
}

std::uint8_t *getLine(RAMIMG *img, int line, int band, bool read)
{
    if (!img || !img->state || !img->state->cache || line < 0 || line >= img->def.rows || band < 0 ||
        band >= img->def.nbands)
        return nullptr;
    RamImgState &st = *img->state;
    // A memory image with id IMG_MBSQ is addressed band after band, bypassing the slot keys.
    if (img->def.imgid == IMG_MBSQ && img->fd < 0 && !st.reader)
        return st.cache.get() + (std::size_t(band) * std::size_t(img->def.rows) + std::size_t(line)) *
                                    std::size_t(img->lineBytes);
    std::int32_t key = std::int32_t(std::int64_t(line) * img->def.nbands + band);
    int slot = int(key % img->slots);
    std::uint8_t *p = slotData(img, slot);
    if (st.slotLine[std::size_t(slot)] == key)
        return p;
    if (st.slotLine[std::size_t(slot)] >= 0 && st.dirty[std::size_t(slot)])
        writeSlot(img, slot);
    st.slotLine[std::size_t(slot)] = key;
    st.dirty[std::size_t(slot)] = 0;
    // With read false the slot is taken but its bytes stay as they were.
    if (read)
        fillSlot(img, line, band, p);
    return p;
}

LineWindow claimLines(RAMIMG *img, int line, int band, std::uint8_t *dest, int first, int count)
{
    LineWindow w;
    w.first = first;
    w.count = count;
    w.nbands = img->def.nbands;
    w.lineBytes = std::size_t(img->lineBytes);
    // Pointers are laid out line by line, nbands per line; null marks a band-line that must not be
    // filled.
    w.rows.assign(std::size_t(count) * std::size_t(w.nbands), nullptr);
    // A cache smaller than the window (short of memory) would hand a slot
    // out twice: then only dest is filled.
    const bool others = std::int64_t(count) * w.nbands <= img->slots;
    for (int l = first; l < first + count; l++)
        for (int b = 0; b < w.nbands; b++)
            w.rows[std::size_t(l - first) * std::size_t(w.nbands) + std::size_t(b)] =
                l == line && b == band ? dest : others ? claimSlot(img, l, b) : nullptr;
    return w;
}

void KeptLines::keep(RAMIMG *img, int line, int band)
{
    // Nothing is kept when the band-line is not in the cache.
    const int slot = heldSlot(img, line, band);
    if (slot < 0)
        return;
    const std::uint8_t *p = slotData(img, slot);
    lines_[{line, band}].assign(p, p + img->lineBytes);
}

void KeptLines::restore(const LineWindow &w) const
{
    if (lines_.empty())
        return;
    // Kept contents are copied only into band-lines the window hands out, at most the shorter of
    // the two lengths.
    for (int l = w.first; l < w.first + w.count; l++)
        for (int b = 0; b < w.nbands; b++) {
            std::uint8_t *row = w.at(l, b);
            auto it = row ? lines_.find({l, b}) : lines_.end();
            if (it != lines_.end())
                std::memcpy(row, it->second.data(), std::min(w.lineBytes, it->second.size()));
        }
}

const std::uint8_t *KeptLines::find(int line, int band) const
{
    auto it = lines_.find({line, band});
    return it != lines_.end() ? it->second.data() : nullptr;
}

int linesAhead(const RAMIMG *img, int line)
{
    const int limit = std::min(std::max(1, img->cachedLines / 2), img->def.rows - line);
    int count = 1;
    for (; count < limit; count++)
        for (int b = 0; b < img->def.nbands; b++)
            if (heldSlot(img, line + count, b) >= 0)
                return count;
    return count;
}

void markDirty(RAMIMG *img, int line, int band)
{
    if (!img || !img->state || !img->state->cache || img->slots <= 0)
        return;
    if (img->def.imgid == IMG_MBSQ && img->fd < 0 && !img->state->reader)
        return;  // addressed directly, nothing to write back
    std::int32_t key = std::int32_t(std::int64_t(line) * img->def.nbands + band);
    int slot = int(key % img->slots);
    // Has an effect only while the slot still holds the band-line, so the line must have been
    // fetched with getLine first.
    if (img->state->slotLine[std::size_t(slot)] == key)
        img->state->dirty[std::size_t(slot)] = 1;
}

bool writeSlot(RAMIMG *img, int slot)
{
    RamImgState &st = *img->state;
    std::int32_t key = st.slotLine[std::size_t(slot)];
    // Empty or clean slots succeed without writing.
    if (key < 0 || !st.dirty[std::size_t(slot)])
        return true;
    int line = key / img->def.nbands, band = key % img->def.nbands;
    if (isDisplayImgid(img->def.imgid)) {
        // Display lines are packed back into the frame buffer instead of a file.
        std::uint8_t *row = st.frame.get() + std::size_t(line) * std::size_t(img->def.block);
        if (img->def.imgid >= IMG_MRGB8)
            std::memcpy(row, slotData(img, slot), std::size_t(img->lineBytes));
        else
            packDisplayRow(img->def.imgid, slotData(img, slot), band, img->def.columns, row);
        st.dirty[std::size_t(slot)] = 0;
        return true;
    }
    bool ok;
    if (st.reader) {
        if (st.reader->decodesWhole())
            return true;  // the pixels live in the cache until saved
        // A format rewritten as a whole keeps the line until the save.
        ok = st.reader->writeBack(img, line, band);
        if (ok)
            st.dirty[std::size_t(slot)] = 0;
    } else if (img->fd < 0) {
        return true;
    } else if (isInterleavedFile(img)) {
        ok = writeInterleaved(img, line);
    } else {
        ok = writeSequential(img, slot, line, band);
    }
    if (!ok)
        reportWriteFailure(img);
    return ok;
}

bool flush(RAMIMG *img)
{
    if (!img || !img->state || !img->state->cache)
        return true;
    RamImgState &st = *img->state;
    // A reader that rewrites the file as a whole is saved once for all slots, and only when a slot
    // is dirty or the reader reports changes.
    if (st.reader && st.reader->rewritesWhole()) {
        if (std::find(st.dirty.begin(), st.dirty.end(), 1) == st.dirty.end() && !st.reader->hasChanges())
            return true;
        if (!st.reader->saveWhole(img)) {
            reportWriteFailure(img);
            return false;
        }
        std::fill(st.dirty.begin(), st.dirty.end(), 0);
        return true;
    }
    bool ok = true;
    // Every dirty slot is tried even after a failure; the result is false if any write failed.
    for (int s = 0; s < img->slots; s++)
        if (st.dirty[std::size_t(s)] && !writeSlot(img, s))
            ok = false;
    return ok;
}

void dropCache(RAMIMG *img)
{
    // Wholly cached and display images are left alone because their slots hold the only copy of
    // the pixels.
    if (!img || !img->state || !img->state->cache || isWhollyCached(img) || isDisplayImgid(img->def.imgid))
        return;
    if (img->state->reader)
        img->state->reader->dropChanges();
    // Every slot is marked empty and clean without writing, so unsaved changes are discarded and
    // lines are read again on demand.
    std::fill(img->state->slotLine.begin(), img->state->slotLine.end(), -1);
    std::fill(img->state->dirty.begin(), img->state->dirty.end(), 0);
}

void setByteOrder(RAMIMG *img, bool msbf)
{
    if (!img || !img->state || (img->def.msbf != 0) == msbf)
        return;
    dropStatistics(img);
    // The order matters: changes are flushed in the old byte order before the flag changes, then
    // the cache is dropped so lines are read again in the new order.
    if (!isWhollyCached(img)) {
        // Lines are read again from the file in the new order.
        flush(img);
        img->def.msbf = msbf ? 1 : 0;
        dropCache(img);
        return;
    }
    img->def.msbf = msbf ? 1 : 0;
    // A wholly cached image has no file to read again, so its wide samples are swapped in place,
    // line by line.
    if (!isWideSample(img->def.pixel))
        return;
    for (int line = 0; line < img->def.rows; line++)
        for (int band = 0; band < img->def.nbands; band++)
            if (std::uint8_t *p = getLine(img, line, band, true))
                swapSamples(p, img->def.columns, img->def.bits / 8);
}

}  // namespace quib::ramimg
