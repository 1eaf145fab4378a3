// Trapping of X errors: requests that fail while a trap lives are counted
// instead of ending the process through the default X error handler.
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

}  // namespace quib
