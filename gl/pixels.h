// How many bytes the library reads or writes for an image argument, given
// the pixel-store state (alignment, row length, skipped rows and pixels).
#pragma once

namespace quib::gl {

struct PixelStore {
    long long alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
};

// Components per pixel of a format, 0 for an unknown one.
int formatComponents(unsigned format);
// Bits per component of a pixel type (1 for GL_BITMAP), 0 for an unknown one.
int typeBits(unsigned type);
// The GL type of the items that hold pixels of a type (bytes for GL_BITMAP).
int pixelItemType(unsigned type);

// Bytes of a width x height image: exact, what the library reads or writes
// (the last row up to its last pixel); padded, what a list given in place
// of the image holds (whole rows rounded up to the alignment, the skipped
// rows included). 0 for an empty image; -1 for an unknown format or type.
struct ImageSize {
    long long exact = 0, padded = 0;
};
ImageSize imageSize(const PixelStore &store, long long width, long long height, unsigned format, unsigned type);

}  // namespace quib::gl
