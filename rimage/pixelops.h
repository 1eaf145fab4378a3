// Per-pixel operations of bound images: a table of named formulas, each
// chosen by its name and its number of operands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quib::pixelops {

// What a formula sees of one sample.
struct Context {
    int type = 0;        // pixel type id of the destination
    float x = 0, y = 0;  // position within the processed rectangle
    float H = 0, W = 0;  // rows and columns (of the source image when there is one)
    int n = 0;           // operands, the source sample included
    float v = 0;         // the destination sample
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

using Formula = float (*)(const Context &);
// A row of samples through one formula: dest[x] becomes the formula of
// (x, dest[x]) and, with a source row, of its sample src[x] as a.
using RowFunction = void (*)(Context &k, float *dest, const float *src, int width);

struct Operation {
    const char *name;
    int operands;
    Formula formula;
    RowFunction row;
};

const Operation *findOperation(std::string_view name, int operands);
// Every operation name once, in table order.
std::vector<std::string> operationNames();

}  // namespace quib::pixelops
