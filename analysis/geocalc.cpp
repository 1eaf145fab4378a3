// calc geocalc: the fit of a GCP list given as text records.
#include "analysis/geocalc.h"

#include "analysis/gcp.h"
#include "analysis/messages.h"
#include "frame/text.h"

namespace quib::analysis {

GeocalcResult geocalc(int order, const std::vector<std::string> &records, const std::string &file)
{
    GeocalcResult out;
    // A negative order is raised to 0 before fitting; any other order the fit rejects comes back
    // as BadOrder.
    if (order < 0)
        order = 0;
    GcpList list;
    for (const std::string &r : records)
        if (!list.addText(r)) {
            // A record that fails once the list already holds kMaxGcps points is reported as an
            // overflow, not as an invalid record.
            out.error = list.count() >= kMaxGcps ? msg::kObjOverflow
                                                 : format(msg::kInvalidRecord, r.c_str());
            return out;
        }
    // Every status but Fitted returns with ok still false and no residuals or polynomials filled.
    switch (list.fit(order)) {
    case FitStatus::Fitted: break;
    case FitStatus::TooFew: out.error = msg::kNotEnoughSelected; return out;
    case FitStatus::Degenerate: out.error = format(msg::kDegenerateGcps, order); return out;
    case FitStatus::BadOrder: out.error = format(msg::kInvalidOrder, order); return out;
    }
    const Mapping &m = *list.mapping();
    // Saving comes before any formatting, so a failed save leaves the residuals, polynomials and
    // RMS empty.
    if (!file.empty() && !saveParameters(m, file)) {
        out.error = msg::kErrorInSaving;
        return out;
    }
    // One residual line per record in the list, in list order.
    for (const GcpRecord &r : list.records())
        out.residuals.push_back(format("%d %.3f %.3f", r.id, tidyZero(r.dx, 3), tidyZero(r.dy, 3)));
    out.uPolynomial = formatValues(m.uPoly, "%15.7E");
    out.vPolynomial = formatValues(m.vPoly, "%15.7E");
    out.rms = formatValues({m.rmsU, m.rmsV, m.rmsTotal}, "%15.7E");
    out.ok = true;
    return out;
}

}  // namespace quib::analysis
