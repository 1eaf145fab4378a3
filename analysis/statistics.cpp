// The statistics engine.
#include "analysis/statistics.h"

#include <cmath>
#include <limits>

#include "analysis/messages.h"
#include "console/console.h"
#include "frame/text.h"

namespace quib::analysis {

namespace {

// A pivot below this share of its row's original diagonal entry is taken
// for zero: single-precision covariances of dependent bands leave pivots
// of about 1e-7 of the diagonal.
constexpr double kPivotTolerance = 1e-5;
// A variance below this share of the largest one is that of a constant
// band, left over from rounding.
constexpr double kConstantBand = 1e-12;

// Whether a pivot can be taken: positive and not vanishing against its
// row's original diagonal entry, which must not vanish against the largest
// one. Written so that a NaN fails as well.
bool usablePivot(double pivot, double diagonal, double largest)
{
    // The absolute floor of 1e-38 keeps tiny or denormal pivots out even when the diagonal itself
    // is tiny. For example, with a diagonal of 4, a pivot of 3e-5 fails because it is below 4e-5.
    return pivot > 1e-38 && pivot > kPivotTolerance * diagonal && diagonal > kConstantBand * largest;
}

// Largest absolute diagonal entry of a full n x n matrix stored row after row; 0 when n is 0.
double largestDiagonal(const std::vector<double> &a, int n)
{
    double m = 0;
    for (int i = 0; i < n; i++)
        m = std::max(m, std::fabs(a[std::size_t(i) * std::size_t(n) + std::size_t(i)]));
    return m;
}

}  // namespace

// x must hold n_ values. The cross products go in column order, (0,0), (0,1), (1,1), (0,2) and so
// on, with k running through them, and they are summed in double precision.
void SampleSums::add(const float *x)
{
    std::size_t k = 0;
    for (int j = 0; j < n_; j++) {
        const double xj = x[j];
        sum_[std::size_t(j)] += xj;
        for (int i = 0; i <= j; i++)
            cross_[k++] += double(x[i]) * xj;
    }
    count_++;
}

void SampleSums::clear()
{
    std::fill(sum_.begin(), sum_.end(), 0.0);
    std::fill(cross_.begin(), cross_.end(), 0.0);
    count_ = 0;
}

// Running mean with weight w = count_ / (count_ + k) on the old value. For example, 300 samples so
// far and a batch of 100 give w = 0.75, so the new mean is 0.25 of the batch mean plus 0.75 of the
// old one. The first fold has w = 0 and takes the batch as it is. An empty batch returns early and
// is not cleared.
void RunningMoments::fold(SampleSums &batch)
{
    const std::int64_t k = batch.count();
    if (k == 0)
        return;
    const double w = double(count_) / double(count_ + k);
    for (int i = 0; i < n_; i++)
        mean_[std::size_t(i)] = (1 - w) * (batch.sum()[std::size_t(i)] / double(k)) + w * mean_[std::size_t(i)];
    for (std::size_t i = 0; i < cross_.size(); i++)
        cross_[i] = (1 - w) * (batch.cross()[i] / double(k)) + w * cross_[i];
    count_ += k;
    batch.clear();
}

// Subtracts mean_i * mean_j from E[x_i x_j]. It must be called once, after the last fold: a second
// call subtracts again, and a later fold would mix centred and uncentred values.
void RunningMoments::centre()
{
    for (int j = 0; j < n_; j++)
        for (int i = 0; i <= j; i++)
            cross_[packedIndex(i, j)] -= mean_[std::size_t(i)] * mean_[std::size_t(j)];
}

// The stored covariance is turned back into a second moment by adding m_i m_j. It is averaged with
// the batch's second moment, B + b bT, and the product of the new means is subtracted. With
// nPixels 0 the weight w is 1, so the batch is taken unchanged. A non-positive k leaves the item
// untouched.
void pooledMerge(const StatItem &item, std::int64_t k, const double *b, const double *B)
{
    const int n = item.bands();
    const std::int64_t n0 = item.nPixels();
    const std::int64_t total = n0 + k;
    if (k <= 0 || total <= 0)
        return;
    const double w = double(k) / double(total);
    std::vector<double> m(static_cast<std::size_t>(n)), M(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        m[std::size_t(i)] = item.mean(i);
        M[std::size_t(i)] = (1 - w) * m[std::size_t(i)] + w * b[i];
    }
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++) {
            const std::size_t p = packedIndex(i, j);
            const double c = (1 - w) * (double(item.packed(p)) + m[std::size_t(i)] * m[std::size_t(j)]) +
                             w * (B[p] + b[i] * b[j]) - M[std::size_t(i)] * M[std::size_t(j)];
            item.setPacked(p, float(c));
        }
    for (int i = 0; i < n; i++)
        item.setMean(i, float(M[std::size_t(i)]));
    // nPixels is stored as 32 bits, so the pooled count saturates at 2^31 - 1.
    item.setNPixels(std::int32_t(std::min<std::int64_t>(total, 0x7fffffff)));
}

// The batch's share of the pooled count is w = k / n. Each band's change is measured against the
// old mean plus the old dmean, is stored as the new dmean, and feeds SRMD2, the root mean square
// of the changes over nb bands.
void mergeCluster(const IsoItem &item, int nb, std::int64_t k, const double *x)
{
    const std::int64_t n = std::int64_t(item.samples()) + k;
    if (k <= 0 || n <= 0)
        return;
    const float w = float(double(k) / double(n));
    double sq = 0;
    for (int b = 0; b < nb; b++) {
        const float m = item.mean(b);
        const float mNew = float(x[b]) * w + m * (1 - w);
        const float change = mNew - (m + item.dmean(b));
        item.setDmean(b, change);
        item.setMean(b, mNew);
        sq += double(change) * change;
    }
    item.setSamples(std::int32_t(std::min<std::int64_t>(n, 0x7fffffff)));
    item.setSrmd2(float(std::sqrt(sq / nb)));
}

// Returns NaN when either variance is not positive, and a NaN variance also fails the test.
double correlation(const StatItem &item, int i, int j)
{
    if (i == j)
        return 1.0;
    const double vi = item.cov(i, i), vj = item.cov(j, j);
    // Bands without variance have no correlation.
    if (!(vi > 0 && vj > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return double(item.cov(i, j)) / std::sqrt(vi) / std::sqrt(vj);
}

// All correlations are computed into c before anything is written. Writing in place would set a
// diagonal entry to 1 while later off-diagonal entries still need the original variance.
void normalise(const StatItem &item)
{
    const int n = item.bands();
    std::vector<float> c(packedSize(n));
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++)
            c[packedIndex(i, j)] = float(correlation(item, i, j));
    for (std::size_t p = 0; p < c.size(); p++)
        item.setPacked(p, c[p]);
    for (int i = 0; i < n; i++)
        item.setMean(i, 1.0f);
}

// Fills both triangles through cov(i, j), so the result is the full symmetric matrix.
std::vector<double> unpack(const StatItem &item)
{
    const int n = item.bands();
    std::vector<double> a(std::size_t(n) * std::size_t(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            a[std::size_t(i) * std::size_t(n) + std::size_t(j)] = item.cov(i, j);
    return a;
}

// At each step the unpivoted diagonal entry of largest magnitude is chosen, and ties go to the
// later index. original keeps each row's starting |diagonal| for the relative pivot test. After
// row q is scaled and eliminated from the others, column q becomes -a(i,q)/p and a(q,q) becomes
// 1/p, which inverts the matrix in place. For the 1 x 1 matrix [4], the result is 0.25 with det 4.
bool invertSymmetric(std::vector<double> &a, int n, double &det)
{
    const std::size_t N = std::size_t(n);
    auto at = [&](int i, int j) -> double & { return a[std::size_t(i) * N + std::size_t(j)]; };
    std::vector<double> original(N);
    for (int i = 0; i < n; i++)
        original[std::size_t(i)] = std::fabs(at(i, i));
    const double largest = largestDiagonal(a, n);
    std::vector<bool> pivoted(N, false);
    det = 1.0;
    for (int step = 0; step < n; step++) {
        int q = -1;
        double best = -1.0;
        for (int i = 0; i < n; i++)
            if (!pivoted[std::size_t(i)] && (q < 0 || std::fabs(at(i, i)) >= best)) {
                best = std::fabs(at(i, i));
                q = i;
            }
        pivoted[std::size_t(q)] = true;
        const double p = at(q, q);
        if (!usablePivot(p, original[std::size_t(q)], largest)) {
            console::err(format(msg::kZeroMainElement, n));
            det = 0.0;
            return false;
        }
        // This also sets a(q,q) to 1, which is overwritten with 1/p below.
        for (int j = 0; j < n; j++)
            at(q, j) /= p;
        for (int i = 0; i < n; i++) {
            if (i == q)
                continue;
            const double f = at(i, q);
            for (int j = 0; j < n; j++)
                if (j != q)
                    at(i, j) -= f * at(q, j);
        }
        // a(i,q) still holds the factor f here, because the elimination skipped column q.
        for (int i = 0; i < n; i++)
            at(i, q) /= -p;
        at(q, q) = 1.0 / p;
        det *= p;
    }
    return true;
}

// Cholesky factorisation column by column, with each pivot d checked by usablePivot against S's
// own diagonal. On failure w is left unchanged and logDet holds a partial sum. For S = [4], L is
// [2], logDet is ln 4 and w is [0.5].
bool whiteningFactor(const std::vector<double> &s, int n, std::vector<double> &w, double &logDet)
{
    const std::size_t N = std::size_t(n);
    std::vector<double> l(N * N, 0.0);
    const double largest = largestDiagonal(s, n);
    logDet = 0.0;
    for (std::size_t j = 0; j < N; j++) {
        double d = s[j * N + j];
        for (std::size_t k = 0; k < j; k++)
            d -= l[j * N + k] * l[j * N + k];
        if (!usablePivot(d, std::fabs(s[j * N + j]), largest))
            return false;
        const double ljj = std::sqrt(d);
        l[j * N + j] = ljj;
        logDet += 2.0 * std::log(ljj);
        for (std::size_t i = j + 1; i < N; i++) {
            double v = s[i * N + j];
            for (std::size_t k = 0; k < j; k++)
                v -= l[i * N + k] * l[j * N + k];
            l[i * N + j] = v / ljj;
        }
    }
    // Forward substitution for the columns of the inverse of L.
    w.assign(N * N, 0.0);
    // Column c of the inverse of L, found by forward substitution with the unit vector e_c.
    // Entries above the diagonal stay 0.
    for (std::size_t c = 0; c < N; c++) {
        w[c * N + c] = 1.0 / l[c * N + c];
        for (std::size_t i = c + 1; i < N; i++) {
            double v = 0.0;
            for (std::size_t k = c; k < i; k++)
                v -= l[i * N + k] * w[k * N + c];
            w[i * N + c] = v / l[i * N + i];
        }
    }
    return true;
}

bool invertStat(const StatItem &item, double &det)
{
    const int n = item.bands();
    det = 0.0;
    if (item.nPixels() < n) {
        console::err(msg::kNotEnoughSamples);
        return false;
    }
    std::vector<double> a = unpack(item);
    // !(det > 0) also rejects a product of pivots that underflowed to 0, and the item has not been
    // touched yet.
    if (!invertSymmetric(a, n, det) || !(det > 0.0))
        return false;
    // Only the upper triangle (i <= j) is written back, rounded to single precision.
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++)
            item.setPacked(packedIndex(i, j), float(a[std::size_t(i) * std::size_t(n) + std::size_t(j)]));
    return true;
}

}  // namespace quib::analysis
