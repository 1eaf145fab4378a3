// DICOM files: the element parser (with or without the 128-byte preamble,
// explicit or implicit value representations, open sequences skipped), the
// probe that describes the image from its elements, and the reader of
// uncompressed frames.
#include "ramimg/formats/dicom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "console/console.h"
#include "frame/text.h"
#include "quib/gmem.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/byteio.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/messages.h"
#include "ramimg/formats/probe_util.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg::dicom {

namespace {

using byteio::rd16;
using byteio::rd32;

// An element with a longer value keeps no value bytes at all, only its offset and length.
constexpr std::uint32_t kMaxKept = 4096;            // value bytes kept per element
// Once this many value bytes have been kept in one file, later elements keep none.
constexpr std::int64_t kMaxKeptTotal = 64 << 20;    // and per file
// Parsing fails after this many elements.
constexpr int kMaxElements = 100000;
constexpr int kMaxDepth = 32;                       // nested open sequences
// The pixel data tag, compared against the combined tags from tagOf.
constexpr std::uint32_t kPixelData = 0x7fe00010u;

const char *const kVrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                            "LT", "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ",
                            "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
// Representations whose length takes four bytes after two reserved ones.
const char *const kLongVrs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
const char *const kTextVrs[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT",
                                "PN", "SH", "ST", "TM", "UC", "UI", "UR", "UT"};

// Compares only the first two characters, so vr need not be terminated.
template <std::size_t N>
bool inList(const char *const (&list)[N], const char *vr)
{
    for (const char *v : list)
        if (v[0] == vr[0] && v[1] == vr[1])
            return true;
    return false;
}

// Positional reads through a window, so that the many small element
// headers cost few system calls.
class Source {
public:
    Source(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    std::int64_t size() const { return size_; }

    // Up to n bytes at pos; the count read.
    std::size_t read(std::int64_t pos, void *out, std::size_t n)
    {
        // Positions outside the size given at construction read nothing.
        if (pos < 0 || pos >= size_)
            return 0;
        n = std::size_t(std::min<std::int64_t>(std::int64_t(n), size_ - pos));
        // Reads larger than the window bypass it and go straight to the file.
        if (n > kWindow)
            return std::size_t(std::max<std::int64_t>(0, readSome(fd_, out, n, pos)));
        // A request not wholly inside the window refills it from pos; the window shrinks to what
        // was read, so near the end of the file it may be shorter than kWindow.
        if (pos < start_ || pos + std::int64_t(n) > start_ + std::int64_t(window_.size())) {
            window_.resize(kWindow);
            std::int64_t got = readSome(fd_, window_.data(), kWindow, pos);
            window_.resize(std::size_t(std::max<std::int64_t>(0, got)));
            start_ = pos;
        }
        // May return fewer than n when the file on disk is shorter than the size given.
        std::size_t have = std::size_t(std::min<std::int64_t>(std::int64_t(n), start_ + std::int64_t(window_.size()) - pos));
        std::memcpy(out, window_.data() + (pos - start_), have);
        return have;
    }

private:
    static constexpr std::size_t kWindow = 65536;
    int fd_;
    std::int64_t size_;
    std::vector<std::uint8_t> window_;
    // The window starts empty, so the first read always fills it.
    std::int64_t start_ = 0;
};

struct Header {
    std::uint16_t group = 0, element = 0;
    char vr[3] = {' ', ' ', 0};
    std::uint32_t length = 0;
    // 8, or 12 for the explicit long representations.
    int size = 0;  // bytes of tag, representation and length
};

class Parser {
public:
    Parser(int fd, std::int64_t size) : src_(fd, size) {}

    int run(Parsed &out);

private:
    bool header(std::int64_t pos, Header &h, bool explicitVr, bool big);
    std::int64_t skipSequence(std::int64_t pos, bool explicitVr, bool big, int depth);
    std::int64_t skipItem(std::int64_t pos, bool explicitVr, bool big, int depth);
    bool store(Tcl_HashTable *table, const Header &h, std::int64_t valuePos, std::uint32_t length);
    int fail(std::int64_t pos);

    Source src_;
    // Until this is set, fail reports nothing and gives 0, so other probes may still claim the
    // file.
    bool recognised_ = false;  // sure enough that this is DICOM to report errors
    int count_ = 0;
    std::int64_t keptTotal_ = 0;
    // Last element of each tag's chain, so a repeated tag is appended in file order without
    // walking the chain.
    std::unordered_map<std::uint32_t, Element *> tails_;
};

// Needs 8 bytes; 12 only for long explicit representations. Explicit headers must name a listed
// representation or the header fails; implicit ones take it from the dictionary, with element 0
// read as UL and unknown tags as UN.
bool Parser::header(std::int64_t pos, Header &h, bool explicitVr, bool big)
{
    std::uint8_t b[12];
    std::size_t n = src_.read(pos, b, sizeof b);
    if (n < 8)
        return false;
    h.group = rd16(b, big);
    h.element = rd16(b + 2, big);
    h.vr[0] = h.vr[1] = ' ';
    if (h.group == 0xfffe) {  // items and delimiters carry no representation
        h.length = rd32(b + 4, big);
        h.size = 8;
        return true;
    }
    if (explicitVr) {
        h.vr[0] = char(b[4]);
        h.vr[1] = char(b[5]);
        if (!inList(kVrs, h.vr))
            return false;
        if (inList(kLongVrs, h.vr)) {
            if (n < 12)
                return false;
            h.length = rd32(b + 8, big);
            h.size = 12;
        } else {
            h.length = rd16(b + 6, big);
            h.size = 8;
        }
        return true;
    }
    h.length = rd32(b + 4, big);
    h.size = 8;
    // lookup and tagOf are called only for non-zero elements.
    const DictEntry *d = h.element == 0 ? nullptr : lookup(tagOf(h.group, h.element));
    const char *vr = h.element == 0 ? "UL" : d ? d->vr : "UN";
    h.vr[0] = vr[0];
    h.vr[1] = vr[1];
    return true;
}

// An open sequence: items up to the sequence delimiter. The position after
// it, or -1.
std::int64_t Parser::skipSequence(std::int64_t pos, bool explicitVr, bool big, int depth)
{
    if (depth > kMaxDepth)
        return -1;
    while (true) {
        std::uint8_t b[8];
        if (src_.read(pos, b, 8) != 8)
            return -1;
        const unsigned g = rd16(b, big), e = rd16(b + 2, big);
        const std::uint32_t len = rd32(b + 4, big);
        if (g != 0xfffe)
            return -1;
        pos += 8;
        if (e == 0xe0dd)
            return pos;
        if (e != 0xe000)
            return -1;
        if (len == kUndefined) {
            pos = skipItem(pos, explicitVr, big, depth + 1);
            if (pos < 0)
                return -1;
        } else {
            pos += len;
            // Stated lengths come from the file, so each jump is checked against its size.
            if (pos > src_.size())
                return -1;
        }
    }
}

// An open item: elements up to the item delimiter.
std::int64_t Parser::skipItem(std::int64_t pos, bool explicitVr, bool big, int depth)
{
    if (depth > kMaxDepth)
        return -1;
    while (true) {
        Header h;
        if (!header(pos, h, explicitVr, big))
            return -1;
        pos += h.size;
        if (h.group == 0xfffe && h.element == 0xe00d)
            return pos;
        if (h.length == kUndefined) {
            // Unknown contents are coded implicitly.
            pos = skipSequence(pos, explicitVr && std::strcmp(h.vr, "UN") != 0, big, depth + 1);
            if (pos < 0)
                return -1;
        } else {
            pos += h.length;
            if (pos > src_.size())
                return -1;
        }
    }
}

// Allocates the element with its kept value bytes directly after it and one more zeroed byte, so
// text values end in a NUL. Pixel data, sequences and undefined lengths keep nothing. Fails only
// on too many elements; allocation failure throws.
bool Parser::store(Tcl_HashTable *table, const Header &h, std::int64_t valuePos, std::uint32_t length)
{
    if (++count_ > kMaxElements) {
        console::err(msg::kDicomTooMany);
        return false;
    }
    const std::uint32_t tag = tagOf(h.group, h.element);
    std::uint32_t kept = 0;
    if (length != kUndefined && length <= kMaxKept && tag != kPixelData && std::strcmp(h.vr, "SQ") != 0 &&
        keptTotal_ + length <= kMaxKeptTotal)
        kept = length;
    auto *e = static_cast<Element *>(gmemCalloc(sizeof(Element) + kept + 1, "readDICOM"));
    if (!e)
        throw std::bad_alloc();
    e->group = h.group;
    e->element = h.element;
    std::memcpy(e->vr, h.vr, 2);
    e->length = length;
    e->offset = valuePos;
    // Records the bytes actually read, which can be fewer than planned in a short file.
    e->kept = std::uint32_t(src_.read(valuePos, reinterpret_cast<std::uint8_t *>(e + 1), kept));
    keptTotal_ += e->kept;
    auto tail = tails_.find(tag);
    // A repeated tag joins the end of the first one's chain; the hash table keeps only the first
    // element.
    if (tail != tails_.end()) {
        tail->second->link.next = &e->link;
        tail->second = e;
        return true;
    }
    int isNew = 0;
    // The tag itself is the integer key.
    Tcl_HashEntry *entry = createHashEntry(table, reinterpret_cast<const void *>(std::uintptr_t(tag)), &isNew);
    if (!entry) {
        gmemFree(e);
        throw std::bad_alloc();
    }
    setHashValue(entry, e);
    tails_[tag] = e;
    return true;
}

int Parser::fail(std::int64_t pos)
{
    if (!recognised_)
        return 0;
    console::err(format(msg::kDicomBroken, (long long)pos));
    return -1;
}

// Transfer syntaxes read here; every other one holds compressed pixels.
void applyTransferSyntax(Parsed &out)
{
    const std::string &ts = out.transferSyntax;
    if (ts == "1.2.840.10008.1.2") {
        out.explicitVr = false;
    } else if (ts == "1.2.840.10008.1.2.2") {
        out.bigEndian = true;
    } else if (ts != "1.2.840.10008.1.2.1") {
        out.compressed = true;
    }
}

// Drops trailing spaces and NULs and leading spaces: "  AB \0" gives "AB"; an all-space value
// gives an empty string.
std::string trimmed(const std::uint8_t *p, std::size_t n)
{
    std::string s(reinterpret_cast<const char *>(p), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    std::size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : s.substr(start);
}

// Returns 1 for a DICOM file, 0 when it does not look like one and -1 after reporting an error.
int Parser::run(Parsed &out)
{
    out.fileSize = src_.size();
    std::uint8_t pre[132];
    std::size_t got = src_.read(0, pre, sizeof pre);
    std::int64_t pos = 0;
    // A 128-byte preamble followed by "DICM" puts the first element at 132 and counts the file as
    // DICOM at once.
    if (got == sizeof pre && std::memcmp(pre + 128, "DICM", 4) == 0) {
        pos = 132;
        recognised_ = true;
    }
    std::uint8_t first[8];
    if (src_.read(pos, first, 8) != 8)
        return fail(pos);
    // Meta elements are always little-endian, so group 2 is read that way; without meta
    // information only group 8 is accepted as a start.
    const unsigned group = byteio::le16(first);
    bool inMeta = group == 2;
    if (group != 2 && group != 8)
        return recognised_ ? fail(pos) : 0;
    if (!inMeta) {
        // No meta information: the first element shows the coding.
        char vr[3] = {char(first[4]), char(first[5]), 0};
        // Without meta information explicit coding is guessed from whether bytes 4 and 5 name a
        // known representation; byte order keeps its default.
        out.explicitVr = inList(kVrs, vr);
    }
    out.elements.reset(createIntHashTable());
    if (!out.elements)
        throw std::bad_alloc();
    Tcl_HashTable *table = out.elements.get();
    const std::int64_t size = src_.size();
    while (pos < size) {
        if (inMeta) {
            std::uint8_t g[2];
            // The meta group ends at the first element outside group 2 or at file end; the
            // transfer syntax is read and applied once, there.
            if (src_.read(pos, g, 2) != 2 || byteio::le16(g) != 2) {
                inMeta = false;
                if (const Element *ts = findElement(table, tagOf(2, 0x10)))
                    out.transferSyntax = trimmed(ts->value(), ts->kept);
                applyTransferSyntax(out);
                // A deflated data set cannot be walked element by element.
                if (out.transferSyntax == "1.2.840.10008.1.2.1.99")
                    break;
            }
        }
        const bool explicitVr = inMeta || out.explicitVr;
        const bool big = !inMeta && out.bigEndian;
        Header h;
        if (!header(pos, h, explicitVr, big)) {
            // Fewer than 8 bytes left after at least one element are taken as padding.
            if (size - pos < 8 && count_ > 0)
                break;  // trailing padding
            return fail(pos);
        }
        const std::int64_t valuePos = pos + h.size;
        if (h.group == 0xfffe) {  // a stray item or delimiter
            // A stray item of known length is skipped whole; delimiters and undefined items skip
            // only their header, so what follows is parsed as elements.
            pos = valuePos + (h.element == 0xe000 && h.length != kUndefined ? std::int64_t(h.length) : 0);
            if (pos > size)
                return fail(pos);
            continue;
        }
        const bool pixels = tagOf(h.group, h.element) == kPixelData;
        if (h.length == kUndefined) {
            if (!store(table, h, valuePos, kUndefined))
                return -1;
            if (pixels) {  // encapsulated frames
                out.compressed = true;
                break;
            }
            std::int64_t next = skipSequence(valuePos, explicitVr && std::strcmp(h.vr, "UN") != 0, big, 0);
            if (next < 0)
                return fail(pos);
            pos = next;
        } else {
            std::uint32_t length = h.length;
            // Only pixel data may run past the end of the file.
            if (valuePos + std::int64_t(length) > size) {
                if (!pixels)
                    return fail(pos);
                length = std::uint32_t(size - valuePos);  // a cut file keeps its whole frames
            }
            if (!store(table, h, valuePos, length))
                return -1;
            pos = valuePos + std::int64_t(length);
        }
        // Without a preamble, three elements parsed make the file count as DICOM.
        if (count_ >= 3)
            recognised_ = true;
    }
    if (!recognised_)
        return 0;
    return 1;
}

class DicomReader;

// Live readers, so that their element tables go at package exit.
std::vector<DicomReader *> &liveReaders()
{
    // Every DicomReader adds itself on construction and removes itself on destruction.
    static std::vector<DicomReader *> readers;
    return readers;
}

struct Layout {
    // File position of the first frame's pixels.
    std::int64_t offset = 0;      // pixel data
    std::int64_t frameBytes = 0;
    int frames = 1;
    int spp = 1;
    bool planar = false;
    int bytes = 1;                // per sample
    int bitsStored = 8;
    // With 12 stored bits and high bit 15 the shift is 4; with high bit 11 it is 0.
    int shift = 0;                // of the stored bits within a sample
    bool isSigned = false;
    bool big = false;
    float frameTime = 0;
    // Colour stored as luminance and colour differences (full range), read
    // as red, green and blue; 422 keeps one pair of differences for two
    // pixels.
    enum Ybr { kRgb, kYbrFull, kYbrFull422 } ybr = kRgb;
};

// Owns the element table of its file and reads uncompressed frames; frame_ picks the frame every
// offset is taken from.
class DicomReader : public FormatReader {
public:
    DicomReader(Table elements, const Layout &layout) : elements_(std::move(elements)), l_(layout)
    {
        liveReaders().push_back(this);
        ensureExitStep();
    }
    ~DicomReader() override
    {
        auto &live = liveReaders();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }

    Tcl_HashTable *elements() const { return elements_.get(); }
    bool bigEndian() const { return l_.big; }
    // Drops the element table early, as releaseAll does at exit.
    void release() { elements_.reset(); }

    void attach(RAMIMG *img) override { img->frameTime = l_.frameTime; }

    bool fill(RAMIMG *img, int line, int band, std::uint8_t *dest) override
    {
        const IMAGEDEF &d = img->def;
        if (l_.ybr != Layout::kRgb) {
            fillYbr(img, line, band, dest);
            return true;
        }
        std::vector<std::uint8_t> record(std::size_t(d.block), 0);
        std::size_t got = std::size_t(std::max<std::int64_t>(0, readSome(img->fd, record.data(), record.size(),
                                                                            recordOffset(d, line, band))));
        // Bytes past what the file holds become zero, so a cut frame reads as black.
        std::fill(record.begin() + std::ptrdiff_t(got), record.end(), 0);
        // Single-band and planar records hold one band, so only the asked one is converted.
        if (!interleaved(d)) {
            toSamples(record.data(), 1, 0, d.columns, dest);
            return true;
        }
        for (int b = 0; b < d.nbands; b++) {
            std::uint8_t *out = b == band ? dest : claimSlot(img, line, b);
            if (out)
                toSamples(record.data(), d.nbands, b, d.columns, out);
        }
        return true;
    }

    bool writeBack(RAMIMG *img, int line, int band) override
    {
        const IMAGEDEF &d = img->def;
        const int slot = heldSlot(img, line, band);
        // Red, green and blue do not go back into colour differences
        // without loss: such files are not changed.
        if (slot < 0 || l_.ybr != Layout::kRgb)
            return false;
        const std::uint8_t *src = slotData(img, slot);
        std::vector<std::uint8_t> record(std::size_t(d.block), 0);
        const std::int64_t offset = recordOffset(d, line, band);
        // The whole record must be in the file; lines past a cut frame are not written.
        if (!readAt(img->fd, record.data(), record.size(), offset))
            return false;  // beyond the pixels the file keeps
        // One-band and planar records keep their band at position 0.
        fromSamples(src, interleaved(d) ? d.nbands : 1, interleaved(d) ? band : 0, d.columns, record.data());
        return writeAt(img->fd, record.data(), record.size(), offset);
    }

    int volumes() const override { return l_.frames; }
    int currentVolume() const override { return frame_; }
    bool selectVolume(RAMIMG *img, int volume) override
    {
        if (volume < 0 || volume >= l_.frames)
            return false;
        if (volume != frame_) {
            // Pending lines are written before frame_ changes, since recordOffset depends on it;
            // the cache is then dropped so later lines come from the new frame.
            flush(img);  // changed lines belong to the frame they came from
            frame_ = volume;
            dropCache(img);
        }
        return true;
    }

private:
    bool interleaved(const IMAGEDEF &d) const { return d.nbands > 1 && !l_.planar; }

    // A line of a YBR image: its luminance and differences read (one
    // record, or one a plane) and turned into the three bands.
    void fillYbr(RAMIMG *img, int line, int band, std::uint8_t *dest)
    {
        const IMAGEDEF &d = img->def;
        const std::size_t columns = std::size_t(d.columns);
        std::vector<std::uint8_t> ybr(columns * 3, 0);
        // Planar files hold one 8-bit plane of rows per component, so each of the three is read
        // from its own plane.
        if (l_.planar) {
            for (int b = 0; b < 3; b++)
                readSome(img->fd, ybr.data() + std::size_t(b) * columns, columns, recordOffset(d, line, b));
        } else {
            std::vector<std::uint8_t> record(std::size_t(d.block), 0);
            readSome(img->fd, record.data(), record.size(), recordOffset(d, line, band));
            for (std::size_t x = 0; x < columns; x++) {
                if (l_.ybr == Layout::kYbrFull422) {
                    // 422 packs two pixels as Y0, Y1, Cb, Cr: pixel 5 reads the pair at byte 8 and
                    // its Y at pair[1].
                    const std::uint8_t *pair = record.data() + x / 2 * 4;
                    ybr[x] = pair[x % 2];
                    ybr[columns + x] = pair[2];
                    ybr[2 * columns + x] = pair[3];
                } else {
                    for (int b = 0; b < 3; b++)
                        ybr[std::size_t(b) * columns + x] = record[3 * x + std::size_t(b)];
                }
            }
        }
        std::uint8_t *out[3];
        for (int b = 0; b < 3; b++)
            out[b] = b == band ? dest : claimSlot(img, line, b);
        for (std::size_t x = 0; x < columns; x++) {
            // Full-range conversion: Y 100 with Cb and Cr 128 gives 100 in all three bands;
            // results are rounded and clamped to 0 to 255.
            const double y = ybr[x], cb = ybr[columns + x] - 128.0, cr = ybr[2 * columns + x] - 128.0;
            const double rgb[3] = {y + 1.402 * cr, y - 0.114 * 1.772 / 0.587 * cb - 0.299 * 1.402 / 0.587 * cr,
                                   y + 1.772 * cb};
            for (int b = 0; b < 3; b++)
                if (out[b])
                    out[b][x] = std::uint8_t(std::clamp(std::floor(rgb[b] + 0.5), 0.0, 255.0));
        }
    }

    std::int64_t recordOffset(const IMAGEDEF &d, int line, int band) const
    {
        std::int64_t base = l_.offset + std::int64_t(frame_) * l_.frameBytes;
        if (d.nbands > 1 && l_.planar)
            return base + (std::int64_t(band) * d.rows + line) * d.block;
        return base + std::int64_t(line) * d.block;
    }

    // The stored bits of a raw sample, sign-extended for signed pixels.
    std::int64_t valueOf(std::uint32_t raw) const
    {
        const std::uint32_t mask = l_.bitsStored >= 32 ? 0xffffffffu : (1u << l_.bitsStored) - 1;
        std::uint32_t v = (raw >> l_.shift) & mask;
        // A set top stored bit is a sign: 12 stored bits of 0xfff give -1.
        if (l_.isSigned && l_.bitsStored < 32 && (v >> (l_.bitsStored - 1)) & 1)
            return std::int64_t(v) - (std::int64_t(1) << l_.bitsStored);
        return l_.isSigned && l_.bitsStored == 32 ? std::int64_t(std::int32_t(v)) : std::int64_t(v);
    }

    std::uint32_t rawAt(const std::uint8_t *p) const
    {
        // Samples of 1, 2 or 4 bytes in the file's byte order.
        switch (l_.bytes) {
        case 1: return p[0];
        case 2: return rd16(p, l_.big);
        default: return rd32(p, l_.big);
        }
    }

    void putRaw(std::uint8_t *p, std::uint32_t v) const
    {
        // Writes the sample back in the file's byte order, the inverse of rawAt.
        for (int i = 0; i < l_.bytes; i++)
            p[i] = std::uint8_t(v >> (8 * (l_.big ? l_.bytes - 1 - i : i)));
    }

    void toSamples(const std::uint8_t *record, int stride, int band, int columns, std::uint8_t *out) const
    {
        for (int x = 0; x < columns; x++) {
            const std::uint8_t *p = record + (std::size_t(x) * std::size_t(stride) + std::size_t(band)) * std::size_t(l_.bytes);
            // Negative values end up as two's complement of the sample width.
            const std::uint32_t v = std::uint32_t(valueOf(rawAt(p)));
            // Output samples are in native byte order at the width of the file's samples.
            switch (l_.bytes) {
            case 1: out[x] = std::uint8_t(v); break;
            case 2: {
                std::uint16_t s = std::uint16_t(v);
                std::memcpy(out + 2 * x, &s, 2);
                break;
            }
            default: std::memcpy(out + 4 * std::size_t(x), &v, 4);
            }
        }
    }

    // Puts samples into their stored bits, keeping the other bits of the
    // record (overlays live there in some files).
    void fromSamples(const std::uint8_t *in, int stride, int band, int columns, std::uint8_t *record) const
    {
        const std::uint32_t mask = l_.bitsStored >= 32 ? 0xffffffffu : (1u << l_.bitsStored) - 1;
        for (int x = 0; x < columns; x++) {
            std::uint8_t *p = record + (std::size_t(x) * std::size_t(stride) + std::size_t(band)) * std::size_t(l_.bytes);
            std::uint32_t v;
            switch (l_.bytes) {
            case 1: v = in[x]; break;
            case 2: {
                std::uint16_t s;
                std::memcpy(&s, in + 2 * x, 2);
                v = s;
                break;
            }
            default: std::memcpy(&v, in + 4 * std::size_t(x), 4);
            }
            const std::uint32_t raw = rawAt(p);
            // With 12 stored bits and shift 4, bits 0 to 3 of the stored sample are kept.
            putRaw(p, (raw & ~(mask << l_.shift)) | ((v & mask) << l_.shift));
        }
    }

    Table elements_;
    Layout l_;
    int frame_ = 0;
};

// Numbers of the elements that describe the image.
struct Values {
    Tcl_HashTable *table;
    bool big;

    // Group 2 is always little-endian; a missing or short element gives fallback.
    long us(unsigned g, unsigned e, long fallback) const
    {
        const Element *el = findElement(table, tagOf(g, e));
        if (!el || el->kept < 2)
            return fallback;
        return rd16(el->value(), big && g != 2);
    }
    std::string text(unsigned g, unsigned e) const
    {
        const Element *el = findElement(table, tagOf(g, e));
        return el ? trimmed(el->value(), el->kept) : std::string();
    }
    // Only the leading number counts, so a multi-valued "2\3" gives 2; empty or non-finite text
    // gives false.
    bool number(unsigned g, unsigned e, double &out) const
    {
        std::string t = text(g, e);
        char *end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (t.empty() || end == t.c_str() || !std::isfinite(v))
            return false;
        out = v;
        return true;
    }
};

// The palette of a "PALETTE COLOR" image from its lookup tables.
void readPalette(const Values &v, IMAGEDEF &d)
{
    int entries = 256;
    for (int c = 0; c < 3; c++) {
        const Element *desc = findElement(v.table, tagOf(0x28, 0x1101 + unsigned(c)));
        const Element *data = findElement(v.table, tagOf(0x28, 0x1201 + unsigned(c)));
        if (!desc || desc->kept < 6 || !data)
            return;
        const std::uint8_t *p = desc->value();
        long n = rd16(p, v.big);
        long first = rd16(p + 2, v.big);
        const int bits = rd16(p + 4, v.big);
        // A count of zero stands for 65536 entries.
        if (n == 0)
            n = 65536;
        if (first > 255)
            return;
        const long words = long(data->kept / 2);
        if (words < 1)
            return;
        n = std::min(n, words);
        entries = int(std::min<long>(entries, first + n));
        for (int i = 0; i < 256; i++) {
            const long j = std::clamp<long>(i - first, 0, n - 1);
            const unsigned w = rd16(data->value() + 2 * j, v.big);
            // 16-bit entries keep their high byte unless bits is at most 8 and the value fits.
            d.palette[i][c] = std::uint8_t(bits <= 8 && w <= 255 ? w : w >> 8);
        }
    }
    // The smallest first + n over the channels, never above 256.
    d.nindices = entries;
}

}  // namespace

int parseFile(int fd, Parsed &out)
{
    std::int64_t size = fileSize(fd);
    // Files under 8 bytes cannot hold one element.
    if (size < 8)
        return 0;
    Parser parser(fd, size);
    int r = parser.run(out);
    // The element table is kept only for a recognised file.
    if (r <= 0)
        out.elements.reset();
    return r;
}

const Element *findElement(Tcl_HashTable *elements, std::uint32_t tag)
{
    if (!elements)
        return nullptr;
    Tcl_HashEntry *h = findHashEntry(elements, reinterpret_cast<const void *>(std::uintptr_t(tag)));
    // The first element of the tag's chain; later repeats follow through next().
    return h ? static_cast<const Element *>(getHashValue(h)) : nullptr;
}

std::vector<const Element *> sortedElements(Tcl_HashTable *elements)
{
    std::vector<const Element *> heads;
    if (!elements)
        return heads;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = firstHashEntry(elements, &search); h; h = nextHashEntry(&search))
        heads.push_back(static_cast<const Element *>(getHashValue(h)));
    // Chains are ordered by tag, each followed by its repeats in file order.
    std::sort(heads.begin(), heads.end(), [](const Element *a, const Element *b) {
        return tagOf(a->group, a->element) < tagOf(b->group, b->element);
    });
    std::vector<const Element *> all;
    for (const Element *e : heads)
        for (; e; e = e->next())
            all.push_back(e);
    return all;
}

std::string valueText(const Element &e, bool bigEndian)
{
    const bool big = bigEndian && e.group != 2;
    const std::uint8_t *p = e.value();
    const std::size_t n = e.kept;
    // Text values are trimmed and control characters other than newline and tab become '?'.
    if (inList(kTextVrs, e.vr)) {
        std::string s = trimmed(p, n);
        for (char &c : s)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
                c = '?';
        return s;
    }
    std::string out;
    constexpr std::size_t kMaxValues = 32;
    auto add = [&](const std::string &v) {
        if (!out.empty())
            out += ' ';
        out += v;
    };
    std::size_t size = std::strcmp(e.vr, "US") == 0 || std::strcmp(e.vr, "SS") == 0   ? 2
                       : std::strcmp(e.vr, "UL") == 0 || std::strcmp(e.vr, "SL") == 0 ||
                               std::strcmp(e.vr, "FL") == 0 || std::strcmp(e.vr, "AT") == 0
                           ? 4
                       : std::strcmp(e.vr, "FD") == 0 ? 8
                                                      : 0;
    if (size == 0)
        return out;
    // One value per whole sample in the kept bytes, up to 32, then "..."; other representations
    // give an empty string.
    for (std::size_t i = 0; i + size <= n; i += size) {
        if (i / size >= kMaxValues) {
            add("...");
            break;
        }
        const std::uint8_t *q = p + i;
        if (std::strcmp(e.vr, "US") == 0)
            add(format("%u", unsigned(rd16(q, big))));
        else if (std::strcmp(e.vr, "SS") == 0)
            add(format("%d", int(std::int16_t(rd16(q, big)))));
        else if (std::strcmp(e.vr, "UL") == 0)
            add(format("%u", unsigned(rd32(q, big))));
        else if (std::strcmp(e.vr, "SL") == 0)
            add(format("%d", int(std::int32_t(rd32(q, big)))));
        else if (std::strcmp(e.vr, "AT") == 0)
            add(format("(%04x,%04x)", unsigned(rd16(q, big)), unsigned(rd16(q + 2, big))));
        else if (std::strcmp(e.vr, "FL") == 0) {
            std::uint32_t u = rd32(q, big);
            float f;
            std::memcpy(&f, &u, 4);
            add(format("%g", double(f)));
        } else {
            // The double's bits are assembled in the file's order, then copied into the value.
            std::uint64_t u = big ? (std::uint64_t(rd32(q, true)) << 32 | rd32(q + 4, true))
                                  : (std::uint64_t(rd32(q + 4, false)) << 32 | rd32(q, false));
            double f;
            std::memcpy(&f, &u, 8);
            add(format("%.17g", f));
        }
    }
    return out;
}

Tcl_HashTable *imageElements(RAMIMG *img, bool *bigEndian)
{
    if (!img || !img->state || img->def.imgid != IMG_DICOM)
        return nullptr;
    // Only images read through a DicomReader have a table.
    auto *reader = dynamic_cast<DicomReader *>(img->state->reader.get());
    if (!reader)
        return nullptr;
    if (bigEndian)
        *bigEndian = reader->bigEndian();
    return reader->elements();
}

void releaseAll()
{
    // Readers stay registered; only their tables go.
    for (DicomReader *r : liveReaders())
        r->release();
    releaseDictionary();
}

}  // namespace quib::ramimg::dicom

namespace quib::ramimg {

int probeDicom(int fd, const std::string &, IMAGEDEF &d, std::unique_ptr<FormatReader> &reader)
{
    using namespace dicom;
    Parsed p;
    int r = parseFile(fd, p);
    // 0 lets other probes try; -1 has already been reported.
    if (r <= 0)
        return r;
    if (p.compressed) {
        console::err(msg::kDicomCompressed);
        return -1;
    }
    const Values v{p.elements.get(), p.bigEndian};
    const Element *pixels = findElement(p.elements.get(), tagOf(0x7fe0, 0x0010));
    if (!pixels) {
        console::err(msg::kDicomNoPixels);
        return -1;
    }
    const long rows = v.us(0x28, 0x10, 0), columns = v.us(0x28, 0x11, 0);
    const long spp = v.us(0x28, 0x02, 1);
    const long bitsAllocated = v.us(0x28, 0x100, 0);
    // Missing values chain: stored bits default to allocated bits, the high bit to stored bits
    // minus one.
    long bitsStored = v.us(0x28, 0x101, bitsAllocated);
    long highBit = v.us(0x28, 0x102, bitsStored - 1);
    const bool isSigned = v.us(0x28, 0x103, 0) == 1;
    const bool planar = v.us(0x28, 0x06, 0) == 1;
    const std::string photometric = v.text(0x28, 0x04);
    Layout::Ybr ybr = Layout::kRgb;
    // Colour differences are read only for three 8-bit samples, and 422 only when interleaved;
    // other interpretations are read as stored.
    if (spp == 3 && bitsAllocated == 8 && photometric == "YBR_FULL")
        ybr = Layout::kYbrFull;
    else if (spp == 3 && bitsAllocated == 8 && photometric == "YBR_FULL_422" && !planar)
        ybr = Layout::kYbrFull422;
    // 422 needs an even width because pixels come in pairs.
    if (rows < 1 || columns < 1 || (spp != 1 && spp != 3) || (ybr == Layout::kYbrFull422 && columns % 2)) {
        console::err(msg::kDicomGeometry);
        return -1;
    }
    if (bitsAllocated != 8 && bitsAllocated != 16 && bitsAllocated != 32) {
        console::err(format(msg::kDicomBits, int(bitsAllocated)));
        return -1;
    }
    // Out-of-range stored bits or high bit are replaced, not refused.
    if (bitsStored < 1 || bitsStored > bitsAllocated)
        bitsStored = bitsAllocated;
    if (highBit < bitsStored - 1 || highBit >= bitsAllocated)
        highBit = bitsStored - 1;

    Layout l;
    l.offset = pixels->offset;
    l.spp = int(spp);
    l.planar = planar && spp > 1;
    l.bytes = int(bitsAllocated / 8);
    l.bitsStored = int(bitsStored);
    l.shift = int(highBit + 1 - bitsStored);
    l.isSigned = isSigned;
    l.big = p.bigEndian;
    l.ybr = ybr;
    // 422 stores four bytes for two pixels.
    l.frameBytes = std::int64_t(rows) * columns * (ybr == Layout::kYbrFull422 ? 2 : spp) * l.bytes;
    // Bounded by both the element length and the bytes the file holds.
    const std::int64_t available = std::min<std::int64_t>(pixels->length, p.fileSize - pixels->offset);
    double declared = 1;
    if (!v.number(0x28, 0x08, declared) || declared < 1)
        declared = 1;
    const std::int64_t whole = available / l.frameBytes;
    if (whole < 1) {
        console::err(msg::kDicomShortPixels);
        return -1;
    }
    // Declared frames, limited to whole frames present: 10 declared with room for 7.5 gives 7.
    l.frames = int(std::min<double>({declared, double(whole), 2147483647.0}));
    double frameTime = 0;
    if (v.number(0x18, 0x1063, frameTime))
        l.frameTime = float(frameTime);

    initProbeDef(d);
    d.imgid = IMG_DICOM;
    switch (bitsAllocated) {
    case 8: d.pixel = isSigned ? PIXEL_SBYTE : PIXEL_BYTE; break;
    case 16: d.pixel = isSigned ? PIXEL_SHORT : PIXEL_USHORT; break;
    default: d.pixel = isSigned ? PIXEL_LONG : PIXEL_ULONG; break;
    }
    d.bits = bitsOfPixel(d.pixel);
    d.nbands = int(spp);
    d.rows = int(rows);
    d.columns = int(columns);
    d.msbf = p.bigEndian ? 1 : 0;
    d.frames = l.frames;
    // 422 stores two bytes a pixel; planar records hold one sample.
    const std::int64_t block =
        ybr == Layout::kYbrFull422 ? std::int64_t(columns) * 2 : std::int64_t(columns) * (l.planar ? 1 : spp) * l.bytes;
    if (pixels->offset > 0x7fffffff || !checkGeometry(d).empty()) {
        console::err(msg::kDicomGeometry);
        return -1;
    }
    d.offset = int(pixels->offset);
    d.block = int(block);

    std::string spacing = v.text(0x28, 0x30);
    double dy = 0, dx = 0;
    // Pixel spacing is "row\column", so dy comes first.
    if (std::sscanf(spacing.c_str(), "%lf\\%lf", &dy, &dx) == 2 && dy > 0 && dx > 0 && std::isfinite(dx) &&
        std::isfinite(dy)) {
        d.dy = dy;
        d.dx = dx;
    }
    double intercept = 0, slope = 1;
    if (v.number(0x28, 0x1052, intercept))
        d.z0 = intercept;
    // Rescale intercept and slope go to z0 and zscale; a zero slope is ignored.
    if (v.number(0x28, 0x1053, slope) && slope != 0)
        d.zscale = slope;
    if (spp == 1 && bitsAllocated == 8 && v.text(0x28, 0x04) == "PALETTE COLOR")
        readPalette(v, d);

    // The element table moves into the reader, which then owns it.
    reader = std::make_unique<DicomReader>(std::move(p.elements), l);
    return IMG_DICOM;
}

}  // namespace quib::ramimg
