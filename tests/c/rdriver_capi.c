/* A plain C program that draws through the exported R_* functions of the
 * loadable module and asks a form through the V_* functions, the way C
 * drawing code links against the package. Runs under a display; the
 * argument is the folder of the driver's fixtures. Exits 1 when a check
 * fails. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tcl.h>

#include "quib/ramimg.h"
#include "quib/rdriver.h"

/* One interpreter shared by every check; failures counts the checks that did not hold, and the
   exit code is based on it. */
static Tcl_Interp *interp;
static int failures;

/* A failed check is reported with its place and counted; the run goes on. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                                              \
        }                                                                            \
    } while (0)

/* Each argument is evaluated once, before comparing. */
#define CHECK_TEXT(got, want)                                                                           \
    do {                                                                                                \
        const char *g_ = (got), *w_ = (want);                                                           \
        if (strcmp(g_, w_) != 0) {                                                                      \
            fprintf(stderr, "%s:%d: got \"%s\", expected \"%s\"\n", __FILE__, __LINE__, g_, w_);        \
            failures++;                                                                                 \
        }                                                                                               \
    } while (0)

/* Every eval overwrites this buffer, so a text returned by eval or printed is good only until the
   next call; longer results are cut at 4096 bytes. */
static char result[4096];

/* The result of a script, or "ERROR: " and the message. */
static const char *eval(const char *script)
{
    int code = Tcl_Eval(interp, script);
    snprintf(result, sizeof result, "%s%s", code == TCL_OK ? "" : "ERROR: ", Tcl_GetStringResult(interp));
    return result;
}

/* What the package printed since the last call. */
static const char *printed(void)
{
    /* Takes and clears what the redirected puts collected; because it goes through eval, it also
       overwrites result. */
    return eval("set out $::printed; set ::printed {}; set out");
}

static int pixel(RAMIMG *img, int x, int y)
{
    /* -1 marks a row the image could not supply. */
    unsigned char *line = quib_getRAMImageLine(img, y, 0, 1);
    return line ? line[x] : -1;
}

static void drawing(RAMIMG *img)
{
    /* The edge cases of rasters: zero values skipped, or written as 1. */
    const int block[3] = {9, 9, 9}, holes[3] = {0, 5, 0};
    R_move_abs(10, 10);
    /* A 3-by-2 block of 9s at (10,10); the row of holes drawn over its top row with flag 0 skips
       its zeros, so columns 10 and 12 keep 9, column 11 becomes 5, and column 13 stays 0. */
    R_raster(3, 2, 0, block);
    R_raster(3, 1, 0, holes);
    CHECK(pixel(img, 10, 10) == 9 && pixel(img, 11, 10) == 5 && pixel(img, 12, 10) == 9);
    CHECK(pixel(img, 11, 11) == 9 && pixel(img, 13, 10) == 0);
    R_move_abs(10, 20);
    /* With flag 1 the zeros are written as 1 instead. */
    R_raster(3, 1, 1, holes);
    CHECK(pixel(img, 10, 20) == 1 && pixel(img, 11, 20) == 5 && pixel(img, 12, 20) == 1);
    /* Rasters do not move the current position. */
    CHECK(R_curx() == 10 && R_cury() == 20);

    /* Palette entries and the number of colours used. */
    unsigned char red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) {
        red[i] = (unsigned char)i;
        green[i] = (unsigned char)(2 * i);
        blue[i] = (unsigned char)(3 * i);
    }
    /* Entry 7 is set, and the count of colours used then reads 7. */
    CHECK(R_reset_color(10, 20, 30, 7) == 1);
    CHECK(img->def.palette[7][0] == 10 && img->def.palette[7][1] == 20 && img->def.palette[7][2] == 30);
    CHECK(R_get_num_colors() == 7);
    CHECK(R_reset_colors(5, 4, red, green, blue) == 1);
    CHECK(img->def.palette[5][0] == 5 && R_get_num_colors() == 7);
    /* The range 1 to 2 takes array elements from index 0, so entry 2 gets red+100[1] = 101 and
       blue[1] = 3; the count stays 7. */
    CHECK(R_reset_colors(1, 2, red + 100, green, blue) == 1);
    CHECK(img->def.palette[2][0] == 101 && img->def.palette[2][2] == 3 && R_get_num_colors() == 7);
    CHECK(R_color_table_fixed() == 0 && R_color_table_float() == -1);

    /* Colours through the RGB table: red of entry 1, green of 2, blue of 3. */
    R_set_RGB_color(red, green, blue);
    R_RGB_color(1, 2, 3);
    int x[2] = {30, 31}, y[2] = {5, 5};
    R_polydots_abs(x, y, 2);
    /* The drawn value is red[1] + green[2] + blue[3] = 1 + 4 + 9 = 14 for both dots. */
    CHECK(pixel(img, 30, 5) == 1 + 4 + 9 && pixel(img, 31, 5) == 14);
    unsigned char r[2] = {1, 0}, g[2] = {1, 0}, b[2] = {1, 0};
    R_move_abs(40, 6);
    R_RGB_raster(2, 1, r, g, b, 1);
    /* Pixel 40 is red[1] + green[1] + blue[1] = 1 + 2 + 3 = 6; pixel 41 has all zeros and, with
       the last argument 1, is written as 1. */
    CHECK(pixel(img, 40, 6) == 6 && pixel(img, 41, 6) == 1);

    /* Far coordinates are clipped: the line crosses the image. */
    R_color(0x1ff);
    /* Endpoints far outside the 60-by-40 image are clipped, so row 30 is filled from 0 to 59 and
       row 29 is untouched. */
    R_move_abs(-2000000000, 30);
    R_cont_abs(2000000000, 30);
    CHECK(pixel(img, 0, 30) == 255 && pixel(img, 59, 30) == 255 && pixel(img, 30, 29) == 0);
    int px[3] = {-40000, 40000, 0}, py[3] = {-1, -1, 80000};
    R_polygon_abs(px, py, 3);
    CHECK(pixel(img, 0, 39) == 255 && pixel(img, 59, 0) == 255);
    /* Only the part of a raster within the image is visited. */
    const int fours[7] = {4, 4, 4, 4, 4, 4, 4};
    R_move_abs(-5, 38);
    /* The raster starts at x = -5 with a huge height: only columns 0 and 1 and rows 38 and 39 are
       written, and column 2 keeps the polygon's 255. */
    R_raster(7, 2147483647, 0, fours);
    CHECK(pixel(img, 1, 39) == 4 && pixel(img, 1, 38) == 4 && pixel(img, 2, 39) == 255);
    R_erase();
    CHECK(pixel(img, 0, 39) == 0 && pixel(img, 10, 10) == 0);
    /* The bounds match the 60 columns and 40 rows the display was created with. */
    CHECK(R_screen_left() == 0 && R_screen_top() == 0 && R_screen_rite() == 59 && R_screen_bot() == 39);
}

/* The display shows the image through its palette once told. */
static void shown(void)
{
    /* A dot of entry 7 at (50,35); after stabilizing, a 2-by-1 shot from (49,35) must read black
       and then the entry's colour (10,20,30). */
    int x = 50, y = 35;
    CHECK(R_reset_color(10, 20, 30, 7) == 1);
    R_color(7);
    R_polydots_abs(&x, &y, 1);
    R_stabilize();
    CHECK_TEXT(eval("update; rimage canvas .d shot 49 35 2 1 window; rimage bind -file shot -obj shotPixels;"
                    "set c [list [shotPixels vget 0 0 {1 2 3}] [shotPixels vget 1 0 {1 2 3}]];"
                    "shotPixels unbind; rimage close shot; set c"),
               "{0 0 0} {10 20 30}");
}

static void locations(void)
{
    int x = 1, y = 2, button = 0;
    /* The event is scheduled ahead because the call waits for input until it arrives. */
    eval("after 50 {event generate .d <ButtonPress-3> -x 7 -y 9}");
    CHECK(R_get_location_with_pointer(&x, &y, &button) == TCL_OK);
    CHECK(x == 7 && y == 9 && button == 3);
    eval("after 50 {event generate .d <Motion> -x 25 -y 15; event generate .d <ButtonPress-1> -x 20 -y 21}");
    CHECK(R_get_location_with_box(3, 4, &x, &y, &button) == TCL_OK);
    CHECK(x == 20 && y == 21 && button == 1);
    /* Script errors come back as they are. */
    eval("rename vdisp.get.line saved; proc vdisp.get.line args {error boom}");
    /* The script's error comes back as TCL_ERROR, and x and y keep their earlier values. */
    CHECK(R_get_location_with_line(0, 0, &x, &y, &button) == TCL_ERROR);
    CHECK_TEXT(Tcl_GetStringResult(interp), "boom");
    CHECK(x == 20 && y == 21);
    /* Puts the original procedure back for later use. */
    eval("rename vdisp.get.line {}; rename saved vdisp.get.line");
}

static void notices(void)
{
    printed();
    CHECK(R_panel_save("p", 1, 2, 3, 4) == 0);
    CHECK(R_panel_delete("p") == 0);
    CHECK(R_panel_restore("p") == 0);
    CHECK(R_pad_create("x") == 0 && R_pad_delete() == 0 && R_pad_delete_item("i") == 0);
    /* The pointer is set to its own address and count to 5, so seeing NULL and 0 afterwards proves
       that R_pad_list wrote both. */
    char **list = (char **)&list;
    int count = 5;
    CHECK(R_pad_list(&list, &count) == 0 && list == NULL && count == 0);
    R_pad_perror("pad", 2);
    R_pad_perror("", 9);
    CHECK_TEXT(printed(), "R_panel_save: p 1 2 3 4\nR_panel_delete: p\nR_panel_resotr: p\n"
                          "R_pad_create...\nP_pad_delete...\nP_pad_delete_item...\nR_pad_list...\n"
                          "pad : pad not foundunknown error");
}

/* Fills the form's entries, lets each key release carry its text, then
 * presses a button of the form. */
static void answerLater(const char *answers, const char *button)
{
    /* Scheduled before V_call, which waits; the key release lets each entry carry its new text
       before the button is invoked. */
    char script[1024];
    snprintf(script, sizeof script,
             "after 50 {foreach {w text} {%s} {"
             "  focus -force $w; update; $w delete 0 end; $w insert 0 $text; event generate $w <KeyRelease> -keysym a"
             "}; .vask.buttons.%s invoke}",
             answers, button);
    eval(script);
}

static void forms(void)
{
    int i = 5;
    double d = 1.5;
    char s[9] = "old";
    CHECK(V_clear() == 0);
    CHECK(V_line(0, "A form {with} [brackets]") == 0);
    CHECK(V_const(&i, 'i', 1, 0, 4) == 0);
    CHECK(V_ques(&i, 'i', 2, 10, 6) == 0);
    CHECK(V_ques(&d, 'd', 3, 10, 10) == 0);
    CHECK(V_ques(s, 's', 4, 10, 8) == 0);
    /* An unknown type letter is refused with -1. */
    CHECK(V_ques(&i, 'q', 5, 10, 8) == -1);
    CHECK(V_float_accuracy(3) <= 0);
    CHECK(V_intrpt_msg("Stop") == 0);
    CHECK_TEXT(eval(".vask.form.line0 cget -text"), "A form {with} [brackets]");
    /* The form variables start from the current values; the double shows as 1.500000. */
    CHECK_TEXT(eval("list $_vask(0) $_vask(1) $_vask(2)"), "5 1.500000 old");
    printed();
    answerLater(".vask.form.ques0 42 .vask.form.ques1 -3.25 .vask.form.ques2 {new text and more}", "ok");
    CHECK(V_call() == 1);
    CHECK(i == 42 && d == -3.25);
    /* s has 9 bytes and the question allows 8 characters, so "new text and more" is stored as "new
       text". */
    CHECK_TEXT(s, "new text");
    CHECK_TEXT(printed(), "");

    /* A value that is not an integer leaves the variable alone; the
     * interrupt button ends the form with 0. */
    CHECK(V_clear() == 0);
    CHECK(V_intrpt_GD_OK() == 0);
    CHECK(V_ques(&d, 'd', 1, 1, 10) == 0);
    CHECK(V_ques(&i, 'i', 2, 1, 6) == 0);
    /* The accuracy of 3 set earlier still applies after V_clear: -3.25 shows as -3.250. */
    CHECK_TEXT(eval("set _vask(0)"), "-3.250");
    answerLater(".vask.form.ques1 abc", "interrupt");
    /* The interrupt button ends the form with 0; "abc" is not an integer, so i keeps 42 and the
       error is printed. */
    CHECK(V_call() == 0);
    CHECK(i == 42);
    CHECK_TEXT(printed(), "vask error - id: 1 type: i value: abc\n");
}

int main(int argc, char **argv)
{
    /* Exit code 2 marks a wrong call, apart from 1 for failed checks. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s fixture-folder\n", argv[0]);
        return 2;
    }
    Tcl_FindExecutable(argv[0]);
    interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK) {
        fprintf(stderr, "Tcl_Init: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    /* Scripts build fixture paths from $fixtures. */
    Tcl_SetVar(interp, "fixtures", argv[1], TCL_GLOBAL_ONLY);
    /* The package is found through the folder named by QUIB_PKG_DIR. */
    if (strncmp(eval("package require Tk; lappend auto_path $env(QUIB_PKG_DIR); package require Quib"), "ERROR", 5) == 0) {
        fprintf(stderr, "%s\n", result);
        return 1;
    }
    /* The package prints with puts in this interpreter. */
    eval("set ::printed {}; rename puts realPuts; proc puts args {"
         "  append ::printed [lindex $args end]; if {[lindex $args 0] ne {-nonewline}} {append ::printed \\n}}");

    /* Before the driver is open nothing is drawn. */
    R_color(3);
    R_cont_abs(1, 1);
    /* With the driver not yet open, the screen's right edge reads 0. */
    CHECK(R_screen_rite() == 0);
    CHECK(R_close_driver() == 0);
    CHECK_TEXT(printed(), "driver not open.\ndriver not open.\ndriver not open.\n");
    CHECK(R_font("none") == 0);
    CHECK_TEXT(printed(), "Can't found font: none\n");

    CHECK_TEXT(eval("vdisp.create .d -rows 40 -columns 60; pack .d; update; grass driver open_driver"), "");
    /* The display's image is found by the tag kept in _comb(.d,rimage). */
    RAMIMG *img = quib_getRAMImageByTag(eval("set _comb(.d,rimage)"));
    CHECK(img != NULL);
    if (img) {
        drawing(img);
        shown();
        locations();
    }
    R_set_window(1, 2, 3, 4);
    R_text_rotation(15.5f);
    /* Only the first close finds an open driver. */
    CHECK(R_close_driver() == 1);
    CHECK(R_close_driver() == 0);
    /* The state is kept after closing: window 1 2 3 4 stored as 3 1 4 2, the last colour 7, the
       text rotation 15.5 in the size triple, and 256 RGB entries with entry 2 being {2 4 6} from
       the arrays. */
    CHECK_TEXT(eval("list $_comb(.d,cf-clip) $_comb(.d,cf-color) $_comb(.d,cf-textSize) [llength $_comb(.d,RGB)]"
                    " [lindex $_comb(.d,RGB) 2]"),
               "{3 1 4 2} 7 {0.750000 0.750000 15.500000} 256 {2 4 6}");
    printed();

    CHECK_TEXT(eval("grass fontDef alpha [file join $fixtures tiny.fnt]; grass fontDef beta [file join $fixtures tiny.fnt]"),
               "");
    char names[16];
    memset(names, 'x', sizeof names);
    /* With 8 bytes, seven characters fit before the terminator: "alpha,b" and a return of 7; with
       16 bytes the full "alpha,beta" gives 10. */
    CHECK(grassFont(names, 8) == 7);
    CHECK_TEXT(names, "alpha,b");
    CHECK(grassFont(names, sizeof names) == 10);
    CHECK_TEXT(names, "alpha,beta");

    notices();
    forms();
    eval("destroy .d");
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    Tcl_DeleteInterp(interp);
    return failures ? 1 : 0;
}
