// Registration of the OpenGL subsystem's commands.
#pragma once

#include <tcl.h>

namespace quib::gl {

int registerGlwCommand(Tcl_Interp *interp);   // glw and the glw image type
int registerFamily(Tcl_Interp *interp);       // one command per library function, data objects
int registerFamilyStandIns(Tcl_Interp *interp);  // their names without a display
int registerOglmCommand(Tcl_Interp *interp);  // oglm

}  // namespace quib::gl
