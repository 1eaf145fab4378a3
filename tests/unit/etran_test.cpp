// The expression engine: tokens, quadruples, parse errors, compiling and
// running against Tcl's expr, the console drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "etran/drivers.h"
#include "etran/engine.h"
#include "etran/quadruple.h"
#include "etran/token.h"
#include "tcl_env.h"

namespace {

using namespace quib::etran;

// Console output of the engine while it lives, by channel.
class Console {
public:
    // Installs a sink that adds channel 8 text to err and every other channel to out. Tests can
    // then compare exactly what the engine printed. The lambda captures this, so output is only
    // caught while this object is alive.
    Console()
    {
        quib::console::setSink([this](int channel, std::string_view text) { (channel == 8 ? err : out) += text; });
    }
    // Clears the sink, so nothing writes into this object after it is destroyed.
    ~Console() { quib::console::setSink(nullptr); }
    std::string out, err;
};

// Joins the tokens with a space after each one. For example, "a+b" gives "a + b " and empty text
// gives "". This trailing space is why every expected string in TokensOfText ends with one.
std::string tokens(const std::string &text)
{
    Tokenizer t(text);
    Token token;
    std::string out;
    while (t.next(token))
        out += token.text + " ";
    return out;
}

// The quadruples of a text as "result left op right" joined by "|".
std::string quadruples(const std::string &text)
{
    std::vector<Quadruple> q;
    // On failure the partial vector is ignored and only "error" comes back, so the tests read the
    // message through a Console.
    if (!parseQuadruples(text, q))
        return "error";
    std::string out;
    for (const Quadruple &x : q)
        out += (out.empty() ? "" : "|") + x.result + " " + x.left + " " + x.op + " " + x.right;
    return out;
}

TEST(EtranTest, TokensOfText)
{
    // These cases pin down the tokenizer rules. A sign after e or E stays in the number only when
    // digits lead it ("1E+5", "2.5e-3"); otherwise it splits ("be-3", "E-3"). && and || come out
    // as single characters, while <=, == and >= stay whole. Any whitespace, including \r and \n,
    // only separates. A comma does not split, so "a,-2" is one token.
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"x1=-2.5e-3*(a+b)", "x1 = - 2.5e-3 * ( a + b ) "},
        {"a,-2", "a,-2 "},
        {"1E+5-x", "1E+5 - x "},
        {"be-3 E-3 12-3 x-1", "be - 3 E - 3 12 - 3 x - 1 "},
        {"a&&b||c", "a & & b | | c "},
        {"a<=b==c>=d<e>f=g!h", "a <= b == c >= d < e > f = g ! h "},
        {"{p;q}%r^s/t", "{ p ; q } % r ^ s / t "},
        {"  lini\n\tmax\r\n", "lini max "},
        {"a=+b", "a = + b "},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(c.text), c.expected);
    }
}

TEST(EtranTest, OperatorTable)
{
    // Each case reads kind, operand count and priority through classify then tableRow. Names and
    // numbers get priority 6, and brackets and the semicolon get 0. "Sin" and "sine" are
    // variables, so operator words match exactly and case by case. "2x" counts as a number but
    // ".5" as a variable.
    const struct {
        const char *token;
        int kind, operands, priority;
    } cases[] = {
        {"=", kOperator, 1, 0},   {"-", kOperator, 1, 2},    {"*", kOperator, 2, 3},     {"lini", kOperator, 4, 3},
        {"&&", kOperator, 3, 1},  {"^", kOperator, 1, 4},    {"expd", kOperator, 6, 4},  {"sin", kOperator, 4, 4},
        {"init", kOperator, 1, 5}, {"ring", kOperator, 0, 5}, {"!", kOperator, 0, 5},    {"neg", kOperator, 1, 5},
        {"(", kOpenParenthesis, 0, 0}, {")", kCloseParenthesis, 0, 0}, {"{", kOpenBracket, 0, 0},
        {"}", kCloseBracket, 0, 0}, {";", kSemicolon, 0, 0}, {"x", kVariable, 0, 6}, {"Sin", kVariable, 0, 6},
        {"sine", kVariable, 0, 6}, {"2x", kNumber, 0, 6}, {".5", kVariable, 0, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        const TableRow &row = tableRow(classify(c.token));
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.operands, c.operands);
        EXPECT_EQ(row.priority, c.priority);
    }
}

TEST(EtranTest, QuadruplesOfStatements)
{
    Console console;
    // Each quadruple is "result left op right". Temporaries are reused: in "a * b + c / d", a*b
    // goes to ~t0, c/d to ~t1, and their sum back into ~t0. The assignment always names ~t0 as its
    // result. neg repeats its operand in both slots. A sign before a number folds into the
    // literal, as in "-2". A second unary plus vanishes. Postfix ring and ! get "null" as right
    // operand. Brackets produce no quadruple of their own.
    const struct {
        const char *text, *expected;
    } cases[] = {
        // Precedence and left grouping.
        {"a = b + c * d", "~t0 c * d|~t0 b + ~t0|~t0 a = ~t0"},
        {"y = a - b - c", "~t0 a - b|~t0 ~t0 - c|~t0 y = ~t0"},
        {"y = a / b * c", "~t0 a / b|~t0 ~t0 * c|~t0 y = ~t0"},
        {"y = a ^ b ^ c", "~t0 a ^ b|~t0 ~t0 ^ c|~t0 y = ~t0"},
        {"y = a * b + c / d", "~t0 a * b|~t1 c / d|~t0 ~t0 + ~t1|~t0 y = ~t0"},
        {"y = a + b - c * d / e ^ f",
         "~t0 a + b|~t1 c * d|~t2 e ^ f|~t1 ~t1 / ~t2|~t0 ~t0 - ~t1|~t0 y = ~t0"},
        {"y = a < b + 1", "~t0 b + 1|~t0 a < ~t0|~t0 y = ~t0"},
        {"y = a", "~t0 y = a"},
        {"y", ""},
        // Unary forms.
        {"y = -x", "~t0 x neg x|~t0 y = ~t0"},
        {"y = -a * b", "~t0 a neg a|~t0 ~t0 * b|~t0 y = ~t0"},
        {"y = - 2 + +x", "~t0 -2 + x|~t0 y = ~t0"},
        {"y = a - -2.5e-3", "~t0 a - -2.5e-3|~t0 y = ~t0"},
        {"y = + + a", "~t0 y = a"},
        // Image operators.
        {"y = a max b", "~t0 a max b|~t0 y = ~t0"},
        {"y = b4 init 0 initx 2", "~t0 b4 init 0|~t0 ~t0 initx 2|~t0 y = ~t0"},
        {"y = a % b dist c", "~t0 b dist c|~t0 a % ~t0|~t0 y = ~t0"},
        {"y = a & b | c xor d", "~t0 a & b|~t0 ~t0 | c|~t0 ~t0 xor d|~t0 y = ~t0"},
        {"y = a ring", "~t0 a ring null|~t0 y = ~t0"},
        {"y = a ! + b", "~t0 a ! null|~t0 ~t0 + b|~t0 y = ~t0"},
        {"y = a lini 0 == 3", "~t0 a lini 0|~t0 ~t0 == 3|~t0 y = ~t0"},
        // Brackets of both kinds.
        {"y = (a + b) * (c - d)", "~t0 a + b|~t1 c - d|~t0 ~t0 * ~t1|~t0 y = ~t0"},
        {"y = {a + b} / c", "~t0 a + b|~t0 ~t0 / c|~t0 y = ~t0"},
        {"y = a * {b - (c + d)}", "~t0 c + d|~t0 b - ~t0|~t0 a * ~t0|~t0 y = ~t0"},
        {"y = ((a))", "~t0 y = a"},
        {"y = c - (a ^ b)", "~t0 a ^ b|~t0 c - ~t0|~t0 y = ~t0"},
        // Several statements, each with its own temporaries.
        {"a = b * c; d = a - 1;", "~t0 b * c|~t0 a = ~t0|~t0 a - 1|~t0 d = ~t0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quadruples(c.text), c.expected);
    }
    // No case writes to the error channel, not even "y", which yields no quadruple at all.
    EXPECT_EQ(console.err, "");
}

TEST(EtranTest, ParseErrorsAreReportedWithACaret)
{
    // Each message ends with the text and a caret line. The caret sits at the failing position:
    // for "y = (a + b" it is at column 10, one past the end. Some messages are preceded by
    // diagnostics such as "nPars 1". "y = a && b" fails because && tokenizes as two &, and the
    // second one follows an operator.
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"y = (a + b", "nPars 1\n\nError: parenthesis mismatch in main\ny = (a + b\n          ^\n"},
        {"y = a + b)", "bracket stack underflow\n\nError: unmatch right parenthses\ny = a + b)\n          ^\n"},
        {"y = (a + b}", "\nError: unmatch right bracket\ny = (a + b}\n           ^\n"},
        {"y = {a + b)", "\nError: unmatch right parenthses\ny = {a + b)\n           ^\n"},
        {"y = a +", "\nError: opr syntax.\ny = a +\n       ^\n"},
        {"", "\nError: empty line.\n\n^\n"},
        {"a = b;;", "\nError: empty line.\na = b;;\n       ^\n"},
        {"y = * a", "\nError: unexpected operator.\ny = * a\n     ^\n"},
        {"y = -", "\nError: unary operator missing variable.\ny = -\n     ^\n"},
        {"y = -(a)", "\nError: expected a NUM or a VAR\ny = -(a)\n      ^\n"},
        {"y = )", "\nError: Unexpected right parenthese or bracket in exprTerm\ny = )\n     ^\n"},
        {"y = (", "\nError: syntax in exprTerm\ny = (\n     ^\n"},
        {"y = a b", "\nError: unexpected token in exprTree\ny = a b\n       ^\n"},
        {"y = a && b", "\nError: unexpected operator.\ny = a && b\n        ^\n"},
        {"y = (a; b)", "nPars 1\n\nError: parenthesis mismatch in main\ny = (a; b)\n       ^\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh Console for each case keeps err limited to that case's output.
        Console console;
        EXPECT_EQ(quadruples(c.text), "error");
        EXPECT_EQ(console.err, c.expected);
    }
}

TEST(EtranTest, LongAndDeepStatements)
{
    Console console;
    // 64 brackets deep is the limit; one more is refused, never overrun.
    const std::string open64(64, '('), close64(64, ')');
    // 64 nested pairs still give the single addition quadruple, since brackets add none.
    EXPECT_EQ(quadruples("y = " + open64 + "a + b" + close64), "~t0 a + b|~t0 y = ~t0");
    // 65 levels go past the limit, and the failure names the overflow.
    EXPECT_EQ(quadruples("y = (" + open64 + "a" + close64 + ")"), "error");
    EXPECT_NE(console.err.find("\nError: bracket stack overflow\n"), std::string::npos);
    // 100,000 unclosed brackets must end in "error" as well.
    EXPECT_EQ(quadruples("y = " + std::string(100000, '(')), "error");

    // A statement of 100,000 terms and names far longer than 32 bytes.
    std::string text = "y = v";
    // 100,000 additions plus the assignment give 100,001 quadruples, one per operator.
    for (int i = 0; i < 100000; i++)
        text += " + v";
    std::vector<Quadruple> q;
    ASSERT_TRUE(parseQuadruples(text, q));
    EXPECT_EQ(q.size(), 100001u);
    const std::string longA(300, 'a'), longB = std::string(299, 'a') + "b";
    // The two names differ only in their 300th byte and must come back unchanged and distinct.
    EXPECT_EQ(quadruples("y = " + longA + " - " + longB), "~t0 " + longA + " - " + longB + "|~t0 y = ~t0");
}

// Owns an interpreter from newInterp and deletes it when the test ends.
struct TclInterp {
    Tcl_Interp *interp = quib::test::newInterp(false);
    ~TclInterp() { Tcl_DeleteInterp(interp); }
};

TEST(EtranTest, ArithmeticAgreesWithTclExpr)
{
    TclInterp tcl;
    ASSERT_NE(tcl.interp, nullptr);
    // The values are set as Tcl doubles, so $c / $d divides in floating point, as the engine does.
    const std::pair<const char *, double> values[] = {{"a", 3.5}, {"b", -2},    {"c", 7},
                                                      {"d", 0.25}, {"e", 2}, {"b4", 200}, {"b3", 57}};
    for (const auto &[name, value] : values)
        Tcl_SetVar2Ex(tcl.interp, name, nullptr, Tcl_NewDoubleObj(value), 0);
    const struct {
        const char *statement, *tcl;
    } cases[] = {
        {"y = a + b * c", "$a + $b * $c"},
        {"y = (a + b) * c", "($a + $b) * $c"},
        {"y = a - b - c", "$a - $b - $c"},
        {"y = a / b / c", "$a / $b / $c"},
        {"y = a * b + c / d - e", "$a * $b + $c / $d - $e"},
        {"y = a ^ e ^ 2", "($a ** $e) ** 2"},
        {"y = 2 ^ 0.5 * c", "2 ** 0.5 * $c"},
        {"y = d ^ -1", "$d ** -1"},
        {"y = -a * b", "-$a * $b"},
        {"y = -a ^ 2", "(-$a) ** 2"},
        {"y = {a + 1.5e-1} * -2", "($a + 1.5e-1) * -2"},
        {"y = +a - -3 - b", "$a - -3 - $b"},
        {"y = c - (a - (b - (d - e)))", "$c - ($a - ($b - ($d - $e)))"},
        {"y = (b4 - b3) / (b4 + b3) * 100 + 0.5", "($b4 - $b3) / ($b4 + $b3) * 100 + 0.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        Console console;
        Engine engine;
        // compile returns the index of the assigned variable, or a negative value on failure. In
        // that case the error text is shown with the assertion.
        const int y = engine.compile(c.statement);
        ASSERT_GE(y, 0) << console.err;
        EXPECT_EQ(engine.variableName(y), "y");
        // Values are matched by name because compile numbers the variables in its own order. Names
        // not in the table, such as y, are left untouched.
        for (int i = 0; i < engine.variableCount(); i++)
            for (const auto &[name, value] : values)
                if (engine.variableName(i) == name)
                    *engine.value(i) = value;
        // run reports how many instructions it executed, and all of them must have run.
        EXPECT_EQ(engine.run(), engine.instructionCount());
        double expected = 0;
        // Evaluates the Tcl reference. On a non-OK code the interpreter's result explains why.
        ASSERT_EQ(Tcl_ExprDouble(tcl.interp, c.tcl, &expected), TCL_OK) << Tcl_GetStringResult(tcl.interp);
        EXPECT_DOUBLE_EQ(*engine.value(y), expected);
    }
}

TEST(EtranTest, CompiledProgramsOfSeveralStatements)
{
    Console console;
    Engine engine;
    // Empty or whitespace-only text gives -2, which keeps it apart from the -1 of a real error.
    EXPECT_EQ(engine.compile(""), -2);
    EXPECT_EQ(engine.compile(" \n\t"), -2);
    // 4 is the index of z. Variables are numbered by first appearance in the quadruples, so a and
    // b come before t.
    ASSERT_EQ(engine.compile("t = a + b; y = t * 2;\nz = y - a"), 4);
    // Each statement prints its quadruples after two blank lines, every field right-aligned in 10
    // characters.
    EXPECT_EQ(console.out,
              "\n\n       ~t0          a          +          b\n       ~t0          t          =        ~t0\n"
              "\n\n       ~t0          t          *          2\n       ~t0          y          =        ~t0\n"
              "\n\n       ~t0          y          -          a\n       ~t0          z          =        ~t0\n");
    std::string names;
    for (int i = 0; i < engine.variableCount(); i++)
        names += engine.variableName(i) + " ";
    EXPECT_EQ(names, "a b t y z ");
    *engine.value(0) = 1.5;
    *engine.value(1) = 2;
    // Three statements of two instructions each make 6. The results are t = 1.5 + 2 = 3.5, y = 7
    // and z = 7 - 1.5 = 5.5.
    EXPECT_EQ(engine.run(), 6);
    EXPECT_EQ(*engine.value(2), 3.5);
    EXPECT_EQ(*engine.value(3), 7);
    EXPECT_EQ(*engine.value(4), 5.5);

    // Compiling again appends; a failing statement leaves what came before.
    ASSERT_EQ(engine.compile("w = -z"), 5);
    // q compiles, then r fails because max cannot become an instruction. The call returns -1 but
    // keeps q and its instructions.
    EXPECT_EQ(engine.compile("q = z + 1; r = z max q"), -1);
    EXPECT_EQ(engine.variableCount(), 7);  // q stays, r never came
    // 6 earlier instructions plus 2 for w and 2 for q make 10. w = -5.5 and q = 5.5 + 1 = 6.5.
    EXPECT_EQ(engine.run(), 10);
    EXPECT_EQ(*engine.value(5), -5.5);
    EXPECT_EQ(*engine.value(6), 6.5);
    EXPECT_EQ(engine.variableName(6), "q");
}

TEST(EtranTest, CompileErrors)
{
    // max and ring parse but cannot be turned into instructions. Text that is not "name =
    // expression" ends in "incomplete expression" with the caret at the end. A failed compile
    // leaves no variables and no instructions.
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"y = a max b",
         "fail to solve opr: max\n\nError: fail to create instrunction\ny = a max b\n           ^\n"},
        {"y = a ring", "fail to solve opr: ring\n\nError: fail to create instrunction\ny = a ring\n          ^\n"},
        {"y + 1", "\nError: incomplete expression\ny + 1\n     ^\n"},
        {"3 = y", "\nError: incomplete expression\n3 = y\n     ^\n"},
        {"a = b = c", "\nError: incomplete expression\na = b = c\n         ^\n"},
        {"y = (a", "\nError: parenthesis mismatch\ny = (a\n      ^\n"},
        {"y = a +", "\nError: opr syntax.\ny = a +\n       ^\n"},
        {";", "\nError: empty line.\n;\n ^\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Console console;
        Engine engine;
        EXPECT_EQ(engine.compile(c.text), -1);
        EXPECT_EQ(console.err, c.expected);
        EXPECT_EQ(engine.variableCount(), 0);
        EXPECT_EQ(engine.instructionCount(), 0);
    }
}

TEST(EtranTest, SymbolsBeyondTheOldTableAndDivisionByZero)
{
    Console console;
    Engine engine;
    // 400 variables and names longer than 32 bytes stay apart.
    std::string text = "y = 0";
    // The quadruples take v0 to v399 before y. The literal 0 adds no variable, so v-names get
    // indices 0 to 399 and y gets 400.
    for (int i = 0; i < 400; i++)
        text += " + v" + std::to_string(i);
    const std::string longA(40, 'a'), longB = std::string(39, 'a') + "b";
    text += "; z = " + longA + " - " + longB + "; q = a / b";
    // The indices continue: longA 401, longB 402, z 403, then a 404, b 405 and q 406, which is the
    // returned index. That makes 407 variables.
    ASSERT_EQ(engine.compile(text), 406);
    ASSERT_EQ(engine.variableCount(), 401 + 3 + 3);
    for (int i = 0; i < engine.variableCount(); i++) {
        const std::string &name = engine.variableName(i);
        *engine.value(i) = name[0] == 'v' ? std::stod(name.substr(1)) : name == longA ? 10 : name == longB ? 4 : 0;
    }
    engine.run();
    // y = 0 + 1 + ... + 399 = 79,800, and z = 10 - 4 = 6.
    EXPECT_EQ(*engine.value(400), 399 * 400 / 2);
    EXPECT_EQ(*engine.value(403), 6);
    EXPECT_TRUE(std::isnan(*engine.value(406)));  // 0 / 0
    for (int i = 0; i < engine.variableCount(); i++)
        if (engine.variableName(i) == "a")
            *engine.value(i) = -1;
    engine.run();
    // With a = -1 and b = 0, q = -1 / 0 becomes negative infinity.
    EXPECT_EQ(*engine.value(406), -INFINITY);
}

// Input lines for a driver, then nothing.
ReadLine lines(std::deque<std::string> input)
{
    // The lambda owns its copy of the deque, and mutable lets it pop. It returns false once the
    // deque is drained, which ends the driver's input.
    return [input](std::string &line) mutable {
        if (input.empty())
            return false;
        line = input.front();
        input.pop_front();
        return true;
    };
}

// The output of a driver with the time figures blanked.
std::string withoutTimes(std::string text)
{
    const std::string mark = "Time used: ";
    // Overwrites the 14 characters after each mark with "T", or whatever is left if fewer remain.
    // The next search starts one past the mark.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        text.replace(at + mark.size(), 14, "T");
    return text;
}

TEST(EtranTest, ConsoleDrivers)
{
    {
        Console console;
        // Statements are read until the empty line. Then come prompts for a, b, s and d in that
        // order (values 2, 3, 0, 0), then n = 5. Five instructions run five times give 25
        // operations. s = 2 * 3 + 1 = 7 and d = 7 - 2 = 5, and d is reported as the last assigned
        // variable.
        programDriver(lines({"s = a * b + 1", "d = s - a", "", "2", "3", "0", "0", "5"}));
        EXPECT_EQ(withoutTimes(console.out),
                  "Input expression: \n\n       ~t0          a          *          b\n"
                  "       ~t0        ~t0          +          1\n       ~t0          s          =        ~t0\n"
                  "Input expression: \n\n       ~t0          s          -          a\n"
                  "       ~t0          d          =        ~t0\n"
                  "Input expression: a ? b ? s ? d ? Input n: Time used: T for total of 25 operations\n"
                  "a =         2.000\nb =         3.000\ns =         7.000\nd =         5.000\n"
                  "leftVar: d =         5.000\n");
    }
    {
        Console console;
        // The tree shows each node's priority in brackets. Values are asked only for a and y (4
        // and 0), then n = 3. Running sets y to 4 - 2 = 2, so the table lists y as 2 even though
        // it was given 0.
        symbolDriver(lines({"y = a - 2", "4", "0", "3"}));
        EXPECT_EQ(withoutTimes(console.out),
                  "Input expression: = (0)\n  y (6)\n  - (2)\n    a (6)\n    2 (6)\n"
                  "\n\n       ~t0          a          -          2\n       ~t0          y          =        ~t0\n"
                  "init:~t0\ninit:a\nInput value for a: init:2\ninit:y\nInput value for y: Input n: Time used: T\n"
                  "       ~t0         2.000\n         a         4.000\n         2         2.000\n"
                  "         y         2.000\n");
    }
    {
        Console console;
        treeDriver(lines({"y = a + b * {c}"}));
        EXPECT_EQ(console.out,
                  "Input expression: = (0)\n  y (6)\n  + (2)\n    a (6)\n    * (3)\n      b (6)\n      c (1000)\n"
                  "       ~t0          b          *          c\n       ~t0          a          +        ~t0\n"
                  "       ~t0          y          =        ~t0\n");
    }
    {
        Console console;
        stackDriver(lines({"a = b * (c - d)"}));
        // The output after the last "operands:" holds the fully bracketed expression and an empty
        // operator stack.
        EXPECT_EQ(console.out.substr(console.out.rfind("operands:")), "operands: (a = (b * (c - d)))\noperators:\n");
        EXPECT_EQ(console.err, "");
    }
    const struct {
        const char *text, *message;
    } stackErrors[] = {
        {"a + )", "syntax in exprStack"},
        {"a b", "syntax in exprStack"},
        {"a + b)", "unmatched parenthese exprStack"},
        {"(a + b}", "unmatched bracket in exprStack"},
        {"{a + b", "unmatched parenthese or bracket"},
        {"a +", "syntax in exprStack"},
    };
    for (const auto &c : stackErrors) {
        SCOPED_TRACE(c.text);
        Console console;
        stackDriver(lines({c.text}));
        // Searching for '\n' from index 1 skips the leading newline, so only "\nError: message\n"
        // is compared.
        EXPECT_EQ(console.err.substr(0, console.err.find('\n', 1) + 1), "\nError: " + std::string(c.message) + "\n");
    }
}

}  // namespace
