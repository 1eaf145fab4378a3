// The printed form of feature blocks (rimage statinfo).
#pragma once

#include "analysis/feature.h"

namespace quib::analysis {

// What the statistics part prints: means, variances, covariance and
// correlation matrices; for cluster files MEAN and STD select the means
// and their changes.
enum InfoBits { kInfoMean = 1, kInfoStd = 2, kInfoCov = 4, kInfoCor = 8, kInfoAll = 15 };

// Words "MEAN", "STD", "COV", "COR", "ALL" and "DEF" separated by any of
// "|,;:"; false for another word.
bool parseInfoBits(const char *text, int &bits);

// Prints a block on the console's standard output. Statistics: only the
// item of index only (all when negative); with invert each printed
// statistic is inverted first (a copy: the block stays as it is).
void printFeature(const Feature &f, int bits, int only, bool invert);

}  // namespace quib::analysis
