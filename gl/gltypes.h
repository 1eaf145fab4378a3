// GL type codes of the data objects: sizes, names, the one dispatch from a
// code to a C++ type, and the conversion of numbers into each type.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace quib::gl {

enum TypeCode : int {
    kByte = 5120,    // GL_BYTE
    kUByte = 5121,   // GL_UNSIGNED_BYTE
    kShort = 5122,   // GL_SHORT
    kUShort = 5123,  // GL_UNSIGNED_SHORT
    kInt = 5124,     // GL_INT
    kUInt = 5125,    // GL_UNSIGNED_INT
    kFloat = 5126,   // GL_FLOAT
    kDouble = 5130,  // GL_DOUBLE
    kQuadric = 40960,
    kNurbs = 40961,
    kTess = 40962,
    kChar = 40963,
};

// Bytes per item; 0 for an unknown code. GLU objects are one pointer.
int typeSize(int code);
// "GLfloat", "GLUquadric", ...; empty for an unknown code.
std::string_view typeName(int code);
// The code of a type name, or -1.
int typeOfName(std::string_view name);

inline bool isNumeric(int code)
{
    return code == kByte || code == kUByte || code == kShort || code == kUShort || code == kInt || code == kUInt ||
           code == kFloat || code == kDouble;
}

inline bool isGluObject(int code)
{
    return code == kQuadric || code == kNurbs || code == kTess;
}

template <class T>
struct TypeTag {
    using type = T;
};

// Calls f(TypeTag<T>{}) with the C++ type of a numeric code; false (f not
// called) for other codes.
template <class F>
bool withNumericType(int code, F &&f)
{
    switch (code) {
    case kByte: f(TypeTag<std::int8_t>{}); return true;
    case kUByte: f(TypeTag<std::uint8_t>{}); return true;
    case kShort: f(TypeTag<std::int16_t>{}); return true;
    case kUShort: f(TypeTag<std::uint16_t>{}); return true;
    case kInt: f(TypeTag<std::int32_t>{}); return true;
    case kUInt: f(TypeTag<std::uint32_t>{}); return true;
    case kFloat: f(TypeTag<float>{}); return true;
    case kDouble: f(TypeTag<double>{}); return true;
    default: return false;
    }
}

// A number in type T: integers truncated toward zero and clamped to the
// type's range (NaN gives 0), floating values as they are.
template <class T>
T fromDouble(double v)
{
    if constexpr (std::is_floating_point_v<T>) {
        return T(v);
    } else {
        if (std::isnan(v))
            return 0;
        if (v <= double(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (v >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return T(v);
    }
}

}  // namespace quib::gl
