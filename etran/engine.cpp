// Compiling statements into the engine's symbol table and instructions.
#include "etran/engine.h"

#include <cctype>
#include <cstdlib>

#include "console/console.h"
#include "etran/messages.h"
#include "etran/parser.h"
#include "etran/quadruple.h"
#include "frame/text.h"

namespace quib::etran {

namespace {

// A number is a name whose first character, after one optional sign, is a
// decimal digit.
bool isNumber(const std::string &name)
{
    // i is 1 only when a sign leads. The bounds check then rejects a lone "+" or "-", and the
    // empty string fails with i = 0.
    std::size_t i = !name.empty() && (name[0] == '+' || name[0] == '-') ? 1 : 0;
    return i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]));
}

// Maps a quadruple's operator text to an engine Op. It answers false for every other table
// operator, such as "%" or "sin", and compile then rolls back the statement.
bool operationOf(const std::string &op, Engine::Op &out)
{
    static const std::pair<const char *, Engine::Op> kOps[] = {
        {"+", Engine::Op::Sum},      {"-", Engine::Op::Difference}, {"*", Engine::Op::Product},
        {"/", Engine::Op::Quotient}, {"^", Engine::Op::Power},      {"=", Engine::Op::Assign},
        {"neg", Engine::Op::Negate},
    };
    for (const auto &[name, value] : kOps)
        if (op == name) {
            out = value;
            return true;
        }
    return false;
}

// The left-hand side of a statement: a variable on the left of "=".
const Node *assignedVariable(const Tree &tree)
{
    const Node &root = tree.nodes[std::size_t(tree.root)];
    // The statement's root must be an "=" operator node with a left child. A bare expression such
    // as "a + b" therefore has no left-hand side.
    if (root.leaf() || root.text != "=" || root.left < 0)
        return nullptr;
    const Node &left = tree.nodes[std::size_t(root.left)];
    if (!left.leaf() || isNumber(left.text) || isTemporary(left.text))
        return nullptr;
    return &left;
}

}  // namespace

int Engine::enter(const std::string &name)
{
    // try_emplace reserves the next free index only for an unseen name. A repeated name, such as a
    // constant "2" or a variable used by several statements, answers its existing slot.
    auto [it, added] = index_.try_emplace(name, int(names_.size()));
    if (!added)
        return it->second;
    const bool number = isNumber(name);
    names_.push_back(name);
    // A number holds its parsed value as a fixed slot, so "-3" gets -3.0. Temporaries and
    // variables start at 0.0.
    values_.push_back(number ? std::strtod(name.c_str(), nullptr) : 0.0);
    if (number || isTemporary(name)) {
        variableOf_.push_back(-1);
    } else {
        variableOf_.push_back(int(variables_.size()));
        // variables_ lists symbol indices in first-appearance order, and variableOf_ maps each
        // symbol back into that list. A missing child named "null" is entered here like any
        // variable.
        variables_.push_back(it->second);
    }
    return it->second;
}

int Engine::compile(std::string_view text)
{
    Parser parser(text);
    // An empty or all-blank text answers -2 before anything is parsed.
    if (parser.atEnd())
        return -2;
    int last = -1;
    do {
        Tree tree;
        int depth = 0;
        if (!parser.statement(tree, depth))
            return -1;
        if (depth != 0) {
            parser.report(msg::kParenthesisMismatch);
            return -1;
        }
        const Node *lhs = assignedVariable(tree);
        if (!lhs) {
            parser.report(msg::kIncompleteExpression);
            return -1;
        }
        // The name is copied now because generateQuadruples moves the leaf texts out of the tree.
        const std::string variable = lhs->text;
        // Temporaries restart at "~t0" for each statement, so later statements reuse the same
        // temporary symbols.
        resetTemporaries();
        const std::vector<Quadruple> quadruples = generateQuadruples(tree);
        console::out("\n\n");
        printQuadruples(quadruples);

        // A statement that does not translate leaves the program as it was.
        const std::size_t symbolsBefore = names_.size(), variablesBefore = variables_.size(),
                          codeBefore = code_.size();
        for (const Quadruple &q : quadruples) {
            // All three operands are entered before the operator is checked, which is why a
            // failure must also remove symbols.
            Instruction in{Op::Sum, enter(q.result), enter(q.left), enter(q.right)};
            if (!operationOf(q.op, in.op)) {
                console::err(format(msg::kUnsolvedOperator, q.op.c_str()));
                // Erases the map entries of the symbols this statement added, then truncates every
                // parallel vector to its earlier size. Instructions already appended for this
                // statement are dropped, while earlier statements stay.
                for (std::size_t i = symbolsBefore; i < names_.size(); i++)
                    index_.erase(names_[i]);
                names_.resize(symbolsBefore);
                values_.resize(symbolsBefore);
                variableOf_.resize(symbolsBefore);
                variables_.resize(variablesBefore);
                code_.resize(codeBefore);
                parser.report(msg::kNoInstruction);
                return -1;
            }
            code_.push_back(in);
        }
        // The "=" quadruple entered the left-hand variable, so this lookup finds it.
        last = variableOf_[std::size_t(index_.at(variable))];
    } while (!parser.atEnd());
    return last;
}

}  // namespace quib::etran
