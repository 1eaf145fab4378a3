// The oglm command: mesh models read from OBJ files with MTL materials,
// their normals, materials, drawing and saving.
#include <tk.h>

#include <cstddef>
#include <map>
#include <memory>

#include "console/console.h"
#include "frame/configrec.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gl/meshdraw.h"
#include "gl/messages.h"
#include "gl/objio.h"
#include "gl/register.h"
#include "gl/target.h"

namespace quib::gl {

namespace {

struct ModelOptions {
    char *file = nullptr;
    int reverse = 0;
    int normal = 2;
    int smoothmode = 2;
    double smoothness = 60;
    double zoom = 1.0;
};

const Tk_ConfigSpec kModelSpecs[] = {
    {TK_CONFIG_STRING, "-file", "file", "File", "", offsetof(ModelOptions, file), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-reverse", "reverse", "Reverse", "0", offsetof(ModelOptions, reverse), 0, nullptr},
    {TK_CONFIG_INT, "-normal", "normal", "Normal", "2", offsetof(ModelOptions, normal), 0, nullptr},
    {TK_CONFIG_INT, "-smoothmode", "smoothmode", "Smoothmode", "2", offsetof(ModelOptions, smoothmode), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-smoothness", "smoothness", "Smoothness", "60", offsetof(ModelOptions, smoothness), 0,
     nullptr},
    {TK_CONFIG_DOUBLE, "-zoom", "zoom", "Zoom", "1.0", offsetof(ModelOptions, zoom), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

// Tk's option calls and the config helpers take the record as a char pointer, and the offsets in
// kModelSpecs index into it.
char *record(ModelOptions &o)
{
    return reinterpret_cast<char *>(&o);
}

// Options with their own copy of the file name.
class Options {
public:
    // Every Options object starts from the table's defaults, so o_ is a complete record before
    // anything is copied into it.
    Options() { config::setDefaults(kModelSpecs, record(o_)); }
    // Delegates to the default constructor so o_ already holds a valid record when config::copy
    // fills it from the other object through the same table.
    Options(const Options &other) : Options() { config::copy(kModelSpecs, record(o_), reinterpret_cast<const char *>(&other.o_)); }
    Options &operator=(const Options &other)
    {
        // Skips self-assignment, where config::copy would read from the record it is writing.
        if (this != &other)
            config::copy(kModelSpecs, record(o_), reinterpret_cast<const char *>(&other.o_));
        return *this;
    }
    // Releases the string fields that the table names, which here is the file name.
    ~Options() { config::freeStrings(kModelSpecs, record(o_)); }

    ModelOptions &get() { return o_; }
    const ModelOptions &get() const { return o_; }
    // A null file pointer reads as an empty string, so configure treats an unset file and ""
    // alike.
    std::string file() const { return o_.file ? o_.file : ""; }

private:
    ModelOptions o_;
};

// One entry per model id: its options, the mesh built from them, and the drawer that draw uses on
// that mesh.
struct Model {
    Options options;
    Mesh mesh;
    MeshDrawer drawer;
};

using Models = std::map<std::string, std::unique_ptr<Model>>;

// The per-interpreter map of models, kept as associated data under "quib.oglm". Because it is a
// std::map, info with no id lists the ids in sorted order.
Models &models(Tcl_Interp *interp)
{
    return tcl::assocData<Models>(interp, "quib.oglm");
}

// The Note given to the OBJ reader and writer, so their messages about damaged lines or failed
// saves go to the console's error stream.
void note(const std::string &text)
{
    console::err(text);
}

// Normals as the options ask: facet normals, then smoothing.
void makeNormals(Model &m)
{
    // Facet normals come first because smoothing works from them. load and configure follow the
    // same order.
    const ModelOptions &o = m.options.get();
    facetNormals(m.mesh, o.normal);
    smoothNormals(m.mesh, o.smoothmode, o.smoothness);
}

// Reads the options' file into a new mesh, ready to draw; false when it
// cannot be read.
bool load(Tcl_Interp *interp, const ModelOptions &o, Mesh &mesh)
{
    // Everything is built in a separate mesh, so the caller's mesh is untouched when the path
    // cannot be translated or the file cannot be read.
    Mesh fresh;
    std::string path;
    if (!tcl::translateName(interp, o.file, path))
        return false;
    Tcl_ResetResult(interp);
    if (!readObjFile(path, fresh, note))
        return false;
    // The steps run in this order: scale to the zoom, then facet and smoothed normals, then face
    // reversal when the option asks for it.
    unitize(fresh, o.zoom);
    facetNormals(fresh, o.normal);
    smoothNormals(fresh, o.smoothmode, o.smoothness);
    if (o.reverse)
        reverseFaces(fresh);
    // The caller's mesh is replaced only after every step has succeeded.
    mesh = std::move(fresh);
    return true;
}

int syntax(Tcl_Interp *interp)
{
    return tcl::error(interp, msg::kModelSyntax);
}

// Applies configure words; the model keeps its options and contents when
// they fail.
int configure(Tcl_Interp *interp, Model &m, int objc, Tcl_Obj *const objv[])
{
    // Tk_ConfigureWidget needs a window, and models have none of their own, so the main window
    // stands in. Without a main window the call fails.
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    // This is a full copy of the options, with its own file string, so that both failure paths can
    // put the model back as it was.
    const Options old = m.options;
    // TK_CONFIG_ARGV_ONLY applies only the words given. Options that are not named keep their
    // current values instead of being reset from defaults.
    if (Tk_ConfigureWidget(interp, main, kModelSpecs, objc, tcl::configWords(objv),
                           record(m.options.get()), TK_CONFIG_ARGV_ONLY | TK_CONFIG_OBJS) != TCL_OK) {
        m.options = old;
        Tcl_AddErrorInfo(interp, "\n    (configuring an oglm model)");
        return tcl::error(interp, msg::kModelConfigure);
    }
    const ModelOptions &o = m.options.get(), &p = old.get();
    // When the file changes, load rebuilds the mesh from all the new options at once. Zoom, normal
    // and reverse changes made in the same call therefore need no separate step, and the function
    // returns early.
    if (m.options.file() != old.file()) {
        // Configuring an empty file empties the model's mesh.
        if (m.options.file().empty()) {
            m.mesh = Mesh{};
            return TCL_OK;
        }
        // On a failed load the old options are restored. The mesh was never touched, because load
        // only moves its result in on success.
        if (!load(interp, o, m.mesh)) {
            m.options = old;
            return tcl::error(interp, msg::kLoadObj);
        }
        return TCL_OK;
    }
    // With the same file, each changed option is applied to the existing mesh in place, in the
    // same order that load uses.
    if (o.zoom != p.zoom)
        unitize(m.mesh, o.zoom);
    if (o.normal != p.normal || o.smoothmode != p.smoothmode || o.smoothness != p.smoothness)
        makeNormals(m);
    // The flags are compared as truth values, and the faces are reversed only when the truth
    // changes. Reversing twice restores the original winding.
    if ((o.reverse != 0) != (p.reverse != 0))
        reverseFaces(m.mesh);
    return TCL_OK;
}

// Formats four floats with %f, e.g. {1, 0, 0, 1} gives "1.000000 0.000000 0.000000 1.000000".
std::string quad(const std::array<float, 4> &c)
{
    return format("%f %f %f %f", double(c[0]), double(c[1]), double(c[2]), double(c[3]));
}

// The text of a new list object, which goes again.
std::string listText(Tcl_Obj *list)
{
    // A new list has a reference count of zero. Incrementing and then decrementing frees it once
    // its text has been copied out.
    Tcl_IncrRefCount(list);
    std::string out = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return out;
}

// One list per face of the 1-based indices of a list of a group.
std::string faceLists(const Group &g, const std::vector<int> &list)
{
    // An empty index list, such as a group without texture coordinates, gives "{}" instead of one
    // empty list per face.
    if (list.empty())
        return "{}";
    Tcl_Obj *faces = Tcl_NewListObj(0, nullptr);
    // Face f's entries run from g.fence[f] up to g.fence[f + 1], e.g. fence {0, 3, 7} gives a
    // triangle of entries 0 to 2 and a quad of entries 3 to 6. The +1 turns the stored indices
    // into 1-based ones.
    for (std::size_t f = 0; f < g.faces(); f++) {
        Tcl_Obj *face = Tcl_NewListObj(0, nullptr);
        for (int e = g.fence[f]; e < g.fence[f + 1]; e++)
            Tcl_ListObjAppendElement(nullptr, face, Tcl_NewIntObj(list[std::size_t(e)] + 1));
        Tcl_ListObjAppendElement(nullptr, faces, face);
    }
    return listText(faces);
}

// The indices are listed as stored, without the +1 that faceLists adds.
std::string listOf(const std::vector<int> &items)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i : items)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(i));
    return listText(list);
}

// Word counts select the form: 2 lists the model ids, 3 summarises one model, 4 gives a group's
// index lists and material name, and 5 gives one detail of a group.
int info(Tcl_Interp *interp, Models &all, int objc, Tcl_Obj *const objv[])
{
    if (objc == 2) {
        std::vector<std::string> ids;
        for (const auto &kv : all)
            ids.push_back(kv.first);
        return tcl::listResult(interp, ids);
    }
    if (objc > 5)
        return syntax(interp);
    auto it = all.find(Tcl_GetString(objv[2]));
    if (it == all.end())
        return tcl::error(interp, std::string(msg::kCantFind) + Tcl_GetString(objv[2]));
    const Mesh &mesh = it->second->mesh;
    if (objc == 3) {
        // A model with no vertices, including one with no file loaded, is reported as "{}".
        if (mesh.vertices.empty())
            return tcl::setResult(interp, "{}");
        std::vector<std::string> groups, materials;
        // Only groups that have faces are listed, each as {name material faceCount}, and the
        // group's material index is used to look up the material name.
        for (const Group &g : mesh.groups)
            if (g.faces())
                groups.push_back(listText(tcl::newList(
                    {g.name, mesh.materials[std::size_t(g.material)].name, std::to_string(g.faces())})));
        for (const Material &m : mesh.materials)
            materials.push_back(m.name);
        Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(nullptr, result, tcl::newList(groups));
        Tcl_ListObjAppendElement(nullptr, result, tcl::newList(materials));
        std::string text = listText(result);
        // Counts are appended as extra elements, e.g. " {v3 120} {n3 120}". The texture and normal
        // entries appear only when their counts are nonzero.
        text += format(" {v3 %d}", int(mesh.vertexCount()));
        if (mesh.texcoordCount())
            text += format(" {t3 %d}", int(mesh.texcoordCount()));
        if (mesh.normalCount())
            text += format(" {n3 %d}", int(mesh.normalCount()));
        return tcl::setResult(interp, text);
    }
    // The group is found by name in the model given as the third word.
    const int gi = mesh.findGroup(Tcl_GetString(objv[3]));
    if (gi < 0)
        return tcl::error(interp, std::string(msg::kCantFindComponent) + Tcl_GetString(objv[3]));
    const Group &g = mesh.groups[std::size_t(gi)];
    const Material &mat = mesh.materials[std::size_t(g.material)];
    if (objc == 4)
        return tcl::listResult(interp, {listOf(g.v), listOf(g.n), listOf(g.t), mat.name});
    const std::string_view what = tcl::word(objv[4]);
    if (what == "vertex")
        return tcl::setResult(interp, faceLists(g, g.v));
    if (what == "texture")
        return tcl::setResult(interp, faceLists(g, g.t));
    if (what == "normal")
        return tcl::setResult(interp, faceLists(g, g.n));
    if (what == "material")
        return tcl::listResult(interp, {mat.name, format("%f", double(mat.shininess)), quad(mat.diffuse),
                                   quad(mat.specular), quad(mat.ambient), quad(mat.emission)});
    return tcl::error(interp, msg::kInfoOption);
}

// material id set mtlName ?attribute ?values?? ...
int materialSet(Tcl_Interp *interp, Mesh &mesh, int objc, Tcl_Obj *const objv[])
{
    // objv[4] is the material name. Attributes then follow from word 5 on, each with four numbers
    // for a colour or one for shininess.
    const int mi = mesh.findMaterial(Tcl_GetString(objv[4]));
    if (mi < 0)
        return tcl::error(interp, msg::kUnknownMaterial);
    Material &m = mesh.materials[std::size_t(mi)];
    int k = 5;
    while (k < objc) {
        const std::string_view attr = tcl::word(objv[k]);
        std::array<float, 4> *colour = attr == "diffuse"    ? &m.diffuse
                                       : attr == "specular" ? &m.specular
                                       : attr == "ambient"  ? &m.ambient
                                       : attr == "emission" ? &m.emission
                                                            : nullptr;
        // Any name other than the four colours and shininess is an error. Attributes already
        // applied earlier in the same call stay applied.
        if (!colour && attr != "shininess")
            return tcl::error(interp, msg::kMaterialAttribute);
        // A bare attribute as the last word returns its current value, e.g. "set m diffuse 1 0 0 1
        // specular" first sets diffuse and then returns specular.
        if (k + 1 == objc)  // no value: the current one
            return tcl::setResult(interp, colour ? quad(*colour) : format("%f", double(m.shininess)));
        const int n = colour ? 4 : 1;
        // The values sit at k+1 through k+n, so k+n must be below objc. A colour given only three
        // numbers is a syntax error.
        if (k + n >= objc)
            return tcl::error(interp, msg::kMaterialSyntax);
        // Only the first n slots are filled. All four are copied only for a colour, where n is 4.
        float values[4];
        for (int i = 0; i < n; i++) {
            double v;
            if (Tcl_GetDoubleFromObj(nullptr, objv[k + 1 + i], &v) != TCL_OK)
                return tcl::error(interp, msg::kMaterialSyntax);
            values[i] = float(v);
        }
        if (colour)
            std::copy(values, values + 4, colour->begin());
        else
            m.shininess = values[0];
        k += 1 + n;
    }
    return TCL_OK;
}

int material(Tcl_Interp *interp, Model &model, int objc, Tcl_Obj *const objv[])
{
    Mesh &mesh = model.mesh;
    if (objc == 3) {
        std::vector<std::string> names;
        for (const Material &m : mesh.materials)
            names.push_back(m.name);
        return tcl::listResult(interp, names);
    }
    const std::string_view how = tcl::word(objv[3]);
    // set needs the material name as word 5, and bind needs the material plus at least one group.
    if (how == "set" && objc >= 5)
        return materialSet(interp, mesh, objc, objv);
    if (how == "bind" && objc >= 6) {
        const int mi = mesh.findMaterial(Tcl_GetString(objv[4]));
        if (mi < 0)
            return tcl::error(interp, msg::kUnknownMaterial);
        // Every group name is checked before any group is changed, so an unknown name leaves all
        // groups bound as they were.
        for (int k = 5; k < objc; k++)
            if (mesh.findGroup(Tcl_GetString(objv[k])) < 0)
                return tcl::error(interp, std::string(msg::kUnknownComponent) + Tcl_GetString(objv[k]));
        for (int k = 5; k < objc; k++)
            mesh.groups[std::size_t(mesh.findGroup(Tcl_GetString(objv[k])))].material = mi;
        return TCL_OK;
    }
    if (how == "alloc") {
        if (objc != 4)
            return tcl::error(interp, msg::kMaterialSyntax);
        // Only groups whose material index is 0 are changed. Each is given the index that
        // materialIndex returns for the group's own name.
        for (Group &g : mesh.groups)
            if (g.material == 0)
                g.material = mesh.materialIndex(g.name);
        return TCL_OK;
    }
    return tcl::error(interp, msg::kMaterialUsage);
}

int modelCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&]() -> int {
        if (objc < 2)
            return tcl::error(interp, std::string("Usage: ") + Tcl_GetString(objv[0]) + msg::kOglmUsage);
        struct Sub {
            const char *name;
            int minLength;
        };
        static const Sub subs[] = {{"create", 2}, {"cget", 2}, {"configure", 2}, {"delete", 2}, {"draw", 2},
                                   {"info", 1},   {"material", 1}, {"normal", 1}, {"reverse", 1}, {"smooth", 2},
                                   {"save", 2}};
        const Sub *sub = findSubcommand(subs, tcl::word(objv[1]));
        if (!sub)
            return tcl::error(interp, msg::kUnknownOglm);
        const std::string_view s = sub->name;
        // info is handled before the id check because its two-word form takes no id.
        Models &all = models(interp);
        if (s == "info")
            return info(interp, all, objc, objv);
        // create configures the new model before adding it to the map. A failed option or file
        // load therefore leaves no entry behind, and an existing id is refused.
        if (s == "create") {
            if (objc < 3)
                return tcl::error(interp, msg::kCreateUsage);
            const std::string id = Tcl_GetString(objv[2]);
            if (all.count(id))
                return tcl::error(interp, msg::kModelExists);
            auto m = std::make_unique<Model>();
            if (objc > 3) {
                const int code = configure(interp, *m, objc - 3, objv + 3);
                if (code != TCL_OK)
                    return code;
            }
            all.emplace(id, std::move(m));
            return tcl::setResult(interp, id);
        }
        // Every remaining subcommand names an existing model as its third word.
        if (objc < 3)
            return syntax(interp);
        auto it = all.find(Tcl_GetString(objv[2]));
        if (it == all.end())
            return tcl::error(interp, msg::kNoModel);
        Model &m = *it->second;
        ModelOptions &o = m.options.get();
        if (s == "cget") {
            if (objc != 4)
                return syntax(interp);
            return Tk_ConfigureValue(interp, Tk_MainWindow(interp), kModelSpecs, record(o), Tcl_GetString(objv[3]), 0);
        }
        if (s == "configure") {
            // With three or four words, configure reports the options, either all of them or the
            // one named. With more words it applies them.
            if (objc <= 4)
                return Tk_ConfigureInfo(interp, Tk_MainWindow(interp), kModelSpecs, record(o),
                                        objc == 4 ? Tcl_GetString(objv[3]) : nullptr, 0);
            return configure(interp, m, objc - 3, objv + 3);
        }
        if (s == "delete") {
            if (objc != 3)
                return syntax(interp);
            // Erasing destroys the Model, and with it its options, mesh and drawer.
            all.erase(it);
            return TCL_OK;
        }
        if (s == "draw") {
            if (objc != 3)
                return syntax(interp);
            // currentTarget leaves an error in the result when no target is current or it cannot
            // be made current.
            if (!currentTarget(interp))
                return TCL_ERROR;
            m.drawer.draw(m.mesh);
            return TCL_OK;
        }
        if (s == "material")
            return material(interp, m, objc, objv);
        if (s == "normal") {
            // With no mode word the facet normal mode is 1. The mode is passed through clampMode
            // before the normals are rebuilt.
            int mode = 1;
            if (objc > 4 || (objc == 4 && !tcl::getInt(interp, objv[3], mode)))
                return syntax(interp);
            o.normal = clampMode(mode);
            makeNormals(m);
            return TCL_OK;
        }
        if (s == "reverse") {
            if (objc != 3)
                return syntax(interp);
            // The flag and the faces are flipped together so that configure's truth comparison
            // stays in step with the mesh.
            o.reverse = !o.reverse;
            reverseFaces(m.mesh);
            return TCL_OK;
        }
        if (s == "smooth") {
            // With no words the smoothing mode is 2 and the angle stays at the current smoothness.
            // A mode word alone keeps the current angle.
            int mode = 2;
            double angle = o.smoothness;
            if (objc > 5 || (objc >= 4 && !tcl::getInt(interp, objv[3], mode)) ||
                (objc == 5 && !tcl::getDouble(interp, objv[4], angle)))
                return syntax(interp);
            o.smoothmode = clampMode(mode);
            o.smoothness = angle;
            makeNormals(m);
            return TCL_OK;
        }
        // save
        int bare = 0;
        // save takes a base name and an optional integer; any nonzero value writes the bare form
        // without normals and texture coordinates.
        if (objc < 4 || objc > 5 || (objc == 5 && !tcl::getInt(interp, objv[4], bare)))
            return syntax(interp);
        std::string file;
        if (!tcl::translateName(interp, tcl::word(objv[3]), file))
            return TCL_ERROR;
        // writeObj notes its reason on the console, and the Tcl result only says that the save
        // failed.
        if (!writeObj(m.mesh, file, bare != 0, note))
            return tcl::error(interp, msg::kSave);
        return TCL_OK;
    });
}

}  // namespace

int registerOglmCommand(Tcl_Interp *interp)
{
    // No client data or delete callback is needed because the models live in the interpreter's
    // associated data.
    Tcl_CreateObjCommand(interp, "oglm", modelCommand, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib::gl
