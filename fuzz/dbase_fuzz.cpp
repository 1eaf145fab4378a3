// dBase tables: every cell read as text, the table edited a little and
// written again.
#include "harness.h"
#include "vector/dbase.h"
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::initialise();
    using namespace quib::vector;
    const std::string path = quib::fuzz::writeInput("f.dbf", data, size);
    std::vector<FieldDef> fields;
    // The field definitions are read through their own entry point before the whole table is read,
    // so both paths see the input.
    DbfTable::readFields(path, fields);
    std::string why, note;
    std::unique_ptr<DbfTable> t = DbfTable::read(path, why, &note);
    if (!t)
        return 0;
    // At most 4096 records are visited, so a huge record count stays cheap; each cell is written
    // back with the value just read.
    for (int r = 0; r < t->recordCount() && r < 4096; r++) {
        t->recordText(r);
        for (int f = 0; f < t->fieldCount(); f++)
            t->setValue(r, f, t->value(r, f));
    }
    // The insert and blanking run only when the table has fields.
    if (t->fieldCount() > 0) {
        t->insertRecords(0, 1);
        t->blankCells(0, t->fieldCount(), 0, 1);
    }
    t->purge();
    // Whether the write succeeds is not checked; the target always answers 0.
    t->write(quib::fuzz::scratchDir() + "/out.dbf", false, why);
    return 0;
}
