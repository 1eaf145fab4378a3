// Keyed tables over Tcl's hash tables.
#include "quib/hash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quib/gmem.h"

namespace {

// Returns null when the allocation fails, in which case the table is not initialised.
Tcl_HashTable *createTable(int keyType)
{
    auto *table = static_cast<Tcl_HashTable *>(gmemAlloc(sizeof(Tcl_HashTable)));
    if (table)
        Tcl_InitHashTable(table, keyType);
    return table;
}

}  // namespace

extern "C" Tcl_HashTable *createStrHashTable(void) noexcept
{
    return createTable(TCL_STRING_KEYS);
}

extern "C" Tcl_HashTable *createIntHashTable(void) noexcept
{
    return createTable(TCL_ONE_WORD_KEYS);
}

extern "C" void destroyHashTable(Tcl_HashTable *table) noexcept
{
    if (!table)
        return;
    Tcl_DeleteHashTable(table);
    gmemFree(table);
}

// When freeValue is given, each value is passed to it before the table and its block are released.
extern "C" void deleteHashTable(Tcl_HashTable *table, QuibFreeValueProc *freeValue) noexcept
{
    if (!table)
        return;
    if (freeValue) {
        Tcl_HashSearch search;
        for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e; e = Tcl_NextHashEntry(&search))
            freeValue(Tcl_GetHashValue(e));
    }
    destroyHashTable(table);
}

extern "C" void deleteDicomHashTable(Tcl_HashTable *table) noexcept
{
    if (!table)
        return;
    Tcl_HashSearch search;
    // Each value heads a chain of records. next is read before a record is freed, and every record
    // is released with gmemFree.
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e; e = Tcl_NextHashEntry(&search)) {
        auto *rec = static_cast<QuibChainRecord *>(Tcl_GetHashValue(e));
        while (rec) {
            QuibChainRecord *next = rec->next;
            gmemFree(rec);
            rec = next;
        }
    }
    destroyHashTable(table);
}

extern "C" Tcl_HashEntry *createHashEntry(Tcl_HashTable *table, const void *key, int *isNew) noexcept
{
    int dummy;
    // isNew may be null; its answer then goes to a local. For one-word tables key is the key word
    // itself, not a pointer to it.
    return Tcl_CreateHashEntry(table, static_cast<const char *>(key), isNew ? isNew : &dummy);
}

extern "C" Tcl_HashEntry *findHashEntry(Tcl_HashTable *table, const void *key) noexcept
{
    return Tcl_FindHashEntry(table, static_cast<const char *>(key));
}

extern "C" void *getHashValue(Tcl_HashEntry *entry) noexcept
{
    return Tcl_GetHashValue(entry);
}

extern "C" void setHashValue(Tcl_HashEntry *entry, void *value) noexcept
{
    Tcl_SetHashValue(entry, value);
}

extern "C" void *getHashKey(Tcl_HashTable *table, Tcl_HashEntry *entry) noexcept
{
    return Tcl_GetHashKey(table, entry);
}

extern "C" Tcl_HashEntry *firstHashEntry(Tcl_HashTable *table, Tcl_HashSearch *cursor) noexcept
{
    return Tcl_FirstHashEntry(table, cursor);
}

extern "C" Tcl_HashEntry *nextHashEntry(Tcl_HashSearch *cursor) noexcept
{
    return Tcl_NextHashEntry(cursor);
}

extern "C" Tcl_HashSearch *createSearchEntry(void) noexcept
{
    // The block is zero-filled, and an allocation failure is reported through the console with
    // this function's name.
    return static_cast<Tcl_HashSearch *>(gmemCalloc(sizeof(Tcl_HashSearch), "createSearchEntry"));
}

extern "C" void freeSearchEntry(Tcl_HashSearch *cursor) noexcept
{
    gmemFree(cursor);
}

extern "C" int countHashEntries(Tcl_HashTable *table) noexcept
{
    // A null table counts as empty.
    return table ? table->numEntries : 0;
}

extern "C" void **getHashKeys(Tcl_HashTable *table, QuibKeyCompareProc *compare) noexcept
{
    int n = countHashEntries(table);
    // One spare slot keeps the array non-null for an empty table.
    auto **keys = static_cast<void **>(gmemAlloc(sizeof(void *) * (size_t(n) + 1)));
    if (!keys)
        return nullptr;
    int i = 0;
    Tcl_HashSearch search;
    // The loop stops after n entries, and the keys are followed by a null pointer. The array is
    // sorted only when compare is given and there are two or more keys.
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(table, &search); e && i < n; e = Tcl_NextHashEntry(&search))
        keys[i++] = Tcl_GetHashKey(table, e);
    keys[i] = nullptr;
    if (compare && n > 1)
        std::qsort(keys, size_t(n), sizeof(void *), compare);
    return keys;
}

extern "C" int putToIntHashTable(Tcl_HashTable *table, const void *key, void *value) noexcept
{
    int isNew = 0;
    // A new key returns 1. For a key already present, the old value is released with gmemFree and
    // 0 is returned, so values stored here must come from gmem.
    Tcl_HashEntry *e = Tcl_CreateHashEntry(table, static_cast<const char *>(key), &isNew);
    if (!isNew)
        gmemFree(Tcl_GetHashValue(e));
    Tcl_SetHashValue(e, value);
    return isNew;
}

extern "C" int compareStrHashKeys(const void *a, const void *b) noexcept
{
    // qsort hands over pointers to the array slots, so each is dereferenced to reach its key
    // string.
    return std::strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

extern "C" int compareIntHashKeys(const void *a, const void *b) noexcept
{
    auto x = reinterpret_cast<uintptr_t>(*static_cast<void *const *>(a));
    auto y = reinterpret_cast<uintptr_t>(*static_cast<void *const *>(b));
    // One-word keys are ordered as unsigned integers, e.g. key 2 comes before key 10.
    return x < y ? -1 : x > y ? 1 : 0;
}
