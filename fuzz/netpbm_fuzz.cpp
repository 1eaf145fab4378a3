// Fuzz target of the text-headed formats: PPM/PGM headers and XBM text.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::openFile(data, size);
    return 0;
}
