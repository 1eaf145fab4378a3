// The gcp.create object type: a GCP list living in the interpreter as an
// object of the framework (class GCP), with its own subcommands for
// editing, selecting, fitting and saving the list.
#include <tcl.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/gcp.h"
#include "analysis/messages.h"
#include "console/console.h"
#include "frame/messages.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/ramobj.h"

namespace quib {

namespace {

using analysis::FitStatus;
using analysis::GcpList;
using analysis::GcpRecord;
namespace msg = analysis::msg;

// data holds the GcpList created by emptyList, loadList or cloneList and deleted by freeList.
GcpList *listOf(RAMOBJ *obj)
{
    return static_cast<GcpList *>(obj->data);
}

// ------------------------------------------------------ type operations
// Called by the framework through C pointers: nothing may escape them.

int countRecords(RAMOBJ *obj)
{
    // An object without data reports 0 records.
    return obj->data ? listOf(obj)->count() : 0;
}

int isSelected(RAMOBJ *obj, int index)
{
    GcpList *l = listOf(obj);
    // Out-of-range indices and a missing list report "not selected" instead of failing.
    return l && index >= 0 && index < l->count() && l->records()[std::size_t(index)].selected;
}

int termsOfMapping(RAMOBJ *obj)
{
    GcpList *l = listOf(obj);
    // Reports 0 when no mapping has been fitted or loaded.
    return l && l->mapping() ? l->mapping()->terms() : 0;
}

void *cloneList(void *data, int selectedOnly)
{
    try {
        // Returns nullptr on allocation failure, because exceptions must not reach the C
        // framework.
        return new GcpList(static_cast<GcpList *>(data)->copy(selectedOnly != 0));
    } catch (...) {
        return nullptr;
    }
}

int saveList(RAMOBJ *obj, const char *file, int selectedOnly)
{
    try {
        GcpList *l = listOf(obj);
        if (!l || !analysis::saveGcpObject(*l, file, selectedOnly != 0))
            return 0;
        // The modified flag is cleared only after a successful write.
        l->setModified(false);
        return 1;
    } catch (...) {
        return 0;
    }
}

void *loadList(const char *file, int *status)
{
    try {
        auto list = analysis::loadGcpObject(file);
        // Status 0 means loaded and 1 means failed. When an exception is caught, status is left
        // untouched.
        if (status)
            *status = list ? 0 : 1;
        return list ? new GcpList(std::move(*list)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void freeList(void *data)
{
    delete static_cast<GcpList *>(data);
}

int isModified(RAMOBJ *obj)
{
    return obj->data && listOf(obj)->modified();
}

void *emptyList()
{
    try {
        return new GcpList;
    } catch (...) {
        return nullptr;
    }
}

// ------------------------------------------------------------ subcommands

struct Words {
    // The state every subcommand handler needs, bound once per call. list refers to obj's data, so
    // obj->data must be non-null when a Words is built.
    Tcl_Interp *interp;
    RAMOBJ *obj;
    GcpList &list;
    int argc;
    const char **argv;

    int usage(const char *synopsis) const
    {
        // The synopsis follows the object's own command name, for example "Usage: g1 calc x y".
        return tcl::error(interp, std::string("Usage: ") + argv[0] + synopsis);
    }
};

int listResult(Tcl_Interp *interp, const std::vector<std::string> &items)
{
    Tcl_SetObjResult(interp, tcl::newList(items));
    return TCL_OK;
}

bool wordInt(const char *word, int &out)
{
    // A null interpreter means a failed conversion leaves no message behind, and the caller
    // chooses the error text.
    return Tcl_GetInt(nullptr, word, &out) == TCL_OK;
}

bool wordDouble(const char *word, double &out)
{
    // Tcl accepts "Inf" and "NaN" spellings, and they are refused here so that coordinates stay
    // finite.
    return Tcl_GetDouble(nullptr, word, &out) == TCL_OK && std::isfinite(out);
}

// Numbers of a braced list word, e.g. "{id x y u v}": an id and reals.
bool recordWord(const char *word, int reals, int &id, double *values)
{
    int n;
    const char **items;
    if (Tcl_SplitList(nullptr, word, &n, &items) != TCL_OK)
        return false;
    // The list must have exactly reals + 1 items, and the first must be an integer id.
    bool ok = n == reals + 1 && wordInt(items[0], id);
    for (int i = 0; ok && i < reals; i++)
        ok = wordDouble(items[i + 1], values[i]);
    // Items were allocated by Tcl_SplitList and must be freed on every path after a successful
    // split.
    Tcl_Free(reinterpret_cast<char *>(items));
    return ok;
}

// The records named by the words after the subcommand: "all", or each
// word an index (byIndex) or an id. False after setting the error.
bool namedRecords(const Words &w, bool byIndex, std::vector<int> &indices)
{
    std::string bad;
    // Every word after the subcommand name names a record. The error message does not repeat the
    // bad word.
    if (w.list.named(std::vector<std::string>(w.argv + 2, w.argv + w.argc), byIndex, indices, bad))
        return true;
    tcl::error(w.interp, byIndex ? msg::kInvalidIndex : msg::kGcpNotFound);
    return false;
}

int cmdCalc(Words &w)
{
    double x, y;
    if (w.argc != 4 || !wordDouble(w.argv[2], x) || !wordDouble(w.argv[3], y))
        return w.usage(" calc x y");
    const auto &m = w.list.mapping();
    if (!m)
        return tcl::error(w.interp, msg::kNoFunctionAvailable);
    double u, v;
    m->evaluate(std::trunc(x), std::trunc(y), u, v);
    return tcl::setResult(w.interp, format("%.12g %.12g", v, u));
}

int cmdDelete(Words &w)
{
    int index;
    if (w.argc != 3)
        return w.usage(" delete index");
    // Deletion is by index, not id. Later records then change index.
    if (!wordInt(w.argv[2], index) || !w.list.remove(index))
        return tcl::error(w.interp, msg::kInvalidIndex);
    objUpdate(w.obj);
    return TCL_OK;
}

int cmdError(Words &w)
{
    // Records are named by id here, while get and id name them by index.
    std::vector<int> indices;
    if (w.argc < 3)
        return w.usage(" error ?id? ...|all");
    if (!namedRecords(w, false, indices))
        return TCL_ERROR;
    std::vector<std::string> out;
    for (int i : indices) {
        const GcpRecord &r = w.list.records()[std::size_t(i)];
        out.push_back(format("%d %-.12g %-.12g", r.id, double(r.dx), double(r.dy)));
    }
    return listResult(w.interp, out);
}

int cmdFunction(Words &w)
{
    int power;
    if (w.argc != 3 || !wordInt(w.argv[2], power))
        return w.usage(" function power");
    // The negative-order clamp is also done inside fit, so both report order 0.
    if (power < 0)
        power = 0;
    // fit has already printed the reason to the console. The Tcl error repeats it as the command
    // result.
    switch (w.list.fit(power)) {
    case FitStatus::Fitted: break;
    case FitStatus::TooFew: return tcl::error(w.interp, msg::kNoEnoughGcps);
    case FitStatus::Degenerate: return tcl::error(w.interp, format(msg::kDegenerateGcps, power));
    case FitStatus::BadOrder: return tcl::error(w.interp, format(msg::kInvalidOrder, power));
    }
    objUpdate(w.obj);
    const auto &m = *w.list.mapping();
    // The result is a three-element list: the RMS of u, v and both, then the u coefficients, then
    // the v coefficients.
    return listResult(w.interp, {analysis::formatValues({m.rmsU, m.rmsV, m.rmsTotal}, "%.12g"),
                                 analysis::formatValues(m.uPoly, "%.12g"), analysis::formatValues(m.vPoly, "%.12g")});
}

int cmdGet(Words &w)
{
    std::vector<int> indices;
    if (w.argc < 3)
        return w.usage(" get ?index? ...|all");
    if (!namedRecords(w, true, indices))
        return TCL_ERROR;
    std::vector<std::string> out;
    for (int i : indices) {
        const GcpRecord &r = w.list.records()[std::size_t(i)];
        out.push_back(format("%d %-.12g %-.12g %-.12g %-.12g", r.id, r.x, r.y, r.u, r.v));
    }
    return listResult(w.interp, out);
}

int cmdId(Words &w)
{
    std::vector<int> indices;
    if (w.argc < 3)
        return w.usage(" id ?index? ...|all");
    if (!namedRecords(w, true, indices))
        return TCL_ERROR;
    std::vector<std::string> out;
    // Gives the ids of records named by index, so a script can turn indices into the ids that
    // error, select and set use.
    for (int i : indices)
        out.push_back(std::to_string(w.list.records()[std::size_t(i)].id));
    return listResult(w.interp, out);
}

int cmdReverse(Words &w)
{
    if (w.argc != 2)
        return w.usage(" reverse");
    w.list.reverse();
    objUpdate(w.obj);
    return TCL_OK;
}

int selectRecords(Words &w, bool selected)
{
    std::vector<int> indices;
    if (w.argc < 3)
        return w.usage(selected ? " select ?id? ...|all" : " unselect ?id? ...|all");
    // Selection takes ids, and "all" flips every record.
    if (!namedRecords(w, false, indices))
        return TCL_ERROR;
    for (int i : indices)
        w.list.setSelected(i, selected);
    objUpdate(w.obj);
    return TCL_OK;
}

int cmdSelect(Words &w)
{
    return selectRecords(w, true);
}

int cmdUnselect(Words &w)
{
    return selectRecords(w, false);
}

int cmdSet(Words &w)
{
    int id;
    double c[4];
    if (w.argc != 3 || !recordWord(w.argv[2], 4, id, c))
        return w.usage(" set {id x y u v}");
    if (id <= 0)
        return tcl::error(w.interp, msg::kIdNotPositive);
    // The capacity check applies only to a new id. Updating an existing record is allowed even
    // when the list is full, so put cannot fail here.
    if (w.list.find(id) < 0 && w.list.count() >= analysis::kMaxGcps)
        return tcl::error(w.interp, msg::kObjOverflow);
    // A new record starts selected by the GcpRecord default. For an existing id, put keeps the
    // stored selection and residuals.
    GcpRecord r;
    r.id = id;
    r.x = c[0];
    r.y = c[1];
    r.u = c[2];
    r.v = c[3];
    w.list.put(r);
    objUpdate(w.obj);
    return TCL_OK;
}

int setPair(Words &w, bool first)
{
    int id;
    double c[2];
    if (w.argc != 3 || !recordWord(w.argv[2], 2, id, c))
        return w.usage(first ? " setxy {id x y}" : " setuv {id u v}");
    int index = w.list.find(id);
    if (index < 0)
        return tcl::error(w.interp, msg::kGcpNotFound);
    // A copy of the stored record has one coordinate pair changed and is written back through put
    // by the same id.
    GcpRecord r = w.list.records()[std::size_t(index)];
    (first ? r.x : r.u) = c[0];
    (first ? r.y : r.v) = c[1];
    w.list.put(r);
    objUpdate(w.obj);
    return TCL_OK;
}

int cmdSetxy(Words &w)
{
    return setPair(w, true);
}

int cmdSetuv(Words &w)
{
    return setPair(w, false);
}

int cmdSavefunction(Words &w)
{
    if (w.argc != 3)
        return w.usage(" savefuntion fileName");
    const auto &m = w.list.mapping();
    // Without a mapping, the detail goes to the console and the command result gets the generic
    // save error.
    if (!m) {
        console::err(std::string(msg::kNoFunction) + "\n");
        return tcl::error(w.interp, msg::kErrorInSaving);
    }
    std::string file;
    if (!tcl::translateName(w.interp, w.argv[2], file))
        return TCL_ERROR;
    if (!analysis::saveParameters(*m, file))
        return tcl::error(w.interp, msg::kErrorInSaving);
    return TCL_OK;
}

struct GcpEntry {
    const char *name;
    int minLength;
    int (*run)(Words &);
};

// Subcommand dispatch table. Each entry pairs a name with the handler that receives the bound
// Words.
const GcpEntry kGcpTable[] = {
    {"calc", 2, cmdCalc},         {"delete", 2, cmdDelete},   {"error", 2, cmdError},
    {"function", 2, cmdFunction}, {"get", 2, cmdGet},         {"id", 2, cmdId},
    {"reverse", 2, cmdReverse},   {"savefunction", 5, cmdSavefunction},
    {"select", 3, cmdSelect},     {"set", 3, cmdSet},         {"setxy", 5, cmdSetxy},
    {"setuv", 5, cmdSetuv},       {"unselect", 2, cmdUnselect},
};

int gcpCommand(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    // Subcommands shared by every object type are tried first. RAMOBJ_NOT_COMMON means the word is
    // left for this table.
    int code = objDefCommand(obj, interp, argc, argv);
    if (code != RAMOBJ_NOT_COMMON)
        return code;
    return tcl::guard(interp, [&] {
        const GcpEntry *e = argc >= 2 ? findSubcommand(kGcpTable, argv[1]) : nullptr;
        if (!e)
            return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kGcpUsageList);
        // Checked before Words is built, since Words binds a reference to the list.
        if (!obj->data)
            return tcl::error(interp, frame::msg::kObjUndefined);
        Words w{interp, obj, *listOf(obj), argc, argv};
        return e->run(w);
    });
}

int gcpCreate(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    return tcl::guard(interp, [&] {
        if (argc < 2)
            return tcl::error(interp, msg::kGcpCreateUsage);
        // An existing command is replaced only when it is a GCP object:
        // the name of any other command (set, proc, ...) is refused.
        Tcl_CmdInfo info;
        // openObject succeeds only for an existing object of type GCP. Any other existing command
        // name is refused.
        if (Tcl_GetCommandInfo(interp, argv[1], &info)) {
            RAMOBJ *old = nullptr;
            if (openObject(interp, RAMOBJ_GCP, argv[1], &old) != TCL_OK)
                return tcl::error(interp, format("command \"%s\" already exists", argv[1]));
            // The probe handle is released, and the result it left is cleared before creation.
            closeObject(old);
            Tcl_ResetResult(interp);
        }
        // The callbacks through which the framework counts, queries, clones, saves, loads, frees
        // and dispatches for this object type.
        RAMOBJ proto{};
        proto.type = RAMOBJ_GCP;
        proto.count = countRecords;
        proto.isSelected = isSelected;
        proto.typeQuery = termsOfMapping;
        proto.clone = cloneList;
        proto.save = saveList;
        proto.load = loadList;
        proto.free = freeList;
        proto.command = gcpCommand;
        proto.modified = isModified;
        // The words after the name go to objCreate, and emptyList supplies the data for a new,
        // empty list.
        int code = objCreate(interp, &proto, argv[1], argc - 2, argv + 2, emptyList);
        // A failure that left no message of its own gets a generic one.
        if (code != TCL_OK && !*Tcl_GetStringResult(interp))
            return tcl::error(interp, msg::kGcpCreateError);
        return code;
    });
}

}  // namespace

int registerGcp(Tcl_Interp *interp)
{
    // Only the constructor command is registered. Each object gets its own command through
    // objCreate.
    Tcl_CreateCommand(interp, "gcp.create", gcpCreate, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
