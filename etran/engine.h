// The compiled form of statements: a symbol table of named doubles and a
// list of instructions over it, run as often as wanted.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quib::etran {

class Engine {
public:
    enum class Op { Sum, Difference, Product, Quotient, Power, Assign, Negate };

    struct Instruction {
        Op op;
        int result, left, right;  // symbol indices
    };

    // Compiles the statements of the text (separated by ";") and appends
    // them to the program. Answers the position, in the variable list, of
    // the last statement's left-hand variable; -1 after an error (reported
    // on the console; the statements before it stay compiled), -2 when the
    // text holds no statement. The quadruples of each statement are echoed
    // on the console.
    int compile(std::string_view text);
    // Runs every instruction once; answers the number of instructions.
    int run()
    {
        double *v = values_.data();
        for (const Instruction &in : code_)
            execute(in, v);
        return int(code_.size());
    }

    // Variables: the symbols that are neither numbers nor temporaries, in
    // the order they first appeared.
    int variableCount() const { return int(variables_.size()); }
    const std::string &variableName(int i) const { return names_[std::size_t(variables_[std::size_t(i)])]; }
    // The value slot of variable i; valid until the next compile.
    double *value(int i) { return &values_[std::size_t(variables_[std::size_t(i)])]; }

    std::size_t symbolCount() const { return names_.size(); }
    const std::string &symbolName(std::size_t i) const { return names_[i]; }
    double symbolValue(std::size_t i) const { return values_[i]; }
    bool symbolIsVariable(std::size_t i) const { return variableOf_[i] >= 0; }
    double *symbolSlot(std::size_t i) { return &values_[i]; }
    int instructionCount() const { return int(code_.size()); }

private:
    static void execute(const Instruction &in, double *v)
    {
        switch (in.op) {
        case Op::Sum: v[in.result] = v[in.left] + v[in.right]; break;
        case Op::Difference: v[in.result] = v[in.left] - v[in.right]; break;
        case Op::Product: v[in.result] = v[in.left] * v[in.right]; break;
        // Division by zero gives an infinity or NaN, as all arithmetic
        // faults of the package do.
        case Op::Quotient: v[in.result] = v[in.left] / v[in.right]; break;
        case Op::Power: v[in.result] = std::pow(v[in.left], v[in.right]); break;
        case Op::Assign: v[in.result] = v[in.left] = v[in.right]; break;
        case Op::Negate: v[in.result] = -v[in.left]; break;
        }
    }
    int enter(const std::string &name);

    std::vector<std::string> names_;  // the symbol table: names and values side by side
    std::vector<double> values_;
    std::unordered_map<std::string, int> index_;
    std::vector<int> variables_;      // symbol indices
    std::vector<int> variableOf_;     // per symbol: its position in variables_, or -1
    std::vector<Instruction> code_;
};

}  // namespace quib::etran
