// Pictures written whole to a new file of an image format: rows of palette
// indices with their colours, or of red, green and blue, produced a row at
// a time by the caller, so that no more than a row or two is held.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quib/ramimg.h"

namespace quib::ramimg {

struct Picture {
    int columns = 0, rows = 0;
    // 1, 4 or 8: one palette index per pixel; 24: red, green and blue.
    int bits = 24;
    std::vector<std::array<std::uint8_t, 3>> colours;
    // Where the picture lies on the map, for formats that record it.
    int mapid = MAPID_GRID;
    double x0 = 0, y0 = 0, dx = 1, dy = 1;
};

// Row y of the picture, 0 at the top. Rows are asked for from the top
// down (the bottom up for DIB files, which store them so); a row may be
// asked for twice.
using PictureRow = std::function<const std::uint8_t *(int y)>;

enum class PictureStatus {
    Written,
    Refused,   // the format cannot hold pictures of these bits
    Created,   // the file could not be created
    Failed,    // writing failed; nothing is left behind
};

// Writes pic to path in the format imgid (GIF87a, GIF89a, XBMP, DIB,
// TIFF, JPEG) under a temporary name beside it, renamed over path once
// complete. JPEG takes the quality (0 ... 100) and writes indexed
// pictures as their colours, grey when every colour is.
PictureStatus writePicture(const std::string &path, int imgid, const Picture &pic, const PictureRow &row,
                           int quality = 90);

}  // namespace quib::ramimg
