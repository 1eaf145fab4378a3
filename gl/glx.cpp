// GLX visuals, contexts and pixmaps of the rendering targets.
#include "gl/glx.h"

#include <GL/glx.h>
#include <tk.h>

#include <climits>
#include <memory>

#include "frame/xlib.h"
#include "gl/messages.h"

namespace quib::gl {

namespace {

// Frees the array returned by XGetVisualInfo with XFree.
struct XFreeDeleter {
    void operator()(XVisualInfo *p) const { XFree(p); }
};

// A failed query (nonzero status) reads as 0, so an attribute the visual lacks counts as absent.
int config(Display *display, XVisualInfo *vi, int attribute)
{
    int value = 0;
    return glXGetConfig(display, vi, attribute, &value) == 0 ? value : 0;
}

VisualConfig describe(Display *display, XVisualInfo *vi)
{
    VisualConfig c;
    c.visualDepth = vi->depth;
    c.useGl = config(display, vi, GLX_USE_GL) != 0;
    c.rgba = config(display, vi, GLX_RGBA) != 0;
    c.trueColor = vi->c_class == TrueColor;
    c.doubleBuffer = config(display, vi, GLX_DOUBLEBUFFER) != 0;
    c.red = config(display, vi, GLX_RED_SIZE);
    c.green = config(display, vi, GLX_GREEN_SIZE);
    c.blue = config(display, vi, GLX_BLUE_SIZE);
    c.alpha = config(display, vi, GLX_ALPHA_SIZE);
    c.depth = config(display, vi, GLX_DEPTH_SIZE);
    c.stencil = config(display, vi, GLX_STENCIL_SIZE);
    // Accumulation is scored as the sum of its four channel sizes.
    c.accum = config(display, vi, GLX_ACCUM_RED_SIZE) + config(display, vi, GLX_ACCUM_GREEN_SIZE) +
              config(display, vi, GLX_ACCUM_BLUE_SIZE) + config(display, vi, GLX_ACCUM_ALPHA_SIZE);
    c.samples = config(display, vi, GLX_SAMPLES);
    c.slow = config(display, vi, GLX_VISUAL_CAVEAT_EXT) == GLX_SLOW_VISUAL_EXT;
    return c;
}

// The screen's visuals and what each offers.
std::unique_ptr<XVisualInfo, XFreeDeleter> screenVisuals(Display *display, int screen,
                                                         std::vector<VisualConfig> &configs, int &n)
{
    XVisualInfo templ{};
    templ.screen = screen;
    n = 0;
    // When there are no visuals, the list is null and n is 0, so the loop adds nothing.
    std::unique_ptr<XVisualInfo, XFreeDeleter> list(XGetVisualInfo(display, VisualScreenMask, &templ, &n));
    configs.clear();
    for (int i = 0; i < n; i++)
        configs.push_back(describe(display, &list.get()[i]));
    return list;
}

bool hasGlx(Display *display)
{
    int errorBase, eventBase;
    return glXQueryExtension(display, &errorBase, &eventBase);
}

}  // namespace

// Visuals without OpenGL or RGBA, or of another depth when one is wanted, are skipped. The rest
// are scored by penalties, and the lowest score wins. Ties keep the earlier visual because the
// comparison is strict.
int choosePixelFormat(const std::vector<VisualConfig> &visuals, const PixelFormat &request, bool pixmap,
                      int wantedDepth)
{
    // A pixmap can only use a single-buffered visual, whatever was requested.
    const bool wantDouble = request.doubleBuffer && !pixmap;
    int best = -1;
    long bestScore = LONG_MAX;
    // A missing bit costs 100 and a surplus bit costs 1. Example: asking for depth 24 scores 800
    // on a 16-bit visual but 8 on a 32-bit one.
    auto bits = [](int granted, int asked) { return granted < asked ? 100L * (asked - granted) : long(granted - asked); };
    for (std::size_t i = 0; i < visuals.size(); i++) {
        const VisualConfig &v = visuals[i];
        if (!v.useGl || !v.rgba || (wantedDepth && v.visualDepth != wantedDepth))
            continue;
        long score = 0;
        const int colour = v.red + v.green + v.blue;
        // Example: 5-6-5 colour (16 bits) adds 8000.
        if (colour < 24)
            score += 1000L * (24 - colour);
        // The weights rank the penalties: a wrong buffering mode (100000) outweighs a slow visual
        // (50000), which outweighs non-TrueColor (20000) and any likely shortfall in colour or
        // buffer bits.
        if (v.doubleBuffer != wantDouble)
            score += 100000;
        if (!v.trueColor)
            score += 20000;
        if (v.slow)
            score += 50000;
        if (v.samples)
            score += 500;
        score += bits(v.depth, request.depth) + bits(v.stencil, request.stencil) + bits(v.alpha, request.alpha) +
                 bits(v.accum, request.accum);
        if (score < bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

Surface::~Surface()
{
    // A surface that never got a display holds nothing to free.
    if (!display_)
        return;
    // The context is released before the pixmap is freed, so it is not left current on a destroyed
    // drawable.
    release();
    freePixmap();
    if (context_)
        glXDestroyContext(display_, context_);
    if (colormap_)
        XFreeColormap(display_, colormap_);
    if (gc_)
        XFreeGC(display_, gc_);
}

bool Surface::open(Display *display, int screen, const PixelFormat &request, bool pixmap, int wantedDepth,
                   std::string &why)
{
    if (!display || !hasGlx(display))
        return why = msg::kNoGlxExtension, false;
    std::vector<VisualConfig> configs;
    int n;
    // The visual list stays alive until visual_ is copied out of it, and it is freed on return.
    auto list = screenVisuals(display, screen, configs, n);
    const int i = choosePixelFormat(configs, request, pixmap, wantedDepth);
    if (i < 0)
        return why = msg::kNoGlx, false;
    // These fields are set before the context is made, so the destructor can still clean up when a
    // later step fails.
    display_ = display;
    screen_ = screen;
    visual_ = list.get()[i];
    const VisualConfig &c = configs[std::size_t(i)];
    granted_.doubleBuffer = c.doubleBuffer;
    granted_.depth = c.depth;
    granted_.stencil = c.stencil;
    granted_.alpha = c.alpha;
    granted_.accum = c.accum;
    XErrorTrap trap(display);
    // True asks for a direct-rendering context.
    context_ = glXCreateContext(display, &visual_, nullptr, True);
    if (trap.failed() || !context_)
        return why = msg::kCreateContext, false;
    // Rendering into a GLX pixmap works only with a direct context.
    if (pixmap && !glXIsDirect(display, context_))
        return why = msg::kNoDirect, false;
    return true;
}

void Surface::freePixmap()
{
    if (glxPixmap_) {
        // The context is unbound first when it is current on this pixmap; the GLX pixmap goes
        // before the X pixmap it wraps.
        if (glXGetCurrentDrawable() == glxPixmap_)
            glXMakeCurrent(display_, None, nullptr);
        glXDestroyGLXPixmap(display_, glxPixmap_);
        glxPixmap_ = 0;
    }
    if (pixmap_) {
        XFreePixmap(display_, pixmap_);
        pixmap_ = 0;
    }
}

bool Surface::makePixmap(int width, int height, std::string &why)
{
    // The old pixmap is freed before the new one is made, so after a failure pixmap() is 0 and the
    // old size stays in width_ and height_.
    freePixmap();
    // X sizes are 16-bit; an empty target still gets one pixel.
    width = width < 1 ? 1 : width > 32767 ? 32767 : width;
    height = height < 1 ? 1 : height > 32767 ? 32767 : height;
    XErrorTrap trap(display_);
    // The pixmap has the visual's depth and the screen's root window, as GLX pixmaps require.
    pixmap_ = XCreatePixmap(display_, RootWindow(display_, screen_), unsigned(width), unsigned(height),
                            unsigned(visual_.depth));
    if (trap.failed()) {
        pixmap_ = 0;
        return why = msg::kPixmapSize, false;
    }
    glxPixmap_ = glXCreateGLXPixmap(display_, &visual_, pixmap_);
    if (trap.failed() || !glxPixmap_) {
        glxPixmap_ = 0;
        freePixmap();
        return why = msg::kCreatePixmap, false;
    }
    width_ = width;
    height_ = height;
    return true;
}

Colormap Surface::colormap()
{
    // Made on first use with AllocNone, then reused.
    if (!colormap_)
        colormap_ = XCreateColormap(display_, RootWindow(display_, screen_), visual_.visual, AllocNone);
    return colormap_;
}

GC Surface::gc()
{
    // Null until a pixmap exists. Once made, the GC is kept when the pixmap is replaced, because
    // it serves any drawable of the same root and depth.
    if (!gc_ && pixmap_)
        gc_ = XCreateGC(display_, pixmap_, 0, nullptr);
    return gc_;
}

bool Surface::isCurrent(Window window) const
{
    // A window of 0 means the GLX pixmap.
    const GLXDrawable drawable = window ? window : glxPixmap_;
    return context_ && glXGetCurrentContext() == context_ && glXGetCurrentDrawable() == drawable;
}

bool Surface::makeCurrent(Window window)
{
    // Skips the GLX call when the context is already current on that drawable.
    if (isCurrent(window))
        return true;
    const GLXDrawable drawable = window ? window : glxPixmap_;
    // A pixmap surface has no drawable until makePixmap succeeds.
    if (!context_ || !drawable)
        return false;
    XErrorTrap trap(display_);
    const bool ok = glXMakeCurrent(display_, drawable, context_);
    return !trap.failed() && ok;
}

void Surface::swapBuffers(Window window)
{
    // A window of 0 (the pixmap) has no buffers to swap.
    if (window)
        glXSwapBuffers(display_, window);
}

void Surface::release()
{
    // Unbinds only when this surface's context is the one current in the calling thread.
    if (context_ && glXGetCurrentContext() == context_)
        glXMakeCurrent(display_, None, nullptr);
}

}  // namespace quib::gl
