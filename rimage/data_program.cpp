// The data program: fills a box of an image with values given as text.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "rimage/messages.h"
#include "rimage/program.h"
#include "rimage/rimage.h"

namespace quib::program {

namespace {

// The first three letters of the data keyword pick one of these orders. The fourth letter, H or V,
// is kept apart as the vertical flag.
enum class Order { BSQ, BIL, BIP };

// Position of a sample in the value sequence for the order keyword: BSQ
// runs band, row, column; BIL row, band, column; BIP row, column, band.
// H keeps the column fastest within a row, V the row fastest within a
// column.
std::size_t sequenceIndex(Order order, bool vertical, std::size_t ib, std::size_t ir, std::size_t ic, std::size_t nb,
                          std::size_t nr, std::size_t nc)
{
    // All indices are positions inside the box, not image coordinates. For nb=2, nr=3 and nc=4,
    // the sample ib=1, ir=2, ic=3 comes out as 23, the last of 24 values, under every order and
    // direction.
    switch (order) {
    case Order::BSQ: return ib * nr * nc + (vertical ? ic * nr + ir : ir * nc + ic);
    case Order::BIL: return vertical ? (ic * nb + ib) * nr + ir : (ir * nb + ib) * nc + ic;
    default: return vertical ? (ic * nr + ir) * nb + ib : (ir * nc + ic) * nb + ib;
    }
}

// Takes the next whitespace-separated word as a decimal integer within lo..hi inclusive. A missing
// word, trailing characters such as "12x", or a value out of range prints the bound's name and
// leaves out unchanged.
bool readBound(std::istringstream &in, const char *what, int lo, int hi, int &out)
{
    std::string word;
    char *end = nullptr;
    if (!(in >> word)) {
        console::err(format(msg::kDataBound, what));
        return false;
    }
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end || v < lo || v > hi) {
        console::err(format(msg::kDataBound, what));
        return false;
    }
    out = int(v);
    return true;
}

}  // namespace

// Reads -in (the image), -data (keyword, six bounds, then values) and -u. The box is filled band
// by band and row by row; each row span is read, overwritten and stored back.
Outcome runData(const std::string &name, int argc, const char *const *argv)
{
    Options opt{"-in", "-data", "-u"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!opt.has("-in")) {
        console::err(msg::kInputMissing);
        return Failed;
    }
    if (!opt.has("-data")) {
        console::err("Data missing.\n");
        return Failed;
    }
    ImageHandle img = openImage(opt.get("-in"));
    if (!img) {
        console::err(format(msg::kOpenFailed, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &d = img->def;
    std::istringstream in(opt.get("-data"));
    std::string keyword;
    in >> keyword;
    Order order;
    bool vertical;
    // Only the six exact keywords pass, such as BSQH or BIPV. The third letter then tells the
    // three orders apart.
    if (keyword.size() == 4 && (keyword[3] == 'H' || keyword[3] == 'V') &&
        (keyword.compare(0, 3, "BSQ") == 0 || keyword.compare(0, 3, "BIL") == 0 || keyword.compare(0, 3, "BIP") == 0)) {
        order = keyword[2] == 'Q' ? Order::BSQ : keyword[2] == 'L' ? Order::BIL : Order::BIP;
        vertical = keyword[3] == 'V';
    } else {
        console::err(msg::kDataOrder);
        return Failed;
    }
    int b0, b1, x0, x1, y0, y1;
    // Bands are checked as 1-based up to nbands, and columns and rows as 0-based. The first
    // failing bound ends the program.
    if (!readBound(in, "b0", 1, d.nbands, b0) || !readBound(in, "b1", 1, d.nbands, b1) ||
        !readBound(in, "x0", 0, d.columns - 1, x0) || !readBound(in, "x1", 0, d.columns - 1, x1) ||
        !readBound(in, "y0", 0, d.rows - 1, y0) || !readBound(in, "y1", 0, d.rows - 1, y1))
        return Failed;
    std::vector<float> values;
    std::string word;
    // Every remaining word becomes a value, and atof turns a word that is not a number into 0.
    while (in >> word)
        values.push_back(float(std::atof(word.c_str())));
    // Palette images keep values to valid indices: with 16 entries, 20 becomes 15 and -3 becomes
    // 0.
    if (d.nindices > 0)
        for (float &v : values)
            v = std::clamp(v, 0.0f, float(d.nindices - 1));
    const rimage::Range bands{b0 - 1, b1 - 1}, cols{x0, x1}, rows{y0, y1};
    const std::size_t nb = std::size_t(bands.length()), nr = std::size_t(rows.length()),
                      nc = std::size_t(cols.length());
    // The span that is read and stored starts at the smaller column, so x0 may lie to the right of
    // x1. cols.at(ic) minus left places each sample within that span.
    const int left = std::min(x0, x1);
    std::vector<float> line(nc);
    for (std::size_t ib = 0; ib < nb; ib++)
        for (std::size_t ir = 0; ir < nr; ir++) {
            const int band = bands.at(int(ib)), row = rows.at(int(ir));
            ramimg::readFloatSpan(img.get(), row, left, int(nc), band, line.data(), false);
            for (std::size_t ic = 0; ic < nc; ic++) {
                std::size_t k = sequenceIndex(order, vertical, ib, ir, ic, nb, nr, nc);
                // A short value list repeats its last value: with values 1 2 and five samples, the
                // box gets 1 2 2 2 2. With no values at all it gets 0.
                float v = k < values.size() ? values[k] : values.empty() ? 0.0f : values.back();
                line[std::size_t(cols.at(int(ic)) - left)] = v;
            }
            ramimg::storeFloatSpan(img.get(), row, left, int(nc), band, line.data());
        }
    if (opt.integer("-u", 0))
        quib_updateClient(img.get(), -1, 2);
    return Succeeded;
}

}  // namespace quib::program
