// The options of gimg images in Tk configuration-table form, with the
// custom options -palette, -comb, -func and -range.
#pragma once

#include <tk.h>

#include <string>
#include <string_view>

#include "gimg/model.h"

namespace quib::gimg {

extern Tk_ConfigSpec configSpecs[];

bool parsePaletteRequest(std::string_view text, PaletteRequest &out);
std::string paletteRequestText(const PaletteRequest &p);
bool parseCombination(std::string_view text, Combination &out);
std::string combinationText(const Combination &c);

// Keyword names of -func and -range.
const char *enhanceName(int mode);
const char *rangeName(int rule);

}  // namespace quib::gimg
