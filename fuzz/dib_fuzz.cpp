// Fuzz target of Windows bitmaps: headers, palettes, bit fields, top-down
// rows; every line is read, and the palette written back to the file.
#include "harness.h"
#include "ramimg/formats/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::openFile(data, size, [](RAMIMG *img) { quib::ramimg::writePaletteToFile(img); });
    return 0;
}
