// Messages of the etran command and its expression engine.
#pragma once

namespace quib::etran::msg {

// The command.
inline constexpr const char *kUsage =
    "Usage: etran isopr|nvars|parser|parser0|parser1|parser2|parser3|priority|resetvar|token\n";
// Written to the console and also set as the Tcl error result for an unknown subcommand.
inline constexpr const char *kUnknownCommand = "Unkndow command of etran\n";
// Synopses are appended right after the command and subcommand names in usage texts, hence the
// leading space.
inline constexpr const char *kExpressionSynopsis = " expression";
inline constexpr const char *kTokenSynopsis = " token";
inline constexpr const char *kStrSynopsis = " str";

// Parse errors, reported with the text and a caret under the position.
inline constexpr const char *kErrorReport = "\nError: %s\n%s\n";
// Raised when a unary "-" is followed by neither a number nor a variable.
inline constexpr const char *kExpectedOperand = "expected a NUM or a VAR";
inline constexpr const char *kUnaryMissing = "unary operator missing variable.";
inline constexpr const char *kUnexpectedOperator = "unexpected operator.";
// Raised when ")" or "}" stands where an operand should start, e.g. "a + )".
inline constexpr const char *kRightInTerm = "Unexpected right parenthese or bracket in exprTerm";
inline constexpr const char *kSyntaxInTerm = "syntax in exprTerm";
// Raised when an operator that takes a right operand is the last token of the text.
inline constexpr const char *kOperatorSyntax = "opr syntax.";
inline constexpr const char *kUnmatchedParenthesis = "unmatch right parenthses";
inline constexpr const char *kUnmatchedBracket = "unmatch right bracket";
inline constexpr const char *kUnexpectedToken = "unexpected token in exprTree";
// Raised when the outermost statement is empty or starts with ";".
inline constexpr const char *kEmptyLine = "empty line.";
// Raised when more than kBracketCapacity brackets are open at once.
inline constexpr const char *kBracketOverflow = "bracket stack overflow";
// Ends in its own newline because it is written straight to the error channel rather than through
// reportError.
inline constexpr const char *kBracketUnderflow = "bracket stack underflow\n";
inline constexpr const char *kParenthesisMismatch = "parenthesis mismatch";
// Shows the count of brackets still open; parseQuadruples prints it before its mismatch report.
inline constexpr const char *kOpenBrackets = "nPars %d\n";
inline constexpr const char *kParenthesisMismatchMain = "parenthesis mismatch in main";

// Compiling.
inline constexpr const char *kIncompleteExpression = "incomplete expression";
// Four right-aligned columns of width 10, in result, left, operator, right order.
inline constexpr const char *kQuadrupleLine = "%10s %10s %10s %10s\n";
// Names the quadruple operator for which the engine has no Op.
inline constexpr const char *kUnsolvedOperator = "fail to solve opr: %s\n";
inline constexpr const char *kNoInstruction = "fail to create instrunction";

// The console drivers.
inline constexpr const char *kInputExpression = "Input expression: ";
inline constexpr const char *kAskVariable = "%s ? ";
inline constexpr const char *kInputN = "Input n: ";
// The operation count must be passed as a long long to match %lld.
inline constexpr const char *kTimeForTotal = "Time used: %13.6fs for total of %lld operations\n";
inline constexpr const char *kVariableValue = "%s = %13.3f\n";
inline constexpr const char *kLeftVariable = "leftVar: %s = %13.3f\n";
inline constexpr const char *kInitSymbol = "init:%s\n";
inline constexpr const char *kInputValue = "Input value for %s: ";
inline constexpr const char *kTimeUsed = "Time used: %13.6fs\n";
inline constexpr const char *kSymbolValue = "%10s %13.3f\n";
inline constexpr const char *kStackSyntax = "syntax in exprStack";
inline constexpr const char *kStackParenthesis = "unmatched parenthese exprStack";
inline constexpr const char *kStackBracket = "unmatched bracket in exprStack";
inline constexpr const char *kStackUnmatched = "unmatched parenthese or bracket";

}  // namespace quib::etran::msg
