// The dump subcommand: the displayed view rendered with colour levels of
// its own (two or sixteen greys, 256 greys, a 4x2x2 or 8x8x4 colour cube,
// or true colour) and written to a GIF, X bitmap, DIB, TIFF or JPEG file,
// or into a Tk photo image. Rows are rendered a strip at a time as the
// writer asks for them.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/colours.h"
#include "gimg/image.h"
#include "gimg/messages.h"
#include "ramimg/formats/picture.h"
#include "ramimg/formats/whole.h"
#include "ramimg/imagedef.h"

namespace quib::gimg {

namespace {

// Canvas rows of a view rendered into picture rows: palette indices, or
// red, green and blue.
class ViewPicture {
public:
    ViewPicture(Gimg *g, int bits) : g_(g), setup_(renderSetup(g))
    {
        const Options &o = g->opt;
        pic_.columns = g->canvasWidth();
        pic_.rows = g->canvasHeight();
        pic_.bits = bits;
        if (bits == 24) {
            composer_ = Composer::trueColour(0xff0000, 0x00ff00, 0x0000ff);
        } else {
            // Colour views go through a cube, unless an 8-bit screen shows
            // them on a grey ramp.
            const bool cube = bits > 1 && (g->paletteView() || (!oneBandView(g) && !(g->indexedScreen() &&
                                                                 g->allocation.kind == Allocation::Kind::Ramp)));
            int levels[3] = {bits == 1 ? 2 : bits == 4 ? 16 : 256, 1, 1};
            if (cube) {
                levels[0] = bits == 4 ? 4 : 8;
                levels[1] = bits == 4 ? 2 : 8;
                levels[2] = bits == 4 ? 2 : 4;
            }
            for (const Rgb8 &c : levelColours(!cube, levels))
                pic_.colours.push_back({c.r, c.g, c.b});
            std::vector<unsigned long> pixels(pic_.colours.size());
            for (std::size_t i = 0; i < pixels.size(); i++)
                pixels[i] = i;
            composer_ = cube ? Composer::cube(pixels, levels, o.dither, o.dg)
                             : Composer::ramp(pixels, levels[0], o.dither, o.dg);
        }
        setup_.composer = &composer_;
        // The mask shown on the screen is part of the picture, in the
        // picture's own colours.
        overlay_ = hasOverlay(g);
        if (overlay_) {
            fg_ = pictureColour(*g->fg);
            bg_ = pictureColour(*g->bg);
        }
        // A turned view renders every display row for each strip: strips
        // of turned views are taller.
        const bool turned = g->view.rotation() != 0;
        const int budget = turned ? (8 << 20) : kStripBytes;
        stripRows_ = std::clamp(budget / std::max(pic_.columns * 4, 1), 1, turned ? pic_.rows : kStripLines);
        // A view that shows its map upright tells where it lies.
        const IMAGEDEF &d = o.def;
        if (!turned && !o.xflip && !o.yflip) {
            pic_.mapid = d.mapid;
            pic_.x0 = d.x0 + d.dx * o.sc;
            pic_.y0 = d.y0 - d.dy * o.sr;
            pic_.dx = d.dx / std::fabs(o.mx);
            pic_.dy = d.dy / std::fabs(o.my);
        }
    }

    const ramimg::Picture &picture() const { return pic_; }

    const std::uint8_t *row(int y)
    {
        const int w = pic_.columns;
        if (pic_.bits == 24 && g_->view.rotation() == 0 && !overlay_) {
            // True colour of an unturned view: the channels' values
            // straight into the row.
            renderDisplayRow(setup_, g_->view, y, 0, w, scratch_, false);
            out_.resize(std::size_t(w) * 3);
            zeros_.resize(std::size_t(w), 0);
            const std::uint8_t *r = scratch_.lines[0] ? scratch_.lines[0] : zeros_.data();
            const std::uint8_t *gr = scratch_.lines[1] ? scratch_.lines[1] : zeros_.data();
            const std::uint8_t *b = scratch_.lines[2] ? scratch_.lines[2] : zeros_.data();
            std::uint8_t *o = out_.data();
            // One pass over the row, all three channels at once.
            for (std::size_t x = 0; x < std::size_t(w); x++, o += 3) {
                o[0] = r[x];
                o[1] = gr[x];
                o[2] = b[x];
            }
            return out_.data();
        }
        if (y < first_ || y >= first_ + count_)
            renderStrip(y);
        const std::uint32_t *p = strip_.data() + std::size_t(y - first_) * std::size_t(pic_.columns);
        if (pic_.bits == 24) {
            out_.resize(std::size_t(w) * 3);
            for (int x = 0; x < w; x++) {
                out_[3 * std::size_t(x)] = std::uint8_t(p[x] >> 16);
                out_[3 * std::size_t(x) + 1] = std::uint8_t(p[x] >> 8);
                out_[3 * std::size_t(x) + 2] = std::uint8_t(p[x]);
            }
        } else {
            // Indices stay within the picture's colours whatever the mask
            // painted.
            const std::uint32_t last = std::uint32_t(pic_.colours.size() - 1);
            out_.resize(std::size_t(w));
            for (int x = 0; x < w; x++)
                out_[std::size_t(x)] = std::uint8_t(std::min(p[x], last));
        }
        return out_.data();
    }

private:
    // The strip holding row y: from y down, or up to y when rows are
    // asked for from the bottom.
    void renderStrip(int y)
    {
        const bool upwards = count_ > 0 && y == first_ - 1;
        const bool continuing = count_ > 0 && y == first_ + count_;
        int from = upwards ? std::max(y - stripRows_ + 1, 0) : y;
        int n = std::min(stripRows_, upwards ? y - from + 1 : pic_.rows - y);
        strip_.assign(std::size_t(pic_.columns) * std::size_t(n), 0);
        Surface s;
        s.data = reinterpret_cast<std::uint8_t *>(strip_.data());
        s.width = pic_.columns;
        s.height = n;
        s.bytesPerLine = pic_.columns * 4;
        s.bitsPerPixel = 32;
        s.msbFirst = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
        renderRegion(setup_, g_->view, 0, from, pic_.columns, n, s, scratch_, continuing);
        if (overlay_)
            paintOverlay(g_, 0, from, pic_.columns, n, s, fg_, bg_);
        first_ = from;
        count_ = n;
    }

    // A screen colour as a picture pixel: red, green and blue in true
    // colour, else the nearest of the picture's colours.
    std::uint32_t pictureColour(const XColor &c) const
    {
        const int r = c.red >> 8, gr = c.green >> 8, b = c.blue >> 8;
        if (pic_.bits == 24)
            return std::uint32_t(r << 16 | gr << 8 | b);
        std::uint32_t best = 0;
        long bestDistance = LONG_MAX;
        for (std::size_t i = 0; i < pic_.colours.size(); i++) {
            const auto &p = pic_.colours[i];
            const long d = long(p[0] - r) * (p[0] - r) + long(p[1] - gr) * (p[1] - gr) + long(p[2] - b) * (p[2] - b);
            if (d < bestDistance) {
                bestDistance = d;
                best = std::uint32_t(i);
            }
        }
        return best;
    }

    Gimg *g_;
    RenderSetup setup_;
    bool overlay_ = false;
    std::uint32_t fg_ = 0, bg_ = 0;
    Composer composer_;
    RenderScratch scratch_;
    ramimg::Picture pic_;
    int stripRows_ = 1;
    std::vector<std::uint32_t> strip_;
    int first_ = 0, count_ = 0;
    std::vector<std::uint8_t> out_, zeros_;
};

// Red, green and blue of a picture row.
const std::uint8_t *rgbRow(ViewPicture &v, int y, std::vector<std::uint8_t> &buffer)
{
    const ramimg::Picture &pic = v.picture();
    const std::uint8_t *p = v.row(y);
    if (pic.bits == 24)
        return p;
    buffer.resize(std::size_t(pic.columns) * 3);
    for (int x = 0; x < pic.columns; x++)
        std::memcpy(&buffer[std::size_t(x) * 3], pic.colours[p[x]].data(), 3);
    return buffer.data();
}

// Puts the picture into a photo image.
bool fillPhoto(Tcl_Interp *interp, Tk_PhotoHandle photo, ViewPicture &v)
{
    const ramimg::Picture &pic = v.picture();
    if (Tk_PhotoSetSize(interp, photo, pic.columns, pic.rows) != TCL_OK)
        return false;
    std::vector<std::uint8_t> buffer;
    for (int y = 0; y < pic.rows; y++) {
        Tk_PhotoImageBlock block{};
        block.pixelPtr = const_cast<unsigned char *>(rgbRow(v, y, buffer));
        block.width = pic.columns;
        block.height = 1;
        block.pitch = pic.columns * 3;
        block.pixelSize = 3;
        block.offset[0] = 0;
        block.offset[1] = 1;
        block.offset[2] = 2;
        block.offset[3] = 3;  // no alpha
        if (Tk_PhotoPutBlock(interp, photo, &block, 0, y, pic.columns, 1, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
            return false;
    }
    return true;
}

// The picture into the photo image name (made when missing), or with an
// option into a photo of its own that writes the file.
int dumpPhoto(SubCall &c, ViewPicture &v, const std::string &name, bool withOption)
{
    Tcl_Interp *interp = c.interp;
    std::string photoName = name;
    if (withOption || !Tk_FindPhoto(interp, name.c_str())) {
        std::vector<Tcl_Obj *> create = {tcl::newString("image"), tcl::newString("create"), tcl::newString("photo")};
        if (!withOption) {
            // Another image of that name is not replaced.
            if (tcl::evalWords(interp, {tcl::newString("image"), tcl::newString("type"), tcl::newString(name)}) == TCL_OK)
                return tcl::error(interp, msg::kImageCreation);
            create.push_back(tcl::newString(name));
        }
        if (tcl::evalWords(interp, create) != TCL_OK)
            return tcl::error(interp, msg::kImageCreation);
        photoName = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
    }
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photoName.c_str());
    if (!photo)
        return tcl::error(interp, msg::kImageOpen);
    bool ok = fillPhoto(interp, photo, v);
    if (ok && withOption) {
        // The photo writes a file beside the one asked for, which then
        // takes its place.
        ramimg::NewFile file(name);
        Tcl_Obj *option = c.objv[4];
        int n;
        Tcl_Obj **optionWords;
        ok = file && Tcl_ListObjGetElements(nullptr, option, &n, &optionWords) == TCL_OK;
        if (ok) {
            std::vector<Tcl_Obj *> write = {tcl::newString(photoName), tcl::newString("write"),
                                            tcl::newString(file.tempName())};
            write.insert(write.end(), optionWords, optionWords + n);
            ok = tcl::evalWords(interp, write) == TCL_OK && file.commit();
        }
    }
    if (withOption)
        tcl::evalWords(interp, {tcl::newString("image"), tcl::newString("delete"), tcl::newString(photoName)});
    Tcl_ResetResult(interp);
    if (!ok)
        return tcl::error(interp, withOption ? msg::kPhotoWriteFailed : msg::kImageCreation);
    return TCL_OK;
}

}  // namespace

int cmdDump(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc < 4 || c.objc > 5)
        return tcl::error(c.interp, "Usage: " + std::string(c.name) + msg::kDumpUsage);
    if (!g->attached())
        return tcl::error(c.interp, msg::kNoImage);
    int bits, overwrite;
    if (!tcl::getInt(c.interp, c.objv[3], overwrite))
        return TCL_ERROR;
    const std::string id = c.str(1);
    const bool photo = id == "TKPHOTO";
    const bool withOption = c.objc == 5;
    std::string path = c.str(0);
    if (!photo || withOption) {
        if (!tcl::translateName(c.interp, c.word(0), path))
            return TCL_ERROR;
        if (!overwrite && ::access(path.c_str(), F_OK) == 0)
            return tcl::error(c.interp, msg::kFileExists);
    }
    if (Tcl_GetIntFromObj(nullptr, c.objv[2], &bits) != TCL_OK || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return tcl::error(c.interp, msg::kIllegalBits);
    const int imgid = photo ? 0 : ramimg::imgidFromName(id).value_or(0);
    const char *refused = nullptr;
    switch (imgid) {
    case IMG_DIB: break;
    case IMG_XBMP: refused = bits == 1 ? nullptr : msg::kIllegalXbmBits; break;
    case IMG_TIFF: refused = bits == 8 || bits == 24 ? nullptr : msg::kIllegalTiffBits; break;
    case IMG_GIF87A:
    case IMG_GIF89A: refused = bits <= 8 ? nullptr : msg::kIllegalGifBits; break;
    case IMG_JPEG: refused = bits == 8 || bits == 24 ? nullptr : msg::kIllegalJpegBits; break;
    default:
        if (!photo)
            return tcl::error(c.interp, msg::kUnsupportedId);
        refused = bits == 8 || bits == 24 ? nullptr : msg::kIllegalPhotoBits;
    }
    if (refused)
        return tcl::error(c.interp, refused);
    ViewPicture view(g, bits);
    if (photo)
        return dumpPhoto(c, view, path, withOption);
    int quality = 90;
    if (imgid == IMG_JPEG && withOption &&
        (Tcl_GetIntFromObj(nullptr, c.objv[4], &quality) != TCL_OK || quality < 0 || quality > 100))
        quality = 90;
    const ramimg::PictureStatus status = ramimg::writePicture(
        path, imgid, view.picture(), [&view](int y) { return view.row(y); }, quality);
    if (status != ramimg::PictureStatus::Written)
        return tcl::error(c.interp, msg::kRimgCreation);
    return TCL_OK;
}

}  // namespace quib::gimg
