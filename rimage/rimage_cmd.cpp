// The rimage command: its record, the dispatch of subcommands and programs,
// and the subcommands that manage registered images.
#include <cstring>
#include <memory>
#include <string>

#include "frame/display.h"
#include "frame/paths.h"
#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "quib/quib.h"
#include "ramimg/fileio.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/options.h"
#include "rimage/messages.h"
#include "rimage/program.h"
#include "rimage/rimage.h"

namespace quib::rimage {

// The text comes from quib::usage with this call's command and subcommand words, so the same
// handler reports the right names whichever prefix the user typed.
int Call::usage(std::string_view text, bool ok) const
{
    return tcl::setResult(interp, quib::usage(command(), subcommand(), text), ok ? TCL_OK : TCL_ERROR);
}

RAMIMG *findImage(std::string_view word)
{
    std::string w(word);
    // An empty word matches nothing, so neither registry lookup is asked.
    if (w.empty())
        return nullptr;
    // The name is tried before the tag, so a tag that equals another image's file name resolves to
    // the image of that file.
    if (RAMIMG *img = ramimg::findByName(w.c_str()))
        return img;
    return ramimg::findByTag(w.c_str());
}

bool geometryDiffers(const IMAGEDEF &a, const IMAGEDEF &b)
{
    // Only these fields count as layout; the file name is not among them, so a change of file
    // alone is not a geometry change.
    return a.nbands != b.nbands || a.msbf != b.msbf || a.rows != b.rows || a.columns != b.columns ||
           a.bits != b.bits || a.pixel != b.pixel || a.imgid != b.imgid;
}

void addStatusInfo(Tcl_Interp *interp, int status)
{
    const char *text = quib_statusMessage(status);
    // An empty message adds nothing, not even the separating newline.
    if (*text) {
        Tcl_AddErrorInfo(interp, "\n");
        Tcl_AddErrorInfo(interp, text);
    }
}

namespace {

char *recordBytes(IMAGEDEF &def)
{
    // The Tk option routines take a record as char* and read or write each field at its offset
    // from the spec table, so the description's own bytes are handed over.
    return reinterpret_cast<char *>(&def);
}

// Reads or writes options of a description in Tk configure form.
int configureDef(Tcl_Interp *interp, IMAGEDEF &def, int argc, const char **argv)
{
    Tk_Window main = Tk_MainWindow(interp);
    if (!main)
        return TCL_ERROR;
    // No words lists every option, one word reports that option, and more words are option-value
    // pairs written into def; TK_CONFIG_ARGV_ONLY keeps defaults from the option database from
    // being applied, so only the given options change.
    if (argc == 0)
        return Tk_ConfigureInfo(interp, main, ramimg::imagedefConfigSpecs, recordBytes(def), nullptr, 0);
    if (argc == 1)
        return Tk_ConfigureInfo(interp, main, ramimg::imagedefConfigSpecs, recordBytes(def), argv[0], 0);
    return Tk_ConfigureWidget(interp, main, ramimg::imagedefConfigSpecs, argc, argv, recordBytes(def),
                              TK_CONFIG_ARGV_ONLY);
}

// configure TAG ?options?: applies options to a copy of the image's
// description and rebuilds the image when its layout changed.
int configureImage(Call &c, RAMIMG *img)
{
    // The words after the tag (objv + 3) are the options; argc leaves the tag out.
    std::vector<const char *> argv = tcl::argvOf(c.nargs() - 1, c.objv + 3);
    const int argc = c.nargs() - 1;
    // Zero or one option only queries the live description, so a locked image can still be read.
    if (argc < 2)
        return configureDef(c.interp, img->def, argc, argv.data());
    // The system attribute set by the lock subcommand refuses every change.
    if (img->attributes & RAMIMG_ATTR_SYSTEM)
        return tcl::error(c.interp, msg::kLockedConfig);
    // Options go into a copy, so a failed configure or a description no image could have leaves
    // the image as it was.
    IMAGEDEF d = img->def;
    if (configureDef(c.interp, d, argc, argv.data()) != TCL_OK)
        return TCL_ERROR;
    // Bits follow the pixel type and are set before the check and the comparison, so a new pixel
    // type also counts as a new bits value.
    d.bits = ramimg::bitsOfPixel(d.pixel);
    // A description no image could have changes nothing.
    if (!ramimg::checkGeometry(d).empty()) {
        addStatusInfo(c.interp, RAMIMG_CANNOT_HANDLE);
        return tcl::error(c.interp, std::string(msg::kUpdateReopen) + d.file);
    }
    const bool geometry = geometryDiffers(d, img->def);
    if (geometry)
        ramimg::dropStatistics(img);
    // The bound keeps the comparison inside the fixed file buffers even when a name fills one
    // completely.
    const bool sameFile = std::strncmp(d.file, img->def.file, sizeof d.file) == 0;
    int status = 0;
    // Still on its own open file, with only the description changing and no move to memory.
    if (img->fd >= 0 && sameFile && !ramimg::isMemoryImgid(d.imgid)) {
        // Byte-identical descriptions mean nothing changed: no reload and no client notice.
        if (std::memcmp(&d, &img->def, sizeof d) == 0)
            return TCL_OK;
        // Without a layout change the new description is simply taken over in place.
        if (!geometry) {
            img->def = d;
        } else if (!ramimg::reload(img, d.file, &d, status)) {
            // A new layout over the same file needs a new cache.
            addStatusInfo(c.interp, status);
            return tcl::error(c.interp, std::string(msg::kUpdateReopen) + d.file);
        }
    } else if (ramimg::isMemoryImgid(d.imgid)) {
        // Flushed before the image is redefined as a memory image.
        ramimg::flush(img);
        // A rebuild is needed when the layout changed or the image still had a file; otherwise it
        // only takes the new description.
        if (geometry || img->fd >= 0) {
            if (!ramimg::redefineAsMemory(img, d, status)) {
                addStatusInfo(c.interp, status);
                return tcl::error(c.interp, std::string(msg::kUpdateReopen) + d.file);
            }
        } else {
            img->def = d;
            // A memory image keeps its tag as its file name; snprintf truncates the tag to the
            // buffer and terminates it.
            std::snprintf(img->def.file, sizeof img->def.file, "%s", img->tag);
        }
    } else {
        // A different file, or a memory image moving to a file: flushed, then reloaded from d.file
        // with the new description.
        ramimg::flush(img);
        if (!ramimg::reload(img, d.file, &d, status)) {
            addStatusInfo(c.interp, status);
            return tcl::error(c.interp, std::string(msg::kUpdateReopen) + d.file);
        }
    }
    // Only layout changes are sent to clients, with flags 1, the value the update subcommand uses
    // for CONFIG.
    if (geometry)
        quib_updateClient(img, -1, 1);
    return TCL_OK;
}

int run(Call &c, const program::Program &p)
{
    // For example "rimage calc", used both as the program's name and in the error text.
    std::string name = c.command() + " " + p.subcommand;
    std::vector<const char *> argv = tcl::argvOf(c.nargs(), c.objv + 2);
    // The result is reset before the program runs and again after it, so success leaves an empty
    // result.
    Tcl_ResetResult(c.interp);
    if (program::run(p, name, c.nargs(), argv.data()) == program::Failed)
        return tcl::error(c.interp, std::string(msg::kExecError) + name);
    Tcl_ResetResult(c.interp);
    return TCL_OK;
}

// Display entries are refused when the command record has no display.
enum Needs { Anything, Display };

struct Entry {
    const char *name;
    int minLength;
    int (*handler)(Call &);  // null: a program of the program table
    Needs needs = Anything;
};

// Matched by first letter and the letter's minimum length, then by prefix in
// this order.
const Entry kTable[] = {
    {"cache", 4, cmdCache},     {"calc", 4, nullptr},        {"cget", 4, cmdCget},
    {"classify", 4, nullptr},   {"clipboard", 4, cmdClipboard, Display}, {"create", 4, cmdCreate},
    {"configure", 4, cmdConfigure}, {"copy", 4, nullptr},    {"crop", 4, nullptr},
    {"close", 4, cmdClose},     {"canvas", 4, cmdCanvas, Display}, {"data", 3, nullptr},
    {"dist", 3, nullptr},       {"draw", 3, cmdDraw},        {"egv", 3, nullptr},
    {"gfftrans", 3, nullptr},   {"gconv", 3, nullptr},       {"geocalc", 3, nullptr},
    {"georef", 3, nullptr},     {"gisoc", 3, nullptr},       {"getIndices", 3, cmdGetIndices},
    {"gsfzoom", 3, nullptr},    {"gslope", 3, nullptr},      {"gstat", 3, nullptr},
    {"gtop", 3, nullptr},       {"gdem", 3, nullptr},        {"hist", 2, cmdHist},
    {"flush", 2, cmdFlush},     {"imgids", 4, cmdImgids},    {"imgtypes", 4, cmdImgtypes},
    {"isopened", 4, cmdIsopened}, {"isvalid", 4, cmdIsvalid}, {"list", 3, cmdList},
    {"lock", 3, cmdLock},       {"mapids", 4, cmdMapids},    {"open", 3, cmdOpen},
    {"pcalc", 4, nullptr},      {"ptable", 4, nullptr},      {"pixelids", 4, cmdPixelids},
    {"bind", 2, cmdBind},       {"resident", 2, cmdResident}, {"rform", 2, nullptr},
    {"rotate", 2, nullptr},     {"resample", 2, nullptr},    {"save", 2, cmdSave},
    {"smetric", 2, nullptr},    {"section", 2, nullptr},     {"setIndices", 2, cmdSetIndices},
    {"statinfo", 2, nullptr},   {"trans", 1, nullptr},       {"unlock", 2, cmdUnlock},
    {"update", 2, cmdUpdate},   {"version", 1, cmdVersion},  {"volume", 1, cmdVolume},
    {"window", 1, cmdWindow, Display},
};

int rimageCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return tcl::guard(interp, [&] {
        if (objc < 2)
            return tcl::error(interp, msg::kRimageCommands);
        // Prefix matching follows the table's order and minimum lengths.
        const Entry *e = findSubcommand(kTable, tcl::word(objv[1]));
        if (!e)
            return tcl::error(interp, msg::kUnknownCommand);
        // The record is the one given to Tcl_CreateObjCommand by registerRimage.
        Call c{interp, static_cast<CommandRecord *>(data), objc, objv};
        // The display check comes before any handler or program runs.
        if (e->needs == Display && !c.record->display)
            return frame::needsDisplayError(interp, c.command() + " " + e->name);
        if (e->handler)
            return e->handler(c);
        // A null handler means the entry name is looked up in the program table; if that fails,
        // the same unknown-command error is given.
        const program::Program *p = program::findProgram(e->name);
        return p ? run(c, *p) : tcl::error(interp, msg::kUnknownCommand);
    });
}

void rimageDeleted(ClientData data)
{
    // Frees the record whose ownership registerRimage released to Tcl.
    delete static_cast<CommandRecord *>(data);
}

std::string listText(const std::vector<std::string> &names)
{
    // Single spaces between names, none trailing; an empty list gives an empty string.
    std::string out;
    for (const std::string &n : names) {
        if (!out.empty())
            out += ' ';
        out += n;
    }
    return out;
}

// A registered image for subcommands whose usage is a normal result.
int withImage(Call &c, std::string_view usageText, int (*body)(Call &, RAMIMG *))
{
    // A missing argument returns the usage as a normal result, not as an error.
    if (c.nargs() < 1)
        return c.usage(usageText, true);
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kCantFound + c.str(0));
    return body(c, img);
}

}  // namespace

int cmdClose(Call &c)
{
    if (c.nargs() != 1)
        return c.usage(" TAG|FILE");
    RAMIMG *img = findImage(c.word(0));
    if (!img)
        return tcl::error(c.interp, msg::kNotFoundRamimg + c.str(0));
    // resident counts opens, so a close beyond them is refused.
    if (img->resident < 1)
        return tcl::error(c.interp, msg::kUnmatchedClose);
    img->resident--;
    img->users++;
    // The new count is set as the result before the close, so no field of img is read after
    // quib_closeRAMImage.
    tcl::setResult(c.interp, std::to_string(img->resident));
    quib_closeRAMImage(img, nullptr);
    return TCL_OK;
}

int cmdCreate(Call &c)
{
    int first = 0;
    int overwrite = 0;
    // A first word not starting with '-' is read as the overwrite boolean, as in "create 1 -file
    // name".
    if (c.nargs() > 0 && c.word(0)[0] != '-') {
        if (Tcl_GetBooleanFromObj(c.interp, c.arg(0), &overwrite) != TCL_OK)
            return TCL_ERROR;
        first = 1;
    }
    std::vector<const char *> argv = tcl::argvOf(c.nargs() - first, c.objv + 2 + first);
    // Options are written into the command record's own description, so they remain the defaults
    // for later calls.
    if (c.nargs() - first > 0 &&
        configureDef(c.interp, c.record->def, c.nargs() - first, argv.data()) != TCL_OK)
        return TCL_ERROR;
    IMAGEDEF d = c.record->def;
    d.bits = ramimg::bitsOfPixel(d.pixel);
    int status = 0;
    if (ramimg::isMemoryImgid(d.imgid)) {
        // A memory image is found by its tag, which is the description's file name.
        RAMIMG *existing = ramimg::findByTag(d.file);
        if (existing && !overwrite)
            return tcl::error(c.interp, msg::kImageExists);
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        if (!img) {
            addStatusInfo(c.interp, status);
            // Failure is a normal result of "0", with the status message in the error information.
            return tcl::setResult(c.interp, "0");
        }
        // Replacing an existing memory image tells its clients of the new layout and display.
        if (existing)
            quib_updateClient(img, -1, 1);
        return tcl::setResult(c.interp, "1");
    }
    // A file image's existence is checked on the absolute path, unless overwrite was given.
    std::string path = absolutePath(d.file);
    if (!overwrite && ramimg::fileExists(path))
        return tcl::error(c.interp, msg::kFileExists);
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    if (!img) {
        addStatusInfo(c.interp, status);
        return tcl::setResult(c.interp, "0");
    }
    // A file image is closed right after creation, while a memory image is left open.
    quib_closeRAMImage(img, nullptr);
    return tcl::setResult(c.interp, "1");
}

int cmdConfigure(Call &c)
{
    if (c.nargs() >= 1 && c.word(0)[0] != '-') {
        // The tag is tried first here, and only then findImage with its name-first order.
        RAMIMG *img = ramimg::findByTag(c.str(0).c_str());
        if (!img)
            img = findImage(c.word(0));
        if (!img)
            return tcl::error(c.interp, msg::kNotFoundTagged + c.str(0));
        return configureImage(c, img);
    }
    // With no image word the options read or write the command's default description.
    std::vector<const char *> argv = tcl::argvOf(c.nargs(), c.objv + 2);
    return configureDef(c.interp, c.record->def, c.nargs(), argv.data());
}

int cmdCget(Call &c)
{
    Tk_Window main = Tk_MainWindow(c.interp);
    if (!main)
        return TCL_ERROR;
    // One word is an option of the default description.
    if (c.nargs() == 1)
        return Tk_ConfigureValue(c.interp, main, ramimg::imagedefConfigSpecs, recordBytes(c.record->def),
                                 c.str(0).c_str(), 0);
    if (c.nargs() != 2)
        return c.usage(" [TAG] option");
    int status = 0;
    // Two words name an image through program::openImage, whose status feeds the error information
    // on failure.
    program::ImageHandle img = program::openImage(c.str(0).c_str(), &status);
    if (!img) {
        addStatusInfo(c.interp, status);
        return tcl::error(c.interp, msg::kNotFoundTagged + c.str(0));
    }
    return Tk_ConfigureValue(c.interp, main, ramimg::imagedefConfigSpecs, recordBytes(img->def), c.str(1).c_str(), 0);
}

int cmdList(Call &c)
{
    if (c.nargs() > 1)
        return c.usage(" [pair|name|tag|all]");
    // Mode defaults to pair; each entry ends with a space, as in "{tag file} " or, for all, "{tag
    // file 1 0 2} " (resident, users, clients).
    std::string mode = c.nargs() ? c.str(0) : "pair";
    if (mode != "pair" && mode != "name" && mode != "tag" && mode != "all")
        return c.usage(" [pair|name|tag|all]");
    std::string out;
    for (RAMIMG *img = ramimg::firstImage(); img; img = img->next) {
        int clients = 0;
        // Clients are counted for every image, though only the all mode prints them.
        for (RamImgClient *cl = img->clients; cl; cl = cl->next)
            clients++;
        if (mode == "pair")
            out += format("{%s %s} ", img->tag, img->def.file);
        else if (mode == "name")
            out += format("%s ", img->def.file);
        else if (mode == "tag")
            out += format("%s ", img->tag);
        else
            out += format("{%s %s %d %d %d} ", img->tag, img->def.file, img->resident, img->users, clients);
    }
    return tcl::setResult(c.interp, out);
}

int cmdIsopened(Call &c)
{
    if (c.nargs() != 1)
        return c.usage(" imgid");
    // Only registered images count; no file is opened.
    return tcl::setResult(c.interp, findImage(c.word(0)) ? "1" : "0");
}

int cmdIsvalid(Call &c)
{
    if (c.nargs() != 1)
        return c.usage(" imgid");
    // An empty word is "0" without any lookup.
    if (c.word(0).empty())
        return tcl::setResult(c.interp, "0");
    if (findImage(c.word(0)))
        return tcl::setResult(c.interp, "1");
    int status = 0;
    // An unregistered word is tried as a file, opened only for the test and closed again at once.
    RAMIMG *img = quib_openRAMImage(nullptr, c.str(0).c_str(), nullptr, nullptr, &status);
    if (!img) {
        addStatusInfo(c.interp, status);
        return tcl::setResult(c.interp, "0");
    }
    quib_closeRAMImage(img, nullptr);
    return tcl::setResult(c.interp, "1");
}

int cmdImgids(Call &c)
{
    // Each name list is joined by listText into one space-separated result.
    return tcl::setResult(c.interp, listText(ramimg::imgidNames()));
}

int cmdPixelids(Call &c)
{
    return tcl::setResult(c.interp, listText(ramimg::pixelNames()));
}

int cmdMapids(Call &c)
{
    return tcl::setResult(c.interp, listText(ramimg::mapidNames()));
}

int cmdImgtypes(Call &c)
{
    return tcl::setResult(c.interp, listText(ramimg::imgtypeNames()));
}

int cmdLock(Call &c)
{
    return withImage(c, " imgID", [](Call &c, RAMIMG *img) {
        // The system attribute makes configure refuse changes to this image.
        quib_attrRAMImage(img, RAMIMG_ATTR_SYSTEM);
        return TCL_OK;
    });
}

int cmdUnlock(Call &c)
{
    return withImage(c, " imgID", [](Call &c, RAMIMG *img) {
        // Passes 0 as the image's attribute.
        quib_attrRAMImage(img, 0);
        return TCL_OK;
    });
}

int cmdResident(Call &c)
{
    return withImage(c, " imgID", [](Call &c, RAMIMG *img) {
        // "1" when the image has no open file descriptor; the resident counter itself is not read.
        return tcl::setResult(c.interp, img->fd < 0 ? "1" : "0");
    });
}

int cmdFlush(Call &c)
{
    return withImage(c, " imgID", [](Call &c, RAMIMG *img) {
        ramimg::flush(img);
        return TCL_OK;
    });
}

int cmdUpdate(Call &c)
{
    return withImage(c, " imgID [DISPLAY|CONFIG|ALL|DATA] (def: DISPLAY)", [](Call &c, RAMIMG *img) {
        // Case-sensitive; flags 2 tell display, 1 configuration and 3 both, and DATA also drops
        // the cache before the display notice.
        std::string what = c.nargs() > 1 ? c.str(1) : "DISPLAY";
        int flags;
        if (what == "DISPLAY") {
            flags = 2;
        } else if (what == "DATA") {
            ramimg::dropCache(img);
            flags = 2;
        } else if (what == "CONFIG") {
            flags = 1;
        } else if (what == "ALL") {
            flags = 3;
        } else {
            return tcl::error(c.interp, msg::kInvalidOption + what);
        }
        quib_updateClient(img, -1, flags);
        return TCL_OK;
    });
}

int cmdVersion(Call &c)
{
    // QUIB_VERSION is joined by string-literal concatenation, so it has to be a string literal.
    return tcl::setResult(c.interp, "rimage " QUIB_VERSION);
}

}  // namespace quib::rimage

namespace quib {

int registerRimage(Tcl_Interp *interp)
{
    auto record = std::make_unique<rimage::CommandRecord>();
    // Defaults first, then the option database may override them through Tk.
    record->def = ramimg::defaultImageDef();
    record->display = frame::hasDisplay(interp);
    Tk_Window main = Tk_MainWindow(interp);
    // Without a main window the configure step is skipped and the defaults stand.
    if (main && Tk_ConfigureWidget(interp, main, ramimg::imagedefConfigSpecs, 0, nullptr,
                                   reinterpret_cast<char *>(&record->def), 0) != TCL_OK)
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    // Tcl owns the record from here; rimageDeleted frees it, and on the failure return above the
    // unique_ptr frees it.
    Tcl_CreateObjCommand(interp, "rimage", rimage::rimageCmd, record.release(), rimage::rimageDeleted);
    return TCL_OK;
}

}  // namespace quib
