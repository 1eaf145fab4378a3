// Unsupervised sequential clustering with iterative refinement: classes
// are made on the fly when a pixel lies farther than the excluding
// distance from every class mean (distances in units of each band's
// deviation), means are recomputed after each pass over a subsampled
// window, and a final pass over every pixel writes the class image. The
// classes are kept as an "ISOFEATU" block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/feature.h"
#include "quib/ramimg.h"
#include "ramimg/formats/ptable.h"

namespace quib::analysis {

enum class IsoStart { First, Equal, Popular, Binning, Features };

struct GisocSettings {
    std::string name;              // of the program, for messages
    std::vector<int> bands;        // 0-based; red, green, blue with palette
    bool palette = false;          // the input is read through its colour table
    int ir = 0, ic = 0, rows = 0, columns = 0;  // the input window
    RAMIMG *out = nullptr;         // the class image
    int ob = 0, orow = 0, ocol = 0;
    int ncMax = 128;
    double dis = 0;                // excluding distance; 0: from the band and class counts
    double cv = 0.05;              // convergence value of the RMS of the mean changes
    int nr = 10;                   // iteration passes at most
    int sk = 2;                    // skip factor
    IsoStart start = IsoStart::First;
    bool verbose = false;
    std::vector<int> sortKeys;     // positions in bands, 0-based
    std::string featureFile;
    std::string source;            // text of the block's private area
    Feature features;              // the classes to start from (IsoStart::Features)
    std::unique_ptr<ramimg::ptable::PixelTable> table;
};

class Gisoc {
public:
    Gisoc(RAMIMG *in, GisocSettings settings);
    ~Gisoc();
    // Runs the whole clustering and writes the class image and the
    // feature file; false when stopped or failed (messages printed).
    bool run();
    // The classes as they stand.
    Feature features() const;
    const std::vector<float> &means() const;
    int passes() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace quib::analysis
