// The analysis programs that rimage runs through its program table: each
// takes its name and "-option value" words (see rimage/program.h).
#pragma once

#include <string>

#include "rimage/program.h"

namespace quib::analysis {

using program::Outcome;

Outcome runCalc(const std::string &name, int argc, const char *const *argv);
Outcome runCopy(const std::string &name, int argc, const char *const *argv);
Outcome runResample(const std::string &name, int argc, const char *const *argv);
Outcome runRform(const std::string &name, int argc, const char *const *argv);
Outcome runRotate(const std::string &name, int argc, const char *const *argv);
Outcome runGsfzoom(const std::string &name, int argc, const char *const *argv);

}  // namespace quib::analysis
