// The object framework, exercised through a small object type that lives
// here: a list of integers read from a text file, one per line, with a
// trailing '*' marking a selected item. The tests run with Tk and, in the
// program without a display, without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame/display.h"
#include "quib/gmem.h"
#include "quib/ramobj.h"
#include "tcl_env.h"

namespace {

using quib::test::eval;

// One entry of the list: its integer and whether its line carried the trailing '*'.
struct Item {
    int value;
    bool selected;
};
// The object's data: the items and a flag set by "add" and cleared by a save.
struct Payload {
    std::vector<Item> items;
    bool modified = false;
};

Payload *payloadOf(RAMOBJ *obj)
{
    // Valid only for objects of this type, whose data is a Payload.
    return static_cast<Payload *>(obj->data);
}

int countItems(RAMOBJ *obj)
{
    return int(payloadOf(obj)->items.size());
}

int isSelected(RAMOBJ *obj, int i)
{
    return payloadOf(obj)->items[std::size_t(i)].selected;
}

// Copies every item, or only the selected ones when selectedOnly is nonzero. The copy starts
// unmodified and has no tie to the source.
void *cloneItems(void *data, int selectedOnly)
{
    auto *copy = new Payload;
    for (const Item &it : static_cast<Payload *>(data)->items)
        if (!selectedOnly || it.selected)
            copy->items.push_back(it);
    return copy;
}

// Writes one item per line, putting the '*' back on selected items, so a loaded file saves to the
// same text. A save clears the modified flag.
int saveItems(RAMOBJ *obj, const char *file, int selectedOnly)
{
    std::ofstream out(file);
    for (const Item &it : payloadOf(obj)->items)
        if (!selectedOnly || it.selected)
            out << it.value << (it.selected ? "*" : "") << "\n";
    payloadOf(obj)->modified = false;
    // The result reports the stream state, so an unopenable file yields 0.
    return bool(out);
}

// A file that cannot be opened yields null. std::stoi reads the leading integer and stops at the
// '*', and empty lines are skipped.
void *loadItems(const char *file, int *status)
{
    std::ifstream in(file);
    if (!in)
        return nullptr;
    auto *p = new Payload;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            p->items.push_back({std::stoi(line), line.back() == '*'});
    return p;
}

void freeItems(void *data)
{
    delete static_cast<Payload *>(data);
}

int modifiedItems(RAMOBJ *obj)
{
    return payloadOf(obj)->modified;
}

// The type's own command: the common subcommands first, then "add VALUE".
int itemsCommand(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    // The framework gets the first try; only RAMOBJ_NOT_COMMON hands the words on to this type.
    int code = objDefCommand(obj, interp, argc, argv);
    if (code != RAMOBJ_NOT_COMMON)
        return code;
    // "add" needs exactly one value; it marks the object modified and objUpdate tells the clients.
    if (argc == 3 && std::string(argv[1]) == "add") {
        payloadOf(obj)->items.push_back({std::atoi(argv[2]), false});
        payloadOf(obj)->modified = true;
        objUpdate(obj);
        return TCL_OK;
    }
    // The tests use this fixed message to tell which words never reached the framework.
    Tcl_SetResult(interp, const_cast<char *>("type command"), TCL_STATIC);
    return TCL_ERROR;
}

void *emptyItems()
{
    // Data for an object created without a file, which counts 0 items.
    return new Payload;
}

int createItems(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2) {
        Tcl_SetResult(interp, const_cast<char *>("Usage: items.create name ?options?"), TCL_STATIC);
        return TCL_ERROR;
    }
    // The prototype holds the type id and the callbacks the framework calls; objCreate gets the
    // name in argv[1] and the remaining words as options.
    RAMOBJ proto{};
    proto.type = RAMOBJ_GCP;
    proto.count = countItems;
    proto.isSelected = isSelected;
    proto.clone = cloneItems;
    proto.save = saveItems;
    proto.load = loadItems;
    proto.free = freeItems;
    proto.command = itemsCommand;
    proto.modified = modifiedItems;
    return objCreate(interp, &proto, argv[1], argc - 2, argv + 2, emptyItems);
}

int notified = 0;
// Bumps the global counter and the int the client passed in.
void countNotify(RAMOBJ *, ClientData data)
{
    notified++;
    (*static_cast<int *>(data))++;
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = quib::test::packageInterp();
        ASSERT_NE(interp, nullptr);
        Tcl_CreateCommand(interp, "items.create", createItems, nullptr, nullptr);
        // The process id keeps concurrent test runs from sharing one file.
        file = std::string(P_tmpdir) + "/quib-items-" + std::to_string(::getpid()) + ".txt";
        // Four items, the second and fourth selected.
        std::ofstream(file) << "10\n20*\n30\n40*\n";
    }
    void TearDown() override { std::remove(file.c_str()); }
    RAMOBJ *open(const char *name, int type = RAMOBJ_GCP)
    {
        RAMOBJ *obj = nullptr;
        // openObject takes a use on the object; the tests release it with closeObject or
        // objRelease.
        EXPECT_EQ(openObject(interp, type, name, &obj), TCL_OK) << Tcl_GetStringResult(interp);
        return obj;
    }
    std::string make(const std::string &name)
    {
        return eval(interp, ("items.create " + name + " -file " + file).c_str());
    }
    Tcl_Interp *interp = nullptr;
    std::string file;
};

TEST_F(ObjectTest, CreateCountCgetClassVersion)
{
    EXPECT_EQ(make("o1"), "o1");
    EXPECT_STREQ(eval(interp, "o1 count"), "4");
    // An abbreviation of "count" is accepted.
    EXPECT_STREQ(eval(interp, "o1 coun"), "4");
    EXPECT_EQ(std::string(eval(interp, "o1 cget -file")), file);
    EXPECT_STREQ(eval(interp, "o1 cget -update"), "1");
    EXPECT_STREQ(eval(interp, "o1 cget"), "ERROR: Usage: o1 cget option");
    EXPECT_STREQ(eval(interp, "o1 class"), "GCP");
    EXPECT_STREQ(eval(interp, "o1 class x"), "ERROR: Usage: o1 class");
    // 256 is 0x100, the version that openObject requires below.
    EXPECT_STREQ(eval(interp, "o1 version"), "256");
    EXPECT_STREQ(eval(interp, "o1 modified"), "0");
    eval(interp, "o1 add 5");
    EXPECT_STREQ(eval(interp, "o1 modified"), "1");
    // Only the full word reaches the framework's modified and save.
    EXPECT_STREQ(eval(interp, "o1 modi"), "ERROR: type command");
    EXPECT_STREQ(eval(interp, "o1 sav x"), "ERROR: type command");
    EXPECT_STREQ(eval(interp, "o1 clo"), "ERROR: type command");
    // configure with no option lists two entries.
    EXPECT_STREQ(eval(interp, "llength [o1 configure]"), "2");
    EXPECT_STREQ(eval(interp, "o1 configure -update"), "-update update Update 1 1");
    // With no -file the object starts from emptyItems.
    EXPECT_STREQ(eval(interp, "items.create o2"), "o2");
    EXPECT_STREQ(eval(interp, "o2 count"), "0");
    eval(interp, "rename o1 {}; rename o2 {}");
}

TEST_F(ObjectTest, ThePackageStartedWithTheDisplayThereIs)
{
    EXPECT_EQ(quib::frame::hasDisplay(interp), quib::test::hasDisplay());
    EXPECT_EQ(Tcl_PkgPresent(interp, "Tk", nullptr, 0) != nullptr, quib::test::hasDisplay());
    Tcl_ResetResult(interp);
}

TEST_F(ObjectTest, ClassNamesOfEveryType)
{
    // Ids 0 to 8 have names; 9 to 11 and -1 do not.
    const char *want[] = {"UNKNOWN", "SHAPE", "STATS", "EV", "ISO", "TABLE", "PROJ", "GCP", "TERRA",
                          "Invalid obj id", "Invalid obj id", "Invalid obj id"};
    for (int id = 0; id < 12; id++)
        EXPECT_STREQ(getObjStr(id), want[id]) << id;
    EXPECT_STREQ(getObjStr(-1), "Invalid obj id");
}

TEST_F(ObjectTest, EmptyFileFreesThePayloadAndBadFileKeepsIt)
{
    make("o1");
    // An empty file name frees the data, and after that both subcommands report an undefined
    // object.
    EXPECT_STREQ(eval(interp, "o1 configure -file {}"), "");
    EXPECT_STREQ(eval(interp, "o1 count"), "ERROR: Undefined object");
    EXPECT_STREQ(eval(interp, "o1 modified"), "ERROR: Undefined object");
    EXPECT_EQ(std::string(eval(interp, ("o1 configure -file " + file).c_str())), "");
    EXPECT_STREQ(eval(interp, "o1 count"), "4");
    std::string missing = file + ".missing";
    // A file that cannot be loaded is an error, yet the old items stay while -file reads back
    // empty.
    EXPECT_EQ(std::string(eval(interp, ("o1 configure -file " + missing).c_str())),
              "ERROR: Error in creating object: " + missing);
    EXPECT_STREQ(eval(interp, "o1 count"), "4");
    EXPECT_STREQ(eval(interp, "o1 cget -file"), "");
    EXPECT_EQ(std::string(eval(interp, ("items.create o3 -file " + missing).c_str())),
              "ERROR: Error in creating object: " + missing);
    // A failed creation leaves no command behind, whether the file is missing or an option is
    // unknown.
    EXPECT_STREQ(eval(interp, "info commands o3"), "");
    EXPECT_STREQ(eval(interp, "items.create o3 -bogus 1"), "ERROR: unknown option \"-bogus\"");
    EXPECT_STREQ(eval(interp, "info commands o3"), "");
    eval(interp, "rename o1 {}");
}

TEST_F(ObjectTest, ClientsAreNotifiedAndEventsFollowOnlyWithUpdate)
{
    make("o1");
    RAMOBJ *obj = nullptr;
    ASSERT_EQ(openObject(interp, RAMOBJ_GCP, "o1", &obj), TCL_OK);
    int mine = 0;
    // The client adds a second use to openObject's one.
    objAcquire(obj, countNotify, &mine);
    EXPECT_EQ(obj->useCount, 2);

    eval(interp, "set ::fired 0; after 0 {set ::fired 1}");
    // Each configure call notifies the client once, even one that sets -file twice.
    eval(interp, "o1 configure -update 0");
    EXPECT_EQ(mine, 1);
    eval(interp, ("o1 configure -file " + file + ".x -file " + file).c_str());
    EXPECT_EQ(mine, 2);
    // While -update is 0 the pending "after 0" script has not run.
    EXPECT_STREQ(eval(interp, "set ::fired"), "0");
    eval(interp, "o1 configure -update 1");
    EXPECT_EQ(mine, 3);
    // The configure that turns -update back on also lets the pending event run.
    EXPECT_STREQ(eval(interp, "set ::fired"), "1");

    // Here the release returns 0, with openObject's use still in place.
    EXPECT_EQ(objRelease(obj, countNotify, &mine), 0);
    eval(interp, "o1 add 1");
    EXPECT_EQ(mine, 3);  // no longer a client
    closeObject(obj);
    eval(interp, "rename o1 {}");
}

TEST_F(ObjectTest, CloseFollowsTheUseCount)
{
    make("o1");
    RAMOBJ *a = open("o1");
    open("o1");
    open("o1");
    // Each close returns the count left; the command disappears only at 0.
    EXPECT_STREQ(eval(interp, "o1 close"), "2");
    EXPECT_STREQ(eval(interp, "info commands o1"), "o1");
    EXPECT_STREQ(eval(interp, "o1 close"), "1");
    EXPECT_STREQ(eval(interp, "o1 close"), "0");
    EXPECT_STREQ(eval(interp, "info commands o1"), "");
    // The last user still holds the record after the command is gone.
    EXPECT_EQ(a->magic, RAMOBJ_MAGIC);
    EXPECT_EQ(countItems(a), 4);
    // The last user releases the record, and the release returns 1.
    EXPECT_EQ(objRelease(a, nullptr, nullptr), 1);

    make("o2");
    EXPECT_STREQ(eval(interp, "o2 close extra"), "ERROR: Usage: o2 close");
    EXPECT_STREQ(eval(interp, "o2 close"), "0");
    EXPECT_STREQ(eval(interp, "info commands o2"), "");
}

TEST_F(ObjectTest, CloneCopiesAllOrTheSelectedItems)
{
    make("o1");
    EXPECT_STREQ(eval(interp, "o1 clone c1"), "c1");
    EXPECT_STREQ(eval(interp, "c1 count"), "4");
    EXPECT_STREQ(eval(interp, "o1 clone c2 selected"), "c2");
    EXPECT_STREQ(eval(interp, "c2 count"), "2");
    EXPECT_STREQ(eval(interp, "c2 cget -file"), "");
    EXPECT_STREQ(eval(interp, "c2 class"), "GCP");
    // The optional word must be exactly "selected".
    EXPECT_STREQ(eval(interp, "o1 clone c3 all"), "ERROR: Usage: o1 clone newObjName [selected]");
    // A clone cannot take the name of an existing command.
    EXPECT_STREQ(eval(interp, "o1 clone o1"), "ERROR: command \"o1\" already exists");
    // The clone is independent of its source.
    eval(interp, "rename o1 {}");
    EXPECT_STREQ(eval(interp, "c1 count"), "4");
    eval(interp, "rename c1 {}; rename c2 {}");
}

TEST_F(ObjectTest, SaveWritesThroughTheType)
{
    make("o1");
    std::string out = file + ".saved";
    // Only the selected items are written, each with its '*'.
    EXPECT_STREQ(eval(interp, ("o1 save " + out + " selected").c_str()), "");
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "20*\n40*\n");
    EXPECT_STREQ(eval(interp, "o1 save"), "ERROR: Usage: o1 save filename [selected]");
    EXPECT_STREQ(eval(interp, "o1 save x y"), "ERROR: Usage: o1 save filename [selected]");
    // saveItems fails on an unwritable path, and the framework turns that into an error.
    EXPECT_STREQ(eval(interp, "o1 save /nonexistent-dir/x"), "ERROR: Error in save object");
    std::remove(out.c_str());
    eval(interp, "rename o1 {}");
}

TEST_F(ObjectTest, OpenObjectChecksNameRecordVersionAndType)
{
    make("o1");
    RAMOBJ *obj = nullptr;
    EXPECT_EQ(openObject(interp, RAMOBJ_GCP, "nosuch", &obj), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Fail to open the object: nosuch");
    // "set" is a Tcl command but not an object.
    EXPECT_EQ(openObject(interp, RAMOBJ_GCP, "set", &obj), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Invalid object: set");
    EXPECT_EQ(openObject(interp, RAMOBJ_SHAPE, "o1", &obj), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Not the type of RAMOBJ");
    RAMOBJ *o1 = open("o1");
    // Each failed open above leaves the use count unchanged.
    EXPECT_EQ(o1->useCount, 1);  // the failed open released what it took
    o1->version = 0x80;
    // A version below 0x100 is refused.
    EXPECT_EQ(openObject(interp, RAMOBJ_GCP, "o1", &obj), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "RAMOBJ version 0x100 or higher is required");
    o1->version = RAMOBJ_VERSION;
    EXPECT_EQ(o1->useCount, 1);
    closeObject(o1);
    eval(interp, "rename o1 {}");
}

}  // namespace
