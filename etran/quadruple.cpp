// Quadruple generation from expression trees.
#include "etran/quadruple.h"

#include <utility>

#include "console/console.h"
#include "etran/messages.h"
#include "frame/text.h"

namespace quib::etran {

namespace {

// One counter for the process: statements are parsed one at a time.
int nextTemporary = 0;

}  // namespace

void resetTemporaries()
{
    // The counter is shared by the Tcl command, parseQuadruples and Engine::compile.
    nextTemporary = 0;
}

std::vector<Quadruple> generateQuadruples(Tree &tree)
{
    std::vector<Quadruple> out;
    if (tree.root < 0)
        return out;
    std::vector<Node> &nodes = tree.nodes;
    // Post-order walk with an explicit stack: long statements make deep
    // trees.
    std::vector<std::pair<int, bool>> stack{{tree.root, false}};  // node, children done
    while (!stack.empty()) {
        auto [n, childrenDone] = stack.back();
        stack.pop_back();
        Node &node = nodes[std::size_t(n)];
        // Leaves produce nothing themselves; their parent consumes them as operands.
        if (node.leaf())
            continue;
        if (!childrenDone) {
            stack.push_back({n, true});
            if (node.right >= 0)
                stack.push_back({node.right, false});
            if (node.left >= 0)
                stack.push_back({node.left, false});
            continue;
        }
        // Child texts are moved out, so the tree is consumed and its leaf names are empty after
        // generation.
        std::string left = node.left >= 0 ? std::move(nodes[std::size_t(node.left)].text) : "null";
        std::string right = node.right >= 0 ? std::move(nodes[std::size_t(node.right)].text) : "null";
        // A temporary operand's name is reused as the result. In "a + b * c", "b * c" gives ~t0,
        // and "+" then writes into ~t0 again rather than taking ~t1.
        std::string result = isTemporary(left) ? left : isTemporary(right) ? right : format("~t%d", nextTemporary++);
        // Combined with clearing the children below, this turns the node into a leaf whose text is
        // the result, which its parent reads as an operand.
        node.text.swap(result);  // node.text now the result, result the operator
        out.push_back({node.text, std::move(result), std::move(left), std::move(right)});
        node.left = node.right = -1;
    }
    return out;
}

bool parseQuadruples(std::string_view text, std::vector<Quadruple> &out)
{
    Parser parser(text);
    do {
        Tree tree;
        int depth = 0;
        if (!parser.statement(tree, depth))
            return false;
        if (depth != 0) {
            console::err(format(msg::kOpenBrackets, depth));
            parser.report(msg::kParenthesisMismatchMain);
            return false;
        }
        // Each statement restarts the temporaries, so temporary names repeat across statements in
        // out.
        resetTemporaries();
        for (Quadruple &q : generateQuadruples(tree))
            out.push_back(std::move(q));
    } while (!parser.atEnd());
    return true;
}

void printQuadruples(const std::vector<Quadruple> &quadruples)
{
    std::string text;
    for (const Quadruple &q : quadruples)
        text += format(msg::kQuadrupleLine, q.result.c_str(), q.left.c_str(), q.op.c_str(), q.right.c_str());
    console::out(text);
}

}  // namespace quib::etran
