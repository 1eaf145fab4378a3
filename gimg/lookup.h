// The lookup chain of a displayed channel: contrast endpoints, gamma
// curves, the final table builder, the automatic ranges from the band
// statistics, the histogram spread and equalisation tables, and the colour
// ramps that 8-bit screens quantise onto.
#pragma once

#include <array>
#include <cstdint>

#include "ramimg/image.h"

namespace quib::gimg {

using Table = std::array<std::uint8_t, 256>;

// Enhancement modes (-func; Off is NONE) and range rules (-range), in the
// order of their keyword tables.
enum class Enhance { Unknown = 0, Off = 1, Linear = 2, Hists = 3, HistEq = 4 };
enum class RangeRule { Unknown = 0, Mean = 1, Detail = 2 };

Table identityTable();
bool isIdentity(const Table &t);

// Output endpoints shared by the channels, from -contrast and -bright.
struct Endpoints {
    int low = 0, high = 255;
};
Endpoints contrastEndpoints(double contrast, double bright);

// The gamma curve G(t) of exponent gamma; shape 0 is a power curve, 1 is
// symmetric about the middle, anything else leaves t unchanged.
double gammaCurve(double t, double gamma, int shape);

struct Range {
    double lo = 0, hi = 255;
};

// out[u] for u = 0 ... 255: x = pre[u] (or u) clamped to [in.lo, in.hi],
// mapped through the gamma curve onto ends.
void buildFinalTable(Table &out, Endpoints ends, Range in, const Table *pre, double gamma, int shape);

// The automatic range of a band: mean -/+ k std (MEAN, or DETAIL with
// fewer than 16 bins) or the bins left after cutting 0.5 % x k of the
// pixels at either end (DETAIL), kept within the band's extremes.
Range automaticRange(const ramimg::BandStats &s, RangeRule rule, double k);

// Tables of the histogram modes over the bins of s within r.
Table histSpreadTable(const ramimg::BandStats &s, Range r, double gamma, int shape);
Table histEqTable(const ramimg::BandStats &s, Range r, double gamma, int shape);

// What the rebuild of one channel's enhancement table works from.
struct ChannelRecipe {
    Enhance mode = Enhance::Off;
    RangeRule rule = RangeRule::Detail;
    double k = 2.5;
    const ramimg::BandStats *stats = nullptr;  // null: no image
    bool smallSamples = true;   // samples of at most 8 bits or a palette view: the table maps the range
    bool filterForced = false;  // a filter with a background level forces NONE over [0, 255]
    const Table *pre = nullptr;  // the index table (palette views: through the palette)
    Endpoints ends;
    double gamma = 1.0;
    int shape = 0;
};

// Rebuilds one channel's enhancement table; working is the channel's
// range (-lowN, -highN), replaced by the automatic range when one is
// found.
void rebuildChannel(const ChannelRecipe &r, Range &working, Table &out);

// A ramp of n levels (1 ... 256) between 0 and 255 and the quantisation of
// 8-bit values onto it.
class Ramp {
public:
    explicit Ramp(int n = 1);
    int levels() const { return n_; }
    int level(int j) const;
    int index(int v) const;
    int quantised(int v) const { return level(index(v)); }
    int error(int v) const { return v - quantised(v); }

private:
    int n_;
    float step_;
};

}  // namespace quib::gimg
