// Quarter turns of rimage rotate: the input is read in vertical strips of
// bounded size, so that an image of any width turns with the same memory.
#pragma once

#include <string>

#include "quib/ramimg.h"

namespace quib::analysis {

// Bytes of input a strip holds: a few passes over a large image rather than
// one per few hundred columns.
inline constexpr long long kTurnStripBytes = 24LL << 20;

// Turns in by a quarter turn (clockwise when right) into out, as much of it
// as out holds, with strips of at most stripBytes of input (one column when
// a column is larger). False when the user stopped the turn; a strip that
// cannot be held throws std::bad_alloc.
bool quarterTurn(RAMIMG *in, RAMIMG *out, bool right, const std::string &name,
                 long long stripBytes = kTurnStripBytes);

}  // namespace quib::analysis
