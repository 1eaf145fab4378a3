// Fast Fourier transforms of power-of-two lengths in single precision,
// several signals at a time: X[k] = sum_j x[j] exp(2 pi i d j k / n) with
// d = +1 or -1 (unscaled either way).
//
// A batch of B signals is held interleaved in separate real and imaginary
// arrays: element j of signal b at j * B + b. Every butterfly then works on
// B neighbouring values, which the vector units take whole whatever the
// stage, and rows or columns of an image become a batch by one gather.
#pragma once

#include <cstddef>
#include <vector>

namespace quib::analysis::fft {

// Whether n is a power of two (1 included).
inline bool isPowerOfTwo(long long n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

class Plan {
public:
    // Transforms of length n and of every power of two below it.
    explicit Plan(int n);
    int size() const { return n_; }

    // The complex transform of length m (a power of two, at most the
    // plan's size) of batch signals, in place; work holds as many values
    // as re and im (m * batch each).
    void complex(int m, float *re, float *im, int batch, int direction, float *workRe, float *workIm) const;

    // The transform of batch real signals of the plan's length n, given as
    // pairs packed into complex values: z[j] = x[2j] + i x[2j + 1], j < n/2.
    // re and im (and the work areas) hold (n/2 + 1) * batch values; the
    // result is X[0] ... X[n/2], the rest following from
    // X[n - k] = conj(X[k]).
    void realForward(float *re, float *im, int batch, int direction, float *workRe, float *workIm) const;

private:
    int n_;
    std::vector<float> cos_, sin_;  // exp(2 pi i k / n), k < n
};

}  // namespace quib::analysis::fft
