// fmt and the number-append helpers shared by every command family.
#include <cstdarg>
#include <cstdio>

#include "quib/quib.h"

namespace {

// Formatted strings are laid one after another in this ring. Each call's result stays valid until
// later calls wrap round and write over it.
constexpr int kRingSize = 16384;
// The ring restarts once the offset passes 15360, e.g. at 15361. A call starting at exactly 15360
// still has 1024 bytes.
constexpr int kRingRestart = 15360;  // past this offset the ring starts over
char ring[kRingSize];
int ringOffset = 0;

void appendNumbers(Tcl_Interp *interp, int count, double (*at)(const void *, int), const void *values)
{
    if (count <= 0)
        return;
    char buf[64];
    // A single value is appended as a list element, printed with six significant digits.
    if (count == 1) {
        std::snprintf(buf, sizeof buf, "%.6g", at(values, 0));
        Tcl_AppendElement(interp, buf);
        return;
    }
    Tcl_DString text;
    Tcl_DStringInit(&text);
    for (int i = 0; i < count; i++) {
        std::snprintf(buf, sizeof buf, i ? " %.6g" : "%.6g", at(values, i));
        Tcl_DStringAppend(&text, buf, -1);
    }
    const char *old = Tcl_GetStringResult(interp);
    // Several values form one space-separated list. With the result "a", values 1.5 and 2 give "a
    // {1.5 2}"; an empty result gets "1.5 2" unbraced.
    if (old[0])
        Tcl_AppendResult(interp, " {", Tcl_DStringValue(&text), "}", nullptr);
    else
        Tcl_AppendResult(interp, Tcl_DStringValue(&text), nullptr);
    Tcl_DStringFree(&text);
}

}  // namespace

extern "C" const char *fmt(const char *format, ...) noexcept
{
    if (ringOffset > kRingRestart)
        ringOffset = 0;
    char *out = ring + ringOffset;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(out, kRingSize - ringOffset, format, ap);
    va_end(ap);
    if (n < 0) {
        out[0] = '\0';
        n = 0;
    }
    // A result longer than the room left is cut to fit, and the offset moves past its terminating
    // zero.
    int stored = n < kRingSize - ringOffset ? n : kRingSize - ringOffset - 1;
    ringOffset += stored + 1;
    return out;
}

extern "C" void quib_appendFloatResult(Tcl_Interp *interp, const float *values, int count) noexcept
{
    appendNumbers(interp, count, [](const void *v, int i) { return double(static_cast<const float *>(v)[i]); },
                  values);
}

extern "C" void quib_appendDoubleResult(Tcl_Interp *interp, const double *values, int count) noexcept
{
    appendNumbers(interp, count, [](const void *v, int i) { return static_cast<const double *>(v)[i]; }, values);
}
