// What every probe of a foreign format starts from: the description of a
// plain single-band grid image with nothing known yet.
#pragma once

#include <cstdint>
#include <cstring>

#include "quib/ramimg.h"

namespace quib::ramimg {

inline void initProbeDef(IMAGEDEF &d)
{
    std::memset(&d, 0, sizeof d);
    d.mapid = MAPID_GRID;
    d.background = -1;
    d.dx = d.dy = 1.0;
    d.zscale = 1.0;
    d.dataFd = -1;
    d.nbands = 1;
    for (int i = 0; i < 256; i++)
        d.palette[i][0] = d.palette[i][1] = d.palette[i][2] = std::uint8_t(i);
}

}  // namespace quib::ramimg
