// Per-pixel operations of bound images.
#include "rimage/pixelops.h"

#include <climits>
#include <cstdint>
#include <cmath>

#include "console/calc.h"
#include "quib/ramimg.h"

namespace quib::pixelops {

namespace {

using C = const Context &;

double cx(C k) { return k.W / 2.0; }
double cy(C k) { return k.H / 2.0; }

// Truncation toward zero, saturated to the 32-bit range.
long long toInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<long long>(v);
}

int bitsOfType(int type)
{
    switch (type) {
    case PIXEL_1BIT: return 1;
    case PIXEL_4BITS: return 4;
    case PIXEL_BYTE: return 8;
    case PIXEL_SHORT:
    case PIXEL_USHORT: return 16;
    default: return 32;
    }
}

// Coordinate ramps of the small integer types wrap around their range.
float ramp(C k, double value)
{
    int bits = bitsOfType(k.type);
    if (bits <= 8)
        return float(toInt(value) % (1LL << bits));
    return float(value);
}

// Results of the comparisons: true gives b (or 255), false c (or v).
float choose(C k, bool truth)
{
    if (truth)
        return k.n > 1 ? k.b : 255.0f;
    return k.n > 2 ? k.c : k.v;
}

// e^(a * t) weighting where t is a distance raised to a power; t is 1 at
// distance 0.
float weighted(C k, double distance, double power)
{
    double t = distance == 0 ? 1.0 : std::pow(distance, power);
    return float(k.v * std::exp(double(k.a) * t));
}

double radius2(double dx, double dy)
{
    return dx * dx + dy * dy;
}

float opAssign(C k) { return k.a; }
float opAdd(C k) { return k.v + k.a; }
float opSub(C k) { return k.v - k.a; }
float opMul(C k) { return k.v * k.a; }
float opMulAdd(C k) { return k.v * k.a + k.b; }
float opDiv(C k) { return k.a == 0.0f ? float(double(k.v) * 1.0e30) : k.v / k.a; }
float opNot(C k)
{
    int bits = bitsOfType(k.type);
    if (bits == 1)
        return k.v == 0.0f ? 1.0f : 0.0f;
    long long inv = ~toInt(k.v);
    if (bits < 32)
        return float(inv & ((1LL << bits) - 1));
    return float(std::int32_t(inv));
}
float opAnd(C k) { return float(toInt(k.v) & toInt(k.a)); }
float opOr(C k) { return float(toInt(k.v) | toInt(k.a)); }
float opXor(C k) { return float(toInt(k.v) ^ toInt(k.a)); }
float opPow(C k) { return k.v == 0.0f ? 1.0f : float(std::pow(std::fabs(double(k.v)), double(k.a))); }
float opDistCentre(C k) { return float(std::sqrt(radius2(cx(k) - k.x, cy(k) - k.y))); }
float opDistPoint(C k) { return float(std::sqrt(radius2(double(k.a) - k.x, double(k.b) - k.y))); }
float opExp(C k) { return float(k.v * std::exp(double(k.a))); }
float opExpd1(C k) { return float(k.v * std::exp(double(k.a) * radius2(cx(k) - k.x, cy(k) - k.y))); }
float opExpd2(C k) { return weighted(k, radius2(cx(k) - k.x, cy(k) - k.y), k.b / 2.0); }
float opExpd4(C k) { return weighted(k, radius2((cx(k) - k.x) * k.c, (cy(k) - k.y) * k.d), k.b / 2.0); }
float opExpd6(C k) { return weighted(k, radius2((double(k.e) - k.x) * k.c, (double(k.f) - k.y) * k.d), k.b / 2.0); }
float opExpx1(C k) { return float(k.v * std::exp(double(k.a) * std::fabs(cx(k) - k.x))); }
float opExpx2(C k) { return weighted(k, std::fabs(cx(k) - k.x), k.b); }
float opExpx3(C k) { return weighted(k, std::fabs(double(k.c) - k.x), k.b); }
float opExpy1(C k) { return float(k.v * std::exp(double(k.a) * std::fabs(cy(k) - k.y))); }
float opExpy2(C k) { return weighted(k, std::fabs(cy(k) - k.y), k.b); }
float opExpy3(C k) { return weighted(k, std::fabs(double(k.c) - k.y), k.b); }
float opSinx1(C k) { return float(k.v * std::sin((k.x - cx(k)) * k.a)); }
float opSinx2(C k) { return float(k.v * std::sin((double(k.x) - k.b) * k.a)); }
float opSiny1(C k) { return float(k.v * std::sin((k.y - cy(k)) * k.a)); }
float opSiny2(C k) { return float(k.v * std::sin((double(k.y) - k.b) * k.a)); }
float opSin2(C k) { return float(k.v * std::sin((k.x - cx(k)) * k.a + (k.y - cy(k)) * k.b)); }
float opSin4(C k) { return float(k.v * std::sin((double(k.x) - k.c) * k.a + (double(k.y) - k.d) * k.b)); }
float opCosx1(C k) { return float(k.v * std::cos((k.x - cx(k)) * k.a)); }
float opCosx2(C k) { return float(k.v * std::cos((double(k.x) - k.b) * k.a)); }
float opCosy1(C k) { return float(k.v * std::cos((k.y - cy(k)) * k.a)); }
float opCosy2(C k) { return float(k.v * std::cos((double(k.y) - k.b) * k.a)); }
float opCos2(C k) { return float(k.v * std::cos((k.x - cx(k)) * k.a + (k.y - cy(k)) * k.b)); }
float opCos4(C k) { return float(k.v * std::cos((double(k.x) - k.c) * k.a + (double(k.y) - k.d) * k.b)); }
double regulariser(C k) { return k.b == 0.0f ? 1.0 : std::fabs(double(k.b)); }
float opDeconv2(C k) { return float(k.v * k.a / (double(k.a) * k.a + regulariser(k))); }
float opDeconv3(C k)
{
    double s = std::fabs(double(k.c)) + k.a;
    return float(k.v * s / (s * s + regulariser(k)));
}
float opLini(C k)
{
    double a = k.a, b = k.b, v = k.v;
    if (b == a)
        return k.v;
    if (b > a) {
        if (v < a)
            return k.c;
        if (v > b)
            return k.d;
    } else {
        if (v > a)
            return k.c;
        if (v < b)
            return k.d;
    }
    double f = (v - a) / (b - a);
    return float(k.d * f + (1.0 - f) * k.c);
}
float opIdiv(C k)
{
    long long a = toInt(k.a), v = toInt(k.v);
    return a == 0 ? 2147483647.0f : float(v / a);
}
float opMin(C k) { return k.v < k.a ? k.v : k.a; }
float opMax(C k) { return k.v > k.a ? k.v : k.a; }
// A zero divisor leaves the sample as it is.
float opMod(C k)
{
    long long a = toInt(k.a), v = toInt(k.v);
    return a == 0 ? k.v : float(v % a);
}
float opEq(C k) { return choose(k, k.v == k.a); }
float opLe(C k) { return choose(k, k.v <= k.a); }
float opLt(C k) { return choose(k, k.v < k.a); }
float opGe(C k) { return choose(k, k.v >= k.a); }
float opGt(C k) { return choose(k, k.v > k.a); }
float opLand(C k) { return choose(k, k.v != 0.0f && k.a != 0.0f); }
float opLor(C k) { return choose(k, k.v != 0.0f || k.a != 0.0f); }
float opNeg(C k) { return -k.v; }
float opInitx0(C k) { return ramp(k, k.x); }
float opInitx1(C k) { return float((k.x - cx(k)) * k.a); }
float opInitx2(C k) { return float((double(k.x) - k.b) * k.a); }
float opInity0(C k) { return ramp(k, k.y); }
float opInity1(C k) { return float((k.y - cy(k)) * k.a); }
float opInity2(C k) { return float((double(k.y) - k.b) * k.a); }
float opInitxy0(C k) { return ramp(k, double(k.x) + k.y); }
float opInitxy2(C k) { return float((k.x - cx(k)) * k.a + (k.y - cy(k)) * k.b); }
float opInitxy4(C k) { return float((double(k.x) - k.c) * k.a + (double(k.y) - k.d) * k.b); }
float opRand(C k) { return float(calc::random().next() / 32767.0 * k.a); }
float opRing(C k)
{
    double rho = std::sqrt(radius2(k.x - cx(k), k.y - cy(k)) / ((double(k.H) * k.H + double(k.W) * k.W) / 4.0));
    return float(127.5 + 127.5 * std::sin(2.0 * M_PI * k.v * rho));
}

const Operation kOperations[] = {
    {"=", 1, opAssign},      {"+", 1, opAdd},         {"-", 1, opSub},         {"*", 1, opMul},
    {"*", 2, opMulAdd},      {"/", 1, opDiv},         {"!", 0, opNot},         {"&", 1, opAnd},
    {"|", 1, opOr},          {"^", 1, opPow},         {"dist", 0, opDistCentre}, {"dist", 2, opDistPoint},
    {"exp", 1, opExp},       {"expd", 1, opExpd1},    {"expd", 2, opExpd2},    {"expd", 4, opExpd4},
    {"expd", 6, opExpd6},    {"expx", 1, opExpx1},    {"expx", 2, opExpx2},    {"expx", 3, opExpx3},
    {"expy", 1, opExpy1},    {"expy", 2, opExpy2},    {"expy", 3, opExpy3},    {"sinx", 1, opSinx1},
    {"sinx", 2, opSinx2},    {"siny", 1, opSiny1},    {"siny", 2, opSiny2},    {"sin", 2, opSin2},
    {"sin", 4, opSin4},      {"cosx", 1, opCosx1},    {"cosx", 2, opCosx2},    {"cosy", 1, opCosy1},
    {"cosy", 2, opCosy2},    {"cos", 2, opCos2},      {"cos", 4, opCos4},      {"deconv", 2, opDeconv2},
    {"deconv", 3, opDeconv3}, {"lini", 4, opLini},    {"idiv", 1, opIdiv},     {"min", 1, opMin},
    {"max", 1, opMax},       {"xor", 1, opXor},       {"%", 1, opMod},         {"==", 1, opEq},
    {"==", 2, opEq},         {"==", 3, opEq},         {"<=", 1, opLe},         {"<=", 2, opLe},
    {"<=", 3, opLe},         {"<", 1, opLt},          {"<", 2, opLt},          {"<", 3, opLt},
    {">=", 1, opGe},         {">=", 2, opGe},         {">=", 3, opGe},         {">", 1, opGt},
    {">", 2, opGt},          {">", 3, opGt},          {"&&", 1, opLand},       {"&&", 2, opLand},
    {"&&", 3, opLand},       {"||", 1, opLor},        {"||", 2, opLor},        {"||", 3, opLor},
    {"neg", 0, opNeg},       {"init", 1, opAssign},   {"initx", 0, opInitx0},  {"initx", 1, opInitx1},
    {"initx", 2, opInitx2},  {"inity", 0, opInity0},  {"inity", 1, opInity1},  {"inity", 2, opInity2},
    {"initxy", 0, opInitxy0}, {"initxy", 2, opInitxy2}, {"initxy", 4, opInitxy4}, {"rand", 1, opRand},
    {"ring", 0, opRing},
};

}  // namespace

const Operation *findOperation(std::string_view name, int operands)
{
    for (const Operation &op : kOperations)
        if (name == op.name && operands == op.operands)
            return &op;
    return nullptr;
}

std::vector<std::string> operationNames()
{
    std::vector<std::string> out;
    for (const Operation &op : kOperations)
        if (out.empty() || out.back() != op.name)
            out.push_back(op.name);
    return out;
}

}  // namespace quib::pixelops
