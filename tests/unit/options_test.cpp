// IMAGEDEF options in Tk configuration tables: keywords, fixed-size names
// and their messages.
#include <gtest/gtest.h>

#include <string>

#include "ramimg/imagedef.h"
#include "ramimg/options.h"
#include "tcl_env.h"

namespace {

using namespace quib::ramimg;

// Each test gets the package interpreter and an IMAGEDEF reset to defaults.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = quib::test::packageInterp();
        ASSERT_NE(interp, nullptr);
        def = defaultImageDef();
    }
    // Configures def from option words; the Tcl result on failure.
    std::string configure(std::vector<const char *> words)
    {
        Tcl_ResetResult(interp);
        int code = Tk_ConfigureWidget(interp, Tk_MainWindow(interp), imagedefConfigSpecs, int(words.size()),
                                      words.data(), reinterpret_cast<char *>(&def), TK_CONFIG_ARGV_ONLY);
        return code == TCL_OK ? "" : Tcl_GetStringResult(interp);
    }
    std::string value(const char *option)
    {
        // Tk_ConfigureValue leaves the printed value in the interpreter result; its return code is
        // not checked.
        Tk_ConfigureValue(interp, Tk_MainWindow(interp), imagedefConfigSpecs, reinterpret_cast<char *>(&def), option,
                          0);
        return Tcl_GetStringResult(interp);
    }
    Tcl_Interp *interp = nullptr;
    IMAGEDEF def{};
};

TEST_F(OptionsTest, KeywordsAreParsedAndPrinted)
{
    EXPECT_EQ(configure({"-pixel", "FLOAT", "-imgid", "MBSQ", "-mapid", "PCS32610", "-imgtype", "SLOPE",
                         "-rows", "10", "-dy", "-2.5"}),
              "");
    EXPECT_EQ(def.pixel, PIXEL_FLOAT);
    EXPECT_EQ(def.imgid, IMG_MBSQ);
    // The "PCS" keyword form carries the number, so PCS32610 stores 32610 and prints back the same
    // way.
    EXPECT_EQ(def.mapid, 32610);
    EXPECT_EQ(def.rows, 10);
    EXPECT_EQ(value("-pixel"), "FLOAT");
    EXPECT_EQ(value("-mapid"), "PCS32610");
    EXPECT_EQ(value("-imgtype"), "SLOPE");
    EXPECT_EQ(value("-dy"), "-2.5");
    // An imgtype outside the keyword table still prints, and prints as ELEVATION.
    def.imgtype = 100;
    EXPECT_EQ(value("-imgtype"), "ELEVATION");
}

TEST_F(OptionsTest, MessagesOfBadValues)
{
    EXPECT_EQ(configure({"-pixel", "UNKNOWN"}), "Invalid value: UNKNOWN for pixel");
    EXPECT_EQ(configure({"-mapid", "PCS100"}), "Invalid value: PCS100 for mapid");
    EXPECT_EQ(configure({"-imgid", "bsq"}), "Invalid value: bsq for imgid");
    EXPECT_EQ(configure({"-imgtype", "X"}), "Invalid value: X for imgtype");
    // 300 characters are more than the name fields take, so both options fail with their own
    // message.
    std::string longName(300, 'a');
    EXPECT_EQ(configure({"-file", longName.c_str()}), "Error in file name translation: " + longName + " for -file");
    EXPECT_EQ(configure({"-imgdes", longName.c_str()}),
              "Error in parsing image description: " + longName + " for -imgdes");
    // rfind with position 0 only matches at the start, so this checks the message's prefix; an
    // unknown user's tilde cannot be translated.
    EXPECT_EQ(configure({"-file", "~nosuchuser12345/x"}).rfind("Error in file name translation", 0), 0u);
}

TEST_F(OptionsTest, NamesAreCopiedAndTildeExpanded)
{
    EXPECT_EQ(configure({"-file", "~/img.bsq", "-imgdes", "a description"}), "");
    // A leading ~/ is replaced by $HOME before the name is copied into def.file.
    EXPECT_EQ(std::string(def.file), std::string(getenv("HOME")) + "/img.bsq");
    EXPECT_EQ(value("-imgdes"), "a description");
}

}  // namespace
