// rimage classify: supervised classification of a window of an image
// against the statistics of a statistics file, into one band of a class
// image whose palette is coloured after the class means.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "analysis/bandrows.h"
#include "analysis/classifier.h"
#include "analysis/classimage.h"
#include "analysis/feature.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/image.h"
#include "rimage/bands.h"

namespace quib::analysis {

namespace {

// The input bands: -ib when it starts with a digit, else the statistics
// file's bands.
bool inputBands(const char *ib, const Feature &stats, int nbands, std::vector<int> &bands)
{
    bands.clear();
    // When -ib starts with a digit it is parsed as a band selection: there may be no more pairs
    // than the input has bands, and each pair must keep its band number (p.in == p.out) below the
    // input's band count, so a selection that renumbers bands is reported as illegal.
    if (ib && *ib >= '0' && *ib <= '9') {
        std::vector<BandPair> pairs;
        bool ok = parseBandSelection(ib, pairs) && int(pairs.size()) <= nbands;
        for (const BandPair &p : pairs) {
            ok = ok && p.in == p.out && p.in < nbands;
            bands.push_back(p.in);
        }
        if (!ok) {
            console::err(msg::kIllegalBand);
            return false;
        }
        // Duplicates are found by comparing the size of a set of the bands with the list: a
        // selection of bands 0, 2, 0 gives a set of two against a list of three.
        if (std::set<int>(bands.begin(), bands.end()).size() != bands.size()) {
            console::err(msg::kDuplicatedBand);
            return false;
        }
        return true;
    }
    // Without a numeric -ib, every band of the statistics file is used in its order, and each must
    // exist in the input.
    bands = stats.bands();
    for (int b : bands)
        if (b >= nbands) {
            console::err(msg::kIllegalBand);
            return false;
        }
    return true;
}

}  // namespace

// Options are checked in a fixed order before any output exists, then the output is opened and its
// band and window are checked; each failure prints its message and returns Failed, and a
// ClassImage this run created is removed when it goes out of scope.
Outcome runClassify(const std::string &name, int argc, const char *const *argv)
{
    using namespace program;
    Options opt{"-in", "-out", "-stat", "-ib", "-ob", "-o",  "-norm",  "-tshd",
                "-ir", "-ic",  "-or",   "-oc", "-r",  "-c", "-imgid"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kInputImageMissing},
                              {"-out", msg::kOutputImageMissing},
                              {"-stat", msg::kStatMissing}}))
        return Failed;
    // A new class image defaults to the DIB layout.
    const int imgid = opt.integer("-imgid", IMG_DIB);
    if (!classImgidAccepted(imgid)) {
        console::err(msg::kInvalidImgid);
        return Failed;
    }
    Rule rule = Rule::Euclidean;
    if (opt.has("-o") && !parseRule(opt.get("-o"), rule)) {
        console::err(format(msg::kUnknownRule, opt.get("-o")));
        return Failed;
    }
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kOpenNoDot, opt.get("-in")));
        return Failed;
    }
    Feature stats = Feature::read(opt.get("-stat"), FeatureKind::Stats);
    if (!stats) {
        console::err(format(msg::kOpenStat, opt.get("-stat")));
        return Failed;
    }
    std::vector<int> bands;
    if (!inputBands(opt.get("-ib"), stats, in->def.nbands, bands))
        return Failed;
    // positions holds each chosen band's index within the statistics file's band list: with file
    // bands {0, 2, 5} and band 5 chosen, the position is 2; the message shows the band one-based.
    std::vector<int> positions;
    const std::vector<int> statBands = stats.bands();
    for (int b : bands) {
        auto at = std::find(statBands.begin(), statBands.end(), b);
        if (at == statBands.end()) {
            console::err(format(msg::kBandNotInFeatures, b + 1));
            return Failed;
        }
        positions.push_back(int(at - statBands.begin()));
    }
    Classifier classifier;
    // The threshold defaults to 10.0; a failing setUp returns without a message here.
    if (!classifier.setUp(stats, positions, rule, opt.real("-tshd", 10.0)))
        return Failed;

    const IMAGEDEF &d = in->def;
    const int ir = opt.integer("-ir", 0), ic = opt.integer("-ic", 0);
    if (ir < 0 || ir >= d.rows) {
        console::err(msg::kInputStartRow);
        return Failed;
    }
    if (ic < 0 || ic >= d.columns) {
        console::err(msg::kInputStartColumn);
        return Failed;
    }
    if (classifier.classes() > 65535) {
        console::err(format(msg::kTooManyClasses, classifier.classes() + 1));
        return Failed;
    }
    // Means are laid out class by class, band b of class k at k * bands + b, the indexing
    // meanPalette expects.
    std::vector<float> means;
    for (int k = 0; k < classifier.classes(); k++)
        for (int b = 0; b < classifier.bands(); b++)
            means.push_back(classifier.mean(k, b));
    unsigned char palette[256][3];
    meanPalette(means, classifier.bands(), in.get(), bands, palette);
    ClassImage out;
    // Byte samples hold up to 255 classes; more classes get unsigned short samples.
    const int pixel = classifier.classes() <= 255 ? PIXEL_BYTE : PIXEL_USHORT;
    if (!out.open(opt.get("-out"), d, imgid, pixel, palette, msg::kOpenNoDot))
        return Failed;
    const IMAGEDEF &od = out->def;
    // -ob is one-based, so the default 1 is band index 0.
    const int ob = opt.integer("-ob", 1) - 1;
    if (ob < 0 || ob >= od.nbands) {
        console::err(msg::kOutputBand);
        return Failed;
    }
    const int orow = opt.integer("-or", 0), ocol = opt.integer("-oc", 0);
    if (orow < 0 || orow >= od.rows) {
        console::err(msg::kOutputStartRow);
        return Failed;
    }
    if (ocol < 0 || ocol >= od.columns) {
        console::err(msg::kOutputStartColumn);
        return Failed;
    }
    // An existing output whose sample type cannot hold the class count is refused: a 4-bit image
    // holds at most 15, so 16 classes fail.
    if (largestClassValue(od.pixel) < classifier.classes()) {
        console::err(format(msg::kTooManyClasses, classifier.classes() + 1));
        return Failed;
    }
    // The window is the smallest of the request and what is left of each image: input rows 100, ir
    // 90, output rows 50, orow 45 give min(100, 10, 5) = 5.
    const int rows = std::min({opt.integer("-r", d.rows), d.rows - ir, od.rows - orow});
    const int columns = std::min({opt.integer("-c", d.columns), d.columns - ic, od.columns - ocol});

    // A negative -c leaves columns below zero, so the row buffer is made at least empty.
    BandRows data(in.get(), bands, ic, std::max(columns, 0));
    // The Bayes rule needs the class priors over the whole window, so a first pass counts them
    // before any pixel is classified.
    if (rule == Rule::Bayes) {
        MeterSteps meter("calcPrior");
        for (int r = 0; r < rows; r++) {
            // Stopping returns Failed, and the ClassImage then discards an output this run
            // created.
            if (aborted(name)) {
                meterReset();
                return Failed;
            }
            data.load(ir + r);
            classifier.countPriors(data.data(), data.stride(), columns);
            meter.line(r, rows);
        }
        classifier.setPriors();
    }
    // Both buffers are kChunk entries longer than the row stride.
    std::vector<std::uint16_t> classes(data.stride() + kChunk);
    std::vector<float> values(data.stride() + kChunk);
    MeterSteps meter("classify");
    for (int r = 0; r < rows; r++) {
        if (aborted(name)) {
            meterReset();
            return Failed;
        }
        data.load(ir + r);
        classifier.classify(data.data(), data.stride(), columns, classes.data());
        // Class numbers become floats because rows are stored through storeFloatSpan.
        std::copy(classes.begin(), classes.begin() + std::max(columns, 0), values.begin());
        ramimg::storeFloatSpan(out.get(), orow + r, ocol, columns, ob, values.data());
        meter.line(r, rows);
    }
    meter.done();
    // A created image got the palette when it was made; an existing one is given it now.
    if (!out.created())
        out.applyPalette(palette);
    // The flush result of keep decides the outcome.
    const bool saved = out.keep();
    meterReset();
    return saved ? Succeeded : Failed;
}

}  // namespace quib::analysis
