// The checks and the end of a window copied from one image into another:
// start points and spans cut to both images, band pairs where palette
// images take part, the colour table, and the output's update.
#pragma once

#include <vector>

#include "quib/ramimg.h"
#include "rimage/bands.h"
#include "rimage/program.h"

namespace quib::analysis {

// Input rows ir ... ir + R - 1 taken every dy and columns ic ... ic + C - 1
// every dx, written from output row orow and column oc.
struct CopyWindow {
    int ic = 0, ir = 0, oc = 0, orow = 0;
    int R = 0, C = 0;
    int dx = 1, dy = 1;
    int outRows() const { return int(((long long)R + dy - 1) / dy); }
    int outColumns() const { return int(((long long)C + dx - 1) / dx); }
};

// From -ic, -ir, -oc, -or, -r and -c: the start points must lie in their
// images ("Start point is out of input region.", "Start point is out of
// output region."); -r and -c count output rows and columns, the rest of
// the output by default, and the spans are cut to both images. False after
// the message.
bool settleWindow(const program::Options &opt, const IMAGEDEF &in, const IMAGEDEF &out, int dx, int dy,
                  CopyWindow &w);

// The output of a copy through a window taken every dx columns and dy
// rows: the image named outName when it exists (opened into out), else the
// description od of a new one, of the kind the options ask (the input's by
// default) with the rows and columns the intervals leave and -nbands bands,
// to be made once every check has passed; then the window. JPEG images
// take cmp as their quality. False after the message.
bool windowedOutput(const program::Options &opt, RAMIMG *in, const char *outName, int dx, int dy, int cmp,
                    program::OutputImage &out, IMAGEDEF &od, CopyWindow &w);

// Band pairs where a palette image counts three bands (red, green, blue)
// and band 0 names its colour indices; zero-based, -1 for the index band.
// Without a selection: into a palette output the indices (or band 1),
// otherwise band i to band i. False after the message.
bool indexBandPairs(const char *text, bool inPalette, int inCount, bool outPalette, int outCount,
                    std::vector<BandPair> &pairs);

// The entries of in's colour table that both images use, into out (and its
// file where the format keeps a table).
void copyColourTable(const RAMIMG *in, RAMIMG *out);

// The end of a copy. update 0: nothing; 1: the output's changed lines are
// written and its clients told (flags 2); 2: the same, and where the output
// keeps band statistics those of the written bands are reset and the
// clients told with flags 1.
void finishCopy(RAMIMG *out, int update, const std::vector<BandPair> &pairs);

}  // namespace quib::analysis
