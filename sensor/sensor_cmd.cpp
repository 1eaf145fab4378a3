// The sensor model commands: camera.create and pushbroom.create with their
// object commands, and quaternion.slerp.
#include <tk.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/ramobj.h"
#include "rimage/program.h"
#include "sensor/camera.h"
#include "sensor/messages.h"
#include "sensor/pushbroom.h"

namespace quib::sensor {

namespace {

// The payload cast is only valid for an object created by createObject<P> with the same P, because
// the object's data pointer carries no type of its own.
template <class P>
P *payloadOf(RAMOBJ *obj)
{
    return static_cast<P *>(obj->data);
}

// Handed to objCreate as the factory of a new payload; it is paired with freePayload<P>, stored as
// the object's free hook, so each payload is deleted as the type it was made as.
template <class P>
void *emptyPayload()
{
    return new P;
}

template <class P>
void freePayload(void *data)
{
    delete static_cast<P *>(data);
}

// Numbers of a list word, read as "%lf %lf ..." reads them (text after
// them is ignored); false when fewer are there or one is not finite.
bool scanNumbers(const char *text, double *out, int n)
{
    const char *p = text;
    // strtod skips leading white space, so "1 2 3 4 x" yields four numbers and ignores "x", while
    // "1 2 3" asked for four fails on the missing fourth; words such as "inf" or "nan" parse but
    // are refused as not finite.
    for (int i = 0; i < n; i++) {
        char *end = nullptr;
        out[i] = std::strtod(p, &end);
        if (end == p || !std::isfinite(out[i]))
            return false;
        p = end;
    }
    return true;
}

// Values joined by single spaces, each printed with fmt; numbers({1.5, 2}) gives "1.5 2".
std::string numbers(std::initializer_list<double> values, const char *fmt = "%.16g")
{
    std::string out;
    for (double v : values) {
        if (!out.empty())
            out += ' ';
        out += format(fmt, v);
    }
    return out;
}

// Each value becomes its own list element, so the result is a proper Tcl list whose length is n;
// it never fails.
int listResult(Tcl_Interp *interp, const double *values, int n)
{
    Tcl_ResetResult(interp);
    for (int i = 0; i < n; i++)
        Tcl_AppendElement(interp, format("%.16g", values[i]).c_str());
    return TCL_OK;
}

// An empty Failure means success, and the result is cleared so the command returns an empty
// string.
int outcome(Tcl_Interp *interp, const Failure &why)
{
    if (!why.empty())
        return tcl::error(interp, why);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The images a subcommand works on, open for its duration; false after
// "Error in open " + the word that failed.
bool openImages(Tcl_Interp *interp, const char *const *words, int n, program::ImageHandle *out)
{
    // Stops at the first word that does not open; the comma expression discards tcl::error's
    // return and yields false, so callers only test the flag.
    for (int i = 0; i < n; i++) {
        out[i] = program::openImage(words[i]);
        if (!out[i])
            return tcl::error(interp, std::string(msg::kOpenError) + words[i]), false;
    }
    return true;
}

// Image operations run on a copy of the model, so that scripts run by the
// meter may configure or delete the object meanwhile.
template <class P, class Op>
int imageOperation(Tcl_Interp *interp, const P &model, const char *const *argv, int images, Op op)
{
    // At most three images are used: source, destination and an optional elevation image.
    program::ImageHandle img[3];
    // The first two words are the object's name and the subcommand, so the image names start at
    // argv + 2.
    if (!openImages(interp, argv + 2, images, img))
        return TCL_ERROR;
    // The copy is taken once the images are open, so configuring or deleting the object while the
    // operation runs cannot change the model it uses.
    const P copy = model;
    // The operation receives a label such as "cam1 rectify", made of the object name and the
    // subcommand word.
    const std::string name = std::string(argv[0]) + " " + argv[1];
    // The third image is passed only when three were named: "rectify src des dem" gives argc 5, so
    // images is 3 and dem is img[2].
    return outcome(interp, op(copy, img[0].get(), img[1].get(), images > 2 ? img[2].get() : nullptr, name));
}

// The subcommands both models answer alike.
template <class P>
const char *classOf();
// The text the "class" subcommand returns for each model.
template <>
const char *classOf<Camera>()
{
    return msg::kCameraClass;
}
template <>
const char *classOf<Pushbroom>()
{
    return msg::kPushbroomClass;
}

template <class P>
int configure(Tcl_Interp *interp, RAMOBJ *obj, P &p, int argc, const char **argv)
{
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    // argc 2 lists every option and argc 3 describes the one named; nothing is changed and settle
    // is not called.
    if (argc <= 3)
        return Tk_ConfigureInfo(interp, main, P::specs(), p.record(), argc == 3 ? argv[2] : nullptr, 0);
    // The snapshot serves twice: it restores the record on a bad option, and settle compares
    // against it to rebuild only what changed.
    const auto before = p.rec;
    // TK_CONFIG_ARGV_ONLY makes Tk touch only the options named here, so unnamed options keep
    // their current values instead of returning to their defaults.
    if (Tk_ConfigureWidget(interp, main, P::specs(), argc - 2, argv + 2, p.record(), TK_CONFIG_ARGV_ONLY) !=
        TCL_OK) {
        p.rec = before;  // options set before the bad one go back too
        return TCL_ERROR;
    }
    // Settled before objUpdate, so whatever the update triggers sees the rebuilt tables.
    p.settle(before, false);
    objUpdate(obj);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

template <class P>
int cget(Tcl_Interp *interp, RAMOBJ *, P &p, int argc, const char **argv)
{
    // Exactly one option name is accepted.
    if (argc != 3)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + " cget -option");
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    return Tk_ConfigureValue(interp, main, P::specs(), p.record(), argv[2], 0);
}

template <class P>
int className(Tcl_Interp *interp, RAMOBJ *, P &, int, const char **)
{
    return tcl::setResult(interp, classOf<P>());
}

template <class P>
int destroy(Tcl_Interp *interp, RAMOBJ *, P &, int, const char **argv)
{
    // Deletes the command by the name it was invoked with; the result is empty.
    Tcl_DeleteCommand(interp, argv[0]);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// An empty point reports the caller's message; otherwise the result is "x y".
int pointResult(Tcl_Interp *interp, const std::optional<Point> &p, const char *failure)
{
    if (!p)
        return tcl::error(interp, failure);
    return tcl::setResult(interp, numbers({p->x, p->y}));
}

// Shared by both models: the footprint is empty when a ray misses the datum plane, and that
// becomes an error rather than a box.
template <class P>
int bbox(Tcl_Interp *interp, RAMOBJ *, P &p, int, const char **)
{
    const std::optional<Box> b = p.footprint();
    if (!b)
        return tcl::error(interp, msg::kFootprintUnbounded);
    return tcl::setResult(interp, numbers({b->minX, b->minY, b->maxX, b->maxY}));
}

int quaternionResult(Tcl_Interp *interp, const Quaternion &q)
{
    return tcl::setResult(interp, numbers({q.w, q.x, q.y, q.z}));
}

// A quaternion word as a rotation; false after the parse message.
bool readQuaternion(Tcl_Interp *interp, const char *word, Mat3 &m)
{
    // The word is read as w x y z, the same order quaternionResult prints.
    double v[4];
    std::optional<Mat3> r;
    if (scanNumbers(word, v, 4))
        r = matrixOf({v[0], v[1], v[2], v[3]});
    // Fewer than four finite numbers and a set that matrixOf refuses both end with the same parse
    // message.
    if (!r)
        return tcl::error(interp, msg::kParseQuaternion), false;
    m = *r;
    return true;
}

int wrongCount(Tcl_Interp *interp, const char **argv, const char *subcommand, const char *synopsis)
{
    return tcl::error(interp, usage(argv[0], subcommand, synopsis));
}

// One table row: the subcommand word, the minLength given to findSubcommand with it, and the
// handler, which receives the object, its payload and the raw words.
template <class P>
struct Sub {
    const char *name;
    int minLength;
    int (*run)(Tcl_Interp *, RAMOBJ *, P &, int, const char **);
};

template <class P, std::size_t N>
int objectCommand(ClientData data, Tcl_Interp *interp, int argc, const char **argv, const Sub<P> (&table)[N],
                  const char *usageTail)
{
    auto *obj = static_cast<RAMOBJ *>(data);
    const Sub<P> *e = argc >= 2 ? findSubcommand(table, argv[1]) : nullptr;
    // No subcommand word, an unknown word and an object without a payload all give the usage text
    // instead of reaching a handler.
    if (!e || !obj->data)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + usageTail);
    return tcl::guard(interp, [&] { return e->run(interp, obj, *payloadOf<P>(obj), argc, argv); });
}

// ----------------------------------------------------------------- camera

int cameraAcquire(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int argc, const char **argv)
{
    // argc 4 is "src des"; argc 5 adds the elevation image, and argc - 2 is the image count passed
    // on.
    if (argc != 4 && argc != 5)
        return wrongCount(interp, argv, "acquire", " src des [dem]");
    return imageOperation(interp, cam, argv, argc - 2,
                          [](const Camera &c, RAMIMG *src, RAMIMG *des, RAMIMG *dem, const std::string &name) {
                              return c.acquire(src, des, dem, name);
                          });
}

int cameraImagexy(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int argc, const char **argv)
{
    if (argc != 4 && argc != 5)
        return wrongCount(interp, argv, "imagexy", " mapx mapy [mapz]");
    // Without mapz the point is taken at height 0; atof reads words that are not numbers as 0.
    const double z = argc == 5 ? std::atof(argv[4]) : 0.0;
    return pointResult(interp, mapToImage(cam.frame(), std::atof(argv[2]), std::atof(argv[3]), z),
                       msg::kBehindCamera);
}

int cameraMapxy(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int argc, const char **argv)
{
    if (argc != 4)
        return wrongCount(interp, argv, "mapxy", " ix iy");
    return pointResult(interp, imageToMap(cam.frame(), std::atof(argv[2]), std::atof(argv[3])),
                       msg::kRayMissesDatum);
}

int cameraNormxy(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int argc, const char **argv)
{
    if (argc != 4)
        return wrongCount(interp, argv, "normxy", " imgx imgy");
    return pointResult(interp, normalizedPoint(cam.frame(), std::atof(argv[2]), std::atof(argv[3])),
                       msg::kRayAboveHorizon);
}

int cameraNormalize(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int argc, const char **argv)
{
    if (argc != 4)
        return wrongCount(interp, argv, "normalize", " src des");
    return imageOperation(interp, cam, argv, 2,
                          [](const Camera &c, RAMIMG *src, RAMIMG *des, RAMIMG *, const std::string &name) {
                              return c.normalize(src, des, name);
                          });
}

int cameraQuaternion(Tcl_Interp *interp, RAMOBJ *obj, Camera &cam, int argc, const char **argv)
{
    // With no argument the current rotation is returned as a quaternion; with one it is replaced.
    if (argc == 2)
        return quaternionResult(interp, quaternionOf(cam.m));
    if (argc != 3)
        return wrongCount(interp, argv, "quaternion", " [{w x y z}]");
    Mat3 m;
    if (!readQuaternion(interp, argv[2], m))
        return TCL_ERROR;
    cam.orient(m);
    objUpdate(obj);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int cameraRectify(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int argc, const char **argv)
{
    if (argc != 4 && argc != 5)
        return wrongCount(interp, argv, "rectify", " src des [dem]");
    return imageOperation(interp, cam, argv, argc - 2,
                          [](const Camera &c, RAMIMG *src, RAMIMG *des, RAMIMG *dem, const std::string &name) {
                              return c.rectify(src, des, dem, name);
                          });
}

int cameraRotationMatrix(Tcl_Interp *interp, RAMOBJ *, Camera &cam, int, const char **)
{
    // The nine entries in the matrix's storage order.
    return listResult(interp, cam.m.data(), 9);
}

int cameraViewpoint(Tcl_Interp *interp, RAMOBJ *obj, Camera &cam, int argc, const char **argv)
{
    if (argc == 2) {
        // Reading gives the view direction with %g, so fewer digits than the other results.
        const Vec3 d = viewDirection(cam.m);
        return tcl::setResult(interp, numbers({d[0], d[1], d[2]}, "%g"));
    }
    if (argc != 3)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + " viewpoint [{x y z}]");
    double t[3];
    if (!scanNumbers(argv[2], t, 3))
        return tcl::error(interp, msg::kParseViewPoint);
    // The camera is turned to look from its projection centre (rec.x, rec.y, rec.z) at the target;
    // when lookAt gives nothing the orientation is kept and the command still succeeds with an
    // empty result.
    if (std::optional<Mat3> m = lookAt({cam.rec.x, cam.rec.y, cam.rec.z}, {t[0], t[1], t[2]})) {
        cam.orient(*m);
        objUpdate(obj);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Tried in this order: "nor" and "norm" name normxy.
const Sub<Camera> kCameraSubs[] = {
    {"acquire", 3, cameraAcquire},
    {"bbox", 3, bbox<Camera>},
    {"cget", 3, cget<Camera>},
    {"class", 3, className<Camera>},
    {"config", 3, configure<Camera>},
    {"destroy", 3, destroy<Camera>},
    {"imagexy", 3, cameraImagexy},
    {"mapxy", 3, cameraMapxy},
    {"normxy", 3, cameraNormxy},
    {"normalize", 3, cameraNormalize},
    {"quaternion", 3, cameraQuaternion},
    {"rectify", 3, cameraRectify},
    {"rotationmatrix", 3, cameraRotationMatrix},
    {"viewpoint", 3, cameraViewpoint},
};

int cameraObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    return objectCommand(data, interp, argc, argv, kCameraSubs, msg::kCameraUsage);
}

// -------------------------------------------------------------- pushbroom

// The line id word of a subcommand; false after "Invalid line id".
bool lineId(Tcl_Interp *interp, const Pushbroom &pb, const char *word, int &line)
{
    line = std::atoi(word);
    if (!pb.validLine(line))
        return tcl::error(interp, msg::kInvalidLineId), false;
    return true;
}

int pushbroomAcquire(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 4)
        return wrongCount(interp, argv, "acquire", " src des");
    return imageOperation(interp, pb, argv, 2,
                          [](const Pushbroom &p, RAMIMG *src, RAMIMG *des, RAMIMG *, const std::string &name) {
                              return p.acquire(src, des, name);
                          });
}

int pushbroomAttitude(Tcl_Interp *interp, RAMOBJ *obj, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 3 && argc != 4)
        return wrongCount(interp, argv, "attitude", " id [{Ax Ay Az x y z}]");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    if (argc == 3) {
        // Reading gives six values; the spare value is not reported.
        const LineAttitude &a = pb.attitudes[std::size_t(line)];
        const double v[] = {a.ax, a.ay, a.az, a.x, a.y, a.z};
        return listResult(interp, v, 6);
    }
    double v[6];
    if (!scanNumbers(argv[3], v, 6))
        return tcl::error(interp, msg::kParseAttitude);
    // Starts from the stored entry so the spare value is kept when the six given values overwrite
    // the rest.
    LineAttitude a = pb.attitudes[std::size_t(line)];
    a.ax = v[0];
    a.ay = v[1];
    a.az = v[2];
    a.x = v[3];
    a.y = v[4];
    a.z = v[5];
    pb.setAttitude(line, a);
    objUpdate(obj);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int pushbroomGridsize(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int, const char **)
{
    GridSize g;
    // The Failure text becomes the error message, for example when there are fewer than two lines.
    if (Failure why = pb.gridSize(g); !why.empty())
        return tcl::error(interp, why);
    return tcl::setResult(interp, numbers({g.across, g.along}));
}

int pushbroomImagexy(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 5 && argc != 6)
        return wrongCount(interp, argv, "imagexy", " id mapx mapy [mapz]");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    // The id comes first here, so mapz is argv[5] and defaults to height 0 when left out.
    const double z = argc == 6 ? std::atof(argv[5]) : 0.0;
    return pointResult(interp, mapToImage(pb.frame(line), std::atof(argv[3]), std::atof(argv[4]), z),
                       msg::kBehindCamera);
}

int pushbroomMapxy(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 5)
        return wrongCount(interp, argv, "mapxy", " id ix iy");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    return pointResult(interp, imageToMap(pb.frame(line), std::atof(argv[3]), std::atof(argv[4])),
                       msg::kRayMissesDatum);
}

int pushbroomNormxy(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 5)
        return wrongCount(interp, argv, "normxy", " id imgx imgy");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    return pointResult(interp, normalizedPoint(pb.frame(line), std::atof(argv[3]), std::atof(argv[4])),
                       msg::kRayAboveHorizon);
}

int pushbroomNormalize(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 4)
        return wrongCount(interp, argv, "normalize", " src des");
    return imageOperation(interp, pb, argv, 2,
                          [](const Pushbroom &p, RAMIMG *src, RAMIMG *des, RAMIMG *, const std::string &name) {
                              return p.normalize(src, des, name);
                          });
}

int pushbroomQuaternion(Tcl_Interp *interp, RAMOBJ *obj, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 3 && argc != 4)
        return wrongCount(interp, argv, "quaternion", " id [{w x y z}]");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    // Reads the matrix stored for the line rather than converting its angles.
    if (argc == 3)
        return quaternionResult(interp, quaternionOf(pb.matrices[std::size_t(line)]));
    Mat3 m;
    if (!readQuaternion(interp, argv[3], m))
        return TCL_ERROR;
    // orientLine also derives the line's angles from the matrix, less the offsets, so a later
    // "attitude id" read reflects this rotation.
    pb.orientLine(line, m);
    objUpdate(obj);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int pushbroomRectify(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 4 && argc != 5)
        return wrongCount(interp, argv, "rectify", " src des [dem]");
    return imageOperation(interp, pb, argv, argc - 2,
                          [](const Pushbroom &p, RAMIMG *src, RAMIMG *des, RAMIMG *dem, const std::string &name) {
                              return p.rectify(src, des, dem, name);
                          });
}

int pushbroomRotationMatrix(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 3)
        return wrongCount(interp, argv, "rotationmatrix", " id");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    // Like the camera form, but the nine values come from the given line's matrix.
    return listResult(interp, pb.matrices[std::size_t(line)].data(), 9);
}

// Unlike the camera's form, this one only reads: there is no way to point a line at a target.
int pushbroomViewpoint(Tcl_Interp *interp, RAMOBJ *, Pushbroom &pb, int argc, const char **argv)
{
    if (argc != 3)
        return wrongCount(interp, argv, "viewpoint", " id");
    int line;
    if (!lineId(interp, pb, argv[2], line))
        return TCL_ERROR;
    const Vec3 d = viewDirection(pb.matrices[std::size_t(line)]);
    return tcl::setResult(interp, numbers({d[0], d[1], d[2]}, "%g"));
}

// Tried in this order: "nor" and "norm" name normxy.
const Sub<Pushbroom> kPushbroomSubs[] = {
    {"acquire", 3, pushbroomAcquire},
    {"attitude", 3, pushbroomAttitude},
    {"bbox", 3, bbox<Pushbroom>},
    {"cget", 3, cget<Pushbroom>},
    {"class", 3, className<Pushbroom>},
    {"config", 3, configure<Pushbroom>},
    {"destroy", 3, destroy<Pushbroom>},
    {"gridsize", 3, pushbroomGridsize},
    {"imagexy", 3, pushbroomImagexy},
    {"mapxy", 3, pushbroomMapxy},
    {"normxy", 3, pushbroomNormxy},
    {"normalize", 3, pushbroomNormalize},
    {"quaternion", 3, pushbroomQuaternion},
    {"rectify", 3, pushbroomRectify},
    {"rotationmatrix", 3, pushbroomRotationMatrix},
    {"viewpoint", 3, pushbroomViewpoint},
};

int pushbroomObjectCmd(ClientData data, Tcl_Interp *interp, int argc, const char **argv)
{
    return objectCommand(data, interp, argc, argv, kPushbroomSubs, msg::kPushbroomUsage);
}

// --------------------------------------------------------- create commands

// name.create name ?options?: a RAMOBJ with the model as payload, its
// options applied over the defaults; on an option error the object goes.
template <class P>
int createObject(Tcl_Interp *interp, int argc, const char **argv, int type, Tcl_CmdProc *command)
{
    // At least the object name is needed; options are optional.
    if (argc < 2)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kCreateUsage);
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    // A zeroed template: only the type, the free hook and the object command are filled in before
    // objCreate uses it.
    RAMOBJ proto{};
    proto.type = type;
    proto.free = freePayload<P>;
    proto.command = command;
    if (objCreate(interp, &proto, argv[1], 0, nullptr, emptyPayload<P>) != TCL_OK)
        return TCL_ERROR;
    Tcl_CmdInfo info;
    // The new payload is reached through the command just created, because objCreate does not hand
    // it back; a missing command leaves p null.
    P *p = Tcl_GetCommandInfo(interp, argv[1], &info) ? payloadOf<P>(static_cast<RAMOBJ *>(info.clientData))
                                                       : nullptr;
    // Flags 0, unlike configure, so Tk fills every option not named from its default; a bad option
    // or a missing payload removes the new object.
    if (!p || Tk_ConfigureWidget(interp, main, P::specs(), argc - 2, argv + 2, p->record(), 0) != TCL_OK)
        return tcl::failDeleting(interp, argv[1]);
    // The record is its own "before" here; the created flag is what makes the tables get built at
    // creation.
    p->settle(p->rec, true);
    return tcl::setResult(interp, argv[1]);
}

int cameraCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    return tcl::guard(interp,
                      [&] { return createObject<Camera>(interp, argc, argv, RAMOBJ_CAMERA, cameraObjectCmd); });
}

int pushbroomCreateCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    return tcl::guard(
        interp, [&] { return createObject<Pushbroom>(interp, argc, argv, RAMOBJ_PUSHBROOM, pushbroomObjectCmd); });
}

int slerpCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    // Three words: two quaternions and the time t.
    if (argc != 4)
        return tcl::error(interp, std::string("Usage: ") + argv[0] + msg::kSlerpUsage);
    double a[4], b[4], t = 0;
    if (!scanNumbers(argv[1], a, 4) || !scanNumbers(argv[2], b, 4))
        return tcl::error(interp, msg::kParseQuaternions);
    // The interpreter is not passed, so Tcl_GetDouble leaves no message of its own; the negated
    // range test also rejects NaN, since every comparison with NaN is false.
    if (Tcl_GetDouble(nullptr, argv[3], &t) != TCL_OK || !(t >= 0 && t <= 1))
        return tcl::error(interp, msg::kTimeInterval);
    const std::optional<Quaternion> q = slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, t);
    // An empty slerp result reuses the parse message.
    if (!q)
        return tcl::error(interp, msg::kParseQuaternions);
    const double v[] = {q->w, q->x, q->y, q->z};
    return listResult(interp, v, 4);
}

}  // namespace

}  // namespace quib::sensor

namespace quib {

// Three global commands, each registered with no client data and no delete procedure.
int registerSensor(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "camera.create", sensor::cameraCreateCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "pushbroom.create", sensor::pushbroomCreateCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "quaternion.slerp", sensor::slerpCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
