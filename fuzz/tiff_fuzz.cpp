// Fuzz target of TIFF, BigTIFF and GeoTIFF files: directories, strips,
// tiles, PackBits, LZW and Deflate with the predictors, orientations,
// colour maps and every other directory as a volume.
#include "harness.h"
#include "ramimg/formats/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    quib::fuzz::initialise();
    int fd = ::memfd_create("quib-fuzz", 0);
    if (fd < 0)
        return 0;
    if (size && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return 0;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int status = 0;
    RAMIMG *img = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
    if (img && img->state->reader) {
        // Every directory once, then back to the first; a changed line is
        // written back into the file on the way.
        quib::ramimg::FormatReader *reader = img->state->reader.get();
        const int volumes = reader->volumes() < 8 ? reader->volumes() : 8;
        for (int v = volumes - 1; v >= 0; v--) {
            if (!reader->selectVolume(img, v))
                continue;
            if (std::uint8_t *line = quib::ramimg::getLine(img, 0, 0, true)) {
                line[0] ^= 0x5a;
                quib::ramimg::markDirty(img, 0, 0);
            }
            quib::ramimg::flush(img);
        }
    }
    quib::fuzz::exercise(img);
    ::close(fd);
    return 0;
}
