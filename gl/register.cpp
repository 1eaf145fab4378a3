// Registration of the OpenGL subsystem: glw and its image type, the
// command family and oglm. All of it needs a display.
#include "frame/display.h"
#include "frame/registry.h"
#include "gl/register.h"

namespace quib {

int registerGl(Tcl_Interp *interp)
{
    int code = gl::registerGlwCommand(interp);
    if (code == TCL_OK)
        code = gl::registerFamily(interp);
    if (code == TCL_OK)
        code = gl::registerOglmCommand(interp);
    return code;
}

int registerGlStandIns(Tcl_Interp *interp)
{
    frame::registerStandIns(interp, "glw oglm");
    return gl::registerFamilyStandIns(interp);
}

}  // namespace quib
