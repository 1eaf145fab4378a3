// Helpers of the Xlib calls made past Tk.
#include "frame/xlib.h"

namespace quib {

XErrorTrap::XErrorTrap(Display *display) : display_(display)
{
    if (display_)
        handler_ = Tk_CreateErrorHandler(display_, -1, -1, -1, record, this);
}

XErrorTrap::~XErrorTrap()
{
    if (!handler_)
        return;
    // Errors of the trapped requests may still be on their way.
    XSync(display_, False);
    Tk_DeleteErrorHandler(handler_);
}

int XErrorTrap::error()
{
    if (display_)
        XSync(display_, False);
    return code_;
}

int XErrorTrap::record(ClientData data, XErrorEvent *event)
{
    auto *trap = static_cast<XErrorTrap *>(data);
    if (!trap->code_)
        trap->code_ = event->error_code ? event->error_code : -1;
    return 0;
}

void maskShape(unsigned long mask, int &shift, int &bits)
{
    shift = bits = 0;
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    while (mask & 1) {
        mask >>= 1;
        bits++;
    }
}

}  // namespace quib
