// The kind of a new output image that a program makes from its input.
#pragma once

#include "quib/ramimg.h"
#include "rimage/program.h"

namespace quib::analysis {

// The layout and sample type from -imgid and -pixel, the input's where not
// given; false after printing "Invalid image ID\n" or "Invalid pixel ID\n".
bool newImageKind(const program::Options &opt, const IMAGEDEF &in, int &imgid, int &pixel);

}  // namespace quib::analysis
