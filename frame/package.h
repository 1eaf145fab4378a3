// Package-wide state: one instance per loaded library, shared by every
// interpreter that loaded it.
#pragma once

#include <tk.h>

#include <functional>
#include <string>
#include <vector>

namespace quib::frame {

struct DisplayInfo {
    Display *display = nullptr;
    Screen *screen = nullptr;
    int screenNumber = 0;
    int depth = 0;
    Visual *visual = nullptr;
    Colormap colormap = 0;
};

enum PaletteKind { PaletteNone = 0, PaletteBW = 1, PalettePseudo = 2, PaletteDefault = 3 };

struct PackageState {
    bool initialised = false;
    DisplayInfo display;
    int rgb24 = 0;
    int debug = 0;
    int displayMode = 0;
    std::vector<unsigned long> palettePixels;  // newest first
    int paletteKind = PaletteNone;
    bool messageLoop = false;
};

PackageState &package();

// Release steps run by the exit handler, in registration order.
void atPackageExit(std::function<void()> step);

// The start-up of Quib_Init without the stub set-up: Console_Init runs it
// before it opens the consoles.
int initialisePackage(Tcl_Interp *interp);

// The registration sequence of the subsystems (steps 3 of the start-up),
// also run for console interpreters.
int registerSubsystems(Tcl_Interp *interp);

// Package-level commands.
int registerQuibCommand(Tcl_Interp *interp);
int registerSelectionCommand(Tcl_Interp *interp);
int registerListConcatCommand(Tcl_Interp *interp);
int registerWinmsgCommand(Tcl_Interp *interp);

// Writes a panic message the way the package's panic procedure does,
// without ending the process.
void reportPanic(const char *message);

// Names of the gimg images, each followed by a blank.
std::string gimgNamesText();

}  // namespace quib::frame
