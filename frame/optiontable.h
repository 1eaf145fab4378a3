// Option tables (Tk_ConfigSpec) read without Tk: the configure, cget and
// configuration-information paths of Tk_ConfigureWidget, Tk_ConfigureInfo,
// Tk_ConfigureValue and Tk_FreeOptions, with Tk's matching of abbreviated
// option names, its messages and its result formats. An interpreter
// without a display gets these in place of Tk's own (frame/display.cpp),
// so that code written against Tk's functions works there unchanged.
//
// Options that stand for display resources (colours, fonts, bitmaps,
// borders, cursors, windows and the like) cannot be set without a display:
// an explicit value is an error, a default is left out, and their values
// read as empty.
#pragma once

#include <tk.h>

namespace quib::frame::options {

int configureWidget(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *specs, int argc, const char **argv,
                    char *record, int flags);
int configureInfo(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *specs, char *record,
                  const char *argvName, int flags);
int configureValue(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *specs, char *record,
                   const char *argvName, int flags);
void freeOptions(const Tk_ConfigSpec *specs, char *record, Display *display, int needFlags);

// Unique strings as Tk_GetUid makes them: equal text, equal pointer; they
// live as long as the process.
Tk_Uid getUid(const char *text);

}  // namespace quib::frame::options
