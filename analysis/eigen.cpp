// The eigen engine.
#include "analysis/eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/messages.h"
#include "analysis/statistics.h"
#include "console/console.h"
#include "quib/console.h"

namespace quib::analysis {

double calcEV(std::vector<double> &a, double *x, int n, float tolerance, int iterations)
{
    const std::size_t N = std::size_t(n);
    // A start with every component non-zero and unequal: a unit vector or
    // the vector of ones would be orthogonal to the leading eigenvector of
    // common matrices (diagonal ones, bands of equal variance), and the
    // iteration would then find a smaller eigenvalue first.
    for (std::size_t i = 0; i < N; i++)
        x[i] = std::sqrt(double(i + 2) / double(n + 1));
    std::vector<double> y(N);
    double lambda = 0.0, previous = 1000.0;
    for (int it = 0; it < iterations; it++) {
        for (int i = 0; i < n; i++) {
            double s = 0.0;
            for (int j = 0; j < n; j++)
                s += a[packedIndex(i, j)] * x[std::size_t(j)];
            y[std::size_t(i)] = s;
        }
        lambda = 0.0;
        for (std::size_t i = 0; i < N; i++)
            if (std::fabs(y[i]) > std::fabs(lambda))
                lambda = y[i];
        // The matrix annihilates the vector: what is left of it is zero.
        if (lambda == 0.0)
            break;
        double change = 0.0;
        for (std::size_t i = 0; i < N; i++) {
            const double v = y[i] / lambda;
            change = std::max(change, std::fabs(v - x[i]));
            x[i] = v;
        }
        const double delta = std::fabs(lambda - previous);
        previous = lambda;
        if (change <= tolerance && delta <= tolerance)
            break;
    }
    double norm = 0.0;
    for (std::size_t i = 0; i < N; i++)
        norm += x[i] * x[i];
    norm = std::sqrt(norm);
    for (std::size_t i = 0; i < N; i++)
        x[i] /= norm;
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++)
            a[packedIndex(i, j)] -= lambda * x[std::size_t(i)] * x[std::size_t(j)];
    return lambda;
}

Feature eigenAnalysis(const Feature &stats, const EigenRequest &request)
{
    const int nb = stats.bandCount();
    const int count = std::clamp(request.count, 0, nb);
    std::uint8_t *source = stats.item(request.item);
    Feature out = source ? Feature::create(FeatureKind::Eigen, stats.bands(), eigenItemSize(nb), count,
                                           eigenPrivateSize(nb))
                         : Feature();
    if (!out) {
        console::err(msg::kEgvFeature);
        return out;
    }
    // The analysis works on a copy: the caller's statistic stays as it is.
    std::vector<std::uint8_t> copy(source, source + stats.itemSize());
    StatItem item(copy.data(), nb);
    EigenInfo info(out.privateArea());
    info.setSource(request.source);
    info.setNormalized(request.normalise);
    for (int b = 0; b < nb; b++)
        info.setBand(b, item.cov(b, b), item.mean(b));
    if (request.normalise)
        normalise(item);

    std::vector<double> a(packedSize(nb));
    float trace = 0.0f;
    for (std::size_t p = 0; p < a.size(); p++)
        a[p] = item.packed(p);
    for (int b = 0; b < nb; b++)
        trace += item.cov(b, b);

    struct Pair {
        double value;
        std::vector<double> vector;
    };
    std::vector<Pair> pairs;
    std::vector<double> x(static_cast<std::size_t>(nb));
    for (int r = 0; r < count; r++) {
        double value = calcEV(a, x.data(), nb, request.tolerance, request.iterations);
        pairs.push_back({value, x});
        meterSet("egv", double(r + 1) / count);
    }
    // The iteration finds the largest eigenvalue first unless its start
    // happens to be orthogonal to that eigenvector: the sort makes sure.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair &l, const Pair &r) { return std::fabs(l.value) > std::fabs(r.value); });
    for (int r = 0; r < count; r++) {
        EigenItem e = out.eigen(r);
        e.setEvid(r);
        e.setValue(float(pairs[std::size_t(r)].value));
        e.setPercent(trace != 0.0f ? float(pairs[std::size_t(r)].value / trace * 100.0) : 0.0f);
        for (int b = 0; b < nb; b++)
            e.setComponent(b, float(pairs[std::size_t(r)].vector[std::size_t(b)]));
    }
    meterReset();
    return out;
}

}  // namespace quib::analysis
