// Table objects: the payload behind a gtable object, and the table of an
// object for other object types (shapes read a table's selection).
#pragma once

#include <memory>

#include "quib/ramobj.h"
#include "vector/dbase.h"

namespace quib::vector {

struct GtablePayload {
    std::shared_ptr<DbfTable> table;  // null until defined or loaded
    int busy = 0;                     // match loops running on the table
    bool pendingPurge = false;        // a purge asked for while busy
};

// The table of a gtable object, or null.
DbfTable *tableOfObject(RAMOBJ *obj);

}  // namespace quib::vector
