// calc geocalc: the fit of a GCP list given as text records.
#include "analysis/geocalc.h"

#include "analysis/gcp.h"
#include "analysis/messages.h"
#include "frame/text.h"

namespace quib::analysis {

namespace {

std::string scientific(const std::vector<double> &values)
{
    std::string s;
    for (double v : values)
        s += (s.empty() ? "" : " ") + format("%15.7E", v);
    return s;
}

std::string withoutNewline(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

GeocalcResult geocalc(int order, const std::vector<std::string> &records, const std::string &file)
{
    GeocalcResult out;
    if (order < 0)
        order = 0;
    GcpList list;
    for (const std::string &r : records)
        if (!list.addText(r)) {
            out.error = list.count() >= kMaxGcps ? withoutNewline(msg::kGcpOverflow)
                                                 : format(msg::kInvalidRecord, r.c_str());
            return out;
        }
    switch (list.fit(order)) {
    case FitStatus::Fitted: break;
    case FitStatus::TooFew: out.error = msg::kNotEnoughSelected; return out;
    case FitStatus::Degenerate: out.error = withoutNewline(format(msg::kDegenerateGcps, order)); return out;
    case FitStatus::BadOrder: out.error = withoutNewline(format(msg::kInvalidOrder, order)); return out;
    }
    const Mapping &m = *list.mapping();
    if (!file.empty() && !saveParameters(m, file)) {
        out.error = msg::kErrorInSaving;
        return out;
    }
    for (const GcpRecord &r : list.records())
        out.residuals.push_back(format("%d %.3f %.3f", r.id, tidyZero(r.dx, 3), tidyZero(r.dy, 3)));
    out.uPolynomial = scientific(m.uPoly);
    out.vPolynomial = scientific(m.vPoly);
    out.rms = scientific({m.rmsU, m.rmsV, m.rmsTotal});
    out.ok = true;
    return out;
}

}  // namespace quib::analysis
