// The rimage command inside the package: its record, the call of a
// subcommand and the handlers that live in the files of this folder.
#pragma once

#include <tk.h>

#include <string>
#include <string_view>
#include <vector>

#include "frame/tclutil.h"
#include "quib/ramimg.h"

namespace quib::rimage {

// The command record: the description used when images are created or
// opened without a header. It lives as long as the command.
struct CommandRecord {
    IMAGEDEF def;
    bool display = true;  // the interpreter has a display (screen captures need it)
};

struct Call {
    Tcl_Interp *interp;
    CommandRecord *record;
    int objc;
    Tcl_Obj *const *objv;

    int nargs() const { return objc - 2; }
    Tcl_Obj *arg(int i) const { return objv[i + 2]; }
    std::string_view word(int i) const { return tcl::word(arg(i)); }
    std::string str(int i) const { return std::string(word(i)); }
    std::string command() const { return std::string(tcl::word(objv[0])); }
    std::string subcommand() const { return std::string(tcl::word(objv[1])); }
    // "Usage: " + command + " " + subcommand + text, as an error or, when ok
    // is set, as a normal result.
    int usage(std::string_view text, bool ok = false) const;
};

// A registered image named by tag or by file name (file name first), or
// null.
RAMIMG *findImage(std::string_view word);

// Whether two descriptions lay out their pixels differently.
bool geometryDiffers(const IMAGEDEF &a, const IMAGEDEF &b);

// Adds a status message to the error information.
void addStatusInfo(Tcl_Interp *interp, int status);

// Inclusive index ranges of a data range "@c0:c1,r0:r1,b0:b1"; a first
// index above the last runs backwards.
struct Range {
    int first = 0, last = 0;
    int length() const { return (first <= last ? last - first : first - last) + 1; }
    int at(int k) const { return first <= last ? first + k : first - k; }
};
struct DataRange {
    Range column, row, band;
};
// Parses the text after "@" against an image's extent.
bool parseDataRange(std::string_view text, const IMAGEDEF &def, DataRange &out);

// Handlers of the subcommands implemented by the command layer.
int cmdOpen(Call &c);
int cmdClose(Call &c);
int cmdCreate(Call &c);
int cmdConfigure(Call &c);
int cmdCget(Call &c);
int cmdList(Call &c);
int cmdIsopened(Call &c);
int cmdIsvalid(Call &c);
int cmdImgids(Call &c);
int cmdPixelids(Call &c);
int cmdMapids(Call &c);
int cmdImgtypes(Call &c);
int cmdLock(Call &c);
int cmdUnlock(Call &c);
int cmdResident(Call &c);
int cmdFlush(Call &c);
int cmdUpdate(Call &c);
int cmdVolume(Call &c);
int cmdSave(Call &c);
int cmdHist(Call &c);
int cmdGetIndices(Call &c);
int cmdSetIndices(Call &c);
int cmdCache(Call &c);
int cmdBind(Call &c);
int cmdWindow(Call &c);
int cmdCanvas(Call &c);
int cmdClipboard(Call &c);
int cmdDraw(Call &c);
int cmdVersion(Call &c);

// A Tk photo copied into a memory image of three byte bands under tag;
// null when there is no such photo.
RAMIMG *photoImage(Tcl_Interp *interp, const std::string &photoName, const std::string &tag);

// Memory image of 3 byte bands (red, green, blue) from RGB pixel rows,
// created or refilled under tag; its clients are told (flags 3).
RAMIMG *rgbMemoryImage(Tcl_Interp *interp, const std::string &tag, int width, int height,
                       const std::vector<unsigned char> &rgb);

}  // namespace quib::rimage
