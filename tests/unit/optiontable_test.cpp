// The option tables read without Tk answer as Tk's own functions do: the
// same codes, results, error information and record contents, case by
// case.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "frame/optiontable.h"
#include "ramimg/options.h"
#include "tcl_env.h"

namespace {

namespace options = quib::frame::options;

// Each field is targeted by one entry of kSpecs through its offset.
struct Record {
    int flag;
    int count;
    int countdown;
    double ratio;
    char *name;
    Tk_Uid uid;
    int width;
    int pixel;
    char *pair;
    char *pairCopy;
    int user;
};

#define FIELD(f) int(offsetof(Record, f))
// One entry of each option kind. "-n" is a synonym resolved through the database name "name".
// "-pair" has TK_CONFIG_DONT_SET_DEFAULT, so defaults leave it unset. "-user" carries
// TK_CONFIG_USER_BIT, which controls whether it is taken when a call's flags contain that bit.
Tk_ConfigSpec kSpecs[] = {
    {TK_CONFIG_BOOLEAN, "-flag", "flag", "Flag", "1", FIELD(flag), 0, nullptr},
    {TK_CONFIG_INT, "-count", "count", "Count", "7", FIELD(count), 0, nullptr},
    {TK_CONFIG_INT, "-countdown", "countdown", "Countdown", "-3", FIELD(countdown), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-ratio", "ratio", "Ratio", "0.5", FIELD(ratio), 0, nullptr},
    {TK_CONFIG_STRING, "-name", "name", "Name", "none", FIELD(name), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_UID, "-uid", "uid", "Uid", "u1", FIELD(uid), 0, nullptr},
    {TK_CONFIG_PIXELS, "-width", "width", "Width", "12", FIELD(width), 0, nullptr},
    {TK_CONFIG_CUSTOM, "-pixel", "pixel", "Pixel", "BYTE", FIELD(pixel), 0, &quib::ramimg::pixelOption},
    {TK_CONFIG_SYNONYM, "-n", "name", nullptr, nullptr, 0, 0, nullptr},
    {TK_CONFIG_STRING, "-pair", "pair", "Pair", "a", FIELD(pair), TK_CONFIG_DONT_SET_DEFAULT, nullptr},
    {TK_CONFIG_STRING, nullptr, nullptr, nullptr, nullptr, FIELD(pairCopy), 0, nullptr},
    {TK_CONFIG_INT, "-user", "user", "User", "3", FIELD(user), TK_CONFIG_USER_BIT, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};
#undef FIELD

enum class Op { Configure, Info, Value };

struct Case {
    Op op;
    std::vector<const char *> words;  // option words, or the one option name
    int flags;
};

// What a call left behind: code, result, error information and fields.
std::string outcome(Tcl_Interp *interp, int code, const Record &r)
{
    // Code, result, error information and every field are folded into one string, so the Tk and
    // the table runs compare with a single equality.
    std::string out = std::to_string(code) + " [" + Tcl_GetStringResult(interp) + "]";
    if (code != TCL_OK) {
        // The return-options dictionary and the key are reference-counted here so they are freed
        // once the -errorinfo lookup is done.
        Tcl_Obj *opts = Tcl_GetReturnOptions(interp, code);
        Tcl_IncrRefCount(opts);
        Tcl_Obj *key = Tcl_NewStringObj("-errorinfo", -1), *info = nullptr;
        Tcl_IncrRefCount(key);
        Tcl_DictObjGet(nullptr, opts, key, &info);
        out += std::string(" {") + (info ? Tcl_GetString(info) : "") + "}";
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(opts);
    }
    // Null pointers print as <null> so they stay distinct from empty strings, as for "-name" ""
    // under TK_CONFIG_NULL_OK.
    auto text = [](const char *s) { return s ? std::string(s) : std::string("<null>"); };
    out += " " + std::to_string(r.flag) + " " + std::to_string(r.count) + " " + std::to_string(r.countdown) + " " +
           std::to_string(r.ratio) + " " + text(r.name) + " " + text(r.uid) + " " + std::to_string(r.width) + " " +
           std::to_string(r.pixel) + " " + text(r.pair) + " " + text(r.pairCopy) + " " + std::to_string(r.user);
    return out;
}

class OptionTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = quib::test::packageInterp();
        ASSERT_NE(interp, nullptr);
    }

    // Runs the case, after defaults, through one set of functions.
    template <class Configure, class Info, class Value, class Free>
    std::string run(const Case &c, Configure configure, Info info, Value value, Free freeOptions)
    {
        Record r{};
        Tk_Window main = Tk_MainWindow(interp);
        configure(interp, main, kSpecs, 0, nullptr, reinterpret_cast<char *>(&r), 0);
        Tcl_ResetResult(interp);
        int code = TCL_OK;
        std::vector<Tcl_Obj *> objs;
        switch (c.op) {
        case Op::Configure:
            // With TK_CONFIG_OBJS the words are passed as Tcl_Obj pointers through the argv
            // parameter. The objects are held until the outcome has been read, then released.
            if (c.flags & TK_CONFIG_OBJS) {
                for (const char *w : c.words) {
                    objs.push_back(Tcl_NewStringObj(w, -1));
                    Tcl_IncrRefCount(objs.back());
                }
                code = configure(interp, main, kSpecs, int(objs.size()), static_cast<const char **>(static_cast<void *>(objs.data())),
                                 reinterpret_cast<char *>(&r), c.flags);
            } else {
                std::vector<const char *> words = c.words;
                code = configure(interp, main, kSpecs, int(words.size()), words.data(), reinterpret_cast<char *>(&r),
                                 c.flags);
            }
            break;
        case Op::Info:
            code = info(interp, main, kSpecs, reinterpret_cast<char *>(&r), c.words.empty() ? nullptr : c.words[0],
                        c.flags);
            break;
        case Op::Value:
            code = value(interp, main, kSpecs, reinterpret_cast<char *>(&r), c.words[0], c.flags);
            break;
        }
        std::string out = outcome(interp, code, r);
        for (Tcl_Obj *o : objs)
            Tcl_DecrRefCount(o);
        // After freeing, both string fields must be null again, so the free function has to
        // release and reset every char * option.
        freeOptions(kSpecs, reinterpret_cast<char *>(&r), Tk_Display(main), 0);
        EXPECT_EQ(r.name, nullptr);
        EXPECT_EQ(r.pair, nullptr);
        Tcl_ResetResult(interp);
        return out;
    }

    Tcl_Interp *interp = nullptr;
};

TEST_F(OptionTableTest, AnswersAsTkDoes)
{
    // The cases cover unique prefixes ("-countd", "-ra") and ambiguous ones ("-coun", "-c"). They
    // also cover a missing value, non-numeric and overflowing integers, bad booleans, pixels and
    // custom keywords, and unknown options. User-bit filtering and object words are included,
    // along with info and value queries, including a synonym and an unknown name.
    const Case cases[] = {
        {Op::Configure, {}, 0},
        {Op::Configure, {"-count", "5", "-flag", "no", "-ratio", "2.25", "-name", "hello", "-uid", "x"},
         TK_CONFIG_ARGV_ONLY},
        {Op::Configure, {"-width", "20.5", "-pixel", "FLOAT", "-n", "other", "-pair", "pp"}, TK_CONFIG_ARGV_ONLY},
        {Op::Configure, {"-countd", "9", "-ra", "1e3", "-name", ""}, 0},
        {Op::Configure, {"-coun", "5"}, 0},
        {Op::Configure, {"-count"}, TK_CONFIG_ARGV_ONLY},
        {Op::Configure, {"-count", "abc"}, TK_CONFIG_ARGV_ONLY},
        {Op::Configure, {"-count", "4294967295"}, TK_CONFIG_ARGV_ONLY},
        {Op::Configure, {"-flag", "maybe"}, 0},
        {Op::Configure, {"-width", "wide"}, 0},
        {Op::Configure, {"-pixel", "NOSUCH"}, 0},
        {Op::Configure, {"-bogus", "1"}, 0},
        {Op::Configure, {"-", "1"}, 0},
        {Op::Configure, {"-user", "9", "-count", "1"}, 0},
        {Op::Configure, {"-user", "9"}, TK_CONFIG_USER_BIT},
        {Op::Configure, {"-count", "1"}, TK_CONFIG_USER_BIT},
        {Op::Configure, {"-count", "8", "-name", "objs"}, TK_CONFIG_OBJS | TK_CONFIG_ARGV_ONLY},
        {Op::Info, {}, 0},
        {Op::Info, {"-count"}, 0},
        {Op::Info, {"-n"}, 0},
        {Op::Info, {"-pix"}, 0},
        {Op::Info, {"-c"}, 0},
        {Op::Info, {"-bogus"}, 0},
        {Op::Info, {}, TK_CONFIG_USER_BIT},
        {Op::Value, {"-ratio"}, 0},
        {Op::Value, {"-name"}, 0},
        {Op::Value, {"-n"}, 0},
        {Op::Value, {"-uid"}, 0},
        {Op::Value, {"-pixel"}, 0},
        {Op::Value, {"-pair"}, 0},
        {Op::Value, {"-user"}, 0},
        {Op::Value, {"-nothing"}, 0},
    };
    for (const Case &c : cases) {
        std::string words;
        for (const char *w : c.words)
            words += std::string(w) + " ";
        SCOPED_TRACE(std::to_string(int(c.op)) + ": " + words + "flags " + std::to_string(c.flags));
        // Tk's own functions run first and the table functions second, each on a fresh record, and
        // the two outcome strings must be identical.
        std::string tk = run(c, Tk_ConfigureWidget, Tk_ConfigureInfo, Tk_ConfigureValue, Tk_FreeOptions);
        std::string ours = run(c, options::configureWidget, options::configureInfo, options::configureValue,
                               options::freeOptions);
        EXPECT_EQ(ours, tk);
    }
}

// Without a display, a colour option's default is skipped and its field stays null, while the
// integer default still applies. Setting the colour explicitly is an error, and querying it prints
// an empty value.
TEST_F(OptionTableTest, DisplayResourcesAreLeftOutWithoutADisplay)
{
    struct Colours {
        XColor *colour;
        int count;
    } r{};
    Tk_ConfigSpec specs[] = {
        {TK_CONFIG_COLOR, "-background", "background", "Background", "red", int(offsetof(Colours, colour)), 0,
         nullptr},
        {TK_CONFIG_INT, "-count", "count", "Count", "4", int(offsetof(Colours, count)), 0, nullptr},
        {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
    };
    Tk_Window main = Tk_MainWindow(interp);
    char *rec = reinterpret_cast<char *>(&r);
    EXPECT_EQ(options::configureWidget(interp, main, specs, 0, nullptr, rec, 0), TCL_OK);
    EXPECT_EQ(r.colour, nullptr);
    EXPECT_EQ(r.count, 4);
    const char *words[] = {"-background", "blue"};
    EXPECT_EQ(options::configureWidget(interp, main, specs, 2, words, rec, 0), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "option \"-background\" needs a display");
    EXPECT_EQ(options::configureValue(interp, main, specs, rec, "-background", 0), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "");
    // getUid must return the same pointer for equal text held in different storage.
    EXPECT_EQ(options::getUid("same"), options::getUid(std::string("sa").append("me").c_str()));
}

}  // namespace
