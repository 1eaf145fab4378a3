// dBase III tables: reading and writing the file layout, field values as
// text, records, fields, selection, deletion and purge.
#include "vector/dbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "ramimg/formats/whole.h"
#include "vector/messages.h"

namespace quib::vector {

namespace {

// Header and field descriptors take 32 bytes each in the file. The header is followed by one
// descriptor per field, then a single 0x0D byte, which `headerBytes` writes and `read` stops at.
constexpr std::size_t kHead = 32;
constexpr std::size_t kDescriptor = 32;

// Reads four bytes least significant first. For example, bytes 01 02 00 00 give 513.
std::uint32_t le32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// Stores the value least significant byte first, the inverse of `le32`.
void put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = std::uint8_t(v >> (8 * i));
}

void put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// An empty string counts as not all digits, so an empty length or decimals word fails
// `parseFieldDef`.
bool allDigits(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Drops only leading spaces, but trailing spaces and NUL bytes. For example, "  AB \0\0" gives
// "AB".
std::string trim(std::string_view s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ')
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\0'))
        b--;
    return std::string(s.substr(a, b - a));
}

// Applies the Gregorian leap rule, so February has 29 days in 2000 but 28 in 2100.
bool validDate(int year, int month, int day)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    int limit = days[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        limit = 29;
    return day <= limit;
}

// Today as the date text that fields take ("yy/mm/dd", years since 2000).
std::string today()
{
    // `tm_year` counts from 1900, so subtracting 100 gives the two-digit years since 2000 that the
    // D conversion in `encode` adds back.
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return format("%02d/%02d/%02d", t.tm_year - 100, t.tm_mon + 1, t.tm_mday);
}

// The bytes of a field for a text, by the field's type; false when the
// text does not convert.
bool encode(const FieldDef &def, std::string_view text, std::string &out)
{
    // `out` starts as all spaces of the field's length, so an empty text gives a blank field and
    // succeeds for every type, even D, L, M and N.
    const std::size_t len = std::size_t(def.length);
    out.assign(len, ' ');
    if (text.empty())
        return true;
    switch (def.type) {
    // Leading spaces are skipped, then the text is cut to the field length and left-aligned with
    // space padding. For example, with length 5, "  abcdefg" becomes "abcde".
    case 'C': {
        std::size_t i = 0;
        while (i < text.size() && text[i] == ' ')
            i++;
        std::string_view v = text.substr(i, len);
        out.replace(0, v.size(), v);
        return true;
    }
    // Takes "yy/mm/dd" with years counted from 2000 and stores "yyyymmdd". For example, "23/4/5"
    // becomes "20230405". Any character after the day makes `sscanf` return 4, which rejects the
    // text.
    case 'D': {
        int y, m, d;
        char tail;
        std::string t(text);
        if (len < 8 || std::sscanf(t.c_str(), "%d/%d/%d%c", &y, &m, &d, &tail) != 3 || y < 0 || y > 7999 ||
            m < 0 || m >= 13 || !validDate(y + 2000, m, d))
            return false;
        // Only the first 8 bytes are replaced, so a D field longer than 8 keeps spaces after the
        // digits.
        std::string digits = format("%4d%02d%02d", y + 2000, m, d);
        out.replace(0, digits.size(), digits);
        return true;
    }
    // Only the first non-space character is stored, with its case as given. Anything after it is
    // ignored.
    case 'L': {
        std::size_t i = 0;
        while (i < text.size() && text[i] == ' ')
            i++;
        if (i == text.size() || !std::strchr("YyNnTtFf?", text[i]))
            return false;
        out[0] = text[i];
        return true;
    }
    // Trailing spaces after the number are allowed, but any other leftover character rejects the
    // text.
    case 'M': {
        std::string t(text);
        char *end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        while (end && *end == ' ')
            end++;
        if (len != 10 || end == t.c_str() || *end || v < -999999999L || v > 9999999999L)
            return false;
        // Replaces the whole output with the number right-aligned in 10 characters.
        out = format("%10ld", v);
        return true;
    }
    // `strtod` skips leading whitespace, and trailing spaces are allowed. Infinities and NaN are
    // rejected.
    case 'N': {
        std::string t(text);
        char *end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        while (end && *end == ' ')
            end++;
        if (end == t.c_str() || *end || !std::isfinite(v))
            return false;
        // The value is rounded to the field's decimals and right-aligned. For length 6 with 2
        // decimals, "3.14159" becomes "  3.14". "12345.6" becomes "12345.60", which is 8
        // characters and is rejected.
        std::string digits = format("%.*f", def.decimals, v);
        if (digits.size() > len)
            return false;
        out.replace(len - digits.size(), digits.size(), digits);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

bool parseFieldDef(const std::vector<std::string> &words, FieldDef &def)
{
    // Expects exactly four words, name type length decimals, for example {AREA N 10 2}.
    if (words.size() != 4)
        return false;
    const std::string &name = words[0], &type = words[1];
    // Length and decimals are limited to three digits, so `atoi` cannot overflow. The name must be
    // 1 to 10 characters with no whitespace.
    if (name.empty() || name.size() > 10 || name.find_first_of(" \t\n") != std::string::npos || type.size() != 1 ||
        !std::strchr("CDLMN", type[0]) || !allDigits(words[2]) || !allDigits(words[3]) || words[2].size() > 3 ||
        words[3].size() > 3)
        return false;
    const int length = std::atoi(words[2].c_str()), decimals = std::atoi(words[3].c_str());
    // The descriptor has one byte for each.
    if (length < 1 || length > 255 || decimals >= length)
        return false;
    // C and L fields take no decimals, D needs room for the eight date digits, and N may have any
    // decimals below its length.
    switch (type[0]) {
    case 'C':
    case 'L':
        if (decimals)
            return false;
        break;
    case 'D':
        if (length < 8 || decimals)
            return false;
        break;
    case 'M':
        if (length < 4 || decimals)
            return false;
        break;
    default: break;
    }
    def = {name, type[0], length, decimals};
    return true;
}

std::string blankText(const FieldDef &def)
{
    // A D field blanks to today's date, so every record or field created later carries the day it
    // was made. A C field blanks to an empty string, which `encode` turns into spaces.
    switch (def.type) {
    case 'D': return today();
    case 'L': return "?";
    case 'M': return "0";
    case 'N': return "0";
    default: return "";
    }
}

// ------------------------------------------------------------------ table

DbfTable::DbfTable(const std::vector<FieldDef> &fields)
{
    // The header starts with first byte 3. Bytes 1 to 3 hold today's year since 1900, month and
    // day. The record count and lengths are filled in by `headerBytes` when writing.
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    head_[0] = 3;
    head_[1] = std::uint8_t(t.tm_year);
    head_[2] = std::uint8_t(t.tm_mon + 1);
    head_[3] = std::uint8_t(t.tm_mday);
    // Fields built here keep an all-zero `raw` descriptor, so `headerBytes` writes zeros beyond
    // the name, type, length and decimals.
    for (const FieldDef &d : fields) {
        Field f;
        f.def = d;
        fields_.push_back(f);
    }
    layout();
}

void DbfTable::layout()
{
    // Offset 0 of every record is the status byte. For example, fields of lengths 10 and 8 get
    // offsets 1 and 11 and a record length of 19.
    int offset = 1;
    for (Field &f : fields_) {
        f.offset = offset;
        offset += f.def.length;
    }
    recordLength_ = offset;
}

int DbfTable::fieldIndex(std::string_view name) const
{
    // Names match exactly and case-sensitively, and the first match wins.
    for (std::size_t i = 0; i < fields_.size(); i++)
        if (fields_[i].def.name == name)
            return int(i);
    return -1;
}

std::unique_ptr<DbfTable> DbfTable::read(const std::string &path, std::string &why, std::string *note)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = format(msg::kDbfOpen, path.c_str());
        return nullptr;
    }
    struct Closer {
        int fd;
        // Closes the descriptor on every return path below, success or failure.
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = format(msg::kDbfOpen, path.c_str());
        return nullptr;
    }
    std::unique_ptr<DbfTable> t(new DbfTable());
    // Only these two first-byte values are accepted. A short read of the 32 header bytes also
    // fails.
    if (::pread(fd, t->head_, kHead, 0) != ssize_t(kHead) || (t->head_[0] != 3 && t->head_[0] != 131)) {
        why = msg::kDbfRead;
        return nullptr;
    }
    // The header length sits at offset 8, the record length at 10, and the claimed record count at
    // 4.
    const std::size_t headerLength = le16(t->head_ + 8), recordLength = le16(t->head_ + 10);
    const std::uint32_t claimed = le32(t->head_ + 4);
    if (headerLength < kHead + 1 || recordLength < 1 || std::int64_t(headerLength) > st.st_size) {
        why = msg::kDbfRead;
        return nullptr;
    }
    std::vector<std::uint8_t> descriptors(headerLength - kHead);
    if (::pread(fd, descriptors.data(), descriptors.size(), kHead) != ssize_t(descriptors.size())) {
        why = msg::kDbfRead;
        return nullptr;
    }
    // Partial descriptors are ignored. For example, a header length of 129 leaves 97 bytes, which
    // makes 3 descriptors, and the last byte is the terminator.
    const std::size_t nfields = (headerLength - kHead) / kDescriptor;
    for (std::size_t i = 0; i < nfields; i++) {
        const std::uint8_t *d = descriptors.data() + i * kDescriptor;
        if (d[0] == 0x0D)  // the terminator: fewer fields than the length says
            break;
        Field f;
        std::memcpy(f.raw, d, kDescriptor);
        // The name is read up to 11 bytes, stopping at the first NUL.
        f.def.name.assign(reinterpret_cast<const char *>(d), strnlen(reinterpret_cast<const char *>(d), 11));
        f.def.type = char(d[11]);
        f.def.length = d[16];
        f.def.decimals = d[17];
        if (f.def.length < 1) {
            why = msg::kDbfFields;
            return nullptr;
        }
        t->fields_.push_back(f);
    }
    t->layout();
    // The fields must fit in the file's record length. A longer file record is allowed and is cut
    // down below.
    if (std::size_t(t->recordLength_) > recordLength) {
        why = msg::kDbfFields;
        return nullptr;
    }
    // Records with their own length, which may exceed the fields'.
    const std::int64_t room = (st.st_size - std::int64_t(headerLength)) / std::int64_t(recordLength);
    // Counts only whole records. For example, with a 100-byte header, a file of 1000 bytes and
    // 50-byte records, the room is 18, so a header claiming 20 records gives 18 plus a note.
    const std::int64_t records = std::min<std::int64_t>(claimed, std::max<std::int64_t>(room, 0));
    if (records < std::int64_t(claimed) && note)
        *note = format(msg::kDbfShort, int(records), int(claimed));
    // Records straight into the table; a file whose records are longer than
    // their fields keeps only the fields.
    const std::size_t own = std::size_t(t->recordLength_);
    // All records are read in one call into a single buffer, in file layout.
    std::vector<std::uint8_t> raw(std::size_t(records) * recordLength);
    if (!raw.empty() && ::pread(fd, raw.data(), raw.size(), off_t(headerLength)) != ssize_t(raw.size())) {
        why = msg::kDbfRead;
        return nullptr;
    }
    // When the lengths match, the buffer is adopted as is. Otherwise each record's first `own`
    // bytes are copied and the excess is dropped.
    if (own == recordLength) {
        t->data_ = std::move(raw);
    } else {
        t->data_.resize(std::size_t(records) * own);
        for (std::int64_t r = 0; r < records; r++)
            std::memcpy(t->data_.data() + std::size_t(r) * own, raw.data() + std::size_t(r) * recordLength, own);
    }
    // Every record starts selected. One whose status byte is '*' gets exactly `Deleted`, which
    // clears its selection bit.
    t->flags_.assign(std::size_t(records), Selected);
    for (std::int64_t r = 0; r < records; r++)
        // A record marked deleted in the file stays deleted.
        if (t->data_[std::size_t(r) * own] == '*') {
            t->flags_[std::size_t(r)] = Deleted;
            t->deleted_++;
        }
    t->file = path;
    return t;
}

bool DbfTable::readFields(const std::string &path, std::vector<FieldDef> &fields)
{
    // Reading the whole table is cheap next to what callers do with it,
    // and it validates the header the same way.
    std::string why;
    // Any read failure gives false, and the message in `why` is dropped.
    std::unique_ptr<DbfTable> t = read(path, why);
    if (!t)
        return false;
    fields.clear();
    for (const Field &f : t->fields_)
        fields.push_back(f.def);
    return true;
}

std::vector<std::uint8_t> DbfTable::headerBytes(int records) const
{
    // The header length counts the 32-byte head, each descriptor and the terminator byte. For
    // example, 3 fields give 129.
    const std::size_t length = kHead + fields_.size() * kDescriptor + 1;
    std::vector<std::uint8_t> h(length, 0);
    std::memcpy(h.data(), head_, kHead);
    put32(h.data() + 4, std::uint32_t(records));
    put16(h.data() + 8, std::uint16_t(length));
    put16(h.data() + 10, std::uint16_t(recordLength_));
    for (std::size_t i = 0; i < fields_.size(); i++) {
        std::uint8_t *d = h.data() + kHead + i * kDescriptor;
        // Starts from the descriptor as read, so bytes other than name, type, length and decimals
        // survive a read and write. The name bytes are zeroed first and at most 10 characters are
        // copied, so byte 10 stays NUL.
        std::memcpy(d, fields_[i].raw, kDescriptor);
        std::memset(d, 0, 11);
        std::memcpy(d, fields_[i].def.name.data(), std::min<std::size_t>(fields_[i].def.name.size(), 10));
        d[11] = std::uint8_t(fields_[i].def.type);
        d[16] = std::uint8_t(fields_[i].def.length);
        d[17] = std::uint8_t(fields_[i].def.decimals);
    }
    h[length - 1] = 0x0D;
    return h;
}

bool DbfTable::write(const std::string &path, bool selectedOnly, std::string &why)
{
    ramimg::NewFile out(path);
    if (!out) {
        why = msg::kDbfWriteOpen;
        return false;
    }
    int n = 0;
    // The count comes first because the header, which precedes the records, holds it.
    for (int r = 0; r < recordCount(); r++)
        n += !selectedOnly || isSelected(r);
    // The header stores both lengths in 16 bits, so larger values cannot be written.
    if (fields_.size() * kDescriptor + kHead + 1 > 0xFFFF || recordLength_ > 0xFFFF) {
        why = msg::kDbfWriteHead;
        return false;
    }
    ramimg::ByteSink sink(out.fd());
    const std::vector<std::uint8_t> head = headerBytes(n);
    sink.put(head.data(), head.size());
    for (int r = 0; r < recordCount(); r++) {
        if (selectedOnly && !isSelected(r))
            continue;
        // Other readers know deleted records by the status byte.
        std::uint8_t *rec = recordAt(r);
        // The status byte is set in the in-memory record as well as in the file, from the current
        // deleted flag.
        rec[0] = isDeleted(r) ? '*' : ' ';
        sink.put(rec, std::size_t(recordLength_));
    }
    // One byte 26 follows the last record.
    sink.put(std::uint8_t(26));
    if (!sink.finish() || !out.commit()) {
        why = msg::kDbfWriteData;
        return false;
    }
    // `file` and `modified` change only after the data and commit both succeeded.
    file = path;
    modified = false;
    return true;
}

std::unique_ptr<DbfTable> DbfTable::clone(bool selectedOnly) const
{
    // The copy constructor copies fields, header and all records. With `selectedOnly`, only
    // selected records are kept. A deleted record never has the selection bit, so none survive and
    // a zero deleted count stays correct.
    std::unique_ptr<DbfTable> c(new DbfTable(*this));
    if (selectedOnly) {
        c->data_.clear();
        c->flags_.clear();
        c->deleted_ = 0;
        for (int r = 0; r < recordCount(); r++)
            if (isSelected(r)) {
                c->data_.insert(c->data_.end(), recordAt(r), recordAt(r) + recordLength_);
                c->flags_.push_back(flags_[std::size_t(r)]);
            }
    }
    return c;
}

// ----------------------------------------------------------------- values

std::string DbfTable::value(int record, int field) const
{
    // The index arguments are not checked here. Callers pass valid record and field indexes.
    const Field &f = fields_[std::size_t(field)];
    std::string_view raw(reinterpret_cast<const char *>(recordAt(record)) + f.offset, std::size_t(f.def.length));
    switch (f.def.type) {
    case 'N': {
        // Gives the first run of non-space characters. For example, "  12.50   " gives "12.50".
        std::size_t a = raw.find_first_not_of(' ');
        if (a == std::string_view::npos)
            return {};
        std::size_t b = raw.find(' ', a);
        return std::string(raw.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
    }
    case 'D': {
        // Stored "yyyymmdd" turns back into the "yy/mm/dd" form that `encode` accepts. For
        // example, "20230405" gives "23/04/05". Anything else comes back trimmed and unconverted.
        std::string t = trim(raw);
        if (t.size() != 8 || !allDigits(t))
            return t;
        int y = std::atoi(t.substr(0, 4).c_str()), m = std::atoi(t.substr(4, 2).c_str()),
            d = std::atoi(t.substr(6, 2).c_str());
        return format("%02d/%02d/%02d", y - 2000, m, d);
    }
    default: return trim(raw);
    }
}

bool DbfTable::setValue(int record, int field, std::string_view text)
{
    const Field &f = fields_[std::size_t(field)];
    std::string bytes;
    // Encoding happens before any byte is touched, so a rejected text leaves the field as it was.
    if (!encode(f.def, text, bytes))
        return false;
    std::memcpy(recordAt(record) + f.offset, bytes.data(), bytes.size());
    modified = true;
    return true;
}

std::string DbfTable::recordText(int record) const
{
    // A one-field table gives the bare value without list quoting. Otherwise each value is a list
    // element joined by single spaces.
    if (fields_.size() == 1)
        return value(record, 0);
    std::string out;
    for (int f = 0; f < fieldCount(); f++) {
        if (f)
            out += ' ';
        out += tcl::listElement(value(record, f));
    }
    return out;
}

void DbfTable::blankRecord(int record)
{
    std::uint8_t *rec = recordAt(record);
    // The whole record, status byte included, becomes spaces before each field gets its type's
    // blank text.
    std::memset(rec, ' ', std::size_t(recordLength_));
    for (int f = 0; f < fieldCount(); f++)
        setValue(record, f, blankText(field(f)));
}

void DbfTable::blankCells(int field0, int field1, int record0, int record1)
{
    // An empty table or one without records has no cells to clamp to, so nothing changes.
    if (fields_.empty() || flags_.empty())
        return;
    if (field0 > field1)
        std::swap(field0, field1);
    if (record0 > record1)
        std::swap(record0, record1);
    // Out-of-range indexes are clamped rather than rejected. For example, fields -3..99 on a
    // 4-field table become 0..3.
    field0 = std::clamp(field0, 0, fieldCount() - 1);
    field1 = std::clamp(field1, 0, fieldCount() - 1);
    record0 = std::clamp(record0, 0, recordCount() - 1);
    record1 = std::clamp(record1, 0, recordCount() - 1);
    // The blanked span runs from the start of `field0` to the end of `field1`, so every field
    // between them is blanked too. The fill is spaces, not blank texts, so N fields read back as
    // empty.
    const int from = fields_[std::size_t(field0)].offset;
    const int to = fields_[std::size_t(field1)].offset + fields_[std::size_t(field1)].def.length;
    for (int r = record0; r <= record1; r++)
        std::memset(recordAt(r) + from, ' ', std::size_t(to - from));
    modified = true;
}

// ------------------------------------------------------ records and fields

void DbfTable::insertRecords(int position, int n)
{
    if (n <= 0)
        return;
    // `position` is not checked here. Callers keep it between 0 and the record count.
    const std::size_t len = std::size_t(recordLength_);
    data_.insert(data_.begin() + std::ptrdiff_t(std::size_t(position) * len), std::size_t(n) * len, ' ');
    // New records start selected and are then given each field's blank text.
    flags_.insert(flags_.begin() + position, std::size_t(n), Selected);
    for (int r = position; r < position + n; r++)
        blankRecord(r);
    modified = true;
}

void DbfTable::eraseRecords(int position, int n)
{
    // `n` is cut to the records left from `position`, so asking for too many erases through the
    // end.
    n = std::min(n, recordCount() - position);
    if (n <= 0)
        return;
    // The deleted count must drop before the flags go away.
    for (int r = position; r < position + n; r++)
        deleted_ -= isDeleted(r);
    const std::size_t len = std::size_t(recordLength_);
    data_.erase(data_.begin() + std::ptrdiff_t(std::size_t(position) * len),
                data_.begin() + std::ptrdiff_t(std::size_t(position + n) * len));
    flags_.erase(flags_.begin() + position, flags_.begin() + position + n);
    modified = true;
}

void DbfTable::insertFields(int position, const std::vector<FieldDef> &defs)
{
    const int oldLength = recordLength_;
    // `at` is the byte offset where the new fields' bytes go: the start of the field now at
    // `position`, or the old record end when appending.
    const int at = position < fieldCount() ? fields_[std::size_t(position)].offset : oldLength;
    int added = 0;
    std::vector<Field> made;
    for (const FieldDef &d : defs) {
        Field f;
        f.def = d;
        made.push_back(f);
        added += d.length;
    }
    fields_.insert(fields_.begin() + position, made.begin(), made.end());
    layout();
    // Each record is rebuilt with a gap of `added` bytes. For example, inserting 5 bytes at offset
    // 11 in a 19-byte record copies bytes 0–10, leaves 11–15 as the gap, and moves 11–18 to 16–23.
    // The status byte is always among the bytes copied first.
    std::vector<std::uint8_t> grown(std::size_t(recordCount()) * std::size_t(recordLength_), ' ');
    for (int r = 0; r < recordCount(); r++) {
        const std::uint8_t *src = data_.data() + std::size_t(r) * std::size_t(oldLength);
        std::uint8_t *dst = grown.data() + std::size_t(r) * std::size_t(recordLength_);
        std::memcpy(dst, src, std::size_t(at));
        std::memcpy(dst + at + added, src + at, std::size_t(oldLength - at));
    }
    data_ = std::move(grown);
    // The gap is then filled with each new field's blank text.
    for (int r = 0; r < recordCount(); r++)
        for (int f = position; f < position + int(defs.size()); f++)
            setValue(r, f, blankText(field(f)));
    modified = true;
}

void DbfTable::deleteFields(const std::vector<int> &indexes)
{
    // Every index must be a valid field index. Repeats mark the same field once.
    std::vector<bool> gone(fields_.size(), false);
    for (int i : indexes)
        gone[std::size_t(i)] = true;
    std::vector<Field> kept;
    for (std::size_t i = 0; i < fields_.size(); i++)
        if (!gone[i])
            kept.push_back(fields_[i]);
    const int oldLength = recordLength_;
    std::vector<Field> old = fields_;
    fields_ = kept;
    layout();
    std::vector<std::uint8_t> shrunk(std::size_t(recordCount()) * std::size_t(recordLength_));
    for (int r = 0; r < recordCount(); r++) {
        const std::uint8_t *src = data_.data() + std::size_t(r) * std::size_t(oldLength);
        std::uint8_t *dst = shrunk.data() + std::size_t(r) * std::size_t(recordLength_);
        // The status byte is carried over. `k` walks the kept fields in the same order as the
        // surviving old ones.
        dst[0] = src[0];
        std::size_t k = 0;
        for (std::size_t i = 0; i < old.size(); i++)
            if (!gone[i]) {
                std::memcpy(dst + fields_[k].offset, src + old[i].offset, std::size_t(old[i].def.length));
                k++;
            }
    }
    data_ = std::move(shrunk);
    modified = true;
}

bool DbfTable::renameField(int field, std::string_view name)
{
    // Only the length is checked. Uniqueness is left to the caller.
    if (name.empty() || name.size() > 10)
        return false;
    fields_[std::size_t(field)].def.name = std::string(name);
    modified = true;
    return true;
}

// ------------------------------------------------------------------ flags

void DbfTable::select(int record, bool on)
{
    std::uint8_t &f = flags_[std::size_t(record)];
    // A deleted record is neither selected nor unselected by this call.
    if (f == Deleted)
        return;
    f = on ? std::uint8_t(f | Selected) : std::uint8_t(f & ~Selected);
}

void DbfTable::toggle(int record)
{
    select(record, !isSelected(record));
}

int DbfTable::selectAll()
{
    int n = 0;
    // Returns only the number of records newly selected. Deleted records are skipped.
    for (std::uint8_t &f : flags_)
        if (f != Deleted && !(f & Selected)) {
            f |= Selected;
            n++;
        }
    return n;
}

void DbfTable::deleteRecord(int record)
{
    // Setting exactly `Deleted` drops any selection.
    std::uint8_t &f = flags_[std::size_t(record)];
    if (f != Deleted) {
        f = Deleted;
        deleted_++;
        modified = true;
    }
}

void DbfTable::undeleteRecord(int record)
{
    std::uint8_t &f = flags_[std::size_t(record)];
    // An undeleted record comes back selected.
    if (f == Deleted) {
        f = Selected;
        deleted_--;
        modified = true;
    }
}

int DbfTable::countSelected() const
{
    return int(std::count_if(flags_.begin(), flags_.end(), [](std::uint8_t f) { return (f & Selected) != 0; }));
}

int DbfTable::purge()
{
    // With nothing deleted, the buffers are left untouched and `modified` is unchanged.
    if (!deleted_)
        return 0;
    const std::size_t len = std::size_t(recordLength_);
    std::size_t w = 0;
    // Compacts in place with a write cursor. For example, flags [1,2,0,2] keep records 0 and 2 at
    // slots 0 and 1, so `w` is 2 and 2 are removed.
    for (std::size_t r = 0; r < flags_.size(); r++) {
        if (flags_[r] == Deleted)
            continue;
        if (w != r) {
            std::memmove(data_.data() + w * len, data_.data() + r * len, len);
            flags_[w] = flags_[r];
        }
        w++;
    }
    const int removed = int(flags_.size() - w);
    flags_.resize(w);
    data_.resize(w * len);
    data_.shrink_to_fit();
    deleted_ = 0;
    modified = true;
    return removed;
}

}  // namespace quib::vector
