// The lookup tables of a gimg image: which band each channel shows, the
// statistics they are stretched from, and their rebuild.
#include <algorithm>

#include "gimg/image.h"

namespace quib::gimg {

bool oneBandView(const Gimg *g)
{
    // A combination of zero or one bands counts as a one-band view, and channelBand then sends
    // every channel to the first entry.
    return g->opt.comb.count <= 1;
}

int channelBand(const Gimg *g, int ch)
{
    const Combination &c = g->opt.comb;
    if (oneBandView(g))
        ch = 0;
    // Band numbers are stored one-based, with 0 or less meaning no band, and the result is
    // zero-based or -1. For example, bands {3,1,2} give channel 0 band 2. With a count of 1,
    // channel 2 reads bands[0].
    if (ch >= c.count || c.bands[ch] <= 0)
        return -1;
    return c.bands[ch] - 1;
}

int indexBand(const Gimg *g)
{
    // The layer is one-based, and 0 or less falls back to band 0. The result is clamped to the
    // last band, and to 0 when nbands is 0. For example, layer 5 with 3 bands gives band 2.
    int band = g->opt.layer >= 1 ? g->opt.layer - 1 : 0;
    return std::min(band, std::max(g->opt.def.nbands - 1, 0));
}

Filter currentFilter(const Gimg *g)
{
    Filter f;
    // A non-zero emboss takes precedence over sharpness and forces a background of -1.
    if (g->opt.emboss != 0) {
        f.strength = g->opt.emboss;
        f.background = -1;
    } else {
        f.strength = g->opt.sharpness;
        f.background = g->opt.filterbg;
    }
    f.direction = g->opt.filterdir;
    return f;
}

bool viewStatistics(Gimg *g, std::vector<ramimg::BandStats> &out, bool discard)
{
    if (!g->attached())
        return false;
    const std::vector<ramimg::BandStats> *st = ramimg::bandStatistics(g->img, {1, 1, discard});
    if (!st || st->empty())
        return false;
    // Outside palette views the per-band statistics are returned unchanged.
    if (!g->paletteView()) {
        out = *st;
        return true;
    }
    // The index band is clamped to the last statistics entry that exists.
    const ramimg::BandStats &index = (*st)[std::size_t(std::min(indexBand(g), int(st->size()) - 1))];
    std::uint8_t table[256][3] = {};
    for (std::size_t i = 0; i < g->palette.size() && i < 256; i++) {
        table[i][0] = g->palette[i].r;
        table[i][1] = g->palette[i].g;
        table[i][2] = g->palette[i].b;
    }
    // Only the first 256 palette entries count; the zero-filled table covers the rest.
    const int count = int(std::min<std::size_t>(g->palette.size(), 256));
    std::vector<ramimg::BandStats> channels = ramimg::paletteChannelStats(index, table, count);
    // The extremes of a palette channel are those of its table.
    for (int ch = 0; ch < 3; ch++) {
        ramimg::BandStats &s = channels[std::size_t(ch)];
        s.min = 255;
        s.max = 0;
        for (int i = 0; i < count; i++) {
            s.min = std::min(s.min, double(table[i][ch]));
            s.max = std::max(s.max, double(table[i][ch]));
        }
    }
    // The output is laid out as the index statistics followed by red, green and blue, which is why
    // rebuildTables adds 1 to the band in palette views.
    out.clear();
    out.push_back(index);
    out.insert(out.end(), channels.begin(), channels.end());
    return true;
}

void rebuildTables(Gimg *g)
{
    const Options &o = g->opt;
    std::vector<ramimg::BandStats> stats;
    const auto mode = Enhance(o.func);
    // Statistics are gathered only for modes other than Off and Unknown. Without them, r.stats
    // stays unset.
    const bool wantStats = mode != Enhance::Off && mode != Enhance::Unknown;
    const bool haveStats = wantStats && viewStatistics(g, stats);
    const int pixel = g->attached() ? g->img->def.pixel : o.def.pixel;
    const bool palette = g->paletteView();
    for (int ch = 0; ch < 3; ch++) {
        const int band = channelBand(g, ch);
        ChannelRecipe r;
        r.mode = mode;
        r.rule = RangeRule(o.range);
        r.k = o.std;
        // Palette views and 1-bit, 4-bit and byte pixels count as small samples.
        r.smallSamples = palette || pixel == PIXEL_1BIT || pixel == PIXEL_4BITS || pixel == PIXEL_BYTE;
        r.filterForced = o.emboss != 0 || o.filterbg != 0;
        r.ends = g->ends;
        r.gamma = o.gamma;
        r.shape = o.gmid;
        // This is a copy, so the palette remapping below leaves g->index untouched. r.pre points
        // at this local copy, so it is valid only through rebuildChannel.
        Table pre = g->index[ch];
        if (palette && band >= 0) {
            // Palette views map each entry's colour through the index table.
            for (std::size_t i = 0; i < g->palette.size() && i < 256; i++) {
                const Rgb8 &c = g->palette[i];
                // Band 0, 1 or 2 picks the red, green or blue component of the entry. Entry i then
                // takes the index table's value at that component.
                pre[i] = g->index[ch][band == 0 ? c.r : band == 1 ? c.g : c.b];
            }
        }
        r.pre = &pre;
        if (haveStats && band >= 0) {
            std::size_t k = palette ? std::size_t(band) + 1 : std::size_t(band);
            if (k < stats.size())
                r.stats = &stats[k];
        }
        Range working{o.low[ch], o.high[ch]};
        rebuildChannel(r, working, g->enhanced[ch]);
        // rebuildChannel may adjust the working range. It is written back only for channels that
        // show a band, so the others keep their option values.
        if (band >= 0) {
            g->opt.low[ch] = working.lo;
            g->opt.high[ch] = working.hi;
        }
    }
}

}  // namespace quib::gimg
