// The analysis programs of statistics, eigenvectors, classification and
// clustering, as rimage runs them.
#pragma once

#include <string>

#include "rimage/program.h"

namespace quib::analysis {

using program::Outcome;

Outcome runGstat(const std::string &name, int argc, const char *const *argv);
Outcome runEgv(const std::string &name, int argc, const char *const *argv);
Outcome runStatinfo(const std::string &name, int argc, const char *const *argv);
Outcome runClassify(const std::string &name, int argc, const char *const *argv);
Outcome runGisoc(const std::string &name, int argc, const char *const *argv);
Outcome runDist(const std::string &name, int argc, const char *const *argv);

}  // namespace quib::analysis
