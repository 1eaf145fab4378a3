/* Keyed tables over Tcl's hash tables, shared by the registries of the
 * package and by libraries linked against it. */
#ifndef QUIB_HASH_H
#define QUIB_HASH_H

#include "quib/quib.h"

typedef void (QuibFreeValueProc)(void *value);

/* Records chained under one key of a DICOM dictionary table begin with
 * their link, so the table can free whole chains. */
typedef struct QuibChainRecord {
    struct QuibChainRecord *next;
} QuibChainRecord;
typedef int (QuibKeyCompareProc)(const void *a, const void *b);

QUIB_EXTERN Tcl_HashTable *createStrHashTable(void) QUIB_NOEXCEPT;
QUIB_EXTERN Tcl_HashTable *createIntHashTable(void) QUIB_NOEXCEPT;
QUIB_EXTERN void destroyHashTable(Tcl_HashTable *table) QUIB_NOEXCEPT;
QUIB_EXTERN void deleteHashTable(Tcl_HashTable *table, QuibFreeValueProc *freeValue) QUIB_NOEXCEPT;
QUIB_EXTERN void deleteDicomHashTable(Tcl_HashTable *table) QUIB_NOEXCEPT;
QUIB_EXTERN Tcl_HashEntry *createHashEntry(Tcl_HashTable *table, const void *key, int *isNew) QUIB_NOEXCEPT;
QUIB_EXTERN Tcl_HashEntry *findHashEntry(Tcl_HashTable *table, const void *key) QUIB_NOEXCEPT;
QUIB_EXTERN void *getHashValue(Tcl_HashEntry *entry) QUIB_NOEXCEPT;
QUIB_EXTERN void setHashValue(Tcl_HashEntry *entry, void *value) QUIB_NOEXCEPT;
QUIB_EXTERN void *getHashKey(Tcl_HashTable *table, Tcl_HashEntry *entry) QUIB_NOEXCEPT;
QUIB_EXTERN Tcl_HashEntry *firstHashEntry(Tcl_HashTable *table, Tcl_HashSearch *cursor) QUIB_NOEXCEPT;
QUIB_EXTERN Tcl_HashEntry *nextHashEntry(Tcl_HashSearch *cursor) QUIB_NOEXCEPT;
QUIB_EXTERN Tcl_HashSearch *createSearchEntry(void) QUIB_NOEXCEPT;
QUIB_EXTERN void freeSearchEntry(Tcl_HashSearch *cursor) QUIB_NOEXCEPT;
QUIB_EXTERN int countHashEntries(Tcl_HashTable *table) QUIB_NOEXCEPT;
/* One key per entry in a gmem array (free with gmemFree), sorted with
 * compare when given; compare receives pointers to two array slots. */
QUIB_EXTERN void **getHashKeys(Tcl_HashTable *table, QuibKeyCompareProc *compare) QUIB_NOEXCEPT;
QUIB_EXTERN int putToIntHashTable(Tcl_HashTable *table, const void *key, void *value) QUIB_NOEXCEPT;
QUIB_EXTERN int compareStrHashKeys(const void *a, const void *b) QUIB_NOEXCEPT;
QUIB_EXTERN int compareIntHashKeys(const void *a, const void *b) QUIB_NOEXCEPT;

/* Path helpers: an absolute form of name (a gmem string, free with
 * gmemFree; relative names are joined to the working directory), and the
 * last component of path (a pointer into path). */
QUIB_EXTERN char *quib_absolutePath(const char *name) QUIB_NOEXCEPT;
QUIB_EXTERN const char *quib_pathTail(const char *path) QUIB_NOEXCEPT;

#endif
