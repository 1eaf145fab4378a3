// Commands of the family that fit no plain signature: glGet, the GLU
// objects and their error callbacks, glutSetColor and the terrain shapes.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "gl/dataobj.h"
#include "gl/glcall.h"
#include "gl/messages.h"
#include "gl/target.h"

namespace quib::gl::handlers {

namespace {

// Room for the longest answer of glGet (a matrix).
constexpr int kGetRoom = 32;

// The kind comes from the command name: "Quadric" or "Nurbs" in it picks those kinds, and anything
// else means a tessellator. Example: gluNewQuadric gives kQuadric, gluDeleteTess gives kTess.
int gluType(std::string_view command)
{
    if (command.find("Quadric") != std::string_view::npos)
        return kQuadric;
    if (command.find("Nurbs") != std::string_view::npos)
        return kNurbs;
    return kTess;
}

// Release functions handed to GluObject, one for each GLU object kind.
void releaseQuadric(void *p)
{
    gluDeleteQuadric(static_cast<GLUquadric *>(p));
}

void releaseNurbs(void *p)
{
    gluDeleteNurbsRenderer(static_cast<GLUnurbs *>(p));
}

void releaseTess(void *p)
{
    gluDeleteTess(static_cast<GLUtesselator *>(p));
}

// Copies the answer into a data object of a floating, integer or byte type.
template <class T, class G>
void storeAnswer(DataObject &obj, std::size_t first, int count, void (*get)(GLenum, G *), GLenum pname)
{
    // The buffer is zeroed and sized for the longest answer. Each value goes through double into
    // T, and memcpy writes it into the byte storage whatever its alignment. For GLubyte the values
    // come from glGetBooleanv.
    G answer[kGetRoom] = {};
    get(pname, answer);
    for (int i = 0; i < count; i++) {
        const T v = fromDouble<T>(double(answer[i]));
        std::memcpy(obj.data() + (first + std::size_t(i)) * sizeof(T), &v, sizeof(T));
    }
}

}  // namespace

// Forms: "glGet pname" returns a list of the enumerant's count values, printed with %f for real
// enumerants and %d otherwise. "glGet pname ref" stores the values into a data object.
int glGet(Invocation &inv)
{
    if (inv.objc != 2 && inv.objc != 3)
        return inv.fail(msg::kSyntax);
    const Enumerant *e = inv.enumerant(inv.objv[1]);
    if (!e)
        return TCL_ERROR;
    if (inv.objc == 2) {
        std::vector<std::string> items;
        if (e->real) {
            GLdouble answer[kGetRoom] = {};
            glGetDoublev(e->value, answer);
            for (int i = 0; i < e->count; i++)
                items.push_back(format("%f", answer[i]));
        } else {
            GLint answer[kGetRoom] = {};
            glGetIntegerv(e->value, answer);
            for (int i = 0; i < e->count; i++)
                items.push_back(format("%d", answer[i]));
        }
        Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
        for (const std::string &item : items)
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(item.c_str(), -1));
        Tcl_SetObjResult(inv.interp, list);
        return TCL_OK;
    }
    // Into a data object: its type picks the query (a new one is GLfloat).
    Reference ref;
    if (!parseReference(tcl::word(inv.objv[2]), ref))
        return inv.fail(msg::kSyntax);
    DataObject *obj = inv.target.objects.find(ref.name);
    // Only an unranged name may create a new object, sized to exactly the count of values; a
    // ranged reference needs an existing object.
    if (!obj && !ref.ranged)
        obj = &inv.target.objects.put(ref.name, makeNumeric(kFloat, std::size_t(e->count)));
    if (!obj)
        return inv.fail(format(msg::kNoObject, std::string(ref.name).c_str()));
    std::size_t first, count;
    if (!writeRange(*obj, ref, first, count))
        return inv.fail(format(msg::kBeyond, Tcl_GetString(inv.objv[2])));
    // An unranged reference counts the whole object.
    if (!ref.ranged)
        count = obj->count;
    // Example: a 16-value matrix into a 4-entry object fails with kTooSmall.
    if (count < std::size_t(e->count))
        return inv.fail(format(msg::kTooSmall, Tcl_GetString(inv.objv[2]), count, std::size_t(e->count)));
    switch (obj->type) {
    case kFloat: storeAnswer<GLfloat>(*obj, first, e->count, glGetFloatv, e->value); break;
    case kDouble: storeAnswer<GLdouble>(*obj, first, e->count, glGetDoublev, e->value); break;
    case kInt: storeAnswer<GLint>(*obj, first, e->count, glGetIntegerv, e->value); break;
    case kUByte: storeAnswer<GLubyte>(*obj, first, e->count, glGetBooleanv, e->value); break;
    default:
        return inv.fail(format(msg::kWrongType, Tcl_GetString(inv.objv[2]), "GLfloat, GLdouble, GLint or GLubyte"));
    }
    return TCL_OK;
}

// Takes one plain, unranged name.
int gluNew(Invocation &inv)
{
    if (inv.objc != 2)
        return inv.fail(msg::kSyntax);
    Reference ref;
    if (!parseReference(tcl::word(inv.objv[1]), ref) || ref.ranged)
        return inv.fail(msg::kSyntax);
    const int type = gluType(inv.command.name);
    std::shared_ptr<GluObject> object;
    switch (type) {
    case kQuadric:
        if (GLUquadric *q = gluNewQuadric())
            object = std::make_shared<GluObject>(q, releaseQuadric);
        break;
    case kNurbs:
        if (GLUnurbs *n = gluNewNurbsRenderer())
            object = std::make_shared<GluObject>(n, releaseNurbs);
        break;
    default:
        if (GLUtesselator *t = gluNewTess())
            object = std::make_shared<GluObject>(t, releaseTess);
        break;
    }
    // A null from the GLU constructor is reported as out of memory.
    if (!object)
        throw std::bad_alloc();
    // The new object is stored under the given name.
    inv.target.objects.put(ref.name, makeGlu(type, std::move(object)));
    return TCL_OK;
}

namespace {

// The GLU object of the kind the command names that the word references;
// null with the error otherwise.
DataObject *gluObject(Invocation &inv, Tcl_Obj *word)
{
    DataObject *obj = inv.object(word);
    if (!obj)
        return nullptr;
    const int type = gluType(inv.command.name);
    // The object's type must match the kind named by the command and must still hold a GLU handle.
    // Example: gluDeleteNurbs on a quadric fails with kWrongType.
    if (obj->type != type || !obj->glu) {
        inv.fail(format(msg::kWrongType, Tcl_GetString(word), std::string(typeName(type)).c_str()));
        return nullptr;
    }
    return obj;
}

}  // namespace

int gluDelete(Invocation &inv)
{
    if (inv.objc != 2)
        return inv.fail(msg::kSyntax);
    if (!gluObject(inv, inv.objv[1]))
        return TCL_ERROR;
    // The GluObject goes with the object entry that shares it.
    inv.target.objects.erase(tcl::word(inv.objv[1]));
    return TCL_OK;
}

int gluCallback(Invocation &inv)
{
    if (inv.objc != 4)
        return inv.fail(msg::kSyntax);
    DataObject *obj = gluObject(inv, inv.objv[1]);
    if (!obj)
        return TCL_ERROR;
    const int type = obj->type;
    const Enumerant *which = inv.enumerant(inv.objv[2]);
    if (!which)
        return TCL_ERROR;
    // The script is stored on the object. An empty script installs a null callback, which removes
    // it.
    obj->glu->errorScript = Tcl_GetString(inv.objv[3]);
    auto callback = obj->glu->errorScript.empty() ? nullptr : reinterpret_cast<_GLUfuncptr>(gluErrorHandler());
    if (type == kQuadric)
        gluQuadricCallback(static_cast<GLUquadric *>(obj->glu->object), which->value, callback);
    else
        gluNurbsCallback(static_cast<GLUnurbs *>(obj->glu->object), which->value, callback);
    return TCL_OK;
}

// There is no colour-index target to set a colour of (and the library's
// own glutSetColor needs a GLUT window).
int glutSetColor(Invocation &inv)
{
    if (inv.objc != 5)
        return inv.fail(msg::kSyntax);
    long long cell;
    double rgb;
    // The arguments are still checked, so a malformed number reports its own error before
    // kNoColorIndex.
    if (!inv.integer(inv.objv[1], cell))
        return TCL_ERROR;
    for (int i = 2; i < 5; i++)
        if (!inv.number(inv.objv[i], rgb))
            return TCL_ERROR;
    return inv.fail(msg::kNoColorIndex);
}

namespace {

// A grid of heights from a data object: glexSolidDem|glexWireDem dem
// columns rows ?dx dy zscale?. Vertex (i, j) lies at (i dx, j dy, z zscale).
struct Dem {
    // Heights come from obj starting at first, stored row by row. Example: with 3 columns, vertex
    // (2, 1) reads element first + 5.
    const DataObject *obj = nullptr;
    std::size_t first = 0;
    long long columns = 0, rows = 0;
    double dx = 1, dy = 1, zscale = 1;

    double z(long long i, long long j) const { return obj->value(first + std::size_t(j * columns + i)) * zscale; }
};

bool readDem(Invocation &inv, Dem &dem)
{
    if (inv.objc != 4 && inv.objc != 7)
        return inv.fail(msg::kSyntax), false;
    std::size_t count = 0;
    dem.obj = inv.object(inv.objv[1], &dem.first, &count);
    if (!dem.obj)
        return false;
    if (!isNumeric(dem.obj->type))
        return inv.fail(format(msg::kNotNumbers, Tcl_GetString(inv.objv[1]))), false;
    if (!inv.integer(inv.objv[2], dem.columns) || !inv.integer(inv.objv[3], dem.rows))
        return false;
    if (inv.objc == 7 && (!inv.number(inv.objv[4], dem.dx) || !inv.number(inv.objv[5], dem.dy) ||
                          !inv.number(inv.objv[6], dem.zscale)))
        return false;
    // Zero columns or rows are accepted and draw nothing.
    if (dem.columns < 0 || dem.rows < 0)
        return inv.fail(msg::kSyntax), false;
    // The product is taken in 128 bits so huge sizes cannot wrap before being compared with count.
    // Example: a 3 by 4 grid needs 12 values.
    const unsigned __int128 cells = (unsigned __int128)dem.columns * (unsigned __int128)dem.rows;
    if (cells > count)
        return inv.fail(format(msg::kTooSmall, Tcl_GetString(inv.objv[1]), count, std::size_t(cells))), false;
    return true;
}

void demNormal(const Dem &d, long long i, long long j)
{
    // Uses central differences inside the grid and one-sided ones at the edges. A grid one cell
    // wide gets a gradient of 0 along that axis.
    const long long i0 = i > 0 ? i - 1 : i, i1 = i + 1 < d.columns ? i + 1 : i;
    const long long j0 = j > 0 ? j - 1 : j, j1 = j + 1 < d.rows ? j + 1 : j;
    const double gx = i1 > i0 ? (d.z(i1, j) - d.z(i0, j)) / (double(i1 - i0) * d.dx) : 0;
    const double gy = j1 > j0 ? (d.z(i, j1) - d.z(i, j0)) / (double(j1 - j0) * d.dy) : 0;
    const double len = std::sqrt(gx * gx + gy * gy + 1);
    // The surface normal is (-gx, -gy, 1) made unit length. Example: a slope of 2 in x gives (-2,
    // 0, 1)/sqrt(5).
    glNormal3d(-gx / len, -gy / len, 1 / len);
}

void demVertex(const Dem &d, long long i, long long j)
{
    glVertex3d(double(i) * d.dx, double(j) * d.dy, d.z(i, j));
}

}  // namespace

int demSolid(Invocation &inv)
{
    Dem d;
    if (!readDem(inv, d))
        return TCL_ERROR;
    // Draws one strip per pair of neighbouring rows, so fewer than two rows draw nothing.
    for (long long j = 0; j + 1 < d.rows; j++) {
        glBegin(GL_TRIANGLE_STRIP);
        for (long long i = 0; i < d.columns; i++) {
            // Taking row j+1 before row j makes each strip triangle counter-clockwise when seen
            // from +z, the side the normals face.
            demNormal(d, i, j + 1);
            demVertex(d, i, j + 1);
            demNormal(d, i, j);
            demVertex(d, i, j);
        }
        glEnd();
    }
    return TCL_OK;
}

int demWire(Invocation &inv)
{
    Dem d;
    if (!readDem(inv, d))
        return TCL_ERROR;
    // Each row is drawn as a polyline, then each column.
    for (long long j = 0; j < d.rows; j++) {
        glBegin(GL_LINE_STRIP);
        for (long long i = 0; i < d.columns; i++)
            demVertex(d, i, j);
        glEnd();
    }
    for (long long i = 0; i < d.columns; i++) {
        glBegin(GL_LINE_STRIP);
        for (long long j = 0; j < d.rows; j++)
            demVertex(d, i, j);
        glEnd();
    }
    return TCL_OK;
}

}  // namespace quib::gl::handlers
