// Registrations of subsystems that this build does not contain yet: each
// registers nothing and succeeds, keeping its place in the start-up order.
#include "frame/registry.h"

namespace quib {

int registerGrass(Tcl_Interp *) { return TCL_OK; }

}  // namespace quib
