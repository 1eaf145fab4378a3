// IMAGEDEF options in Tk configuration-table form: the keyword options
// (-pixel, -imgid, -mapid, -imgtype) and the fixed-size names (-file,
// -imgdes), shared by every table that configures an image description.
#pragma once

#include <tk.h>

#include <optional>
#include <string>
#include <string_view>

namespace quib::ramimg {

// A keyword option: its id type name (in the message "Invalid value: V for
// NAME") and the conversions of its table. The parse and print procedures
// take a KeywordTable as client data.
struct KeywordTable {
    const char *name;
    std::optional<int> (*from)(std::string_view);
    std::string (*to)(int);
};
int parseKeyword(ClientData table, Tcl_Interp *interp, Tk_Window, const char *value, char *rec, int offset);
const char *printKeyword(ClientData table, Tk_Window, char *rec, int offset, Tcl_FreeProc **freeProc);

extern Tk_CustomOption pixelOption;
extern Tk_CustomOption imgidOption;
extern Tk_CustomOption mapidOption;
extern Tk_CustomOption imgtypeOption;
extern Tk_CustomOption fileOption;
extern Tk_CustomOption imgdesOption;

// The 23 options of the rimage command record, in their fixed order,
// applied to an IMAGEDEF.
extern Tk_ConfigSpec imagedefConfigSpecs[];

}  // namespace quib::ramimg
