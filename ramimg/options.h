// IMAGEDEF options in Tk configuration-table form: the keyword options
// (-pixel, -imgid, -mapid, -imgtype) and the fixed-size names (-file,
// -imgdes), shared by every table that configures an image description.
#pragma once

#include <tk.h>

namespace quib::ramimg {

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
