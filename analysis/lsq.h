// Linear least squares by Householder QR with column pivoting: the solver
// of the polynomial fits, sound for small and badly conditioned systems
// where normal equations would lose half the digits.
#pragma once

#include <vector>

namespace quib::analysis {

// Solves min |A x - b| for each right-hand side b. a holds A row by row
// (rows x cols, rows >= cols); every b has rows values. On success the
// solutions (cols values each) replace the right-hand sides. False when the
// columns of A are dependent: a diagonal element of R at or below tolerance
// times the largest one.
bool leastSquares(std::vector<double> a, int rows, int cols, std::vector<std::vector<double>> &rhs,
                  double tolerance = 1e-10);

}  // namespace quib::analysis
