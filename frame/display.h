// Whether an interpreter of the package has a display. It is decided once,
// when the package starts in the interpreter: Tk is loaded when it can be;
// when it cannot (no X server, no DISPLAY, no Tk at all), the interpreter
// goes on without a display. What needs one is then left out of the
// start-up and answers an error that names the missing display, and Tk's
// option-table functions are answered by the package's own
// (frame/optiontable.h), so that option tables work the same way.
#pragma once

#include <tcl.h>

#include <string>
#include <string_view>

namespace quib::frame {

// Loads Tk into interp unless it is there; false without a display (the
// reason is kept and interp's result reset).
bool attachDisplay(Tcl_Interp *interp);
bool hasDisplay(Tcl_Interp *interp);

// "WHAT needs a display: " and why there is none, as the error of interp.
int needsDisplayError(Tcl_Interp *interp, std::string_view what);

// Commands that answer needsDisplayError under their own names, standing in
// for those of a registration that needs a display; names are separated by
// blanks.
void registerStandIns(Tcl_Interp *interp, const char *names);

}  // namespace quib::frame
