// The OpenGL command family without a display: every row of the table
// fits the C function it calls, the commands and their enumerant tables,
// data objects and their references, the sizes of image arguments and the
// choice of a pixel format.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/dataobj.h"
#include "gl/glcall.h"
#include "gl/glx.h"
#include "gl/pixels.h"

namespace {

using namespace quib::gl;

// Searches the family's commands by name in order and returns the first match, or null when no
// command has that name.
const Command *command(const std::string &name)
{
    for (const Command &c : familyCommands())
        if (c.name == name)
            return &c;
    return nullptr;
}

TEST(GlFamily, EveryRowFitsItsFunction)
{
    for (const Row &row : familyRows()) {
        SCOPED_TRACE(row.name);
        std::string why;
        // checkRow fills why with the reason when a row does not fit its function, and the reason
        // is printed with the failure.
        EXPECT_TRUE(checkRow(row, why)) << why;
    }
}

// The names are joined with single spaces in the order familyCommands yields them. Adding,
// removing or reordering any command makes the joined text differ.
TEST(GlFamily, CommandsInRegistrationOrder)
{
    const char *expected =
        "GLdouble GLfloat GLshort GLushort GLint GLuint GLbyte GLubyte GLchar gldel glinfo glitems glload gllist "
        "glphoto glset glsize glv glscanfb "
        "glAccum glAlphaFunc glArrayElement glAreTexturesResident glBegin glBindTexture glBitmap glBlendFunc "
        "glCallList glCallLists glClear glClearAccum glClearColor glClearDepth glClearIndex glClearStencil "
        "glClipPlane glColor glColorMask glColorMaterial glColorPointer glCopyPixels glCopyTexImage1D "
        "glCopyTexImage2D glCopyTexSubImage1D glCopyTexSubImage2D glCullFace glDeleteLists glDeleteTextures "
        "glDepthFunc glDepthMask glDepthRange glDisable glDisableClientState glDrawArrays glDrawBuffer "
        "glDrawElements glDrawPixels glEdgeFlag glEdgeFlagPointer glEnable glEnableClientState glEnd glEndList "
        "glEvalCoord1 glEvalCoord2 glEvalMesh1 glEvalMesh2 glEvalPoint1 glEvalPoint2 glFeedbackBuffer glFinish "
        "glFlush glFog glFrontFace glFrustum glGenLists glGenTextures glGet glGetError glGetString "
        "glGetTexLevalParameter glHint glIndex glIndexMask glInterleavedArrays glIndexPointer glInitNames "
        "glIsEnabled glIsList glIsTexture glLight glLightModel glLineStipple glLineWidth glListBase "
        "glLoadIdentity glLoadMatrix glLoadName glLogicOp glMap1 glMap2 glMapGrid1 glMapGrid2 glMaterial "
        "glMatrixMode glMultMatrix glNewList glNormal glNormalPointer glOrtho glPassThrough glPixelMap "
        "glPixelStore glPixelTransfer glPixelZoom glPointSize glPolygonMode glPolygonStipple glPopAttrib "
        "glPopClientAttrib glPopMatrix glPopName glPrioritizeTextures glPushAttrib glPushClientAttrib "
        "glPushMatrix glPushName glRasterPos glReadBuffer glReadPixels glRect glRenderMode glRotate glScale "
        "glScissor glSelectBuffer glShadeModel glStencilFunc glStencilMask glStencilOp glTexCoord "
        "glTexCoordPointer glTexEnv glTexGen glTexImage1D glTexImage2D glTexParameter glTexSubImage1D "
        "glTexSubImage2D glTranslate glVertex glVertex2dv glVertex3dv glVertex4dv glVertex2fv glVertex3fv "
        "glVertex4fv glVertexPointer glViewport "
        "gluBeginCurve gluBeginPolygon gluBeginSurface gluBeginTrim gluBuild1DMipmaps gluBuild2DMipmaps "
        "gluCylinder gluDeleteNurbsRenderer gluDeleteQuadric gluDeleteTess gluDisk gluEndCurve gluEndPolygon "
        "gluEndSurface gluEndTrim gluGetNurbsProperty gluGetString gluGetTessProperty gluLoadSamplingMatrices "
        "gluLookAt gluNewNurbsRenderer gluNewQuadric gluNewTess gluNextContour gluNurbsCallback gluNurbsCurve "
        "gluNurbsProperty gluNurbsSurface gluOrtho2D gluPartialDisk gluPerspective gluPickMatrix gluProject "
        "gluPwlCurve gluQuadricCallback gluQuadricDrawStyle gluQuadricNormals gluQuadricOrientation "
        "gluQuadricTexture gluSphere gluScaleImage gluTessBeginContour gluTessBeginPolygon gluTessEndContour "
        "gluTessEndPolygon gluTessNormal gluTessProperty gluUnProject "
        "glutSetColor glutSolidCube glutSolidDodecahedron glutSolidIcosahedron glutSolidOctahedron "
        "glutSolidSphere glutSolidTeapot glutSolidTetrahedron glutSolidTorus glutWireCube glutWireDodecahedron "
        "glutWireOctahedron glutWireIcosahedron glutWireSphere glutWireTeapot glutWireTetrahedron glutWireTorus "
        "glexSolidDem glexWireDem";
    std::string names;
    for (const Command &c : familyCommands())
        names += (names.empty() ? "" : " ") + c.name;
    EXPECT_EQ(names, expected);
}

TEST(GlFamily, EnumerantTablesOfTheirCommands)
{
    const struct {
        const char *command, *name;
        unsigned value;
        bool present;
    } cases[] = {
        {"glBegin", "GL_POINTS", 0, true},       {"glBegin", "GL_QUADS", 7, true},
        {"glBegin", "GL_POLYGON", 9, true},      {"glBegin", "quads", 0, false},
        {"glBegin", "GL_ACCUM", 0, false},       {"glAccum", "GL_ACCUM", GL_ACCUM, true},
        {"glAccum", "GL_LOAD", GL_LOAD, true},   {"glAccum", "GL_MULT", GL_MULT, true},
        {"glAccum", "GL_ADD", GL_ADD, true},     {"glload", "GL_BITMAP", GL_BITMAP, true},
        {"glload", "GL_FLOAT", GL_FLOAT, true},  {"glload", "GL_DOUBLE", 0, false},
        {"glLight", "GL_POSITION", GL_POSITION, true}, {"glEnable", "GL_LIGHT7", GL_LIGHT7, true},
        {"glGet", "GL_MODELVIEW_MATRIX", GL_MODELVIEW_MATRIX, true}, {"glClear", "GL_DEPTH_BUFFER_BIT", 0x100, true},
    };
    // GL_POINTS 0, GL_QUADS 7, GL_POLYGON 9 and GL_DEPTH_BUFFER_BIT 0x100 are the OpenGL values.
    // Names are looked up exactly and per command: lowercase quads is absent, and GL_ACCUM is
    // found under glAccum but not under glBegin.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.name);
        const Command *cmd = command(c.command);
        ASSERT_NE(cmd, nullptr);
        auto it = cmd->enums.find(c.name);
        // Presence is asserted before it->second is read, so a missing name never dereferences the
        // end iterator.
        ASSERT_EQ(it != cmd->enums.end(), c.present);
        if (c.present) {
            EXPECT_EQ(it->second->value, c.value);
        }
    }
    // Arrays per parameter name take as many values as the name says.
    EXPECT_EQ(command("glLight")->enums.at("GL_SPOT_DIRECTION")->count, 3);
    EXPECT_EQ(command("glGet")->enums.at("GL_MODELVIEW_MATRIX")->count, 16);
    EXPECT_TRUE(command("glGet")->enums.at("GL_COLOR_CLEAR_VALUE")->real);
    EXPECT_FALSE(command("glGet")->enums.at("GL_VIEWPORT")->real);
}

TEST(DataObjects, References)
{
    const struct {
        const char *word;
        bool ok, ranged;
        const char *name;
        std::size_t first, last;
    } cases[] = {
        {"v", true, false, "v", 0, 0},          {"v(2)", true, true, "v", 2, 2},
        {"v(1:3)", true, true, "v", 1, 3},      {"a.b_c9(0:0)", true, true, "a.b_c9", 0, 0},
        {"v(3:1)", false, false, "", 0, 0},     {"1v", false, false, "", 0, 0},
        {"v(1", false, false, "", 0, 0},        {"v()", false, false, "", 0, 0},
        {"v(-1)", false, false, "", 0, 0},      {"v(1:)", false, false, "", 0, 0},
        {"v-w", false, false, "", 0, 0},        {"v(1)x", false, false, "", 0, 0},
        {"v(99999999999999999999999)", false, false, "", 0, 0},
    };
    // A reference is a name alone, name(i) or name(first:last). The name may hold dots,
    // underscores and digits after its first character. A single index sets first and last both to
    // i and counts as ranged. A leading digit, a reversed range, an empty, negative or open-ended
    // index, a missing bracket, text after the bracket and an index too large to hold all fail.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        Reference ref;
        ASSERT_EQ(parseReference(c.word, ref), c.ok);
        // For failed parses the output fields are not checked.
        if (!c.ok)
            continue;
        EXPECT_EQ(ref.name, c.name);
        EXPECT_EQ(ref.ranged, c.ranged);
        EXPECT_EQ(ref.first, c.first);
        EXPECT_EQ(ref.last, c.last);
    }
}

TEST(DataObjects, RangesClampWhenReadAndRefuseWhenWritten)
{
    // The object holds three float items, at indices 0 to 2.
    DataObject v = makeNumeric(kFloat, 3);
    const struct {
        const char *word;
        bool read;
        std::size_t readFirst, readCount;
        bool write;
    } cases[] = {
        {"v", true, 0, 3, true},         {"v(1:2)", true, 1, 2, true}, {"v(5)", true, 2, 1, false},
        {"v(1:9)", true, 1, 2, false},   {"v(2)", true, 2, 1, true},
    };
    // Reading clamps to the items there are: v(5) reads the last item alone, and v(1:9) reads
    // items 1 and 2. Writing with the same reference refuses any range that reaches past the end.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        Reference ref;
        ASSERT_TRUE(parseReference(c.word, ref));
        // first and count start at 99 so the checks show readRange set them.
        std::size_t first = 99, count = 99;
        ASSERT_EQ(readRange(v, ref, first, count), c.read);
        EXPECT_EQ(first, c.readFirst);
        EXPECT_EQ(count, c.readCount);
        EXPECT_EQ(writeRange(v, ref, first, count), c.write);
    }
    Reference all;
    parseReference("e", all);
    std::size_t first, count;
    // An object of zero items gives nothing to read, even for a reference with no range.
    EXPECT_FALSE(readRange(makeNumeric(kInt, 0), all, first, count));
}

TEST(DataObjects, StoredValuesAreConvertedAndTheLastRepeats)
{
    const struct {
        int type;
        std::vector<double> values;
        const char *items;
    } cases[] = {
        {kUByte, {300, -5, 2.9}, "255 0 2 2"},
        {kByte, {-200, 127.9}, "-128 127 127 127"},
        {kShort, {-2.7, 40000}, "-2 32767 32767 32767"},
        {kUShort, {70000}, "65535 65535 65535 65535"},
        {kInt, {1e10, -1e10, 0.5}, "2147483647 -2147483648 0 0"},
        {kUInt, {4294967295.0, -1}, "4294967295 0 0 0"},
        {kFloat, {1.5, 2}, "1.500000 2.000000 2.000000 2.000000"},
        {kDouble, {0.125}, "0.125000 0.125000 0.125000 0.125000"},
    };
    // Stored values truncate toward zero and clamp to the type: 300 gives 255, -5 gives 0 and 2.9
    // gives 2 as unsigned bytes, and 1e10 gives the int maximum. When fewer values than items are
    // given, the last value fills the rest. Floats and doubles print with six decimals.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(typeName(c.type)));
        DataObject obj = makeNumeric(c.type, 4);
        // The block holds exactly four items of the type's size.
        EXPECT_EQ(obj.itemSize() * 4, int(obj.block->bytes()));
        storeValues(obj, 0, 4, c.values);
        std::string items;
        for (std::size_t i = 0; i < 4; i++)
            items += (i ? " " : "") + obj.formatItem(i);
        EXPECT_EQ(items, c.items);
    }
    DataObject text = makeText("12.5 apples");
    EXPECT_EQ(text.text(), "12.5 apples");
    // value(0) of a text object reads the leading number of its text.
    EXPECT_EQ(text.value(0), 12.5);
    EXPECT_EQ(typeOfName("GLUtess"), kTess);
    EXPECT_EQ(typeSize(kChar), 1);
    // A name that is not a known type gives -1.
    EXPECT_EQ(typeOfName("GLlong"), -1);
}

TEST(PixelSizes, ImagesUnderThePixelStore)
{
    const struct {
        PixelStore store;
        long long w, h;
        unsigned format, type;
        long long exact, padded;
    } cases[] = {
        {{4, 0, 0, 0}, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, 33, 36},
        {{1, 0, 0, 0}, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, 27, 27},
        {{8, 0, 0, 0}, 2, 2, GL_RGBA, GL_FLOAT, 64, 64},
        {{4, 0, 0, 0}, 5, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 40, 40},
        {{1, 0, 0, 0}, 10, 2, GL_COLOR_INDEX, GL_BITMAP, 4, 4},
        {{4, 0, 0, 0}, 10, 2, GL_COLOR_INDEX, GL_BITMAP, 6, 8},
        {{4, 8, 1, 2}, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, 2 * 24 + 15, 72},
        {{4, 0, 0, 0}, 0, 5, GL_RGB, GL_UNSIGNED_BYTE, 0, 0},
        {{4, 0, 0, 0}, -3, 5, GL_RGB, GL_UNSIGNED_BYTE, 0, 0},
        {{4, 0, 0, 0}, 3, 3, GL_RGB, 0x1234, -1, -1},
    };
    // The first store field acts as the row alignment. RGB bytes 3 wide take 9 bytes per row,
    // padded to 12 at alignment 4, so exact = 2 x 12 + 9 = 33 and padded = 3 x 12 = 36. 10 bitmap
    // pixels take 2 bytes per row, giving 4 + 2 = 6 exact and 8 padded. A zero or negative width
    // gives 0, and an unknown type gives -1 for both sizes.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format << " type " << c.type);
        const ImageSize size = imageSize(c.store, c.w, c.h, c.format, c.type);
        EXPECT_EQ(size.exact, c.exact);
        EXPECT_EQ(size.padded, c.padded);
    }
    // No overflow for the largest sizes a call can name.
    EXPECT_GT(imageSize({4, 0, 0, 0}, 2147483647, 2147483647, GL_RGBA, GL_FLOAT).exact, 1LL << 62);
}

TEST(PixelFormat, TheClosestVisual)
{
    // Builds an RGBA true-colour visual with GL and 8 bits per colour channel. Only the buffering
    // and the depth, stencil, alpha and accumulation sizes vary.
    auto visual = [](int visualDepth, bool doubleBuffer, int depth, int stencil, int alpha, int accum) {
        VisualConfig v;
        v.visualDepth = visualDepth;
        v.useGl = v.rgba = v.trueColor = true;
        v.doubleBuffer = doubleBuffer;
        v.red = v.green = v.blue = 8;
        v.depth = depth;
        v.stencil = stencil;
        v.alpha = alpha;
        v.accum = accum;
        return v;
    };
    VisualConfig index = visual(24, false, 24, 0, 0, 0);
    // Clearing rgba leaves visual 0 a colour-index visual.
    index.rgba = false;
    const std::vector<VisualConfig> visuals = {
        index,                              // 0: colour index only
        visual(24, true, 24, 8, 8, 0),      // 1
        visual(24, false, 24, 8, 8, 0),     // 2
        visual(24, true, 16, 0, 0, 0),      // 3
        visual(24, false, 32, 0, 0, 64),    // 4
        visual(32, false, 32, 8, 8, 64),    // 5
    };
    auto request = [](bool dbl, int depth, int stencil, int alpha, int accum) {
        PixelFormat p;
        p.doubleBuffer = dbl;
        p.depth = depth;
        p.stencil = stencil;
        p.alpha = alpha;
        p.accum = accum;
        return p;
    };
    // chosen is an index into visuals, or -1 when none fits. A request for depth 16 with double
    // buffering takes visual 3 exactly. A pixmap request passes over the double-buffered visual 1
    // for visual 2. A request beyond every offer takes visual 1. Asking for visual depth 16, which
    // no visual has, gives -1.
    const struct {
        PixelFormat request;
        bool pixmap;
        int wantedDepth, chosen;
    } cases[] = {
        {request(true, 16, 0, 0, 0), false, 24, 3},
        {request(true, 24, 8, 0, 0), false, 24, 1},
        {request(true, 24, 8, 0, 0), true, 24, 2},    // pixmaps are single buffered
        {request(false, 32, 0, 0, 64), true, 24, 4},
        {request(false, 32, 8, 8, 64), true, 32, 5},  // only one of depth 32
        {request(true, 48, 16, 0, 0), false, 24, 1},  // more than any offers: the closest
        {request(true, 16, 0, 0, 0), false, 16, -1},  // no visual of that depth
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case chosen " << c.chosen);
        EXPECT_EQ(choosePixelFormat(visuals, c.request, c.pixmap, c.wantedDepth), c.chosen);
    }
    // With only the colour-index visual on offer, a default request with no wanted depth chooses
    // nothing.
    EXPECT_EQ(choosePixelFormat({index}, PixelFormat{}, false, 0), -1);
}

}  // namespace
