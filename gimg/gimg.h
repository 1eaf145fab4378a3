// What the package frame needs of the gimg subsystem: the gimg command and
// the release of its palette at exit.
#pragma once

#include <tcl.h>

namespace quib::gimg {

// The package-level gimg command (its deletion frees the palette pixels).
int registerGimgCommand(Tcl_Interp *interp);

// Frees every palette pixel allocated by `gimg palette`; returns how many.
int freePalette();

}  // namespace quib::gimg
