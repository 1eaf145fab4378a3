// Helpers of the Xlib calls made past Tk: trapping of X errors (a request
// the server refuses becomes a failure the caller reports, instead of
// reaching Xlib's default handler, which ends the process) and the layout
// of true-colour pixels.
#pragma once

#include <tk.h>

namespace quib {

class XErrorTrap {
public:
    explicit XErrorTrap(Display *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Waits until the server has answered every request made so far; the
    // X error code of the first refused one, or 0.
    int error();
    bool failed() { return error() != 0; }

private:
    static int record(ClientData data, XErrorEvent *event);

    Display *display_;
    Tk_ErrorHandler handler_ = nullptr;
    int code_ = 0;
};

// Position and width of a channel within a true-colour pixel, from the
// visual's mask of that channel.
void maskShape(unsigned long mask, int &shift, int &bits);

}  // namespace quib
