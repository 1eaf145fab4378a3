// Fuzz target of the native layouts: IMAGEDEF, E73/E74 and ELAS headers.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::openFile(data, size);
    return 0;
}
