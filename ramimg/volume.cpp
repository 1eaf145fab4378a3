// Volumes of multi-volume images (TIFF directories, GIF images, DICOM
// frames): how many there are, which one is shown and the move to another.
#include "ramimg/image.h"

namespace quib::ramimg {

namespace {

FormatReader *readerOf(const RAMIMG *img)
{
    return img && img->state ? img->state->reader.get() : nullptr;
}

}  // namespace

int volumeCount(const RAMIMG *img)
{
    FormatReader *r = readerOf(img);
    return r ? r->volumes() : 1;
}

int currentVolume(const RAMIMG *img)
{
    FormatReader *r = readerOf(img);
    return r ? r->currentVolume() + 1 : 1;
}

int selectVolume(RAMIMG *img, int volume)
{
    FormatReader *r = readerOf(img);
    if (volume < 1 || volume > volumeCount(img))
        return -1;
    if (r && volume - 1 != r->currentVolume()) {
        flush(img);
        if (!r->selectVolume(img, volume - 1))
            return -1;
        dropStatistics(img);
        dropCache(img);
    }
    return volume;
}

}  // namespace quib::ramimg
