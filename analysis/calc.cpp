// rimage calc: one per-pixel band function over a whole image (ratios,
// normalised and differential ratios, stretches, de-vignetting, linear
// combinations, guarded band averages, normalisation), row by row.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/newimage.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"

namespace quib::analysis {

using namespace program;

namespace {

// Each value picks both the checks that Planner::run applies and the formula that Kernel::run
// applies to every row.
enum class Module { DRatio, Ratio, NRatio, Stretch, Dev, Linear, Avg, Norm };

// One row of the -f table: the word to match, the label shown by the progress meter, the module it
// selects and the message set that every failed check of that module prints.
struct ModuleEntry {
    const char *name;   // the -f word, compared ignoring case
    const char *meter;  // the meter label
    Module module;
    const msg::ModuleMessages *messages;
};

// findModule scans these entries in order and takes the first whose name matches. The meter label
// need not equal the -f word.
const ModuleEntry kModules[] = {
    {"dratio", "dratio", Module::DRatio, &msg::kDratioMessages},
    {"ratio", "radio", Module::Ratio, &msg::kRatioMessages},
    {"nratio", "nradio", Module::NRatio, &msg::kNratioMessages},
    {"stretch", "stretch", Module::Stretch, &msg::kStretchMessages},
    {"dev", "dev", Module::Dev, &msg::kDevMessages},
    {"linear", "linear", Module::Linear, &msg::kLinearMessages},
    {"avg", "pavg", Module::Avg, &msg::kAvgMessages},
    {"norm", "normalize", Module::Norm, &msg::kNormMessages},
};

// The upper limit on any band list. bandList sets tooMany when a list would pass it, while
// allBands just stops at this count.
constexpr std::size_t kMaxBands = 8192;
// A -par list longer than this fails before the module's own count check runs.
constexpr std::size_t kMaxParameters = 16384;
// What a zero denominator of the ratios becomes.
constexpr float kTiny = 1e-30f;

// A comma list of 1-based bands, each a number or a range "a-b". An item
// that is not a number reads as band 0, which no image has.
struct BandList {
    // Band numbers are still 1-based here, in the order the items were written.
    std::vector<int> bands;
    // Set when any item did not parse; that item then adds band 0.
    bool malformed = false;
    // Set when the next item would push the list past kMaxBands; the list is returned cut short at
    // that item.
    bool tooMany = false;
};

// Accepts only a whole decimal number from 0 to 1e9. An empty string, trailing text or a negative
// value answers false and leaves v unchanged.
bool readInt(const std::string &s, int &v)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    // The *end test rejects text such as "12x". The upper bound keeps the value inside int.
    if (*end || n < 0 || n > 1000000000L)
        return false;
    v = int(n);
    return true;
}

// Splits at commas and expands each item. Ranges may run downwards, so "2,6-4" gives 2, 6, 5, 4.
// Empty text is one malformed item, so the result is band 0.
BandList bandList(const char *text)
{
    BandList out;
    std::string_view s(text);
    while (true) {
        auto comma = s.find(',');
        std::string item(s.substr(0, comma));
        // The dash search starts at index 1, so a leading '-' stays with the number. For "-3"
        // readInt then sees a negative value and fails, instead of the item being read as a range
        // with an empty start.
        auto dash = item.find('-', 1);
        int first = 0, last = 0;
        // For a single number the comma operator copies first into last and keeps the result true.
        bool ok = dash == std::string::npos ? readInt(item, first) && (last = first, true)
                                            : readInt(item.substr(0, dash), first) && readInt(item.substr(dash + 1), last);
        if (!ok) {
            out.malformed = true;
            // A bad item still adds exactly one entry, band 0. Only callers that test malformed
            // reject it at once; the others catch it in inRange.
            first = last = 0;
        }
        // The inclusive length of the range in either direction: "3-5" and "5-3" both give 3.
        std::size_t n = std::size_t(first <= last ? last - first : first - last) + 1;
        // Written as a subtraction so that a range near 1e9 cannot overflow the sum. Bands added
        // before this item stay in the list.
        if (n > kMaxBands - out.bands.size()) {
            out.tooMany = true;
            return out;
        }
        for (std::size_t k = 0; k < n; k++)
            out.bands.push_back(first <= last ? first + int(k) : first - int(k));
        if (comma == std::string_view::npos)
            return out;
        s.remove_prefix(comma + 1);
    }
}

// Band numbers are checked 1-based against count; an empty list passes.
bool inRange(const std::vector<int> &bands, int count)
{
    return std::all_of(bands.begin(), bands.end(), [count](int b) { return b >= 1 && b <= count; });
}

// Bands 1 to count, capped at kMaxBands; a count of 0 gives an empty list.
std::vector<int> allBands(int count)
{
    std::vector<int> v;
    for (int b = 1; b <= count && v.size() < kMaxBands; b++)
        v.push_back(b);
    return v;
}

// The bands and parameters a module runs with, once checked.
struct Plan {
    Module module = Module::Ratio;
    // Planner fills these 1-based; calc turns them zero-based with toZeroBased before any row is
    // read.
    std::vector<int> in, out, divisor;  // zero-based
    // The parameters in module order: the defaults, overwritten from the front by -par.
    std::vector<float> par;
};

// The input and output band counts bound every band list. Dev takes its default optical centre
// from rows and columns.
struct Limits {
    int inBands, outBands, rows, columns;
};

// Works out one module's bands and parameters from the options. Stages run inputs, then outputs,
// then parameters, and && stops at the first failure, so only that stage's message is printed.
class Planner {
public:
    Planner(const ModuleEntry &m, const Options &opt, const Limits &lim) : m_(m), opt_(opt), lim_(lim) {}

    bool run(Plan &p)
    {
        p.module = m_.module;
        switch (m_.module) {
        // Ratio takes two inputs and 2 or 4 parameters. With only two, the offsets p2 and p3 keep
        // their default 0.
        case Module::Ratio: return fixed(p, 2, {1, 0, 0, 0}, [](std::size_t n) { return n == 2 || n == 4; });
        // NRatio takes two inputs and up to five parameters. The defaults {0,0,1,1,0} give the
        // plain (x1 - x2) / (x1 + x2).
        case Module::NRatio: return fixed(p, 2, {0, 0, 1, 1, 0}, [](std::size_t n) { return n <= 5; });
        // DRatio takes four inputs and exactly two parameters, the gain and the offset.
        case Module::DRatio: return fixed(p, 4, {1, 0}, [](std::size_t n) { return n == 2; });
        case Module::Stretch:
        case Module::Dev: return perBand(p);
        case Module::Linear:
        case Module::Avg: return toOne(p);
        case Module::Norm: return norm(p);
        }
        // Reached only for a Module value outside the listed cases.
        return false;
    }

private:
    bool fail(const char *text)
    {
        console::err(text);
        return false;
    }

    // The parameters given overwrite the defaults in order.
    template <class CountOk>
    bool parameters(Plan &p, const std::vector<float> &defaults, CountOk countOk)
    {
        // The defaults are copied first, so a short -par list changes only its leading entries.
        p.par = defaults;
        const char *text = opt_.get("-par");
        if (!text)
            return true;
        std::vector<std::string> items = opt_.list("-par");
        if (items.size() > kMaxParameters || !countOk(items.size()))
            return fail(m_.messages->parameters);
        if (p.par.size() < items.size())
            p.par.resize(items.size());
        // atof reads an item that is not a number as 0, without error. With Ratio, "-par 2,10"
        // sets gain 2 and offset 10 and keeps p2 = p3 = 0.
        for (std::size_t i = 0; i < items.size(); i++)
            p.par[i] = float(std::atof(items[i].c_str()));
        return true;
    }

    // Input bands from -b (all bands by default); tooMany fails with the
    // count message.
    bool inputs(Plan &p, const std::vector<int> &defaults, std::size_t exact)
    {
        // An exact count of 0 allows any number of bands.
        std::vector<int> in = defaults;
        if (const char *text = opt_.get("-b")) {
            BandList l = bandList(text);
            // A malformed item passes this test as band 0 and fails the range check below, which
            // prints the range message.
            if (l.tooMany || (exact && l.bands.size() != exact))
                return fail(m_.messages->inputCount);
            in = l.bands;
        }
        if (!inRange(in, lim_.inBands))
            return fail(m_.messages->inputRange);
        p.in = in;
        return true;
    }

    // One output band (band 1 by default).
    bool oneOutput(Plan &p)
    {
        // Any -ob list other than exactly one band inside the output image fails with the output
        // message.
        std::vector<int> out = {1};
        if (const char *text = opt_.get("-ob"))
            out = bandList(text).bands;
        if (out.size() != 1 || !inRange(out, lim_.outBands))
            return fail(m_.messages->output);
        p.out = out;
        return true;
    }

    // As many output bands as inputs (the same numbers by default).
    bool matchingOutputs(Plan &p)
    {
        // By default each output band has the same number as its input, so "-b 2,5" writes bands 2
        // and 5 of the output.
        std::vector<int> out = p.in;
        if (const char *text = opt_.get("-ob")) {
            BandList l = bandList(text);
            // Only Norm refuses a malformed list here. For the others a bad item becomes band 0
            // and is reported by the range check.
            if (l.tooMany || (m_.module == Module::Norm && l.malformed))
                return fail(m_.messages->output);
            out = l.bands;
        }
        // There must be one output per input, so "-b 1-3" needs three -ob bands.
        if (out.size() != p.in.size())
            return fail(m_.messages->output);
        if (!inRange(out, lim_.outBands))
            return fail(m_.messages->outputRange);
        p.out = out;
        return true;
    }

    template <class CountOk>
    bool fixed(Plan &p, std::size_t count, const std::vector<float> &defaults, CountOk countOk)
    {
        // The default inputs are bands 1 to count; DRatio reads 1, 2, 3 and 4.
        std::vector<int> def;
        for (std::size_t b = 1; b <= count; b++)
            def.push_back(int(b));
        return inputs(p, def, count) && oneOutput(p) && parameters(p, defaults, countOk);
    }

    // Stretch and Dev map each input band to its own output band.
    bool perBand(Plan &p)
    {
        if (!inputs(p, allBands(lim_.inBands), 0) || !matchingOutputs(p))
            return false;
        // The defaults are one pair per band, gain 1 and offset 0, which leaves each band
        // unchanged. The count must be even and at most 2n. With three bands, "-par 2,10" changes
        // only the first band.
        if (m_.module == Module::Stretch) {
            const std::size_t n = p.in.size();
            std::vector<float> def;
            for (std::size_t b = 0; b < n; b++)
                def.insert(def.end(), {1.0f, 0.0f});
            return parameters(p, def, [n](std::size_t k) { return k % 2 == 0 && k <= 2 * n; });
        }
        // Defaults in order: e/2 = 2 (so cos^4), largest gain 1.5, focal length 50, dark level 8,
        // pixel 0.0068 by 0.0068, and the centre of the image.
        return parameters(p,
                          {2.0f, 1.5f, 50.0f, 8.0f, 0.0068f, 0.0068f, float(lim_.columns) / 2.0f,
                           float(lim_.rows) / 2.0f},
                          [](std::size_t k) { return k <= 8; });
    }

    // Linear and Avg combine all their inputs into one output band.
    bool toOne(Plan &p)
    {
        if (!inputs(p, allBands(lim_.inBands), 0) || !oneOutput(p))
            return false;
        const std::size_t n = p.in.size();
        // Avg takes at most one parameter, the guard threshold. Its default FLT_MAX lets nearly
        // every pixel through.
        if (m_.module == Module::Avg)
            return parameters(p, {FLT_MAX}, [](std::size_t k) { return k <= 1; });
        // Linear's default weight is 1/n per band plus a constant of 0, so it outputs the mean;
        // four bands give 0.25 each. A -par list must give all n weights and then the constant.
        // The n test avoids dividing by zero for an empty list.
        std::vector<float> def(n, n ? 1.0f / float(n) : 0.0f);
        def.push_back(0.0f);
        return parameters(p, def, [n](std::size_t k) { return k == n + 1; });
    }

    // Unlike inputs(), this also rejects a malformed -b list, and it has no fixed count.
    bool norm(Plan &p)
    {
        std::vector<int> in = allBands(lim_.inBands);
        if (const char *text = opt_.get("-b")) {
            BandList l = bandList(text);
            if (l.tooMany || l.malformed)
                return fail(m_.messages->inputCount);
            in = l.bands;
        }
        if (!inRange(in, lim_.inBands))
            return fail(m_.messages->inputRange);
        p.in = in;
        if (!matchingOutputs(p))
            return false;
        // By default each pixel is divided by the mean of the input bands themselves.
        p.divisor = p.in;
        // For Norm, -par is a band list naming the divisor bands, not numbers.
        if (const char *text = opt_.get("-par")) {
            BandList l = bandList(text);
            if (l.tooMany || l.malformed)
                return fail(m_.messages->parameters);
            if (!inRange(l.bands, lim_.inBands))
                return fail(msg::kNormDivisorRange);
            p.divisor = l.bands;
        }
        return true;
    }

    // Held by reference: the Planner is a temporary inside calc and lives no longer than the entry
    // and options it refers to.
    const ModuleEntry &m_;
    const Options &opt_;
    Limits lim_;
};

// Turns the 1-based numbers the user gives into the indices the image calls take.
void toZeroBased(std::vector<int> &v)
{
    for (int &b : v)
        b--;
}

// One row of a module: in[k] are the columns of the k-th input band,
// out[m] those of the m-th output band, div[k] the divisor bands of norm.
class Kernel {
public:
    // acc_ and flag_ are per-column scratch, sized once and reused for every row. p_ refers to
    // calc's plan, which outlives the kernel.
    Kernel(const Plan &p, int columns) : p_(p), n_(std::size_t(columns)), acc_(n_), flag_(n_) {}

    // The pointer lists follow the order of p_.in, p_.out and p_.divisor, each pointing at columns
    // floats. y is used only by Dev.
    void run(int y, const std::vector<float *> &in, const std::vector<float *> &out, const std::vector<float *> &div)
    {
        const float *par = p_.par.data();
        const std::size_t n = n_;
        switch (p_.module) {
        // o = (x1 - p2) / (x2 - p3) * p0 + p1. With the defaults, x1 = 6 and x2 = 3 give 2.
        case Module::Ratio: {
            const float *x1 = in[0], *x2 = in[1];
            float *o = out[0];
            const float p0 = par[0], p1 = par[1], p2 = par[2], p3 = par[3];
            for (std::size_t i = 0; i < n; i++) {
                float d = x2[i] - p3;
                // Only an exact zero is replaced by kTiny; a very small denominator that is not
                // zero still divides as it is.
                d = d == 0.0f ? kTiny : d;
                o[i] = (x1[i] - p2) / d * p0 + p1;
            }
            break;
        }
        // o = (a - b) / (a + b) * p3 + p4. With the defaults, x1 = 30 and x2 = 10 give 20 / 40 =
        // 0.5.
        case Module::NRatio: {
            const float *x1 = in[0], *x2 = in[1];
            float *o = out[0];
            const float p0 = par[0], p1 = par[1], p2 = par[2], p3 = par[3], p4 = par[4];
            for (std::size_t i = 0; i < n; i++) {
                float a = x1[i] - p0, b = (x2[i] - p1) * p2;
                float s = a + b;
                s = s == 0.0f ? kTiny : s;
                o[i] = (a - b) / s * p3 + p4;
            }
            break;
        }
        // o = (x1 - x2) / (x3 - x4) * p0 + p1. Inputs 10, 4, 5 and 2 give 6 / 3 = 2.
        case Module::DRatio: {
            const float *x1 = in[0], *x2 = in[1], *x3 = in[2], *x4 = in[3];
            float *o = out[0];
            const float p0 = par[0], p1 = par[1];
            for (std::size_t i = 0; i < n; i++) {
                float d = x3[i] - x4[i];
                d = d == 0.0f ? kTiny : d;
                o[i] = (x1[i] - x2[i]) / d * p0 + p1;
            }
            break;
        }
        // Parameters come in pairs, gain then offset, per band. Gain 2 and offset 10 turn x = 15
        // into 10.
        case Module::Stretch:
            for (std::size_t b = 0; b < in.size(); b++) {
                const float gain = par[2 * b], offset = par[2 * b + 1];
                const float *x = in[b];
                float *o = out[b];
                for (std::size_t i = 0; i < n; i++)
                    o[i] = (x[i] - offset) * gain;
            }
            break;
        case Module::Dev:
            devignette(y, in, out);
            break;
        // Adds up w_b * x_b and then the constant par[n]. Weights 0.5 and 0.5 with x = 4 and 8
        // give 6.
        case Module::Linear: {
            std::fill(acc_.begin(), acc_.end(), 0.0f);
            for (std::size_t b = 0; b < in.size(); b++) {
                const float w = par[b];
                const float *x = in[b];
                for (std::size_t i = 0; i < n; i++)
                    acc_[i] += w * x[i];
            }
            const float c = par[in.size()];
            float *o = out[0];
            for (std::size_t i = 0; i < n; i++)
                o[i] = c + acc_[i];
            break;
        }
        // flag_ stays 1 only while every input is below t. Such pixels get the mean, the rest get
        // t: with t = 100, inputs 40 and 60 give 50, while 40 and 120 give 100.
        case Module::Avg: {
            const float t = par[0];
            std::fill(acc_.begin(), acc_.end(), 0.0f);
            std::fill(flag_.begin(), flag_.end(), 1);
            for (const float *x : in)
                for (std::size_t i = 0; i < n; i++) {
                    acc_[i] += x[i];
                    flag_[i] &= x[i] < t ? 1 : 0;
                }
            const float count = float(in.size());
            float *o = out[0];
            for (std::size_t i = 0; i < n; i++)
                o[i] = flag_[i] ? acc_[i] / count : t;
            break;
        }
        // Divides each input by the mean of the divisor bands at the same pixel. Divisors 2 and 6
        // give a mean of 4, so x = 8 becomes 2.
        case Module::Norm: {
            std::fill(acc_.begin(), acc_.end(), 0.0f);
            for (const float *x : div)
                for (std::size_t i = 0; i < n; i++)
                    acc_[i] += x[i];
            const float count = float(div.size());
            for (std::size_t i = 0; i < n; i++)
                acc_[i] /= count;
            for (std::size_t b = 0; b < in.size(); b++) {
                const float *x = in[b];
                float *o = out[b];
                for (std::size_t i = 0; i < n; i++)
                    o[i] = x[i] / acc_[i];
            }
            break;
        }
        }
    }

private:
    // De-vignetting: the light a lens brings to a pixel falls with the
    // angle theta between its ray and the optical axis as cos(theta)^e.
    // Parameters: e / 2, the largest gain applied, the focal length (mm),
    // the dark level left alone, the pixel width and height (mm), the
    // optical centre (column, row). Each band becomes
    // (x - dark) * min(1 / cos(theta)^e, largest gain) + dark.
    void devignette(int y, const std::vector<float *> &in, const std::vector<float *> &out)
    {
        const float *par = p_.par.data();
        // e is twice the first parameter, so the default 2 gives cos^4.
        const double e = 2.0 * par[0], maxGain = par[1], focal = par[2], pw = par[4], ph = par[5];
        const double cx = par[6], cy = par[7];
        const float dark = par[3];
        // The row offset depends only on y, so it is worked out once per row.
        const double dy = (y - cy) * ph;
        for (std::size_t i = 0; i < n_; i++) {
            const double dx = (double(i) - cx) * pw;
            // With focal 50 and pixel width 0.0068, a pixel 1000 columns from the centre on its
            // row has dx = 6.8. That gives cos about 0.991 and a gain near 1.037.
            const double cosTheta = focal / std::sqrt(focal * focal + dx * dx + dy * dy);
            // At the centre cos is 1 and the gain is 1. min keeps the gain at or below maxGain.
            // The gain per column is stored in acc_ and shared by all bands.
            acc_[i] = float(std::min(std::pow(cosTheta, -e), maxGain));
        }
        for (std::size_t b = 0; b < in.size(); b++) {
            const float *x = in[b];
            float *o = out[b];
            for (std::size_t i = 0; i < n_; i++)
                o[i] = (x[i] - dark) * acc_[i] + dark;
        }
    }

    const Plan &p_;
    std::size_t n_;
    std::vector<float> acc_;
    std::vector<unsigned char> flag_;
};

// Rows of several bands in one block.
struct RowSet {
    // All bands in one block, band b starting at b * columns.
    std::vector<float> data;
    // Pointers into data, which is never resized afterwards, so they stay valid. A set of zero
    // bands, such as the divisors of a module other than Norm, has none.
    std::vector<float *> rows;
    RowSet(std::size_t bands, std::size_t columns) : data(bands * columns)
    {
        for (std::size_t b = 0; b < bands; b++)
            rows.push_back(data.data() + b * columns);
    }
};

// Answers the first table entry whose name equalsNoCase matches, or null.
const ModuleEntry *findModule(const char *word)
{
    for (const ModuleEntry &m : kModules)
        if (equalsNoCase(word, m.name))
            return &m;
    return nullptr;
}

// Order: options, the input image, the output opened or only described, the module, the plan, then
// creation of a new output, then the rows.
Outcome calc(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-out", "-imgid", "-pixel", "-nbands", "-f", "-b", "-ob", "-par"};
    // A nonzero result stands for the unknown options and ends the run.
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kCalcInputMissing}, {"-out", msg::kCalcOutputMissing},
                              {"-f", msg::kModuleMissing}}))
        return Failed;
    ImageHandle in = openReported(opt.get("-in"));
    if (!in)
        return Failed;
    const IMAGEDEF &id = in->def;
    // The output opens for update; a missing one is made only once the
    // module and its bands are known to be sound.
    OutputImage out;
    IMAGEDEF od{};
    // An existing output is opened for update. A new one is only described here, so a bad module
    // or band list leaves no new file behind.
    if (OutputImage::exists(opt.get("-out"))) {
        if (!out.open(opt.get("-out"))) {
            console::err(format(quib::msg::kOpenFailed, opt.get("-out")));
            return Failed;
        }
    } else {
        int imgid, pixel;
        if (!newImageKind(opt, id, imgid, pixel))
            return Failed;
        // The band count of a new output defaults to that of the input.
        od = outputDescription(id, opt.get("-out"), imgid, pixel, 0, 0, opt.integer("-nbands", id.nbands));
        if (od.nbands < 1) {
            console::err(format(msg::kCreate, opt.get("-out")));
            return Failed;
        }
    }
    const ModuleEntry *module = findModule(opt.get("-f"));
    if (!module) {
        console::err(msg::kUndefinedModule);
        return Failed;
    }
    Plan plan;
    // Output bands are checked against the open image, or against the description of the one still
    // to be made.
    const Limits limits{id.nbands, out ? out->def.nbands : od.nbands, id.rows, id.columns};
    if (!Planner(*module, opt, limits).run(plan))
        return Failed;
    // Converted only after planning, because every check above works in 1-based numbers.
    toZeroBased(plan.in);
    toZeroBased(plan.out);
    toZeroBased(plan.divisor);
    if (!out && !out.create(od)) {
        console::err(format(msg::kCreate, opt.get("-out")));
        return Failed;
    }

    const int columns = id.columns;
    // Only rows present in both images are written.
    const int rows = std::min(id.rows, out->def.rows);
    RowSet inRows(plan.in.size(), std::size_t(columns)), outRows(plan.out.size(), std::size_t(columns)),
        divRows(plan.divisor.size(), std::size_t(columns));
    Kernel kernel(plan, columns);
    MeterSteps meter(module->meter);
    for (int y = 0; y < rows; y++) {
        // Checked before each row; an abort returns at once, so the flush and keep below are
        // skipped.
        if (aborted(name))
            return Failed;
        for (std::size_t k = 0; k < plan.in.size(); k++)
            ramimg::readFloatSpan(in.get(), y, 0, columns, plan.in[k], inRows.rows[k], false);
        // Divisor bands are read into their own buffers even when they are also inputs.
        for (std::size_t k = 0; k < plan.divisor.size(); k++)
            ramimg::readFloatSpan(in.get(), y, 0, columns, plan.divisor[k], divRows.rows[k], false);
        // Every output row is complete before any band of it is stored.
        kernel.run(y, inRows.rows, outRows.rows, divRows.rows);
        for (std::size_t k = 0; k < plan.out.size(); k++)
            ramimg::storeFloatSpan(out.get(), y, 0, columns, plan.out[k], outRows.rows[k]);
        meter.line(y, rows);
    }
    meter.done();
    ramimg::flush(out.get());
    quib_updateClient(out.get(), -1, 2);
    out.keep();
    return Succeeded;
}

}  // namespace

// Runs calc under failOnAllocation with calc's out-of-memory message.
Outcome runCalc(const std::string &name, int argc, const char *const *argv)
{
    return failOnAllocation(msg::kCalcNoMemory, [&] { return calc(name, argc, argv); });
}

}  // namespace quib::analysis
