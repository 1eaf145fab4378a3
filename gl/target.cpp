// Rendering targets: the registry of an interpreter, the current target,
// window targets, redraw at idle time, the resize step and release.
#include "gl/target.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "gl/messages.h"

namespace quib::gl {

// Option table for every target kind, with offsets into TargetOptions. After each configure,
// grantedToOptions overwrites the dbuffer, depth, stencil, alpha and accum entries with what the
// surface granted.
const Tk_ConfigSpec kTargetSpecs[] = {
    {TK_CONFIG_PIXELS, "-height", "height", "Height", "256", offsetof(TargetOptions, height), 0, nullptr},
    {TK_CONFIG_PIXELS, "-width", "width", "Width", "256", offsetof(TargetOptions, width), 0, nullptr},
    {TK_CONFIG_PIXELS, "-x", "x", "X", "0", offsetof(TargetOptions, x), 0, nullptr},
    {TK_CONFIG_PIXELS, "-y", "y", "Y", "0", offsetof(TargetOptions, y), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-dbuffer", "dbuffer", "Dbuffer", "1", offsetof(TargetOptions, dbuffer), 0, nullptr},
    {TK_CONFIG_INT, "-depth", "depth", "Depth", "32", offsetof(TargetOptions, depth), 0, nullptr},
    {TK_CONFIG_INT, "-stencil", "stencil", "Stencil", "0", offsetof(TargetOptions, stencil), 0, nullptr},
    {TK_CONFIG_INT, "-alpha", "alpha", "Alpha", "0", offsetof(TargetOptions, alpha), 0, nullptr},
    {TK_CONFIG_INT, "-accum", "accum", "Accum", "0", offsetof(TargetOptions, accum), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-aspect", "aspect", "Aspect", "0", offsetof(TargetOptions, aspect), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

namespace {

// Runs f with t as the current target; the previous one (or none) is
// current again afterwards, unless f chose another.
template <class F>
void withTargetCurrent(Target &t, F &&f)
{
    // The previous target is held through a shared_ptr, so it stays alive even if f releases it.
    // wasOther is false when t was already current or the target has no registry.
    GlState *st = t.state;
    std::shared_ptr<Target> previous;
    const bool wasOther = st && st->current != &t;
    if (wasOther && st->current)
        previous = st->current->shared_from_this();
    if (st)
        st->current = &t;
    // f runs only if t can be made current. Otherwise st->current still points at t, and the
    // restore below puts the previous target back.
    if (t.makeCurrent())
        f();
    // With none current before, none is current after.
    if (st && st->current == &t && wasOther) {
        // A previous target released during f is not restored, and none is current.
        st->current = previous && !previous->released ? previous.get() : nullptr;
        if (st->current)
            st->current->makeCurrent();
    }
}

// The script of a character data object of the target, if it has one.
bool runScript(Target &t, const char *objectName)
{
    // A missing object or one that is not of character type means there is nothing to run, which
    // counts as success.
    DataObject *obj = t.objects.find(objectName);
    if (!obj || obj->type != kChar)
        return true;
    // The script is copied into its own string so that it is null-terminated and does not depend
    // on the object while it runs.
    const std::string script(obj->text());
    // A failing script is reported as a background error, with the error info naming the object.
    // The caller gets false.
    if (Tcl_EvalEx(t.interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        Tcl_AddErrorInfo(t.interp, "\n    (glw ");
        Tcl_AddErrorInfo(t.interp, objectName);
        Tcl_AddErrorInfo(t.interp, " script)");
        Tcl_BackgroundError(t.interp);
        return false;
    }
    return true;
}

// Shows the picture of an existing window that is not a canvas.
void copyToWindow(Target &t)
{
    // Nothing is copied when the window is gone or unmapped, when there is no pixmap, or when the
    // window's depth differs from the surface visual's depth, because XCopyArea needs equal
    // depths.
    if (!t.tkwin || t.windowGone || !Tk_IsMapped(t.tkwin) || !t.surface || !t.surface->pixmap() ||
        Tk_Depth(t.tkwin) != t.surface->visual().depth)
        return;
    XCopyArea(Tk_Display(t.tkwin), t.surface->pixmap(), Tk_WindowId(t.tkwin), t.surface->gc(), 0, 0,
              unsigned(t.surface->width()), unsigned(t.surface->height()), 0, 0);
}

void redraw(Target &t)
{
    withTargetCurrent(t, [&] {
        runScript(t, "display");
        // The display script may have released the target, and then it must not be finished or
        // swapped.
        if (t.released)
            return;
        if (t.drawsOffscreen()) {
            // glFinish waits for drawing to complete before the pixmap is shown or copied.
            glFinish();  // the picture reaches the pixmap
        } else {
            glFlush();
            // Buffers are swapped only when the surface was actually granted double buffering.
            if (t.surface->granted().doubleBuffer)
                t.surface->swapBuffers(t.window());
        }
    });
    if (t.released)
        return;
    // An image target tells Tk that its whole area changed so that every instance redisplays. An
    // existing non-canvas window gets the pixmap copied into it.
    if (t.master)
        Tk_ImageChanged(t.master, 0, 0, t.opts.width, t.opts.height, t.opts.width, t.opts.height);
    else if (t.kind == kExistingWindow)
        copyToWindow(t);
}

void redrawIdle(ClientData data)
{
    Target &t = *static_cast<Target *>(data);
    // The flag is cleared first so that a redraw can schedule the next one.
    t.redrawPending = false;
    if (t.released)
        return;
    // The hold keeps the Target alive through the redraw even if a script releases it and its
    // registry entry goes.
    std::shared_ptr<Target> hold = t.shared_from_this();
    redraw(t);
}

}  // namespace

void targetEvent(ClientData data, XEvent *ev)
{
    Target &t = *static_cast<Target *>(data);
    if (t.released)
        return;
    std::shared_ptr<Target> hold = t.shared_from_this();
    switch (ev->type) {
    case Expose:
        // Only the last Expose of a series, the one with count 0, schedules a redraw, so a series
        // costs one redraw.
        if (ev->xexpose.count == 0)
            scheduleRedraw(t);
        break;
    case ConfigureNotify:
        resizeTarget(t);
        break;
    case DestroyNotify:
        // The window is marked gone before release, so releaseTarget neither removes the event
        // handler from the dead window nor destroys it again.
        t.windowGone = true;
        releaseTarget(t);
        break;
    default:
        break;
    }
}

namespace {

void commandDeleted(ClientData data)
{
    Target &t = *static_cast<Target *>(data);
    // The token is cleared first so that releaseTarget does not delete this command a second time.
    t.command = nullptr;
    if (t.released || Tcl_InterpDeleted(t.interp))
        return;
    // Deleting the command deletes the window or the image, as with Tk's
    // widgets and photos.
    if (t.kind == kChildWindow && t.tkwin && !t.windowGone)
        Tk_DestroyWindow(t.tkwin);
    else if (t.kind == kImageTarget)
        Tk_DeleteImage(t.interp, t.name.c_str());
}

PixelFormat requestOf(const TargetOptions &o)
{
    PixelFormat p;
    p.doubleBuffer = o.dbuffer != 0;
    p.depth = o.depth;
    p.stencil = o.stencil;
    p.alpha = o.alpha;
    p.accum = o.accum;
    return p;
}

void grantedToOptions(Target &t)
{
    const PixelFormat &g = t.surface->granted();
    // Only child windows report double buffering. Other kinds report 0 even when the surface was
    // granted it.
    t.opts.dbuffer = g.doubleBuffer && t.kind == kChildWindow ? 1 : 0;
    t.opts.depth = g.depth;
    t.opts.stencil = g.stencil;
    t.opts.alpha = g.alpha;
    t.opts.accum = g.accum;
}

int childWindowTarget(Tcl_Interp *interp, GlState &st, const char *path, int objc, Tcl_Obj *const objv[])
{
    Tk_Window tkwin = Tk_CreateWindowFromPath(interp, Tk_MainWindow(interp), path, nullptr);
    if (!tkwin)
        return tcl::error(interp, msg::kCreateWindow);
    Tk_SetClass(tkwin, "GLW");
    auto t = std::make_shared<Target>();
    t->kind = kChildWindow;
    t->name = path;
    t->interp = interp;
    t->tkwin = tkwin;
    // The new window is destroyed on every failure. An empty reason means Tk has already put the
    // error in the result.
    auto fail = [&](const std::string &why) {
        Tk_DestroyWindow(tkwin);
        return why.empty() ? TCL_ERROR : tcl::error(interp, why);
    };
    if (Tk_ConfigureWidget(interp, tkwin, kTargetSpecs, objc, tcl::configWords(objv),
                           reinterpret_cast<char *>(&t->opts), TK_CONFIG_OBJS) != TCL_OK)
        return fail("");
    clampSize(t->opts);
    std::string why;
    t->surface = std::make_unique<Surface>();
    if (!t->surface->open(Tk_Display(tkwin), Tk_ScreenNumber(tkwin), requestOf(t->opts), false, 0, why))
        return fail(why);
    grantedToOptions(*t);
    const XVisualInfo &vi = t->surface->visual();
    // Tk's own colormap is used when the surface chose the window's existing visual. Otherwise the
    // surface supplies the colormap.
    const Colormap colormap = vi.visual == Tk_Visual(tkwin) ? Tk_Colormap(tkwin) : t->surface->colormap();
    Tk_SetWindowVisual(tkwin, vi.visual, vi.depth, colormap);
    Tk_GeometryRequest(tkwin, t->opts.width, t->opts.height);
    // The X window must exist before the context can be made current on it, because makeCurrent
    // refuses a child window with no id.
    Tk_MakeWindowExist(tkwin);
    if (Tk_WindowId(tkwin) == None)
        return fail(msg::kWindowExist);
    if (!t->makeCurrent())
        return fail(msg::kCreateContext);
    // The target joins the registry, gets its event handler and gets its command only after every
    // step above has succeeded, so a failed create leaves nothing registered.
    t->state = &st;
    Tk_CreateEventHandler(tkwin, kTargetEvents, targetEvent, t.get());
    t->command = Tcl_CreateObjCommand(interp, path, targetWidgetCommand, t.get(), commandDeleted);
    st.targets[path] = t;
    // The first picture is drawn at idle time, not during creation.
    scheduleRedraw(*t);
    return tcl::setResult(interp, path);
}

int existingWindowTarget(Tcl_Interp *interp, GlState &st, Tk_Window tkwin, int objc, Tcl_Obj *const objv[])
{
    const std::string path = Tk_PathName(tkwin);
    if (std::string_view(Tk_Class(tkwin)) == "Canvas") {
        // The picture becomes an image item under the canvas's other items,
        // so that the canvas draws them over it.
        const std::string image = "glw" + path;
        // Builds "image create glw glw<path>" followed by the caller's options. The canvas size,
        // at least 1x1, is appended last, so it wins over any -width or -height the caller gave.
        std::vector<Tcl_Obj *> words;
        for (const char *w : {"image", "create", "glw", image.c_str()})
            words.push_back(Tcl_NewStringObj(w, -1));
        words.insert(words.end(), objv, objv + objc);
        for (const std::string &w : {std::string("-width"), std::to_string(std::max(Tk_Width(tkwin), 1)),
                                     std::string("-height"), std::to_string(std::max(Tk_Height(tkwin), 1))})
            words.push_back(Tcl_NewStringObj(w.c_str(), -1));
        for (Tcl_Obj *w : words)
            Tcl_IncrRefCount(w);
        // pendingCanvas names the canvas only while the image create command runs, and it is
        // cleared whatever that command returns.
        st.pendingCanvas = tkwin;
        int code = Tcl_EvalObjv(interp, int(words.size()), words.data(), TCL_EVAL_GLOBAL);
        st.pendingCanvas = nullptr;
        for (Tcl_Obj *w : words)
            Tcl_DecrRefCount(w);
        if (code != TCL_OK)
            return code;
        // The image creation has to leave a target registered under the canvas's path. If none was
        // registered, or the canvas item cannot be made, the call fails and any such target is
        // released.
        Target *t = findTarget(interp, path);
        const std::string create = "[list " + path + "] create image 0 0 -anchor nw -image [list " + image + "]";
        if (!t || Tcl_EvalEx(interp, create.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
            if (t)
                releaseTarget(*t);
            return TCL_ERROR;
        }
        // The canvas create command returns the new item's id, which release later uses to delete
        // the item.
        t->canvasItem = Tcl_GetStringResult(interp);
        const std::string lower = "[list " + path + "] lower " + t->canvasItem;
        Tcl_EvalEx(interp, lower.c_str(), -1, TCL_EVAL_GLOBAL);
        return tcl::setResult(interp, path);
    }
    auto t = std::make_shared<Target>();
    t->kind = kExistingWindow;
    t->name = path;
    t->interp = interp;
    t->tkwin = tkwin;
    if (Tk_ConfigureWidget(interp, tkwin, kTargetSpecs, objc, tcl::configWords(objv),
                           reinterpret_cast<char *>(&t->opts), TK_CONFIG_OBJS) != TCL_OK)
        return TCL_ERROR;
    // The window is made to exist before the surface opens, because open is given the window's
    // depth.
    clampSize(t->opts);
    Tk_MakeWindowExist(tkwin);
    std::string why;
    t->surface = std::make_unique<Surface>();
    if (!t->surface->open(Tk_Display(tkwin), Tk_ScreenNumber(tkwin), requestOf(t->opts), true, Tk_Depth(tkwin), why))
        return tcl::error(interp, why);
    grantedToOptions(*t);
    // A window's own size replaces the option size only when it is larger than 1x1, since an
    // unmapped window reports 1x1.
    if (Tk_Width(tkwin) > 1 && Tk_Height(tkwin) > 1) {
        t->opts.width = Tk_Width(tkwin);
        t->opts.height = Tk_Height(tkwin);
    }
    if (!t->surface->makePixmap(t->opts.width, t->opts.height, why))
        return tcl::error(interp, why);
    t->state = &st;
    Tk_CreateEventHandler(tkwin, kTargetEvents, targetEvent, t.get());
    st.targets[path] = t;
    // resizeTarget sets the viewport, runs the viewport script and schedules the first redraw.
    resizeTarget(*t);
    return tcl::setResult(interp, path);
}

}  // namespace

namespace {

// The process ends without deleting its interpreters: the rendering
// contexts and their pixmaps go before Tk closes the display, so the
// library's share of them is given back.
void dropSurfaces(ClientData data)
{
    auto *st = static_cast<GlState *>(data);
    // Current is cleared and each surface is dropped, but the targets stay in the registry.
    st->current = nullptr;
    for (auto &kv : st->targets)
        kv.second->surface.reset();
}

}  // namespace

GlState::~GlState()
{
    // The exit handler is removed so that it cannot later run on this freed state.
    Tcl_DeleteExitHandler(dropSurfaces, this);
    // The interpreter goes: its targets are released and forget the registry.
    auto targets = this->targets;
    for (auto &kv : targets) {
        kv.second->state = nullptr;
        releaseTarget(*kv.second);
    }
}

bool Target::makeCurrent()
{
    if (released || !surface)
        return false;
    // A child window must still exist and have an X id before its context can be made current.
    if (kind == kChildWindow && (!tkwin || windowGone || Tk_WindowId(tkwin) == None))
        return false;
    return surface->makeCurrent(window());
}

GlState &glState(Tcl_Interp *interp)
{
    // The exit handler is registered only when the state is first made, not on later lookups.
    if (auto *st = static_cast<GlState *>(Tcl_GetAssocData(interp, "quib.gl", nullptr)))
        return *st;
    GlState &made = tcl::assocData<GlState>(interp, "quib.gl");
    Tcl_CreateExitHandler(dropSurfaces, &made);
    return made;
}

Target *findTarget(Tcl_Interp *interp, std::string_view name)
{
    GlState &st = glState(interp);
    auto it = st.targets.find(std::string(name));
    // Released targets are treated as absent even while they are still in the map.
    return it == st.targets.end() || it->second->released ? nullptr : it->second.get();
}

Target *currentTarget(Tcl_Interp *interp)
{
    Target *t = glState(interp).current;
    if (!t || !t->makeCurrent()) {
        tcl::error(interp, msg::kNoTarget);
        return nullptr;
    }
    return t;
}

int createWindowTarget(Tcl_Interp *interp, const char *path, int objc, Tcl_Obj *const objv[])
{
    GlState &st = glState(interp);
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    if (findTarget(interp, path))
        return tcl::error(interp, msg::kAlreadyTarget);
    Tk_Window existing = Tk_NameToWindow(interp, path, main);
    // Tk_NameToWindow leaves an error in the result when the path names no window, which is the
    // normal case for a new child window, so the result is cleared.
    Tcl_ResetResult(interp);
    if (existing)
        return existingWindowTarget(interp, st, existing, objc, objv);
    return childWindowTarget(interp, st, path, objc, objv);
}

void scheduleRedraw(Target &t)
{
    // Requests are coalesced: at most one idle redraw is pending per target, and none is scheduled
    // for a released target.
    if (t.redrawPending || t.released)
        return;
    t.redrawPending = true;
    Tcl_DoWhenIdle(redrawIdle, &t);
}

void resizeTarget(Target &t)
{
    if (t.released)
        return;
    // A target with a live window takes its size from the window. An image target keeps the size
    // in its options.
    if (t.tkwin && !t.windowGone) {
        t.opts.width = Tk_Width(t.tkwin);
        t.opts.height = Tk_Height(t.tkwin);
    }
    // The pixmap is remade only when the size differs or no pixmap exists. On failure a background
    // error is raised and the viewport is left as it was.
    if (t.drawsOffscreen() &&
        (t.surface->width() != t.opts.width || t.surface->height() != t.opts.height || !t.surface->pixmap())) {
        std::string why;
        if (!t.surface->makePixmap(t.opts.width, t.opts.height, why)) {
            Tcl_SetObjResult(t.interp, Tcl_NewStringObj(why.c_str(), -1));
            Tcl_BackgroundError(t.interp);
            return;
        }
    }
    withTargetCurrent(t, [&] {
        const TargetOptions &o = t.opts;
        // Aspect 0 uses the full size. A negative aspect sets the height to -height*aspect, e.g.
        // height 200 and aspect -0.5 give 100. A positive aspect sets the width to width*aspect,
        // e.g. width 300 and aspect 0.5 give 150.
        if (o.aspect == 0)
            glViewport(o.x, o.y, o.width, o.height);
        else if (o.aspect < 0)
            glViewport(o.x, o.y, o.width, GLsizei(std::lround(-o.height * o.aspect)));
        else
            glViewport(o.x, o.y, GLsizei(std::lround(o.width * o.aspect)), o.height);
        runScript(t, "viewport");
    });
    if (t.master)
        Tk_ImageChanged(t.master, 0, 0, t.opts.width, t.opts.height, t.opts.width, t.opts.height);
    scheduleRedraw(t);
}

void releaseTarget(Target &t)
{
    if (t.released)
        return;
    // Setting released first makes the function idempotent. The callbacks triggered below, such as
    // commandDeleted and the event handler, then return at once.
    t.released = true;
    // The hold keeps the Target alive until the end, even after its registry entry is erased.
    std::shared_ptr<Target> hold = t.shared_from_this();
    if (t.redrawPending) {
        Tcl_CancelIdleCall(redrawIdle, &t);
        t.redrawPending = false;
    }
    GlState *st = t.state;
    if (st && st->current == &t)
        st->current = nullptr;
    // While the interpreter is being deleted, no Tcl or Tk objects belonging to it are deleted
    // here, and only local state is cleared.
    const bool live = !Tcl_InterpDeleted(t.interp);
    if (t.tkwin && !t.windowGone)
        Tk_DeleteEventHandler(t.tkwin, kTargetEvents, targetEvent, &t);
    if (t.command) {
        Tcl_Command command = t.command;
        t.command = nullptr;
        if (live)
            Tcl_DeleteCommandFromToken(t.interp, command);
    }
    if (live) {
        if (!t.canvasItem.empty() && !t.windowGone) {
            const std::string script = "[list " + t.name + "] delete " + t.canvasItem;
            Tcl_EvalEx(t.interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
            // The canvas delete's result is discarded, whether or not the delete succeeded.
            Tcl_ResetResult(t.interp);
        }
        if (t.master)
            Tk_DeleteImage(t.interp, t.imageName.c_str());
        if (t.kind == kChildWindow && t.tkwin && !t.windowGone)
            Tk_DestroyWindow(t.tkwin);
    }
    t.objects.clear();
    t.client = ClientMemory{};
    if (t.surface)
        t.surface->release();
    t.surface.reset();
    if (st) {
        auto it = st->targets.find(t.name);
        // The registry entry is erased only if it is still this target. That matters when a new
        // target has taken the same name.
        if (it != st->targets.end() && it->second.get() == &t)
            st->targets.erase(it);
    }
}

void clampSize(TargetOptions &o)
{
    // Each dimension is kept between 1 and 32767, e.g. 0 becomes 1 and 40000 becomes 32767.
    o.width = std::clamp(o.width, 1, 32767);
    o.height = std::clamp(o.height, 1, 32767);
}

int configureTarget(Target &t, int objc, Tcl_Obj *const objv[])
{
    const TargetOptions old = t.opts;
    Tk_Window w = t.tkwin && !t.windowGone ? t.tkwin : Tk_MainWindow(t.interp);
    if (Tk_ConfigureWidget(t.interp, w, kTargetSpecs, objc, tcl::configWords(objv),
                           reinterpret_cast<char *>(&t.opts), TK_CONFIG_ARGV_ONLY | TK_CONFIG_OBJS) != TCL_OK)
        return TCL_ERROR;
    // The pixel format was fixed when the context was made.
    grantedToOptions(t);
    clampSize(t.opts);
    const bool sized = t.opts.width != old.width || t.opts.height != old.height;
    const bool placed = t.opts.x != old.x || t.opts.y != old.y || t.opts.aspect != old.aspect;
    // A child window only asks its geometry manager for the new size. Its ConfigureNotify then
    // resizes the target through targetEvent.
    if (t.kind == kChildWindow && sized)
        Tk_GeometryRequest(t.tkwin, t.opts.width, t.opts.height);
    // An image target has no window to report its size, so a size change resizes it directly. A
    // change of position or aspect needs a new viewport for every kind.
    if ((t.kind == kImageTarget && sized) || placed)
        resizeTarget(t);
    return TCL_OK;
}

int targetWidgetCommand(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Target &t = *static_cast<Target *>(data);
    // The hold keeps the Target alive while the subcommand runs, even if a script it triggers
    // releases the target.
    std::shared_ptr<Target> hold = t.shared_from_this();
    const std::string name = Tcl_GetString(objv[0]);
    if (objc < 2)
        return tcl::error(interp, msg::kWrongArgs + name + msg::kWrongArgsOption);
    struct Sub {
        const char *name;
        int minLength;
    };
    static const Sub subs[] = {{"configure", 2}, {"cget", 2}, {"current", 2}, {"draw", 1}};
    const std::string_view word = tcl::word(objv[1]);
    const Sub *sub = findSubcommand(subs, word);
    if (!sub)
        return tcl::error(interp, msg::kUnknownCommand + std::string(word));
    return tcl::guard(interp, [&] {
        Tk_Window w = t.tkwin && !t.windowGone ? t.tkwin : Tk_MainWindow(interp);
        const std::string_view s = sub->name;
        if (s == "configure") {
            if (objc == 2)
                return Tk_ConfigureInfo(interp, w, kTargetSpecs, reinterpret_cast<char *>(&t.opts), nullptr, 0);
            if (objc == 3)
                return Tk_ConfigureInfo(interp, w, kTargetSpecs, reinterpret_cast<char *>(&t.opts),
                                        Tcl_GetString(objv[2]), 0);
            return configureTarget(t, objc - 2, objv + 2);
        }
        if (s == "cget") {
            if (objc != 3)
                return tcl::error(interp, msg::kWrongArgs + name + msg::kWrongArgsCget);
            return Tk_ConfigureValue(interp, w, kTargetSpecs, reinterpret_cast<char *>(&t.opts),
                                     Tcl_GetString(objv[2]), 0);
        }
        if (s == "current") {
            GlState &st = glState(interp);
            // "current ?" asks whether this target is current and answers 1 or 0 without changing
            // anything.
            if (objc == 3 && tcl::word(objv[2]) == "?")
                return tcl::setResult(interp, st.current == &t ? "1" : "0");
            if (objc != 2)
                return tcl::error(interp, msg::kCurrentUsage);
            st.current = &t;
            t.makeCurrent();
            return TCL_OK;
        }
        // draw only schedules an idle redraw, coalesced with any that is already pending.
        scheduleRedraw(t);
        return TCL_OK;
    });
}

}  // namespace quib::gl
