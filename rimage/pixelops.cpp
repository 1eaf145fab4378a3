// Per-pixel operations of bound images.
#include "rimage/pixelops.h"

#include <climits>
#include <cstdint>
#include <cmath>

#include "calc/calc.h"
#include "quib/ramimg.h"

namespace quib::pixelops {

namespace {

using C = const Context &;

// Evaluates named per-pixel formulas over rows of float samples. Each formula reads a Context
// holding the sample position, the rectangle size, the destination sample v and the operands a to
// f, and returns the new sample. kOperations pairs each name and operand count with its formula
// and with a rowLoop instantiation made for that formula. findOperation picks the first entry
// matching both keys. The caller owns the Context, while rowLoop writes only x, v and, given a
// source row, a into it before each call.
double cx(C k) { return k.W / 2.0; }
// Half the height rather than half the last index: H = 4 puts the centre at 2.0 and H = 5 at 2.5,
// so an odd size has no pixel index exactly on it.
double cy(C k) { return k.H / 2.0; }

// Truncation toward zero, saturated to the 32-bit range.
long long toInt(double v)
{
    // NaN is mapped to 0 first, because converting NaN to an integer type is undefined.
    if (std::isnan(v))
        return 0;
    // The bounds are compared as doubles before the cast, so 3e9 gives INT_MAX, while -1.9 falls
    // through and truncates to -1.
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<long long>(v);
}

// Any type not listed counts as 32 bits, which turns off the wrapping in ramp and the masking in
// opNot.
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
    // With PIXEL_BYTE, x = 300 gives 300 % 256 = 44. With PIXEL_1BIT the ramp alternates 0, 1, 0,
    // 1. The remainder keeps the sign of the value.
    int bits = bitsOfType(k.type);
    if (bits <= 8)
        return float(toInt(value) % (1LL << bits));
    return float(value);
}

// Results of the comparisons: true gives b (or 255), false c (or v).
float choose(C k, bool truth)
{
    // n counts the source sample as well. With n = 1, true gives 255 and false keeps v. With n =
    // 2, true gives b and false keeps v. With n = 3, v = 10, a = 20, b = 1 and c = 0, the
    // comparison "<" gives 1.
    if (truth)
        return k.n > 1 ? k.b : 255.0f;
    return k.n > 2 ? k.c : k.v;
}

// e^(a * t) weighting where t is a distance raised to a power; t is 1 at
// distance 0.
float weighted(C k, double distance, double power)
{
    // Forcing 1 also avoids pow(0, p), which is 0 for a positive p and infinite for a negative
    // one. The expd callers pass a squared radius with power b / 2, so t = r^b; dx = 3, dy = 4 and
    // b = 2 give t = 25.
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
// A zero divisor scales v by 1e30 instead of dividing, so v = 0 gives 0 rather than NaN.
float opDiv(C k) { return k.a == 0.0f ? float(double(k.v) * 1.0e30) : k.v / k.a; }
float opNot(C k)
{
    // One-bit samples get a logical not. Other types get the bitwise complement of the truncated
    // value, masked to the type's width: a byte with v = 5 gives ~5 & 255 = 250.
    int bits = bitsOfType(k.type);
    if (bits == 1)
        return k.v == 0.0f ? 1.0f : 0.0f;
    long long inv = ~toInt(k.v);
    if (bits < 32)
        return float(inv & ((1LL << bits) - 1));
    // Without a mask the complement is kept as a signed 32-bit value, so 5 becomes -6.
    return float(std::int32_t(inv));
}
float opAnd(C k) { return float(toInt(k.v) & toInt(k.a)); }
float opOr(C k) { return float(toInt(k.v) | toInt(k.a)); }
float opXor(C k) { return float(toInt(k.v) ^ toInt(k.a)); }
// v = 0 gives 1 whatever a is. A negative v uses its magnitude, so v = -2 and a = 3 give 8.
float opPow(C k) { return k.v == 0.0f ? 1.0f : float(std::pow(std::fabs(double(k.v)), double(k.a))); }
float opDistCentre(C k) { return float(std::sqrt(radius2(cx(k) - k.x, cy(k) - k.y))); }
float opDistPoint(C k) { return float(std::sqrt(radius2(double(k.a) - k.x, double(k.b) - k.y))); }
float opExp(C k) { return float(k.v * std::exp(double(k.a))); }
// The exponent takes the squared distance from the centre as it is, with no power applied.
float opExpd1(C k) { return float(k.v * std::exp(double(k.a) * radius2(cx(k) - k.x, cy(k) - k.y))); }
float opExpd2(C k) { return weighted(k, radius2(cx(k) - k.x, cy(k) - k.y), k.b / 2.0); }
// c and d scale the x and y offsets before squaring, which gives elliptical contours around the
// centre. opExpd6 is the same but puts the centre at (e, f).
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
// A zero b becomes 1, so the denominators of the deconv formulas stay non-zero whenever a or s is
// real. For example, v = 10, a = 2 and b = 0 give 10 * 2 / (4 + 1) = 4.
double regulariser(C k) { return k.b == 0.0f ? 1.0 : std::fabs(double(k.b)); }
float opDeconv2(C k) { return float(k.v * k.a / (double(k.a) * k.a + regulariser(k))); }
float opDeconv3(C k)
{
    double s = std::fabs(double(k.c)) + k.a;
    return float(k.v * s / (s * s + regulariser(k)));
}
float opLini(C k)
{
    // Maps v linearly from the range a..b onto c..d and holds values outside at c or d. With a =
    // 0, b = 100, c = 0 and d = 255, v = 50 gives 127.5 and v = 150 gives 255.
    double a = k.a, b = k.b, v = k.v;
    // Equal ends would divide by zero below, so the sample is returned unchanged.
    if (b == a)
        return k.v;
    if (b > a) {
        if (v < a)
            return k.c;
        if (v > b)
            return k.d;
    } else {
        // A falling range (b < a) mirrors the tests, so values above a still map to c.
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
    // Both values are truncated and saturated first, then divided with truncation: v = -7 and a =
    // 2 give -3. A zero divisor yields the int maximum.
    long long a = toInt(k.a), v = toInt(k.v);
    return a == 0 ? 2147483647.0f : float(v / a);
}
float opMin(C k) { return k.v < k.a ? k.v : k.a; }
float opMax(C k) { return k.v > k.a ? k.v : k.a; }
// A zero divisor leaves the sample as it is.
float opMod(C k)
{
    // The remainder takes the sign of v: v = -7 and a = 3 give -1.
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
    // rho is the distance from the centre divided by half the diagonal, so it is 0 at the centre
    // and 1 at the corners. v is then the number of sine cycles from the centre to a corner, and
    // the output swings between 0 and 255 around 127.5.
    double rho = std::sqrt(radius2(k.x - cx(k), k.y - cy(k)) / ((double(k.H) * k.H + double(k.W) * k.W) / 4.0));
    return float(127.5 + 127.5 * std::sin(2.0 * M_PI * k.v * rho));
}

// Each formula also gets its own row loop, so that it is inlined there.
template <Formula F>
void rowLoop(Context &k, float *dest, const float *src, int width)
{
    // Without a source row, a keeps the value the caller stored, which serves as a constant
    // operand. y is never touched here, so the caller sets it per row.
    if (src) {
        for (int x = 0; x < width; x++) {
            k.x = float(x);
            k.v = dest[x];
            k.a = src[x];
            // dest is updated in place. The formula reads the old sample through v before it is
            // overwritten.
            dest[x] = F(k);
        }
    } else {
        for (int x = 0; x < width; x++) {
            k.x = float(x);
            k.v = dest[x];
            dest[x] = F(k);
        }
    }
}

#define OP(name, operands, formula) {name, operands, formula, rowLoop<formula>}
// findOperation returns the first match, and operationNames drops only repeats of the previous
// name. All entries sharing a name therefore sit next to each other, for example the three "=="
// forms with one, two and three operands.
const Operation kOperations[] = {
    OP("=", 1, opAssign),      OP("+", 1, opAdd),         OP("-", 1, opSub),         OP("*", 1, opMul),
    OP("*", 2, opMulAdd),      OP("/", 1, opDiv),         OP("!", 0, opNot),         OP("&", 1, opAnd),
    OP("|", 1, opOr),          OP("^", 1, opPow),         OP("dist", 0, opDistCentre), OP("dist", 2, opDistPoint),
    OP("exp", 1, opExp),       OP("expd", 1, opExpd1),    OP("expd", 2, opExpd2),    OP("expd", 4, opExpd4),
    OP("expd", 6, opExpd6),    OP("expx", 1, opExpx1),    OP("expx", 2, opExpx2),    OP("expx", 3, opExpx3),
    OP("expy", 1, opExpy1),    OP("expy", 2, opExpy2),    OP("expy", 3, opExpy3),    OP("sinx", 1, opSinx1),
    OP("sinx", 2, opSinx2),    OP("siny", 1, opSiny1),    OP("siny", 2, opSiny2),    OP("sin", 2, opSin2),
    OP("sin", 4, opSin4),      OP("cosx", 1, opCosx1),    OP("cosx", 2, opCosx2),    OP("cosy", 1, opCosy1),
    OP("cosy", 2, opCosy2),    OP("cos", 2, opCos2),      OP("cos", 4, opCos4),      OP("deconv", 2, opDeconv2),
    OP("deconv", 3, opDeconv3), OP("lini", 4, opLini),    OP("idiv", 1, opIdiv),     OP("min", 1, opMin),
    OP("max", 1, opMax),       OP("xor", 1, opXor),       OP("%", 1, opMod),         OP("==", 1, opEq),
    OP("==", 2, opEq),         OP("==", 3, opEq),         OP("<=", 1, opLe),         OP("<=", 2, opLe),
    OP("<=", 3, opLe),         OP("<", 1, opLt),          OP("<", 2, opLt),          OP("<", 3, opLt),
    OP(">=", 1, opGe),         OP(">=", 2, opGe),         OP(">=", 3, opGe),         OP(">", 1, opGt),
    OP(">", 2, opGt),          OP(">", 3, opGt),          OP("&&", 1, opLand),       OP("&&", 2, opLand),
    OP("&&", 3, opLand),       OP("||", 1, opLor),        OP("||", 2, opLor),        OP("||", 3, opLor),
    OP("neg", 0, opNeg),       OP("init", 1, opAssign),   OP("initx", 0, opInitx0),  OP("initx", 1, opInitx1),
    OP("initx", 2, opInitx2),  OP("inity", 0, opInity0),  OP("inity", 1, opInity1),  OP("inity", 2, opInity2),
    OP("initxy", 0, opInitxy0), OP("initxy", 2, opInitxy2), OP("initxy", 4, opInitxy4), OP("rand", 1, opRand),
    OP("ring", 0, opRing),
};
#undef OP

}  // namespace

const Operation *findOperation(std::string_view name, int operands)
{
    // A linear scan on both keys; a pair that is not listed, such as "expd" with 3 operands,
    // yields null.
    for (const Operation &op : kOperations)
        if (name == op.name && operands == op.operands)
            return &op;
    return nullptr;
}

std::vector<std::string> operationNames()
{
    std::vector<std::string> out;
    // Only consecutive duplicates are skipped, which lists each name once because the table keeps
    // each name's entries together.
    for (const Operation &op : kOperations)
        if (out.empty() || out.back() != op.name)
            out.push_back(op.name);
    return out;
}

}  // namespace quib::pixelops
