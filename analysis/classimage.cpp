// Class images of the classification programs.
#include "analysis/classimage.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/messages.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"

namespace quib::analysis {

bool classImgidAccepted(int imgid)
{
    switch (imgid) {
    case IMG_BSQ:
    case IMG_BIL:
    case IMG_BIP:
    case IMG_DIB:
    case IMG_TIFF:
    case IMG_GEOTIFF:
    case IMG_BSQD:
    case IMG_BILD:
    case IMG_BIPD: return true;
    default: return false;
    }
}

// Any other sample type, the float types included, is given the 32-bit signed maximum.
long long largestClassValue(int pixel)
{
    switch (pixel) {
    case PIXEL_1BIT: return 1;
    case PIXEL_4BITS: return 15;
    case PIXEL_SBYTE: return 127;
    case PIXEL_BYTE: return 255;
    case PIXEL_SHORT: return 32767;
    case PIXEL_USHORT: return 65535;
    default: return 0x7fffffffLL;
    }
}

void meanPalette(const std::vector<float> &means, int nb, RAMIMG *in, const std::vector<int> &bands,
                 unsigned char (*palette)[3])
{
    // All 256 entries are cleared first, so entries from the class count on stay black.
    std::memset(palette, 0, 256 * 3);
    // With nb of zero there are no classes and the palette stays black.
    const int classes = nb > 0 ? int(means.size()) / nb : 0;
    const int shown = std::min(nb, 3);
    // Sample types ordered before PIXEL_FLOAT take the means as palette values directly.
    const bool direct = in->def.pixel < PIXEL_FLOAT;
    const std::vector<ramimg::BandStats> *st = direct ? nullptr : ramimg::bandStatistics(in, {});
    for (int k = 0; k < std::min(classes, 256); k++) {
        for (int s = 0; s < shown; s++) {
            double v = means[std::size_t(k) * std::size_t(nb) + std::size_t(s)];
            if (!direct) {
                double lo = 0, hi = 255;
                // The stretch runs from max(mean - 2.5 std, min) to min(mean + 2.5 std, max): mean
                // 1000, std 100, min 0, max 5000 give 750 to 1250, and a class mean of 1000 maps
                // to 127.5, rounded to 128.
                if (st && bands[std::size_t(s)] < int(st->size())) {
                    const ramimg::BandStats &b = (*st)[std::size_t(bands[std::size_t(s)])];
                    lo = std::max(b.mean - 2.5 * b.std, b.min);
                    hi = std::min(b.mean + 2.5 * b.std, b.max);
                }
                // An empty or inverted range becomes one unit wide, so the division has a positive
                // divisor.
                if (!(hi > lo))
                    hi = lo + 1;
                v = (v - lo) / (hi - lo) * 255.0;
            }
            // A NaN mean gives 0; everything else is rounded and clamped into a byte.
            v = std::isnan(v) ? 0 : std::clamp(std::round(v), 0.0, 255.0);
            palette[k][s] = static_cast<unsigned char>(v);
        }
        if (shown == 1)
            palette[k][1] = palette[k][2] = palette[k][0];
    }
}

bool ClassImage::open(const char *word, const IMAGEDEF &input, int imgid, int pixel,
                      const unsigned char (*palette)[3], const char *openMessage)
{
    discard();
    int status = 0;
    // An image that already opens under word is used as it is.
    img_ = program::openImage(word, &status);
    if (img_)
        return true;
    // A new image is made only when word is non-empty and names neither a tagged image nor an
    // existing file.
    if (!word || !*word || quib_getRAMImageByTag(word) || ramimg::fileExists(word)) {
        console::err(format(openMessage, word ? word : ""));
        return false;
    }
    IMAGEDEF d = program::outputDescription(input, word, imgid, pixel, input.rows, input.columns, 1);
    d.imgtype = IMGTYPE_CLASSIFICATION;
    d.nindices = 256;
    if (palette)
        std::memcpy(d.palette, palette, sizeof d.palette);
    else
        std::memset(d.palette, 0, sizeof d.palette);
    img_ = program::ImageHandle(quib_openRAMImageNew(&d, nullptr, 0, &status));
    if (!img_) {
        console::err(format(msg::kCreateOutput, word, quib_statusMessage(status)));
        return false;
    }
    // The file path is kept so discard can remove the file later.
    path_ = img_->def.file;
    created_ = true;
    return true;
}

void ClassImage::applyPalette(const unsigned char (*palette)[3])
{
    if (!img_ || img_->def.nindices <= 0)
        return;
    std::memcpy(img_->def.palette, palette, sizeof img_->def.palette);
    // The file gets the palette only while the image has an open descriptor.
    if (img_->fd >= 0)
        ramimg::writePaletteToFile(img_.get());
    quib_updateClient(img_.get(), -1, 1);
}

bool ClassImage::keep()
{
    // Success means either no image is held or the flush returned non-zero.
    bool ok = !img_ || quib_flushRAMImage(img_.get()) != 0;
    if (img_)
        quib_updateClient(img_.get(), -1, 1);
    img_.reset();
    created_ = false;
    return ok;
}

void ClassImage::discard()
{
    if (!img_)
        return;
    // The handle is released before the name lookup, so this object's own hold does not count as
    // someone else's.
    img_.reset();
    if (created_) {
        // Only when no one else holds it: an image still open elsewhere
        // keeps its file.
        if (!quib_getRAMImageByName(path_.c_str()))
            ::unlink(path_.c_str());
    }
    created_ = false;
}

}  // namespace quib::analysis
