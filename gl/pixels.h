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

// Bytes spanned by a width x height image: the last row counts up to its
// last pixel only. 0 for an empty image; -1 for an unknown format or type.
long long imageBytes(const PixelStore &store, long long width, long long height, unsigned format, unsigned type);

// Bytes of the padded rows of a list given in place of an image: rows of
// (pixels per row rounded up to the alignment), the skipped rows included.
long long paddedImageBytes(const PixelStore &store, long long width, long long height, unsigned format,
                           unsigned type);

}  // namespace quib::gl
