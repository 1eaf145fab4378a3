// Registration of the OpenGL subsystem: glw and its image type, the
// command family and oglm. All of it needs a display.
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

}  // namespace quib
