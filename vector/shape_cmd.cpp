// The shape family: shape objects over shapefiles (shape.create) and the
// header of a shapefile (shape.info).
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "proj/projcore.h"
#include "quib/ramobj.h"
#include "vector/gtable.h"
#include "vector/messages.h"
#include "vector/shape.h"

namespace quib::vector {

namespace {

using Args = std::vector<std::string>;

// The object's data pointer holds one of these; the set stays empty until initialize or a load
// fills it. projdef is written by projdef and projection, and inverse projection reads it back.
struct ShapePayload {
    std::unique_ptr<ShapeSet> set;
    std::string projdef;  // the coordinates' projection; "longlat"/"latlong" for degrees
};

// The object's data is null while the object holds nothing yet, so callers must allow for a null
// result.
ShapePayload *payloadOf(RAMOBJ *obj)
{
    return static_cast<ShapePayload *>(obj->data);
}

// Returns null both when there is no payload and when a payload has no set yet. The framework
// callbacks below rely on this to answer 0 for an empty object.
ShapeSet *setOf(RAMOBJ *obj)
{
    ShapePayload *p = payloadOf(obj);
    return p ? p->set.get() : nullptr;
}

// ------------------------------------------------------ object operations

int countRecords(RAMOBJ *obj)
{
    // Framework count callback: the number of slots, deleted and selected records included.
    ShapeSet *s = setOf(obj);
    return s ? s->count() : 0;
}

// An index outside 0..count-1 answers 0 instead of reading past the flag array.
int isSelectedRecord(RAMOBJ *obj, int i)
{
    ShapeSet *s = setOf(obj);
    return s && i >= 0 && i < s->count() && s->isSelected(i);
}

// Class code of the set's type, 256, 512, 1024 or 0, as defined by geometryClass.
int typeQuery(RAMOBJ *obj)
{
    ShapeSet *s = setOf(obj);
    return s ? geometryClass(s->type()) : 0;
}

// Builds a new payload that the caller owns. The set is copied through ShapeSet::clone, whole or
// only its selected records. A source without a set gives a copy without a set but with the same
// projdef.
void *clonePayload(void *data, int selectedOnly)
{
    auto *src = static_cast<ShapePayload *>(data);
    auto *copy = new ShapePayload;
    copy->projdef = src->projdef;
    if (src->set)
        copy->set = src->set->clone(selectedOnly != 0);
    return copy;
}

// Returns 1 on success. On failure it returns 0 and prints the writer's reason on the console; an
// object without a set saves nothing.
int savePayload(RAMOBJ *obj, const char *file, int selectedOnly)
{
    ShapeSet *s = setOf(obj);
    if (!s)
        return 0;
    std::string why;
    if (!s->write(file, selectedOnly != 0, why)) {
        console::err(why);
        return 0;
    }
    return 1;
}

void *loadPayload(const char *file, int *status)
{
    std::string why, notes;
    // The reader's remarks about inconsistent files are printed even when the read succeeds.
    std::unique_ptr<ShapeSet> set = ShapeSet::read(file, why, notes);
    if (!notes.empty())
        console::err(notes);
    if (status)
        *status = set ? 0 : 1;
    if (!set) {
        // A missing file fails quietly; a file that is not a shapefile says so.
        if (why == msg::kShapeInvalidId)
            console::err(why);
        return nullptr;
    }
    auto *p = new ShapePayload;
    p->set = std::move(set);
    return p;
}

// Deleting the payload also frees its set through the unique_ptr.
void freePayload(void *data)
{
    delete static_cast<ShapePayload *>(data);
}

// Reports the set's own modified flag; an object without a set counts as unmodified.
int modifiedSet(RAMOBJ *obj)
{
    ShapeSet *s = setOf(obj);
    return s && s->modified;
}

// ----------------------------------------------------------------- helpers

// Finite numbers only: coordinates and values of records.
bool doubles(const std::string &text, std::vector<double> &out)
{
    // tcl::doubleList may accept words such as Inf or NaN; the all_of pass rejects them, so
    // records only ever get finite coordinates and values.
    return tcl::doubleList(text, out) && std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); });
}

// Twelve significant digits: 0.1+0.2 prints as 0.3 and 1e20 as 1e+20.
std::string num(double v)
{
    return format("%.12g", v);
}

// "x y" of each point, as list elements.
std::string vertexItems(const ShapeRecord &r, int from, int count)
{
    // Precondition: from+count does not exceed the record's points. Example: xy {0 0 1 2}, from 0,
    // count 2 gives "{0 0} {1 2}".
    std::string out;
    for (int i = from; i < from + count; i++) {
        if (!out.empty())
            out += ' ';
        out += "{" + num(r.xy[2 * std::size_t(i)]) + " " + num(r.xy[2 * std::size_t(i) + 1]) + "}";
    }
    return out;
}

// All x y values of a record as one braced block.
std::string vertexBlock(const ShapeRecord &r)
{
    // One flat braced list of all coordinates. A multipatch appends its part types as a nested
    // list inside it: xy {0 0 1 2} with types {0 1} gives "{0 0 1 2 {0 1}}".
    std::string out = "{";
    for (std::size_t i = 0; i < r.xy.size(); i++)
        out += (i ? " " : "") + num(r.xy[i]);
    if (r.type == kMultiPatch) {
        out += " {";
        for (std::size_t i = 0; i < r.partTypes.size(); i++)
            out += (i ? " " : "") + std::to_string(r.partTypes[i]);
        out += "}";
    }
    return out + "}";
}

// Only the x and y extent; the z and m ranges of the box are left out.
std::string boxText(const Box &b)
{
    return num(b.xmin) + " " + num(b.ymin) + " " + num(b.xmax) + " " + num(b.ymax);
}

// Space-separated values, with floating types formatted through num and integers through
// to_string; an empty vector gives "".
template <class T>
std::string joined(const std::vector<T> &v)
{
    std::string out;
    for (const T &x : v) {
        if (!out.empty())
            out += ' ';
        if constexpr (std::is_floating_point_v<T>)
            out += num(x);
        else
            out += std::to_string(x);
    }
    return out;
}

// The lists of a record, for rebuilding it after a change.
RecordLists listsOf(const ShapeRecord &r)
{
    // Turns a decoded record back into the lists doRecord would have given, so build can check and
    // rebuild it after doSetValues edits a list.
    RecordLists l;
    l.xy = r.xy;
    l.parts = r.parts;
    // A multipoint record never passes its parts on as given parts.
    l.hasParts = !r.parts.empty() && !isMultiPointFamily(r.type);
    l.m = r.m;
    l.hasM = hasM(r.type);
    l.z = r.z;
    l.hasZ = hasZ(r.type);
    l.types = r.partTypes;
    l.hasTypes = r.type == kMultiPatch;
    // m is padded with zeros to one value per point, because doSetValues copies into l.m at any
    // offset below the point count.
    if (l.hasM && l.m.size() != std::size_t(r.points()))
        l.m.resize(std::size_t(r.points()), 0.0);
    return l;
}

// ------------------------------------------------------------------- calls

struct Call {
    Tcl_Interp *interp;
    RAMOBJ *obj;
    ShapePayload *payload;
    // The words after the subcommand; name is argv[0] and sub is the table's full subcommand name.
    Args args;
    std::string name, sub;

    // Precondition: payload and set exist. shapeObjectCmd checks this for every subcommand except
    // initialize.
    ShapeSet &set() const { return *payload->set; }
    int usage(const char *synopsis) const { return tcl::error(interp, quib::usage(name, sub, synopsis)); }
    int fail(const std::string &text) const { return tcl::error(interp, text); }
    int ok(const std::string &text = {}) const { return tcl::setResult(interp, text); }
    bool index(const std::string &word, int &out) const
    {
        // A null interp leaves no Tcl message behind; callers report their own. On an empty set
        // every index is refused.
        return Tcl_GetInt(nullptr, word.c_str(), &out) == TCL_OK && out >= 0 && out < set().count();
    }
    // Record indexes of the words from 'from' on (each word may be a list).
    bool indexes(std::size_t from, std::vector<int> &out) const
    {
        // Indexes are appended to out. "1 {2 3}" gives 1, 2, 3, and the first bad entry ends the
        // scan with out partly filled. With no words the result is true and out stays empty.
        for (std::size_t i = from; i < args.size(); i++) {
            Args items;
            if (!tcl::splitList(args[i], items))
                return false;
            for (const std::string &w : items) {
                int r;
                if (!index(w, r))
                    return false;
                out.push_back(r);
            }
        }
        return true;
    }
    // The records a query names: one index (record 0 without a word), or
    // every record for "all".
    bool which(std::vector<int> &out, bool &all) const
    {
        // With "all", any later words are ignored and an empty set yields an empty list. Otherwise
        // at most one word is accepted; with none, record 0 is taken, which fails on an empty set.
        all = !args.empty() && args[0] == "all";
        if (all) {
            for (int i = 0; i < set().count(); i++)
                out.push_back(i);
            return true;
        }
        int r = 0;
        if (args.size() > 1 || (!args.empty() && !index(args[0], r)) || (args.empty() && set().count() == 0))
            return false;
        out.push_back(r);
        return true;
    }
};

// Replaces any existing set, dropping its records; the projdef of an existing payload is kept.
int doInitialize(Call &c)
{
    if (c.args.size() != 1)
        return c.usage(" shapeID");
    int code;
    // Type 0 is refused as a set type. The message lists every accepted code.
    if (Tcl_GetInt(nullptr, c.args[0].c_str(), &code) != TCL_OK || !isShapeType(code) || code == kNullShape)
        return c.fail(std::string(msg::kShapeIdInvalid) + " 1 3 5 8 11 13 15 18 21 23 25 28 31");
    if (!c.payload) {
        c.payload = new ShapePayload;
        // An object that held nothing gets its payload here, the one place where Call.payload
        // changes.
        c.obj->data = c.payload;
    }
    c.payload->set = std::make_unique<ShapeSet>(code);
    // Marking the new set modified makes shapeObjectCmd call objUpdate after it.
    c.payload->set->modified = true;
    return c.ok();
}

// addrecord, insertrecord, setrecord.
int doRecord(Call &c)
{
    // addrecord appends at count. insertrecord also accepts count (an append), while setrecord
    // needs an existing record: with 3 records insert takes 0..3 and set takes 0..2.
    const bool indexed = c.sub != "addrecord";
    const std::size_t first = indexed ? 1 : 0;
    if (c.args.size() != first + 5)
        return c.usage(indexed ? " index verticeList partList mvalueList zvalueList typeList"
                               : " verticeList partList mvalueList zvalueList typeList");
    int position = c.set().count();
    if (indexed) {
        const int limit = c.sub == "insertrecord" ? c.set().count() + 1 : c.set().count();
        if (Tcl_GetInt(nullptr, c.args[0].c_str(), &position) != TCL_OK || position < 0 || position >= limit)
            return c.fail(msg::kShapeIndex);
    }
    RecordLists l;
    const Args &a = c.args;
    if (!doubles(a[first], l.xy))
        return c.fail(msg::kParseVertices);
    if (!tcl::intList(a[first + 1], l.parts))
        return c.fail(msg::kParseParts);
    // An empty list means the list was not given. The hasX flags tell build which lists to use.
    l.hasParts = !l.parts.empty();
    // Each part is a point count, so zero or negative sizes are refused before build sees them.
    for (int p : l.parts)
        if (p <= 0)
            return c.fail(msg::kPartSpec);
    if (!doubles(a[first + 2], l.m))
        return c.fail(msg::kParseM);
    l.hasM = !l.m.empty();
    // One m per point: 6 xy values need exactly 3 m values. The same rule holds for z below.
    if (l.hasM && l.m.size() * 2 != l.xy.size())
        return c.fail(msg::kUnequalM);
    if (!doubles(a[first + 3], l.z))
        return c.fail(msg::kParseZ);
    l.hasZ = !l.z.empty();
    if (l.hasZ && l.z.size() * 2 != l.xy.size())
        return c.fail(msg::kUnequalZ);
    if (!tcl::intList(a[first + 4], l.types))
        return c.fail(msg::kParseTypes);
    l.hasTypes = !l.types.empty();
    ShapeRecord rec;
    std::string why;
    // build checks the lists against the set's type; on failure the set is left unchanged.
    if (!c.set().build(l, rec, why))
        return c.fail(why);
    if (c.sub == "setrecord")
        c.set().replace(position, std::move(rec));
    else
        c.set().insert(position, std::move(rec));
    return c.ok();
}

int doEraseRecord(Call &c)
{
    int r;
    if (c.args.size() != 1)
        return c.usage(" index");
    if (!c.index(c.args[0], r))
        return c.fail(msg::kShapeIndex);
    // Removes the record at its position; deleteshape only sets flags.
    c.set().erase(r);
    return c.ok();
}

// deleteshape, undeleteshape.
int doDelete(Call &c)
{
    std::vector<int> rs;
    // Every index is checked before any flag changes, so one bad index changes nothing.
    if (!c.indexes(0, rs))
        return c.fail(msg::kShapeIndex);
    for (int r : rs)
        c.sub[0] == 'u' ? c.set().undeleteRecord(r) : c.set().deleteRecord(r);
    return c.ok();
}

int doPurge(Call &c)
{
    // The result is the number purge reports.
    return c.ok(std::to_string(c.set().purge()));
}

// select, unselect, aselect, selectonly, unselectonly.
int doSelect(Call &c)
{
    ShapeSet &s = c.set();
    // With no words, select and unselect act on every record and return the count those calls
    // report.
    if (c.args.empty() && (c.sub == "select" || c.sub == "unselect"))
        return c.ok(std::to_string(c.sub == "select" ? s.selectAll() : s.unselectAll()));
    std::vector<int> rs;
    if (!c.indexes(0, rs))
        return c.fail(msg::kShapeIndex);
    // With 4 records, "selectonly 1 3" first unselects all four and then selects 1 and 3. Given no
    // words, selectonly clears every selection and unselectonly selects every record.
    if (c.sub == "selectonly" || c.sub == "unselectonly") {
        const bool on = c.sub == "selectonly";
        for (int i = 0; i < s.count(); i++)
            s.select(i, !on);
        for (int r : rs)
            s.select(r, on);
    } else {
        for (int r : rs)
            c.sub == "aselect" ? s.toggle(r) : s.select(r, c.sub == "select");
    }
    return c.ok();
}

int doIsSelected(Call &c)
{
    int r;
    if (c.args.size() != 1 || !c.index(c.args[0], r))
        return c.fail(msg::kShapeIndex);
    // The bool prints as 1 or 0.
    return c.ok(std::to_string(c.set().isSelected(r)));
}

int doCounts(Call &c)
{
    // Any subcommand other than countselections counts deletions.
    return c.ok(std::to_string(c.sub == "countselections" ? c.set().countSelected() : c.set().countDeleted()));
}

int doMatch(Call &c)
{
    if (c.args.size() != 1)
        return c.usage(" tableObj");
    RAMOBJ *table = nullptr;
    // On failure the Tcl error is left by openObject, so none is set here.
    if (openObject(c.interp, RAMOBJ_TABLE, c.args[0].c_str(), &table) != TCL_OK)
        return TCL_ERROR;
    DbfTable *t = tableOfObject(table);
    if (t) {
        // Copies table selection flags record by record, over the shorter of the two; records
        // beyond that keep their flags.
        const int n = std::min(t->recordCount(), c.set().count());
        for (int i = 0; i < n; i++)
            c.set().select(i, t->isSelected(i));
    }
    // The table is closed before the missing-table check, so it is released on both paths.
    closeObject(table);
    if (!t)
        return c.fail(msg::kUndefinedObject);
    return c.ok();
}

int doId(Call &c)
{
    std::vector<int> rs;
    if (!c.indexes(0, rs))
        return c.fail(msg::kShapeIndex);
    std::vector<int> ids;
    // These are the records' stored numbers, not their positions; after inserts they can differ
    // until renumber runs.
    for (int r : rs)
        ids.push_back(c.set().number(r));
    return c.ok(joined(ids));
}

int doInfo(Call &c)
{
    std::string out;
    for (const std::string &e : c.set().info())
        out += (out.empty() ? "" : " ") + tcl::listElement(e);
    return c.ok(out);
}

int doType(Call &c)
{
    // With no word it gives the set's type; with an index it gives the record's own type, which
    // may be 0 for a null record.
    if (c.args.empty())
        return c.ok(std::to_string(c.set().type()));
    int r;
    if (c.args.size() != 1 || !c.index(c.args[0], r))
        return c.fail(msg::kShapeIndex);
    return c.ok(std::to_string(c.set().recordType(r)));
}

int doBbox(Call &c)
{
    // No word gives the header box. "all" gives a list of braced boxes, and one index gives four
    // bare numbers.
    if (c.args.empty())
        return c.ok(boxText(c.set().box()));
    std::vector<int> rs;
    bool all;
    if (!c.which(rs, all))
        return c.fail(msg::kShapeIndex);
    if (!all)
        return c.ok(boxText(c.set().recordBox(rs[0])));
    std::string out;
    for (int r : rs)
        out += (out.empty() ? "{" : " {") + boxText(c.set().recordBox(r)) + "}";
    return c.ok(out);
}

int doArea(Call &c)
{
    if (!isPolygon(c.set().type()))
        return c.fail(msg::kNoArea);
    // Without words the areas of every record are summed; selection and deletion flags are not
    // consulted.
    if (c.args.empty()) {
        double total = 0;
        for (int i = 0; i < c.set().count(); i++)
            total += recordArea(c.set().record(i));
        return c.ok(num(total));
    }
    std::vector<int> rs;
    bool all;
    if (!c.which(rs, all))
        return c.fail(msg::kShapeIndex);
    std::vector<double> areas;
    for (int r : rs)
        areas.push_back(recordArea(c.set().record(r)));
    return c.ok(joined(areas));
}

int doLength(Call &c)
{
    const int t = c.set().type();
    // Needs a type with parts: lines and polygons, where the length of a polygon is its perimeter.
    if (!hasParts(t))
        return c.fail(msg::kNoLength);
    std::vector<int> rs;
    // "all" counts only as the sole word. Unlike which, any number of indexes (or lists of them)
    // may be given here.
    if (c.args.size() == 1 && c.args[0] == "all") {
        for (int i = 0; i < c.set().count(); i++)
            rs.push_back(i);
    } else if (c.args.empty() || !c.indexes(0, rs)) {
        return c.args.empty() ? c.usage(" index ?index?...|all") : c.fail(msg::kShapeIndex);
    }
    std::vector<double> lengths;
    for (int r : rs)
        lengths.push_back(recordLength(c.set().record(r)));
    return c.ok(joined(lengths));
}

int doCentroid(Call &c)
{
    int r;
    if (c.args.empty() || c.args.size() > 2 || (c.args.size() == 2 && c.args[1] != "average"))
        return c.usage(" index [average]");
    if (!c.index(c.args[0], r))
        return c.fail(msg::kShapeIndex);
    // A second word "average" asks for the mean of the vertices instead of the centroid. The
    // result is x y z.
    auto p = recordCentroid(c.set().record(r), c.args.size() == 2);
    return c.ok(num(p[0]) + " " + num(p[1]) + " " + num(p[2]));
}

int doVertex(Call &c)
{
    // "vertex count" sums points over all records. A long long keeps the sum from overflowing int.
    if (c.args.size() == 1 && c.args[0] == "count") {
        long long n = 0;
        for (int i = 0; i < c.set().count(); i++)
            n += c.set().points(i);
        return c.ok(std::to_string(n));
    }
    std::vector<int> rs;
    bool all;
    if (!c.which(rs, all))
        return c.fail(msg::kShapeIndex);
    // One record gives a list of {x y} pairs; "all" gives one flat block per record from
    // vertexBlock.
    if (!all)
    {
        const ShapeRecord rec = c.set().record(rs[0]);
        return c.ok(vertexItems(rec, 0, rec.points()));
    }
    std::string out;
    for (int r : rs)
        out += (out.empty() ? "" : " ") + vertexBlock(c.set().record(r));
    return c.ok(out);
}

// parts: sizes of the parts; vparts: the vertices part by part.
int doParts(Call &c)
{
    if (c.sub == "parts" && c.args.size() == 1 && c.args[0] == "count") {
        long long n = 0;
        for (int i = 0; i < c.set().count(); i++)
            n += std::max<long long>(1, (long long)c.set().record(i).parts.size());
        return c.ok(std::to_string(n));
    }
    std::vector<int> rs;
    bool all;
    if (!c.which(rs, all))
        return c.fail(msg::kShapeIndex);
    auto one = [&](const ShapeRecord &r) {
        std::vector<int> sizes = r.parts;
        // Points without parts form one part. A record with no points has no sizes, so it gives an
        // empty result.
        if (sizes.empty() && r.points())
            sizes = {r.points()};
        if (c.sub == "parts")
            return joined(sizes);
        std::string out;
        int start = 0;
        for (int n : sizes) {
            // With parts {2 1} and points (0,0) (1,1) (2,2), vparts gives "{{0 0} {1 1}} {{2 2}}".
            out += (out.empty() ? "{" : " {") + vertexItems(r, start, n) + "}";
            start += n;
        }
        return out;
    };
    if (!all)
        return c.ok(one(c.set().record(rs[0])));
    std::string out;
    for (int r : rs)
        out += (out.empty() ? "" : " ") + tcl::listElement(one(c.set().record(r)));
    return c.ok(out);
}

// zvalues, mvalues, patchtypes.
int doValues(Call &c)
{
    const int t = c.set().type();
    // The first letter of zvalues, mvalues or patchtypes picks the list. The type check comes
    // before any index is read.
    const char kind = c.sub[0];
    if (kind == 'z' && !hasZ(t))
        return c.fail(c.name + msg::kNoZ);
    if (kind == 'm' && !hasM(t))
        return c.fail(c.name + msg::kNoM);
    if (kind == 'p' && t != kMultiPatch)
        return c.fail(c.name + msg::kNoPatch);
    std::vector<int> rs;
    bool all;
    if (!c.which(rs, all))
        return c.fail(msg::kShapeIndex);
    std::string out;
    for (int r : rs) {
        const ShapeRecord rec = c.set().record(r);
        // A null record has no z or m and fails the whole call; its patch types are just empty.
        if (rec.type == kNullShape && kind != 'p')
            return c.fail(format(kind == 'z' ? msg::kRecordNoZ : msg::kRecordNoM, r));
        const std::string v = kind == 'z' ? joined(rec.z) : kind == 'm' ? joined(rec.m) : joined(rec.partTypes);
        // One record gives a flat list, "all" a list of lists.
        out += all ? (out.empty() ? "" : " ") + tcl::listElement(v) : v;
    }
    return c.ok(out);
}

// setvertices, setzvalues, setmvalues, setpatchtypes: values overwritten
// from an offset, the record checked again.
int doSetValues(Call &c)
{
    // The fourth letter picks the list: setvertices 'v', setzvalues 'z', setmvalues 'm',
    // setpatchtypes 'p'.
    const char kind = c.sub[3];
    const char *synopsis = kind == 'v'   ? " index vertexList [offset]"
                           : kind == 'z' ? " index zvalueList [offset]"
                           : kind == 'm' ? " index mvalueList [offset]"
                                         : " index patchTypeList [offset]";
    if (c.args.size() < 2 || c.args.size() > 3)
        return c.usage(synopsis);
    const int t = c.set().type();
    if ((kind == 'z' && !hasZ(t)) || (kind == 'm' && !hasM(t)) || (kind == 'p' && t != kMultiPatch))
        return c.fail(c.name + (kind == 'z' ? msg::kNoZ : kind == 'm' ? msg::kNoM : msg::kNoPatch));
    int r, offset = 0;
    if (!c.index(c.args[0], r))
        return c.fail(msg::kShapeIndex);
    const ShapeRecord rec = c.set().record(r);
    RecordLists l = listsOf(rec);
    // The offset counts points for v, z and m, and entries of the part-type list for patch types.
    const int size = kind == 'p' ? int(l.types.size()) : rec.points();
    // Offsets run from 0 to size-1; max(size,1) still lets offset 0 through on an empty record,
    // where the count check below then refuses any values.
    if (c.args.size() == 3 && (Tcl_GetInt(nullptr, c.args[2].c_str(), &offset) != TCL_OK || offset < 0 ||
                               offset >= std::max(size, 1)))
        return c.fail(msg::kInvalidOffset);
    std::vector<double> values;
    std::vector<int> types;
    if (kind == 'p' ? !tcl::intList(c.args[1], types) : !doubles(c.args[1], values))
        return c.fail(msg::kParseVertexList);
    const std::size_t per = kind == 'v' ? 2 : 1;
    const std::size_t given = kind == 'p' ? types.size() : values.size();
    // Vertices come in x y pairs, so an odd count fails. With 5 points, four values at offset 4
    // need points 4 and 5 and fail, while at offset 3 they write points 3 and 4.
    if (given % per || offset + int(given / per) > size)
        return c.fail(kind == 'v' ? msg::kVertexCount : kind == 'z' ? msg::kZCount : kind == 'm' ? msg::kMCount
                                                                                                   : msg::kTypeCount);
    switch (kind) {
    case 'v': std::copy(values.begin(), values.end(), l.xy.begin() + 2 * offset); break;
    case 'z': std::copy(values.begin(), values.end(), l.z.begin() + offset); break;
    case 'm': std::copy(values.begin(), values.end(), l.m.begin() + offset); break;
    default: std::copy(types.begin(), types.end(), l.types.begin() + offset); break;
    }
    ShapeRecord rebuilt;
    std::string why;
    // The edited lists are checked again by build; the stored record is replaced only when they
    // pass.
    if (!c.set().build(l, rebuilt, why))
        return c.fail(why);
    c.set().replace(r, std::move(rebuilt));
    return c.ok();
}

int doSetRange(Call &c)
{
    // Recomputes the header box and ranges from the records, for use after edits that leave them
    // stale.
    c.set().computeBox();
    return c.ok();
}

// vangle index ?pos?: the vertex and the angle (degrees) the line turns
// there; langle index ?part?: the middle of the part's longest segment and
// the segment's direction, where a label along the line goes.
int doAngle(Call &c)
{
    if (c.args.empty() || c.args.size() > 2)
        return c.usage(c.sub == "vangle" ? " index [pos]" : " index [pIndex]");
    int r, k = 0;
    if (!c.index(c.args[0], r))
        return c.fail(msg::kShapeIndex);
    const ShapeRecord rec = c.set().record(r);
    std::vector<int> sizes = rec.parts;
    if (sizes.empty())
        sizes = {rec.points()};
    auto pt = [&](int i) { return std::pair{rec.xy[2 * std::size_t(i)], rec.xy[2 * std::size_t(i) + 1]}; };
    // pos is a vertex index for vangle and a part index for langle; both default to 0.
    const int limit = c.sub == "vangle" ? rec.points() : int(sizes.size());
    if (c.args.size() == 2 && (Tcl_GetInt(nullptr, c.args[1].c_str(), &k) != TCL_OK || k < 0 || k >= limit))
        return c.fail(msg::kShapeIndex);
    // A record without points fails even when no pos was given.
    if (rec.points() == 0)
        return c.fail(msg::kShapeIndex);
    int start = 0, part = 0;
    if (c.sub == "vangle") {
        // Finds the part holding vertex k. With sizes {3 4} and k=4, start becomes 3 and part 1,
        // so end is 6.
        while (part + 1 < int(sizes.size()) && k >= start + sizes[std::size_t(part)])
            start += sizes[std::size_t(part++)];
        const int end = start + sizes[std::size_t(part)] - 1;
        auto [x, y] = pt(k);
        // A part's first and last vertices have no turn defined, so they get angle 0.
        if (k == start || k == end)
            return c.ok(num(x) + " " + num(y) + " 0");
        auto [x0, y0] = pt(k - 1);
        auto [x1, y1] = pt(k + 1);
        // Outgoing direction minus incoming direction, folded into -180..180. For
        // (0,0)→(1,0)→(1,1) the directions are 0° and 90°, so the turn is 90 (left is positive); a
        // raw 270 becomes -90.
        double turn = (std::atan2(y1 - y, x1 - x) - std::atan2(y - y0, x - x0)) * 180 / M_PI;
        turn = std::remainder(turn, 360.0);
        return c.ok(num(x) + " " + num(y) + " " + num(turn));
    }
    for (int i = 0; i < k; i++)
        start += sizes[std::size_t(i)];
    const int n = sizes[std::size_t(k)];
    // A one-point part gives that point with angle 0.
    if (n < 2) {
        auto [x, y] = pt(start);
        return c.ok(num(x) + " " + num(y) + " 0");
    }
    int best = start + 1;
    double longest = -1;
    for (int i = start + 1; i < start + n; i++) {
        auto [x0, y0] = pt(i - 1);
        auto [x1, y1] = pt(i);
        const double len = std::hypot(x1 - x0, y1 - y0);
        // The strict comparison keeps the first of equally long segments.
        if (len > longest) {
            longest = len;
            best = i;
        }
    }
    auto [x0, y0] = pt(best - 1);
    auto [x1, y1] = pt(best);
    // The midpoint of the longest segment, then its direction in degrees from atan2, within
    // -180..180.
    return c.ok(num((x0 + x1) / 2) + " " + num((y0 + y1) / 2) + " " + num(std::atan2(y1 - y0, x1 - x0) * 180 / M_PI));
}

bool isGeographic(const std::string &def)
{
    // These two definitions mean the coordinates are degrees, which cannot be inverse-projected.
    return def == "longlat" || def == "latlong";
}

int doProjdef(Call &c)
{
    if (c.args.size() != 1)
        return c.usage(" proj_definition");
    // Only records the definition; the coordinates are not changed.
    c.payload->projdef = c.args[0];
    return c.ok();
}

int doProjection(Call &c)
{
    if (c.args.empty() || c.args.size() > 2 || (c.args.size() == 2 && c.args[1] != "inverse"))
        return c.usage(" proj_definition [inverse]");
    const bool inverse = c.args.size() == 2;
    Args words;
    if (!tcl::splitList(c.args[0], words))
        return c.fail(msg::kParseProjection);
    proj::Context ctx;
    std::unique_ptr<proj::Projection> pj;
    std::string why;
    // Forward input and inverse output are read or written as latitude first when this is set.
    bool latFirst = false;  // degrees are written latitude first
    const std::string current = c.payload->projdef;
    if (!inverse) {
        Args params;
        for (const std::string &w : words) {
            // A word starting with '-' that contains 'r' (such as "-r") marks latitude-first input
            // and is not passed to the projection.
            if (w.size() > 1 && w[0] == '-' && w.find('r') != std::string::npos)
                latFirst = true;
            else
                params.push_back(w);
        }
        // A stored "latlong" definition also means the stored degrees are latitude first.
        latFirst = latFirst || current == "latlong";
        pj = proj::Projection::create(ctx, params, why);
        if (!pj)
            return c.fail(msg::kInvalidProjection);
    } else {
        // Inverse uses the set's stored definition, so an unknown or geographic one has nothing to
        // invert.
        if (current.empty() || isGeographic(current))
            return c.fail(msg::kProjectionUnknown);
        Args params;
        if (!tcl::splitList(current, params))
            return c.fail(msg::kProjectionUnknown);
        pj = proj::Projection::create(ctx, params, why);
        if (!pj)
            return c.fail(msg::kProjectionUnknown);
        if (!pj->hasInverse())
            return c.fail(msg::kNotInvertible);
        // For inverse, the argument names the output order: "latlong" writes latitude first.
        latFirst = c.args[0] == "latlong";
    }
    // Work on a copy, so that a point that fails leaves the set as it was.
    std::unique_ptr<ShapeSet> copy = c.set().clone(false);
    constexpr double kToRad = M_PI / 180;
    for (int r = 0; r < copy->count(); r++) {
        ShapeRecord rec = copy->record(r);
        for (int i = 0; i < rec.points(); i++) {
            double &a = rec.xy[2 * std::size_t(i)], &b = rec.xy[2 * std::size_t(i) + 1];
            double u, v;
            bool ok;
            if (!inverse) {
                const double lon = latFirst ? b : a, lat = latFirst ? a : b;
                // Degrees go in as radians. Forward output is projected units and is stored as it
                // is.
                ok = pj->forward(lon * kToRad, lat * kToRad, u, v);
            } else {
                ok = pj->inverse(a, b, u, v);
                // Inverse output comes back in radians and is turned into degrees.
                u /= kToRad;
                v /= kToRad;
                if (latFirst)
                    std::swap(u, v);
            }
            if (!ok)
                return c.fail(format(msg::kProjectFailed, i, r));
            a = u;
            b = v;
        }
        // Each record's box is recomputed before replace, since all its coordinates changed.
        rec.computeBox();
        copy->replace(r, std::move(rec));
    }
    // The header box is rebuilt from the new record boxes. The copy is marked modified so
    // objUpdate runs.
    copy->computeBox();
    copy->modified = true;
    c.payload->set = std::move(copy);
    // The argument becomes the set's definition; after an inverse it is the degree word given,
    // such as "latlong".
    c.payload->projdef = c.args[0];
    return c.ok();
}

struct Sub {
    // kSubs lists the entries in alphabetical order of name, and findSubcommand looks argv[1] up
    // in it.
    const char *name;
    int minLength;
    int (*run)(Call &);
};

const Sub kSubs[] = {
    {"addrecord", 2, doRecord},      {"area", 2, doArea},           {"aselect", 2, doSelect},
    {"bbox", 1, doBbox},             {"centroid", 2, doCentroid},   {"countdeletions", 6, doCounts},
    {"countselections", 6, doCounts}, {"deleteshape", 2, doDelete}, {"eraserecord", 1, doEraseRecord},
    {"id", 2, doId},                 {"initialize", 3, doInitialize}, {"info", 3, doInfo},
    {"insertrecord", 3, doRecord},   {"isselected", 2, doIsSelected}, {"langle", 2, doAngle},
    {"length", 2, doLength},         {"match", 2, doMatch},         {"mvalues", 2, doValues},
    {"parts", 2, doParts},           {"patchtypes", 3, doValues},   {"projdef", 5, doProjdef},
    {"projection", 5, doProjection}, {"purge", 2, doPurge},         {"select", 6, doSelect},
    {"selectonly", 7, doSelect},     {"setmvalues", 4, doSetValues}, {"setpatchtypes", 4, doSetValues},
    {"setrecord", 5, doRecord},      {"setrange", 5, doSetRange},   {"setvertices", 4, doSetValues},
    {"setzvalues", 4, doSetValues},  {"type", 1, doType},           {"undeleteshape", 3, doDelete},
    {"unselect", 8, doSelect},       {"unselectonly", 9, doSelect}, {"vangle", 2, doAngle},
    {"vertex", 2, doVertex},         {"vparts", 2, doParts},        {"zvalues", 1, doValues},
};

int shapeObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    // Object commands common to all object types are tried first; RAMOBJ_NOT_COMMON means none
    // matched.
    int code = objDefCommand(obj, interp, argc, argv);
    if (code != RAMOBJ_NOT_COMMON)
        return code;
    const Sub *s = argc >= 2 ? findSubcommand(kSubs, argv[1]) : nullptr;
    if (!s)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kShapeUsage);
    return tcl::guard(interp, [&] {
        ShapePayload *p = payloadOf(obj);
        // Every subcommand except initialize needs an existing set.
        if ((!p || !p->set) && s->run != doInitialize)
            return tcl::error(interp, msg::kUndefinedObject);
        Call c{interp, obj, p, Args(argv + 2, argv + argc), argv[0], s->name};
        const int result = s->run(c);
        // c.payload is read instead of p because initialize may have just created the payload.
        // objUpdate runs only after success on a modified set.
        if (result == TCL_OK && c.payload && c.payload->set && c.payload->set->modified)
            objUpdate(obj);
        return result;
    });
}

int shapeCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2)
        return tcl::error(interp, std::string(argv[0]) + msg::kShapeCreateUsage);
    // The prototype wires the shape callbacks into the object framework. argv[1] names the object,
    // and the remaining words go to objCreate.
    RAMOBJ proto{};
    proto.type = RAMOBJ_SHAPE;
    proto.count = countRecords;
    proto.isSelected = isSelectedRecord;
    proto.typeQuery = typeQuery;
    proto.clone = clonePayload;
    proto.save = savePayload;
    proto.load = loadPayload;
    proto.free = freePayload;
    proto.command = shapeObjectCmd;
    proto.modified = modifiedSet;
    // A shape object holds nothing until it is initialised or loaded.
    return objCreate(interp, &proto, argv[1], argc - 2, argv + 2, nullptr);
}

int shapeInfoCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kShapeInfoUsage);
    return tcl::guard(interp, [&] {
        std::string out;
        // An unreadable header gives an empty element list and so an empty result, not an error.
        for (const std::string &e : ShapeSet::fileInfo(argv[1]))
            out += (out.empty() ? "" : " ") + tcl::listElement(e);
        return tcl::setResult(interp, out);
    });
}

}  // namespace

}  // namespace quib::vector

namespace quib {

int registerShape(Tcl_Interp *interp)
{
    // Both commands are registered without client data or a delete procedure.
    Tcl_CreateCommand(interp, "shape.create", vector::shapeCreateCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "shape.info", vector::shapeInfoCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
