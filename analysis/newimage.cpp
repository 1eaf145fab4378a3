// The kind of a new output image.
#include "analysis/newimage.h"

#include "analysis/messages.h"
#include "console/console.h"
#include "ramimg/imagedef.h"

namespace quib::analysis {

bool newImageKind(const program::Options &opt, const IMAGEDEF &in, int &imgid, int &pixel)
{
    // Start from the input's layout and sample type, so an option left out keeps it; these outputs
    // are already set even when false is returned.
    imgid = in.imgid;
    pixel = in.pixel;
    if (const char *w = opt.get("-imgid")) {
        auto v = ramimg::imgidFromName(w);
        // The ID must parse and be positive, while a pixel name only has to parse.
        if (!v || *v <= 0) {
            console::err(msg::kInvalidImageId);
            return false;
        }
        imgid = *v;
    }
    if (const char *w = opt.get("-pixel")) {
        auto v = ramimg::pixelFromName(w);
        if (!v) {
            console::err(msg::kInvalidPixelId);
            return false;
        }
        pixel = *v;
    }
    return true;
}

}  // namespace quib::analysis
