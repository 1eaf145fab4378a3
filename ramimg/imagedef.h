// The image description: its keyword tables (pixel, imgid, mapid, imgtype),
// its defaults and the size rules every layout follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quib/ramimg.h"

namespace quib::ramimg {

// Keyword <-> number. Lookups are case-sensitive and match whole words.
std::optional<int> pixelFromName(std::string_view word);   // UNKNOWN is not accepted
std::optional<int> imgidFromName(std::string_view word);
std::optional<int> imgtypeFromName(std::string_view word);
std::optional<int> mapidFromName(std::string_view word);   // also "PCS%d" for 20000 <= n < 65536
std::string pixelName(int pixel);
std::string imgidName(int imgid);
std::string imgtypeName(int imgtype);
std::string mapidName(int mapid);

// The keyword lists from id 1 upward (imgtype from REFLECTION).
std::vector<std::string> pixelNames();
std::vector<std::string> imgidNames();
std::vector<std::string> mapidNames();
std::vector<std::string> imgtypeNames();

// The description the rimage command starts from.
IMAGEDEF defaultImageDef();

int bitsOfPixel(int pixel);
// Bytes of one band-line in the cache.
std::int64_t lineBytesOf(int pixel, int columns);
// Bytes of one stored band-line as the native headers record it.
std::int64_t packedLineBytes(int columns, int bits);

inline bool isMemoryImgid(int imgid) { return imgid >= IMG_MBSQ && imgid <= IMG_MRGB1; }
inline bool isDisplayImgid(int imgid) { return imgid >= IMG_MRGB32 && imgid <= IMG_MRGB1; }
inline bool isWideSample(int pixel)
{
    return pixel == PIXEL_SHORT || pixel == PIXEL_USHORT || pixel == PIXEL_LONG || pixel == PIXEL_ULONG ||
           pixel == PIXEL_FLOAT;
}

// Band-sequential layouts keep every line of a band together.
bool isBandSequential(int imgid);
// Pixel-interleaved layouts keep all bands of a line in one record.
bool isPixelInterleaved(int imgid);

// The sizes a description must have before an image is made from it:
// positive extent, a known sample type, at most 256 palette entries, and
// products that fit the arithmetic of the layouts. Empty when sane,
// otherwise what is wrong.
std::string checkGeometry(const IMAGEDEF &def);

// The georeference line written into formats that carry comments.
std::string georefLine(const IMAGEDEF &def);
// Reads such a line; only a line with all five values changes def.
bool parseGeorefLine(std::string_view text, IMAGEDEF &def);

}  // namespace quib::ramimg
