// Shape sets: the shapefile layout read and written, records built from
// lists and checked, selections, and the measures of records.
#include "vector/shape.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/text.h"
#include "ramimg/formats/whole.h"
#include "vector/messages.h"

namespace quib::vector {

namespace {

// Size in bytes of the header that opens both the main file and the index; it is 50 of the 16-bit
// words in which the headers count lengths.
constexpr std::size_t kHeader = 100;

// One row per shape type: its code, the name info reports, and the upper-case word
// shapeTypeFromWord matches exactly.
struct TypeName {
    int code;
    const char *name, *word;
};
const TypeName kTypes[] = {
    {kNullShape, "NullShape", "NULL"},      {kPoint, "Point", "POINT"},
    {kPolyLine, "PolyLine", "POLYLINE"},    {kPolygon, "Polygon", "POLYGON"},
    {kMultiPoint, "MultiPoint", "MULTIPOINT"}, {kPointZ, "PointZ", "POINTZ"},
    {kPolyLineZ, "PolylineZ", "POLYLINEZ"}, {kPolygonZ, "PolygonZ", "POLYGONZ"},
    {kMultiPointZ, "MultiPointZ", "MULTIPOINTZ"}, {kPointM, "PointM", "POINTM"},
    {kPolyLineM, "PolylineM", "POLYLINEM"}, {kPolygonM, "PolygonM", "POLYGONM"},
    {kMultiPointM, "MultiPointM", "MULTIPOINTM"}, {kMultiPatch, "MultiPatch", "MULTIPATCH"},
};

// ------------------------------------------------------- byte-level access

std::int32_t be32(const std::uint8_t *p)
{
    // Big-endian, the order of the header's file code and length and of each record's number and
    // length; shifting unsigned values keeps byte 0's top bit out of a signed shift until the
    // final cast.
    return std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
}

std::int32_t le32(const std::uint8_t *p)
{
    // Little-endian, the order of the header's version and type and of types, counts and part
    // starts inside record content.
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

double le64(const std::uint8_t *p)
{
    // Bytes are folded from the last to the first so byte 0 ends up lowest; memcpy then takes the
    // 64 bits as a double without breaking aliasing rules.
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// The put helpers only append, so callers build a header or record content by calling them in file
// order.
void putBe32(std::vector<std::uint8_t> &out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(u >> s));
}

void putLe32(std::vector<std::uint8_t> &out, std::int32_t v)
{
    const std::uint32_t u = std::uint32_t(v);
    for (int s = 0; s < 32; s += 8)
        out.push_back(std::uint8_t(u >> s));
}

void putLe64(std::vector<std::uint8_t> &out, double d)
{
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int s = 0; s < 64; s += 8)
        out.push_back(std::uint8_t(v >> s));
}

// Reads what a record's content holds, never past its end.
class Reader {
public:
    Reader(const std::uint8_t *p, std::size_t n) : p_(p), n_(n) {}
    // Written as a difference rather than at_ + bytes <= n_ so that a huge count from a damaged
    // file cannot wrap the sum; at_ stays within n_ as long as each read is preceded by a has
    // check.
    bool has(std::uint64_t bytes) const { return bytes <= n_ - at_; }
    std::size_t left() const { return n_ - at_; }
    // Reads without checking the length; the caller must have called has first.
    std::int32_t i32()
    {
        std::int32_t v = le32(p_ + at_);
        at_ += 4;
        return v;
    }
    double f64()
    {
        double v = le64(p_ + at_);
        at_ += 8;
        return v;
    }

private:
    const std::uint8_t *p_;
    std::size_t n_, at_ = 0;
};

// Reads at most limit bytes of a regular file; fails when it cannot be opened, is not a regular
// file, or a read errors or ends early. An empty file gives true with no bytes.
bool readFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // A file longer than limit is cut, not refused, which lets fileInfo read just the header.
        bytes.resize(std::min<std::size_t>(std::size_t(st.st_size), limit));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            // pread may return fewer bytes than asked, so the loop goes on from done; a return of
            // 0 would never advance, so it counts as failure.
            ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            ok = n > 0;
            done += ok ? std::size_t(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}

// The index file's name: the last character becomes 'X' when it is 'P' and 'x' otherwise, so
// "roads.shp" gives "roads.shx" and "ROADS.SHP" gives "ROADS.SHX".
std::string indexPath(const std::string &path)
{
    std::string x = path;
    if (!x.empty())
        x.back() = x.back() == 'P' ? 'X' : 'x';
    return x;
}

// The content of a record of the given type; false when it is damaged.
bool parseContent(const std::uint8_t *p, std::size_t n, int setType, ShapeRecord &rec)
{
    Reader r(p, n);
    if (!r.has(4))
        return false;
    rec.xy.clear();
    rec.z.clear();
    rec.m.clear();
    rec.parts.clear();
    // Everything is cleared first so nothing from a record decoded earlier into the same rec
    // survives; on failure rec may still hold what was read before the damage.
    rec.partTypes.clear();
    rec.box = Box{};
    // A null record is only its type word and is accepted in a set of any type; any other type has
    // to match the set's type exactly.
    rec.type = r.i32();
    if (rec.type == kNullShape)
        return true;
    if (rec.type != setType)
        return false;
    const bool z = hasZ(rec.type), m = hasM(rec.type);
    // The byte count is checked before the resize, so a damaged count cannot make it allocate more
    // than the content holds.
    auto readPoints = [&](std::int64_t count) {
        if (!r.has(std::uint64_t(count) * 16))
            return false;
        rec.xy.resize(std::size_t(count) * 2);
        for (double &v : rec.xy)
            v = r.f64();
        return true;
    };
    // A range and one value per point; measures may be missing in files of
    // z types.
    auto readValues = [&](std::vector<double> &out, std::int64_t count, bool optional) {
        // When values are optional and their bytes are not there, the list stays empty and reading
        // goes on as a success.
        if (optional && !r.has(16 + std::uint64_t(count) * 8))
            return true;
        if (!r.has(16 + std::uint64_t(count) * 8))
            return false;
        // The stored range is skipped; computeBox rebuilds it from the values.
        r.f64();
        r.f64();
        out.resize(std::size_t(count));
        for (double &v : out)
            v = r.f64();
        return true;
    };
    // Point content is type, x, y, then z for z types and m for z and m types; m may be missing
    // only in a z type.
    if (isPointFamily(rec.type)) {
        if (!readPoints(1))
            return false;
        if (z) {
            if (!r.has(8))
                return false;
            rec.z = {r.f64()};
        }
        if (m) {
            if (r.has(8))
                rec.m = {r.f64()};
            else if (!z)
                return false;
        }
        rec.computeBox();
        return true;
    }
    // The stored box is skipped here too and rebuilt by computeBox at the end.
    if (!r.has(32))
        return false;
    for (int i = 0; i < 4; i++)
        r.f64();
    std::int64_t parts = 0;
    // Only polylines, polygons and multipatches carry a part count; multipoints go straight to the
    // point count.
    if (hasParts(rec.type) || rec.type == kMultiPatch) {
        if (!r.has(4))
            return false;
        parts = r.i32();
    }
    if (!r.has(4))
        return false;
    const std::int64_t count = r.i32();
    // A bound checked before any allocation: each part start needs 4 bytes and each point 16, so
    // counts larger than what is left cannot fit.
    if (parts < 0 || count < 0 || std::uint64_t(parts) > r.left() / 4 || std::uint64_t(count) > r.left() / 16)
        return false;
    // Part starts become part sizes: starts {0, 5} with 9 points give {5, 4}. The first start must
    // be 0 and starts may not decrease or pass the point count, though equal starts give an empty
    // part.
    if (parts) {
        std::vector<std::int64_t> starts(static_cast<std::size_t>(parts));
        for (auto &s : starts)
            s = r.i32();
        for (std::size_t i = 0; i < starts.size(); i++) {
            const std::int64_t end = i + 1 < starts.size() ? starts[i + 1] : count;
            if ((i == 0 && starts[0] != 0) || starts[i] < 0 || end < starts[i] || end > count)
                return false;
            rec.parts.push_back(int(end - starts[i]));
        }
        // A multipatch's part types follow its part starts, one 4-byte value per part.
        if (rec.type == kMultiPatch) {
            if (!r.has(std::uint64_t(parts) * 4))
                return false;
            for (std::int64_t i = 0; i < parts; i++)
                rec.partTypes.push_back(r.i32());
        }
    }
    // Points, then the z range and values, then the m range and values; m is optional only when
    // the type has z.
    if (!readPoints(count) || (z && !readValues(rec.z, count, false)) || (m && !readValues(rec.m, count, z)))
        return false;
    rec.computeBox();
    return true;
}

}  // namespace

// ------------------------------------------------------------------ types

bool isShapeType(int code)
{
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const TypeName &t) { return t.code == code; });
}

// Returns "Unknown" for a code not in the table, so callers always get a printable string.
const char *shapeTypeName(int code)
{
    for (const TypeName &t : kTypes)
        if (t.code == code)
            return t.name;
    return "Unknown";
}

// Exact, case-sensitive match against the table's upper-case words; -1 when none matches.
int shapeTypeFromWord(std::string_view w)
{
    for (const TypeName &t : kTypes)
        if (w == t.word)
            return t.code;
    return -1;
}

bool hasZ(int t)
{
    return t == kPointZ || t == kPolyLineZ || t == kPolygonZ || t == kMultiPointZ || t == kMultiPatch;
}

// Every type with z also counts as having m, so z records are read and written with m values too.
bool hasM(int t)
{
    return hasZ(t) || t == kPointM || t == kPolyLineM || t == kPolygonM || t == kMultiPointM;
}

// Multipatch carries parts as well but is not counted here, which is why callers test it
// separately.
bool hasParts(int t)
{
    return t == kPolyLine || t == kPolygon || t == kPolyLineZ || t == kPolygonZ || t == kPolyLineM || t == kPolygonM;
}

bool isPolygon(int t)
{
    return t == kPolygon || t == kPolygonZ || t == kPolygonM;
}

bool isPointFamily(int t)
{
    return t == kPoint || t == kPointZ || t == kPointM;
}

bool isMultiPointFamily(int t)
{
    return t == kMultiPoint || t == kMultiPointZ || t == kMultiPointM;
}

// Types not listed, kNullShape and kMultiPatch among them, give 0.
int geometryClass(int t)
{
    switch (t) {
    case kPoint: case kPointZ: case kMultiPointZ: case kPointM: case kMultiPointM: return 256;
    case kPolyLine: case kPolyLineZ: case kPolyLineM: return 512;
    case kPolygon: case kPolygonZ: case kPolygonM: return 1024;
    default: return 0;
    }
}

// Any code not listed gives -1.
int typeOfClass(int code)
{
    switch (code) {
    case 256: return kPoint;
    case 512: return kPolyLine;
    case 1024: return kPolygon;
    case 4352: return kPointM;
    case 4608: return kPolyLineM;
    case 5120: return kPolygonM;
    case 8448: return kPointZ;
    case 8704: return kPolyLineZ;
    case 9216: return kPolygonZ;
    case 16640: return kMultiPoint;
    case 16896: return kMultiPointM;
    case 17408: return kMultiPointZ;
    case 16384: return kMultiPatch;
    default: return -1;
    }
}

// The box starts from the first point and widens; a record without points keeps a default Box, and
// the z and m ranges are set only when those lists are non-empty.
void ShapeRecord::computeBox()
{
    box = Box{};
    const int n = points();
    if (n == 0)
        return;
    box.xmin = box.xmax = xy[0];
    box.ymin = box.ymax = xy[1];
    for (int i = 1; i < n; i++) {
        box.xmin = std::min(box.xmin, xy[2 * std::size_t(i)]);
        box.xmax = std::max(box.xmax, xy[2 * std::size_t(i)]);
        box.ymin = std::min(box.ymin, xy[2 * std::size_t(i) + 1]);
        box.ymax = std::max(box.ymax, xy[2 * std::size_t(i) + 1]);
    }
    if (!z.empty()) {
        auto [lo, hi] = std::minmax_element(z.begin(), z.end());
        box.zmin = *lo;
        box.zmax = *hi;
    }
    if (!m.empty()) {
        auto [lo, hi] = std::minmax_element(m.begin(), m.end());
        box.mmin = *lo;
        box.mmax = *hi;
    }
}

// ------------------------------------------------------------------- sets

ShapeSet::ShapeSet(int type) : type_(type) {}

// The main file is read whole and kept as the set's buffer, so each slot's offset points into
// those bytes; records from the first damaged one on are dropped and reported through notes, while
// why is set only when the file cannot be used at all.
std::unique_ptr<ShapeSet> ShapeSet::read(const std::string &path, std::string &why, std::string &notes)
{
    std::vector<std::uint8_t> shp;
    if (!readFile(path, shp, std::numeric_limits<std::size_t>::max())) {
        why = format(msg::kShapeOpen, path.c_str());
        return nullptr;
    }
    // The file must be at least a header long and begin with 9994, big-endian.
    if (shp.size() < kHeader || be32(shp.data()) != 9994) {
        why = msg::kShapeInvalidId;
        return nullptr;
    }
    // The set's shape type sits at byte 32, little-endian.
    const int type = le32(shp.data() + 32);
    if (!isShapeType(type)) {
        why = msg::kShapeInvalidId;
        return nullptr;
    }
    auto set = std::make_unique<ShapeSet>(type);
    set->file = path;
    // The header's total file length, in 16-bit words, at byte 24.
    const std::int64_t fileWords = be32(shp.data() + 24);
    // The records end where the header says, or where the file does.
    const std::size_t end = std::size_t(std::clamp<std::int64_t>(fileWords * 2, std::int64_t(kHeader),
                                                                 std::int64_t(shp.size())));
    // The index, when it agrees with the main file, says where records are.
    std::vector<std::pair<std::int64_t, std::int64_t>> entries;
    std::vector<std::uint8_t> shx;
    // The index is read up to 2^31 bytes; after its header each 8-byte entry holds a record's
    // offset and content length, both in words.
    if (readFile(indexPath(path), shx, std::size_t(1) << 31) && shx.size() >= kHeader) {
        const std::size_t n = (shx.size() - kHeader) / 8;
        // Starts at 50 words for the header and adds each record's 4-word record header plus
        // content: contents of 20 and 30 words give 50 + 24 + 34 = 108, which must equal the main
        // header's length or the index is dropped and records are scanned in sequence.
        std::int64_t words = 50;
        for (std::size_t i = 0; i < n; i++) {
            const std::uint8_t *e = shx.data() + kHeader + 8 * i;
            entries.push_back({be32(e), be32(e + 4)});
            words += std::int64_t(be32(e + 4)) + 4;
        }
        if (words != fileWords) {
            notes += format(msg::kShapeInconsistent, int(fileWords), int(words));
            entries.clear();
        }
    }
    int badLengths = 0;
    ShapeRecord scratch;  // each record is decoded once to check it
    // Takes the record whose 8-byte record header is at byte at; fails when the content would pass
    // end, the length is negative, or the content does not decode as the set's type. The record
    // number comes from the main file's record header.
    auto add = [&](std::size_t at, std::int64_t contentWords) {
        const std::size_t content = at + 8;
        // Compared as contentWords * 2 > end - content rather than as a sum, so a large length
        // cannot wrap.
        if (content > end || contentWords < 0 || std::uint64_t(contentWords) * 2 > end - content)
            return false;
        const std::size_t length = std::size_t(contentWords) * 2;
        if (!parseContent(shp.data() + content, length, type, scratch))
            return false;
        set->slots_.push_back({be32(shp.data() + at), content, length});
        set->flags_.push_back(Selected);
        return true;
    };
    if (!entries.empty()) {
        for (std::size_t i = 0; i < entries.size(); i++) {
            // Index offsets are in words, so 60 means byte 120; an offset inside the header or too
            // close to end stops the read.
            const std::int64_t at = entries[i].first * 2;
            if (at < std::int64_t(kHeader) || at + 8 > std::int64_t(end) ||
                !add(std::size_t(at), entries[i].second)) {
                notes += format(msg::kShapeDamaged, int(i));
                break;
            }
            // A length in the main file's record header that differs from the index's is only
            // counted; the index's length is the one used.
            badLengths += be32(shp.data() + at + 4) != entries[i].second;
        }
        if (badLengths)
            notes += format(msg::kShapeBadLengths, badLengths);
    } else {
        std::size_t at = kHeader;
        // Without a usable index, records are walked from byte 100, each taking 8 header bytes
        // plus its content; add has already refused negative lengths, so the step always moves
        // forward.
        while (at + 8 <= end) {
            const std::int64_t words = be32(shp.data() + at + 4);
            if (!add(at, words)) {
                notes += format(msg::kShapeDamaged, set->count());
                break;
            }
            at += 8 + std::size_t(words) * 2;
        }
    }
    // The set's box is taken from the file header as stored, not recomputed from the records.
    set->box_.xmin = le64(shp.data() + 36);
    set->box_.ymin = le64(shp.data() + 44);
    set->box_.xmax = le64(shp.data() + 52);
    set->box_.ymax = le64(shp.data() + 60);
    set->box_.zmin = le64(shp.data() + 68);
    set->box_.zmax = le64(shp.data() + 76);
    set->box_.mmin = le64(shp.data() + 84);
    set->box_.mmax = le64(shp.data() + 92);
    set->buffer_ = std::move(shp);
    return set;
}

namespace {

// A count below 0 leaves out the count line; fileInfo passes -1 when the index could not be
// measured.
std::vector<std::string> infoOf(int code, int version, int type, std::int64_t words, const Box &b, int count)
{
    std::vector<std::string> out = {
        format("shapeID %d", code),
        format("version %d", version),
        format("typeID %d", type),
        format("type %s", shapeTypeName(type)),
        format("length %lld", (long long)words),
        format("xyrange {%.12g %.12g %.12g %.12g}", b.xmin, b.ymin, b.xmax, b.ymax),
        format("zrange {%.12g %.12g}", b.zmin, b.zmax),
        format("mrange {%.12g %.12g}", b.mmin, b.mmax),
    };
    if (count >= 0)
        out.push_back(format("count %d", count));
    return out;
}

// The bytes of a record's content.
void encodeContent(const ShapeRecord &r, std::vector<std::uint8_t> &out)
{
    // Fields go out in the order parseContent reads them, all little-endian.
    putLe32(out, r.type);
    if (r.type == kNullShape)
        return;
    const int n = r.points();
    auto points = [&] {
        for (double v : r.xy)
            putLe64(out, v);
    };
    // Writes a range, then one value per point; a list shorter than the point count is padded with
    // 0.
    auto values = [&](const std::vector<double> &v, double lo, double hi) {
        putLe64(out, lo);
        putLe64(out, hi);
        for (int i = 0; i < n; i++)
            putLe64(out, i < int(v.size()) ? v[std::size_t(i)] : 0.0);
    };
    // Point content has no box or counts; a z or m the record lacks is written as 0.
    if (isPointFamily(r.type)) {
        points();
        if (hasZ(r.type))
            putLe64(out, r.z.empty() ? 0.0 : r.z[0]);
        if (hasM(r.type))
            putLe64(out, r.m.empty() ? 0.0 : r.m[0]);
        return;
    }
    // The box is written from r.box as it stands, so the record's computeBox must have run after
    // its points last changed.
    for (double v : {r.box.xmin, r.box.ymin, r.box.xmax, r.box.ymax})
        putLe64(out, v);
    const bool withParts = hasParts(r.type) || r.type == kMultiPatch;
    std::vector<int> parts = r.parts;
    // A parted type with points but no part list is written as one part of all its points.
    if (withParts && parts.empty() && n > 0)
        parts = {n};
    if (withParts)
        putLe32(out, int(parts.size()));
    putLe32(out, n);
    if (withParts) {
        // Part sizes become starts as running sums: sizes {5, 4} give starts 0 and 5. Missing
        // multipatch part types are written as 0.
        int start = 0;
        for (int p : parts) {
            putLe32(out, start);
            start += p;
        }
        if (r.type == kMultiPatch)
            for (std::size_t i = 0; i < parts.size(); i++)
                putLe32(out, i < r.partTypes.size() ? r.partTypes[i] : 0);
    }
    points();
    if (hasZ(r.type))
        values(r.z, r.box.zmin, r.box.zmax);
    if (hasM(r.type))
        values(r.m, r.box.mmin, r.box.mmax);
}

// Writes exactly 100 bytes: file code, five zero words, length in words, version, type, then eight
// doubles of the box; main file and index share the layout, each with its own length.
void encodeHeader(std::vector<std::uint8_t> &out, int type, std::int64_t words, const Box &b)
{
    putBe32(out, 9994);
    for (int i = 0; i < 5; i++)
        putBe32(out, 0);
    putBe32(out, std::int32_t(words));
    putLe32(out, 1000);
    putLe32(out, type);
    for (double v : {b.xmin, b.ymin, b.xmax, b.ymax, b.zmin, b.zmax, b.mmin, b.mmax})
        putLe64(out, v);
}

}  // namespace

// Reads only the first 100 bytes, so no record is checked; returns an empty list when the header
// cannot be read or lacks the file code.
std::vector<std::string> ShapeSet::fileInfo(const std::string &path)
{
    std::vector<std::uint8_t> head;
    if (!readFile(path, head, kHeader) || head.size() < kHeader || be32(head.data()) != 9994)
        return {};
    Box b;
    b.xmin = le64(head.data() + 36);
    b.ymin = le64(head.data() + 44);
    b.xmax = le64(head.data() + 52);
    b.ymax = le64(head.data() + 60);
    b.zmin = le64(head.data() + 68);
    b.zmax = le64(head.data() + 76);
    b.mmin = le64(head.data() + 84);
    b.mmax = le64(head.data() + 92);
    int count = -1;
    struct stat st {};
    // The count is the index file's size less its header, divided by 8 bytes per entry; with no
    // index it stays -1.
    if (::stat(indexPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(kHeader))
        count = int((st.st_size - off_t(kHeader)) / 8);
    return infoOf(be32(head.data()), le32(head.data() + 28), le32(head.data() + 32), be32(head.data() + 24), b, count);
}

std::vector<std::string> ShapeSet::info() const
{
    // The length is rebuilt from the slots: 50 header words plus, per record, 4 words and its
    // content's words.
    std::int64_t words = 50;
    for (const Slot &slot : slots_)
        words += 4 + std::int64_t(slot.length / 2);
    return infoOf(9994, 1000, type_, words, box_, count());
}

// Writes the main file and the index together; why is set on any failure.
bool ShapeSet::write(const std::string &path, bool selectedOnly, std::string &why)
{
    std::vector<int> chosen;
    // Without selectedOnly every record is written, whatever its flag.
    for (int i = 0; i < count(); i++)
        if (!selectedOnly || isSelected(i))
            chosen.push_back(i);
    Box box = box_;
    // For a selection the box is recomputed over the chosen records; otherwise the stored set box
    // is written.
    if (selectedOnly)
        box = boxOver(chosen);
    std::vector<std::uint8_t> body, index;
    std::int64_t offset = 50;
    for (int i : chosen) {
        const Slot &slot = slots_[std::size_t(i)];
        const std::int64_t words = std::int64_t(slot.length / 2);
        // The running length must fit the header's signed 32-bit field; it is checked before each
        // record, and no file has been opened yet when it fails.
        if (offset + words + 4 > std::numeric_limits<std::int32_t>::max()) {
            why = msg::kShapeWriteData;
            return false;
        }
        // Records keep their stored numbers; the index gets the offset of each record header in
        // words.
        putBe32(body, slot.number);
        putBe32(body, std::int32_t(words));
        body.insert(body.end(), content(i), content(i) + slot.length);
        putBe32(index, std::int32_t(offset));
        putBe32(index, std::int32_t(words));
        offset += words + 4;
    }
    std::vector<std::uint8_t> shpHead, shxHead;
    // Headers are built after the loop, once the total length is known; the index's length is 50
    // words plus 4 per entry.
    encodeHeader(shpHead, type_, offset, box);
    encodeHeader(shxHead, type_, 50 + 4 * std::int64_t(chosen.size()), box);
    ramimg::NewFile shp(path), shx(indexPath(path));
    if (!shp) {
        why = msg::kShapeWriteOpen;
        return false;
    }
    if (!shx) {
        why = msg::kShapeWriteIndex;
        return false;
    }
    // Both files are filled before either is committed, so a write failure in either returns
    // before any commit.
    for (auto [file, head, data] : {std::tuple{&shp, &shpHead, &body}, std::tuple{&shx, &shxHead, &index}}) {
        ramimg::ByteSink sink(file->fd());
        sink.put(head->data(), head->size());
        sink.put(data->data(), data->size());
        if (!sink.finish()) {
            why = msg::kShapeWriteData;
            return false;
        }
    }
    if (!shp.commit() || !shx.commit()) {
        why = msg::kShapeWriteData;
        return false;
    }
    // Only a full write makes path the set's file and clears modified.
    if (!selectedOnly) {
        file = path;
        modified = false;
    }
    return true;
}

// Copies each kept record's content into a fresh, compact buffer, keeping its number and flag; the
// box is copied, and recomputed only for a selection.
std::unique_ptr<ShapeSet> ShapeSet::clone(bool selectedOnly) const
{
    auto c = std::make_unique<ShapeSet>(type_);
    c->file = file;
    c->modified = modified;
    c->box_ = box_;
    for (int i = 0; i < count(); i++) {
        if (selectedOnly && !isSelected(i))
            continue;
        const Slot &slot = slots_[std::size_t(i)];
        c->slots_.push_back({slot.number, c->buffer_.size(), slot.length});
        c->buffer_.insert(c->buffer_.end(), content(i), content(i) + slot.length);
        c->flags_.push_back(flags_[std::size_t(i)]);
    }
    if (selectedOnly)
        c->computeBox();
    return c;
}

// -------------------------------------------------------------- records

ShapeRecord ShapeSet::record(int i) const
{
    ShapeRecord rec;
    // The result of parseContent is not checked here; the number comes from the slot, not from the
    // content.
    parseContent(content(i), slots_[std::size_t(i)].length, type_, rec);
    rec.number = slots_[std::size_t(i)].number;
    return rec;
}

int ShapeSet::recordType(int i) const
{
    // Content shorter than 4 bytes counts as null.
    return slots_[std::size_t(i)].length >= 4 ? le32(content(i)) : kNullShape;
}

int ShapeSet::points(int i) const
{
    const int t = recordType(i);
    if (t == kNullShape)
        return 0;
    if (isPointFamily(t))
        return 1;
    // The point count follows the type (4 bytes) and box (32), plus a 4-byte part count for parted
    // types and multipatch: byte 40 or 36.
    const std::size_t at = hasParts(t) || t == kMultiPatch ? 40 : 36;
    return at + 4 <= slots_[std::size_t(i)].length ? le32(content(i) + at) : 0;
}

Box ShapeSet::recordBox(int i) const
{
    // The box and ranges straight from the content, which was checked when
    // it was read or built.
    Box b;
    const std::uint8_t *p = content(i);
    const std::size_t n = slots_[std::size_t(i)].length;
    const int t = recordType(i);
    if (t == kNullShape)
        return b;
    if (isPointFamily(t)) {
        // Point content: x at byte 4, y at 12, then z and m where the type and length allow.
        b.xmin = b.xmax = le64(p + 4);
        b.ymin = b.ymax = le64(p + 12);
        std::size_t at = 20;
        if (hasZ(t) && at + 8 <= n) {
            b.zmin = b.zmax = le64(p + at);
            at += 8;
        }
        if (hasM(t) && at + 8 <= n)
            b.mmin = b.mmax = le64(p + at);
        return b;
    }
    b.xmin = le64(p + 4);
    b.ymin = le64(p + 12);
    b.xmax = le64(p + 20);
    b.ymax = le64(p + 28);
    const bool withParts = hasParts(t) || t == kMultiPatch;
    const std::int64_t parts = withParts ? le32(p + 36) : 0;
    const std::int64_t pts = le32(p + (withParts ? 40 : 36));
    // The z range comes after the counts, the part starts (4 bytes each, 8 for multipatch with its
    // part types) and the points (16 each): a PolygonZ with one part of 5 points has it at 44 + 4
    // + 80 = 128.
    std::size_t at = std::size_t(withParts ? 44 : 40) + std::size_t(parts) * (t == kMultiPatch ? 8 : 4) +
                     std::size_t(pts) * 16;
    // A range the content does not reach is left at Box's default.
    if (hasZ(t) && at + 16 <= n) {
        b.zmin = le64(p + at);
        b.zmax = le64(p + at + 8);
        // Skips the z range and one z per point to reach the m range.
        at += 16 + std::size_t(pts) * 8;
    }
    if (hasM(t) && at + 16 <= n) {
        b.mmin = le64(p + at);
        b.mmax = le64(p + at + 8);
    }
    return b;
}

// Appends encoded content to the buffer and returns a slot for it without placing it; the caller
// places the slot, and bytes a replaced slot used stay in the buffer until pack.
ShapeSet::Slot ShapeSet::append(const ShapeRecord &rec)
{
    std::vector<std::uint8_t> bytes;
    encodeContent(rec, bytes);
    Slot slot{rec.number, buffer_.size(), bytes.size()};
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return slot;
}

// Records that are null or have no points are skipped; the first remaining one seeds the box, and
// with none remaining a default Box is returned.
Box ShapeSet::boxOver(const std::vector<int> &which) const
{
    Box b;
    bool first = true;
    for (int i : which) {
        if (recordType(i) == kNullShape || points(i) == 0)
            continue;
        const Box r = recordBox(i);
        if (first) {
            b = r;
            first = false;
            continue;
        }
        b.xmin = std::min(b.xmin, r.xmin);
        b.ymin = std::min(b.ymin, r.ymin);
        b.xmax = std::max(b.xmax, r.xmax);
        b.ymax = std::max(b.ymax, r.ymax);
        b.zmin = std::min(b.zmin, r.zmin);
        b.zmax = std::max(b.zmax, r.zmax);
        b.mmin = std::min(b.mmin, r.mmin);
        b.mmax = std::max(b.mmax, r.mmax);
    }
    // z and m are zeroed for set types that lack them.
    if (!hasZ(type_))
        b.zmin = b.zmax = 0;
    if (!hasM(type_))
        b.mmin = b.mmax = 0;
    return b;
}

// ------------------------------------------------------------- building

bool ShapeSet::build(const RecordLists &l, ShapeRecord &rec, std::string &why) const
{
    // Checks the lists against the set's type and fills rec only when every check passes; on
    // failure why gets the message and rec is left as it was.
    const int n = int(l.xy.size() / 2);
    auto fail = [&](std::string text) {
        why = std::move(text);
        return false;
    };
    if (l.xy.size() % 2)
        return fail(msg::kParseVertices);
    for (int p : l.parts)
        if (p <= 0)
            return fail(msg::kPartSpec);
    if (l.hasM && int(l.m.size()) != n)
        return fail(msg::kUnequalM);
    if (l.hasZ && int(l.z.size()) != n)
        return fail(msg::kUnequalZ);
    // The type list needs one entry per part, or exactly one when no part list is given.
    if (l.hasTypes && l.types.size() != (l.hasParts ? l.parts.size() : std::size_t(1)))
        return fail(msg::kUnequalTypes);
    // The set's type word for messages; empty when type_ is not in the table.
    const std::string word = [&] {
        for (const TypeName &t : kTypes)
            if (t.code == type_)
                return std::string(t.word);
        return std::string();
    }();
    const bool z = hasZ(type_), m = hasM(type_);
    if (isPointFamily(type_) && n > 1)
        return fail("More than one points for " + word);
    if (isMultiPointFamily(type_) && l.hasParts)
        return fail("Invalid part specification for " + word);
    // Which lists are required or refused depends on the type: multipatch needs all three, types
    // without z or m take none, m types need m alone, and z types need z and m without types.
    if (type_ == kMultiPatch) {
        if (!l.hasM)
            return fail("missing m value list for " + word);
        if (!l.hasZ)
            return fail("missing z value list for " + word);
        if (!l.hasTypes)
            return fail("missing type list for " + word);
    } else if (!z && !m) {
        if (l.hasZ || l.hasM || l.hasTypes)
            return fail(std::string("z value list or m value list or ") + (type_ == kPoint ? "typeList" : "type list") +
                        " is not allowed for " + word);
    } else if (!z) {
        if (!l.hasM)
            return fail("missing m value list for " + word);
        if (l.hasZ || l.hasTypes)
            return fail("z value list or type list is not allowed for " + word);
    } else if (type_ == kPointZ) {
        if (!l.hasM)
            return fail("missing m value list for " + word);
        if (!l.hasZ)
            return fail("missing z value list for " + word);
        if (l.hasTypes)
            return fail("type list is not allowed for " + word);
    } else {
        if (!l.hasZ)
            return fail("missing z value list for " + word);
        if (!l.hasM)
            return fail("missing m value list for " + word);
        if (l.hasTypes)
            return fail("type list is not allowed for " + word);
    }
    std::vector<int> parts = l.parts;
    // A parted type given no part list becomes one part of all points, so the checks below cover
    // the whole list.
    if ((hasParts(type_) || type_ == kMultiPatch) && parts.empty() && n > 0)
        parts = {n};
    long long sum = 0;
    for (int p : parts)
        sum += p;
    // E.g. parts {4, 5} with 10 points add up to 9 and fail.
    if (!parts.empty() && sum != n)
        return fail("Error in the part sizes, which add up to " + std::to_string(sum) + " points of " +
                    std::to_string(n));
    if (isPointFamily(type_) && n != 1)
        return fail("Error in a point without coordinates");
    if (type_ == kPolyLine || type_ == kPolyLineZ || type_ == kPolyLineM) {
        if (n < 2)
            return fail("Error in a polyline of fewer than 2 points");
        for (std::size_t i = 0; i < parts.size(); i++)
            if (parts[i] < 2)
                return fail(format("Error in part %d of a polyline: fewer than 2 points", int(i)));
    }
    if (isPolygon(type_)) {
        if (n < 4)
            return fail("Error in a polygon of fewer than 4 points");
        int start = 0;
        for (std::size_t i = 0; i < parts.size(); i++) {
            // Closure compares a part's first and last vertex exactly: for parts {4, 5}, point 0
            // against point 3, then point 4 against point 8.
            if (parts[i] < 4)
                return fail(format("Error in part %d of a polygon: fewer than 4 points", int(i)));
            const int last = start + parts[i] - 1;
            if (l.xy[2 * std::size_t(start)] != l.xy[2 * std::size_t(last)] ||
                l.xy[2 * std::size_t(start) + 1] != l.xy[2 * std::size_t(last) + 1])
                return fail(format("Error in part %d of a polygon: not closed", int(i)));
            start += parts[i];
        }
    }
    // Only x and y are checked for finiteness; z and m are taken as given.
    for (double v : l.xy)
        if (!std::isfinite(v))
            return fail("Error in a vertex that is not a finite number");
    rec = ShapeRecord{};
    rec.type = type_;
    rec.xy = l.xy;
    // z and m lists are kept only when the set's type carries them.
    rec.z = z ? l.z : std::vector<double>{};
    rec.m = m ? l.m : std::vector<double>{};
    if (hasParts(type_) || type_ == kMultiPatch)
        rec.parts = parts;
    if (type_ == kMultiPatch)
        rec.partTypes = l.types;
    rec.computeBox();
    return true;
}

void ShapeSet::insert(int position, ShapeRecord rec)
{
    // position may equal count to append; the new record is selected, all records are renumbered
    // from 1, and the set box grows to take it in.
    slots_.insert(slots_.begin() + position, append(rec));
    flags_.insert(flags_.begin() + position, Selected);
    renumber();
    growBox(position);
    modified = true;
}

void ShapeSet::replace(int position, ShapeRecord rec)
{
    // The replacement keeps the old record's number and position; the old content becomes garbage
    // and the box can only grow.
    rec.number = slots_[std::size_t(position)].number;
    garbage_ += slots_[std::size_t(position)].length;
    slots_[std::size_t(position)] = append(rec);
    growBox(position);
    modified = true;
    packWhenWasteful();
}

// Contents no record uses any more are dropped once they make up half of
// the buffer.
void ShapeSet::packWhenWasteful()
{
    // With a 4 MiB buffer, packing waits until garbage passes 2 MiB + 1 MiB = 3 MiB.
    if (garbage_ > buffer_.size() / 2 + (std::size_t(1) << 20))
        pack();
}

void ShapeSet::pack()
{
    // Copies live contents in slot order into a new buffer and points each slot at its new offset;
    // for a set just read this also drops the file's header bytes.
    std::vector<std::uint8_t> packed;
    for (Slot &slot : slots_) {
        const std::size_t at = packed.size();
        packed.insert(packed.end(), buffer_.data() + slot.offset, buffer_.data() + slot.offset + slot.length);
        slot.offset = at;
    }
    buffer_ = std::move(packed);
    garbage_ = 0;
}

// The set's box grows to take in a new or changed record; it shrinks only
// when computed again (setrange, removals).
void ShapeSet::growBox(int i)
{
    // With a single record the box becomes that record's box, replacing whatever was there.
    if (count() == 1) {
        box_ = boxOver({i});
        return;
    }
    const std::vector<int> pair = {i};
    Box r = boxOver(pair);
    // Null or empty records leave the set box as it is.
    if (recordType(i) == kNullShape || points(i) == 0)
        return;
    box_.xmin = std::min(box_.xmin, r.xmin);
    box_.ymin = std::min(box_.ymin, r.ymin);
    box_.xmax = std::max(box_.xmax, r.xmax);
    box_.ymax = std::max(box_.ymax, r.ymax);
    if (hasZ(type_)) {
        box_.zmin = std::min(box_.zmin, r.zmin);
        box_.zmax = std::max(box_.zmax, r.zmax);
    }
    if (hasM(type_)) {
        box_.mmin = std::min(box_.mmin, r.mmin);
        box_.mmax = std::max(box_.mmax, r.mmax);
    }
}

void ShapeSet::erase(int position)
{
    // Unlike deleteRecord, this removes the record at once; later numbers shift down and the box
    // is recomputed, so it may shrink.
    garbage_ += slots_[std::size_t(position)].length;
    slots_.erase(slots_.begin() + position);
    flags_.erase(flags_.begin() + position);
    renumber();
    computeBox();
    modified = true;
    packWhenWasteful();
}

void ShapeSet::renumber()
{
    // Numbers are positions counted from 1.
    for (std::size_t i = 0; i < slots_.size(); i++)
        slots_[i].number = int(i) + 1;
}

void ShapeSet::computeBox()
{
    std::vector<int> all(slots_.size());
    for (std::size_t i = 0; i < all.size(); i++)
        all[i] = int(i);
    box_ = boxOver(all);
}

// ------------------------------------------------------------------ flags

void ShapeSet::select(int i, bool on)
{
    std::uint8_t &f = flags_[std::size_t(i)];
    // A deleted record's flag is not changed by selection.
    if (f != Deleted)
        f = on ? std::uint8_t(f | Selected) : std::uint8_t(f & ~Selected);
}

void ShapeSet::toggle(int i)
{
    select(i, !isSelected(i));
}

int ShapeSet::selectAll()
{
    // Returns how many records changed, not how many are selected.
    int n = 0;
    for (std::uint8_t &f : flags_)
        if (f != Deleted && !(f & Selected)) {
            f |= Selected;
            n++;
        }
    return n;
}

int ShapeSet::unselectAll()
{
    int n = 0;
    for (std::uint8_t &f : flags_)
        if (f != Deleted && (f & Selected)) {
            f &= std::uint8_t(~Selected);
            n++;
        }
    return n;
}

void ShapeSet::deleteRecord(int i)
{
    if (flags_[std::size_t(i)] != Deleted) {
        // The whole flag is replaced, so the record's selection is lost; undeleting makes it
        // selected.
        flags_[std::size_t(i)] = Deleted;
        modified = true;
    }
}

void ShapeSet::undeleteRecord(int i)
{
    if (flags_[std::size_t(i)] == Deleted) {
        flags_[std::size_t(i)] = Selected;
        modified = true;
    }
}

int ShapeSet::countSelected() const
{
    return int(std::count_if(flags_.begin(), flags_.end(), [](std::uint8_t f) { return (f & Selected) != 0; }));
}

int ShapeSet::countDeleted() const
{
    return int(std::count(flags_.begin(), flags_.end(), std::uint8_t(Deleted)));
}

int ShapeSet::purge()
{
    // Compacts slots and flags in place, keeping order, then packs, renumbers and recomputes the
    // box; returns the number removed, and nothing is marked modified when that is 0.
    std::size_t w = 0;
    for (std::size_t r = 0; r < slots_.size(); r++) {
        if (flags_[r] == Deleted)
            continue;
        slots_[w] = slots_[r];
        flags_[w] = flags_[r];
        w++;
    }
    const int removed = int(slots_.size() - w);
    slots_.resize(w);
    flags_.resize(w);
    if (removed) {
        pack();
        renumber();
        computeBox();
        modified = true;
    }
    return removed;
}

// ---------------------------------------------------------------- measures

namespace {

template <class F>
void eachPart(const ShapeRecord &r, F &&f)
{
    // Calls f(start, size) per part; a record without a part list is one part of all its points.
    if (r.parts.empty()) {
        f(0, r.points());
        return;
    }
    int start = 0;
    for (int p : r.parts) {
        f(start, p);
        start += p;
    }
}

}  // namespace

double recordArea(const ShapeRecord &r)
{
    double area = 0;
    // Shoelace sum per part, pairing each vertex with the previous one and the first with the
    // last: ring (0,0),(0,1),(1,1),(1,0),(0,0) gives s = 2 and area 1, the reverse order -1, so
    // rings of opposite order subtract. A repeated closing vertex pairs with itself and adds 0.
    eachPart(r, [&](int start, int n) {
        double s = 0;
        for (int i = 0; i < n; i++) {
            const int j = i ? i - 1 : n - 1;
            const double xi = r.xy[2 * std::size_t(start + i)], yi = r.xy[2 * std::size_t(start + i) + 1];
            const double xj = r.xy[2 * std::size_t(start + j)], yj = r.xy[2 * std::size_t(start + j) + 1];
            s += xi * yj - xj * yi;
        }
        area += s / 2;
    });
    return area;
}

double recordLength(const ShapeRecord &r)
{
    double length = 0;
    // Sums segment lengths within each part; no segment joins parts or closes a ring beyond the
    // points given.
    eachPart(r, [&](int start, int n) {
        for (int i = start + 1; i < start + n; i++)
            length += std::hypot(r.xy[2 * std::size_t(i)] - r.xy[2 * std::size_t(i - 1)],
                                 r.xy[2 * std::size_t(i) + 1] - r.xy[2 * std::size_t(i - 1) + 1]);
    });
    return length;
}

std::array<double, 3> recordCentroid(const ShapeRecord &r, bool average)
{
    const int n = r.points();
    if (n == 0)
        return {0, 0, 0};
    // z is the mean of all z values, or 0 without them.
    double z = 0;
    for (double v : r.z)
        z += v;
    z = r.z.empty() ? 0 : z / double(r.z.size());
    auto mean = [&] {
        double x = 0, y = 0;
        for (int i = 0; i < n; i++) {
            x += r.xy[2 * std::size_t(i)];
            y += r.xy[2 * std::size_t(i) + 1];
        }
        return std::array<double, 3>{x / n, y / n, z};
    };
    // average, points and multipoints take the plain mean of vertices, a polygon's repeated
    // closing vertex included.
    if (average || isPointFamily(r.type) || isMultiPointFamily(r.type))
        return mean();
    if (isPolygon(r.type)) {
        // The centroid of the area, rings weighted by their signed areas.
        double a = 0, cx = 0, cy = 0;
        // For the square above a = 2, cx = 3 and cy = 3, giving (0.5, 0.5); the ring order's sign
        // is shared by a, cx and cy and cancels.
        eachPart(r, [&](int start, int m) {
            for (int i = 0; i < m; i++) {
                const int j = i ? i - 1 : m - 1;
                const double xi = r.xy[2 * std::size_t(start + i)], yi = r.xy[2 * std::size_t(start + i) + 1];
                const double xj = r.xy[2 * std::size_t(start + j)], yj = r.xy[2 * std::size_t(start + j) + 1];
                const double cross = xi * yj - xj * yi;
                a += cross;
                cx += (xi + xj) * cross;
                cy += (yi + yj) * cross;
            }
        });
        // A polygon whose signed areas sum to 0 falls through to the line method.
        if (a != 0)
            return {cx / (3 * a), cy / (3 * a), z};
    }
    // Lines: the midpoints of the segments weighted by their lengths.
    double total = 0, cx = 0, cy = 0;
    eachPart(r, [&](int start, int m) {
        for (int i = start + 1; i < start + m; i++) {
            const double x0 = r.xy[2 * std::size_t(i - 1)], y0 = r.xy[2 * std::size_t(i - 1) + 1];
            const double x1 = r.xy[2 * std::size_t(i)], y1 = r.xy[2 * std::size_t(i) + 1];
            const double len = std::hypot(x1 - x0, y1 - y0);
            total += len;
            cx += len * (x0 + x1) / 2;
            cy += len * (y0 + y1) / 2;
        }
    });
    // When every segment has zero length, the last vertex is returned.
    if (total == 0)
        return {r.xy[2 * std::size_t(n - 1)], r.xy[2 * std::size_t(n - 1) + 1], z};
    return {cx / total, cy / total, z};
}

}  // namespace quib::vector
