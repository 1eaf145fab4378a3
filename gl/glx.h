// The windowing-system side of a rendering target on X11: choosing a GLX
// visual that comes closest to the requested buffer sizes, the rendering
// context, and the off-screen pixmap of pixmap targets.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

typedef struct __GLXcontextRec *GLXContext;
typedef XID GLXPixmap;

namespace quib::gl {

// Requested (or granted) buffer sizes, in bits.
struct PixelFormat {
    bool doubleBuffer = true;
    int depth = 32, stencil = 0, alpha = 0, accum = 0;
};

// What a GLX visual offers.
struct VisualConfig {
    int visualDepth = 0;
    bool useGl = false, rgba = false, trueColor = false, doubleBuffer = false;
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, accum = 0, samples = 0;
    bool slow = false;
};

// Index of the visual that comes closest to the request: RGBA with
// OpenGL, of the wanted depth when one is given (0: any), double buffered
// as asked (pixmaps single buffered), then the fewest missing and surplus
// bits. -1 when none can render.
int choosePixelFormat(const std::vector<VisualConfig> &visuals, const PixelFormat &request, bool pixmap,
                      int wantedDepth);

// The GLX resources of one target, released in the destructor.
class Surface {
public:
    Surface() = default;
    ~Surface();
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    // Chooses the visual and creates the context. False with the reason.
    bool open(Display *display, int screen, const PixelFormat &request, bool pixmap, int wantedDepth,
              std::string &why);
    // A new off-screen pixmap of the given size (the old one goes).
    bool makePixmap(int width, int height, std::string &why);
    // A colormap for a window of the chosen visual (created once).
    Colormap colormap();

    // Makes the context current on the window, or on the pixmap when window
    // is 0. False when GLX refuses.
    bool makeCurrent(Window window);
    bool isCurrent(Window window) const;
    void swapBuffers(Window window);
    void release();  // the context is no longer current anywhere

    const XVisualInfo &visual() const { return visual_; }
    const PixelFormat &granted() const { return granted_; }
    Pixmap pixmap() const { return pixmap_; }
    GC gc();
    Display *display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void freePixmap();

    Display *display_ = nullptr;
    int screen_ = 0;
    XVisualInfo visual_{};
    PixelFormat granted_;
    GLXContext context_ = nullptr;
    Pixmap pixmap_ = 0;
    GLXPixmap glxPixmap_ = 0;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace quib::gl
