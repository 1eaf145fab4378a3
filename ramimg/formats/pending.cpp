// Formats of this family that are not part of the build yet: their probes
// do not recognise anything and their writers fail.
#include "ramimg/formats/foreign.h"

namespace quib::ramimg {

int probeDicom(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }
int probeDib(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }
int probeXbm(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }
int probeTiff(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }
int probePpm(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }

int writeDibHeader(int, bool, IMAGEDEF &) { return -1; }
int writeTiffHeader(int, bool, IMAGEDEF &) { return -1; }
int writePpmHeader(int, bool, IMAGEDEF &) { return -1; }

bool writeDibPalette(RAMIMG *) { return false; }
bool writeTiffPalette(RAMIMG *) { return false; }

bool createXbmFile(const IMAGEDEF &) { return false; }

}  // namespace quib::ramimg
