// Formats of this family that are not part of the build yet: their probes
// do not recognise anything and their writers fail.
#include "ramimg/formats/foreign.h"

namespace quib::ramimg {

int probeGif(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }
int probeJpeg(int, const std::string &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }

int probeEncodedGif(const std::vector<std::uint8_t> &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }
int probeEncodedJpeg(const std::vector<std::uint8_t> &, IMAGEDEF &, std::unique_ptr<FormatReader> &) { return 0; }

bool createGifFile(const IMAGEDEF &) { return false; }
bool createJpegFile(const IMAGEDEF &) { return false; }

}  // namespace quib::ramimg
