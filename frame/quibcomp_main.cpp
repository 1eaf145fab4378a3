// quibcomp: writes a Tcl script as a compressed script library.
//   quibcomp SCRIPT.tcl LIBRARY.lib
#include <cstdio>
#include <fstream>
#include <sstream>

#include "frame/scriptlib.h"

int main(int argc, char **argv)
{
    // Exits with 2 for wrong usage and 1 when the script cannot be read or the library cannot be
    // written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s script.tcl library.lib\n", argv[0]);
        return 2;
    }
    // Read in binary mode so the script's bytes pass unchanged to writeScriptLib.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    double ratio = 0;
    // Any status other than Ok counts as a failure.
    if (quib::frame::writeScriptLib(argv[2], text.str(), ratio) != quib::frame::ScriptLibStatus::Ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
