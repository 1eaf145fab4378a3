// The console editor of GCP lists that rimage geocalc runs: commands typed
// after the prompt "\nCML> " add, select, fit and save ground control points.
#pragma once

#include <functional>
#include <string>

#include "analysis/gcp.h"
#include "rimage/program.h"

namespace quib::analysis {

// Reads one line of input; false at the end of the input.
using LineReader = std::function<bool(std::string &)>;

// Edits list with commands read through read until "quit" or the end of
// the input; everything it shows goes to the console.
void editGcps(GcpList &list, const LineReader &read);

// rimage geocalc: the editor on an empty list, reading the console.
program::Outcome runGeocalc(const std::string &name, int argc, const char *const *argv);

}  // namespace quib::analysis
