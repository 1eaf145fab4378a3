// The data-object commands: GLdouble ... GLchar, gldel, glinfo, glitems,
// glload, gllist, glphoto, glset, glsize, glv and glscanfb.
#include <GL/gl.h>
#include <tk.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "gl/dataobj.h"
#include "gl/glcall.h"
#include "gl/messages.h"
#include "gl/pixels.h"
#include "gl/target.h"

namespace quib::gl::handlers {

namespace {

// Counts the words after the command name (objc - 1) and fails with the syntax message outside
// low..high. For example, "glinfo x" has objc 2, so one word, which passes a 1..1 check.
bool wordCount(Invocation &inv, int low, int high)
{
    if (inv.objc - 1 < low || inv.objc - 1 > high)
        return inv.fail(msg::kSyntax), false;
    return true;
}

// Values of a list word: numbers only.
bool listValues(Invocation &inv, Tcl_Obj *word, std::vector<double> &out)
{
    // Invocation::values also accepts a name from the command's enumerant table and stores that
    // enumerant's value, so a list may mix numbers and enumerant names.
    return inv.values(word, out);
}

std::string name(Tcl_Obj *word)
{
    return Tcl_GetString(word);
}

}  // namespace

// The first word names the object, optionally with a range, and an optional second word gives its
// initial values or text.
int glTypeCreate(Invocation &inv)
{
    if (!wordCount(inv, 1, 2))
        return TCL_ERROR;
    // One handler serves each typed command, so the item type comes from the name the command was
    // invoked under.
    const int type = typeOfName(inv.command.name);
    Reference ref;
    if (!parseReference(tcl::word(inv.objv[1]), ref))
        return inv.fail(msg::kSyntax);
    ObjectTable &table = inv.target.objects;
    if (type == kChar) {
        if (ref.ranged)
            return inv.fail(msg::kSyntax);
        // A text object takes the second word whole; with no second word it is made from an empty
        // view.
        table.put(ref.name, makeText(inv.objc == 3 ? tcl::word(inv.objv[2]) : std::string_view()));
        return TCL_OK;
    }
    std::vector<double> values;
    // The values are parsed before the table is touched, so a bad list leaves any existing object
    // unchanged.
    if (inv.objc == 3 && !listValues(inv, inv.objv[2], values))
        return TCL_ERROR;
    // Without a range the new object has exactly as many items as the list gives. For example,
    // three values make three items, and no list makes an object of zero items.
    if (!ref.ranged) {
        DataObject obj = makeNumeric(type, values.size());
        if (!values.empty())
            storeValues(obj, 0, values.size(), values);
        table.put(ref.name, std::move(obj));
        return TCL_OK;
    }
    // A range: within an existing object (its items kept, converted), or
    // the size of a new one.
    DataObject obj;
    if (DataObject *old = table.find(ref.name)) {
        // A range must end inside the existing object; the failure comes before the old object is
        // replaced.
        if (ref.last >= old->count)
            return inv.fail(format(msg::kBeyond, name(inv.objv[1]).c_str()));
        obj = makeNumeric(type, old->count);
        // Only a numeric old object has its items carried over, converted through value(). A text
        // object gives way to a numeric one of the same count without its contents.
        if (isNumeric(old->type)) {
            std::vector<double> kept(old->count);
            for (std::size_t i = 0; i < old->count; i++)
                kept[i] = old->value(i);
            storeValues(obj, 0, kept.size(), kept);
        }
    } else {
        // A new object gets ref.last + 1 items, capped so that it stays under 2^31 bytes. For an
        // 8-byte type, ref.last must be below 268435456.
        if (ref.last >= (std::size_t(1) << 31) / std::size_t(typeSize(type)))
            return inv.fail(format(msg::kTooLarge, (long long)ref.last + 1));
        obj = makeNumeric(type, ref.last + 1);
    }
    // Only the items first..last receive the list; storeValues gets that span's length as its
    // count.
    if (!values.empty())
        storeValues(obj, ref.first, ref.last - ref.first + 1, values);
    // put replaces any object already under the name, so the converted copy takes the old one's
    // place.
    table.put(ref.name, std::move(obj));
    return TCL_OK;
}

int glDel(Invocation &inv)
{
    if (!wordCount(inv, 1, 1))
        return TCL_ERROR;
    // erase answers false when no object has the name, and that becomes the no-object error.
    if (!inv.target.objects.erase(tcl::word(inv.objv[1])))
        return inv.fail(format(msg::kNoObject, name(inv.objv[1]).c_str()));
    return TCL_OK;
}

int glInfo(Invocation &inv)
{
    if (!wordCount(inv, 1, 1))
        return TCL_ERROR;
    DataObject *obj = inv.object(inv.objv[1]);
    if (!obj)
        return TCL_ERROR;
    // The result is the kInfo text built from the item count, the bytes per item and the type's
    // name.
    return tcl::setResult(inv.interp, format(msg::kInfo, int(obj->count), obj->itemSize(),
                                             std::string(typeName(obj->type)).c_str()));
}

int glItems(Invocation &inv)
{
    if (!wordCount(inv, 1, 1))
        return TCL_ERROR;
    DataObject *obj = inv.object(inv.objv[1]);
    if (!obj)
        return TCL_ERROR;
    return tcl::setResult(inv.interp, format("%d", int(obj->count)));
}

// Words: an unranged object name, a file, an enumerant whose value pixelItemType maps to an item
// type, and an optional non-negative number of bytes to skip at the start of the file.
int glLoad(Invocation &inv)
{
    if (!wordCount(inv, 3, 4))
        return TCL_ERROR;
    Reference ref;
    if (!parseReference(tcl::word(inv.objv[1]), ref) || ref.ranged)
        return inv.fail(msg::kSyntax);
    const Enumerant *e = inv.enumerant(inv.objv[3]);
    if (!e)
        return TCL_ERROR;
    long long skip = 0;
    if (inv.objc == 5) {
        if (!inv.integer(inv.objv[4], skip))
            return TCL_ERROR;
        if (skip < 0)
            return inv.fail(msg::kSyntax);
    }
    std::string file;
    // The file word goes through tcl::translateName before opening; a failure there has already
    // set the interpreter's error.
    if (!tcl::translateName(inv.interp, tcl::word(inv.objv[2]), file))
        return TCL_ERROR;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return inv.fail(format(msg::kNoFile, file.c_str()));
    // Seeking to the end and reading the position gives the file's size in bytes.
    in.seekg(0, std::ios::end);
    const long long size = (long long)in.tellg();
    const int type = pixelItemType(e->value);
    // A skip at or past the end leaves zero bytes, which makes an empty object rather than an
    // error.
    const long long bytes = size > skip ? size - skip : 0;
    if (bytes > (1LL << 31))
        return inv.fail(format(msg::kTooLarge, bytes / typeSize(type)));
    // Trailing bytes short of a whole item are dropped. For example, 10 bytes of 4-byte items give
    // 2 items, and the last 2 bytes are not read.
    const std::size_t count = std::size_t(bytes / typeSize(type));
    DataObject obj = makeNumeric(type, count);
    // The read must start back at the skip offset, because the size probe left the stream at the
    // end.
    in.seekg(skip);
    // With zero items nothing is read. A short read fails before put, so the table keeps any old
    // object under the name.
    if (count && !in.read(reinterpret_cast<char *>(obj.data()), std::streamsize(count * std::size_t(typeSize(type)))))
        return inv.fail(format(msg::kNoFile, file.c_str()));
    inv.target.objects.put(ref.name, std::move(obj));
    return TCL_OK;
}

int glList(Invocation &inv)
{
    if (!wordCount(inv, 0, 0))
        return TCL_ERROR;
    return tcl::listResult(inv.interp, inv.target.objects.names());
}

// Copies a Tk photo into an unsigned-byte object laid out as GL_RGB rows, padded to the current
// unpack alignment and stored bottom row first.
int glPhoto(Invocation &inv)
{
    if (!wordCount(inv, 2, 2))
        return TCL_ERROR;
    Reference ref;
    if (!parseReference(tcl::word(inv.objv[1]), ref) || ref.ranged)
        return inv.fail(msg::kSyntax);
    Tk_PhotoHandle photo = Tk_FindPhoto(inv.interp, Tcl_GetString(inv.objv[2]));
    if (!photo)
        return inv.fail(msg::kPhotoNotFound);
    Tk_PhotoImageBlock block;
    if (!Tk_PhotoGetImage(photo, &block) || !block.pixelPtr || block.width < 0 || block.height < 0)
        return inv.fail(msg::kPhotoGet);
    GLint alignment = 4;
    // Only the alignment is taken from GL state; the other PixelStore fields keep their defaults
    // for the size computation.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    PixelStore store;
    store.alignment = alignment;
    const long long bytes = imageSize(store, block.width, block.height, GL_RGB, GL_UNSIGNED_BYTE).padded;
    // Each row's stride is the padded total divided by the height. If imageSize gives 32 padded
    // bytes for height 2, row y starts at y * 16. A zero height gives stride 0 and no rows are
    // copied.
    const std::size_t rowBytes = block.height ? std::size_t(bytes / block.height) : 0;
    DataObject obj;
    try {
        // An allocation failure becomes the photo-allocation error instead of escaping the
        // command.
        obj = makeNumeric(kUByte, std::size_t(bytes));
    } catch (const std::bad_alloc &) {
        return inv.fail(msg::kPhotoAlloc);
    }
    // Bottom row first, as the library reads images.
    for (int y = 0; y < block.height; y++) {
        // Tk rows run top first and are pitch bytes apart, so output row y reads source row height
        // - 1 - y.
        const unsigned char *src = block.pixelPtr + std::size_t(block.height - 1 - y) * std::size_t(block.pitch);
        std::byte *dst = obj.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < block.width; x++)
            for (int c = 0; c < 3; c++)
                dst[x * 3 + c] = std::byte(src[std::size_t(x) * std::size_t(block.pixelSize) + std::size_t(block.offset[c])]);
    }
    inv.target.objects.put(ref.name, std::move(obj));
    return TCL_OK;
}

// Overwrites part or all of an existing object; it never creates one.
int glSet(Invocation &inv)
{
    if (!wordCount(inv, 2, 2))
        return TCL_ERROR;
    Reference ref;
    if (!parseReference(tcl::word(inv.objv[1]), ref))
        return inv.fail(msg::kSyntax);
    DataObject *obj = inv.target.objects.find(ref.name);
    if (!obj)
        return inv.fail(format(msg::kNoObject, std::string(ref.name).c_str()));
    if (obj->type == kChar) {
        *obj = makeText(tcl::word(inv.objv[2]));
        return TCL_OK;
    }
    if (!isNumeric(obj->type))
        return inv.fail(format(msg::kNotNumbers, name(inv.objv[1]).c_str()));
    std::size_t first, count;
    // writeRange resolves the reference to a first item and a count inside the object, and fails
    // when the range reaches past it.
    if (!writeRange(*obj, ref, first, count))
        return inv.fail(format(msg::kBeyond, name(inv.objv[1]).c_str()));
    std::vector<double> values;
    if (!listValues(inv, inv.objv[2], values))
        return TCL_ERROR;
    // An empty list is refused, so at least one value reaches storeValues.
    if (values.empty())
        return inv.fail(msg::kSyntax);
    storeValues(*obj, first, count, values);
    return TCL_OK;
}

// The word is either a type name, giving the bytes of one item, or an object reference, giving the
// bytes of its referenced items.
int glSize(Invocation &inv)
{
    if (!wordCount(inv, 1, 1))
        return TCL_ERROR;
    const int type = typeOfName(tcl::word(inv.objv[1]));
    // typeOfName gives a negative value for a word that is not a type name, and then the word is
    // tried as an object.
    if (type >= 0)
        return tcl::setResult(inv.interp, format("%d", typeSize(type)));
    std::size_t first = 0, count = 0;
    DataObject *obj = inv.object(inv.objv[1], &first, &count);
    if (!obj)
        return TCL_ERROR;
    // Bytes are the referenced item count times the item size. For example, 3 items of a 4-byte
    // type give 12.
    return tcl::setResult(inv.interp, format("%lld", (long long)count * obj->itemSize()));
}

int glV(Invocation &inv)
{
    if (!wordCount(inv, 1, 1))
        return TCL_ERROR;
    std::size_t first = 0, count = 0;
    DataObject *obj = inv.object(inv.objv[1], &first, &count);
    if (!obj)
        return TCL_ERROR;
    // A text object returns its whole text; any range in the reference is not applied.
    if (obj->type == kChar)
        return tcl::setResult(inv.interp, obj->text());
    if (!isNumeric(obj->type))
        return inv.fail(format(msg::kNotNumbers, name(inv.objv[1]).c_str()));
    std::vector<std::string> items;
    items.reserve(count);
    // Each item in the range is formatted by the object itself and becomes one list element.
    for (std::size_t i = 0; i < count; i++)
        items.push_back(obj->formatItem(first + i));
    return tcl::listResult(inv.interp, items);
}

// Walks the first count floats of a feedback-buffer object and returns one entry per record,
// naming its token and the index where the record starts.
int glScanFb(Invocation &inv)
{
    if (!wordCount(inv, 2, 2))
        return TCL_ERROR;
    long long count = 0;
    if (!inv.integer(inv.objv[1], count))
        return TCL_ERROR;
    Reference ref;
    DataObject *obj = parseReference(tcl::word(inv.objv[2]), ref) ? inv.target.objects.find(ref.name) : nullptr;
    // A name that does not parse, a missing or non-float object, or a count outside 0..items all
    // give the same parse-buffer error.
    if (!obj || obj->type != kFloat || count < 0 || std::size_t(count) > obj->count)
        return inv.fail(msg::kParseBuffer);
    GLint type = GL_3D, rgba = 1;
    glGetIntegerv(GL_FEEDBACK_BUFFER_TYPE, &type);
    glGetIntegerv(GL_RGBA_MODE, &rgba);
    // The values per colour depend on the current mode: 4 in RGBA mode and 1 in colour-index mode.
    const long long colour = rgba ? 4 : 1;
    long long vertex = 2;
    switch (type) {
    case GL_2D: vertex = 2; break;
    case GL_3D: vertex = 3; break;
    case GL_3D_COLOR: vertex = 3 + colour; break;
    // For example, GL_3D_COLOR_TEXTURE in RGBA mode gives 3 + 4 + 4 = 11 values per vertex.
    case GL_3D_COLOR_TEXTURE: vertex = 3 + colour + 4; break;
    default: vertex = 4 + colour + 4; break;  // GL_4D_COLOR_TEXTURE
    }
    std::vector<std::string> found;
    long long k = 0;
    while (k < count) {
        const long long token = (long long)obj->value(std::size_t(k));
        const char *what = nullptr;
        // The default length is the token plus one vertex, which serves the point, bitmap and
        // pixel tokens.
        long long length = 1 + vertex;
        switch (token) {
        case GL_POINT_TOKEN: what = "POINT %d"; break;
        case GL_LINE_TOKEN: what = "LINE %d"; length = 1 + 2 * vertex; break;
        case GL_LINE_RESET_TOKEN: what = "LINE_RESET %d"; length = 1 + 2 * vertex; break;
        case GL_BITMAP_TOKEN: what = "BITMAP %d"; break;
        case GL_DRAW_PIXEL_TOKEN: what = "DRAW_PIXEL %d"; break;
        case GL_COPY_PIXEL_TOKEN: what = "COPY_PIXEL %d"; break;
        // A pass-through record is the token plus its single value.
        case GL_PASS_THROUGH_TOKEN: what = "PASS_THROUGH %d"; length = 2; break;
        case GL_POLYGON_TOKEN: {
            what = "POLYGON %d";
            // A polygon's vertex count is in the next float, so it must lie inside count.
            if (k + 1 >= count)
                return inv.fail(msg::kParseBuffer);
            const double n = obj->value(std::size_t(k + 1));
            // The negated test also rejects NaN, and it bounds n before the cast, so n * vertex
            // cannot grow without limit.
            if (!(n >= 0 && n <= double(count)))
                return inv.fail(msg::kParseBuffer);
            // For example, 3 vertices of 3 values give 2 + 9 = 11 floats.
            length = 2 + (long long)n * vertex;
            break;
        }
        default:
            // Any float that is not a known token fails the whole scan; no partial list is
            // returned.
            return inv.fail(msg::kParseBuffer);
        }
        // A record running past count fails the scan instead of being cut short.
        if (k + length > count)
            return inv.fail(msg::kParseBuffer);
        // The entry records the record's starting index k, not its length.
        found.push_back(format(what, int(k)));
        k += length;
    }
    return tcl::listResult(inv.interp, found);
}

}  // namespace quib::gl::handlers
