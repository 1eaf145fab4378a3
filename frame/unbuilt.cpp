// Registrations of subsystems that this build does not contain yet: each
// registers nothing and succeeds, keeping its place in the start-up order.
#include "frame/registry.h"

namespace quib {

int registerGimgImageType(Tcl_Interp *) { return TCL_OK; }
int registerGrass(Tcl_Interp *) { return TCL_OK; }
int registerEtran(Tcl_Interp *) { return TCL_OK; }
int registerGcp(Tcl_Interp *) { return TCL_OK; }
int registerShape(Tcl_Interp *) { return TCL_OK; }
int registerGtable(Tcl_Interp *) { return TCL_OK; }
int registerTerra(Tcl_Interp *) { return TCL_OK; }
int registerSensor(Tcl_Interp *) { return TCL_OK; }

std::vector<std::string> gimgImageNames() { return {}; }

}  // namespace quib
