// Householder QR with column pivoting for the least-squares fits.
#include "analysis/lsq.h"

#include <cmath>
#include <numeric>
#include <utility>

namespace quib::analysis {

// Takes a by value because the factorisation overwrites it in place, leaving R on and above the
// diagonal; each right-hand side is turned into Q^T b and then replaced by its solution.
bool leastSquares(std::vector<double> a, int rows, int cols, std::vector<std::vector<double>> &rhs,
                  double tolerance)
{
    // Rejects underdetermined or malformed shapes before any work; an empty rhs list passes these
    // checks, so only the rank test can still fail.
    if (rows < cols || cols <= 0 || a.size() != std::size_t(rows) * std::size_t(cols))
        return false;
    for (const auto &b : rhs)
        if (b.size() != std::size_t(rows))
            return false;
    auto at = [&](int r, int c) -> double & { return a[std::size_t(r) * std::size_t(cols) + std::size_t(c)]; };
    // perm[k] is the original index of the column now at position k, so the solutions can be put
    // back in the caller's order at the end.
    std::vector<int> perm(static_cast<std::size_t>(cols));
    std::iota(perm.begin(), perm.end(), 0);
    std::vector<double> diag(std::size_t(cols), 0.0);
    for (int k = 0; k < cols; k++) {
        // Pivot: the remaining column with the largest norm below row k.
        int best = k;
        // Starts below any possible norm, so column k is always chosen when every remaining column
        // is zero, and the zero alpha below then reports dependence.
        double bestNorm = -1.0;
        for (int c = k; c < cols; c++) {
            double s = 0.0;
            for (int r = k; r < rows; r++)
                s += at(r, c) * at(r, c);
            if (s > bestNorm) {
                bestNorm = s;
                best = c;
            }
        }
        if (best != k) {
            for (int r = 0; r < rows; r++)
                std::swap(at(r, k), at(r, best));
            std::swap(perm[std::size_t(k)], perm[std::size_t(best)]);
        }
        double alpha = std::sqrt(bestNorm);
        // A zero remaining norm means the columns are dependent; a NaN or infinite entry also
        // fails here, since the test is written to be false for NaN.
        if (!(alpha > 0.0) || !std::isfinite(alpha))
            return false;
        // The sign is taken opposite to x0 so that x0 - alpha adds magnitudes instead of
        // cancelling: for x = (3, 4), alpha becomes -5 and v = (8, 4).
        if (at(k, k) > 0.0)
            alpha = -alpha;
        // Reflector v = x - alpha e1, kept in column k below the diagonal.
        std::vector<double> v(std::size_t(rows - k));
        for (int r = k; r < rows; r++)
            v[std::size_t(r - k)] = at(r, k);
        v[0] -= alpha;
        double vv = 0.0;
        for (double x : v)
            vv += x * x;
        diag[std::size_t(k)] = alpha;
        at(k, k) = alpha;
        for (int r = k + 1; r < rows; r++)
            at(r, k) = 0.0;
        if (vv == 0.0)
            continue;
        auto reflect = [&](auto &&get) {
            double s = 0.0;
            for (int r = k; r < rows; r++)
                s += v[std::size_t(r - k)] * get(r);
            // Applies H = I - 2 v v^T / (v^T v) to one column, touching only rows k and below.
            s *= 2.0 / vv;
            for (int r = k; r < rows; r++)
                get(r) -= s * v[std::size_t(r - k)];
        };
        for (int c = k + 1; c < cols; c++)
            reflect([&](int r) -> double & { return at(r, c); });
        for (auto &b : rhs)
            reflect([&](int r) -> double & { return b[std::size_t(r)]; });
    }
    // Column pivoting makes the first diagonal element the largest in magnitude, so the rank test
    // is relative to it.
    const double largest = std::fabs(diag[0]);
    for (double d : diag)
        if (!(std::fabs(d) > tolerance * largest))
            return false;
    for (auto &b : rhs) {
        std::vector<double> x(std::size_t(cols), 0.0);
        // Back substitution on the upper triangle R, from the last unknown up.
        for (int k = cols - 1; k >= 0; k--) {
            double s = b[std::size_t(k)];
            for (int c = k + 1; c < cols; c++)
                s -= at(k, c) * x[std::size_t(c)];
            x[std::size_t(k)] = s / at(k, k);
        }
        std::vector<double> out(static_cast<std::size_t>(cols));
        // Undoes the pivoting: if the columns ended up in the order (2, 0, 1), then x[0] is the
        // solution for original column 2.
        for (int k = 0; k < cols; k++)
            out[std::size_t(perm[std::size_t(k)])] = x[std::size_t(k)];
        b = std::move(out);
    }
    return true;
}

}  // namespace quib::analysis
