// The projection layer without Tcl: angle notation, datum specifications,
// one-number formats, option records and the library wrappers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame/configrec.h"
#include "frame/text.h"
#include "proj/objects.h"
#include "proj/projcore.h"
#include "tcl_env.h"

namespace {

using namespace quib::proj;

// Tests the projection layer without a window, checking results against hand-worked numbers. Angle
// text is parsed into signed degrees and formatted back. Datum strings become DatumSide records
// and projection definitions. Printf formats are checked to hold exactly one double. Option words
// are applied to a GeodPayload record, which is then cloned. The last test calls the Projection,
// Transform and Geodesic wrappers and checks them against known UTM and WGS84 values.
TEST(ProjAngleTest, ParsesDegreesMinutesSecondsAndHemispheres)
{
    struct Case {
        const char *text;
        bool ok;
        double degrees;
    };
    // S and W give a negative sign. For example 42d15'30.5" is 42 + 15/60 + 30.5/3600 =
    // 42.2584722. A bare decimal or a trailing E is taken as it stands. "1e400" overflows a double
    // and is refused like the malformed texts.
    const Case cases[] = {
        {"121d30'W", true, -121.5},         {"37d45'N", true, 37.75},
        {"42d15'30.5\"n", true, 42.2584722}, {"-121.5", true, -121.5},
        {"10.25E", true, 10.25},            {"0d0'1\"S", true, -1.0 / 3600},
        {"45D", true, 45},                  {"abc", false, 0},
        {"12x", false, 0},                  {"", false, 0},
        {"1e400", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        ASSERT_EQ(parseAngle(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_NEAR(v, c.degrees, 1e-7);
        }
    }
}

TEST(ProjAngleTest, FormatsCompactFixedAndSigned)
{
    // A whole degree in compact style drops both minutes and seconds, and the W letter replaces
    // the minus sign.
    EXPECT_EQ(formatDms(-123.0, 3, DmsStyle::Compact, 'E', 'W'), "123dW");
    EXPECT_EQ(formatDms(36.144718, 3, DmsStyle::Compact, 'N', 'S'), "36d8'40.985\"N");
    // Zero seconds are left out, so 36.5 prints only the 30 minutes.
    EXPECT_EQ(formatDms(36.5, 3, DmsStyle::Compact, 'N', 'S'), "36d30'N");
    // Fixed style pads the minutes to two digits ("08") and keeps two decimals of seconds.
    EXPECT_EQ(formatDms(36.144718, 2, DmsStyle::Fixed, 'N', 'S'), "36d08'40.98\"N");
    // With no hemisphere letters (0, 0), the sign is printed as a leading minus.
    EXPECT_EQ(formatDms(-66.53059479, 3, DmsStyle::Compact, 0, 0), "-66d31'50.141\"");
    // 59.9999999 gives 59.99964 seconds, which rounds to 60.00. The carry goes up through minutes
    // into degrees, giving 60dN.
    EXPECT_EQ(formatDms(59.9999999, 2, DmsStyle::Compact, 'N', 'S'), "60dN");
    EXPECT_EQ(formatDms(NAN, 2, DmsStyle::Compact, 'N', 'S'), "*");
}

TEST(ProjDatumTest, SidesOfADatumConversion)
{
    struct Case {
        const char *text;
        bool ok;
        int datum, utm, spcs;
        bool feet, reverse;
        const char *hp;
        const char *projection;
    };
    // Datum 27 maps to the clrk66 ellipsoid and 83 to GRS80. State plane zones become nadNN init
    // strings, and feet adds us-ft units. An hp grid with rev yields no projection string. UTM
    // zones outside 1..60 are refused. So are feet without spcs, repeated or unknown datums,
    // repeated keys, utm together with spcs, and empty input.
    const Case cases[] = {
        {"27,utm=10", true, 27, 10, 0, false, false, "", "proj=utm zone=10 ellps=clrk66"},
        {"83,utm=60", true, 83, 60, 0, false, false, "", "proj=utm zone=60 ellps=GRS80"},
        {"83,spcs=401,feet", true, 83, 0, 401, true, false, "", "init=nad83:401 no_defs units=us-ft"},
        {"27,spcs=401", true, 27, 0, 401, false, false, "", "init=nad27:401 no_defs"},
        {"83,rev,hp=flhpgn", true, 83, 0, 0, false, true, "flhpgn", ""},
        {"27,utm=61", false},  {"27,utm=0", false},   {"27,spcs=60", false}, {"27,feet", false},
        {"27,27", false},      {"27,utm=1,utm=2", false}, {"28", false},    {"27,utm=10,spcs=401", false},
        {"", false},           {"hp=", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DatumSide side;
        ASSERT_EQ(parseDatumSide(c.text, side), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(side.datum, c.datum);
        EXPECT_EQ(side.utm, c.utm);
        EXPECT_EQ(side.spcs, c.spcs);
        EXPECT_EQ(side.feet, c.feet);
        EXPECT_EQ(side.reverse, c.reverse);
        EXPECT_EQ(side.hp, c.hp);
        EXPECT_EQ(datumSideProjection(side), c.projection);
    }
}

TEST(ProjFormatTest, OnlyFormatsForOneNumberAreUsed)
{
    // Each accepted format holds exactly one double conversion. Literal %% and flags, width and
    // precision are allowed around it.
    for (const char *good : {"%.12g", "%f", "x=%8.3f m", "%%%e%%", "%-+ #010.4G", "%a"})
        EXPECT_TRUE(quib::isDoubleFormat(good)) << good;
    // Refused: non-double or multiple conversions, no conversion, %n, huge precision, * width, a
    // lone %, the l modifier and positional arguments.
    for (const char *bad : {"%s", "%d", "%f %f", "", "plain", "%n", "%.9999f", "%*f", "%", "%lf", "%5$f"})
        EXPECT_FALSE(quib::isDoubleFormat(bad)) << bad;
    std::string out = "kept";
    // On failure the output string is left untouched.
    EXPECT_FALSE(quib::formatDouble("%s", 1.0, out));
    EXPECT_EQ(out, "kept");
    // 1.005 has no exact binary form and is stored slightly below, so %.2f rounds it down to 1.00.
    EXPECT_TRUE(quib::formatDouble("x=%.2f", 1.005, out));
    EXPECT_EQ(out, "x=1.00");
}

TEST(ProjRecordTest, DefaultsCopiesAndWordsWithoutAWindow)
{
    ASSERT_NE(quib::test::newInterp(false), nullptr);  // Tcl's allocator for the strings
    GeodPayload a;
    EXPECT_STREQ(a.rec.geod, "ellps=clrk66");
    EXPECT_EQ(a.rec.inv, 1);
    EXPECT_DOUBLE_EQ(a.rec.dist, 4164192.64828);
    // applyWords returns an empty string on success, or else the error message.
    EXPECT_EQ(applyWords(GeodPayload::specs, a.record(), {"-geod", "ellps=WGS84", "-inv", "0"}), "");
    EXPECT_EQ(applyWords(GeodPayload::specs, a.record(), {"-inv", "x"}), "expected integer but got \"x\"");
    EXPECT_EQ(applyWords(GeodPayload::specs, a.record(), {"-nosuch", "1"}), "unknown option \"-nosuch\"");
    EXPECT_EQ(applyWords(GeodPayload::specs, a.record(), {"-inv"}), "value for \"-inv\" missing");
    // The clone owns its own copy of the geod string, so the two pointers differ while the text
    // matches.
    std::unique_ptr<GeodPayload> b = a.clone();
    EXPECT_STREQ(b->rec.geod, "ellps=WGS84");
    EXPECT_NE(b->rec.geod, a.rec.geod);  // its own copy
    EXPECT_EQ(b->rec.inv, 0);
}

TEST(ProjLibraryTest, ProjectionTransformAndGeodesic)
{
    Context ctx;
    std::string why;
    // UTM zone 33 is centred on 15 degrees east. A point at longitude 15 and latitude 0 lands on
    // the false easting 500000 with northing 0.
    auto pj = Projection::create(ctx, {"+proj=utm", "zone=33", "ellps=WGS84"}, why);
    ASSERT_TRUE(pj) << why;
    double x, y, lam, phi;
    // Projection::forward takes radians.
    ASSERT_TRUE(pj->forward(15 * M_PI / 180, 0, x, y));
    EXPECT_NEAR(x, 500000, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
    ASSERT_TRUE(pj->inverse(x, y, lam, phi));
    EXPECT_NEAR(lam, 15 * M_PI / 180, 1e-12);
    EXPECT_FALSE(pj->forward(NAN, 0, x, y));
    EXPECT_FALSE(Projection::create(ctx, {}, why));
    EXPECT_EQ(why, "empty projection definition");
    // A transformation such as helmert is not accepted as a projection.
    EXPECT_FALSE(Projection::create(ctx, {"proj=helmert", "x=1"}, why));

    auto t = Transform::create(ctx, {"proj=longlat", "datum=WGS84"}, {"proj=utm", "zone=33", "datum=WGS84"}, why);
    ASSERT_TRUE(t) << why;
    double z = 0;
    // Transform works in degrees here, unlike Projection, so x is 15 rather than 15 * pi / 180.
    x = 15;
    y = 0;
    ASSERT_TRUE(t->apply(x, y, z, why));
    EXPECT_NEAR(x, 500000, 1e-6);
    x = INFINITY;
    EXPECT_FALSE(t->apply(x, y, z, why));

    auto g = Geodesic::create(ctx, {"ellps=WGS84"}, why);
    ASSERT_TRUE(g) << why;
    double az12, az21, s;
    // The distance equals the WGS84 equatorial radius times pi / 180. So the two points lie one
    // degree apart along the equator, due east (90) going out and due west (-90) coming back.
    g->inverse(0, 0, 1, 0, az12, az21, s);
    EXPECT_NEAR(az12, 90, 1e-9);
    EXPECT_NEAR(az21, -90, 1e-9);
    EXPECT_NEAR(s, 111319.4907932736, 1e-6);
    EXPECT_FALSE(Geodesic::create(ctx, {"ellps=nosuch"}, why));
}

}  // namespace
