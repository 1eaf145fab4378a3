// Sizes of the image arguments of the pixel calls.
#include "gl/pixels.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>

#include "gl/gltypes.h"

namespace quib::gl {

namespace {

using Wide = __int128;  // sizes of 2^31 x 2^31 pixels do not overflow

struct Layout {
    Wide groupBits = 0, rowBytes = 0;
};

// Clamps oversized results to LLONG_MAX instead of letting the narrowing conversion wrap.
long long saturated(Wide v)
{
    return v > Wide(LLONG_MAX) ? LLONG_MAX : (long long)v;
}

// Bits of one pixel and bytes from one row to the next.
bool layout(const PixelStore &store, long long width, unsigned format, unsigned type, Layout &out)
{
    // An unknown format or type gives a zero count, and that turns into imageSize's {-1, -1}.
    const int components = formatComponents(format), bits = typeBits(type);
    if (!components || !bits)
        return false;
    out.groupBits = Wide(components) * bits;
    // A positive row length replaces the width as the row stride. An alignment of 0 or less counts
    // as 1.
    const Wide pixels = store.rowLength > 0 ? store.rowLength : width;
    const Wide align = store.alignment > 0 ? store.alignment : 1;
    // Bits are rounded up to whole bytes, then to the alignment, e.g. RGB with unsigned bytes and
    // width 5 gives 24-bit pixels, 15 bytes, and 16 bytes at alignment 4.
    const Wide bytes = (pixels * out.groupBits + 7) / 8;
    out.rowBytes = (bytes + align - 1) / align * align;
    return true;
}

}  // namespace

int formatComponents(unsigned format)
{
    switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    default:
        return 0;
    }
}

int typeBits(unsigned type)
{
    switch (type) {
    case GL_BITMAP:
        return 1;
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 8;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 16;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 32;
    default:
        return 0;
    }
}

int pixelItemType(unsigned type)
{
    // GL_BITMAP pixels are packed into unsigned bytes. Every other type is its own item type.
    return type == GL_BITMAP ? kUByte : int(type);
}

ImageSize imageSize(const PixelStore &store, long long width, long long height, unsigned format, unsigned type)
{
    Layout l;
    if (!layout(store, width, format, type, l))
        return {-1, -1};
    // This check comes after the layout check, so an unknown format reports -1 even for an empty
    // image.
    if (width <= 0 || height <= 0)
        return {0, 0};
    const Wide skipRows = store.skipRows > 0 ? store.skipRows : 0;
    const Wide skipPixels = store.skipPixels > 0 ? store.skipPixels : 0;
    ImageSize size;
    // The last row counts only up to its last pixel, e.g. 5x3 RGB at 16-byte rows gives 2*16 + 15
    // = 47 exact and 3*16 = 48 padded. The max keeps padded at least exact when the row length is
    // shorter than the skipped pixels plus the width.
    size.exact = saturated((skipRows + height - 1) * l.rowBytes + ((skipPixels + width) * l.groupBits + 7) / 8);
    size.padded = std::max(size.exact, saturated((skipRows + height) * l.rowBytes));
    return size;
}

}  // namespace quib::gl
