// The object framework: creation, acquisition and release of RAMOBJ
// records, client notification and the common object subcommands.
#include "quib/ramobj.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "frame/messages.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/console.h"
#include "quib/gmem.h"

using namespace quib;
namespace msg = quib::frame::msg;

// Tk option table for the fields of a RAMOBJ record. The offsets let Tk_ConfigureWidget,
// Tk_ConfigureInfo and Tk_ConfigureValue read and write the record's fields directly. -file is a
// string that may be null and has no default. -update is an int with default "1", which objUpdate
// reads to decide whether to process pending events after notifying.
Tk_ConfigSpec objectConfigSpecs[] = {
    {TK_CONFIG_STRING, "-file", "file", "File", nullptr, offsetof(RAMOBJ, file), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_INT, "-update", "update", "Update", "1", offsetof(RAMOBJ, update), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

namespace {

// Records known to the framework. A command's client data is only taken
// for a RAMOBJ when it is one of these, so foreign commands are never read.
std::unordered_set<const RAMOBJ *> &liveRecords()
{
    // A function-local static, built on first use, so every caller in the program sees the same
    // set.
    static std::unordered_set<const RAMOBJ *> records;
    return records;
}

bool isRecord(const RAMOBJ *obj)
{
    // Set membership is tested before the magic field is read, so a pointer that is not a known
    // record is never dereferenced; the magic test then rejects a record that freeRecord has
    // already cleared.
    return obj && liveRecords().count(obj) && obj->magic == RAMOBJ_MAGIC;
}

void freeFileOption(RAMOBJ *obj)
{
    // Releases the strings that Tk allocated for the options of this record, which here means the
    // -file value.
    Tk_FreeOptions(objectConfigSpecs, reinterpret_cast<char *>(obj), nullptr, 0);
}

void freeRecord(RAMOBJ *obj)
{
    // The record leaves the set before anything is freed, so isRecord cannot accept the pointer
    // once the memory is released.
    liveRecords().erase(obj);
    freeFileOption(obj);
    // The free hook runs only when both a payload and a hook exist; a record with data but no hook
    // leaves the payload alone.
    if (obj->data && obj->free)
        obj->free(obj->data);
    obj->data = nullptr;
    // Clearing magic makes the objAcquire, objRelease and objClose checks fail on this record.
    obj->magic = 0;
    gmemFree(obj);
}

// Indexed by the record's type id: 0 through 8 are valid, and getObjStr turns any other id into an
// error text.
const char *const kClassNames[] = {"UNKNOWN", "SHAPE", "STATS", "EV", "ISO", "TABLE", "PROJ", "GCP", "TERRA"};

enum class CommonSub { Configure, Cget, Class, Clone, Close, Count, Modified, Save, Version };
struct CommonEntry {
    const char *name;
    int minLength;
    CommonSub sub;
};
// Subcommands that every object command accepts. The second field is the shortest accepted
// abbreviation, so "clo" is rejected instead of choosing between clone and close. "modified" must
// be written in full.
const CommonEntry kCommonTable[] = {
    {"configure", 4, CommonSub::Configure}, {"cget", 4, CommonSub::Cget},   {"class", 4, CommonSub::Class},
    {"clone", 4, CommonSub::Clone},         {"close", 4, CommonSub::Close}, {"count", 4, CommonSub::Count},
    {"modified", 8, CommonSub::Modified},   {"save", 4, CommonSub::Save},   {"version", 4, CommonSub::Version},
};

// Copies src into a new record under a new command name, and asks the clone hook for a copy of the
// payload (only the selected part when selectedOnly is set). The copy shares no use count,
// clients, payload or -file string with src.
int cloneObject(RAMOBJ *src, Tcl_Interp *interp, const char *newName, bool selectedOnly)
{
    Tcl_CmdInfo info;
    // An existing command with newName is never replaced.
    if (Tcl_GetCommandInfo(interp, newName, &info))
        return tcl::error(interp, format("command \"%s\" already exists", newName));
    auto *copy = static_cast<RAMOBJ *>(gmemCalloc(sizeof(RAMOBJ), "clone"));
    if (!copy)
        return tcl::error(interp, "Memory allocation error");
    *copy = *src;
    // The struct copy brings along src's hooks, type, magic and version, but the use count,
    // payload, client list and -file string must be the copy's own; otherwise freeing one record
    // would release memory the other still uses.
    copy->useCount = 0;
    copy->data = nullptr;
    copy->clients = nullptr;
    copy->file = nullptr;
    // The record is registered before its command exists, so openObject recognises it as soon as
    // the command is created.
    liveRecords().insert(copy);
    if (src->data && src->clone)
        copy->data = src->clone(src->data, selectedOnly);
    if (!Tcl_CreateCommand(interp, newName, copy->command, copy, objDelete)) {
        // The copy has no users and no clients here, so objClose frees it and removes it from the
        // set.
        objClose(copy);
        return TCL_ERROR;
    }
    return tcl::setResult(interp, newName);
}

std::string objUsage(const char *name, const char *synopsis)
{
    // The synopsis carries its own leading space, for example "obj" + " close" gives "Usage: obj
    // close".
    return std::string("Usage: ") + name + synopsis;
}

}  // namespace

extern "C" const char *getObjStr(int typeId) noexcept
{
    // Example: 3 gives "EV", while 9 or -1 gives kObjInvalidId.
    if (typeId < 0 || typeId >= int(sizeof kClassNames / sizeof kClassNames[0]))
        return msg::kObjInvalidId;
    return kClassNames[typeId];
}

extern "C" int objAcquire(RAMOBJ *obj, RamObjNotifyProc *notify, ClientData clientData) noexcept
{
    // Only records with the framework's magic can be acquired; 0 reports failure to the caller.
    if (!obj || obj->magic != RAMOBJ_MAGIC)
        return 0;
    // A null notify takes a plain use without adding a client, as openObject does.
    if (notify) {
        auto *client = static_cast<RamObjClient *>(gmemCalloc(sizeof(RamObjClient), "objAcquire"));
        if (!client)
            return 0;
        client->notify = notify;
        client->clientData = clientData;
        // New clients are pushed onto the front of the list, so objUpdate notifies them newest
        // first.
        client->next = obj->clients;
        obj->clients = client;
    }
    obj->useCount++;
    return 1;
}

extern "C" int objRelease(RAMOBJ *obj, RamObjNotifyProc *notify, ClientData clientData) noexcept
{
    if (!obj || obj->magic != RAMOBJ_MAGIC)
        return 0;
    // Walks the list through pointers to the links, so the first entry matching both notify and
    // clientData can be unlinked in place, including the head. Only one match is removed, even
    // when the same pair was registered twice.
    for (RamObjClient **link = &obj->clients; *link; link = &(*link)->next) {
        RamObjClient *c = *link;
        if (c->notify == notify && c->clientData == clientData) {
            *link = c->next;
            gmemFree(c);
            break;
        }
    }
    // Read before the close hook runs, because the close may free the record. A result of 1 means
    // the count was already zero, which is the case where objClose frees the record unless clients
    // remain.
    int wasZero = obj->useCount == 0;
    (obj->close ? obj->close : objClose)(obj);
    return wasZero;
}

extern "C" RAMOBJ *objClose(RAMOBJ *obj) noexcept
{
    if (!obj || obj->magic != RAMOBJ_MAGIC)
        return nullptr;
    // A positive count only goes down by one, so a record acquired n times survives n closes and
    // is freed on the next one.
    if (obj->useCount > 0) {
        obj->useCount--;
        return obj;
    }
    // With no uses left but clients still registered, the record is kept and a message is printed
    // instead of freeing memory the clients point to.
    if (obj->clients) {
        conErrPrintf("%s\n", msg::kObjInUse);
        return obj;
    }
    freeRecord(obj);
    return nullptr;
}

extern "C" void objDelete(ClientData obj) noexcept
{
    // The delete procedure given to Tcl for each object command. Deleting the command closes the
    // record once.
    objClose(static_cast<RAMOBJ *>(obj));
}

extern "C" int openObject(Tcl_Interp *interp, int typeId, const char *name, RAMOBJ **objPtr) noexcept
{
    return tcl::guard(interp, [&] {
        Tcl_CmdInfo info;
        if (!name || !Tcl_GetCommandInfo(interp, name, &info))
            return tcl::error(interp, std::string(msg::kObjOpenFailed) + (name ? name : ""));
        // Object-based and string-based commands keep their client data in different fields, so
        // the field read depends on which kind of procedure the command has.
        auto *obj = static_cast<RAMOBJ *>(info.isNativeObjectProc ? info.objClientData : info.clientData);
        // isRecord keeps the client data of unrelated commands from being treated as a RAMOBJ. A
        // successful acquire takes one anonymous use, which callers end with closeObject.
        if (!isRecord(obj) || !(obj->acquire ? obj->acquire : objAcquire)(obj, nullptr, nullptr))
            return tcl::error(interp, std::string(msg::kObjInvalid) + name);
        if (obj->version < RAMOBJ_VERSION) {
            // The use taken by the acquire is released before reporting the error, so a rejected
            // open leaves the count as it was.
            closeObject(obj);
            return tcl::error(interp, format(msg::kObjVersion, RAMOBJ_VERSION));
        }
        if (obj->type != typeId) {
            closeObject(obj);
            return tcl::error(interp, msg::kObjWrongType);
        }
        if (objPtr)
            *objPtr = obj;
        return TCL_OK;
    });
}

extern "C" void closeObject(RAMOBJ *obj) noexcept
{
    if (obj)
        (obj->release ? obj->release : objRelease)(obj, nullptr, nullptr);
}

extern "C" void objUpdate(RAMOBJ *obj) noexcept
{
    // A record without clients sends no notifications and processes no events.
    if (!obj || !obj->clients)
        return;
    try {
        // Notification may release clients, so walk a copy of the list.
        std::vector<RamObjClient> clients;
        for (RamObjClient *c = obj->clients; c; c = c->next)
            clients.push_back(*c);
        // The -update value is read before notifying, so the choice to process events uses the
        // value from before any client ran.
        bool processEvents = obj->update != 0;
        for (const RamObjClient &c : clients)
            if (c.notify)
                c.notify(obj, c.clientData);
        if (processEvents)
            while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
            }
    } catch (...) {
    }
}

extern "C" int objConfig(RAMOBJ *obj, Tcl_Interp *interp, int argc, const char **argv, int flags,
                         const char *previousFile) noexcept
{
    return tcl::guard(interp, [&] {
        if (!obj || obj->magic != RAMOBJ_MAGIC)
            return tcl::error(interp, msg::kObjInvalid);
        // Records set up by other code through objConfig also join the set, so openObject accepts
        // them.
        liveRecords().insert(obj);
        Tk_Window main = Tk_MainWindow(interp);
        if (!main)
            return TCL_ERROR;
        // Only options named in argv are applied when flags contains TK_CONFIG_ARGV_ONLY; on
        // creation (flags 0) defaults fill the rest, so -update becomes 1.
        if (Tk_ConfigureWidget(interp, main, objectConfigSpecs, argc, argv, reinterpret_cast<char *>(obj), flags) !=
            TCL_OK)
            return TCL_ERROR;
        if (obj->file && obj->file[0]) {
            // The payload is kept only when one is loaded and the -file string is still the same
            // pointer the caller passed as previousFile. Any new -file value, even the same text,
            // loads the file again.
            bool unchanged = obj->data && obj->file == previousFile;
            if (!unchanged) {
                int status = 0;
                void *payload = obj->load ? obj->load(obj->file, &status) : nullptr;
                // A missing load hook counts as a failed load. The -file string is released so the
                // record does not name a file whose data it does not hold, and the old payload
                // stays.
                if (!payload) {
                    Tcl_AppendResult(interp, msg::kObjCreateFailed, obj->file, nullptr);
                    freeFileOption(obj);
                    return TCL_ERROR;
                }
                // The old payload is freed only after the new one loaded, so a failed load never
                // leaves the record empty.
                if (obj->data && obj->free)
                    obj->free(obj->data);
                obj->data = payload;
            }
        } else if (obj->data) {
            if (obj->free)
                obj->free(obj->data);
            obj->data = nullptr;
        }
        objUpdate(obj);
        return TCL_OK;
    });
}

extern "C" int objDefCommand(RAMOBJ *obj, Tcl_Interp *interp, int argc, const char **argv) noexcept
{
    // RAMOBJ_NOT_COMMON tells the caller that the words are not one of the shared subcommands, so
    // it can try its own table.
    if (argc < 2)
        return RAMOBJ_NOT_COMMON;
    const CommonEntry *e = findSubcommand(kCommonTable, argv[1]);
    if (!e)
        return RAMOBJ_NOT_COMMON;
    return tcl::guard(interp, [&] {
        const char *name = argv[0];
        Tk_Window main = Tk_MainWindow(interp);
        char *rec = reinterpret_cast<char *>(obj);
        switch (e->sub) {
        case CommonSub::Configure:
            if (!main)
                return TCL_ERROR;
            // With no options this lists every option; with one it describes that option. More
            // words go to objConfig as option-value pairs, so "obj configure -update 0" passes
            // {"-update", "0"}.
            if (argc == 2)
                return Tk_ConfigureInfo(interp, main, objectConfigSpecs, rec, nullptr, 0);
            if (argc == 3)
                return Tk_ConfigureInfo(interp, main, objectConfigSpecs, rec, argv[2], 0);
            // The current -file pointer is passed as previousFile, so configuring only -update
            // does not reload the file.
            return objConfig(obj, interp, argc - 2, argv + 2, TK_CONFIG_ARGV_ONLY, obj->file);
        case CommonSub::Cget:
            if (argc != 3)
                return tcl::error(interp, objUsage(name, " cget option"));
            if (!main)
                return TCL_ERROR;
            return Tk_ConfigureValue(interp, main, objectConfigSpecs, rec, argv[2], 0);
        case CommonSub::Class:
            if (argc != 2)
                return tcl::error(interp, objUsage(name, " class"));
            return tcl::setResult(interp, getObjStr(obj->type));
        case CommonSub::Clone:
            // An optional fourth word must be exactly "selected"; it asks the clone hook for the
            // selected part only.
            if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "selected") != 0))
                return tcl::error(interp, objUsage(name, " clone newObjName [selected]"));
            return cloneObject(obj, interp, argv[2], argc == 4);
        case CommonSub::Close:
            if (argc != 2)
                return tcl::error(interp, objUsage(name, " close"));
            // With fewer than two uses, deleting the command lets objDelete close the record and
            // report 0. Otherwise one use is dropped and the remaining count is returned, for
            // example 3 uses give a result of 2.
            if (obj->useCount < 2) {
                Tcl_DeleteCommand(interp, name);
                return tcl::setResult(interp, "0");
            }
            (obj->close ? obj->close : objClose)(obj);
            return tcl::setResult(interp, std::to_string(obj->useCount));
        case CommonSub::Count:
            // Count and modified need a loaded payload. A missing hook reports 0.
            if (!obj->data)
                return tcl::error(interp, msg::kObjUndefined);
            return tcl::setResult(interp, std::to_string(obj->count ? obj->count(obj) : 0));
        case CommonSub::Modified:
            if (!obj->data)
                return tcl::error(interp, msg::kObjUndefined);
            return tcl::setResult(interp, std::to_string(obj->modified ? obj->modified(obj) : 0));
        case CommonSub::Save:
            if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "selected") != 0))
                return tcl::error(interp, objUsage(name, " save filename [selected]"));
            // A missing save hook or a zero result both fail with the same message.
            if (!obj->save || !obj->save(obj, argv[2], argc == 4))
                return tcl::error(interp, msg::kObjSaveFailed);
            return TCL_OK;
        case CommonSub::Version:
            return tcl::setResult(interp, std::to_string(obj->version));
        }
        return TCL_OK;
    });
}

extern "C" int objCreate(Tcl_Interp *interp, const RAMOBJ *proto, const char *name, int argc, const char **argv,
                         void *(*emptyPayload)(void)) noexcept
{
    return tcl::guard(interp, [&] {
        // Zero-filled so that fields the prototype does not set still start at zero.
        auto *obj = static_cast<RAMOBJ *>(gmemCalloc(sizeof(RAMOBJ), "objCreate"));
        if (!obj)
            return tcl::error(interp, "Memory allocation error");
        *obj = *proto;
        // The prototype supplies type, command procedure and payload hooks. Every per-instance
        // field is reset here, and the default acquire, release and close hooks are installed over
        // any the prototype had.
        obj->magic = RAMOBJ_MAGIC;
        obj->version = RAMOBJ_VERSION;
        obj->update = 1;
        obj->useCount = 0;
        obj->data = nullptr;
        obj->file = nullptr;
        obj->clients = nullptr;
        obj->acquire = objAcquire;
        obj->release = objRelease;
        obj->close = objClose;
        obj->reserved = 0;
        liveRecords().insert(obj);
        if (!Tcl_CreateCommand(interp, name, obj->command, obj, objDelete)) {
            // Only the record was made so far, so it is freed directly without going through the
            // command.
            freeRecord(obj);
            return TCL_ERROR;
        }
        // Configuration is applied after the command exists and can load -file. On failure the
        // command named name is handed to tcl::failDeleting.
        if (objConfig(obj, interp, argc, argv, 0, nullptr) != TCL_OK)
            return tcl::failDeleting(interp, name);
        // An empty payload is made only when no -file was loaded and a factory was given.
        if (!obj->data && emptyPayload)
            obj->data = emptyPayload();
        return tcl::setResult(interp, name);
    });
}
