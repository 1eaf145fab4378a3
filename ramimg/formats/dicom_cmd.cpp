// The dicom command: the dictionary of element names (add, get, index,
// count) and the elements of a DICOM image (data).
#include <fcntl.h>

#include <cstdlib>
#include <string>

#include "frame/registry.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/dicom.h"
#include "ramimg/messages.h"
#include "ramimg/image.h"

namespace quib {

namespace {

using namespace ramimg;
namespace msg = ramimg::msg;

constexpr char kCommand[] = "dicom";

// Arguments of one subcommand call: objv[0] is the command word, objv[1] the subcommand, and its
// own arguments start at index 2.
struct Call {
    Tcl_Interp *interp;
    int objc;
    Tcl_Obj *const *objv;
};

// A group or element number: hexadecimal, with or without "0x".
bool hexWord(std::string_view word, unsigned &out)
{
    std::string s(word);
    // strtoul would skip a leading blank and accept a sign (negating "-1" into a huge value), so
    // these are refused before it sees them. Base 16 still accepts a "0x" prefix, so "0x0010" and
    // "0010" both give 16.
    if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ')
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, 16);
    // Refused when digits are followed by other characters, when there are no digits at all (end
    // stays at the start), or when the value exceeds 16 bits; for example "10000" fails.
    if (*end != '\0' || end == s.c_str() || v > 0xffff)
        return false;
    out = unsigned(v);
    return true;
}

int addCmd(Call &c)
{
    if (c.objc < 3)
        return tcl::error(c.interp, usage(kCommand, "add", " {group element vr vm1 vm2 name} ..."));
    // Each argument is one six-word entry. Parsing passes a null interpreter so the error is
    // always the entry message naming the whole argument. Entries before a bad one stay added.
    for (int i = 2; i < c.objc; i++) {
        int n = 0;
        Tcl_Obj **parts = nullptr;
        unsigned group, element;
        int vm1, vm2;
        std::string_view vr;
        if (Tcl_ListObjGetElements(nullptr, c.objv[i], &n, &parts) != TCL_OK || n != 6 ||
            !hexWord(tcl::word(parts[0]), group) || !hexWord(tcl::word(parts[1]), element) ||
            (vr = tcl::word(parts[2])).size() != 2 || !tcl::getInt(nullptr, parts[3], vm1) ||
            !tcl::getInt(nullptr, parts[4], vm2))
            return tcl::error(c.interp, std::string(msg::kDicomEntry) + std::string(tcl::word(c.objv[i])));
        // A failed add means memory ran out; it is thrown rather than returned, so it leaves
        // through the guard in dicomCmd.
        if (!dicom::addEntry(group, element, std::string(vr), vm1, vm2, std::string(tcl::word(parts[5]))))
            throw std::bad_alloc();
    }
    return tcl::setResult(c.interp, "");
}

int getCmd(Call &c)
{
    unsigned group, element;
    if (c.objc != 4)
        return tcl::error(c.interp, usage(kCommand, "get", " group element"));
    if (!hexWord(tcl::word(c.objv[2]), group) || !hexWord(tcl::word(c.objv[3]), element))
        return tcl::error(c.interp, msg::kSyntax);
    const dicom::DictEntry *e = dicom::lookup(dicom::tagOf(group, element));
    // An unknown tag gives an empty result, not an error.
    return tcl::setResult(c.interp, e ? dicom::entryText(*e) : std::string());
}

int indexCmd(Call &c)
{
    if (c.objc > 4)
        return tcl::error(c.interp, usage(kCommand, "index", " ?from? ?to?"));
    Tcl_HashTable *t = dicom::dictionary();
    const int count = countHashEntries(t);
    // The range is inclusive and defaults to the whole dictionary. Bounds are clamped below, so
    // with 10 entries "index 8 20" yields entries 8 and 9. A "from" past "to" yields an empty
    // list.
    int from = 0, to = count - 1;
    if ((c.objc > 2 && !tcl::getInt(c.interp, c.objv[2], from)) ||
        (c.objc > 3 && !tcl::getInt(c.interp, c.objv[3], to)))
        return TCL_ERROR;
    from = std::max(from, 0);
    to = std::min(to, count - 1);
    // The keys come back sorted as integers, so positions follow tag order. Each key holds the tag
    // itself, which is cast back to 32 bits for the lookup.
    void **keys = getHashKeys(t, compareIntHashKeys);
    if (!keys)
        throw std::bad_alloc();
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i = from; i <= to; i++) {
        const dicom::DictEntry *e = dicom::lookup(std::uint32_t(reinterpret_cast<std::uintptr_t>(keys[i])));
        if (e) {
            std::string text = dicom::entryText(*e);
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text.data(), int(text.size())));
        }
    }
    // The key array is a gmem block owned by this call.
    gmemFree(keys);
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

int countCmd(Call &c)
{
    if (c.objc != 2)
        return tcl::error(c.interp, usage(kCommand, "count", ""));
    return tcl::setResult(c.interp, std::to_string(countHashEntries(dicom::dictionary())));
}

// One element as the list {group element vr length name value}. The length is -1 for kUndefined
// and is capped at the largest int. The name is empty when the dictionary has no entry for the
// tag.
Tcl_Obj *elementEntry(const dicom::Element &e, bool big)
{
    const dicom::DictEntry *d = dicom::lookup(dicom::tagOf(e.group, e.element));
    std::string value = dicom::valueText(e, big);
    Tcl_Obj *parts[6] = {
        Tcl_NewStringObj(format("%04x", e.group).c_str(), -1),
        Tcl_NewStringObj(format("%04x", e.element).c_str(), -1),
        Tcl_NewStringObj(e.vr, -1),
        Tcl_NewIntObj(e.length == dicom::kUndefined ? -1 : int(std::min<std::uint32_t>(e.length, 0x7fffffff))),
        Tcl_NewStringObj(d ? d->name : "", -1),
        Tcl_NewStringObj(value.data(), int(value.size())),
    };
    return Tcl_NewListObj(6, parts);
}

int dataCmd(Call &c)
{
    // Five words means the image followed by a group and an element, which selects one value
    // instead of the full listing.
    if (c.objc != 3 && c.objc != 5)
        return tcl::error(c.interp, usage(kCommand, "data", " imgid ?option?"));
    unsigned group = 0, element = 0;
    if (c.objc == 5 && (!hexWord(tcl::word(c.objv[3]), group) || !hexWord(tcl::word(c.objv[4]), element)))
        return tcl::error(c.interp, msg::kSyntax);
    const std::string name(tcl::word(c.objv[2]));
    // A registered image, or a file read for this call only.
    dicom::Parsed parsed;
    bool big = false;
    Tcl_HashTable *elements = nullptr;
    // The name is tried as an image tag, then as an image name, and only then as a file path.
    RAMIMG *img = findByTag(name.c_str());
    if (!img)
        img = findByName(name.c_str());
    if (img) {
        elements = dicom::imageElements(img, &big);
        if (!elements)
            return tcl::error(c.interp, msg::kDicomNotImage + name);
    } else {
        Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return tcl::error(c.interp, std::string(msg::kCommandOpenError) + name);
        // A file that is not DICOM and a DICOM file that cannot be read both give the same error
        // here.
        if (dicom::parseFile(fd.get(), parsed) <= 0)
            return tcl::error(c.interp, msg::kDicomNotImage + name);
        elements = parsed.elements.get();
        big = parsed.bigEndian;
    }
    if (c.objc == 5) {
        const dicom::Element *e = dicom::findElement(elements, dicom::tagOf(group, element));
        // An absent tag gives an empty result.
        return tcl::setResult(c.interp, e ? dicom::valueText(*e, big) : std::string());
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    // The listing is in tag order, with repeated tags in file order.
    for (const dicom::Element *e : dicom::sortedElements(elements))
        Tcl_ListObjAppendElement(nullptr, list, elementEntry(*e, big));
    Tcl_SetObjResult(c.interp, list);
    return TCL_OK;
}

struct DicomEntry {
    const char *name;
    int minLength;
    int (*run)(Call &);
};

const DicomEntry kDicomTable[] = {
    {"add", 1, addCmd}, {"get", 1, getCmd}, {"index", 1, indexCmd}, {"count", 1, countCmd}, {"data", 1, dataCmd},
};

int dicomCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // Every subcommand runs inside the guard, including any std::bad_alloc thrown by add or index.
    return tcl::guard(interp, [&] {
        if (objc < 2)
            return tcl::error(interp, std::string("Usage: ") + tcl::word(objv[0]).data() + " option");
        const DicomEntry *e = findSubcommand(kDicomTable, tcl::word(objv[1]));
        if (!e)
            return tcl::error(interp, "Unknown command");
        Call call{interp, objc, objv};
        return e->run(call);
    });
}

}  // namespace

int registerDicom(Tcl_Interp *interp)
{
    // No client data or delete procedure is registered; the command keeps no state of its own.
    Tcl_CreateObjCommand(interp, "dicom", dicomCmd, nullptr, nullptr);
    return TCL_OK;
}

}  // namespace quib
