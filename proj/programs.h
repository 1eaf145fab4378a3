// The projection programs as commands: proj, cs2cs, geod and nad2nad read
// points from the files named in their words (standard input without
// files) and write the converted points to standard output, as their
// command-line namesakes do.
#pragma once

#include <string>

namespace quib::proj {

// argc/argv as the command got them; returns the exit status (0 success)
// with the reason of a failure in why.
using ProgramFunction = int (*)(int argc, const char **argv, std::string &why);

int runProj(int argc, const char **argv, std::string &why);
int runCs2cs(int argc, const char **argv, std::string &why);
int runGeod(int argc, const char **argv, std::string &why);
int runNad2nad(int argc, const char **argv, std::string &why);

}  // namespace quib::proj
