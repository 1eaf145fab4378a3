// Screen forms: questions of C code asked in Tk entries by the _vask.*
// script procedures, whose answers come back into the caller's variables
// through _vask.parseInput.
#pragma once

#include <tcl.h>

#include <string>
#include <string_view>

namespace quib::rdriver::forms {

// The interpreters whose _vask.* procedures can show forms; the first one
// that loaded the package and still lives is used, as for console output.
void addInterp(Tcl_Interp *interp);
void removeInterp(Tcl_Interp *interp);

// The variable's value as its type prints it: 'i' "%d", 'l' "%ld", 'f'
// and 'd' "%.Nf" with N decimals (N > 0) or "%f", 's' the string (at most
// len characters). false for another type.
bool formatValue(const void *variable, char type, int len, int decimals, std::string &out);

// Carries the entry _vask(id) into the variable of question id: the
// message to print when there is no such question or entry, or when the
// text does not parse as the question's type; empty when it was stored.
std::string parseInput(Tcl_Interp *interp, int id, std::string_view type, int len);

}  // namespace quib::rdriver::forms
