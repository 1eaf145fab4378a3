// The package entry as native code sees it.
#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tcl_env.h"

namespace {

// The interpreter is fetched first so the package has been loaded before the floating-point state
// is read; fegetexcept() returning 0 means no exception raises a trap.
TEST(PackageTest, FloatingPointFaultsGiveInfinitiesNotTraps)
{
    ASSERT_NE(quib::test::packageInterp(), nullptr);
    EXPECT_EQ(fegetexcept(), 0);
    // volatile stops the divisions from being folded at compile time.
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
}

TEST(PackageTest, CommandsOfTheStartUp)
{
    Tcl_Interp *interp = quib::test::packageInterp();
    ASSERT_NE(interp, nullptr);
    for (const char *cmd : {"quib", "gimg", "calc", "quib.selection", "quib.listconcat", "winmsg"})
        EXPECT_STREQ(quib::test::eval(interp, (std::string("info commands ") + cmd).c_str()), cmd);
    EXPECT_STREQ(quib::test::eval(interp, "quib version"), "4.010");
}

}  // namespace
