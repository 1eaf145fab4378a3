// rimage open: files by their header, files described by the command
// record, Tk photos, encoded bytes, and memory images from options or
// templates.
#include <tk.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/base64.h"
#include "frame/text.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "ramimg/options.h"
#include "rimage/messages.h"
#include "rimage/program.h"
#include "rimage/rimage.h"
#include "vector/terra.h"

namespace quib::rimage {

namespace {

// An opened image counts as resident rather than as a user.
int residentResult(Call &c, RAMIMG *img)
{
    // Moves one count from users to resident. Callers that reuse a found image raise users first,
    // so the net change is one more resident use.
    img->users--;
    img->resident++;
    return tcl::setResult(c.interp, img->tag);
}

// Grey levels for a palette made from scratch: entry i of n is
// round(i / (n - 1) x 255).
void greyPalette(IMAGEDEF &d)
{
    // With n = 4 the entries are 0, 85, 170 and 255; with n = 1 the single entry is 0. Entries
    // past 256 are never written.
    int n = d.nindices;
    for (int i = 0; i < n && i < 256; i++) {
        auto g = static_cast<unsigned char>(n > 1 ? std::lround(double(i) / (n - 1) * 255.0) : 0);
        d.palette[i][0] = d.palette[i][1] = d.palette[i][2] = g;
    }
}

// Display formats fix their bands, sample types and palette sizes.
void displayLayout(IMAGEDEF &d)
{
    // These three formats set palette sizes of 256, 4 and 2; any other imgid keeps its nindices.
    switch (d.imgid) {
    case IMG_MRGB8: d.nindices = 256; break;
    case IMG_MRGB4: d.nindices = 4; break;
    case IMG_MRGB1: d.nindices = 2; break;
    default: break;
    }
}

// Handles open with a single word: an existing tag, "@tag" for the file in the command record, a
// file name, or a Tk photo name, tried in that order.
int openOneWord(Call &c, const std::string &word)
{
    // An image already open under the word gains another resident use.
    if (RAMIMG *found = findImage(word)) {
        found->users++;
        return residentResult(c, found);
    }
    const IMAGEDEF &rec = c.record->def;
    int status = 0;
    // "@tag" opens the record's file under tag with the record's description, taking bits again
    // from its pixel type.
    if (word[0] == '@') {
        IMAGEDEF d = rec;
        d.bits = ramimg::bitsOfPixel(d.pixel);
        std::string tag = word.substr(1);
        RAMIMG *img = quib_openRAMImage(tag.c_str(), rec.file, &d, nullptr, &status);
        if (!img) {
            addStatusInfo(c.interp, status);
            return tcl::error(c.interp, msg::kOpenError + word + " with file: " + rec.file + " of " +
                                            ramimg::imgidName(rec.imgid));
        }
        return residentResult(c, img);
    }
    // If the file open fails, a photo of that name is used instead, under the tag word plus
    // ".photo"; that photo image does not pass through residentResult.
    RAMIMG *img = quib_openRAMImage(nullptr, word.c_str(), nullptr, nullptr, &status);
    if (!img) {
        img = photoImage(c.interp, word, word + ".photo");
        if (!img) {
            addStatusInfo(c.interp, status);
            return tcl::error(c.interp, msg::kOpenError + word + " of " + ramimg::imgidName(rec.imgid));
        }
        // Clears the interpreter result before the tag becomes the result.
        Tcl_ResetResult(c.interp);
        return tcl::setResult(c.interp, img->tag);
    }
    return residentResult(c, img);
}

// Encoded bytes (JPEG, GIF) as a memory image under tag; null after
// setting the error unknown.
RAMIMG *encodedImage(Call &c, const std::string &tag, std::vector<std::uint8_t> bytes, const char *unknown)
{
    // On failure the error is set and null is returned, and callers then return TCL_ERROR.
    int status = 0;
    RAMIMG *img = ramimg::openEncoded(tag.c_str(), std::move(bytes), status);
    if (!img) {
        addStatusInfo(c.interp, status);
        tcl::error(c.interp, unknown);
    }
    return img;
}

int openBase64(Call &c, const std::string &tag)
{
    // Exactly three words are needed: the tag, base64 and the string, which is decoded and then
    // opened as encoded bytes.
    if (c.nargs() != 3)
        return tcl::error(c.interp, msg::kBase64Syntax);
    std::vector<std::uint8_t> bytes;
    if (!decodeBase64(c.word(2), bytes))
        return tcl::error(c.interp, msg::kBase64Unknown);
    RAMIMG *img = encodedImage(c, tag, std::move(bytes), msg::kBase64Unknown);
    if (!img)
        return TCL_ERROR;
    quib_updateClient(img, -1, 1);
    return residentResult(c, img);
}

// The tile of a tile id: one integer, the tile's index in the group, or two,
// its column and row; -1 when there is no such tile in the group.
int tileIndexOf(const terra::Group &group, std::string_view id)
{
    // A column/row tile id is tried first; otherwise a plain integer must lie within 0 to slots -
    // 1.
    int tx, ty;
    if (terra::parseTileId(id, tx, ty))
        return group.indexOf(tx, ty);
    int index;
    const std::string word(id);
    if (Tcl_GetInt(nullptr, word.c_str(), &index) != TCL_OK || index < 0 || index >= group.slots())
        return -1;
    return index;
}

// open TAG binary terraObj tileId: a JPEG or GIF tile of a tile store, with
// the tile's place on the map.
int openBinary(Call &c, const std::string &tag)
{
    if (c.nargs() != 4)
        return tcl::error(c.interp, msg::kBinarySyntax);
    const std::string objName = c.str(2);
    RAMOBJ *obj = nullptr;
    if (openObject(c.interp, RAMOBJ_TERRA, objName.c_str(), &obj) != TCL_OK)
        return TCL_ERROR;
    // The object is closed on every return from here on, including after the image has been made.
    std::unique_ptr<RAMOBJ, void (*)(RAMOBJ *)> held(obj, closeObject);
    const terra::Group *group = terra::groupOf(obj);
    if (!group || !group->defined())
        return tcl::error(c.interp, msg::kTerraNoData);
    const int index = tileIndexOf(*group, c.word(3));
    if (index < 0)
        return tcl::error(c.interp, msg::kInvalidTileId);
    std::vector<std::uint8_t> bytes;
    // The tile must be present and its bytes must be readable.
    if (!group->has(index) || !group->get(index, bytes))
        return tcl::error(c.interp, msg::kTerraNoData);
    RAMIMG *img = encodedImage(c, tag, std::move(bytes), msg::kBinaryUnknown);
    if (!img)
        return TCL_ERROR;
    const terra::Place place = group->place(index);
    IMAGEDEF &d = img->def;
    // The map is looked up by name, so zone 33 looks up "UTM33". The origin and a single square
    // pixel size then come from the tile's place.
    d.mapid = *ramimg::mapidFromName(format("UTM%d", place.zone));
    d.x0 = place.x0;
    d.y0 = place.y0;
    d.dx = d.dy = place.pixel;
    quib_updateClient(img, -1, 1);
    return residentResult(c, img);
}

// open TAG FILE: FILE under TAG, or a photo of that name.
int openUnderTag(Call &c, const std::string &tag, const std::string &file)
{
    // The file is tried first; if it fails, a photo of that name is placed under the tag.
    int status = 0;
    RAMIMG *img = quib_openRAMImage(tag.c_str(), file.c_str(), nullptr, nullptr, &status);
    if (!img) {
        img = photoImage(c.interp, file, tag);
        if (!img) {
            addStatusInfo(c.interp, status);
            return tcl::error(c.interp, format(msg::kOpenFile, file.c_str()));
        }
        Tcl_ResetResult(c.interp);
        return tcl::setResult(c.interp, img->tag);
    }
    return residentResult(c, img);
}

// Handles open TAG MEMIMGID [template [@range] | options]. It reuses, redescribes in place or
// creates a memory image under the tag.
int openMemory(Call &c, const std::string &tag, int imgid)
{
    RAMIMG *existing = ramimg::findByTag(tag.c_str());
    // An existing image under the tag must have the same imgid.
    if (existing && existing->def.imgid != imgid)
        return tcl::error(c.interp, msg::kIncompatibleId);
    // With only the tag and imgid, an existing image just gains a resident use.
    if (existing && c.nargs() == 2) {
        existing->users++;
        return residentResult(c, existing);
    }
    // The description starts from the existing image, or otherwise from the command record.
    IMAGEDEF d = existing ? existing->def : c.record->def;
    bool paletteGiven = false;
    // A third word not starting with '-' names a template image, whose whole description, palette
    // included, is taken.
    if (c.nargs() >= 3 && c.word(2)[0] != '-') {
        std::string templ = c.str(2);
        int status = 0;
        program::ImageHandle t = program::openImage(templ.c_str(), &status);
        if (!t) {
            addStatusInfo(c.interp, status);
            return tcl::error(c.interp, format(msg::kTemplateFailed, templ.c_str()));
        }
        d = t->def;
        paletteGiven = true;
        if (c.nargs() >= 4) {
            std::string_view range = c.word(3);
            DataRange r;
            // The range must begin with '@'. The columns, rows and bands then become the lengths
            // of its three ranges, each checked against the template.
            if (range.empty() || range[0] != '@' || !parseDataRange(range.substr(1), t->def, r))
                return tcl::error(c.interp, msg::kInvalidRange);
            d.columns = r.column.length();
            d.rows = r.row.length();
            d.nbands = r.band.length();
        }
    } else if (c.nargs() >= 3) {
        d.imgid = imgid;
        // Otherwise the words after the tag and imgid are Tk configuration options written into d,
        // and an -imgid among them must agree with the mode.
        std::vector<const char *> argv = tcl::argvOf(c.nargs() - 2, c.objv + 4);
        Tk_Window main = Tk_MainWindow(c.interp);
        if (!main || Tk_ConfigureWidget(c.interp, main, ramimg::imagedefConfigSpecs, c.nargs() - 2, argv.data(),
                                        reinterpret_cast<char *>(&d), TK_CONFIG_ARGV_ONLY) != TCL_OK)
            return TCL_ERROR;
        if (d.imgid != imgid)
            return tcl::error(c.interp, msg::kConflictingImgid);
    }
    d.imgid = imgid;
    displayLayout(d);
    // A grey palette is made only when neither a template nor an existing image supplies one.
    if (!paletteGiven && !existing)
        greyPalette(d);
    // The file name of a memory image is its tag, and its data starts at offset 0.
    std::snprintf(d.file, sizeof d.file, "%s", tag.c_str());
    d.offset = 0;
    d.bits = ramimg::bitsOfPixel(d.pixel);
    // Opening again with the same layout keeps the pixels, but takes no
    // description that a new image would be refused.
    if (existing && !ramimg::checkGeometry(d).empty()) {
        addStatusInfo(c.interp, RAMIMG_CANNOT_HANDLE);
        return tcl::error(c.interp, msg::kCreateMemoryFailed);
    }
    // When the geometry is the same, the description is replaced in place, and clients are told
    // only if some byte of it changed.
    if (existing && !geometryDiffers(d, existing->def)) {
        bool changed = std::memcmp(&d, &existing->def, sizeof d) != 0;
        existing->def = d;
        if (changed)
            quib_updateClient(existing, -1, 1);
        existing->users++;
        return residentResult(c, existing);
    }
    // A new image holds its one resident use; a reopened one counts one
    // more than it had (creation raises a closed image's count to 1).
    const int residentBefore = existing ? existing->resident : 0;
    int status = 0;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    if (!img) {
        addStatusInfo(c.interp, status);
        return tcl::error(c.interp, msg::kCreateMemoryFailed);
    }
    quib_updateClient(img, -1, 1);
    // Only a reopened image has its resident count set here.
    if (existing)
        img->resident = residentBefore + 1;
    return tcl::setResult(c.interp, img->tag);
}

}  // namespace

// Copies a Tk photo's red, green and blue channels, wherever its offsets place them, into packed
// rgb and makes a memory image from that. Returns null for an unknown or empty photo.
RAMIMG *photoImage(Tcl_Interp *interp, const std::string &photoName, const std::string &tag)
{
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photoName.c_str());
    if (!photo)
        return nullptr;
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    if (block.width < 1 || block.height < 1)
        return nullptr;
    std::vector<unsigned char> rgb(std::size_t(block.width) * std::size_t(block.height) * 3);
    for (int y = 0; y < block.height; y++)
        for (int x = 0; x < block.width; x++) {
            // pitch is the byte step between rows, and pixelSize the byte step between pixels.
            const unsigned char *px = block.pixelPtr + y * block.pitch + x * block.pixelSize;
            for (int b = 0; b < 3; b++)
                rgb[(std::size_t(y) * std::size_t(block.width) + std::size_t(x)) * 3 + std::size_t(b)] =
                    px[block.offset[b]];
        }
    return rgbMemoryImage(interp, tag, block.width, block.height, rgb);
}

RAMIMG *rgbMemoryImage(Tcl_Interp *interp, const std::string &tag, int width, int height,
                       const std::vector<unsigned char> &rgb)
{
    // Builds a three-band byte BSQ image whose file name is the tag.
    IMAGEDEF d = ramimg::defaultImageDef();
    std::snprintf(d.file, sizeof d.file, "%s", tag.c_str());
    d.imgid = IMG_MBSQ;
    d.pixel = PIXEL_BYTE;
    d.bits = 8;
    d.nbands = 3;
    d.rows = height;
    d.columns = width;
    d.offset = 0;
    int status = 0;
    RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
    if (!img) {
        addStatusInfo(interp, status);
        return nullptr;
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    for (int b = 0; b < 3; b++)
        for (int y = 0; y < height; y++) {
            // Band b of pixel (x, y) sits at (y x width + x) x 3 + b; with width 2, the green of
            // pixel (1, 0) is byte 4.
            for (int x = 0; x < width; x++)
                row[std::size_t(x)] = rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(b)];
            ramimg::storeByteSpan(img, y, 0, width, b, row.data());
        }
    quib_updateClient(img, -1, 3);
    return img;
}

// One word opens by name. A second word of base64 or binary picks those forms, and a memory imgid
// name picks openMemory.
int cmdOpen(Call &c)
{
    if (c.nargs() < 1)
        return tcl::error(c.interp, format(msg::kOpenUsage, c.command().c_str(), c.subcommand().c_str()));
    std::string first = c.str(0);
    if (c.nargs() == 1)
        return openOneWord(c, first);
    std::string mode = c.str(1);
    if (mode == "base64")
        return openBase64(c, first);
    if (mode == "binary")
        return openBinary(c, first);
    std::optional<int> imgid = ramimg::imgidFromName(mode);
    if (imgid && ramimg::isMemoryImgid(*imgid))
        return openMemory(c, first, *imgid);
    // Any other second word must be a file name, with no further words after it.
    if (c.nargs() != 2)
        return tcl::error(c.interp, msg::kInvalidMemoryId);
    return openUnderTag(c, first, mode);
}

// Reads up to three comma-separated parts for columns, rows and bands. Each part is empty, "*" or
// ":" for the whole extent, or "a:b" or "a", 0-based and within the extent.
bool parseDataRange(std::string_view text, const IMAGEDEF &def, DataRange &out)
{
    const int extent[3] = {def.columns, def.rows, def.nbands};
    Range *ranges[3] = {&out.column, &out.row, &out.band};
    std::string s(text);
    std::size_t pos = 0;
    for (int k = 0; k < 3; k++) {
        std::size_t comma = s.find(',', pos);
        std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? s.size() : comma + 1;
        Range &r = *ranges[k];
        if (part.empty() || part == "*" || part == ":") {
            r = {0, extent[k] - 1};
        } else {
            int a, b;
            if (scanInts(part, "%d:%d", {&a, &b})) {
                r = {a, b};
            } else if (scanInts(part, "%d", {&a})) {
                r = {a, a};
            } else {
                return false;
            }
            if (r.first < 0 || r.last < 0 || r.first >= extent[k] || r.last >= extent[k])
                return false;
        }
        // For example, "5:9,2" on 100 columns, 50 rows and 3 bands gives columns 5 to 9, row 2 and
        // all bands.
        if (comma == std::string::npos && k < 2) {
            // Missing ranges mean the whole extent.
            for (int j = k + 1; j < 3; j++)
                *ranges[j] = {0, extent[j] - 1};
            return true;
        }
    }
    // True only if nothing is left over: "1,2,3,4" stops after the bands with "4" unread, and
    // fails.
    return pos >= s.size();
}

}  // namespace quib::rimage
