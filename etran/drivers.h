// The console drivers of `etran parser0` ... `parser3`: they read
// statements and values through the console and show what the engine
// makes of them.
#pragma once

#include <functional>
#include <string>

namespace quib::etran {

// Reads one line; false when there is no more input.
using ReadLine = std::function<bool(std::string &)>;

// The stack-based variant of the parser: shows its operand and operator
// stacks after each token.
void stackDriver(const ReadLine &read);
// One statement: its tree and its quadruples.
void treeDriver(const ReadLine &read);
// One statement compiled: tree, quadruples, symbols; asks for the values,
// runs it n times and shows the time and the symbols.
void symbolDriver(const ReadLine &read);
// Statements until an empty line, compiled into one program; asks for the
// variables and n, runs it n times and shows the time and the variables.
void programDriver(const ReadLine &read);

}  // namespace quib::etran
