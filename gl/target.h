// Rendering targets: a child window made by glw, an existing Tk window
// (a canvas draws its items over the picture) or a glw image, each with
// its GLX context, options, table of data objects and the library-held
// pointers into them; the per-interpreter registry with the current
// target; redraw at idle time and the viewport step on resize.
#pragma once

#include <tk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/dataobj.h"
#include "gl/glx.h"

namespace quib::gl {

enum TargetKind { kChildWindow = 1, kExistingWindow = 2, kImageTarget = 3 };

// Options of every target kind (a Tk configuration record).
struct TargetOptions {
    int height = 256, width = 256, x = 0, y = 0;
    int dbuffer = 1, depth = 32, stencil = 0, alpha = 0, accum = 0;
    double aspect = 0;
};
extern const Tk_ConfigSpec kTargetSpecs[];

// Memory the library keeps pointers into after a call returns: client
// arrays (kept while the library may still use them) and the feedback and
// selection buffers.
struct ClientMemory {
    std::vector<std::shared_ptr<Block>> arrays;
    std::shared_ptr<Block> feedback, selection;
};

struct Target : std::enable_shared_from_this<Target> {
    int kind = kImageTarget;
    std::string name;  // window path or image name
    Tcl_Interp *interp = nullptr;
    Tk_Window tkwin = nullptr;  // kinds 1 and 2
    Tcl_Command command = nullptr;
    TargetOptions opts;
    std::unique_ptr<Surface> surface;
    bool redrawPending = false;
    bool released = false;
    ObjectTable objects;
    ClientMemory client;

    // Image targets, and the picture of a canvas target: the Tk image and
    // the number of its instances.
    Tk_ImageMaster master = nullptr;
    std::string imageName;
    int instances = 0;
    std::shared_ptr<Target> heldByImage;  // kept until Tk deletes the image
    std::string canvasItem;               // the image item under the canvas's others
    bool windowGone = false;              // the window was destroyed
    struct GlState *state = nullptr;      // the registry, null once it is gone

    bool drawsOffscreen() const { return kind != kChildWindow; }
    Window window() const { return kind == kChildWindow && tkwin ? Tk_WindowId(tkwin) : 0; }
    // Makes the target's context current for the library.
    bool makeCurrent();
};

struct GlState {
    ~GlState();
    std::map<std::string, std::shared_ptr<Target>> targets;
    Target *current = nullptr;
    Tk_Window pendingCanvas = nullptr;  // the canvas whose picture an image is being made for
    std::string pendingError;
};

GlState &glState(Tcl_Interp *interp);
Target *findTarget(Tcl_Interp *interp, std::string_view name);

// The current target with its context made current, or null with
// "No OGL selected" as the result.
Target *currentTarget(Tcl_Interp *interp);

// Makes a target: a new child window when path names no window, else the
// existing window. The result is the path or the error.
int createWindowTarget(Tcl_Interp *interp, const char *path, int objc, Tcl_Obj *const objv[]);

// Schedules a redraw at idle time (a second request while one is pending
// is dropped).
void scheduleRedraw(Target &t);
// The resize step: size from the window (not for images), a new pixmap for
// off-screen targets, the viewport and the "viewport" script.
void resizeTarget(Target &t);
// Releases the target: its command, window or image, its GLX resources and
// its data objects. Safe to call more than once.
void releaseTarget(Target &t);

// Applies configure words to a target (resizing an image target).
int configureTarget(Target &t, int objc, Tcl_Obj *const objv[]);

// Keeps the size options within what a pixmap or window can have.
void clampSize(TargetOptions &o);

// The widget command of child windows and glw images.
int targetWidgetCommand(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// The events of the window of a target: expose schedules a redraw,
// configure runs the resize step, destroy releases the target.
inline constexpr long kTargetEvents = ExposureMask | StructureNotifyMask;
void targetEvent(ClientData data, XEvent *event);

// Registers the glw image type (once per thread).
void registerImageType();

}  // namespace quib::gl
