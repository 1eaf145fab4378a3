// The exported R_* functions and grassFont: C entry points over the driver
// and the glyph store.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "console/console.h"
#include "frame/text.h"
#include "quib/rdriver.h"
#include "rdriver/driver.h"
#include "rdriver/glyphs.h"
#include "rdriver/messages.h"

using quib::rdriver::Driver;
using quib::rdriver::driver;
namespace msg = quib::rdriver::msg;

namespace {

// Runs f on the open driver; while it is closed, says so and answers
// fallback.
template <class R, class F>
R withDriver(R fallback, F &&f) noexcept
{
    // The C entry points are noexcept, so any exception from driver() or from f is caught here and
    // turned into the fallback.
    try {
        Driver &d = driver();
        if (!d.isOpen()) {
            quib::console::err(msg::kDriverNotOpen);
            return fallback;
        }
        return f(d);
    } catch (...) {
        return fallback;
    }
}

// The void form wraps f in the int form with fallback 0, so a closed driver still produces the
// kDriverNotOpen message.
template <class F>
void withDriver(F &&f) noexcept
{
    withDriver(0, [&](Driver &d) {
        f(d);
        return 0;
    });
}

// a + d, held within int.
int shifted(int a, int d)
{
    // The sum is widened to long and then clamped, so a = INT_MAX and d = 1 gives INT_MAX instead
    // of wrapping.
    return int(std::clamp(long(a) + d, long(INT_MIN), long(INT_MAX)));
}

// Exceptions from the console are swallowed and the result is always 0, which the pad stubs below
// pass back as their answer.
int notice(const char *text) noexcept
{
    try {
        quib::console::out(text);
    } catch (...) {
    }
    return 0;
}

}  // namespace

extern "C" {

// This does not go through withDriver, so closing an already closed driver prints nothing; it
// answers 1 only when close() reports true.
int R_close_driver(void) noexcept
{
    try {
        return driver().close() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int R_color_table_fixed(void) noexcept { return 0; }
int R_color_table_float(void) noexcept { return -1; }

int R_reset_color(unsigned char red, unsigned char green, unsigned char blue, int index) noexcept
{
    return withDriver(0, [&](Driver &d) {
        d.resetColor(red, green, blue, index);
        return 1;
    });
}

int R_reset_colors(int min, int max, const unsigned char *red, const unsigned char *green,
                   const unsigned char *blue) noexcept
{
    // The arrays are indexed from min, so red[0] is the colour of index min; with min = -2 and max
    // = 300, i runs from 0 to 255 and reads red[2] through red[257]. When any array is null,
    // nothing is set, but 1 is still returned.
    return withDriver(0, [&](Driver &d) {
        // Only indices 0 ... 255 name palette entries.
        if (red && green && blue)
            for (long i = std::max(min, 0); i <= std::min(max, 255); i++)
                d.resetColor(red[i - min], green[i - min], blue[i - min], int(i));
        return 1;
    });
}

void R_color(int color) noexcept
{
    withDriver([&](Driver &d) { d.setColor(color); });
}

void R_standard_color(int color) noexcept
{
    R_color(color);
}

void R_RGB_color(unsigned char red, unsigned char green, unsigned char blue) noexcept
{
    withDriver([&](Driver &d) { d.setRgbColor(red, green, blue); });
}

void R_set_RGB_color(const unsigned char *red, const unsigned char *green, const unsigned char *blue) noexcept
{
    withDriver([&](Driver &d) {
        if (red && green && blue)
            d.setRgbTable(red, green, blue);
    });
}

int R_get_num_colors(void) noexcept
{
    return withDriver(0, [](Driver &d) { return d.numColors(); });
}

void R_color_offset(int offset) noexcept
{
    withDriver([&](Driver &d) { d.setColorOffset(offset); });
}

// The top and left edges are fixed at 0, but the call still goes through withDriver, so a closed
// driver prints a message and answers 0.
int R_screen_top(void) noexcept
{
    return withDriver(0, [](Driver &) { return 0; });
}

int R_screen_left(void) noexcept
{
    return withDriver(0, [](Driver &) { return 0; });
}

// Returns the index of the last row, so 480 rows give 479; R_screen_rite does the same with
// columns.
int R_screen_bot(void) noexcept
{
    return withDriver(0, [](Driver &d) { return d.rows() - 1; });
}

int R_screen_rite(void) noexcept
{
    return withDriver(0, [](Driver &d) { return d.columns() - 1; });
}

void R_move_abs(int x, int y) noexcept
{
    withDriver([&](Driver &d) { d.move(x, y); });
}

// Relative calls resolve dx and dy against the current position; shifted keeps the result within
// int.
void R_move_rel(int dx, int dy) noexcept
{
    withDriver([&](Driver &d) { d.move(shifted(d.x(), dx), shifted(d.y(), dy)); });
}

int R_curx(void) noexcept
{
    return withDriver(0, [](Driver &d) { return d.x(); });
}

int R_cury(void) noexcept
{
    return withDriver(0, [](Driver &d) { return d.y(); });
}

void R_cont_abs(int x, int y) noexcept
{
    withDriver([&](Driver &d) { d.lineTo(x, y); });
}

void R_cont_rel(int dx, int dy) noexcept
{
    withDriver([&](Driver &d) { d.lineTo(shifted(d.x(), dx), shifted(d.y(), dy)); });
}

void R_box_abs(int x1, int y1, int x2, int y2) noexcept
{
    withDriver([&](Driver &d) { d.box(x1, y1, x2, y2); });
}

void R_box_rel(int dx, int dy) noexcept
{
    // The corners are the current position and that position shifted by dx and dy.
    withDriver([&](Driver &d) {
        d.box(d.x(), d.y(), shifted(d.x(), dx), shifted(d.y(), dy));
    });
}

void R_polydots_abs(const int *x, const int *y, int n) noexcept
{
    // The last argument selects relative coordinates; the polyline and polygon calls below use the
    // same flag.
    withDriver([&](Driver &d) { d.dots(x, y, n, false); });
}

void R_polydots_rel(const int *x, const int *y, int n) noexcept
{
    withDriver([&](Driver &d) { d.dots(x, y, n, true); });
}

void R_polyline_abs(const int *x, const int *y, int n) noexcept
{
    withDriver([&](Driver &d) { d.polyline(x, y, n, false); });
}

void R_polyline_rel(const int *x, const int *y, int n) noexcept
{
    withDriver([&](Driver &d) { d.polyline(x, y, n, true); });
}

void R_polygon_abs(const int *x, const int *y, int n) noexcept
{
    withDriver([&](Driver &d) { d.polygon(x, y, n, false); });
}

void R_polygon_rel(const int *x, const int *y, int n) noexcept
{
    withDriver([&](Driver &d) { d.polygon(x, y, n, true); });
}

void R_raster(int n, int rows, int withZeros, const int *values) noexcept
{
    withDriver([&](Driver &d) { d.raster(n, rows, withZeros != 0, values); });
}

void R_RGB_raster(int n, int rows, const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                  int withZeros) noexcept
{
    withDriver([&](Driver &d) { d.rgbRaster(n, rows, red, green, blue, withZeros != 0); });
}

void R_set_window(int top, int bottom, int left, int right) noexcept
{
    withDriver([&](Driver &d) { d.setWindow(top, bottom, left, right); });
}

// This call does not need an open driver, because it sets the current font in the glyph store. A
// null name is reported with an empty name, and 1 is returned only when the font was found.
int R_font(const char *name) noexcept
{
    try {
        if (name && quib::rdriver::glyphStore().setCurrent(name))
            return 1;
        quib::console::out(quib::format(msg::kFontNotFound, name ? name : ""));
    } catch (...) {
    }
    return 0;
}

void R_text_size(int width, int height) noexcept
{
    withDriver([&](Driver &d) { d.setTextSize(width, height); });
}

void R_text_rotation(float degrees) noexcept
{
    withDriver([&](Driver &d) { d.setTextRotation(degrees); });
}

void R_text(const char *text) noexcept
{
    withDriver([&](Driver &d) { d.text(text); });
}

void R_get_text_box(const char *text, int *top, int *bottom, int *left, int *right) noexcept
{
    withDriver([&](Driver &d) {
        // textBox returns top, bottom, left and right in the same order as the out array; null
        // outputs are skipped.
        const auto box = d.textBox(text);
        int *out[4] = {top, bottom, left, right};
        for (int i = 0; i < 4; i++)
            if (out[i])
                *out[i] = box[std::size_t(i)];
    });
}

void R_erase(void) noexcept
{
    withDriver([](Driver &d) { d.erase(); });
}

// Nothing is buffered here, so flushing has no effect; R_stabilize asks the driver to refresh.
void R_flush(void) noexcept {}

void R_stabilize(void) noexcept
{
    withDriver([](Driver &d) { d.refresh(); });
}

}  // extern "C"

namespace {

int locate(const char *kind, int x0, int y0, int *x, int *y, int *button) noexcept
{
    // When the driver is closed, this answers TCL_ERROR.
    return withDriver(int(TCL_ERROR), [&](Driver &d) {
        quib::rdriver::Location where;
        where.x = x ? *x : 0;
        where.y = y ? *y : 0;
        const int code = d.locate(kind, x0, y0, where);
        // The caller's outputs are written only when the driver reports TCL_OK and are otherwise
        // left as they were.
        if (code == TCL_OK) {
            if (x)
                *x = where.x;
            if (y)
                *y = where.y;
            if (button)
                *button = where.button;
        }
        return code;
    });
}

}  // namespace

extern "C" {

int R_get_location_with_pointer(int *x, int *y, int *button) noexcept
{
    // A pointer location has no anchor point, so 0, 0 is passed.
    return locate("point", 0, 0, x, y, button);
}

int R_get_location_with_line(int x0, int y0, int *x, int *y, int *button) noexcept
{
    return locate("line", x0, y0, x, y, button);
}

int R_get_location_with_box(int x0, int y0, int *x, int *y, int *button) noexcept
{
    return locate("box", x0, y0, x, y, button);
}

int R_panel_save(const char *name, int top, int bottom, int left, int right) noexcept
{
    try {
        quib::console::err(quib::format(msg::kPanelSave, name ? name : "", top, bottom, left, right));
    } catch (...) {
    }
    return 0;
}

int R_panel_delete(const char *name) noexcept
{
    try {
        quib::console::err(quib::format(msg::kPanelDelete, name ? name : ""));
    } catch (...) {
    }
    return 0;
}

int R_panel_restore(const char *name) noexcept
{
    try {
        quib::console::err(quib::format(msg::kPanelRestore, name ? name : ""));
    } catch (...) {
    }
    return 0;
}

int R_pad_append_item(const char *, const char *, int) noexcept { return notice("R_pad_append_item...\n"); }
int R_pad_create(const char *) noexcept { return notice("R_pad_create...\n"); }
int R_pad_current(char *name) noexcept
{
    // The output buffers are emptied so callers read an empty name, even though pads are not kept.
    if (name)
        *name = '\0';
    return notice("R_pad_current...\n");
}
int R_pad_delete(void) noexcept { return notice("P_pad_delete...\n"); }
int R_pad_delete_item(const char *) noexcept { return notice("P_pad_delete_item...\n"); }
int R_pad_freelist(char **, int) noexcept { return notice("R_pad_freelist...\n"); }
int R_pad_get_item(const char *, char ***list, int *count) noexcept
{
    if (list)
        *list = nullptr;
    if (count)
        *count = 0;
    return notice("R_pad_get_item...\n");
}
int R_pad_invent(char *pad) noexcept
{
    if (pad)
        *pad = '\0';
    return notice("R_pad_invent...\n");
}
int R_pad_list(char ***list, int *count) noexcept
{
    if (list)
        *list = nullptr;
    if (count)
        *count = 0;
    return notice("R_pad_list...\n");
}
int R_pad_select(const char *) noexcept { return notice("R_pad_select...\n"); }
int R_pad_set_item(const char *, const char *) noexcept { return notice("R_pad_set_item...\n"); }

void R_pad_perror(const char *message, int code) noexcept
{
    // Entry 0 is empty, so code 0 prints only the message and the separator.
    static const char *const texts[] = {"",           "out of memory", "pad not found",  "no current pad",
                                        "item not found", "DUPLICATE name", "ILLEGAL request"};
    try {
        std::string out = message ? message : "";
        if (!out.empty())
            out += " : ";
        // For example, message "m" and code 2 give "m : pad not found"; any code outside 0 to 6
        // gives "unknown error". An empty or null message gets no separator.
        out += code >= 0 && code <= 6 ? texts[code] : "unknown error";
        quib::console::err(out);
    } catch (...) {
    }
}

int grassFont(char *buffer, int size) noexcept
{
    if (!buffer || size <= 0)
        return 0;
    try {
        const std::string names = quib::rdriver::fontNames(quib::rdriver::glyphStore());
        // The names are cut to size - 1 bytes so the terminator fits; for a 9-character list and
        // size 5, four bytes are copied and 4 is returned.
        const std::size_t n = std::min(names.size(), std::size_t(size) - 1);
        std::memcpy(buffer, names.data(), n);
        buffer[n] = '\0';
        return int(n);
    } catch (...) {
        // After a failure the caller gets an empty string.
        buffer[0] = '\0';
        return 0;
    }
}

}  // extern "C"
