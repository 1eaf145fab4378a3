// The classifier: class constants from a statistics block, and the
// decision rules over chunks of pixels.
#include "analysis/classifier.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/bandrows.h"
#include "analysis/lanes.h"
#include "analysis/messages.h"
#include "analysis/statistics.h"
#include "console/console.h"
#include "frame/text.h"

namespace quib::analysis {

// A case-sensitive prefix match, tried in table order: "M" gives Mahalanobis and "B" gives Bayes.
// Text longer than the name fails, so "PARALLELPIPED" is not accepted. Null or empty text fails
// too.
bool parseRule(const char *text, Rule &rule)
{
    static const struct {
        const char *name;
        Rule rule;
    } kRules[] = {{"EUCLIDEAN", Rule::Euclidean},
                  {"PARALLELPIPE", Rule::Parallelepiped},
                  {"MAHALANOBIS", Rule::Mahalanobis},
                  {"BAYES", Rule::Bayes}};
    std::size_t n = text ? std::strlen(text) : 0;
    if (n == 0)
        return false;
    for (const auto &r : kRules)
        if (std::strncmp(r.name, text, n) == 0 && n <= std::strlen(r.name)) {
            rule = r.rule;
            return true;
        }
    return false;
}

// Fills the means, whitening factors and constants of every class. It goes through all classes
// before answering, so each bad class is reported.
bool Classifier::setUp(const Feature &stats, const std::vector<int> &positions, Rule rule, double t)
{
    rule_ = rule;
    nClasses_ = stats.itemCount();
    nb_ = int(positions.size());
    t2_ = t * t;
    const std::size_t K = std::size_t(nClasses_), B = std::size_t(nb_);
    means_.assign(K * B, 0.0f);
    constants_.assign(K, 0.0f);
    counts_.assign(K, 0);
    const bool covariances = rule == Rule::Mahalanobis || rule == Rule::Bayes;
    if (covariances)
        whitening_.assign(K * B * B, 0.0f);
    // One lane per band, used by distances for the differences from the mean.
    scratch_.assign(B, Lane{});

    int invalid = 0, inversions = 0;
    for (int k = 0; k < nClasses_; k++) {
        StatItem item = stats.stat(k);
        bool finite = true;
        for (std::size_t a = 0; a < B; a++) {
            means_[std::size_t(k) * B + a] = item.mean(positions[a]);
            // Non-finite means and covariances are caught for every rule, even those that never
            // use the covariances.
            finite = finite && std::isfinite(item.mean(positions[a]));
            for (std::size_t b = 0; b < B; b++)
                finite = finite && std::isfinite(item.cov(positions[a], positions[b]));
        }
        // Tested after the means are stored; a class with no pixels still fails setUp.
        if (item.nPixels() <= 0) {
            console::err(format(msg::kEmptyStat, k, item.name().c_str()));
            invalid++;
            continue;
        }
        if (!finite) {
            console::err(format(msg::kInvalidStatValues, k, item.name().c_str()));
            invalid++;
            continue;
        }
        if (!covariances)
            continue;
        // s is the covariance sub-matrix of the selected bands, in the order of positions.
        std::vector<double> s(B * B), w;
        for (std::size_t a = 0; a < B; a++)
            for (std::size_t b = 0; b < B; b++)
                s[a * B + b] = item.cov(positions[a], positions[b]);
        double logDet = 0;
        if (!whiteningFactor(s, nb_, w, logDet)) {
            console::err(format(msg::kInverting, k));
            inversions++;
            continue;
        }
        for (std::size_t i = 0; i < B * B; i++)
            whitening_[std::size_t(k) * B * B + i] = float(w[i]);
        // The constant is ln|S|, floored at ln(DBL_MIN), about -708.
        constants_[std::size_t(k)] = float(std::max(logDet, std::log(DBL_MIN)));
    }
    if (inversions > 0)
        console::err(format(msg::kTotalErrors, inversions));
    // A block with no classes fails without a message.
    if (invalid > 0 || inversions > 0 || nClasses_ == 0)
        return false;

    // The rules compare different measures. With nb = 3 and t = 2, nbT2 is 12, so the Euclidean
    // limit is 144 and the parallelepiped limit is 12, while Mahalanobis and Bayes compare with t²
    // = 4.
    const double nbT2 = nb_ * t2_;
    switch (rule) {
    case Rule::Euclidean: threshold_ = float(nbT2 * nbT2); break;
    case Rule::Parallelepiped: threshold_ = float(nbT2); break;
    default: threshold_ = float(t2_); break;
    }
    return true;
}

// The labels are thrown away; only counts_, raised inside run, is kept. The buffer is padded by
// kChunk.
void Classifier::countPriors(const float *bands, std::size_t stride, int n)
{
    std::vector<std::uint16_t> ignored(std::size_t(n) + kChunk);
    run(Rule::Parallelepiped, float(t2_), bands, stride, n, ignored.data());
}

void Classifier::setPriors()
{
    std::int64_t total = 0;
    for (std::int64_t c : counts_)
        total += c;
    double sum = 0;
    for (int k = 0; k < nClasses_; k++) {
        // A class that took no pixel counts as half a pixel: a term of 0
        // would make it the most probable class of all.
        double c = counts_[std::size_t(k)] > 0 ? double(counts_[std::size_t(k)]) : 0.5;
        // Counts 75 and 25 give terms of 2 ln 0.75, about -0.575, and 2 ln 0.25, about -2.773.
        // With no counted pixels every term is 0.
        double term = total > 0 ? 2.0 * std::log(c / double(total)) : 0.0;
        constants_[std::size_t(k)] -= float(term);
        sum += term;
    }
    std::fill(counts_.begin(), counts_.end(), 0);
    // The terms are not above zero, so subtracting their mean raises the threshold. In the example
    // above it becomes t² + 1.674.
    threshold_ = float(t2_ - (nClasses_ > 0 ? sum / nClasses_ : 0.0));
}

void Classifier::classify(const float *bands, std::size_t stride, int n, std::uint16_t *out)
{
    run(rule_, threshold_, bands, stride, n, out);
}

// Writes kChunk distances for pixels j0 to j0 + 63, so the rows must be padded that far.
// Parallelepiped uses the sum of absolute differences.
void Classifier::distances(Rule rule, int k, const float *bands, std::size_t stride, int j0, float *d) const
{
    const std::size_t B = std::size_t(nb_);
    const float *m = means_.data() + std::size_t(k) * B;
    if (rule == Rule::Euclidean || rule == Rule::Parallelepiped) {
        const bool squares = rule == Rule::Euclidean;
        for (int v = 0; v < kChunk; v += kLaneWidth) {
            Lane acc = {};
            for (std::size_t b = 0; b < B; b++) {
                const Lane t = loadLane(bands + b * stride + std::size_t(j0 + v)) - m[b];
                if (squares) {
                    acc += t * t;
                } else {
                    // Takes the absolute value lane by lane with a mask.
                    const LaneInt negative = t < 0.0f;
                    acc += negative ? -t : t;
                }
            }
            storeLane(d + v, acc);
        }
        return;
    }
    // (x - m)T S^-1 (x - m) as the squared length of W (x - m), W lower
    // triangular, plus the class's constant.
    const float *w = whitening_.data() + std::size_t(k) * B * B;
    const float c = constants_[std::size_t(k)];
    Lane *t = scratch_.data();
    for (int v = 0; v < kChunk; v += kLaneWidth) {
        for (std::size_t b = 0; b < B; b++)
            t[b] = loadLane(bands + b * stride + std::size_t(j0 + v)) - m[b];
        Lane q = Lane{} + c;
        // Only the lower triangle of W is used: y_i sums w_ib * t_b for b up to i.
        for (std::size_t i = 0; i < B; i++) {
            Lane y = {};
            for (std::size_t b = 0; b <= i; b++)
                y += w[i * B + b] * t[b];
            q += y * y;
        }
        storeLane(d + v, q);
    }
}

void Classifier::run(Rule rule, float threshold, const float *bands, std::size_t stride, int n, std::uint16_t *out)
{
    constexpr int kLanes = kChunk / kLaneWidth;
    const int unknown = nClasses_;
    // Each chunk starts every lane at distance infinity with class 'unknown'.
    for (int j0 = 0; j0 < n; j0 += kChunk) {
        Lane best[kLanes];
        LaneInt cls[kLanes];
        for (int v = 0; v < kLanes; v++) {
            best[v] = Lane{} + std::numeric_limits<float>::infinity();
            cls[v] = LaneInt{} + unknown;
        }
        float d[kChunk];
        for (int k = 0; k < nClasses_; k++) {
            distances(rule, k, bands, stride, j0, d);
            // Strictly smaller: ties stay with the lower class.
            for (int v = 0; v < kLanes; v++) {
                const Lane dv = loadLane(d + v * kLaneWidth);
                // A NaN distance never compares as smaller, so such a pixel stays unknown.
                const LaneInt nearer = dv < best[v];
                best[v] = nearer ? dv : best[v];
                cls[v] = nearer ? LaneInt{} + k : cls[v];
            }
        }
        float bestOf[kChunk];
        int clsOf[kChunk];
        for (int v = 0; v < kLanes; v++) {
            storeLane(bestOf + v * kLaneWidth, best[v]);
            storeLane(clsOf + v * kLaneWidth, cls[v]);
        }
        // The last chunk may be partial; distances worked out for the padding are dropped.
        const int m = std::min(kChunk, n - j0);
        for (int j = 0; j < m; j++) {
            if (bestOf[j] < threshold) {
                out[j0 + j] = std::uint16_t(clsOf[j]);
                // Counts grow on every call to classify as well, not only during the prior pass.
                counts_[std::size_t(clsOf[j])]++;
            } else {
                out[j0 + j] = std::uint16_t(unknown);
            }
        }
    }
}

}  // namespace quib::analysis
