// The eigen engine: power iteration with deflation on a packed symmetric
// matrix, and the eigen analysis of a statistic into an "EIGENID" block.
#pragma once

#include <string>
#include <vector>

#include "analysis/feature.h"

namespace quib::analysis {

// The eigenvalue of largest magnitude of the packed symmetric n x n matrix
// a, with its unit eigenvector in x (n values); a is deflated by that pair
// afterwards, so the next call finds the next one. Iterates until the
// vector and the value change by at most tolerance, or iterations times.
double calcEV(std::vector<double> &a, double *x, int n, float tolerance, int iterations);

struct EigenRequest {
    int count = 0;               // eigenvectors wanted (at most the band count)
    int item = 0;                // the statistic
    bool normalise = false;      // of the correlation matrix instead of the covariance
    float tolerance = 1e-10f;
    int iterations = 512;
    std::string source;          // text of the block's private area
};

// Eigenvectors of statistic request.item of a "STATFTUR" block, largest
// eigenvalue first, with each one's share of the trace in percent; the
// private area keeps the statistic's variances and means. Moves the meter
// "egv". An empty Feature after "Error in creating EGV feature.\n".
Feature eigenAnalysis(const Feature &stats, const EigenRequest &request);

}  // namespace quib::analysis
