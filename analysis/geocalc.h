// The one-shot fit of calc geocalc: a GCP list given as text records,
// fitted and reported in the package's fixed formats.
#pragma once

#include <string>
#include <vector>

namespace quib::analysis {

struct GeocalcResult {
    bool ok = false;
    std::string error;                   // when not ok
    std::vector<std::string> residuals;  // "%d %.3f %.3f": id, DX, DY of every record
    std::string uPolynomial;             // "%15.7E" values separated by blanks
    std::string vPolynomial;
    std::string rms;                     // RMS_u, RMS_v, RMS_total
};

// Fits the records ("selected id x y u v" each) with an order; writes the
// mapping as a parameter file when file is not empty.
GeocalcResult geocalc(int order, const std::vector<std::string> &records, const std::string &file);

}  // namespace quib::analysis
