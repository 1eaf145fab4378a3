// The glw Tk image type: a rendering target drawn off-screen into a pixmap;
// every instance copies the part of the pixmap its widget asks for. The
// picture of a canvas target is such an image, made for the canvas.
#include <tk.h>

#include <algorithm>

#include "console/console.h"
#include "frame/tclutil.h"
#include "gl/messages.h"
#include "gl/target.h"

namespace quib::gl {

namespace {

// One per widget that shows the image. It keeps the widget window so displayInstance can compare
// depths.
struct Instance {
    Target *target;
    Tk_Window tkwin;
};

int createImage(Tcl_Interp *interp, const char *name, int objc, Tcl_Obj *const objv[], const Tk_ImageType *,
                Tk_ImageMaster master, ClientData *masterData)
{
    GlState &st = glState(interp);
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    // The pending canvas is taken and cleared so that only this creation uses it. When it is set,
    // the target is named after the canvas path and listens to the canvas's events. Otherwise the
    // target is named after the image and gets a widget command of that name.
    Tk_Window canvas = st.pendingCanvas;
    st.pendingCanvas = nullptr;
    auto t = std::make_shared<Target>();
    t->interp = interp;
    t->kind = canvas ? kExistingWindow : kImageTarget;
    t->name = canvas ? Tk_PathName(canvas) : name;
    t->imageName = name;
    if (Tk_ConfigureWidget(interp, main, kTargetSpecs, objc, tcl::configWords(objv),
                           reinterpret_cast<char *>(&t->opts), TK_CONFIG_OBJS) != TCL_OK)
        return TCL_ERROR;
    clampSize(t->opts);
    Tk_Window screen = canvas ? canvas : main;
    std::string why;
    t->surface = std::make_unique<Surface>();
    PixelFormat request;
    // Pixmaps are never double buffered.
    request.doubleBuffer = false;
    request.depth = t->opts.depth;
    request.stencil = t->opts.stencil;
    request.alpha = t->opts.alpha;
    request.accum = t->opts.accum;
    // The visual must have the depth of the screen window, because XCopyArea in displayInstance
    // copies only between drawables of equal depth.
    if (!t->surface->open(Tk_Display(screen), Tk_ScreenNumber(screen), request, true, Tk_Depth(screen), why) ||
        !t->surface->makePixmap(t->opts.width, t->opts.height, why))
        return tcl::error(interp, why);
    const PixelFormat &g = t->surface->granted();
    // The granted sizes are written back into the options, so they report what the visual really
    // offers rather than what was asked for.
    t->opts.dbuffer = 0;
    t->opts.depth = g.depth;
    t->opts.stencil = g.stencil;
    t->opts.alpha = g.alpha;
    t->opts.accum = g.accum;
    t->master = master;
    // The image holds its own strong reference to the target until deleteImage drops it.
    t->heldByImage = t;
    t->state = &st;
    if (canvas) {
        t->tkwin = canvas;
        Tk_CreateEventHandler(canvas, kTargetEvents, targetEvent, t.get());
    } else {
        // When the widget command is deleted, the image goes with it, unless the target is already
        // released or the interpreter is being deleted.
        t->command = Tcl_CreateObjCommand(interp, name, targetWidgetCommand, t.get(), [](ClientData data) {
            Target &target = *static_cast<Target *>(data);
            target.command = nullptr;
            if (!target.released && !Tcl_InterpDeleted(target.interp))
                Tk_DeleteImage(target.interp, target.imageName.c_str());
        });
    }
    // Any earlier target registered under the same name is replaced in the map.
    st.targets[t->name] = t;
    *masterData = t.get();
    resizeTarget(*t);
    return TCL_OK;
}

ClientData getInstance(Tk_Window tkwin, ClientData masterData)
{
    auto *t = static_cast<Target *>(masterData);
    // Counted so that deleteImage can warn when widgets still show the image.
    t->instances++;
    return new Instance{t, tkwin};
}

void displayInstance(ClientData data, Display *display, Drawable drawable, int imageX, int imageY, int width,
                     int height, int drawableX, int drawableY)
{
    const Instance &in = *static_cast<Instance *>(data);
    const Target &t = *in.target;
    // Nothing is drawn before the pixmap exists or when the widget's depth differs from the
    // visual's.
    if (t.released || !t.surface || !t.surface->pixmap() || Tk_Depth(in.tkwin) != t.surface->visual().depth)
        return;
    // Only what the pixmap holds.
    width = std::min(width, t.surface->width() - imageX);
    // Example: a pixmap 100 wide, imageX 80 and width 50 gives a width of 20.
    height = std::min(height, t.surface->height() - imageY);
    if (imageX < 0 || imageY < 0 || width <= 0 || height <= 0)
        return;
    XCopyArea(display, t.surface->pixmap(), drawable, t.surface->gc(), imageX, imageY, unsigned(width),
              unsigned(height), drawableX, drawableY);
}

void freeInstance(ClientData data, Display *)
{
    auto *in = static_cast<Instance *>(data);
    in->target->instances--;
    delete in;
}

void deleteImage(ClientData masterData)
{
    auto *t = static_cast<Target *>(masterData);
    // Moving the image's reference into a local keeps the target alive until releaseTarget
    // returns.
    std::shared_ptr<Target> hold = std::move(t->heldByImage);
    if (t->instances > 0)
        console::err(std::string(msg::kClientsExist) + "\n");
    // The master is cleared so nothing refers to the dying Tk image.
    t->master = nullptr;
    releaseTarget(*t);
}

Tk_ImageType glwImageType = {
    "glw", createImage, getInstance, displayInstance, freeInstance, deleteImage, nullptr, nullptr, nullptr,
};

}  // namespace

void registerImageType()
{
    // Tk keeps image types per thread.
    thread_local bool registered = false;
    if (!registered) {
        Tk_CreateImageType(&glwImageType);
        registered = true;
    }
}

}  // namespace quib::gl
