// Batched power-of-two FFTs: Stockham radix-4 stages (one radix-2 stage for
// odd powers) that leave the result in natural order without a bit-reversal
// pass, and the real-input transform as a complex one of half the length.
#include "analysis/fft.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace quib::analysis::fft {

namespace {

// The stages are compiled for the wider vector units too and chosen when
// the library loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define QUIB_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUIB_FFT_CLONES
#endif

// One radix-4 stage of length len from x to y; stride counts the stages
// done (elements of x are stride * batch values apart per step of p).
QUIB_FFT_CLONES
void radix4(int len, std::size_t span, const float *cosT, const float *sinT, int factor, float sign,
            const float *__restrict xr, const float *__restrict xi, float *__restrict yr, float *__restrict yi)
{
    const int q = len / 4;
    for (int p = 0; p < q; p++) {
        const std::size_t t1 = std::size_t(p) * std::size_t(factor);
        const float w1r = cosT[t1], w1i = sign * sinT[t1];
        const float w2r = cosT[2 * t1], w2i = sign * sinT[2 * t1];
        const float w3r = cosT[3 * t1], w3i = sign * sinT[3 * t1];
        const float *ar = xr + std::size_t(p) * span, *ai = xi + std::size_t(p) * span;
        const float *br = ar + std::size_t(q) * span, *bi = ai + std::size_t(q) * span;
        const float *cr = br + std::size_t(q) * span, *ci = bi + std::size_t(q) * span;
        const float *dr = cr + std::size_t(q) * span, *di = ci + std::size_t(q) * span;
        float *y0r = yr + std::size_t(4 * p) * span, *y0i = yi + std::size_t(4 * p) * span;
        float *y1r = y0r + span, *y1i = y0i + span;
        float *y2r = y1r + span, *y2i = y1i + span;
        float *y3r = y2r + span, *y3i = y2i + span;
        for (std::size_t i = 0; i < span; i++) {
            const float apcR = ar[i] + cr[i], apcI = ai[i] + ci[i];
            const float amcR = ar[i] - cr[i], amcI = ai[i] - ci[i];
            const float bpdR = br[i] + dr[i], bpdI = bi[i] + di[i];
            // sign * i * (b - d)
            const float jbR = -sign * (bi[i] - di[i]), jbI = sign * (br[i] - dr[i]);
            y0r[i] = apcR + bpdR;
            y0i[i] = apcI + bpdI;
            const float t1r = amcR + jbR, t1i = amcI + jbI;
            y1r[i] = w1r * t1r - w1i * t1i;
            y1i[i] = w1r * t1i + w1i * t1r;
            const float t2r = apcR - bpdR, t2i = apcI - bpdI;
            y2r[i] = w2r * t2r - w2i * t2i;
            y2i[i] = w2r * t2i + w2i * t2r;
            const float t3r = amcR - jbR, t3i = amcI - jbI;
            y3r[i] = w3r * t3r - w3i * t3i;
            y3i[i] = w3r * t3i + w3i * t3r;
        }
    }
}

QUIB_FFT_CLONES
void radix2(std::size_t span, const float *__restrict xr, const float *__restrict xi, float *__restrict yr,
            float *__restrict yi)
{
    for (std::size_t i = 0; i < span; i++) {
        const float ar = xr[i], ai = xi[i], br = xr[span + i], bi = xi[span + i];
        yr[i] = ar + br;
        yi[i] = ai + bi;
        yr[span + i] = ar - br;
        yi[span + i] = ai - bi;
    }
}

// X[k] and X[N - k] of the real transform from Z[k] and Z[N - k] of the
// packed half-length one, for k = 1 ... N/2.
QUIB_FFT_CLONES
void unpackReal(int half, int batch, const float *cosT, const float *sinT, float sign, float *__restrict re,
                float *__restrict im)
{
    const std::size_t B = std::size_t(batch);
    for (int k = 1; 2 * k <= half; k++) {
        const float wr = cosT[k], wi = sign * sinT[k];
        float *kr = re + std::size_t(k) * B, *ki = im + std::size_t(k) * B;
        float *mr = re + std::size_t(half - k) * B, *mi = im + std::size_t(half - k) * B;
        for (std::size_t b = 0; b < B; b++) {
            // E = (Z[k] + conj Z[N-k]) / 2, O = -i (Z[k] - conj Z[N-k]) / 2
            const float er = 0.5f * (kr[b] + mr[b]), ei = 0.5f * (ki[b] - mi[b]);
            const float orr = 0.5f * (ki[b] + mi[b]), oi = -0.5f * (kr[b] - mr[b]);
            const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
            // X[k] = E + w O; X[N - k] = conj(E - w O)
            kr[b] = er + tr;
            ki[b] = ei + ti;
            mr[b] = er - tr;
            mi[b] = ti - ei;
        }
    }
}

}  // namespace

Plan::Plan(int n) : n_(n), cos_(std::size_t(n)), sin_(std::size_t(n))
{
    for (int k = 0; k < n; k++) {
        const double a = 2.0 * M_PI * k / n;
        cos_[std::size_t(k)] = float(std::cos(a));
        sin_[std::size_t(k)] = float(std::sin(a));
    }
}

void Plan::complex(int m, float *re, float *im, int batch, int direction, float *workRe, float *workIm) const
{
    const float sign = direction >= 0 ? 1.0f : -1.0f;
    float *xr = re, *xi = im, *yr = workRe, *yi = workIm;
    int len = m;
    std::size_t span = std::size_t(batch);
    for (; len >= 4; len /= 4, span *= 4) {
        radix4(len, span, cos_.data(), sin_.data(), n_ / len, sign, xr, xi, yr, yi);
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    if (len == 2) {
        radix2(span, xr, xi, yr, yi);
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    if (xr != re) {
        const std::size_t bytes = std::size_t(m) * std::size_t(batch) * sizeof(float);
        std::memcpy(re, xr, bytes);
        std::memcpy(im, xi, bytes);
    }
}

void Plan::realForward(float *re, float *im, int batch, int direction, float *workRe, float *workIm) const
{
    const int half = n_ / 2;
    const float sign = direction >= 0 ? 1.0f : -1.0f;
    complex(half, re, im, batch, direction, workRe, workIm);
    const std::size_t B = std::size_t(batch), last = std::size_t(half) * B;
    for (std::size_t b = 0; b < B; b++) {
        const float zr = re[b], zi = im[b];
        re[b] = zr + zi;
        im[b] = 0.0f;
        re[last + b] = zr - zi;
        im[last + b] = 0.0f;
    }
    unpackReal(half, batch, cos_.data(), sin_.data(), sign, re, im);
}

}  // namespace quib::analysis::fft
