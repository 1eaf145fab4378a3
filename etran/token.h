// The operator table of the expression engine and the tokenizer that cuts
// statement text into its tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quib::etran {

// Token kinds of the table.
enum Kind : int {
    kOperator = 1,
    kOpenParenthesis = 2,
    kCloseParenthesis = 4,
    kNumber = 8,
    kVariable = 16,
    kSemicolon = 32,
    kOpenBracket = 64,
    kCloseBracket = 128,
};

struct TableRow {
    const char *name;  // empty for the variable and number rows
    int kind;
    int operands;  // the operand column: 0 means no right operand
    int priority;
};

// Token codes are row numbers of the table, from 1.
inline constexpr int kVariableCode = 47;
inline constexpr int kNumberCode = 48;

// The row of a token code (1 ... 48).
const TableRow &tableRow(int code);
// The code of a whole token: the row whose name it equals, else a number
// when it starts with a decimal digit, else a variable.
int classify(std::string_view token);

struct Token {
    std::string text;
    int code = 0;

    int kind() const { return tableRow(code).kind; }
    bool is(std::string_view name) const { return text == name; }
};

// Cuts a private copy of the text into tokens, one at a time; the last
// token can be pushed back to be read again.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    // The next token; false when only blanks are left.
    bool next(Token &token);
    void pushBack() { pushedBack_ = true; }
    // Whether nothing but blanks is left to read.
    bool atEnd();
    // Offset of the cursor in the text.
    std::size_t position() const { return cursor_; }
    const std::string &text() const { return text_; }

private:
    std::string text_;
    std::size_t cursor_ = 0;
    Token last_;
    bool pushedBack_ = false;
};

}  // namespace quib::etran
