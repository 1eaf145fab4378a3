// Fuzz target of the stroke-font readers: the bytes up to the first NUL as
// a glyph file, up to the second as a font index file, the rest as text.
// What reads is loaded, the font made current, and the text drawn on a
// small image through the driver at a size and rotation taken from the
// input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "harness.h"
#include "quib/rdriver.h"
#include "ramimg/imagedef.h"
#include "rdriver/driver.h"
#include "rdriver/glyphs.h"
#include "rdriver/strokefont.h"

namespace {

using namespace quib;

// A driver open on a 64 x 48 memory image, made once.
bool openDriver()
{
    static const bool open = [] {
        fuzz::initialise();
        console::setSink([](int, std::string_view) {});
        Tcl_Interp *interp = test::newInterp(false);
        IMAGEDEF d = ramimg::defaultImageDef();
        d.imgid = IMG_MBSQ;
        d.pixel = PIXEL_BYTE;
        d.bits = 8;
        d.nbands = 1;
        d.rows = 48;
        d.columns = 64;
        int status = 0;
        RAMIMG *img = quib_openRAMImage("strokefuzz", nullptr, &d, nullptr, &status);
        if (!interp || !img)
            return false;
        Tcl_SetVar2(interp, "_comb", ".f,class", "vdisp", TCL_GLOBAL_ONLY);
        Tcl_SetVar2(interp, "_comb", ".f,rimage", "strokefuzz", TCL_GLOBAL_ONLY);
        Tcl_SetVar(interp, "virtural_display", ".f", TCL_GLOBAL_ONLY);
        std::string error;
        return rdriver::driver().open(interp, error);
    }();
    return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!openDriver())
        return 0;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    auto field = [&] {
        std::size_t end = rest.find('\0');
        std::string_view f = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return f;
    };
    const std::string_view glyphText = field(), indexText = field();
    rdriver::GlyphStore &store = rdriver::glyphStore();
    store.clear();
    if (auto records = rdriver::parseGlyphFile(glyphText))
        store.add(*records);
    auto glyphs = rdriver::parseFontIndex(indexText);
    if (!glyphs)
        return 0;
    store.defineFont("fuzz", std::move(*glyphs));
    store.setCurrent("fuzz");
    for (int k = 32; k < 127; k++)
        if (const rdriver::Glyph *g = store.glyphOf(static_cast<unsigned char>(k)))
            rdriver::glyphCoordinates(store, *g, 'R');
    // Size and rotation from the first bytes of the text.
    const int w = rest.size() > 0 ? static_cast<unsigned char>(rest[0]) : 10;
    const int h = rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 10;
    const float angle = rest.size() > 2 ? static_cast<signed char>(rest[2]) * 3.0f : 0.0f;
    const std::string text(rest);
    R_erase();
    R_text_size(w, h);
    R_text_rotation(angle);
    R_move_abs(w - 100, h - 100);
    R_text(text.c_str());
    int box[4];
    R_get_text_box(text.c_str(), &box[0], &box[1], &box[2], &box[3]);
    return 0;
}
