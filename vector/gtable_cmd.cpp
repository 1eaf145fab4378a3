// The gtable family: table objects over dBase tables (gtable.create) and
// the field list of a dBase file (gtable.info).
#include <tcl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/ramobj.h"
#include "vector/dbase.h"
#include "vector/gtable.h"
#include "vector/messages.h"

namespace quib::vector {

namespace {

using Args = std::vector<std::string>;

// ------------------------------------------------------------ the payload

GtablePayload *payloadOf(RAMOBJ *obj)
{
    // `data` is null until the table is defined or loaded. The helpers below check for null before
    // using it.
    return static_cast<GtablePayload *>(obj->data);
}

int countRecords(RAMOBJ *obj)
{
    GtablePayload *p = payloadOf(obj);
    // An object without a table counts zero records.
    return p && p->table ? p->table->recordCount() : 0;
}

int isSelectedRecord(RAMOBJ *obj, int i)
{
    GtablePayload *p = payloadOf(obj);
    // Out-of-range indexes, or an object without a table, report not selected.
    return p && p->table && i >= 0 && i < p->table->recordCount() && p->table->isSelected(i);
}

int typeQuery(RAMOBJ *)
{
    return 256;
}

void *clonePayload(void *data, int selectedOnly)
{
    // Builds a fresh payload, so the busy count and pending purge are not carried over. The table
    // is copied through `DbfTable::clone`, not shared.
    auto *src = static_cast<GtablePayload *>(data);
    auto *copy = new GtablePayload;
    if (src->table)
        copy->table = src->table->clone(selectedOnly != 0);
    return copy;
}

int savePayload(RAMOBJ *obj, const char *file, int selectedOnly)
{
    GtablePayload *p = payloadOf(obj);
    // Without a table there is nothing to write, so the result is 0 with no message.
    if (!p || !p->table)
        return 0;
    std::string why;
    if (!p->table->write(file, selectedOnly != 0, why)) {
        console::err(why);
        return 0;
    }
    return 1;
}

void *loadPayload(const char *file, int *status)
{
    // The short-file note is printed even when the read succeeds. `status` gets 1 on failure and 0
    // on success.
    std::string why, note;
    std::shared_ptr<DbfTable> t = DbfTable::read(file, why, &note);
    if (!note.empty())
        console::err(note);
    if (!t) {
        console::err(why);
        if (status)
            *status = 1;
        return nullptr;
    }
    auto *p = new GtablePayload;
    p->table = std::move(t);
    if (status)
        *status = 0;
    return p;
}

void freePayload(void *data)
{
    delete static_cast<GtablePayload *>(data);
}

int modifiedTable(RAMOBJ *obj)
{
    GtablePayload *p = payloadOf(obj);
    return p && p->table && p->table->modified;
}

// ----------------------------------------------------------------- helpers

bool toInt(const std::string &word, int &out)
{
    // A null interpreter leaves no error message behind. Any integer form `Tcl_GetInt` accepts,
    // such as "0x10", is taken.
    return Tcl_GetInt(nullptr, word.c_str(), &out) == TCL_OK;
}

// Field definitions of a list: false with the message to give.
bool parseDefs(const std::string &list, std::vector<FieldDef> &defs, const char *listMessage,
               const char *defMessage, std::string &why)
{
    // Definitions are appended to `defs`. For example, {{NAME C 20 0} {AREA N 10 2}} gives two.
    // The first bad item stops the parse with `defMessage`.
    Args items;
    if (!tcl::splitList(list, items)) {
        why = listMessage;
        return false;
    }
    for (const std::string &item : items) {
        Args words;
        FieldDef d;
        if (!tcl::splitList(item, words) || !parseFieldDef(words, d)) {
            why = defMessage;
            return false;
        }
        defs.push_back(d);
    }
    return true;
}

// Record indexes of words (each word may be a list of indexes).
bool recordIndexes(const DbfTable &t, const Args &words, std::size_t from, std::vector<int> &out, const char *message,
                   std::string &why)
{
    // Duplicate indexes are kept in their given order. On failure, indexes already pushed stay in
    // `out`, so callers act only on success.
    for (std::size_t i = from; i < words.size(); i++) {
        Args items;
        if (!tcl::splitList(words[i], items)) {
            why = message;
            return false;
        }
        for (const std::string &w : items) {
            int r;
            if (!toInt(w, r) || r < 0 || r >= t.recordCount()) {
                why = message;
                return false;
            }
            out.push_back(r);
        }
    }
    return true;
}

// Field indexes of a list of names.
bool fieldIndexes(const DbfTable &t, const std::string &list, std::vector<int> &out, std::string &why)
{
    Args names;
    if (!tcl::splitList(list, names)) {
        why = msg::kSplitFieldList;
        return false;
    }
    // Every name must match a field exactly, and repeats give repeated indexes.
    for (const std::string &n : names) {
        int f = t.fieldIndex(n);
        if (f < 0) {
            why = msg::kParseFields;
            return false;
        }
        out.push_back(f);
    }
    return true;
}

// Values into consecutive fields of a record from field on.
bool setValues(DbfTable &t, int record, int field, const Args &values)
{
    // All values must fit from `field` on. A value that fails to convert stops the loop, and the
    // values before it stay written. An empty list changes nothing and succeeds.
    if (field + int(values.size()) > t.fieldCount())
        return false;
    for (std::size_t i = 0; i < values.size(); i++)
        if (!t.setValue(record, field + int(i), values[i]))
            return false;
    return true;
}

// --------------------------------------------------------- the subcommands

struct Call {
    // One of these is built per subcommand call. `payload` can be created by `doDefine` during the
    // call, so later steps read it from here.
    Tcl_Interp *interp;
    RAMOBJ *obj;
    GtablePayload *payload;
    Args args;  // the words after the subcommand
    std::string name, sub;

    DbfTable &table() const { return *payload->table; }
    int usage(const char *synopsis) const { return tcl::error(interp, quib::usage(name, sub, synopsis)); }
    int fail(const std::string &text) const { return tcl::error(interp, text); }
    int ok(const std::string &text = {}) const { return tcl::setResult(interp, text); }
    int number(long long v) const { return ok(std::to_string(v)); }
    // A record index among the words, or the default when absent.
    bool record(std::size_t at, int &out, int fallback = 0) const
    {
        // An absent word falls back to the default, but even the default must be a valid index, so
        // on an empty table the default 0 fails.
        if (at >= args.size()) {
            out = fallback;
            return fallback >= 0 && fallback < table().recordCount();
        }
        return toInt(args[at], out) && out >= 0 && out < table().recordCount();
    }
};

int doDefine(Call &c)
{
    if (c.args.size() > 1)
        return c.usage(" ?fieldDefs?");
    std::vector<FieldDef> defs;
    std::string why;
    if (!c.args.empty() && !parseDefs(c.args[0], defs, msg::kFieldDefinition, msg::kFieldDefinition, why))
        return c.fail(why);
    // Duplicate names are rejected before the payload or table is touched.
    std::set<std::string> names;
    for (const FieldDef &d : defs)
        if (!names.insert(d.name).second)
            return c.fail(msg::kDuplicateFields);
    // The payload is made on the first define and hung on the object so later calls find it.
    if (!c.payload) {
        c.payload = new GtablePayload;
        c.obj->data = c.payload;
    }
    // The previous table is replaced. A running match still holds the old one through its own
    // `shared_ptr`. Marking it modified makes the dispatcher call `objUpdate`.
    c.payload->table = std::make_shared<DbfTable>(defs);
    c.payload->table->modified = true;
    return c.ok();
}

// addfields and insertfields.
int doAddFields(Call &c)
{
    // "insertfields" and "addfields" are told apart by their first letter.
    const bool insert = c.sub[0] == 'i';
    const std::size_t first = insert ? 1 : 0;
    if (c.args.size() < first + 1 || c.args.size() > first + 2)
        return c.usage(insert ? " position fieldDefList [fieldList]" : " fieldDefList [fieldList]");
    DbfTable &t = c.table();
    int position = t.fieldCount();
    if (insert && (!toInt(c.args[0], position) || position < 0 || position > t.fieldCount()))
        return c.fail(msg::kInsertPosition);
    std::vector<FieldDef> defs;
    std::string why;
    if (!parseDefs(c.args[first], defs, msg::kFieldDefList, msg::kFieldDef, why))
        return c.fail(why);
    // New names must clash neither with existing fields nor with each other.
    std::set<std::string> names;
    for (const FieldDef &d : defs) {
        if (t.fieldIndex(d.name) >= 0)
            return c.fail(msg::kFieldExists);
        if (!names.insert(d.name).second)
            return c.fail(msg::kDuplicateFields);
    }
    // The value list gives one value per new field, applied to every record. Fewer values than
    // definitions leave the remaining new fields blank.
    Args values;
    if (c.args.size() > first + 1 && (!tcl::splitList(c.args[first + 1], values) || values.size() > defs.size()))
        return c.fail(msg::kFieldList);
    // The grown record length must still fit the header's 16-bit field.
    if (t.recordLength() + [&] {
            int n = 0;
            for (const FieldDef &d : defs)
                n += d.length;
            return n;
        }() > 0xFFFF)
        return c.fail(msg::kAddFields);
    // On a value that fails to convert, the fields just added are deleted again, restoring the old
    // layout and record bytes.
    t.insertFields(position, defs);
    for (int r = 0; r < t.recordCount(); r++)
        if (!setValues(t, r, position, values)) {
            std::vector<int> added(defs.size());
            for (std::size_t i = 0; i < defs.size(); i++)
                added[i] = position + int(i);
            t.deleteFields(added);
            return c.fail(msg::kFieldList);
        }
    return c.ok();
}

int doDeleteFields(Call &c)
{
    DbfTable &t = c.table();
    std::vector<int> indexes;
    // All names are resolved before anything is deleted, so an unknown name changes nothing.
    for (const std::string &word : c.args) {
        Args names;
        if (!tcl::splitList(word, names))
            return c.fail(msg::kFieldName);
        for (const std::string &n : names) {
            int f = t.fieldIndex(n);
            if (f < 0)
                return c.fail(msg::kFieldName);
            indexes.push_back(f);
        }
    }
    // Sorting and dropping repeats makes a name given twice count once in the all-fields test
    // below.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // A table keeps at least one field.
    if (!indexes.empty() && int(indexes.size()) == t.fieldCount())
        return c.fail(msg::kDeleteFields);
    t.deleteFields(indexes);
    return c.ok();
}

int doRenameField(Call &c)
{
    if (c.args.size() != 2)
        return c.usage(" fieldName newFieldName");
    DbfTable &t = c.table();
    int f = t.fieldIndex(c.args[0]);
    if (f < 0)
        return c.fail(msg::kNoField + c.args[0]);
    if (c.args[1].size() > 10)
        return c.fail(msg::kNameTooLarge);
    // Renaming a field to its own name is allowed.
    if (t.fieldIndex(c.args[1]) >= 0 && t.fieldIndex(c.args[1]) != f)
        return c.fail(msg::kFieldExists);
    if (!t.renameField(f, c.args[1]))
        return c.fail(msg::kFieldName);
    return c.ok();
}

// Writes a record's values from a list: every field, in order.
bool fillRecord(DbfTable &t, int record, const std::string &list, const char *&why)
{
    Args values;
    if (!tcl::splitList(list, values)) {
        why = msg::kFieldList;
        return false;
    }
    // The list must hold exactly one value per field. A value that fails to convert leaves the
    // earlier fields written.
    if (int(values.size()) != t.fieldCount() || !setValues(t, record, 0, values)) {
        why = msg::kParseFields;
        return false;
    }
    return true;
}

int doAddRecord(Call &c)
{
    if (c.args.size() > 1)
        return c.usage(" [record]");
    DbfTable &t = c.table();
    // A blank record is appended first, then filled. A bad list removes it again.
    const int r = t.recordCount();
    t.insertRecords(r, 1);
    const char *why = nullptr;
    if (!c.args.empty() && !fillRecord(t, r, c.args[0], why)) {
        t.eraseRecords(r, 1);
        return c.fail(why);
    }
    return c.ok();
}

int doInsertRecords(Call &c)
{
    if (c.args.empty() || c.args.size() > 3)
        return c.usage(" position ?nRecords? ?recordList?");
    DbfTable &t = c.table();
    int position, n = 1;
    // At most 10000000 records are inserted at once.
    if (!toInt(c.args[0], position) || position < 0 || position > t.recordCount() ||
        (c.args.size() > 1 && (!toInt(c.args[1], n) || n < 1 || n > 10000000)))
        return c.fail(msg::kRecordPosition);
    Args records;
    if (c.args.size() > 2 && !tcl::splitList(c.args[2], records))
        return c.fail(msg::kFieldList);
    if (records.size() > std::size_t(n))
        return c.fail(msg::kInsertRecord);
    // The list fills the first inserted records in order, and the rest stay blank. Any bad entry
    // erases all `n` inserted records.
    t.insertRecords(position, n);
    for (std::size_t i = 0; i < records.size(); i++) {
        const char *why = nullptr;
        if (!fillRecord(t, position + int(i), records[i], why)) {
            t.eraseRecords(position, n);
            return c.fail(why);
        }
    }
    return c.ok();
}

int doEraseRecords(Call &c)
{
    if (c.args.empty() || c.args.size() > 2)
        return c.usage(" position ?nRecords?");
    DbfTable &t = c.table();
    int position, n = 1;
    // The position must be an existing record. A count past the end is cut by `eraseRecords`.
    if (!toInt(c.args[0], position) || position < 0 || position >= t.recordCount() ||
        (c.args.size() > 1 && (!toInt(c.args[1], n) || n < 1)))
        return c.fail(msg::kErasePosition);
    t.eraseRecords(position, n);
    return c.ok();
}

// deleterecords and undeleterecords.
int doDeleteRecords(Call &c)
{
    std::vector<int> records;
    std::string why;
    // All indexes are validated before any record changes.
    if (!recordIndexes(c.table(), c.args, 0, records, msg::kRecordIndex, why))
        return c.fail(why);
    for (int r : records)
        c.sub[0] == 'u' ? c.table().undeleteRecord(r) : c.table().deleteRecord(r);
    return c.ok();
}

// Purge, or only note it while a match runs.
int purgeTable(GtablePayload &p)
{
    // While a match loop runs, the purge is only noted. The last `BusyTable` to finish runs it.
    if (p.busy) {
        p.pendingPurge = true;
        return 0;
    }
    p.pendingPurge = false;
    return p.table->purge();
}

int doPurge(Call &c)
{
    // Reports 0 when the purge was deferred.
    return c.number(purgeTable(*c.payload));
}

// select, unselect, aselect, selectonly, unselectonly.
int doSelect(Call &c)
{
    DbfTable &t = c.table();
    // "select" with no indexes selects every record and returns how many were newly selected. The
    // other forms with no indexes change nothing.
    if (c.sub == "select" && c.args.empty())
        return c.number(t.selectAll());
    std::vector<int> records;
    std::string why;
    if (!recordIndexes(t, c.args, 0, records, msg::kInvalidIndex, why))
        return c.fail(why);
    if (c.sub == "selectonly" || c.sub == "unselectonly") {
        // Every record is first set to the opposite state, then the listed ones are set. Deleted
        // records are left alone by `select`.
        const bool on = c.sub == "selectonly";
        for (int r = 0; r < t.recordCount(); r++)
            t.select(r, !on);
        for (int r : records)
            t.select(r, on);
    } else {
        // With "aselect", an index listed twice toggles back to where it was.
        for (int r : records)
            c.sub == "aselect" ? t.toggle(r) : t.select(r, c.sub == "select");
    }
    return c.ok();
}

int doIsSelected(Call &c)
{
    int r;
    // Exactly one index is required. The record's default is not used here.
    if (c.args.size() != 1 || !c.record(0, r))
        return c.fail(msg::kInvalidIndex);
    return c.number(c.table().isSelected(r));
}

int doCounts(Call &c)
{
    return c.number(c.sub == "countselections" ? c.table().countSelected() : c.table().countDeleted());
}

// getstatus, getindex, getrecord: of record 0 without an index.
int doRecordInfo(Call &c)
{
    int r;
    // Without an index, record 0 is used. "getstatus" gives the raw flag byte: 0, 1 for selected,
    // or 2 for deleted.
    if (c.args.size() > 1 || !c.record(0, r))
        return c.fail(msg::kInvalidIndex);
    if (c.sub == "getstatus")
        return c.number(c.table().flags(r));
    if (c.sub == "getindex")
        return c.number(r);
    return c.ok(c.table().recordText(r));
}

int doGetField(Call &c)
{
    if (c.args.size() != 2)
        return c.usage(" recordIndex fieldIndex");
    int r, f;
    // The field is given by position, not by name.
    if (!c.record(0, r) || !toInt(c.args[1], f) || f < 0 || f >= c.table().fieldCount())
        return c.fail(msg::kInvalidIndex);
    return c.ok(c.table().value(r, f));
}

int doSetField(Call &c)
{
    if (c.args.size() < 2)
        return c.usage(" recIndex fieldIndex ?fieldItems?");
    int r, f;
    if (!c.record(0, r) || !toInt(c.args[1], f) || f < 0 || f >= c.table().fieldCount())
        return c.fail(msg::kInvalidIndex);
    // Values start at the field given and run through consecutive fields. With no values, nothing
    // changes.
    Args values(c.args.begin() + 2, c.args.end());
    if (!setValues(c.table(), r, f, values))
        return c.fail(msg::kSetFields);
    return c.ok();
}

int doSetRecord(Call &c)
{
    if (c.args.size() != 2)
        return c.usage(" recIndex fieldList");
    int r;
    if (!c.record(0, r))
        return c.fail(msg::kInvalidIndex);
    const char *why = nullptr;
    if (!fillRecord(c.table(), r, c.args[1], why))
        return c.fail(msg::kFieldList);
    return c.ok();
}

int doGetDataBlock(Call &c)
{
    if (c.args.size() != 3)
        return c.usage(" firstRecord lastRecord fieldList");
    DbfTable &t = c.table();
    int first, last;
    // Both bounds must be valid records and may come in either order. Rows are joined by newlines
    // and cells by tabs. For example, records 2..3 of fields {A B} give "a2\tb2\na3\tb3".
    if (!c.record(0, first) || !c.record(1, last))
        return c.fail(msg::kInvalidIndex);
    std::vector<int> fields;
    std::string why;
    if (!fieldIndexes(t, c.args[2], fields, why))
        return c.fail(why);
    if (first > last)
        std::swap(first, last);
    std::string block;
    for (int r = first; r <= last; r++) {
        if (r > first)
            block += '\n';
        for (std::size_t i = 0; i < fields.size(); i++) {
            if (i)
                block += '\t';
            block += t.value(r, fields[i]);
        }
    }
    return c.ok(block);
}

int doSetDataBlock(Call &c)
{
    if (c.args.size() != 3)
        return c.usage(" firstRecord fieldList dataBlock");
    DbfTable &t = c.table();
    int record;
    // The first record may equal the record count, which appends from the end.
    if (!toInt(c.args[0], record) || record < 0 || record > t.recordCount())
        return c.fail(msg::kInvalidIndex);
    std::vector<int> fields;
    std::string why;
    if (!fieldIndexes(t, c.args[1], fields, why))
        return c.fail(why);
    const std::string &block = c.args[2];
    std::size_t pos = 0, column = 0;
    bool stop = false;
    auto store = [&](std::string_view cell) {
        // Cells beyond the field list are dropped.
        if (column >= fields.size())
            return;
        // Writing one record past the end appends a blank record first, so a block can grow the
        // table.
        if (record == t.recordCount())
            t.insertRecords(record, 1);
        if (t.setValue(record, fields[column], cell))
            return;
        // Ask whether to skip the cell or stop.
        const std::string text = format("Error in parsing cell %s at(%d,%d) for value:%s",
                                        t.field(fields[column]).name.c_str(), int(column), record,
                                        std::string(cell).c_str());
        const std::string script = "quib.dialog .gtable_dialog gtable     " + tcl::listElement(text) +
                                   " question 0 Skip Abort";
        int code = Tcl_EvalEx(c.interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        // Any result other than "0", or a failing dialog script, stops the parse. The cell that
        // failed keeps its old value either way.
        stop = code != TCL_OK || std::strcmp(Tcl_GetStringResult(c.interp), "0") != 0;
    };
    // Cells are split at tabs and newlines. A tab moves to the next field and a newline moves to
    // the next record, back at the first field. For example, "a\tb\nc" from record 2 stores a and
    // b in record 2 and c in record 3.
    while (!stop && pos <= block.size()) {
        std::size_t end = block.find_first_of("\t\n", pos);
        const char sep = end == std::string::npos ? '\0' : block[end];
        if (end == std::string::npos)
            end = block.size();
        store(std::string_view(block).substr(pos, end - pos));
        pos = end + 1;
        if (sep == '\t') {
            column++;
        } else if (sep == '\n') {
            column = 0;
            record++;
        } else {
            // A cell with no separator after it is the last one.
            break;
        }
    }
    // The result of this evaluation is ignored.
    Tcl_EvalEx(c.interp, "_busyIcon", -1, TCL_EVAL_GLOBAL);
    return c.ok();
}

int doSetBlank(Call &c)
{
    if (c.args.size() != 4)
        return c.usage(" x0 y0 x1 y1");
    int v[4];
    for (int i = 0; i < 4; i++)
        if (!toInt(c.args[std::size_t(i)], v[i]))
            return c.fail(msg::kInvalidIndex);
    // The words are x0 y0 x1 y1, with fields as x and records as y, so x0 and x1 give the field
    // range.
    c.table().blankCells(v[0], v[2], v[1], v[3]);
    return c.ok();
}

std::string fieldInfo(const std::vector<FieldDef> &fields)
{
    // The result is the word "dBase", then one list element per field. For example: dBase {NAME C
    // 20 0} {AREA N 10 2}.
    std::string out = "dBase";
    for (const FieldDef &f : fields)
        out += " " + tcl::listElement(format("%s %c %d %d", f.name.c_str(), f.type, f.length, f.decimals));
    return out;
}

int doInfo(Call &c)
{
    std::vector<FieldDef> fields;
    for (int f = 0; f < c.table().fieldCount(); f++)
        fields.push_back(c.table().field(f));
    return c.ok(fieldInfo(fields));
}

int doRecordSize(Call &c)
{
    return c.number(c.table().recordLength());
}

// --------------------------------------------------------------- matching

// A value as it goes into the predicate: always one braced word.
std::string braced(const std::string &v)
{
    // Values without braces or backslashes are simply wrapped, so "New York" becomes {New York}.
    // Other values go through `tcl::listElement`.
    if (v.find_first_of("{}\\") == std::string::npos)
        return "{" + v + "}";
    return tcl::listElement(v);
}

// The predicate with its substitutions, compiled once: pieces of text and
// the substitution after each.
struct Predicate {
    // `Text` pieces hold literal script text. The other kinds mark where the record index, the
    // whole record or one field's value goes.
    enum Kind { Text, Index, Record, Field };
    struct Piece {
        Kind kind;
        std::string text;
        int field = -1;
    };
    std::vector<Piece> pieces;

    bool compile(const DbfTable &t, const std::string &script)
    {
        std::string text;
        for (std::size_t i = 0; i < script.size(); i++) {
            // A '%' as the script's last character stays literal.
            if (script[i] != '%' || i + 1 == script.size()) {
                text += script[i];
                continue;
            }
            const std::string rest = script.substr(i + 1);
            // Each substitution is preceded by a `Text` piece, which may be empty.
            auto flush = [&](Kind k, int field = -1) {
                pieces.push_back({Text, text});
                pieces.push_back({k, {}, field});
                text.clear();
            };
            // A `rfind` at position 0 is a prefix test. `i` skips the braced word, and the loop's
            // own increment skips the '%'.
            if (rest.rfind("{INDEX}", 0) == 0) {
                flush(Index);
                i += 7;
                continue;
            }
            if (rest.rfind("{RECORD}", 0) == 0) {
                flush(Record);
                i += 8;
                continue;
            }
            // The word runs to the next whitespace, so a field name may be followed directly by
            // punctuation, as in %AREA).
            const std::string word = rest.substr(0, rest.find_first_of(" \t\n"));
            // The longest field name the word begins with.
            int best = -1;
            std::size_t bestLength = 0;
            for (int f = 0; f < t.fieldCount(); f++) {
                const std::string &n = t.field(f).name;
                // For example, with fields AREA and AREA_CODE, %AREA_CODE picks AREA_CODE, while
                // %AREA) picks AREA.
                if (n.size() > bestLength && word.compare(0, n.size(), n) == 0) {
                    best = f;
                    bestLength = n.size();
                }
            }
            if (best >= 0) {
                flush(Field, best);
                i += bestLength;
            } else if (std::isalpha((unsigned char)rest[0]) || rest[0] == '_') {
                return false;
            } else {
                // Here the '%' is dropped and the next character is kept, so "%%" gives a single
                // "%".
                text += rest[0];
                i++;
            }
        }
        // The last piece is the text after the final substitution, possibly empty.
        pieces.push_back({Text, text});
        return true;
    }

    std::string expand(const DbfTable &t, int record) const
    {
        std::string out;
        for (const Piece &p : pieces) {
            switch (p.kind) {
            case Text: out += p.text; break;
            case Index: out += std::to_string(record); break;
            // The record list is wrapped in braces, so it reaches the script as one word.
            case Record: out += "{" + t.recordText(record) + "}"; break;
            case Field: out += braced(t.value(record, p.field)); break;
            }
        }
        return out;
    }
};

// Keeps the object and its table alive, and the table marked busy, while
// scripts run on it.
class BusyTable {
public:
    // Holding the table's `shared_ptr` keeps the table alive even if a define replaces the
    // payload's table mid-run.
    BusyTable(RAMOBJ *obj, GtablePayload *p) : obj_(obj), payload_(p), table_(p->table)
    {
        objAcquire(obj_, nullptr, nullptr);
        payload_->busy++;
    }
    ~BusyTable()
    {
        // The busy count is lowered only while the object still holds this payload. When it
        // reaches zero, a purge noted during the run is carried out before the object is released.
        if (obj_->data == payload_ && --payload_->busy == 0 && payload_->pendingPurge && payload_->table)
            purgeTable(*payload_);
        closeObject(obj_);
    }
    BusyTable(const BusyTable &) = delete;
    BusyTable &operator=(const BusyTable &) = delete;
    // Whether the object still holds the table the run started on.
    bool intact() const { return obj_->data == payload_ && payload_->table == table_; }
    DbfTable &table() { return *table_; }

private:
    RAMOBJ *obj_;
    GtablePayload *payload_;
    std::shared_ptr<DbfTable> table_;
};

int doMatch(Call &c)
{
    static const char *const kActions[] = {"select", "unselect", "aselect", "selectonly", "unselectonly", "list"};
    if (c.args.empty() || c.args.size() > 2)
        return c.usage(" predicateScript action (select unselect selectonly unselectonly aselect list)");
    // The action defaults to "list" when absent.
    const std::string action = c.args.size() > 1 ? c.args[1] : "list";
    if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions))
        return c.fail(msg::kUnknownAction);
    // The predicate is compiled once, against the fields as they are before the loop.
    Predicate pred;
    if (!pred.compile(c.table(), c.args[0]))
        return c.fail(msg::kParseScripts);
    int matches = 0;
    {
        BusyTable busy(c.obj, c.payload);
        DbfTable &t = busy.table();
        for (int r = 0; r < t.recordCount(); r++) {
            const std::string script = pred.expand(t, r);
            // The script is evaluated at the current level. On error, the script is appended to
            // the message, and leaving the block still runs `BusyTable`'s destructor.
            if (Tcl_EvalEx(c.interp, script.c_str(), -1, 0) != TCL_OK) {
                Tcl_AppendResult(c.interp, msg::kEvalError, script.c_str(), nullptr);
                return TCL_ERROR;
            }
            // The script may have changed the object under the loop.
            if (!busy.intact() || r >= t.recordCount())
                break;
            // Any result beginning with the character 1 counts as a match.
            const bool yes = Tcl_GetStringResult(c.interp)[0] == '1';
            matches += yes;
            // Deleted records are counted as matches but keep their flags.
            if (t.isDeleted(r))
                continue;
            // "select", "unselect" and "aselect" touch only matching records. "selectonly",
            // "unselectonly" and "list" set every record from its result, so "list" leaves exactly
            // the matches selected.
            if (action == "select")
                yes ? t.select(r, true) : void();
            else if (action == "unselect")
                yes ? t.select(r, false) : void();
            else if (action == "aselect")
                yes ? t.toggle(r) : void();
            else if (action == "unselectonly")
                t.select(r, !yes);
            else
                t.select(r, yes);
        }
    }
    // Every action but "list" returns the match count. "list" returns the selected record indexes.
    if (action != "list")
        return c.number(matches);
    std::string list;
    // The script may have left the object without a table, and then the list is empty.
    if (c.payload->table)
        for (int r = 0; r < c.table().recordCount(); r++)
            if (c.table().isSelected(r))
                list += (list.empty() ? "" : " ") + std::to_string(r);
    return c.ok(list);
}

struct Sub {
    const char *name;
    int minLength;
    int (*run)(Call &);
};

// Each entry pairs a subcommand name with its handler and a length passed along with the table to
// `findSubcommand`.
const Sub kSubs[] = {
    {"define", 3, doDefine},
    {"addfields", 4, doAddFields},
    {"addrecord", 4, doAddRecord},
    {"aselect", 2, doSelect},
    {"countdeletions", 6, doCounts},
    {"countselections", 6, doCounts},
    {"deletefields", 7, doDeleteFields},
    {"deleterecords", 7, doDeleteRecords},
    {"eraserecords", 2, doEraseRecords},
    {"getdatablock", 4, doGetDataBlock},
    {"getfield", 4, doGetField},
    {"getindex", 4, doRecordInfo},
    {"getrecord", 4, doRecordInfo},
    {"getstatus", 4, doRecordInfo},
    {"info", 2, doInfo},
    {"insertfields", 7, doAddFields},
    {"insertrecords", 7, doInsertRecords},
    {"isselected", 2, doIsSelected},
    {"match", 2, doMatch},
    {"purge", 2, doPurge},
    {"recordsize", 2, doRecordSize},
    {"renamefield", 2, doRenameField},
    {"select", 6, doSelect},
    {"selectonly", 7, doSelect},
    {"setblank", 4, doSetBlank},
    {"setdatablock", 4, doSetDataBlock},
    {"setfield", 4, doSetField},
    {"setrecord", 4, doSetRecord},
    {"undeleterecords", 3, doDeleteRecords},
    {"unselect", 8, doSelect},
    {"unselectonly", 9, doSelect},
};

int gtableObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    if (argc < 2)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kGtableUsage);
    // Subcommands common to all objects are handled by `objDefCommand` first. Only what it reports
    // as not common reaches the gtable table.
    int code = objDefCommand(obj, interp, argc, argv);
    if (code != RAMOBJ_NOT_COMMON)
        return code;
    const Sub *s = findSubcommand(kSubs, argv[1]);
    if (!s)
        return tcl::error(interp, msg::kUnknownCommand);
    return tcl::guard(interp, [&] {
        auto *p = payloadOf(obj);
        // Only "define" may run on an object that has no table yet.
        if ((!p || !p->table) && s->run != doDefine)
            return tcl::error(interp, msg::kUndefinedObject);
        Call c{interp, obj, p, Args(argv + 2, argv + argc), argv[0], s->name};
        int result = s->run(c);
        // `modified` stays true until a successful write, so every successful subcommand after a
        // change, even a read-only one, calls `objUpdate`.
        if (result == TCL_OK && c.payload && c.payload->table && c.payload->table->modified)
            objUpdate(obj);
        return result;
    });
}

int gtableCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2)
        return tcl::error(interp, std::string(argv[0]) + msg::kGtableCreateUsage);
    // The prototype gives the object system its callbacks for counting, selection, cloning,
    // saving, loading, freeing and the object's own command.
    RAMOBJ proto{};
    proto.type = RAMOBJ_TABLE;
    proto.count = countRecords;
    proto.isSelected = isSelectedRecord;
    proto.typeQuery = typeQuery;
    proto.clone = clonePayload;
    proto.save = savePayload;
    proto.load = loadPayload;
    proto.free = freePayload;
    proto.command = gtableObjectCmd;
    proto.modified = modifiedTable;
    // A table object holds nothing until its table is defined or loaded.
    return objCreate(interp, &proto, argv[1], argc - 2, argv + 2, nullptr);
}

int gtableInfoCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    // An unreadable or invalid file gives an empty result, not an error.
    if (argc != 2)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kGtableInfoUsage);
    return tcl::guard(interp, [&] {
        std::vector<FieldDef> fields;
        if (!DbfTable::readFields(argv[1], fields))
            return tcl::setResult(interp, "");
        return tcl::setResult(interp, fieldInfo(fields));
    });
}

}  // namespace

DbfTable *tableOfObject(RAMOBJ *obj)
{
    // Only table objects that already carry a payload give a table. The pointer stays owned by the
    // payload's `shared_ptr`.
    if (!obj || obj->type != RAMOBJ_TABLE || !obj->data)
        return nullptr;
    return payloadOf(obj)->table.get();
}

}  // namespace quib::vector

namespace quib {

int registerGtable(Tcl_Interp *interp)
{
    // Both commands are created without client data or a delete callback.
    Tcl_CreateCommand(interp, "gtable.create", vector::gtableCreateCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "gtable.info", vector::gtableInfoCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
