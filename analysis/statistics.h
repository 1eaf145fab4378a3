// The statistics engine: sums of sample vectors, running averages over
// batches, the pooled merge of a batch into a statistic, normalisation to
// correlation and inversion of a covariance with its determinant.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/feature.h"

namespace quib::analysis {

// Sums of a batch of n-band samples: S_i and the packed cross products
// P(i, j) = sum of x_i * x_j.
class SampleSums {
public:
    explicit SampleSums(int n) : n_(n), sum_(std::size_t(n)), cross_(packedSize(n)) {}
    void add(const float *x);
    std::int64_t count() const { return count_; }
    void clear();
    const std::vector<double> &sum() const { return sum_; }
    const std::vector<double> &cross() const { return cross_; }

private:
    int n_;
    std::int64_t count_ = 0;
    std::vector<double> sum_, cross_;
};

// Running averages E[x] and E[x xT] (packed) over the samples folded so
// far; after centre() the second is the population covariance.
class RunningMoments {
public:
    explicit RunningMoments(int n) : n_(n), mean_(std::size_t(n)), cross_(packedSize(n)) {}
    // Folds a batch in and clears it.
    void fold(SampleSums &batch);
    void centre();
    std::int64_t count() const { return count_; }
    const std::vector<double> &mean() const { return mean_; }
    const std::vector<double> &cross() const { return cross_; }

private:
    int n_;
    std::int64_t count_ = 0;
    std::vector<double> mean_, cross_;
};

// Pools a batch of k samples with mean b and packed covariance B into a
// statistic (a fresh one takes the batch unchanged); nPixels grows by k.
void pooledMerge(const StatItem &item, std::int64_t k, const double *b, const double *B);

// Merges k samples of per-band mean x into a cluster: the mean moves by
// the batch's share of the pooled count, dmean and SRMD2 follow.
void mergeCluster(const IsoItem &item, int nb, std::int64_t k, const double *x);

// The covariance of a statistic becomes its correlation; diagonal and means
// become 1.
void normalise(const StatItem &item);

// Correlation c(i, j) / sqrt(c(i, i)) / sqrt(c(j, j)) of a statistic.
double correlation(const StatItem &item, int i, int j);

// Gauss-Jordan inversion in place of a full symmetric n x n matrix (row
// after row) with the pivot taken on the diagonal. Every pivot must be
// positive and not vanish against its row's original diagonal entry (a
// covariance must be positive definite; within single precision a smaller
// pivot means linearly dependent bands), and no diagonal entry may vanish
// against the largest (a constant band); otherwise "Error in dgb - zero
// value of a main element: %d\n" is printed and the answer is false with
// det 0. On success det is the determinant.
bool invertSymmetric(std::vector<double> &a, int n, double &det);

// The whitening factor of a covariance S (full, row after row): with the
// Cholesky factor S = L LT, w = inverse of L (lower triangular, row after
// row), so that (x - m)T S^-1 (x - m) is the squared length of w (x - m);
// logDet is ln|S|. False under the pivot rule of invertSymmetric (nothing
// printed).
bool whiteningFactor(const std::vector<double> &s, int n, std::vector<double> &w, double &logDet);

// Replaces a statistic's covariance by its inverse: needs nPixels >= nb
// ("Not enough samples.\n"); the item is changed only on success.
bool invertStat(const StatItem &item, double &det);

// The full matrix (row after row) of a packed one.
std::vector<double> unpack(const StatItem &item);

}  // namespace quib::analysis
