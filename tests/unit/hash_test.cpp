// Keyed tables and the path helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/paths.h"
#include "quib/gmem.h"
#include "quib/hash.h"
#include "tcl_env.h"

namespace {

// The interpreter is created once, before any test of the suite, and a null result aborts the
// suite.
class HashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(quib::test::newInterp(false), nullptr); }
};

TEST_F(HashTest, StringTableStoresCopiesOfKeysAndSortsThem)
{
    Tcl_HashTable *t = createStrHashTable();
    ASSERT_NE(t, nullptr);
    int values[3] = {1, 2, 3};
    const char *names[3] = {"pear", "apple", "fig"};
    for (int i = 0; i < 3; i++) {
        std::string key = names[i];  // gone after the call: the table copies it
        int isNew = 0;
        Tcl_HashEntry *e = createHashEntry(t, key.c_str(), &isNew);
        // Each of three distinct keys is new on its first insert.
        EXPECT_EQ(isNew, 1);
        setHashValue(e, &values[i]);
    }
    int isNew = 1;
    // A repeated key reports isNew 0 and adds no entry, so the count stays 3.
    createHashEntry(t, "fig", &isNew);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(countHashEntries(t), 3);
    Tcl_HashEntry *e = findHashEntry(t, "apple");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(getHashValue(e), &values[1]);
    EXPECT_STREQ(static_cast<const char *>(getHashKey(t, e)), "apple");
    EXPECT_EQ(findHashEntry(t, "plum"), nullptr);

    // Returns the keys in an array ordered by the given comparison; the array is freed with
    // gmemFree before the table is destroyed.
    void **keys = getHashKeys(t, compareStrHashKeys);
    ASSERT_NE(keys, nullptr);
    EXPECT_STREQ(static_cast<const char *>(keys[0]), "apple");
    EXPECT_STREQ(static_cast<const char *>(keys[1]), "fig");
    EXPECT_STREQ(static_cast<const char *>(keys[2]), "pear");
    gmemFree(keys);
    destroyHashTable(t);
}

TEST_F(HashTest, IntTableIteratesAndSortsUnsigned)
{
    // An int table keys entries on the pointer value itself, and createHashEntry accepts nullptr
    // for isNew.
    Tcl_HashTable *t = createIntHashTable();
    for (uintptr_t k : {uintptr_t(7), uintptr_t(1), ~uintptr_t(0), uintptr_t(4)})
        createHashEntry(t, reinterpret_cast<void *>(k), nullptr);
    // The search cursor is allocated on its own and freed after the walk, which visits each of the
    // four entries once.
    Tcl_HashSearch *cursor = createSearchEntry();
    int seen = 0;
    for (Tcl_HashEntry *e = firstHashEntry(t, cursor); e; e = nextHashEntry(cursor))
        seen++;
    freeSearchEntry(cursor);
    EXPECT_EQ(seen, 4);
    // compareIntHashKeys orders keys as unsigned, so ~0 sorts last rather than first as a signed
    // -1 would.
    void **keys = getHashKeys(t, compareIntHashKeys);
    std::vector<uintptr_t> got;
    for (int i = 0; i < 4; i++)
        got.push_back(reinterpret_cast<uintptr_t>(keys[i]));
    EXPECT_EQ(got, (std::vector<uintptr_t>{1, 4, 7, ~uintptr_t(0)}));
    gmemFree(keys);
    destroyHashTable(t);
}

TEST_F(HashTest, PutToIntTableReplacesAndFreesTheOldValue)
{
    Tcl_HashTable *t = createIntHashTable();
    void *key = reinterpret_cast<void *>(uintptr_t(42));
    // Returns 1 for a new key and 0 when it replaces a value; the replaced block is not freed
    // here, and the test passes only if the table frees it.
    EXPECT_EQ(putToIntHashTable(t, key, gmemAlloc(16)), 1);
    void *second = gmemAlloc(16);
    EXPECT_EQ(putToIntHashTable(t, key, second), 0);
    EXPECT_EQ(countHashEntries(t), 1);
    EXPECT_EQ(getHashValue(findHashEntry(t, key)), second);
    // Passing gmemFree as the free function releases the values still held.
    deleteHashTable(t, gmemFree);
}

// Counts calls of the value-free function across the delete test.
int freedValues = 0;
void countFree(void *) { freedValues++; }

TEST_F(HashTest, DeleteFreesValuesOnlyWhenAskedTo)
{
    int a = 5, b = 6;
    Tcl_HashTable *t = createStrHashTable();
    setHashValue(createHashEntry(t, "a", nullptr), &a);
    setHashValue(createHashEntry(t, "b", nullptr), &b);
    // A null free function leaves the values alone, which matters here because they live on the
    // stack.
    deleteHashTable(t, nullptr);
    EXPECT_EQ(a, 5);  // untouched

    freedValues = 0;
    t = createStrHashTable();
    setHashValue(createHashEntry(t, "a", nullptr), &a);
    setHashValue(createHashEntry(t, "b", nullptr), &b);
    // Each of the two values is passed to the free function exactly once.
    deleteHashTable(t, countFree);
    EXPECT_EQ(freedValues, 2);
}

TEST_F(HashTest, EmptyTablesAndDicomChains)
{
    Tcl_HashTable *t = createStrHashTable();
    // An empty table still yields a non-null key array.
    void **keys = getHashKeys(t, compareStrHashKeys);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(countHashEntries(t), 0);
    gmemFree(keys);
    deleteDicomHashTable(t);

    // Every record of every chain is freed (leak checkers see the rest).
    t = createIntHashTable();
    // Three int keys each own a chain of four records linked by next. deleteDicomHashTable must
    // free every record; the test itself checks nothing more.
    for (uintptr_t k = 1; k <= 3; k++) {
        QuibChainRecord *head = nullptr;
        for (int i = 0; i < 4; i++) {
            // The 8 spare bytes past the record give each allocation room beyond the chain header.
            auto *rec = static_cast<QuibChainRecord *>(gmemCalloc(sizeof(QuibChainRecord) + 8, "test"));
            rec->next = head;
            head = rec;
        }
        setHashValue(createHashEntry(t, reinterpret_cast<void *>(k), nullptr), head);
    }
    deleteDicomHashTable(t);
}

TEST(PathTest, AbsoluteAndTail)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is joined to getcwd, and a leading "./" is dropped before the join.
    EXPECT_EQ(quib::absolutePath("img/a.lan"), std::string(cwd) + "/img/a.lan");
    EXPECT_EQ(quib::absolutePath("./a.lan"), std::string(cwd) + "/a.lan");
    EXPECT_EQ(quib::absolutePath("/data/a.lan"), "/data/a.lan");
    EXPECT_EQ(quib::pathTail("/data/x/a.lan"), "a.lan");
    EXPECT_EQ(quib::pathTail("a.lan"), "a.lan");
    // pathTail returns what follows the last slash: the whole string when there is no slash, empty
    // when the path ends in one.
    EXPECT_EQ(quib::pathTail("/data/"), "");

    // The C form returns a gmem allocation the caller frees; the result of quib_pathTail is not
    // freed here.
    char *abs = quib_absolutePath("/tmp/x");
    EXPECT_STREQ(abs, "/tmp/x");
    gmemFree(abs);
    EXPECT_STREQ(quib_pathTail("/a/b/c.bsq"), "c.bsq");
}

}  // namespace
