// The statement parser and the error report.
#include "etran/parser.h"

#include <utility>

#include "console/console.h"
#include "etran/messages.h"
#include "frame/text.h"

namespace quib::etran {

namespace {

// Thrown by term and tree to unwind the recursion; statement catches it and reports at the
// tokenizer's current position.
struct ParseError {
    const char *message;
};

}  // namespace

void reportError(const std::string &text, std::size_t position, const char *message)
{
    // The format yields "\nError: message\ntext\n". The spaces appended next put the caret under
    // the offset, so position 4 puts "^" in column 5.
    std::string report = format(msg::kErrorReport, message, text.c_str());
    report.append(position, ' ');
    report += "^\n";
    console::err(report);
}

bool Parser::statement(Tree &tree, int &depth)
{
    // Each call starts a fresh tree, bracket stack and depth. The tokenizer position carries over,
    // so successive calls read successive statements.
    tree = Tree{};
    tree_ = &tree;
    brackets_.clear();
    depth_ = 0;
    try {
        tree.root = this->tree(true);
    } catch (const ParseError &e) {
        report(e.message);
        return false;
    }
    // depth is written only on success.
    depth = depth_;
    return true;
}

int Parser::addNode(std::string text, int priority, int left, int right)
{
    tree_->nodes.push_back({std::move(text), priority, left, right});
    return int(tree_->nodes.size()) - 1;
}

void Parser::pushBracket(int parenthesis)
{
    // This bounds nesting, and with it the recursion of term and tree, at 64 levels; the 65th open
    // bracket throws.
    if (brackets_.size() >= kBracketCapacity)
        throw ParseError{msg::kBracketOverflow};
    brackets_.push_back(parenthesis);
}

int Parser::popBracket()
{
    // An empty stack answers -1, which matches neither 1 nor 0, so the caller also throws its
    // mismatch error; "a)" reports both.
    if (brackets_.empty()) {
        console::err(msg::kBracketUnderflow);
        return -1;
    }
    int top = brackets_.back();
    brackets_.pop_back();
    return top;
}

int Parser::term(bool outermost)
{
    Token t;
    bool have = tokens_.next(t);
    // Only the outermost term rejects an empty statement, so the text ";" stops here.
    if (outermost && (!have || t.kind() == kSemicolon))
        throw ParseError{msg::kEmptyLine};
    // Leading unary "+" signs are dropped, however many there are.
    while (have && t.is("+"))
        have = tokens_.next(t);
    if (!have)
        throw ParseError{msg::kSyntaxInTerm};
    // The tokenizer always splits off a leading "-", so "-3" arrives as "-" then "3" and is folded
    // back into one number leaf "-3".
    if (t.is("-")) {
        Token operand;
        if (!tokens_.next(operand))
            throw ParseError{msg::kUnaryMissing};
        if (operand.kind() == kNumber)
            return addNode("-" + operand.text, tableRow(kNumberCode).priority);
        if (operand.kind() != kVariable)
            throw ParseError{msg::kExpectedOperand};
        // A negated variable becomes a "neg" node over two separate leaves of the same variable,
        // so "-x" gives neg(x, x).
        const int priority = tableRow(kVariableCode).priority;
        int left = addNode(operand.text, priority);
        int right = addNode(operand.text, priority);
        return addNode("neg", tableRow(classify("neg")).priority, left, right);
    }
    switch (t.kind()) {
    case kOperator:
        throw ParseError{msg::kUnexpectedOperator};
    case kNumber:
    case kVariable:
        return addNode(t.text, tableRow(t.code).priority);
    case kOpenParenthesis:
    case kOpenBracket: {
        pushBracket(t.kind() == kOpenParenthesis ? 1 : 0);
        depth_++;
        // A nested tree call reads up to the matching close. Raising the subtree's priority
        // afterwards keeps later operators from descending into it.
        int inner = tree(false);
        tree_->nodes[std::size_t(inner)].priority = kBracketPriority;
        return inner;
    }
    case kCloseParenthesis:
    case kCloseBracket:
        throw ParseError{msg::kRightInTerm};
    default:
        throw ParseError{msg::kSyntaxInTerm};
    }
}

int Parser::tree(bool outermost)
{
    // The first term seeds the root, and each later operator is inserted into the tree built so
    // far.
    int root = term(outermost);
    std::vector<Node> &nodes = tree_->nodes;
    Token t;
    while (tokens_.next(t)) {
        switch (t.kind()) {
        case kOperator: {
            const TableRow &row = tableRow(t.code);
            int right = -1;
            // An operator whose row lists zero operands takes no right term.
            if (row.operands != 0) {
                // An operator at the end of the text, as in "a +", is a syntax error.
                if (tokens_.atEnd())
                    throw ParseError{msg::kOperatorSyntax};
                right = term(false);
            }
            const int op = addNode(t.text, row.priority, -1, right);
            // When the root binds at least as tightly as the new operator, the whole tree becomes
            // that operator's left child, e.g. "a * b + c" if "*" outranks "+".
            if (nodes[std::size_t(root)].priority >= row.priority) {
                nodes[std::size_t(op)].left = root;
                root = op;
            } else {
                // Down the right edge to the last node that binds less
                // tightly; equal priorities thus group to the left.
                int n = root;
                for (int r = nodes[std::size_t(n)].right; r >= 0 && nodes[std::size_t(r)].priority < row.priority;
                     r = nodes[std::size_t(n)].right)
                    n = r;
                // The new operator adopts that node's right subtree as its left child and becomes
                // the node's right child: in "a + b * c", "*" takes b and hangs under "+".
                nodes[std::size_t(op)].left = nodes[std::size_t(n)].right;
                nodes[std::size_t(n)].right = op;
            }
            break;
        }
        case kCloseParenthesis:
            // This ends the nested call started in term, and the bracket kinds must match, so
            // "(a}" fails.
            if (popBracket() != 1)
                throw ParseError{msg::kUnmatchedParenthesis};
            depth_--;
            return root;
        case kCloseBracket:
            if (popBracket() != 0)
                throw ParseError{msg::kUnmatchedBracket};
            depth_--;
            return root;
        case kSemicolon:
            // The statement ends here for every open bracket as well.
            if (!outermost)
                tokens_.pushBack();
            return root;
        default:
            throw ParseError{msg::kUnexpectedToken};
        }
    }
    // End of text ends every open level; the count still open stays in depth_ for the caller to
    // check.
    return root;
}

void printTree(const Tree &tree)
{
    if (tree.root < 0)
        return;
    // Right is pushed before left, so the left subtree prints first; each level indents two more
    // spaces.
    std::vector<std::pair<int, int>> stack{{tree.root, 0}};  // node, depth
    std::string out;
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        const Node &node = tree.nodes[std::size_t(n)];
        out.append(std::size_t(depth) * 2, ' ');
        out += format("%s (%d)\n", node.text.c_str(), node.priority);
        if (node.right >= 0)
            stack.push_back({node.right, depth + 1});
        if (node.left >= 0)
            stack.push_back({node.left, depth + 1});
    }
    console::out(out);
}

}  // namespace quib::etran
