// The printed form of feature blocks.
#include "analysis/featureprint.h"

#include <cstring>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "analysis/statistics.h"
#include "console/console.h"
#include "frame/text.h"

namespace quib::analysis {

namespace {

// Values in a format, perLine to a line; the last line is ended too.
std::string valueLines(const std::vector<double> &values, const char *fmt, int perLine)
{
    // Appends a newline after every perLine-th value and once more if the last line is partial, so
    // 7 values at 5 a line break after the 5th and 7th and 10 values only after the 5th and 10th;
    // perLine must be above 0 because it is a divisor.
    std::string s;
    for (std::size_t i = 0; i < values.size(); i++) {
        s += format(fmt, values[i]);
        if ((i + 1) % std::size_t(perLine) == 0)
            s += "\n";
    }
    if (values.size() % std::size_t(perLine) != 0)
        s += "\n";
    return s;
}

std::string bandLines(const Feature &f)
{
    // The count line comes first, then each band number plus one, ten wide and eight to a line,
    // with the same closing newline rule as valueLines.
    std::string s = format("Bands: %ld\n", long(f.bandCount()));
    const int nb = f.bandCount();
    for (int i = 0; i < nb; i++) {
        s += format("%10ld", long(f.band(i)) + 1);
        if ((i + 1) % 8 == 0)
            s += "\n";
    }
    if (nb % 8 != 0)
        s += "\n";
    return s;
}

// A full matrix in column blocks of five: every row's entries of the
// block's columns on one line, a blank line after each block.
template <class Entry>
std::string matrixLines(int n, Entry entry)
{
    std::string s;
    // Each pass prints columns c0 to c0 + 4 for all rows, so n = 7 gives one block of columns 0 to
    // 4 and one of columns 5 and 6.
    for (int c0 = 0; c0 < n; c0 += 5) {
        for (int i = 0; i < n; i++) {
            for (int j = c0; j < std::min(n, c0 + 5); j++)
                s += format("%15.6e", entry(i, j) + 0.0);  // a zero prints without its sign
            s += "\n";
        }
        s += "\n";
    }
    return s;
}

void printStats(const Feature &f, int bits, int only, bool invert)
{
    // The header lines come only from the private area; without one a single notice line stands in
    // for both.
    if (std::uint8_t *p = f.privateArea()) {
        StatsInfo info(p);
        console::out(format("Stat Source: %s\n", info.source().c_str()));
        console::out(format("Stat Note  : %s\n", info.note().c_str()));
    } else {
        console::out("No private info.\n");
    }
    console::out(bandLines(f));
    const int nb = f.bandCount();
    for (int k = 0; k < f.itemCount(); k++) {
        // A negative only prints every item; otherwise every other index is skipped.
        if (only >= 0 && k != only)
            continue;
        // Inverting works on this byte copy of the item, so the feature block itself is left
        // unchanged.
        std::vector<std::uint8_t> copy(f.item(k), f.item(k) + f.itemSize());
        StatItem item(copy.data(), nb);
        if (invert) {
            double det = 0;
            // The determinant is printed only when inversion succeeds; on failure the message
            // carries the item index, and the item's text is still printed below.
            if (invertStat(item, det))
                console::out(format("Det: %13.7e\n", det));
            else
                console::out(format(msg::kNotInverted, k));
        }
        std::string s = format("Stat Info Sequence # %d\n", k);
        s += format("ID     : %ld\n", long(item.id()));
        s += format("name   : %s\n", item.name().c_str());
        s += format("note   : %s\n", item.note().c_str());
        s += format("nPixels: %ld\n", long(item.nPixels()));
        std::vector<double> means, diagonal;
        for (int b = 0; b < nb; b++) {
            means.push_back(item.mean(b));
            // The "Std" list takes the covariance diagonal entries cov(b, b) as they are.
            diagonal.push_back(item.cov(b, b));
        }
        // Each part is added only when its bit is set, and the item's whole text goes out in one
        // console call.
        if (bits & kInfoMean)
            s += "Mean values:\n" + valueLines(means, "%15.6e", 5);
        if (bits & kInfoStd)
            s += "Std values:\n" + valueLines(diagonal, "%15.6e", 5);
        if (bits & kInfoCov)
            s += "Covariance values:\n" + matrixLines(nb, [&](int i, int j) { return double(item.cov(i, j)); });
        if (bits & kInfoCor)
            s += "Correlation values:\n" + matrixLines(nb, [&](int i, int j) { return correlation(item, i, j); });
        console::out(s);
    }
}

void printEigen(const Feature &f)
{
    const int nb = f.bandCount();
    std::string s;
    if (std::uint8_t *p = f.privateArea()) {
        EigenInfo info(p);
        std::vector<double> sqstd, mean;
        for (int b = 0; b < nb; b++) {
            sqstd.push_back(info.sqstd(b));
            mean.push_back(info.mean(b));
        }
        s += format("EVINFO Source  : %s\n", info.source().c_str());
        s += info.normalized() ? "EVINFO Note    : Normalized\n" : "EVINFO Note    : Non Normalized\n";
        s += "EVINFO SQSTD   :\n" + valueLines(sqstd, "%15.6e", 5);
        s += "EVINFO MEAN    :\n" + valueLines(mean, "%15.6e", 5);
    } else {
        s += "No Private EVINFO.\n";
    }
    s += bandLines(f);
    // The sum is kept across the groups of five, so each APct entry is the running total of the
    // percentages of every vector printed so far, not only those in its own group.
    float accumulated = 0.0f;
    // Vectors go out five at a time, so 12 items give groups 0 to 4, 5 to 9 and 10 to 11, each
    // with its own header rows and band lines.
    for (int v0 = 0; v0 < f.itemCount(); v0 += 5) {
        const int v1 = std::min(f.itemCount(), v0 + 5);
        std::string id = "ID    :", value = "Value :", pct = "Pct   :", apct = "APct  :";
        for (int v = v0; v < v1; v++) {
            EigenItem e = f.eigen(v);
            accumulated += e.percent();
            // Identifiers and band numbers are printed one-based.
            id += format("%7d      ", e.evid() + 1);
            value += format("%13.6e", double(e.value()));
            pct += format("%13.6f", double(e.percent()));
            apct += format("%13.6f", double(accumulated));
        }
        s += "\n\nEigen Vector Information\n" + id + "\n" + value + "\n" + pct + "\n" + apct + "\nVector:\n";
        for (int b = 0; b < nb; b++) {
            s += format("ch%4d:", f.band(b) + 1);
            for (int v = v0; v < v1; v++)
                s += format("%13.7f", double(f.eigen(v).component(b)));
            s += "\n";
        }
    }
    console::out(s);
}

void printIso(const Feature &f, int bits)
{
    const int nb = f.bandCount();
    std::string s = "ISO INFO - ";
    if (std::uint8_t *p = f.privateArea()) {
        IsoInfo info(p);
        s += format("source: %s\n", info.source().c_str());
        s += format("nClasses: %d nSamples %d RMS: %.4f DIS: %.4f\n", info.nClasses(), info.nSamples(), info.rms(),
                    info.dis());
    } else {
        s += "\n";
    }
    // The lambda appends one table to s; changes picks the per-band changes dmean instead of the
    // means, with the band numbers as column titles.
    auto table = [&](const char *title, bool changes) {
        s += title;
        s += "  ID  SAMPLES    SRMD2";
        for (int b = 0; b < nb; b++)
            s += format("  %4d  ", f.band(b) + 1);
        s += "\n";
        for (int k = 0; k < f.itemCount(); k++) {
            IsoItem c = f.iso(k);
            s += format("#%3d %8ld %8.3f ", k, long(c.samples()), double(c.srmd2()));
            for (int b = 0; b < nb; b++)
                s += format("%7.3f ", double(changes ? c.dmean(b) : c.mean(b)));
            s += "\n";
        }
    };
    // For these blocks the MEAN bit selects the mean table and the STD bit the change table; the
    // COV and COR bits have no effect here.
    if (bits & kInfoMean)
        table("ISO_MEAN:\n", false);
    if (bits & kInfoStd)
        table("ISO_DMEAN:\n", true);
    console::out(s);
}

}  // namespace

bool parseInfoBits(const char *text, int &bits)
{
    static const struct {
        const char *word;
        int bits;
    } kWords[] = {{"MEAN", kInfoMean}, {"STD", kInfoStd}, {"COV", kInfoCov},
                  {"COR", kInfoCor},   {"ALL", kInfoAll}, {"DEF", kInfoMean}};
    // bits is reset first, so a null or empty text yields 0 and true.
    bits = 0;
    std::string s = text ? text : "";
    std::size_t pos = 0;
    // The <= test lets the piece after the last separator be read as well; empty pieces are
    // skipped, so "MEAN,,COR" yields 1 | 8 = 9.
    while (pos <= s.size()) {
        std::size_t end = s.find_first_of("|,;:", pos);
        if (end == std::string::npos)
            end = s.size();
        std::string word = s.substr(pos, end - pos);
        if (!word.empty()) {
            bool known = false;
            for (const auto &w : kWords)
                if (word == w.word) {
                    bits |= w.bits;
                    known = true;
                }
            // An unknown word ends parsing with false, and bits keeps only the words read before
            // it.
            if (!known)
                return false;
        }
        // After the last piece end equals the size, so pos moves past it and the loop stops.
        pos = end + 1;
    }
    return true;
}

void printFeature(const Feature &f, int bits, int only, bool invert)
{
    // Only the statistics printer uses only and invert; a kind outside the three known ones prints
    // an error instead.
    switch (f.kind()) {
    case FeatureKind::Stats: printStats(f, bits, only, invert); break;
    case FeatureKind::Eigen: printEigen(f); break;
    case FeatureKind::Iso: printIso(f, bits); break;
    default: console::err(msg::kUnknownFeatureId); break;
    }
}

}  // namespace quib::analysis
