// Shapefiles: the input is a main file, optionally followed by an index file
// (the first four bytes give the main file's length). Everything a shape
// object reports about its records is computed, and the set written again.
#include <cstring>

#include "harness.h"
#include "vector/shape.h"
#include "vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::initialise();
    using namespace quib::vector;
    std::uint32_t mainSize = 0;
    if (size >= 4) {
        std::memcpy(&mainSize, data, 4);
        data += 4;
        size -= 4;
    }
    if (mainSize > size)
        mainSize = std::uint32_t(size);
    const std::string shp = quib::fuzz::writeInput("f.shp", data, mainSize);
    quib::fuzz::writeInput("f.shx", data + mainSize, size - mainSize);
    ShapeSet::fileInfo(shp);
    std::string why, notes;
    std::unique_ptr<ShapeSet> set = ShapeSet::read(shp, why, notes);
    if (!set)
        return 0;
    set->info();
    for (int i = 0; i < set->count(); i++) {
        const ShapeRecord &r = set->record(i);
        recordArea(r);
        recordLength(r);
        recordCentroid(r, false);
        recordCentroid(r, true);
    }
    set->computeBox();
    set->write(quib::fuzz::scratchDir() + "/out.shp", false, why);
    return 0;
}
