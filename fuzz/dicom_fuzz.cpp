// Fuzz target of DICOM files: the element parser as the dicom command uses
// it (every value printed), then the image with every frame selected.
#include <fcntl.h>

#include "harness.h"
#include "ramimg/formats/dicom.h"

namespace {

void listElements(int fd)
{
    using namespace quib::ramimg::dicom;
    Parsed parsed;
    if (parseFile(fd, parsed) <= 0)
        return;
    for (const Element *e : sortedElements(parsed.elements.get()))
        (void)valueText(*e, parsed.bigEndian);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::openFile(data, size, [](RAMIMG *img) {
        listElements(img->fd);
        auto &reader = img->state->reader;
        if (reader)
            for (int v = reader->volumes() - 1; v >= 0 && v >= reader->volumes() - 3; v--)
                if (reader->selectVolume(img, v))
                    quib::ramimg::getLine(img, img->def.rows - 1, img->def.nbands - 1, true);
    });
    // Files the probe refuses are still listed by the command.
    quib::fuzz::withFile(data, size, listElements);
    return 0;
}
