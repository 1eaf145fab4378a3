// The feature objects: stats.create, eigen.create and iso.create make
// objects of the object framework that each hold at most one feature block.
#include <tcl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/bandrows.h"
#include "analysis/feature.h"
#include "analysis/messages.h"
#include "analysis/statistics.h"
#include "console/console.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/gmem.h"
#include "quib/ramobj.h"

namespace quib::analysis {

namespace {

// The block an object holds, lent to the Feature operations: whatever
// they do to it (growth may move it) goes back to the object.
class Lent {
public:
    // Wraps the object's block in a Feature for one command, and the destructor releases it back
    // into obj->data. A block moved by addItem or cut is therefore stored where it now lives, and
    // a null block stays null.
    explicit Lent(RAMOBJ *obj) : obj_(obj), f_(static_cast<std::uint8_t *>(obj->data)) {}
    ~Lent() { obj_->data = f_.release(); }
    // A copy would give one block two owners and write it back twice; Call::block returns a Lent
    // through guaranteed copy elision instead.
    Lent(const Lent &) = delete;
    Lent &operator=(const Lent &) = delete;
    Feature &operator*() { return f_; }
    Feature *operator->() { return &f_; }

private:
    RAMOBJ *obj_;
    Feature f_;
};

// Values are separated by spaces in %g form with six significant digits; {1, 2.5} gives "1 2.5".
std::string numbers(const std::vector<double> &values)
{
    std::string s;
    for (std::size_t i = 0; i < values.size(); i++) {
        if (i)
            s += ' ';
        s += format("%.6g", values[i]);
    }
    return s;
}

std::string listOf(const std::vector<std::string> &elements)
{
    // A Tcl list quotes each text as needed, so a name with spaces stays one element; the
    // reference taken here is dropped once the string is copied out.
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    for (const std::string &e : elements)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(e.c_str(), int(e.size())));
    std::string s = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return s;
}

std::string bandList(const Feature &f)
{
    std::vector<double> b;
    for (int i = 0; i < f.bandCount(); i++)
        b.push_back(f.band(i) + 1);
    return numbers(b);
}

// A call of an object's own subcommand.
struct Call {
    RAMOBJ *obj;
    Tcl_Interp *interp;
    int argc;
    const char **argv;
    const char *sub;  // the subcommand's full name

    std::string usage(const char *synopsis) const { return std::string("Usage: ") + argv[0] + synopsis; }
    int fail(const std::string &text) const { return tcl::error(interp, text); }
    int ok(const std::string &text) const { return tcl::setResult(interp, text); }
    Lent block() const { return Lent(obj); }
    static int countOf(RAMOBJ *o)
    {
        // Reads the item count straight from header offset 24; an object without a block has none.
        return o->data ? int(Bytes(static_cast<std::uint8_t *>(o->data)).get<std::uint32_t>(24)) : 0;
    }

    // The index word of an item (the word after the subcommand).
    bool item(int &k) const
    {
        // argv[2] must be an integer in [0, count); any failure leaves the invalid-index message.
        if (Tcl_GetInt(nullptr, argv[2], &k) == TCL_OK && k >= 0 && k < countOf(obj))
            return true;
        tcl::error(interp, msg::kInvalidIndex);
        return false;
    }

    // The optional index word: 0 by default, else within the items.
    bool index(int &k) const
    {
        k = 0;
        // At most one word may follow the subcommand.
        if (argc > 3) {
            tcl::setResult(interp, std::string("Usage: ") + argv[0] + " " + sub + " [index]", TCL_ERROR);
            return false;
        }
        // A word that is not an integer becomes -1 so the range check refuses it; with no word and
        // no items, index 0 fails too.
        if (argc == 3 && Tcl_GetInt(nullptr, argv[2], &k) != TCL_OK)
            k = -1;
        if (k < 0 || k >= countOf(obj)) {
            tcl::error(interp, msg::kInvalidIndex);
            return false;
        }
        return true;
    }
};

// 1-based band numbers of a list word, as 0-based bands.
bool parseBandWords(const char *text, std::vector<int> &bands)
{
    std::vector<int> read;
    // An empty list or more than kMaxFeatureBands numbers is refused; each number is 1-based, e.g.
    // "1 3 4" becomes 0, 2, 3.
    if (!tcl::intList(text, read) || read.empty() || int(read.size()) > kMaxFeatureBands)
        return false;
    for (int b : read) {
        if (b < 1)
            return false;
        bands.push_back(b - 1);
    }
    return true;
}

// The words of init: a count of at least 1 and a list of bands. An error
// leaves its message in the result.
bool initWords(const Call &c, const char *synopsis, const char *countMessage, int &n, std::vector<int> &bands)
{
    // init takes exactly four words: object, init, count and band list.
    if (c.argc != 4) {
        c.fail(c.usage(synopsis));
        return false;
    }
    if (Tcl_GetInt(nullptr, c.argv[2], &n) != TCL_OK || n < 1) {
        c.fail(countMessage);
        return false;
    }
    if (!parseBandWords(c.argv[3], bands)) {
        c.fail(msg::kInvalidBandSpec);
        return false;
    }
    return true;
}

bool parseNumbers(const char *text, int expected, std::vector<double> &values)
{
    std::vector<double> read;
    // The list must hold exactly expected numbers, which are appended to values.
    if (!tcl::doubleList(text, read) || int(read.size()) != expected)
        return false;
    values.insert(values.end(), read.begin(), read.end());
    return true;
}

// The image and rectangle words of addroi: rimage x1 y1 [x2 y2]. The
// rectangle is empty when x2 < x1 or y2 < y1.
struct Region {
    RAMIMG *img = nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty() const { return x2 < x1 || y2 < y1; }
};

// The words of addroi: the item, then rimage x1 y1 [x2 y2]. An error
// leaves its message in the result.
int roiWords(const Call &c, const char *synopsis, const char *bandMessage, int &k, Region &r)
{
    // Six words name one pixel, eight name a rectangle.
    if (c.argc != 6 && c.argc != 8)
        return c.fail(c.usage(synopsis));
    if (!c.item(k))
        return TCL_ERROR;
    r.img = quib_getRAMImageByTag(c.argv[3]);
    if (!r.img)
        return c.fail(std::string(msg::kNotFoundTagged) + c.argv[3]);
    // Every band of the block must exist in the image, checked before any coordinate is read.
    for (int b : c.block()->bands())
        if (b >= r.img->def.nbands)
            return c.fail(bandMessage);
    int *v[] = {&r.x1, &r.y1, &r.x2, &r.y2};
    for (int i = 0; i < c.argc - 4; i++)
        if (Tcl_GetInt(c.interp, c.argv[4 + i], v[i]) != TCL_OK)
            return TCL_ERROR;
    if (c.argc == 6) {
        // A single pixel is a rectangle whose corners coincide.
        r.x2 = r.x1;
        r.y2 = r.y1;
    }
    // An empty rectangle skips the bounds check; callers then return TCL_OK without touching the
    // item.
    if (!r.empty() && (r.x1 < 0 || r.y1 < 0 || r.x2 >= r.img->def.columns || r.y2 >= r.img->def.rows))
        return c.fail(msg::kRegionOutside);
    return TCL_OK;
}

template <class Entry, std::size_t N>
int dispatch(const Entry (&table)[N], RAMOBJ *obj, Tcl_Interp *interp, int argc, const char **argv,
             const char *usageList)
{
    // The framework's common subcommands are tried first; only RAMOBJ_NOT_COMMON falls through to
    // this type's table.
    int code = objDefCommand(obj, interp, argc, argv);
    if (code != RAMOBJ_NOT_COMMON)
        return code;
    return tcl::guard(interp, [&] {
        if (argc < 2)
            return tcl::error(interp, std::string("Usage: ") + argv[0] + " " + usageList);
        const Entry *e = findSubcommand(table, argv[1]);
        if (!e)
            return tcl::error(interp, msg::kObjectUnknown);
        Call c{obj, interp, argc, argv, e->name};
        // Until init has made a block, every other subcommand in the table is refused.
        if (!obj->data && std::strcmp(e->name, "init") != 0)
            return tcl::error(interp, msg::kObjectUndefined);
        return e->run(c);
    });
}

// Makes a new block for init and hands it to the object.
int install(const Call &c, Feature f)
{
    // init replaces any earlier block, freeing it before the new one is handed over.
    if (c.obj->data)
        gmemFree(c.obj->data);
    c.obj->data = f.release();
    objUpdate(c.obj);
    return TCL_OK;
}

// ------------------------------------------------------------------ stats

int statsInit(const Call &c)
{
    int n;
    std::vector<int> bands;
    if (!initWords(c, " init nstats bandList", msg::kInvalidStatsNumber, n, bands))
        return TCL_ERROR;
    const int nb = int(bands.size());
    // n items of the Stats size over these bands, plus the fixed Stats private area.
    Feature f = Feature::create(FeatureKind::Stats, bands, statItemSize(nb), n, kStatsPrivate);
    if (!f)
        return c.fail(msg::kCreateStatsObject);
    StatsInfo info(f.privateArea());
    info.setSource("stats.create");
    info.setNote(msg::kCreatedByObject);
    // Items are numbered 0 to n-1 by id.
    for (int k = 0; k < n; k++)
        f.stat(k).setId(k);
    return install(c, std::move(f));
}

int statsAddroi(const Call &c)
{
    int k;
    Region r;
    // An empty rectangle ends the command successfully with the item unchanged.
    if (int code = roiWords(c, " addroi addsample index rimage x1 y1 [x2 y2]", msg::kStatsBandMismatch, k, r);
        code != TCL_OK || r.empty())
        return code;
    Lent f = c.block();
    const int nb = f->bandCount();
    SampleSums sums(nb);
    // Rows cover columns x1 to x2 of the block's bands, so each row has x2 - x1 + 1 pixels.
    BandRows rows(r.img, f->bands(), r.x1, r.x2 - r.x1 + 1);
    std::vector<float> x(static_cast<std::size_t>(nb));
    for (int y = r.y1; y <= r.y2; y++) {
        rows.load(y);
        // Each pixel's band values are gathered and added to the sums for the whole rectangle.
        for (int j = 0; j < rows.count(); j++) {
            for (int b = 0; b < nb; b++)
                x[std::size_t(b)] = rows.band(b)[j];
            sums.add(x.data());
        }
    }
    const double n = double(sums.count());
    std::vector<double> mean(static_cast<std::size_t>(nb)), cov(packedSize(nb));
    for (int b = 0; b < nb; b++)
        mean[std::size_t(b)] = sums.sum()[std::size_t(b)] / n;
    // Population covariance from the sums is cross/n - mean_i·mean_j; band values 1 and 3 give
    // mean 2 and 10/2 - 4 = 1.
    for (int j = 0; j < nb; j++)
        for (int i = 0; i <= j; i++)
            cov[packedIndex(i, j)] =
                sums.cross()[packedIndex(i, j)] / n - mean[std::size_t(i)] * mean[std::size_t(j)];
    // The rectangle's count, means and packed covariance go to pooledMerge for item k.
    pooledMerge(f->stat(k), sums.count(), mean.data(), cov.data());
    return TCL_OK;
}

int statsAddsample(const Call &c)
{
    if (c.argc != 4)
        return c.fail(c.usage(" merge index dataList"));
    int k;
    if (!c.item(k))
        return TCL_ERROR;
    Lent f = c.block();
    std::vector<double> x;
    if (!parseNumbers(c.argv[3], f->bandCount(), x))
        return c.fail(msg::kParseDataList);
    // One sample goes in with count 1 and zero covariance.
    std::vector<double> zero(packedSize(f->bandCount()), 0.0);
    pooledMerge(f->stat(k), 1, x.data(), zero.data());
    return TCL_OK;
}

int statsBand(const Call &c)
{
    // The band subcommand is shared by all three types.
    return c.ok(bandList(*c.block()));
}

// The nb x nb entries of item k's matrix, row after row.
template <class Entry>
int matrixOf(const Call &c, Entry entry)
{
    int k;
    if (!c.index(k))
        return TCL_ERROR;
    Lent f = c.block();
    StatItem item = f->stat(k);
    std::vector<double> v;
    // The full nb × nb matrix is given row by row, so off-diagonal packed entries appear twice; 2
    // bands give 4 numbers.
    for (int i = 0; i < f->bandCount(); i++)
        for (int j = 0; j < f->bandCount(); j++)
            v.push_back(entry(item, i, j));
    return c.ok(numbers(v));
}

int statsCovariance(const Call &c)
{
    return matrixOf(c, [](const StatItem &s, int i, int j) { return double(s.cov(i, j)); });
}

int statsCorrelation(const Call &c)
{
    return matrixOf(c, [](const StatItem &s, int i, int j) { return correlation(s, i, j); });
}

template <class Value>
int bandValues(const Call &c, Value value)
{
    int k;
    if (!c.index(k))
        return TCL_ERROR;
    Lent f = c.block();
    std::vector<double> v;
    for (int b = 0; b < f->bandCount(); b++)
        v.push_back(value(f->stat(k), b));
    return c.ok(numbers(v));
}

int statsMean(const Call &c)
{
    return bandValues(c, [](const StatItem &s, int b) { return double(s.mean(b)); });
}

int statsStdev(const Call &c)
{
    return bandValues(c, [](const StatItem &s, int b) { return double(s.cov(b, b)); });
}

int statsIteminfo(const Call &c)
{
    int k;
    if (!c.index(k))
        return TCL_ERROR;
    StatItem item = c.block()->stat(k);
    // The answer holds id, pixel count, then name and note as list elements.
    return c.ok(format("%d %d ", item.id(), item.nPixels()) + listOf({item.name(), item.note()}));
}

int statsInfo(const Call &c)
{
    std::uint8_t *p = c.block()->privateArea();
    // Without a private area, the answer is a list of one empty element.
    if (!p)
        return c.ok(listOf({""}));
    StatsInfo info(p);
    return c.ok(listOf({info.source(), info.note()}));
}

// name becomes Call::sub, and run handles the call.
struct Sub {
    const char *name;
    int minLength;
    int (*run)(const Call &);
};

const Sub kStatsSubs[] = {
    {"init", 4, statsInit},         {"addroi", 4, statsAddroi},   {"addsample", 4, statsAddsample},
    {"band", 3, statsBand},         {"covarance", 3, statsCovariance}, {"correlation", 3, statsCorrelation},
    {"mean", 3, statsMean},         {"stdev", 3, statsStdev},     {"iteminfo", 3, statsIteminfo},
    {"info", 3, statsInfo},
};

// ------------------------------------------------------------------ eigen

template <class Value>
int eigenValues(const Call &c, Value value)
{
    // Values cover every item in order; no index word is read.
    Lent f = c.block();
    std::vector<double> v;
    for (int k = 0; k < f->itemCount(); k++)
        v.push_back(value(f->eigen(k)));
    return c.ok(numbers(v));
}

int eigenValue(const Call &c)
{
    return eigenValues(c, [](const EigenItem &e) { return double(e.value()); });
}

int eigenPct(const Call &c)
{
    return eigenValues(c, [](const EigenItem &e) { return double(e.percent()); });
}

int eigenAccumpct(const Call &c)
{
    // The running total carries across items, so percents 60, 30 and 10 give 60 90 100.
    float running = 0.0f;
    return eigenValues(c, [&](const EigenItem &e) {
        running += e.percent();
        return double(running);
    });
}

int eigenVector(const Call &c)
{
    int k;
    if (!c.index(k))
        return TCL_ERROR;
    Lent f = c.block();
    std::vector<double> v;
    for (int b = 0; b < f->bandCount(); b++)
        v.push_back(f->eigen(k).component(b));
    return c.ok(numbers(v));
}

int eigenInfo(const Call &c)
{
    Lent f = c.block();
    std::uint8_t *p = f->privateArea();
    if (!p)
        return c.ok(listOf({""}));
    EigenInfo info(p);
    std::vector<double> sqstd, mean;
    for (int b = 0; b < f->bandCount(); b++) {
        sqstd.push_back(info.sqstd(b));
        mean.push_back(info.mean(b));
    }
    // Four elements: source, the normalization word, and the per-band sqstd and mean lists.
    return c.ok(listOf({info.source(), info.normalized() ? "Normalized" : "Unnormalized", numbers(sqstd),
                        numbers(mean)}));
}

const Sub kEigenSubs[] = {
    {"accumpct", 4, eigenAccumpct}, {"band", 3, statsBand},  {"info", 3, eigenInfo},
    {"pct", 3, eigenPct},           {"value", 3, eigenValue}, {"vector", 3, eigenVector},
};

// -------------------------------------------------------------------- iso

int isoInit(const Call &c)
{
    int n;
    std::vector<int> bands;
    if (!initWords(c, " init nclasses bandList", msg::kInvalidClassNumber, n, bands))
        return TCL_ERROR;
    // The Iso private area stays all zeros from create.
    Feature f = Feature::create(FeatureKind::Iso, bands, isoItemSize(int(bands.size())), n, kIsoPrivate);
    if (!f)
        return c.fail(msg::kCreateIsoFeatures);
    return install(c, std::move(f));
}

int isoAddroi(const Call &c)
{
    int k;
    Region r;
    if (int code = roiWords(c, " addroi index rimage x1 y1 [x2 y2]", msg::kIsoBandMismatch, k, r);
        code != TCL_OK || r.empty())
        return code;
    Lent f = c.block();
    const int nb = f->bandCount();
    BandRows rows(r.img, f->bands(), r.x1, r.x2 - r.x1 + 1);
    std::vector<double> mean(static_cast<std::size_t>(nb));
    for (int y = r.y1; y <= r.y2; y++) {
        rows.load(y);
        // Each row is averaged per band and passed to mergeCluster as its own group of
        // rows.count() pixels, so a 3-by-2 rectangle makes two merges of 3 pixels.
        for (int b = 0; b < nb; b++) {
            double s = 0;
            for (int j = 0; j < rows.count(); j++)
                s += rows.band(b)[j];
            mean[std::size_t(b)] = s / rows.count();
        }
        mergeCluster(f->iso(k), nb, rows.count(), mean.data());
    }
    return TCL_OK;
}

int isoMerge(const Call &c)
{
    if (c.argc != 5)
        return c.fail(c.usage(" merge index nsamples meanList"));
    int k, n;
    if (!c.item(k))
        return TCL_ERROR;
    Lent f = c.block();
    std::vector<double> x;
    // The sample count must be at least 1, and the mean list needs one value per band.
    if (Tcl_GetInt(nullptr, c.argv[3], &n) != TCL_OK || n < 1 || !parseNumbers(c.argv[4], f->bandCount(), x))
        return c.fail(msg::kParseMeanList);
    mergeCluster(f->iso(k), f->bandCount(), n, x.data());
    return TCL_OK;
}

template <class Value>
int clusterValues(const Call &c, Value value)
{
    int k;
    if (!c.index(k))
        return TCL_ERROR;
    Lent f = c.block();
    IsoItem item = f->iso(k);
    std::vector<double> v;
    for (int b = 0; b < f->bandCount(); b++)
        v.push_back(value(item, b));
    // The answer holds the per-band values in braces, then the item's sample count and srmd2.
    return c.ok("{" + numbers(v) + format("} %d %.6g", item.samples(), double(item.srmd2())));
}

int isoMean(const Call &c)
{
    return clusterValues(c, [](const IsoItem &i, int b) { return double(i.mean(b)); });
}

int isoDmean(const Call &c)
{
    return clusterValues(c, [](const IsoItem &i, int b) { return double(i.dmean(b)); });
}

int isoSum(const Call &c)
{
    return clusterValues(c, [](const IsoItem &i, int b) { return i.sum(b); });
}

int isoInfo(const Call &c)
{
    std::uint8_t *p = c.block()->privateArea();
    if (!p)
        return c.ok(listOf({""}));
    IsoInfo info(p);
    // The source comes first as a list element, then class count, sample count, rms and dis.
    return c.ok(listOf({info.source()}) +
                format(" %d %d %.6g %.6g", info.nClasses(), info.nSamples(), info.rms(), info.dis()));
}

const Sub kIsoSubs[] = {
    {"init", 4, isoInit},   {"addroi", 4, isoAddroi}, {"band", 3, statsBand}, {"dmean", 3, isoDmean},
    {"info", 3, isoInfo},   {"mean", 3, isoMean},     {"merge", 3, isoMerge}, {"sum", 3, isoSum},
};

// ------------------------------------------------------------ the types

int statsCommand(ClientData cd, Tcl_Interp *interp, int argc, const char **argv)
{
    // The usage list also names the framework's common subcommands.
    return dispatch(kStatsSubs, static_cast<RAMOBJ *>(cd), interp, argc, argv,
                    "[addroi band config cget class clone close count correlation covarance info init iteminfo "
                    "mean merge save stdev version]");
}

int eigenCommand(ClientData cd, Tcl_Interp *interp, int argc, const char **argv)
{
    return dispatch(kEigenSubs, static_cast<RAMOBJ *>(cd), interp, argc, argv,
                    "[accumpct band config cget class clone close count info pct save value vector version]");
}

int isoCommand(ClientData cd, Tcl_Interp *interp, int argc, const char **argv)
{
    return dispatch(kIsoSubs, static_cast<RAMOBJ *>(cd), interp, argc, argv,
                    "[addroi band config cget class clone close count dmean info init mean merge save sum version]");
}

int featureCount(RAMOBJ *obj)
{
    return Call::countOf(obj);
}

void *featureClone(void *data, int)
{
    // The copy holds the same bytes; the second argument is ignored.
    return copyFeatureBlock(static_cast<const std::uint8_t *>(data));
}

int featureSave(RAMOBJ *obj, const char *file, int)
{
    // With no block nothing is written and 0 is returned; 1 means the file was written.
    if (!obj->data)
        return 0;
    // Lent hands the pointer back to the object after the write.
    Lent f(obj);
    return f->write(file) ? 1 : 0;
}

void featureFree(void *data)
{
    gmemFree(data);
}

template <FeatureKind Kind>
void *featureLoad(const char *file, int *status)
{
    Feature f = Feature::read(file, Kind);
    // Status 0 means loaded and 1 refused; on refusal the kind's message follows read's own, and a
    // null block is returned.
    if (status)
        *status = f ? 0 : 1;
    if (!f)
        console::err(Kind == FeatureKind::Stats ? msg::kGetStats
                     : Kind == FeatureKind::Eigen ? msg::kGetEigen
                                                  : msg::kGetIso);
    return f.release();
}

RAMOBJ prototype(int type, Tcl_CmdProc *command, RamObjLoadProc *load)
{
    // Zero-initialised, so any field not set below stays null.
    RAMOBJ p{};
    p.type = type;
    p.count = featureCount;
    p.clone = featureClone;
    p.save = featureSave;
    p.load = load;
    p.free = featureFree;
    p.command = command;
    return p;
}

const RAMOBJ kStatsType = prototype(RAMOBJ_STATS, statsCommand, featureLoad<FeatureKind::Stats>);
const RAMOBJ kEigenType = prototype(RAMOBJ_EV, eigenCommand, featureLoad<FeatureKind::Eigen>);
const RAMOBJ kIsoType = prototype(RAMOBJ_ISO, isoCommand, featureLoad<FeatureKind::Iso>);

int createCommand(ClientData cd, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2)
        return tcl::error(interp, std::string(argv[0]) + " id options");
    // With the result reset, an empty result after a failure shows that objCreate left no message,
    // so a general one is set.
    Tcl_ResetResult(interp);
    int code = objCreate(interp, static_cast<const RAMOBJ *>(cd), argv[1], argc - 2, argv + 2, nullptr);
    if (code != TCL_OK && !*Tcl_GetStringResult(interp))
        return tcl::error(interp, msg::kCreateObject);
    return code;
}

}  // namespace

}  // namespace quib::analysis

namespace quib {

int registerFeatureObjects(Tcl_Interp *interp)
{
    using namespace analysis;
    // Each command's client data is its type's prototype; Tcl takes it without const, and
    // createCommand casts it back to const.
    Tcl_CreateCommand(interp, "stats.create", createCommand, const_cast<RAMOBJ *>(&kStatsType), nullptr);
    Tcl_CreateCommand(interp, "eigen.create", createCommand, const_cast<RAMOBJ *>(&kEigenType), nullptr);
    Tcl_CreateCommand(interp, "iso.create", createCommand, const_cast<RAMOBJ *>(&kIsoType), nullptr);
    return TCL_OK;
}

}  // namespace quib
