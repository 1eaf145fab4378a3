// Kernel text of the kernel filter: the kernel type, its size and its
// weights, read from tokens separated by blanks, newlines, commas or
// semicolons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quib::analysis {

enum class KernelType {
    Full,       // "2D": nx * ny weights, row after row
    Separable,  // "1Ds": nx row weights, then ny column weights
    Dynamic,    // "dynamic": local contrast stretch over the window
    Median,     // "median": the median of the window
};

inline constexpr int kMaxKernelWeights = 512;

struct Kernel {
    KernelType type = KernelType::Full;
    int nx = 0, ny = 0;
    std::vector<double> weights;

    // The window's reach left of and above its centre; the rest lies right
    // and below.
    int left() const { return nx / 2; }
    int above() const { return ny / 2; }
};

// Parses kernel text. Empty on success, otherwise the message that says
// what is wrong.
std::string parseKernel(std::string_view text, Kernel &kernel);

// Divides the weights by their sum (the row and the column weights of a
// separable kernel each by their own). A sum that is zero, or zero but for
// rounding, leaves the weights as they are.
void normaliseKernel(Kernel &kernel);

// The kernel text that -kn names: "@text" is the text itself, any other
// value a file whose whole content is the text.
enum class KernelSource { Read, Unreadable, TooLarge };
inline constexpr std::size_t kMaxKernelFile = 1 << 20;
KernelSource kernelText(const char *option, std::string &text);

}  // namespace quib::analysis
