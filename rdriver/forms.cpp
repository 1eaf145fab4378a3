// Screen forms: the question table behind the exported V_* functions and
// the parsing of answers.
#include "rdriver/forms.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/rdriver.h"
#include "rdriver/messages.h"

namespace quib::rdriver::forms {

namespace {

// A question's variable: its handle is its index in the form.
struct Question {
    // Points into the caller's storage, and parseInput writes through it on every key release, so
    // it must stay valid until V_call or V_clear drops the question.
    void *variable;
    // One of the codes knownType accepts; parseInput picks its conversion by it and also needs the
    // binding's type word to equal it.
    char type;
    // The length V_ques was given; for 's' parseInput copies at most the smaller of this and the
    // length the binding passes.
    int len;
};

struct FormState {
    std::vector<Tcl_Interp *> interps;
    std::vector<Question> questions;
    // Decimals for 'f' and 'd' values in formatValue; -1, or any value not above zero, keeps the
    // plain "%f".
    int decimals = -1;
};

// A function-local static, so the state is built on first use whatever the order of static
// initialisation.
FormState &state()
{
    static FormState s;
    return s;
}

// Null when no interpreter is registered, which makes evalWords return TCL_ERROR and so every V_*
// call return -1.
Tcl_Interp *formInterp()
{
    return state().interps.empty() ? nullptr : state().interps.front();
}

// Evaluates the words in the form's interpreter: its status and result.
int evalWords(std::initializer_list<std::string> words, std::string *result = nullptr)
{
    Tcl_Interp *interp = formInterp();
    if (!interp)
        return TCL_ERROR;
    // Each word becomes one object and is passed without substitution, so text with spaces or
    // brackets reaches the procedure as a single argument; the added references keep the objects
    // alive through the evaluation.
    std::vector<Tcl_Obj *> objv;
    for (const std::string &w : words) {
        objv.push_back(tcl::newString(w));
        Tcl_IncrRefCount(objv.back());
    }
    // Preserve keeps the interpreter from being freed if the script deletes it, and the result
    // string is copied before Release.
    Tcl_Preserve(interp);
    int code = Tcl_EvalObjv(interp, int(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    if (result)
        *result = Tcl_GetStringResult(interp);
    Tcl_Release(interp);
    for (Tcl_Obj *o : objv)
        Tcl_DecrRefCount(o);
    return code;
}

bool knownType(char type)
{
    // strchr also matches the terminating null, so a zero type is refused first; 's' gives true,
    // 'x' false.
    return type && std::strchr("ilfds", type);
}

}  // namespace

void addInterp(Tcl_Interp *interp)
{
    auto &v = state().interps;
    // A second registration is ignored, so the first interpreter keeps the front place that
    // formInterp uses.
    if (std::find(v.begin(), v.end(), interp) == v.end())
        v.push_back(interp);
}

void removeInterp(Tcl_Interp *interp)
{
    auto &v = state().interps;
    // Removing the front interpreter makes the next one the form interpreter.
    v.erase(std::remove(v.begin(), v.end(), interp), v.end());
}

bool formatValue(const void *variable, char type, int len, int decimals, std::string &out)
{
    if (!variable)
        return false;
    // The decimals are capped at 100 and built into a format, e.g. decimals 3 gives "%.3f".
    const std::string real = decimals > 0 ? format("%%.%df", std::min(decimals, 100)) : "%f";
    switch (type) {
    case 'i': out = format("%d", *static_cast<const int *>(variable)); return true;
    case 'l': out = format("%ld", *static_cast<const long *>(variable)); return true;
    case 'f': formatDouble(real, *static_cast<const float *>(variable), out); return true;
    case 'd': formatDouble(real, *static_cast<const double *>(variable), out); return true;
    case 's': {
        const char *s = static_cast<const char *>(variable);
        // With len 0 or less the whole null-terminated string is taken; otherwise strnlen stops at
        // len, e.g. len 4 on "hello" gives "hell".
        out.assign(s, len > 0 ? strnlen(s, std::size_t(len)) : std::strlen(s));
        return true;
    }
    default: return false;
    }
}

std::string parseInput(Tcl_Interp *interp, int id, std::string_view type, int len)
{
    const auto &questions = state().questions;
    // The answer is the entry of the global array _vask under the question's decimal id.
    const char *text = Tcl_GetVar2(interp, "_vask", std::to_string(id).c_str(), TCL_GLOBAL_ONLY);
    // The words of the binding must name the question as it was asked.
    if (!text || id < 0 || std::size_t(id) >= questions.size() || type.size() != 1 ||
        type[0] != questions[std::size_t(id)].type)
        return format(msg::kInvalidVaskId, id);
    // Past the check, id indexes a registered question whose type equals the binding's one type
    // character.
    const Question &q = questions[std::size_t(id)];
    Tcl_Obj *value = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(value);
    // A failed parse only clears stored: the variable keeps its old value and the message below is
    // returned.
    bool stored = true;
    switch (q.type) {
    case 'i': {
        int v;
        if ((stored = tcl::getInt(nullptr, value, v)))
            *static_cast<int *>(q.variable) = v;
        break;
    }
    case 'l': {
        long v;
        if ((stored = Tcl_GetLongFromObj(nullptr, value, &v) == TCL_OK))
            *static_cast<long *>(q.variable) = v;
        break;
    }
    case 'f': {
        double v;
        // A double outside the float range is refused rather than narrowed, e.g. 1e39 leaves the
        // variable unchanged and gives the error message.
        if ((stored = tcl::getDouble(nullptr, value, v) && std::fabs(v) <= FLT_MAX))
            *static_cast<float *>(q.variable) = float(v);
        break;
    }
    case 'd': {
        double v;
        if ((stored = tcl::getDouble(nullptr, value, v)))
            *static_cast<double *>(q.variable) = v;
        break;
    }
    default: {
        // For 's' the copy takes the smallest of the text length and both lengths, never below
        // zero, and a terminator follows; e.g. len 5, q.len 8 and "abcdefg" store "abcde".
        const std::size_t n = std::min(std::strlen(text), std::size_t(std::max(0, std::min(len, q.len))));
        char *s = static_cast<char *>(q.variable);
        std::memcpy(s, text, n);
        s[n] = '\0';
    }
    }
    std::string message = stored ? "" : format(msg::kVaskError, id, std::string(type).c_str(), text);
    Tcl_DecrRefCount(value);
    return message;
}

}  // namespace quib::rdriver::forms

using namespace quib::rdriver::forms;
using quib::format;
using quib::scanInts;

extern "C" {

int V_clear(void) noexcept
{
    try {
        // Questions are forgotten before the script runs, so even a failing script leaves no
        // variable pointers behind.
        state().questions.clear();
        return evalWords({"_vask.clear"}) == TCL_OK ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int V_line(int line, const char *text) noexcept
{
    try {
        // A null text is sent as an empty line.
        return evalWords({"_vask.line", format("%d", line), text ? text : ""}) == TCL_OK ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int V_const(void *variable, char type, int row, int col, int len) noexcept
{
    try {
        std::string value;
        // A constant is only shown, never registered, so no variable pointer is kept for it.
        if (!formatValue(variable, type, len, state().decimals, value))
            return -1;
        return evalWords({"_vask.const", value, std::string(1, type), format("%d", row), format("%d", col),
                          format("%d", len)}) == TCL_OK
                   ? 0
                   : -1;
    } catch (...) {
        return -1;
    }
}

int V_ques(void *variable, char type, int row, int col, int len) noexcept
{
    try {
        std::string value;
        if (!knownType(type) || !formatValue(variable, type, len, state().decimals, value))
            return -1;
        // The new question's id is its coming index, so ids run 0, 1, 2 between clears; the
        // script's result is the entry widget to bind.
        const int id = int(state().questions.size());
        std::string widget;
        if (evalWords({"_vask.ques", format("%d", id), value, std::string(1, type), format("%d", row),
                       format("%d", col), format("%d", len)},
                      &widget) != TCL_OK)
            return -1;
        // Registered before binding so a key release always finds its id, and popped again if the
        // binding fails so ids stay equal to indexes.
        state().questions.push_back({variable, type, len});
        // The leading + appends to any existing KeyRelease script; each release runs e.g.
        // "_vask.parseInput 2 d 10".
        if (evalWords({"bind", widget, "<KeyRelease>", format("+_vask.parseInput %d %c %d", id, type, len)}) !=
            TCL_OK) {
            state().questions.pop_back();
            return -1;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

int V_float_accuracy(int decimals) noexcept
{
    // The previous setting is returned so a caller can restore it; only later V_const and V_ques
    // calls use it.
    int previous = state().decimals;
    state().decimals = decimals;
    return previous;
}

int V_call(void) noexcept
{
    try {
        int result = -1;
        if (evalWords({"_vask.call"}) == TCL_OK) {
            Tcl_Interp *interp = formInterp();
            // The script leaves its answer in _vask(return); anything that does not scan as an int
            // gives -1.
            const char *v = Tcl_GetVar2(interp, "_vask", "return", TCL_GLOBAL_ONLY);
            if (!v || !scanInts(v, " %d ", {&result}))
                result = -1;
        }
        // The variables may not outlive the call.
        state().questions.clear();
        return result;
    } catch (...) {
        // Cleared on the exception path too, for the same reason.
        state().questions.clear();
        return -1;
    }
}

int V_intrpt_GD_OK(void) noexcept
{
    try {
        return evalWords({"_vask.intrpt_GD_OK"}) == TCL_OK ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int V_intrpt_msg(const char *message) noexcept
{
    try {
        // Without a message the procedure gets no argument.
        const int code = message ? evalWords({"_vask.intrp_msg", message}) : evalWords({"_vask.intrp_msg"});
        return code == TCL_OK ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
