// The analysis programs that rimage runs, one file each under analysis/.
#pragma once

#include <string>

#include "rimage/program.h"

namespace quib::analysis {

using program::Outcome;

// Each runner shown takes the program's name, which it passes to aborted() between rows, and the
// argument words it parses as options, and returns Succeeded or Failed.
Outcome runGconv(const std::string &name, int argc, const char *const *argv);
Outcome runGdem(const std::string &name, int argc, const char *const *argv);
Outcome runGslope(const std::string &name, int argc, const char *const *argv);
Outcome runSmetric(const std::string &name, int argc, const char *const *argv);
Outcome runGstat(const std::string &name, int argc, const char *const *argv);
Outcome runEgv(const std::string &name, int argc, const char *const *argv);
Outcome runStatinfo(const std::string &name, int argc, const char *const *argv);
Outcome runClassify(const std::string &name, int argc, const char *const *argv);
Outcome runGisoc(const std::string &name, int argc, const char *const *argv);
Outcome runDist(const std::string &name, int argc, const char *const *argv);
Outcome runTrans(const std::string &name, int argc, const char *const *argv);
Outcome runSection(const std::string &name, int argc, const char *const *argv);
// Allocation failures become Failed with the kMalloc message; with no -op the parameter image's
// band count minus one sets the polynomial order.
Outcome runPcalc(const std::string &name, int argc, const char *const *argv);
// The table file is committed only after both passes over the rows and the write succeed.
Outcome runPtable(const std::string &name, int argc, const char *const *argv);
Outcome runGfftrans(const std::string &name, int argc, const char *const *argv);

}  // namespace quib::analysis
