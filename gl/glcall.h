// The one-command-per-function layer. Every library function the family
// offers is one row of a table (signatures.cpp): the command name, the kind
// of each C parameter, the enumerant sets of the command and the function
// itself, whose C parameter types the template below reads. One engine
// converts the words, checks every array against what the call will read
// or write, makes the call and formats the result. Commands that fit no
// signature (data objects, glGet, GLU objects) are rows with a handler.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <tcl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "gl/enums.h"
#include "gl/gltypes.h"

namespace quib::gl {

struct Target;
struct DataObject;

inline constexpr int kMaxParams = 12;

// A converted argument: an integer, a floating value or a pointer.
struct Slot {
    long long i = 0;
    double d = 0;
    void *p = nullptr;
};

struct CallResult {
    enum Kind { Void, Integer, Real, Text } kind = Void;
    long long i = 0;
    double d = 0;
    const char *s = nullptr;
};

// What the template knows of a library function: its parameters (the GL
// type of what each pointer points to; 0 for numbers; -1 for void), the
// integer range of each number, and the call itself.
struct CallInfo {
    int arity;
    std::array<int, kMaxParams> pointee;
    std::array<long long, kMaxParams> min, max;  // integer parameters
    void (*invoke)(const Slot *slots, CallResult &result);
};

namespace detail {

template <class T>
struct FnTraits;
template <class R, class... P>
struct FnTraits<R (*)(P...)> {
    using Ret = R;
    using Params = std::tuple<P...>;
    static constexpr int arity = int(sizeof...(P));
};

template <class>
inline constexpr bool kUnsupported = false;

// The GL type code of what a pointer parameter points to.
template <class P>
constexpr int pointeeCode()
{
    if constexpr (!std::is_pointer_v<P>) {
        return 0;
    } else {
        using U = std::remove_cv_t<std::remove_pointer_t<P>>;
        if constexpr (std::is_void_v<U>)
            return -1;
        else if constexpr (std::is_same_v<U, GLfloat>)
            return kFloat;
        else if constexpr (std::is_same_v<U, GLdouble>)
            return kDouble;
        else if constexpr (std::is_same_v<U, GLint>)
            return kInt;
        else if constexpr (std::is_same_v<U, GLuint>)
            return kUInt;
        else if constexpr (std::is_same_v<U, GLshort>)
            return kShort;
        else if constexpr (std::is_same_v<U, GLushort>)
            return kUShort;
        else if constexpr (std::is_same_v<U, GLbyte>)
            return kByte;
        else if constexpr (std::is_same_v<U, GLubyte>)
            return kUByte;
        else if constexpr (std::is_same_v<U, GLUquadric>)
            return kQuadric;
        else if constexpr (std::is_same_v<U, GLUnurbs>)
            return kNurbs;
        else if constexpr (std::is_same_v<U, GLUtesselator>)
            return kTess;
        else
            static_assert(kUnsupported<U>, "a pointer type the family does not know");
    }
}

template <class P>
P fromSlot(const Slot &s)
{
    if constexpr (std::is_pointer_v<P>)
        return reinterpret_cast<P>(s.p);
    else if constexpr (std::is_floating_point_v<P>)
        return P(s.d);
    else
        return P(s.i);
}

template <class R>
void store(CallResult &r, R value)
{
    if constexpr (std::is_pointer_v<R>) {
        r.kind = CallResult::Text;
        r.s = reinterpret_cast<const char *>(value);
    } else if constexpr (std::is_floating_point_v<R>) {
        r.kind = CallResult::Real;
        r.d = double(value);
    } else {
        r.kind = CallResult::Integer;
        r.i = (long long)value;
    }
}

template <auto F, std::size_t... I>
void invokeWith(const Slot *s, CallResult &r, std::index_sequence<I...>)
{
    using T = FnTraits<decltype(F)>;
    using R = typename T::Ret;
    if constexpr (std::is_void_v<R>)
        F(fromSlot<std::tuple_element_t<I, typename T::Params>>(s[I])...);
    else
        store<R>(r, F(fromSlot<std::tuple_element_t<I, typename T::Params>>(s[I])...));
}

template <auto F>
void invoke(const Slot *s, CallResult &r)
{
    invokeWith<F>(s, r, std::make_index_sequence<std::size_t(FnTraits<decltype(F)>::arity)>{});
}

template <class P>
constexpr long long lowest()
{
    if constexpr (std::is_integral_v<P>)
        return (long long)std::numeric_limits<P>::min();
    else
        return std::numeric_limits<long long>::min();
}

template <class P>
constexpr long long highest()
{
    if constexpr (std::is_integral_v<P> && sizeof(P) < sizeof(long long))
        return (long long)std::numeric_limits<P>::max();
    else
        return std::numeric_limits<long long>::max();
}

template <auto F, std::size_t... I>
constexpr CallInfo makeInfo(std::index_sequence<I...>)
{
    using Params = typename FnTraits<decltype(F)>::Params;
    return CallInfo{int(sizeof...(I)),
                    {pointeeCode<std::tuple_element_t<I, Params>>()...},
                    {lowest<std::tuple_element_t<I, Params>>()...},
                    {highest<std::tuple_element_t<I, Params>>()...},
                    &invoke<F>};
}

}  // namespace detail

template <auto F>
inline const CallInfo kCall =
    detail::makeInfo<F>(std::make_index_sequence<std::size_t(detail::FnTraits<decltype(F)>::arity)>{});

struct Command;

// One call of a command: the words, the current target and, for handlers,
// the helpers that convert words as the engine does.
struct Invocation {
    Tcl_Interp *interp;
    const Command &command;
    Target &target;
    int objc;
    Tcl_Obj *const *objv;

    int fail(const std::string &text);  // the error as the result, TCL_ERROR
    const Enumerant *enumerant(Tcl_Obj *word);  // null (and "GLenum Error") on a miss
    bool number(Tcl_Obj *word, double &out);    // number, data-object item or enumerant
    bool integer(Tcl_Obj *word, long long &out);
    // The values of a list word or of a referenced data object.
    bool values(Tcl_Obj *word, std::vector<double> &out);
    // The data object a word references (null and an error when it does not).
    DataObject *object(Tcl_Obj *word, std::size_t *first = nullptr, std::size_t *count = nullptr);
};

using Handler = int (*)(Invocation &);
using Check = bool (*)(Invocation &, const Slot *slots, std::string &why);

struct Row {
    const char *name;
    const char *spec;        // parameter kinds, see glcall.cpp
    const CallInfo *call;    // the library function, or null with
    Handler handler;         // a procedure of its own
    std::array<const EnumSet *, 6> enums;
    Check check;             // more checks before the call, or null
    bool glut;               // needs GLUT initialised
};

// One Tcl command: its rows (one per word count) and its table of
// enumerants.
struct Command {
    std::string name;
    std::vector<const Row *> rows;
    std::unordered_map<std::string, const Enumerant *> enums;
};

// The table, in registration order.
const std::vector<Row> &familyRows();
// The commands made from the table (rows of one name become one command).
const std::vector<Command> &familyCommands();

// Parses a row's parameter kinds; false with the reason when the spec does
// not fit the function (word count, pointers, lengths).
bool checkRow(const Row &row, std::string &why);

// Drops the client arrays the library no longer points to.
void pruneClientArrays(Target &t);

// The GLU error callback: runs the error script of the GLU object in use.
using GluCallback = void(GLAPIENTRY *)(GLenum);
GluCallback gluErrorHandler();

// Handlers and checks, written in the files of their subjects.
namespace handlers {
int glTypeCreate(Invocation &), glDel(Invocation &), glInfo(Invocation &), glItems(Invocation &),
    glLoad(Invocation &), glList(Invocation &), glPhoto(Invocation &), glSet(Invocation &), glSize(Invocation &),
    glV(Invocation &), glScanFb(Invocation &);
int glGet(Invocation &), gluNew(Invocation &), gluDelete(Invocation &), gluCallback(Invocation &),
    glutSetColor(Invocation &), demSolid(Invocation &), demWire(Invocation &);
}  // namespace handlers

namespace checks {
bool texImage2D(Invocation &, const Slot *, std::string &);
bool drawArrays(Invocation &, const Slot *, std::string &);
bool drawElements(Invocation &, const Slot *, std::string &);
bool arrayElement(Invocation &, const Slot *, std::string &);
bool feedbackBuffer(Invocation &, const Slot *, std::string &);
bool selectBuffer(Invocation &, const Slot *, std::string &);
}  // namespace checks

}  // namespace quib::gl
