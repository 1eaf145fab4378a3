// Quadruples: the three-address operations (result, operator, left, right)
// that a statement's tree unfolds into, with temporaries "~t0", "~t1", ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "etran/parser.h"

namespace quib::etran {

struct Quadruple {
    std::string result;
    std::string op;
    std::string left;
    std::string right;
};

// Names of temporaries start with "~".
inline bool isTemporary(std::string_view name)
{
    return !name.empty() && name[0] == '~';
}

// Starts the temporary names at "~t0" again; every statement does so.
void resetTemporaries();

// Unfolds the tree bottom-up, left before right: every operator node whose
// children are leaves (a missing child is named "null") gives one
// quadruple and becomes a leaf named by its result. The result reuses a
// temporary operand, or takes a new temporary.
std::vector<Quadruple> generateQuadruples(Tree &tree);

// The quadruples of every statement of the text, in order; false after a
// reported error.
bool parseQuadruples(std::string_view text, std::vector<Quadruple> &out);

// Writes quadruples to the console, one "%10s %10s %10s %10s" line each
// (result, left, operator, right).
void printQuadruples(const std::vector<Quadruple> &quadruples);

}  // namespace quib::etran
