// Traps X errors of the package's own requests: a request that the server
// refuses becomes a failure the caller reports, instead of reaching Xlib's
// default handler, which ends the process.
#pragma once

#include <tk.h>

namespace quib::frame {

class XErrorTrap {
public:
    explicit XErrorTrap(Display *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Waits until the server has answered every request made so far; the
    // X error code of the first refused one, or 0.
    int error();

private:
    static int record(ClientData data, XErrorEvent *event);

    Display *display_;
    Tk_ErrorHandler handler_ = nullptr;
    int code_ = 0;
};

}  // namespace quib::frame
