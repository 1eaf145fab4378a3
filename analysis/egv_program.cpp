// rimage egv: the eigenvectors of one statistic of a statistics file,
// written as an eigen file.
#include <cstdlib>
#include <cstring>

#include "analysis/eigen.h"
#include "analysis/feature.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"

namespace quib::analysis {

Outcome runEgv(const std::string &name, int argc, const char *const *argv)
{
    using namespace program;
    Options opt{"-in", "-out", "-stat", "-id", "-negvs", "-o", "-iter", "-err"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kInputStatMissing}, {"-out", msg::kOutputEigenMissing}}))
        return Failed;
    const std::string file = opt.get("-in");
    Feature stats = Feature::read(file, FeatureKind::Stats);
    if (!stats) {
        console::err(format(msg::kFailGetFeature, file.c_str()));
        return Failed;
    }
    // The statistic is chosen by -id, else by the -stat name, else it is item 0, which must exist.
    int k = 0;
    if (opt.has("-id")) {
        k = opt.integer("-id", 0);
        if (k < 0 || k >= stats.itemCount()) {
            console::err(format(msg::kInvalidStatId, opt.get("-id")));
            return Failed;
        }
    } else if (opt.has("-stat")) {
        k = stats.findStat(opt.get("-stat"));
        if (k < 0) {
            console::err(format(msg::kCouldntFindStat, opt.get("-stat")));
            return Failed;
        }
    } else if (stats.itemCount() == 0) {
        console::err(format(msg::kInvalidStatId, "0"));
        return Failed;
    }
    EigenRequest request;
    request.item = k;
    // By default every band gets an eigenvector; -negvs is capped at the band count, so 10 with 6
    // bands gives 6, and below 1 is refused.
    request.count = stats.bandCount();
    if (opt.has("-negvs")) {
        request.count = std::min(opt.integer("-negvs", 0), stats.bandCount());
        if (request.count < 1) {
            console::err(format(msg::kInvalidEigenCount, opt.get("-negvs")));
            return Failed;
        }
    }
    // Only NORM or NONNORM, matched case-sensitively, are accepted; NONNORM is the default.
    const char *option = opt.has("-o") ? opt.get("-o") : "NONNORM";
    if (std::strcmp(option, "NORM") == 0) {
        request.normalise = true;
    } else if (std::strcmp(option, "NONNORM") != 0) {
        console::err(format(msg::kUndefinedOption, option));
        return Failed;
    }
    // At least one iteration is always run.
    request.iterations = std::max(opt.integer("-iter", 512), 1);
    request.tolerance = float(opt.real("-err", 1e-10));
    StatItem item = stats.stat(k);
    // A statistic with no pixels is refused before the analysis starts.
    if (item.nPixels() <= 0) {
        console::err(format(msg::kEmptyStat, k, item.name().c_str()));
        return Failed;
    }
    // The source text names the file, the statistic and its index.
    request.source = file + " " + item.name() + " " + std::to_string(k);
    Feature eigen = eigenAnalysis(stats, request);
    if (!eigen)
        return Failed;
    // The result of writing the eigen file decides the outcome.
    return eigen.write(opt.get("-out")) ? Succeeded : Failed;
}

}  // namespace quib::analysis
