// The console drivers of the expression engine.
#include "etran/drivers.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "etran/engine.h"
#include "etran/messages.h"
#include "etran/parser.h"
#include "etran/quadruple.h"
#include "frame/text.h"

namespace quib::etran {

namespace {

// True for an empty line too, since find_first_not_of then finds nothing; in programDriver such a
// line ends the reading of statements.
bool isBlankLine(const std::string &line)
{
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Prompts and reads a line; false when there is no more input.
bool ask(const ReadLine &read, const std::string &prompt, std::string &line)
{
    console::out(prompt);
    return read(line);
}

double askNumber(const ReadLine &read, const std::string &prompt)
{
    std::string line;
    // strtod is given no end pointer, so text that does not start with a number reads as 0.0, and
    // so does the end of input.
    return ask(read, prompt, line) ? std::strtod(line.c_str(), nullptr) : 0.0;
}

// Runs the program n times; answers the seconds taken and the number of
// instructions carried out.
double timeRuns(Engine &engine, long long n, long long &operations)
{
    // The count is reset first, so that the caller's variable holds only this call's sum of
    // engine.run() results; with n at zero or below the loop does not run and both results stay
    // near zero.
    operations = 0;
    auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < n; i++)
        operations += engine.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads a statement and shows its tree; false when there is none or it
// does not parse.
bool readTree(const ReadLine &read, std::string &line, Tree &tree)
{
    if (!ask(read, msg::kInputExpression, line))
        return false;
    // The statement is parsed here only to build and print the tree; the parse starts at depth 0.
    Parser parser(line);
    int depth = 0;
    if (!parser.statement(tree, depth))
        return false;
    printTree(tree);
    return true;
}

long long askCount(const ReadLine &read)
{
    std::string line;
    // atoll gives 0 for text that is not a number and for the end of input, and timeRuns then runs
    // nothing.
    return ask(read, msg::kInputN, line) ? std::atoll(line.c_str()) : 0;
}

}  // namespace

// Two stacks with precedence reduction: each operand token is pushed as text, operators and
// openers wait on their own stack, and the state of both is printed after every token up to the
// first semicolon or the end of the line.
void stackDriver(const ReadLine &read)
{
    std::string line;
    if (!ask(read, msg::kInputExpression, line))
        return;
    Tokenizer tokens(line);
    std::vector<std::string> operands;
    std::vector<Token> operators;
    auto show = [&] {
        std::string text = "operands:";
        for (const std::string &o : operands)
            text += " " + o;
        text += "\noperators:";
        for (const Token &o : operators)
            text += " " + o.text;
        console::out(text + "\n");
    };
    // Combines the top operator with its operands into one operand.
    auto reduce = [&] {
        const Token op = operators.back();
        operators.pop_back();
        // An operator whose table row has no operands takes only the operand before it, so "a"
        // with such an operator "!" becomes "(a !)".
        const bool binary = tableRow(op.code).operands != 0;
        if (operands.size() < (binary ? 2u : 1u))
            return false;
        std::string right;
        if (binary) {
            right = " " + operands.back();
            operands.pop_back();
        }
        // The second operand is popped first, so "a", "b" and "+" become the single operand "(a +
        // b)".
        operands.back() = "(" + operands.back() + " " + op.text + right + ")";
        return true;
    };
    auto fail = [&](const char *message) { reportError(tokens.text(), tokens.position(), message); };
    // Reduces down to the opener of a closing bracket and drops it.
    auto closeTo = [&](int opener, const char *unmatched) {
        // Openers are not kOperator, so the reduction stops at the nearest opener; whatever sits
        // there must be the matching kind.
        while (!operators.empty() && operators.back().kind() == kOperator)
            if (!reduce()) {
                fail(msg::kStackSyntax);
                return false;
            }
        if (operators.empty() || operators.back().kind() != opener) {
            fail(unmatched);
            return false;
        }
        operators.pop_back();
        return true;
    };
    bool wantOperand = true;
    Token t;
    // Tokens after a semicolon are never read.
    while (tokens.next(t) && t.kind() != kSemicolon) {
        switch (t.kind()) {
        case kNumber:
        case kVariable:
            if (!wantOperand)
                return fail(msg::kStackSyntax);
            operands.push_back(t.text);
            wantOperand = false;
            break;
        case kOperator:
            if (wantOperand)
                return fail(msg::kStackSyntax);
            // Equal priority reduces too, which makes operators left-associative: "a - b - c"
            // yields "((a - b) - c)".
            while (!operators.empty() && operators.back().kind() == kOperator &&
                   tableRow(operators.back().code).priority >= tableRow(t.code).priority)
                if (!reduce())
                    return fail(msg::kStackSyntax);
            operators.push_back(t);
            // After an operator with operands an operand must follow; after one without, the
            // expression is already whole, and another operator or a closer comes next.
            wantOperand = tableRow(t.code).operands != 0;
            break;
        case kOpenParenthesis:
        case kOpenBracket:
            if (!wantOperand)
                return fail(msg::kStackSyntax);
            operators.push_back(t);
            break;
        case kCloseParenthesis:
        case kCloseBracket: {
            const bool parenthesis = t.kind() == kCloseParenthesis;
            if (wantOperand)
                return fail(msg::kStackSyntax);
            if (!closeTo(parenthesis ? kOpenParenthesis : kOpenBracket,
                         parenthesis ? msg::kStackParenthesis : msg::kStackBracket))
                return;
            break;
        }
        }
        show();
    }
    // At the end, any opener left on the stack has no closer.
    while (!operators.empty()) {
        if (operators.back().kind() != kOperator)
            return fail(msg::kStackUnmatched);
        if (!reduce())
            return fail(msg::kStackSyntax);
    }
    // Exactly one operand must remain; an empty line leaves none and is reported as a syntax
    // error.
    if (operands.size() != 1)
        return fail(msg::kStackSyntax);
    show();
}

void treeDriver(const ReadLine &read)
{
    std::string line;
    Tree tree;
    if (!readTree(read, line, tree))
        return;
    resetTemporaries();
    printQuadruples(generateQuadruples(tree));
}

void symbolDriver(const ReadLine &read)
{
    std::string line;
    Tree tree;
    if (!readTree(read, line, tree))
        return;
    Engine engine;
    // The line is parsed twice: once above for the printed tree, and again here by the engine,
    // whose negative result stops the driver.
    if (engine.compile(line) < 0)
        return;
    for (std::size_t i = 0; i < engine.symbolCount(); i++) {
        console::out(format(msg::kInitSymbol, engine.symbolName(i).c_str()));
        // Only symbols the engine marks as variables are asked for; the others keep the values
        // compile gave them.
        if (engine.symbolIsVariable(i))
            *engine.symbolSlot(i) = askNumber(read, format(msg::kInputValue, engine.symbolName(i).c_str()));
    }
    long long operations = 0;
    const double seconds = timeRuns(engine, askCount(read), operations);
    std::string text = format(msg::kTimeUsed, seconds);
    for (std::size_t i = 0; i < engine.symbolCount(); i++)
        text += format(msg::kSymbolValue, engine.symbolName(i).c_str(), engine.symbolValue(i));
    console::out(text);
}

void programDriver(const ReadLine &read)
{
    Engine engine;
    // The result of the last line that compiled to a variable index; lines whose compile result is
    // negative leave it unchanged.
    int leftVariable = -1;
    std::string line;
    // Statements are read until a blank line or the end of input, so several lines build one
    // program.
    while (ask(read, msg::kInputExpression, line) && !isBlankLine(line)) {
        int v = engine.compile(line);
        if (v >= 0)
            leftVariable = v;
    }
    // Values are asked only after every line is compiled, in order of the engine's variable
    // indexes.
    for (int i = 0; i < engine.variableCount(); i++)
        *engine.value(i) = askNumber(read, format(msg::kAskVariable, engine.variableName(i).c_str()));
    long long operations = 0;
    const double seconds = timeRuns(engine, askCount(read), operations);
    std::string text = format(msg::kTimeForTotal, seconds, operations);
    for (int i = 0; i < engine.variableCount(); i++)
        text += format(msg::kVariableValue, engine.variableName(i).c_str(), *engine.value(i));
    // Shown only when some line's compile result was a variable index.
    if (leftVariable >= 0)
        text += format(msg::kLeftVariable, engine.variableName(leftVariable).c_str(), *engine.value(leftVariable));
    console::out(text);
}

}  // namespace quib::etran
