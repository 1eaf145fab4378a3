// rimage gisoc: unsupervised clustering of a window of an image into a
// class image and a cluster feature file.
#include <algorithm>
#include <cstring>
#include <set>

#include "analysis/classimage.h"
#include "analysis/gisoc.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/fileio.h"
#include "rimage/bands.h"

namespace quib::analysis {

namespace {

// Compares the -ini word exactly and case-sensitively with the four start words. Features is never
// picked here; it is set only when a feature file is read. When nothing matches, start is left
// unchanged and false is returned.
bool parseStart(const char *text, IsoStart &start)
{
    static const struct {
        const char *word;
        IsoStart start;
    } kStarts[] = {{"FIRST", IsoStart::First}, {"EQ", IsoStart::Equal}, {"POP", IsoStart::Popular},
                   {"SB", IsoStart::Binning}};
    for (const auto &s : kStarts)
        if (std::strcmp(text, s.word) == 0) {
            start = s.start;
            return true;
        }
    return false;
}

// "-s": band positions 1 ... nb separated by commas.
bool parseSortKeys(const program::Options &opt, int nb, std::vector<int> &keys)
{
    // Each "-s" entry is a 1-based band position and is stored 0-based, so "3,1" with three bands
    // gives keys {2, 0}. A text that atoi cannot read becomes 0 and fails the range test. The
    // first out-of-range or repeated entry stops the parse, possibly leaving earlier keys already
    // pushed.
    std::set<int> seen;
    for (const std::string &w : opt.list("-s")) {
        const int k = std::atoi(w.c_str());
        if (k < 1 || k > nb) {
            console::err(format(msg::kSortRange, nb));
            return false;
        }
        if (!seen.insert(k).second) {
            console::err(msg::kSortDuplicated);
            return false;
        }
        keys.push_back(k - 1);
    }
    return true;
}

}  // namespace

// Input options are checked before the output is opened, so a bad -in, -b or -f never creates an
// output file. The settings are then moved into Gisoc, which does the clustering.
Outcome runGisoc(const std::string &name, int argc, const char *const *argv)
{
    using namespace program;
    Options opt{"-in", "-out", "-b",  "-nc", "-d",  "-cv", "-nr", "-sk", "-pt", "-f",    "-s",
                "-ini", "-ir", "-ic", "-r",  "-c",  "-ob", "-or", "-oc", "-v",  "-imgid"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kGisocInputMissing}, {"-out", msg::kGisocOutputMissing}}))
        return Failed;
    const int imgid = opt.integer("-imgid", IMG_DIB);
    if (!classImgidAccepted(imgid)) {
        console::err(msg::kInvalidImgid);
        return Failed;
    }
    GisocSettings set;
    set.name = name;
    set.cv = opt.real("-cv", 0.05);
    // The negated form also rejects NaN, because every comparison with NaN is false.
    if (!(set.cv >= 0.0 && set.cv <= 1.0)) {
        console::err(msg::kIllegalConvergence);
        return Failed;
    }
    if (opt.has("-ini") && !parseStart(opt.get("-ini"), set.start)) {
        console::err(msg::kIllegalInitial);
        return Failed;
    }
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kOpenNoDot, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &d = in->def;
    // Only byte, 4-bit and 1-bit images with a colour table are clustered through the palette,
    // always on its three colour bands 0, 1 and 2, and -b is then ignored.
    set.palette = d.nindices > 0 && (d.pixel == PIXEL_BYTE || d.pixel == PIXEL_4BITS || d.pixel == PIXEL_1BIT);
    if (set.palette) {
        set.bands = {0, 1, 2};
    } else {
        std::vector<BandPair> pairs;
        if (!readBandSelection(opt.get("-b"), d.nbands, d.nbands, pairs))
            return Failed;
        for (const BandPair &p : pairs)
            set.bands.push_back(p.in);
    }
    set.featureFile = opt.has("-f") ? opt.get("-f") : "iso.ftr";
    // Only an existing file named with -f seeds the classes. Without -f, or when the file is
    // absent, featureFile is just the name written to.
    if (opt.has("-f") && ramimg::fileExists(set.featureFile)) {
        set.features = Feature::read(set.featureFile, FeatureKind::Iso);
        if (!set.features) {
            console::err(msg::kOpenIsoFeatures);
            return Failed;
        }
        std::vector<int> fileBands = set.features.bands();
        // With -b or a palette input, the file's bands must equal the selection exactly. Otherwise
        // they need only exist in the input and then replace the default selection; for example,
        // file bands {0, 2} on a 3-band image pass and bands 0 and 2 are clustered.
        bool consistent = opt.has("-b") || set.palette ? fileBands == set.bands
                                                       : std::all_of(fileBands.begin(), fileBands.end(),
                                                                     [&](int b) { return b < d.nbands; });
        if (!consistent) {
            console::err(msg::kInconsistentFeatures);
            return Failed;
        }
        set.bands = fileBands;
        set.start = IsoStart::Features;
    }
    // The class ceiling is -nc, else the file's class count when starting from features, else 128.
    set.ncMax = opt.has("-nc") ? opt.integer("-nc", 0)
                : set.start == IsoStart::Features ? set.features.itemCount()
                                                  : 128;
    if (set.ncMax < 1 || set.ncMax > 256) {
        // The raw -nc text is quoted, so an entry that parsed to 0 is shown as typed.
        const std::string given = opt.has("-nc") ? opt.get("-nc") : std::to_string(set.ncMax);
        console::err(format(msg::kIllegalClassCount, given.c_str()));
        return Failed;
    }
    set.dis = opt.real("-d", 0.0);
    // Negative pass counts and skip factors below 1 are clamped rather than rejected.
    set.nr = std::max(opt.integer("-nr", 10), 0);
    set.sk = std::max(opt.integer("-sk", 2), 1);
    set.verbose = opt.has("-v") && (opt.get("-v")[0] == 'y' || opt.get("-v")[0] == 'Y');
    if (opt.has("-pt")) {
        set.table = ramimg::ptable::read(opt.get("-pt"));
        if (!set.table) {
            console::err(msg::kGetPTable);
            return Failed;
        }
        if (std::vector<int>(set.table->bands.begin(), set.table->bands.end()) != set.bands) {
            console::err(msg::kTableBands);
            return Failed;
        }
    }
    // Equal and Popular starts need a pixel table; without -pt they quietly fall back to First.
    if ((set.start == IsoStart::Equal || set.start == IsoStart::Popular) && !set.table)
        set.start = IsoStart::First;
    // Sort positions are checked against the final band count, after a feature file may have
    // replaced the bands.
    if (!parseSortKeys(opt, int(set.bands.size()), set.sortKeys))
        return Failed;

    set.ir = opt.integer("-ir", 0);
    set.ic = opt.integer("-ic", 0);
    if (set.ir < 0 || set.ir >= d.rows) {
        console::err(msg::kStartInputRow);
        return Failed;
    }
    if (set.ic < 0 || set.ic >= d.columns) {
        console::err(msg::kStartInputColumn);
        return Failed;
    }
    ClassImage out;
    if (!out.open(opt.get("-out"), d, imgid, PIXEL_BYTE, nullptr, msg::kOpenNoDot))
        return Failed;
    // This refuses an output that resolves to the very image being read, which would be
    // overwritten while clustering.
    if (out.get() == in.get()) {
        console::err(msg::kIllegalOutput);
        return Failed;
    }
    const IMAGEDEF &od = out->def;
    set.ob = opt.integer("-ob", 1) - 1;
    if (set.ob < 0 || set.ob >= od.nbands) {
        console::err(msg::kGisocOutputBand);
        return Failed;
    }
    set.orow = opt.integer("-or", 0);
    set.ocol = opt.integer("-oc", 0);
    if (set.orow < 0 || set.orow >= od.rows) {
        console::err(msg::kStartOutputRow);
        return Failed;
    }
    if (set.ocol < 0 || set.ocol >= od.columns) {
        console::err(msg::kStartOutputColumn);
        return Failed;
    }
    // Classes 0 ... ncMax-1 must fit the output pixel, so ncMax 256 needs a largest value of at
    // least 255.
    if (largestClassValue(od.pixel) < set.ncMax - 1) {
        console::err(format(msg::kTooManyClasses, set.ncMax));
        return Failed;
    }
    // An existing output is reused with only a warning.
    if (!out.created())
        console::err(msg::kOverwritten);
    // The window is cut to what both images hold from their start positions. For example, an input
    // of 1000 rows from ir 100 and an output of 800 rows from orow 0 give min(-r, 900, 800).
    set.rows = std::min({opt.integer("-r", d.rows), d.rows - set.ir, od.rows - set.orow});
    set.columns = std::min({opt.integer("-c", d.columns), d.columns - set.ic, od.columns - set.ocol});
    set.out = out.get();
    set.source = d.file;
    // The bands are copied before set is moved away, because the palette is built from them after
    // the run.
    const std::vector<int> bands = set.bands;
    Gisoc clustering(in.get(), std::move(set));
    const bool ok = clustering.run();
    meterReset();
    if (!ok)
        return Failed;
    unsigned char palette[256][3];
    // The palette has one colour for each of the 256 byte class values and is derived from the
    // final class means over the clustered bands.
    meanPalette(clustering.means(), int(bands.size()), in.get(), bands, palette);
    out.applyPalette(palette);
    return out.keep() ? Succeeded : Failed;
}

}  // namespace quib::analysis
