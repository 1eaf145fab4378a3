// Fuzz target of GIF: the same bytes as a file and as encoded bytes,
// read through the whole cache and through a cache of one line.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::openFile(data, size, quib::fuzz::readAroundSmallCache);
    quib::fuzz::openEncoded(data, size, quib::fuzz::readAroundSmallCache);
    return 0;
}
