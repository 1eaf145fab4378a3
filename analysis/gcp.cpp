// The GCP list: its records, and the polynomial mapping fitted to the
// selected records by least squares on centred and scaled coordinates.
#include "analysis/gcp.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/lsq.h"
#include "analysis/messages.h"
#include "console/console.h"
#include "frame/text.h"

namespace quib::analysis {

// Counts terms by order: order 1 gives 3, order 2 gives 6 and order 3 gives 10, while order 0 is
// the bilinear set of 4. A negative order or one above kMaxOrder gives 0, which fit reports as
// BadOrder.
int termCount(int order)
{
    if (order == 0)
        return 4;
    if (order < 1 || order > kMaxOrder)
        return 0;
    return (order + 1) * (order + 2) / 2;
}

// Requires term < termCount(order). Example at order 3, term 6: the loop stops at d = 3 because 6
// is not below 6, k = 6 - 6 = 0, so the term is xi^3.
void termPowers(int order, int term, int &xiPower, int &etaPower)
{
    // Order 0 and terms 0 to 2 of the other orders come from this table, so term must be 0 to 3
    // here.
    if (term < 3 || order == 0) {
        static const int xi[] = {0, 1, 0, 1}, eta[] = {0, 0, 1, 1};
        xiPower = xi[term];
        etaPower = eta[term];
        return;
    }
    // Degree d holds d + 1 terms, starting at index d (d + 1) / 2.
    int d = 2;
    // Finds the smallest degree d whose running total (d + 1)(d + 2) / 2 exceeds term. Term 5 at
    // order 2 gives d = 2, k = 2 and the term eta^2.
    while ((d + 1) * (d + 2) / 2 <= term)
        d++;
    int k = term - d * (d + 1) / 2;
    xiPower = d - k;
    etaPower = k;
}

namespace {

// Repeated multiplication for n >= 0; n = 0 gives 1.
double power(double base, int n)
{
    double r = 1.0;
    for (int i = 0; i < n; i++)
        r *= base;
    return r;
}

// Sum of coefficients[i] t_i(xi, eta) for i >= 1.
double polynomialTail(const std::vector<double> &coefficients, int order, double xi, double eta)
{
    double s = 0.0;
    // Starts at 1 because callers add coefficient 0 themselves: evaluate adds it as is, and fit's
    // residual loop adds it before the means are folded in.
    for (int i = 1; i < int(coefficients.size()); i++) {
        int a, b;
        termPowers(order, i, a, b);
        s += coefficients[std::size_t(i)] * power(xi, a) * power(eta, b);
    }
    return s;
}

void printInvalidRecord(const std::string &text)
{
    std::string m = format(msg::kInvalidRecord, text.c_str());
    // The message must end in one newline before it goes to the console.
    if (m.empty() || m.back() != '\n')
        m += '\n';
    console::err(m);
}

// The mean of values, taken about the first so that large offsets (UTM
// eastings) keep their digits.
double meanOf(const std::vector<double> &values)
{
    // Requires a non-empty vector. Fit only calls it after n >= nt >= 3 selected records.
    double base = values.front(), s = 0.0;
    for (double x : values)
        s += x - base;
    return base + s / double(values.size());
}

}  // namespace

void Mapping::evaluate(double x, double y, double &u, double &v) const
{
    // Only centring is applied here, not scaling. Fit has already divided the scales out of the
    // coefficients.
    const double xi = x - xm, eta = y - ym;
    u = uPoly.at(0) + polynomialTail(uPoly, order, xi, eta);
    v = vPoly.at(0) + polynomialTail(vPoly, order, xi, eta);
}

bool GcpList::add(const GcpRecord &record)
{
    if (count() >= kMaxGcps) {
        console::err(msg::kGcpOverflow);
        return false;
    }
    records_.push_back(record);
    modified_ = true;
    return true;
}

bool GcpList::addText(const std::string &text)
{
    if (count() >= kMaxGcps) {
        console::err(msg::kGcpOverflow);
        return false;
    }
    GcpRecord r;
    int selected, id;
    // All six fields must convert. The selected field may be any integer, and any non-zero value
    // counts as selected.
    if (std::sscanf(text.c_str(), "%d %d %lf %lf %lf %lf", &selected, &id, &r.x, &r.y, &r.u, &r.v) != 6 ||
        id <= 0 || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.u) || !std::isfinite(r.v)) {
        printInvalidRecord(text);
        return false;
    }
    r.selected = selected;
    r.id = id;
    return add(r);
}

bool GcpList::put(const GcpRecord &record)
{
    // A record with a new id is appended. For a known id, only the four coordinates are replaced,
    // and the selected flag and residuals stay.
    const int index = find(record.id);
    if (index < 0)
        return add(record);
    GcpRecord &r = records_[std::size_t(index)];
    r.x = record.x;
    r.y = record.y;
    r.u = record.u;
    r.v = record.v;
    modified_ = true;
    return true;
}

int GcpList::find(int id) const
{
    for (int i = 0; i < count(); i++)
        if (records_[std::size_t(i)].id == id)
            return i;
    return -1;
}

bool GcpList::named(const std::vector<std::string> &words, bool byIndex, std::vector<int> &indices,
                    std::string &bad) const
{
    indices.clear();
    // "all" counts only when it is the sole word. Mixed with others it is an unparsable word.
    if (words.size() == 1 && words[0] == "all") {
        for (int i = 0; i < count(); i++)
            indices.push_back(i);
        return true;
    }
    for (const std::string &w : words) {
        char *end = nullptr;
        const long n = std::strtol(w.c_str(), &end, 10);
        // A word counts only when strtol consumes all of it, so "12x" and "" give -1. With byIndex
        // the number is an index, otherwise it is an id passed to find.
        const int index = w.empty() || *end || n < INT_MIN || n > INT_MAX ? -1 : byIndex ? int(n) : find(int(n));
        // On failure, indices keeps the entries gathered before the bad word. Repeated words give
        // repeated indices.
        if (index < 0 || index >= count()) {
            bad = w;
            return false;
        }
        indices.push_back(index);
    }
    return true;
}

bool GcpList::remove(int index)
{
    if (index < 0 || index >= count())
        return false;
    // Records after index shift down by one, and their ids stay unchanged.
    records_.erase(records_.begin() + index);
    modified_ = true;
    return true;
}

void GcpList::setSelected(int index, bool selected)
{
    // at() throws std::out_of_range for a bad index instead of ignoring it.
    records_.at(std::size_t(index)).selected = selected ? 1 : 0;
    modified_ = true;
}

FitStatus GcpList::fit(int order)
{
    if (order < 0)
        order = 0;
    const int nt = termCount(order);
    if (nt == 0) {
        console::err(format(msg::kInvalidOrder, order) + "\n");
        return FitStatus::BadOrder;
    }
    std::vector<double> xs, ys, us, vs;
    for (const GcpRecord &r : records_)
        if (r.selected) {
            xs.push_back(r.x);
            ys.push_back(r.y);
            us.push_back(r.u);
            vs.push_back(r.v);
        }
    const int n = int(xs.size());
    // There must be at least one selected record per unknown, for example 6 for order 2.
    if (n < nt) {
        console::err(msg::kNotEnoughGcps);
        return FitStatus::TooFew;
    }
    Mapping m;
    m.order = order;
    m.xm = meanOf(xs);
    m.ym = meanOf(ys);
    m.um = meanOf(us);
    m.vm = meanOf(vs);
    // Scale the centred coordinates to unit spread, so that the columns of
    // the system are of one size whatever the units.
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < n; i++) {
        sx += (xs[std::size_t(i)] - m.xm) * (xs[std::size_t(i)] - m.xm);
        sy += (ys[std::size_t(i)] - m.ym) * (ys[std::size_t(i)] - m.ym);
    }
    sx = std::sqrt(sx / n);
    sy = std::sqrt(sy / n);
    // Zero spread (every x equal) or a non-finite spread falls back to 1, so the division below
    // stays defined.
    if (!(sx > 0.0) || !std::isfinite(sx))
        sx = 1.0;
    if (!(sy > 0.0) || !std::isfinite(sy))
        sy = 1.0;
    std::vector<double> a(std::size_t(n) * std::size_t(nt));
    std::vector<std::vector<double>> rhs(2, std::vector<double>(std::size_t(n)));
    for (int i = 0; i < n; i++) {
        // Example: with x values 1000 and 3000, xm = 2000 and sx = 1000, so the two rows get xi =
        // -1 and +1.
        const double xi = (xs[std::size_t(i)] - m.xm) / sx, eta = (ys[std::size_t(i)] - m.ym) / sy;
        for (int t = 0; t < nt; t++) {
            int p, q;
            termPowers(order, t, p, q);
            a[std::size_t(i) * std::size_t(nt) + std::size_t(t)] = power(xi, p) * power(eta, q);
        }
        rhs[0][std::size_t(i)] = us[std::size_t(i)] - m.um;
        rhs[1][std::size_t(i)] = vs[std::size_t(i)] - m.vm;
    }
    // The coefficients for scaled coordinates are read back from the first nt entries of each rhs
    // vector.
    bool solved = leastSquares(std::move(a), n, nt, rhs);
    if (solved) {
        for (int t = 0; t < nt; t++) {
            int p, q;
            termPowers(order, t, p, q);
            // Converts a coefficient for scaled xi^p eta^q to one for unscaled centred
            // coordinates. With sx = 1000, a coefficient of 5 on xi becomes 0.005.
            const double scale = power(sx, p) * power(sy, q);
            rhs[0][std::size_t(t)] /= scale;
            rhs[1][std::size_t(t)] /= scale;
            solved = solved && std::isfinite(rhs[0][std::size_t(t)]) && std::isfinite(rhs[1][std::size_t(t)]);
        }
    }
    // Returns before the residual loop and before mapping_ is assigned, so on failure both stay as
    // they were.
    if (!solved) {
        console::err(format(msg::kDegenerateGcps, order) + "\n");
        return FitStatus::Degenerate;
    }
    m.uPoly = std::move(rhs[0]);
    m.vPoly = std::move(rhs[1]);
    // Residuals of every record, selected or not, against the centred
    // polynomial; the sums of squares over all records are divided by the
    // number of selected ones.
    double sumU = 0.0, sumV = 0.0;
    for (GcpRecord &r : records_) {
        const double xi = r.x - m.xm, eta = r.y - m.ym;
        // Both sides are still centred on um and vm here, because um and vm are only added to
        // coefficient 0 afterwards.
        const double du = (r.u - m.um) - m.uPoly[0] - polynomialTail(m.uPoly, order, xi, eta);
        const double dv = (r.v - m.vm) - m.vPoly[0] - polynomialTail(m.vPoly, order, xi, eta);
        r.dx = float(du);
        r.dy = float(dv);
        sumU += du * du;
        sumV += dv * dv;
    }
    m.uPoly[0] += m.um;
    m.vPoly[0] += m.vm;
    // The squares include unselected records, but the divisor is only the selected count n.
    m.rmsU = std::sqrt(sumU / n);
    m.rmsV = std::sqrt(sumV / n);
    m.rmsTotal = std::sqrt((sumU + sumV) / n);
    mapping_ = std::move(m);
    modified_ = true;
    return FitStatus::Fitted;
}

void GcpList::reverse()
{
    for (GcpRecord &r : records_) {
        std::swap(r.x, r.u);
        std::swap(r.y, r.v);
    }
    // The residuals from the last fit are kept, although they no longer match any mapping.
    mapping_.reset();
    modified_ = true;
}

std::string formatValues(const std::vector<double> &values, const char *format)
{
    std::string s;
    for (double v : values) {
        if (!s.empty())
            s += ' ';
        char text[64];
        // Each value is cut to 63 characters by the buffer size.
        std::snprintf(text, sizeof text, format, v);
        s += text;
    }
    return s;
}

GcpList GcpList::copy(bool selectedOnly) const
{
    GcpList c;
    for (const GcpRecord &r : records_)
        if (!selectedOnly || r.selected)
            c.records_.push_back(r);
    // The mapping is copied even when only selected records are kept. The new list starts with
    // modified false.
    c.mapping_ = mapping_;
    return c;
}

}  // namespace quib::analysis
