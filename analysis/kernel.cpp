// Parsing of kernel text and the normalisation of its weights.
#include "analysis/kernel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "analysis/messages.h"
#include "frame/text.h"

namespace quib::analysis {

namespace {

// Tabs and carriage returns separate tokens too, so that files written on
// other systems read the same.
constexpr std::string_view kSeparators = " \n,;\t\r";

// Any run of separators splits the text, so empty tokens never appear: "2D 3,3;;1" gives "2D",
// "3", "3" and "1". The tokens are views into text and live only as long as it does.
std::vector<std::string_view> tokens(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (true) {
        pos = text.find_first_not_of(kSeparators, pos);
        if (pos == std::string_view::npos)
            return out;
        std::size_t end = text.find_first_of(kSeparators, pos);
        if (end == std::string_view::npos)
            end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
}

// The token is copied because strtol needs a terminator. It must be entirely a decimal integer, so
// "3x" fails, and an overflow fails through errno.
bool wholeInteger(std::string_view token, long &value)
{
    std::string s(token);
    char *end = nullptr;
    errno = 0;
    value = std::strtol(s.c_str(), &end, 10);
    return end != s.c_str() && *end == '\0' && errno == 0;
}

// Any strtod form is accepted if the whole token is used. Infinite or NaN results, including
// overflow, are rejected.
bool wholeNumber(std::string_view token, double &value)
{
    std::string s(token);
    char *end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && std::isfinite(value);
}

// The sum is zero when it vanishes against the weights' own size: what
// rounding leaves of an exactly balanced kernel must not blow it up.
void divideBySum(double *w, std::size_t n)
{
    // Weights {1, 2, 1} sum to 4 and become {0.25, 0.5, 0.25}. Weights {1, -2, 1} sum to 0 and
    // stay as they are.
    double sum = 0, size = 0;
    for (std::size_t i = 0; i < n; i++) {
        sum += w[i];
        size += std::fabs(w[i]);
    }
    if (sum == 0 || std::fabs(sum) <= 1e-9 * size)
        return;
    for (std::size_t i = 0; i < n; i++)
        w[i] /= sum;
}

}  // namespace

// An empty string means success; otherwise the message is returned. The kernel is reset first, but
// on an error it may already hold the type and sizes.
std::string parseKernel(std::string_view text, Kernel &kernel)
{
    kernel = Kernel{};
    const std::vector<std::string_view> t = tokens(text);
    if (t.empty())
        return msg::kKernelParse;
    if (t[0] == "2D")
        kernel.type = KernelType::Full;
    else if (t[0] == "1Ds")
        kernel.type = KernelType::Separable;
    else if (t[0] == "dynamic")
        kernel.type = KernelType::Dynamic;
    else if (t[0] == "median")
        kernel.type = KernelType::Median;
    else
        return format(msg::kKernelType, std::string(t[0]).c_str()) + "\n";
    long nx, ny;
    if (t.size() < 3 || !wholeInteger(t[1], nx) || !wholeInteger(t[2], ny))
        return msg::kKernelParse;
    // Values are clamped to the int range only so they can be printed; a huge size shows as
    // INT_MAX.
    auto printable = [](long v) { return int(std::clamp<long>(v, INT_MIN, INT_MAX)); };
    if (nx <= 0 || ny <= 0)
        return format(msg::kKernelDimension, printable(nx), printable(ny));
    // One side above the limit overflows whatever the other is.
    if (nx > kMaxKernelWeights || ny > kMaxKernelWeights)
        return format(msg::kKernelOverflow, printable(nx), printable(ny));
    kernel.nx = int(nx);
    kernel.ny = int(ny);
    // A separable kernel lists nx weights and then ny weights, so "1Ds 3 5" needs 8; a full kernel
    // of 3 x 5 needs 15. Dynamic and median kernels take sizes only, with no weights.
    const long size = kernel.type == KernelType::Separable ? nx + ny : nx * ny;
    if (size > kMaxKernelWeights)
        return format(msg::kKernelOverflow, kernel.nx, kernel.ny);
    const std::size_t expected =
        kernel.type == KernelType::Full || kernel.type == KernelType::Separable ? std::size_t(size) : 0;
    const std::size_t given = t.size() - 3;
    if (given < expected)
        return format(msg::kKernelElements, int(given), int(expected));
    // The first surplus token is quoted in the message.
    if (given > expected)
        return format(msg::kKernelEnd, std::string(t[3 + expected]).c_str());
    kernel.weights.resize(expected);
    for (std::size_t i = 0; i < expected; i++)
        if (!wholeNumber(t[3 + i], kernel.weights[i]))
            return msg::kKernelParse;
    return {};
}

// The two halves of a separable kernel are normalised independently. Dynamic and median kernels
// are left untouched.
void normaliseKernel(Kernel &kernel)
{
    if (kernel.type == KernelType::Full) {
        divideBySum(kernel.weights.data(), kernel.weights.size());
    } else if (kernel.type == KernelType::Separable) {
        divideBySum(kernel.weights.data(), std::size_t(kernel.nx));
        divideBySum(kernel.weights.data() + kernel.nx, std::size_t(kernel.ny));
    }
}

// An option starting with '@' is itself the kernel text. Otherwise the named file is read in
// binary chunks, and reading stops with TooLarge once kMaxKernelFile is exceeded, leaving text
// partly filled.
KernelSource kernelText(const char *option, std::string &text)
{
    text.clear();
    if (option[0] == '@') {
        text = option + 1;
        return KernelSource::Read;
    }
    // fclose runs on every return path through the deleter.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(option, "rb"), std::fclose);
    if (!file)
        return KernelSource::Unreadable;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxKernelFile)
            return KernelSource::TooLarge;
    }
    // ferror tells a read failure apart from a normal end of file.
    return std::ferror(file.get()) ? KernelSource::Unreadable : KernelSource::Read;
}

}  // namespace quib::analysis
