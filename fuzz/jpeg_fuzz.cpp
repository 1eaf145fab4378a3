// Fuzz target of JPEG: the same bytes as a file and as encoded bytes.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::openFile(data, size);
    quib::fuzz::openEncoded(data, size);
    return 0;
}
