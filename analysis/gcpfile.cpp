// The files of GCP lists: the text list, the georectification parameter
// file "GOERECHD" and the object file "GCPOBJ", all little-endian records
// whose counts are checked against their bounds before use.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "analysis/gcp.h"
#include "analysis/messages.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/formats/byteio.h"

namespace quib::analysis {

namespace {

using namespace ramimg::byteio;

// The parameter header is 48 bytes: the 8 magic bytes, four doubles (the means) and two int32
// values (term count and order); only the first 8 bytes of the magic are written or compared.
constexpr char kParameterMagic[] = "GOERECHD";
constexpr std::size_t kParameterHeader = 48;
constexpr char kObjectMagic[] = "GCPOBJ";
// The object header is 18 bytes: 6 magic bytes and three int32 values (count, order, terms).
constexpr std::size_t kObjectHeader = 18;
// Each object record is 48 bytes: two int32, four doubles and two floats, 8 + 32 + 8.
constexpr std::size_t kRecordBytes = 48;

void report(const char *text, const std::string &file)
{
    console::err(format(text, file.c_str()) + "\n");
}

// The double's bit pattern is copied out and stored little-endian, so the file's byte order does
// not depend on the host.
void putF64(std::vector<std::uint8_t> &out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::uint8_t b[8];
    putLe64(b, bits);
    out.insert(out.end(), b, b + 8);
}

void putI32(std::vector<std::uint8_t> &out, std::int32_t v)
{
    std::uint8_t b[4];
    putLe32(b, std::uint32_t(v));
    out.insert(out.end(), b, b + 4);
}

void putF32(std::vector<std::uint8_t> &out, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putI32(out, std::int32_t(bits));
}

double getF64(const std::uint8_t *p)
{
    std::uint64_t bits = le64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

float getF32(const std::uint8_t *p)
{
    std::uint32_t bits = le32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::int32_t getI32(const std::uint8_t *p)
{
    return std::int32_t(le32(p));
}

// The stream state is checked after close as well, so a failure while the data is being flushed is
// reported as a write error; the file is truncated on open.
bool writeBytes(const std::vector<std::uint8_t> &bytes, const std::string &file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        report(msg::kOpenError, file);
        return false;
    }
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        report(msg::kWriteError, file);
        return false;
    }
    return true;
}

// Reads exactly size bytes; on a short file reports "read error".
bool readExactly(std::ifstream &in, const std::string &file, std::vector<std::uint8_t> &buf, std::size_t size)
{
    // gcount tells a short file from a full read; buf keeps the requested size either way.
    buf.resize(size);
    in.read(reinterpret_cast<char *>(buf.data()), std::streamsize(size));
    if (std::size_t(in.gcount()) == size)
        return true;
    report(msg::kReadError, file);
    return false;
}

// Opens a file and reads its first size bytes, reporting what fails.
bool openAndRead(std::ifstream &in, const std::string &file, std::vector<std::uint8_t> &head, std::size_t size)
{
    in.open(file, std::ios::binary);
    if (!in) {
        report(msg::kOpenError, file);
        return false;
    }
    return readExactly(in, file, head, size);
}

bool allFinite(const std::vector<double> &values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace

// An empty list is refused before any file is opened; only the ID and the two coordinate pairs are
// written, not the selection or the residuals.
bool saveGcpText(const GcpList &list, const std::string &file)
{
    if (list.count() == 0) {
        console::err(std::string(msg::kNoRecordToSave) + "\n");
        return false;
    }
    std::string text;
    for (const GcpRecord &r : list.records())
        text += format("%5d %12.3f %12.3f %12.3f %12.3f\n", r.id, r.x, r.y, r.u, r.v);
    return writeBytes(std::vector<std::uint8_t>(text.begin(), text.end()), file);
}

// Blank lines are skipped; each other line goes to addText with "1 " put in front of it, and the
// first line it refuses stops the load, leaving the earlier lines added.
bool loadGcpText(GcpList &list, const std::string &file)
{
    std::ifstream in(file);
    if (!in) {
        report(msg::kOpenError, file);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (!list.addText("1 " + line))
            return false;
    }
    return true;
}

// The layout is the magic, the four means, term count, order, then all of vPoly followed by all of
// uPoly, 48 + 16 * terms bytes in all.
std::vector<std::uint8_t> parameterBytes(const Mapping &m)
{
    std::vector<std::uint8_t> out(kParameterMagic, kParameterMagic + 8);
    putF64(out, m.xm);
    putF64(out, m.ym);
    putF64(out, m.um);
    putF64(out, m.vm);
    putI32(out, m.terms());
    putI32(out, m.order);
    // The constants carry the means: Icoef_0 + vm and Jcoef_0 + um.
    for (double c : m.vPoly)
        putF64(out, c);
    for (double c : m.uPoly)
        putF64(out, c);
    return out;
}

bool saveParameters(const Mapping &m, const std::string &file)
{
    return writeBytes(parameterBytes(m), file);
}

std::optional<Mapping> loadParameters(const std::string &file)
{
    std::ifstream in;
    std::vector<std::uint8_t> head;
    if (!openAndRead(in, file, head, kParameterHeader))
        return std::nullopt;
    if (std::memcmp(head.data(), kParameterMagic, 8) != 0) {
        report(msg::kNotParameterFile, file);
        return std::nullopt;
    }
    Mapping m;
    m.xm = getF64(&head[8]);
    m.ym = getF64(&head[16]);
    m.um = getF64(&head[24]);
    m.vm = getF64(&head[32]);
    const int nt = getI32(&head[40]);
    m.order = getI32(&head[44]);
    // The term count must be the one of the order: never a size taken on
    // trust.
    if (termCount(m.order) == 0 || nt != termCount(m.order)) {
        report(msg::kNotParameterFile, file);
        return std::nullopt;
    }
    std::vector<std::uint8_t> body;
    // nt equals termCount(order) here, so the size read is bounded by the order rather than taken
    // from the file.
    if (!readExactly(in, file, body, 16 * std::size_t(nt)))
        return std::nullopt;
    // Coefficient i of vPoly lies at 8 i and of uPoly at 8 (nt + i), the order in which
    // parameterBytes writes them.
    for (int i = 0; i < nt; i++) {
        m.vPoly.push_back(getF64(&body[8 * std::size_t(i)]));
        m.uPoly.push_back(getF64(&body[8 * std::size_t(nt + i)]));
    }
    if (!allFinite(m.uPoly) || !allFinite(m.vPoly) || !allFinite({m.xm, m.ym, m.um, m.vm})) {
        report(msg::kNotParameterFile, file);
        return std::nullopt;
    }
    return m;
}

bool saveGcpObject(const GcpList &list, const std::string &file, bool selectedOnly)
{
    GcpList kept = list.copy(selectedOnly);
    if (kept.count() == 0) {
        console::err(std::string(msg::kNoRecordToSave) + "\n");
        return false;
    }
    // When the copy has no mapping, order and term count are written as 0.
    const auto &m = kept.mapping();
    std::vector<std::uint8_t> out(kObjectMagic, kObjectMagic + 6);
    putI32(out, kept.count());
    putI32(out, m ? m->order : 0);
    putI32(out, m ? m->terms() : 0);
    for (const GcpRecord &r : kept.records()) {
        putI32(out, r.selected);
        putI32(out, r.id);
        putF64(out, r.x);
        putF64(out, r.y);
        putF64(out, r.u);
        putF64(out, r.v);
        putF32(out, r.dx);
        putF32(out, r.dy);
    }
    return writeBytes(out, file);
}

std::optional<GcpList> loadGcpObject(const std::string &file)
{
    std::ifstream in;
    std::vector<std::uint8_t> head;
    if (!openAndRead(in, file, head, kObjectHeader))
        return std::nullopt;
    const int count = getI32(&head[6]), order = getI32(&head[10]), nt = getI32(&head[14]);
    // count is bounded by kMaxGcps before it sizes the read; a term count of 0 means no mapping,
    // and the order is then not checked.
    if (std::memcmp(head.data(), kObjectMagic, 6) != 0 || count < 0 || count > kMaxGcps ||
        (nt != 0 && (termCount(order) == 0 || nt != termCount(order)))) {
        report(msg::kNotGcpFile, file);
        return std::nullopt;
    }
    std::vector<std::uint8_t> body;
    if (!readExactly(in, file, body, kRecordBytes * std::size_t(count)))
        return std::nullopt;
    GcpList list;
    for (int i = 0; i < count; i++) {
        const std::uint8_t *p = &body[kRecordBytes * std::size_t(i)];
        GcpRecord r;
        r.selected = getI32(p);
        r.id = getI32(p + 4);
        r.x = getF64(p + 8);
        r.y = getF64(p + 16);
        r.u = getF64(p + 24);
        r.v = getF64(p + 32);
        r.dx = getF32(p + 40);
        r.dy = getF32(p + 44);
        // Only the four coordinates are tested for finiteness; the first such failure refuses the
        // whole file.
        if (!allFinite({r.x, r.y, r.u, r.v})) {
            report(msg::kNotGcpFile, file);
            return std::nullopt;
        }
        list.add(r);
    }
    // A stored mapping is fitted again; a file whose records cannot carry
    // it is refused rather than loaded with a mapping it does not have.
    if (nt != 0 && list.fit(order) != FitStatus::Fitted)
        return std::nullopt;
    // Cleared after add and fit, so a freshly loaded list counts as unmodified.
    list.setModified(false);
    return list;
}

}  // namespace quib::analysis
