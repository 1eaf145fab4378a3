// The etran command: tokens, operator properties and quadruples of
// statements for scripts, and the console drivers of the engine.
#include <tcl.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "etran/drivers.h"
#include "etran/messages.h"
#include "etran/quadruple.h"
#include "etran/token.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"

namespace quib {

namespace {

namespace msg = etran::msg;

// objv[0] is the command word, objv[1] the subcommand and objv[2] its single argument.
struct Call {
    Tcl_Interp *interp;
    int objc;
    Tcl_Obj *const *objv;
    const char *name;  // the subcommand's full name, for its usage text

    // The one argument of a subcommand, or false after setting its usage.
    bool argument(const char *synopsis, std::string &out) const
    {
        // There must be exactly one word after the subcommand. Otherwise the interpreter result
        // becomes a usage text built from the command word, the full subcommand name and the
        // synopsis.
        if (objc != 3) {
            tcl::error(interp, usage(tcl::word(objv[0]), name, synopsis));
            return false;
        }
        out = tcl::word(objv[2]);
        return true;
    }
};

int cmdParser(const Call &c)
{
    std::string text;
    if (!c.argument(msg::kExpressionSynopsis, text))
        return TCL_ERROR;
    std::vector<etran::Quadruple> quadruples;
    // The parser has already written its report to the console, so the result is cleared instead
    // of being set to a message.
    if (!etran::parseQuadruples(text, quadruples)) {
        Tcl_ResetResult(c.interp);
        return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const etran::Quadruple &q : quadruples) {
        // Each quadruple becomes one list element in result, left, operator, right order, e.g.
        // "~t0 a + b".
        std::string element = q.result + " " + q.left + " " + q.op + " " + q.right;
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(element.data(), int(element.size())));
    }
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

// The table row of a one-token argument.
template <class Answer>
int tokenProperty(const Call &c, Answer answer)
{
    std::string token;
    if (!c.argument(msg::kTokenSynopsis, token))
        return TCL_ERROR;
    // The token is classified first, so any word missing from the operator table answers the
    // variable row, or the number row if it starts with a digit.
    return tcl::setResult(c.interp, format("%d", answer(etran::tableRow(etran::classify(token)))));
}

int cmdPriority(const Call &c)
{
    return tokenProperty(c, [](const etran::TableRow &row) { return row.priority; });
}

int cmdIsopr(const Call &c)
{
    return tokenProperty(c, [](const etran::TableRow &row) { return row.kind == etran::kOperator ? 1 : 0; });
}

int cmdNvars(const Call &c)
{
    return tokenProperty(c, [](const etran::TableRow &row) { return row.operands; });
}

int cmdResetvar(const Call &)
{
    // This only restarts the temporary counter, so the next quadruples generated start again at
    // "~t0".
    etran::resetTemporaries();
    return TCL_OK;
}

int cmdToken(const Call &c)
{
    std::string text;
    if (!c.argument(msg::kStrSynopsis, text))
        return TCL_ERROR;
    // Each token is followed by one space, so a nonempty result ends in a space and a blank text
    // answers "".
    etran::Tokenizer tokens(text);
    etran::Token t;
    std::string out;
    while (tokens.next(t))
        out += t.text + " ";
    return tcl::setResult(c.interp, out);
}

// Driver is a template argument, so each parserN entry gets its own function with Entry::run's
// signature. Drivers read their lines from the console, not from script arguments.
template <void (*Driver)(const etran::ReadLine &)>
int runDriver(const Call &)
{
    Driver([](std::string &line) { return console::readLine(line); });
    return TCL_OK;
}

struct Entry {
    const char *name;
    int minLength;
    int (*run)(const Call &);
};

const Entry kEtranTable[] = {
    {"isopr", 2, cmdIsopr},
    {"nvars", 2, cmdNvars},
    {"parser", 2, cmdParser},
    {"parser0", 7, runDriver<etran::stackDriver>},
    {"parser1", 7, runDriver<etran::treeDriver>},
    {"parser2", 7, runDriver<etran::symbolDriver>},
    {"parser3", 7, runDriver<etran::programDriver>},
    {"priority", 2, cmdPriority},
    {"resetvar", 2, cmdResetvar},
    {"token", 2, cmdToken},
};

int etranCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        // With no subcommand, the usage goes to the console and the command still succeeds.
        if (objc < 2) {
            console::out(msg::kUsage);
            return TCL_OK;
        }
        const Entry *e = findSubcommand(kEtranTable, tcl::word(objv[1]));
        if (!e) {
            // An unknown subcommand is reported twice: once on the console and once as the Tcl
            // error result.
            console::err(msg::kUnknownCommand);
            return tcl::error(interp, msg::kUnknownCommand);
        }
        // The table's full name, not the word as typed, goes into the usage texts.
        return e->run(Call{interp, objc, objv, e->name});
    });
}

}  // namespace

int registerEtran(Tcl_Interp *interp)
{
    // No client data is registered, so every interpreter shares the process-wide temporary
    // counter.
    Tcl_CreateObjCommand(interp, "etran", etranCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
