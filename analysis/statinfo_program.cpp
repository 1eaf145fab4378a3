// rimage statinfo: prints a feature file of any kind.
#include <cstring>

#include "analysis/feature.h"
#include "analysis/featureprint.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"

namespace quib::analysis {

// Reads the file named by -in whatever its kind, works out which information bits to show,
// optionally narrows the output to one named statistic, and prints it; every failure reports a
// message and returns Failed.
Outcome runStatinfo(const std::string &name, int argc, const char *const *argv)
{
    using namespace program;
    Options opt{"-in", "-stat", "-inv", "-info"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kStatFileMissing}}))
        return Failed;
    Feature f = Feature::read(opt.get("-in"), FeatureKind::None);
    if (!f) {
        console::err(msg::kGetFeatures);
        return Failed;
    }
    // Inversion is on only when -inv is exactly "Y": the comparison is case-sensitive, so "y"
    // leaves it off.
    const bool invert = opt.has("-inv") && std::strcmp(opt.get("-inv"), "Y") == 0;
    int bits = kInfoMean;
    if (opt.has("-info") && !parseInfoBits(opt.get("-info"), bits)) {
        console::err(msg::kUnknownInfo);
        return Failed;
    }
    // Inversion overrides any -info choice and shows every bit.
    if (invert)
        bits = kInfoAll;
    // -1 prints every item; -stat counts only for a statistics file and is ignored silently for
    // other kinds.
    int only = -1;
    if (opt.has("-stat") && f.kind() == FeatureKind::Stats) {
        only = f.findStat(opt.get("-stat"));
        if (only < 0) {
            console::err(format(msg::kCantFindStat, opt.get("-stat")) + "\n");
            return Failed;
        }
    }
    printFeature(f, bits, only, invert);
    return Succeeded;
}

}  // namespace quib::analysis
