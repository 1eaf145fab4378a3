// Helpers of the Xlib calls made past Tk: trapping of X errors (requests
// that fail while a trap lives are counted instead of ending the process
// through the default X error handler) and the layout of true-colour
// pixels.
#pragma once

#include <tk.h>

namespace quib {

class XErrorTrap {
public:
    explicit XErrorTrap(Display *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Waits until the server has handled the requests made so far; true
    // when one of them failed.
    bool failed();

private:
    Display *display_;
    Tk_ErrorHandler handler_;
    unsigned long before_;
};

// Position and width of a channel within a true-colour pixel, from the
// visual's mask of that channel.
void maskShape(unsigned long mask, int &shift, int &bits);

}  // namespace quib
