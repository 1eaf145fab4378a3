// The statement parser: precedence insertion of operators into a binary
// expression tree, with a stack of the open brackets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "etran/token.h"

namespace quib::etran {

// Nodes live in the tree's array and name their children by index (-1:
// none), so that long statements build and tear down without recursion.
struct Node {
    std::string text;
    int priority = 6;
    int left = -1;
    int right = -1;

    bool leaf() const { return left < 0 && right < 0; }
};

struct Tree {
    std::vector<Node> nodes;
    int root = -1;
};

// Writes "Error:" with message, the text and a caret under the given
// offset to the console's error channel.
void reportError(const std::string &text, std::size_t position, const char *message);

// Nesting of brackets a statement may hold; the parser recurses once per
// level, so the depth is bounded.
inline constexpr std::size_t kBracketCapacity = 64;
// Priority of a bracketed subtree, so that no operator splits it.
inline constexpr int kBracketPriority = 1000;

class Parser {
public:
    explicit Parser(std::string_view text) : tokens_(text) {}

    // Parses the next statement, up to ";" or the end of the text. False
    // after an error, which has been reported. depth is the number of
    // brackets still open at the statement's end.
    bool statement(Tree &tree, int &depth);
    // Whether only blanks are left after the statements read so far.
    bool atEnd() { return tokens_.atEnd(); }
    // Reports an error at the current position.
    void report(const char *message) const { reportError(tokens_.text(), tokens_.position(), message); }

private:
    int term(bool outermost);
    int tree(bool outermost);
    int addNode(std::string text, int priority, int left = -1, int right = -1);
    void pushBracket(int parenthesis);
    int popBracket();

    Tokenizer tokens_;
    Tree *tree_ = nullptr;
    std::vector<int> brackets_;  // 1 for "(", 0 for "{"
    int depth_ = 0;
};

// Writes the tree to the console, one node a line, children indented
// under their parent.
void printTree(const Tree &tree);

}  // namespace quib::etran
