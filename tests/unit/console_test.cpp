// The console layer as native code sees it: polling, the meter and Tcl's
// standard channels routed through the console layer.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/stdchan.h"
#include "quib/console.h"
#include "tcl_env.h"

namespace {

using namespace quib;

// A plain interpreter as the console, restored afterwards.
class ConsoleFixture : public ::testing::Test {
protected:
    // Requires the package interpreter, installs a fresh interpreter as the console, saves the
    // console state for TearDown and adds setStatus so scripts can change the status.
    void SetUp() override
    {
        ASSERT_NE(test::packageInterp(), nullptr);
        con_ = test::newInterp(false);
        ASSERT_NE(con_, nullptr);
        saved_ = console::state();
        previous_ = console::setInterp(con_);
        Tcl_CreateObjCommand(con_, "setStatus", setStatus, nullptr, nullptr);
    }
    // Undoes SetUp: drops the sink, restores the previous console, then restores the saved state
    // but keeps the interpreter that setInterp has just put back.
    void TearDown() override
    {
        console::setSink({});
        console::setInterp(previous_);
        Tcl_Interp *keep = console::state().interp;
        console::state() = saved_;
        console::state().interp = keep;
        Tcl_DeleteInterp(con_);
    }

    // Sets the console status from its single argument; any other argument count is a Tcl error.
    static int setStatus(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
    {
        return objc == 2 ? Tcl_GetIntFromObj(interp, objv[1], &console::state().status) : TCL_ERROR;
    }

    std::string eval(const char *script) { return test::eval(con_, script); }

    Tcl_Interp *con_ = nullptr;
    Tcl_Interp *previous_ = nullptr;
    console::State saved_;
};

TEST_F(ConsoleFixture, PollingAsksThePauseAndAbortProcedures)
{
    struct Case {
        int status;
        const char *pause;  // what quib.pause does besides recording
        int returned;
        int after;
        const char *calls;
    };
    // Status 0 returns at once, and 1 returns 1 and stays. 2 calls quib.pause and goes on from the
    // status it leaves, and 3 calls quib.abort and returns 3 while the abort clears the status.
    const Case cases[] = {
        {0, "", 0, 0, ""},
        {1, "", 1, 1, ""},
        {2, "setStatus 0", 0, 0, "pause"},
        {2, "setStatus 3", 3, 0, "pause abort"},
        {3, "", 3, 0, "abort"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.pause);
        eval("set calls {}");
        eval((std::string("proc quib.pause {} {lappend ::calls pause; ") + c.pause + "}").c_str());
        // The abort is taken once: the procedure clears the request.
        eval("proc quib.abort {} {lappend ::calls abort; setStatus 0}");
        console::state().status = c.status;
        EXPECT_EQ(conPoll(), c.returned);
        EXPECT_EQ(console::state().status, c.after);
        EXPECT_EQ(eval("set calls"), c.calls);
    }
    // Without a console nothing is asked.
    console::setInterp(nullptr);
    console::state().status = 2;
    EXPECT_EQ(conPoll(), 2);
    console::setInterp(con_);
    // calls still holds the last case's abort, so the poll without a console ran no procedure.
    EXPECT_EQ(eval("set calls"), "abort");
}

TEST_F(ConsoleFixture, MeterCallsTheConsoleOnlyWithAStep)
{
    eval("set calls {}");
    eval("proc meter.set {w value text} {lappend ::calls [list set $w $value $text]}");
    eval("proc meter.reset {w} {lappend ::calls [list reset $w]}");
    // A meter step of 0 turns the meter off: no console calls, and an increment of 0.
    console::state().meterStep = 0.0f;
    meterSet("off", 0.5);
    meterReset();
    EXPECT_EQ(eval("set calls"), "");
    EXPECT_EQ(meterInc(), 0.0f);
    console::state().meterStep = 0.05f;
    meterSet("two words", 0.25);
    meterReset();
    // The value reaches the console with six decimals, and text with a blank is passed as one list
    // element.
    EXPECT_EQ(eval("lindex $calls 0"), "set .status.info.meter 0.250000 {two words}");
    EXPECT_EQ(eval("lindex $calls 1"), "reset .status.info.meter");
    EXPECT_FLOAT_EQ(meterInc(), 0.05f);
    EXPECT_EQ(console::state().meterValue, 0.0);
}

TEST_F(ConsoleFixture, StandardChannelsGoThroughTheConsoleUntilUnhooked)
{
    Tcl_Interp *user = test::newInterp(false);
    ASSERT_NE(user, nullptr);
    // The buffering of stdout is recorded so the test can check that unhooking restores it.
    std::string buffering = test::eval(user, "fconfigure stdout -buffering");
    // Hooking covers all three standard channels, ids 0 to 2.
    console::hookStdChannels(user, false);
    for (int id = 0; id < 3; id++)
        EXPECT_TRUE(console::stdChannelHooked(id)) << id;

    std::string out, err;
    console::setSink([&](int channel, std::string_view text) {
        (channel == QUIB_CON_STDERR ? err : out) += text;
    });
    // Hooked stdout runs unbuffered, so each write reaches the sink at once.
    EXPECT_EQ(std::string(test::eval(user, "puts hello; puts -nonewline stderr oops; fconfigure stdout -buffering")),
              "none");
    EXPECT_EQ(out, "hello\n");
    EXPECT_EQ(err, "oops");

    // A console line longer than Tcl's channel buffer arrives whole.
    console::state().tkConsoleMode = true;
    eval("proc tkConsoleInput {args} {set ::consoleCmdLine [string repeat abcdefghij 1000]}");
    // In Tk console mode, gets takes the line that tkConsoleInput leaves in consoleCmdLine; all
    // 10000 characters arrive in one read, ending in "fghij".
    EXPECT_EQ(std::string(test::eval(user, "string length [gets stdin]")), "10000");
    EXPECT_EQ(std::string(test::eval(user, "string range [gets stdin] 9995 end")), "fghij");
    console::state().tkConsoleMode = false;

    console::setSink({});
    console::unhookStdChannels();
    // After unhooking, only stdout and stderr are checked.
    for (int id : {1, 2})
        EXPECT_FALSE(console::stdChannelHooked(id)) << id;
    EXPECT_EQ(std::string(test::eval(user, "fconfigure stdout -buffering")), buffering);
    Tcl_DeleteInterp(user);
}

}  // namespace
