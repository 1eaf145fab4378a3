// Supervised per-pixel classification against the statistics of a
// "STATFTUR" block with one of four decision rules. The classes' constants
// are made once; pixels are classified a row chunk at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/feature.h"
#include "analysis/lanes.h"

namespace quib::analysis {

enum class Rule { Euclidean = 1, Parallelepiped = 2, Mahalanobis = 3, Bayes = 4 };

// A non-empty prefix of "EUCLIDEAN", "PARALLELPIPE", "MAHALANOBIS" or
// "BAYES".
bool parseRule(const char *text, Rule &rule);

class Classifier {
public:
    // The classes are the statistics of the block; positions[b] is the
    // place in the block's band list of the b-th input band. The threshold
    // for unknowns is t. Prints what is wrong and answers false: a class
    // without samples or with values that are not numbers, and for the
    // rules with covariances a covariance that cannot be inverted.
    bool setUp(const Feature &stats, const std::vector<int> &positions, Rule rule, double t);

    // The prior pass of the Bayes rule: counts the pixels that the
    // parallelepiped rule gives each class under the threshold t squared.
    void countPriors(const float *bands, std::size_t stride, int n);
    // Turns the counts into prior terms, clears them and lowers the
    // threshold by the mean prior term.
    void setPriors();

    // Classifies n pixels (band b of pixel j at bands[b * stride + j]; the
    // rows padded to a multiple of kChunk) into class numbers; a pixel whose
    // best distance is not below the threshold gets classes(), the unknown
    // class. Ties go to the lower class.
    void classify(const float *bands, std::size_t stride, int n, std::uint16_t *out);

    int classes() const { return nClasses_; }
    int bands() const { return nb_; }
    Rule rule() const { return rule_; }
    float threshold() const { return threshold_; }
    float mean(int k, int b) const { return means_[std::size_t(k) * std::size_t(nb_) + std::size_t(b)]; }
    const std::vector<std::int64_t> &counts() const { return counts_; }

private:
    void run(Rule rule, float threshold, const float *bands, std::size_t stride, int n, std::uint16_t *out);
    void distances(Rule rule, int k, const float *bands, std::size_t stride, int j0, float *d) const;

    Rule rule_ = Rule::Euclidean;
    int nClasses_ = 0, nb_ = 0;
    double t2_ = 0;                  // the threshold parameter squared
    float threshold_ = 0;
    std::vector<float> means_;       // nClasses x nb
    std::vector<float> whitening_;   // nClasses x nb x nb: inverse Cholesky factors, lower triangles
    std::vector<float> constants_;   // per class: ln|S|, less the prior term for Bayes
    std::vector<std::int64_t> counts_;
    mutable std::vector<Lane> scratch_;  // one lane per band
};

}  // namespace quib::analysis
