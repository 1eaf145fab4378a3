// The operator table and the tokenizer.
#include "etran/token.h"

#include <cctype>
#include <cstring>

namespace quib::etran {

namespace {

// Row n of the table is entry n - 1; the row number is the token code.
const TableRow kTable[] = {
    {"=", kOperator, 1, 0},          {"+", kOperator, 1, 2},          {"-", kOperator, 1, 2},
    {"*", kOperator, 2, 3},          {"/", kOperator, 1, 3},          {"idiv", kOperator, 1, 3},
    {"lini", kOperator, 4, 3},       {"%", kOperator, 1, 3},          {"rand", kOperator, 1, 3},
    {"==", kOperator, 3, 1},         {">=", kOperator, 3, 1},         {"<=", kOperator, 3, 1},
    {">", kOperator, 3, 1},          {"<", kOperator, 3, 1},          {"&&", kOperator, 3, 1},
    {"||", kOperator, 3, 1},         {"&", kOperator, 1, 4},          {"|", kOperator, 1, 4},
    {"xor", kOperator, 1, 4},        {"^", kOperator, 1, 4},          {"dist", kOperator, 2, 4},
    {"exp", kOperator, 1, 4},        {"expd", kOperator, 6, 4},       {"expx", kOperator, 3, 4},
    {"expy", kOperator, 3, 4},       {"sinx", kOperator, 2, 4},       {"siny", kOperator, 2, 4},
    {"sin", kOperator, 4, 4},        {"cosx", kOperator, 2, 4},       {"cosy", kOperator, 2, 4},
    {"cos", kOperator, 4, 4},        {"deconv", kOperator, 3, 4},     {"init", kOperator, 1, 5},
    {"initx", kOperator, 2, 5},      {"inity", kOperator, 2, 5},      {"initxy", kOperator, 4, 5},
    {"ring", kOperator, 0, 5},       {"!", kOperator, 0, 5},          {"max", kOperator, 1, 5},
    {"min", kOperator, 1, 5},        {"neg", kOperator, 1, 5},        {"(", kOpenParenthesis, 0, 0},
    {")", kCloseParenthesis, 0, 0},  {"{", kOpenBracket, 0, 0},       {"}", kCloseBracket, 0, 0},
    {";", kSemicolon, 0, 0},         {"", kVariable, 0, 6},           {"", kNumber, 0, 6},
};
// This guarantees the table ends with the variable and number rows, at codes kVariableCode and
// kNumberCode.
static_assert(sizeof kTable / sizeof kTable[0] == kNumberCode, "one row per token code");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that are tokens of their own and end the token being collected.
bool isSingle(char c)
{
    return c != '\0' && std::strchr("!%&()*/;^{|}", c) != nullptr;
}

bool isComparison(char c)
{
    return c == '<' || c == '=' || c == '>';
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

const TableRow &tableRow(int code)
{
    // Any code outside 1..kNumberCode falls back to the variable row instead of indexing outside
    // the table.
    return kTable[code >= 1 && code <= kNumberCode ? code - 1 : kVariableCode - 1];
}

int classify(std::string_view token)
{
    // A linear search over the named rows only; an exact match is needed, so "=" and "==" stay
    // distinct.
    for (int code = 1; code < kVariableCode; code++)
        if (token == kTable[code - 1].name)
            return code;
    // Any other token starting with a digit is a number and anything else a variable, so "3x"
    // counts as a number and ".5" as a variable.
    return !token.empty() && isDigit(token[0]) ? kNumberCode : kVariableCode;
}

bool Tokenizer::atEnd()
{
    // A pushed-back token means input remains, even if only blanks follow.
    if (pushedBack_)
        return false;
    // Blanks are skipped as a side effect, so next begins at a token's first character.
    while (cursor_ < text_.size() && isBlank(text_[cursor_]))
        cursor_++;
    return cursor_ == text_.size();
}

bool Tokenizer::next(Token &token)
{
    // Only the most recent token, last_, can be delivered again, and only once.
    if (pushedBack_) {
        pushedBack_ = false;
        token = last_;
        return true;
    }
    if (atEnd())
        return false;
    std::string s;
    while (cursor_ < text_.size()) {
        const char c = text_[cursor_];
        if (isBlank(c))
            break;
        // A single-character token ends the current token and is consumed only when it starts one,
        // so "a*b" gives "a", "*", "b".
        if (isSingle(c)) {
            if (s.empty()) {
                s = c;
                cursor_++;
            }
            break;
        }
        // "<", "=" or ">" followed by "=" form one token; "==" is one token, while "=<" gives "="
        // then "<".
        if (isComparison(c)) {
            if (s.empty()) {
                s = c;
                cursor_++;
                if (cursor_ < text_.size() && text_[cursor_] == '=') {
                    s += '=';
                    cursor_++;
                }
            }
            break;
        }
        if (c == '+' || c == '-') {
            if (s.empty()) {
                s = c;
                cursor_++;
                break;
            }
            // A sign stays inside a number's exponent and after a comma.
            const char last = s.back();
            // A sign stays inside the token only after a comma, or after "e"/"E" in a digit-led
            // token of two or more characters: "1e-5" stays whole, while "x-1" and "e-1" split.
            if (s.size() < 2 || !(last == ',' || ((last == 'e' || last == 'E') && isDigit(s[0]))))
                break;
        }
        s += c;
        cursor_++;
    }
    last_.text = std::move(s);
    last_.code = classify(last_.text);
    token = last_;
    return true;
}

}  // namespace quib::etran
