// rimage dist: the distance of every pixel from the nearest pixel of the
// selected classes of a class band, in a top-down and a bottom-up pass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/bandrows.h"
#include "analysis/classimage.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/image.h"

namespace quib::analysis {

namespace {

// Class values 0 to 65535 index the selection table.
constexpr int kClassValues = 65536;
// 255 is both the starting vertical count and the largest distance a byte sample holds.
constexpr int kFar = 255;

// "-c": numbers and ranges a-b separated by commas; false after printing
// the message.
bool parseClasses(const char *text, std::vector<bool> &selected)
{
    selected.assign(kClassValues, false);
    std::string s = text;
    std::size_t pos = 0;
    // The loop runs while pos <= size, so the text after the last comma is an item too; an empty
    // item, as after a trailing comma, matches neither form and is rejected. "3,5-7" gives items
    // "3" and "5-7".
    while (pos <= s.size()) {
        std::size_t end = s.find(',', pos);
        if (end == std::string::npos)
            end = s.size();
        std::string item = s.substr(pos, end - pos);
        long lo, hi;
        char tail;
        // The %c catches trailing text: a clean range matches exactly two fields, while "5-7x"
        // matches three and then fails the single-number form too.
        if (std::sscanf(item.c_str(), "%ld-%ld %c", &lo, &hi, &tail) == 2) {
        } else if (std::sscanf(item.c_str(), "%ld %c", &lo, &tail) == 1) {
            hi = lo;
        } else {
            console::err(msg::kParseClass);
            return false;
        }
        // A reversed range such as "7-3" is illegal.
        if (lo < 0 || hi < lo || hi >= kClassValues) {
            console::err(msg::kIllegalClass);
            return false;
        }
        for (long v = lo; v <= hi; v++)
            selected[std::size_t(v)] = true;
        pos = end + 1;
    }
    return true;
}

// The random numbers of the blur: 0 ... 32767, the same sequence in every
// run.
class Blur {
public:
    explicit Blur(double gain) : gain_(gain) {}
    double next()
    {
        // A gain of zero returns 0 without advancing the sequence.
        if (gain_ == 0)
            return 0;
        // Unsigned arithmetic wraps modulo 2^32; the first call turns state 1 into 1103527590,
        // whose bits 16 to 30 give 16838, about 0.514 * gain.
        state_ = state_ * 1103515245u + 12345u;
        return double((state_ / 65536u) % 32768u) * gain_ / 32767.0;
    }

private:
    double gain_;
    std::uint32_t state_ = 1;
};

// One row of a pass: vertical counts v, the starting values (255, or the
// other pass's row) in out, the distances written back into out.
void distanceRow(const std::vector<int> &v, std::vector<float> &out, Blur &blur)
{
    // Each column starts from the smaller of its vertical count and its incoming value, squared,
    // then scans neighbours while the squared horizontal offset stays below the best: v = {3, 0,
    // 2} gives column 0 a start of 9, then 1 + 0 = 1 from column 1, and column 2 (offset 4) ends
    // the scan, so the distance is 1.
    const int n = int(v.size());
    for (int j = 0; j < n; j++) {
        long long start = std::min<long long>(v[std::size_t(j)], (long long)out[std::size_t(j)]);
        long long d = start * start;
        for (int i = j + 1; i < n; i++) {
            const long long dx2 = (long long)(i - j) * (i - j);
            if (dx2 >= d)
                break;
            d = std::min(d, dx2 + (long long)v[std::size_t(i)] * v[std::size_t(i)]);
        }
        for (int i = j - 1; i >= 0; i--) {
            const long long dx2 = (long long)(j - i) * (j - i);
            if (dx2 >= d)
                break;
            d = std::min(d, dx2 + (long long)v[std::size_t(i)] * v[std::size_t(i)]);
        }
        // The blur is added before rounding, and the clamp keeps the result within a byte.
        const double value = std::round(std::sqrt(double(d)) + blur.next());
        out[std::size_t(j)] = float(std::clamp(value, 0.0, 255.0));
    }
}

}  // namespace

Outcome runDist(const std::string &name, int argc, const char *const *argv)
{
    using namespace program;
    Options opt{"-in", "-out", "-b", "-c", "-blur"};
    if (int unknown = opt.parse(argc, argv))
        return unknownParameters(unknown);
    if (!requireOptions(opt, {{"-in", msg::kGisocInputMissing},
                              {"-out", msg::kGisocOutputMissing},
                              {"-c", msg::kMissingClass}}))
        return Failed;
    ImageHandle in = openImage(opt.get("-in"));
    if (!in) {
        console::err(format(msg::kDistOpen, opt.get("-in")));
        return Failed;
    }
    const IMAGEDEF &d = in->def;
    // -b is one-based.
    const int band = opt.integer("-b", 1) - 1;
    if (band < 0 || band >= d.nbands) {
        console::err(format(msg::kDistBand, d.nbands));
        return Failed;
    }
    std::vector<bool> selected;
    if (!parseClasses(opt.get("-c"), selected))
        return Failed;
    Blur blur(opt.real("-blur", 0.0));

    unsigned char grey[256][3];
    for (int i = 0; i < 256; i++)
        grey[i][0] = grey[i][1] = grey[i][2] = static_cast<unsigned char>(i);
    // The input's layout is reused when a class image may have it, else BSQ.
    const int imgid = classImgidAccepted(d.imgid) ? d.imgid : IMG_BSQ;
    ClassImage out;
    if (!out.open(opt.get("-out"), d, imgid, PIXEL_BYTE, grey, msg::kDistOpenOut))
        return Failed;
    // The second pass reads back rows the first pass wrote, so the output must be another image of
    // the input's size.
    if (out.get() == in.get() || out->def.rows != d.rows || out->def.columns != d.columns) {
        console::err(msg::kIllegalOutput);
        return Failed;
    }

    const int rows = d.rows, columns = d.columns;
    BandRows data(in.get(), {band}, 0, columns);
    std::vector<int> v(static_cast<std::size_t>(columns));
    std::vector<float> row(static_cast<std::size_t>(columns));
    MeterSteps meter("dist");
    for (int pass = 0; pass < 2; pass++) {
        // v counts the rows since the last selected pixel in the pass's direction, starting far
        // for each pass.
        std::fill(v.begin(), v.end(), kFar);
        for (int i = 0; i < rows; i++) {
            if (aborted(name)) {
                meterReset();
                return Failed;
            }
            const int r = pass == 0 ? i : rows - 1 - i;
            data.load(r);
            const float *x = data.band(0);
            for (int j = 0; j < columns; j++) {
                const float c = x[j];
                // A pixel is a hit only when its value is a whole number inside the table and
                // selected.
                const bool hit = c >= 0 && c < kClassValues && c == std::floor(c) && selected[std::size_t(c)];
                // The count is capped at 2^20, whose square of 2^40 still fits a long long.
                v[std::size_t(j)] = hit ? 0 : std::min(v[std::size_t(j)] + 1, 1 << 20);
            }
            if (pass == 0)
                std::fill(row.begin(), row.end(), float(kFar));
            else
                ramimg::readFloatSpan(out.get(), r, 0, columns, 0, row.data(), false);
            distanceRow(v, row, blur);
            ramimg::storeFloatSpan(out.get(), r, 0, columns, 0, row.data());
            // The meter spans both passes, 2 * rows steps in all.
            meter.line(pass * rows + i, 2 * rows);
        }
    }
    meter.done();
    const bool saved = out.keep();
    meterReset();
    return saved ? Succeeded : Failed;
}

}  // namespace quib::analysis
