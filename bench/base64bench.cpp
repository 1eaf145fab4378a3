// base64bench: encodes and decodes random bytes through the package's
// base64 codec in pieces of KB kilobytes (tile sized by default) until MB
// megabytes have passed each way; prints the throughput of each direction
// in GB/s of bytes, by wall clock and by the thread's processor time (which
// a busy machine disturbs less), and checks that the bytes come back.
//   base64bench [KB [MB]]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frame/base64.h"

namespace {

double seconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Times {
    double wall, cpu;
};

template <class F>
Times timed(F &&work)
{
    const double w = seconds(CLOCK_MONOTONIC), c = seconds(CLOCK_THREAD_CPUTIME_ID);
    work();
    return {seconds(CLOCK_MONOTONIC) - w, seconds(CLOCK_THREAD_CPUTIME_ID) - c};
}

}  // namespace

int main(int argc, char **argv)
{
    const std::size_t kb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const std::size_t mb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
    if (argc > 3 || kb == 0 || mb == 0) {
        std::fprintf(stderr, "usage: %s [KB [MB]]\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes(kb << 10), back;
    std::mt19937_64 random(7);
    for (auto &b : bytes)
        b = std::uint8_t(random());
    const std::size_t pieces = std::max<std::size_t>(1, (mb << 20) / bytes.size());
    std::string text;
    std::size_t check = 0;
    const Times encode = timed([&] {
        for (std::size_t i = 0; i < pieces; i++) {
            text = quib::encodeBase64(bytes.data(), bytes.size());
            check += std::size_t(text[i % text.size()]);
        }
    });
    bool ok = true;
    const Times decode = timed([&] {
        for (std::size_t i = 0; i < pieces; i++) {
            ok = quib::decodeBase64(text, back) && ok;
            check += back[i % back.size()];
        }
    });
    if (!ok || back != bytes) {
        std::fprintf(stderr, "base64 round trip failed\n");
        return 1;
    }
    const double gb = double(bytes.size()) * double(pieces) / 1e9;
    std::printf("base64 %zu KB pieces, %.0f MB: encode %.2f GB/s (cpu %.2f), decode %.2f GB/s (cpu %.2f) [%zu]\n", kb,
                gb * 1e3, gb / encode.wall, gb / encode.cpu, gb / decode.wall, gb / decode.cpu, check % 10);
    return 0;
}
