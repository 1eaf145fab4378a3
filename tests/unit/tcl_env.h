// Interpreters for the unit tests. The core library calls Tcl and Tk
// through their stub tables; the first interpreter made here fills them.
#pragma once

#include <tcl.h>

namespace quib::test {

// A new interpreter with Tcl initialised; with Tk as well when withTk is
// set (needs a display). Null when it cannot be made.
Tcl_Interp *newInterp(bool withTk);

// Whether DISPLAY names a display.
bool hasDisplay();

// An interpreter with the package loaded through Quib_Init, made once per
// test program: with Tk when there is a display, else without.
Tcl_Interp *packageInterp();

// Evaluates a script; returns the result, or "ERROR: " + message.
const char *eval(Tcl_Interp *interp, const char *script);

}  // namespace quib::test
