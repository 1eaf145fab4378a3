// dBase III tables in memory: the header and field descriptors as the file
// has them, all records in one buffer in file layout, and per record a flag
// byte (selected, deleted). Field values go in and out as text by the rules
// of each field type. Nothing here knows Tcl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quib::vector {

struct FieldDef {
    std::string name;
    char type = 'C';
    int length = 1;
    int decimals = 0;
};

// A definition {name type length decimals} given as its four words; false
// when it breaks the rules of its type.
bool parseFieldDef(const std::vector<std::string> &words, FieldDef &def);

class DbfTable {
public:
    enum Flag : std::uint8_t { Selected = 1, Deleted = 2 };

    // A new empty table with these fields (valid definitions).
    explicit DbfTable(const std::vector<FieldDef> &fields);

    // Reads a file; null with the message in why. A file holding fewer
    // records than its header claims gives the records it holds, with a
    // remark in note.
    static std::unique_ptr<DbfTable> read(const std::string &path, std::string &why, std::string *note = nullptr);
    // The field descriptions of a file without its records.
    static bool readFields(const std::string &path, std::vector<FieldDef> &fields);
    // Writes every record, or the selected ones, through a temporary file
    // renamed over path.
    bool write(const std::string &path, bool selectedOnly, std::string &why);
    std::unique_ptr<DbfTable> clone(bool selectedOnly) const;

    int fieldCount() const { return int(fields_.size()); }
    const FieldDef &field(int i) const { return fields_[std::size_t(i)].def; }
    int fieldIndex(std::string_view name) const;  // -1 when none
    int recordCount() const { return int(flags_.size()); }
    int recordLength() const { return recordLength_; }

    // ---- values
    std::string value(int record, int field) const;
    // False (the field unchanged) when the text does not convert.
    bool setValue(int record, int field, std::string_view text);
    // The record's values as a Tcl-style list.
    std::string recordText(int record) const;
    // Blanks of every field of a record (today's date in D fields).
    void blankRecord(int record);
    void blankCells(int field0, int field1, int record0, int record1);

    // ---- records and fields
    // n new blank records before position (position == count appends).
    void insertRecords(int position, int n);
    void eraseRecords(int position, int n);
    // Fields inserted before position (== count appends), blank in every
    // record.
    void insertFields(int position, const std::vector<FieldDef> &defs);
    void deleteFields(const std::vector<int> &indexes);
    bool renameField(int field, std::string_view name);

    // ---- flags
    std::uint8_t flags(int record) const { return flags_[std::size_t(record)]; }
    bool isSelected(int record) const { return flags_[std::size_t(record)] & Selected; }
    bool isDeleted(int record) const { return flags_[std::size_t(record)] == Deleted; }
    void select(int record, bool on);
    void toggle(int record);
    int selectAll();
    void deleteRecord(int record);
    void undeleteRecord(int record);
    int countSelected() const;
    int countDeleted() const { return deleted_; }
    // Removes the deleted records; their number.
    int purge();

    bool modified = false;
    std::string file;

private:
    struct Field {
        FieldDef def;
        int offset = 0;
        std::uint8_t raw[32] = {};  // the descriptor as read, written back
    };
    DbfTable() = default;
    std::uint8_t *recordAt(int record) { return data_.data() + std::size_t(record) * std::size_t(recordLength_); }
    const std::uint8_t *recordAt(int record) const
    {
        return data_.data() + std::size_t(record) * std::size_t(recordLength_);
    }
    void layout();  // offsets and record length from the fields
    std::vector<std::uint8_t> headerBytes(int records) const;

    std::uint8_t head_[32] = {};  // the first 32 bytes of the file
    std::vector<Field> fields_;
    int recordLength_ = 1;
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> flags_;
    int deleted_ = 0;
};

// The field types' blank value as text (N: "0", L: "?", ...).
std::string blankText(const FieldDef &def);

}  // namespace quib::vector
