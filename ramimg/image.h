// RAM images inside the package: the run-time state behind a RAMIMG and the
// C++ operations of the registry, the line cache, the span operations and
// the band statistics.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quib/gmem.h"
#include "quib/ramimg.h"
#include "ramimg/formats/format.h"

namespace quib::ramimg {

struct GmemDeleter {
    void operator()(void *p) const { gmemFree(p); }
};
using GmemBytes = std::unique_ptr<std::uint8_t[], GmemDeleter>;

struct BandStats {
    double sum = 0, sumSq = 0, count = 0;
    double mean = 0, std = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool computed = false;
    int nbins = 0;                    // 2, 16 or 256 for 1BIT, 4BITS, BYTE
    std::array<std::uint64_t, 256> bins{};
};


}  // namespace quib::ramimg

// The run-time side of a RAMIMG, behind its state pointer.
struct RamImgState {
    quib::ramimg::GmemBytes cache;                  // slots x lineBytes
    std::vector<std::int32_t> slotLine;  // band-line held by each slot, -1 none
    std::vector<std::uint8_t> dirty;     // per slot
    quib::ramimg::GmemBytes frame;                  // packed pixels of display formats
    std::size_t frameBytes = 0;
    std::vector<quib::ramimg::BandStats> stats;
    std::unique_ptr<quib::ramimg::FormatReader> reader;
    std::vector<std::uint8_t> encoded;   // encoded bytes an image was opened from
    bool writable = false;            // the file was opened for writing
    bool writeFailed = false;         // reported once
};

namespace quib::ramimg {

// ---------------------------------------------------------------- registry

RAMIMG *openImage(const char *tag, const char *fileName, const IMAGEDEF *def, RamImgClient *client, int &status);
RAMIMG *openImageNew(const IMAGEDEF &def, RamImgClient *client, bool overwrite, int &status);
RAMIMG *findByTag(const char *tag);
RAMIMG *findByName(const char *fileName);
int closeImage(RAMIMG *img, RamImgClient *client);
// Newest first.
RAMIMG *firstImage();
// Tag of the next unnamed registration.
std::string nextTag();
// Gives the image a new description from def and rebuilds it as a memory
// image (its file, if any, is closed).
bool redefineAsMemory(RAMIMG *img, const IMAGEDEF &def, int &status);
// Reloads img from a file (with def, or from the file's header).
bool reload(RAMIMG *img, const char *fileName, const IMAGEDEF *def, int &status);
// A memory image decoded from encoded bytes (JPEG, GIF) that it keeps;
// under tag (a memory image of that tag is replaced), counted as one user.
RAMIMG *openEncoded(const char *tag, std::vector<std::uint8_t> bytes, int &status);
// Flushes every image's changed lines (at exit).
void flushAll();
// Failed write-backs are no longer reported (the process is ending).
void silenceWriteReports();

// ------------------------------------------------------------------ cache

// Lines per band for a file-backed image: about 256 KB of cache.
int defaultCacheLines(int nbands, std::int64_t lineBytes);
// Builds the cache for n lines per band (after writing changed lines).
bool setupCache(RAMIMG *img, int lines);
std::uint8_t *getLine(RAMIMG *img, int line, int band, bool read);
// The cache slot that holds band-line (line, band), or -1; and the bytes
// of a slot.
int heldSlot(const RAMIMG *img, int line, int band);
std::uint8_t *slotData(RAMIMG *img, int slot);
// For readers filling more than the requested line: the slot of a
// band-line, assigned to it (a changed line held there is written first);
// null when the slot already holds that band-line.
std::uint8_t *claimSlot(RAMIMG *img, int line, int band);
// The cache rows a reader fills at once: lines first ... first + count - 1
// of every band, dest for (line, band); null for a band-line the cache
// holds already (perhaps changed), which is left alone.
struct LineWindow {
    int first = 0, count = 0, nbands = 0;
    std::size_t lineBytes = 0;
    std::vector<std::uint8_t *> rows;

    std::uint8_t *at(int l, int band) const
    {
        if (l < first || l >= first + count)
            return nullptr;
        return rows[std::size_t(l - first) * std::size_t(nbands) + std::size_t(band)];
    }
};
LineWindow claimLines(RAMIMG *img, int line, int band, std::uint8_t *dest, int first, int count);
// Changed band-lines a reader keeps after they left the cache: formats
// that cannot take a line back into the file, or only with the whole file.
class KeptLines {
public:
    // Keeps the line held by the cache now.
    void keep(RAMIMG *img, int line, int band);
    // Puts the kept lines into the rows of the window that have one.
    void restore(const LineWindow &window) const;
    const std::uint8_t *find(int line, int band) const;
    bool empty() const { return lines_.empty(); }
    void clear() { lines_.clear(); }

private:
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> lines_;
};
// Lines from line on (at least that one) that a reader reading ahead may
// fill: none the cache holds, at most half the cache, so that recently
// used lines stay.
int linesAhead(const RAMIMG *img, int line);
void markDirty(RAMIMG *img, int line, int band);
bool flush(RAMIMG *img);
// Empties every slot without writing, so lines are read again.
void dropCache(RAMIMG *img);
// Writes the band-line held by a slot.
bool writeSlot(RAMIMG *img, int slot);
// Whether every band-line of the image sits in the cache for good.
bool isWhollyCached(const RAMIMG *img);
// Imposes a byte order: a file's lines are read again in that order, the
// samples of an image held in memory are swapped.
void setByteOrder(RAMIMG *img, bool msbf);

// ------------------------------------------------------------------ spans

void readFloatSpan(RAMIMG *img, int line, int x, int count, int band, float *out, bool palette);
void readByteSpan(RAMIMG *img, int line, int x, int count, int band, std::uint8_t *out, bool palette);
void storeFloatSpan(RAMIMG *img, int line, int x, int count, int band, const float *values);
void storeByteSpan(RAMIMG *img, int line, int x, int count, int band, const std::uint8_t *values);

// ---------------------------------------------------------------- volumes

// Volumes (TIFF directories, GIF images, DICOM frames), counted from 1.
int volumeCount(const RAMIMG *img);
int currentVolume(const RAMIMG *img);
// Moves img to a volume, dropping its cached lines and statistics; -1
// when there is no such volume or it cannot be read.
int selectVolume(RAMIMG *img, int volume);

// ------------------------------------------------------------- statistics

struct StatsOptions {
    int dx = 1, dy = 1;   // sampling steps of columns and rows
    bool discard = false; // rebuild every band
};
// Statistics of every band; null after a failure (reported on the console).
const std::vector<BandStats> *bandStatistics(RAMIMG *img, const StatsOptions &opt);
// Only the samples whose pixel in mask (same line and column) is not zero.
bool maskedStatistics(RAMIMG *img, RAMIMG *mask, const StatsOptions &opt, std::vector<BandStats> &out);
void dropStatistics(RAMIMG *img);
// Marks the statistics of the given bands out of date, so that the next
// request computes them again; false when the image keeps none.
bool resetStatistics(RAMIMG *img, const std::vector<int> &bands);
// Statistics of the red, green and blue of a palette (count entries)
// weighted by the histogram of the indices; the bins are indexed by the
// colour values.
std::vector<BandStats> paletteChannelStats(const BandStats &index, const std::uint8_t (*palette)[3], int count);

}  // namespace quib::ramimg
