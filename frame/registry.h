// Registration functions of the subsystems, called by the start-up in a
// fixed order. A subsystem that is not part of this build yet registers
// nothing and succeeds.
#pragma once

#include <tcl.h>

#include <string>
#include <vector>

namespace quib {

int registerGimgImageType(Tcl_Interp *interp);  // the gimg Tk image type
int registerRimage(Tcl_Interp *interp);         // rimage and its default-image record
int registerCalc(Tcl_Interp *interp);           // calc
int registerGrass(Tcl_Interp *interp);          // grass, _vask.parseInput
int registerEtran(Tcl_Interp *interp);          // etran
int registerGl(Tcl_Interp *interp);             // glw, the OpenGL family, oglm
int registerGlStandIns(Tcl_Interp *interp);     // the same names, answering that a display is needed
int registerDicom(Tcl_Interp *interp);          // dicom
int registerTiff(Tcl_Interp *interp);           // tiff
int registerGcp(Tcl_Interp *interp);            // gcp.create
int registerFeatureObjects(Tcl_Interp *interp); // stats.create, eigen.create, iso.create
int registerShape(Tcl_Interp *interp);          // shape.create, shape.info
int registerGtable(Tcl_Interp *interp);         // gtable.create, gtable.info
int registerTerra(Tcl_Interp *interp);          // terra.create
int registerProj(Tcl_Interp *interp);           // proj and its family
int registerSensor(Tcl_Interp *interp);         // camera.create, pushbroom.create, quaternion.slerp

// Names of the existing gimg images.
std::vector<std::string> gimgImageNames();

}  // namespace quib
