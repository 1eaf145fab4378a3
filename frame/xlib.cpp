// Helpers of the Xlib calls made past Tk.
#include "frame/xlib.h"

namespace quib {

namespace {

// Errors may arrive after a trap has gone (Tk keeps the handler until the
// server has answered its requests): a process-wide count is all they
// touch.
unsigned long errorCount = 0;

int countError(ClientData, XErrorEvent *)
{
    errorCount++;
    return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display *display)
    : display_(display), handler_(Tk_CreateErrorHandler(display, -1, -1, -1, countError, nullptr)),
      before_(errorCount)
{
}

XErrorTrap::~XErrorTrap()
{
    Tk_DeleteErrorHandler(handler_);
}

bool XErrorTrap::failed()
{
    XSync(display_, False);
    return errorCount != before_;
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
