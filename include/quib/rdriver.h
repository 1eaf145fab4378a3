/* The raster display driver and the screen forms: drawing code written
 * against the R_* interface draws into the RAM image of a virtual display
 * (a script-level widget whose driver is opened with `grass driver
 * open_driver`), and form code written against the V_* interface asks its
 * questions in Tk entries. Functions that need the open driver print
 * "driver not open.\n" on the error channel and do nothing while it is
 * closed. Pixels take the low byte of the current colour; drawing is
 * clipped to the driver's window and to the image. */
#ifndef QUIB_RDRIVER_H
#define QUIB_RDRIVER_H

#include "quib/quib.h"

/* ------------------------------------------------------------- the driver */

/* Writes the state back to the display, refreshes it and closes the
 * driver: 1, or 0 when it was not open. */
QUIB_EXTERN int R_close_driver(void) QUIB_NOEXCEPT;

/* Colours: the colour table is always fixed. */
QUIB_EXTERN int R_color_table_fixed(void) QUIB_NOEXCEPT;  /* 0 */
QUIB_EXTERN int R_color_table_float(void) QUIB_NOEXCEPT;  /* -1 */
/* Palette entry index (0 ... 255) of the image: 1. */
QUIB_EXTERN int R_reset_color(unsigned char red, unsigned char green, unsigned char blue, int index) QUIB_NOEXCEPT;
/* Entries min ... max from red[i - min], green[i - min], blue[i - min]: 1. */
QUIB_EXTERN int R_reset_colors(int min, int max, const unsigned char *red, const unsigned char *green,
                               const unsigned char *blue) QUIB_NOEXCEPT;
QUIB_EXTERN void R_color(int color) QUIB_NOEXCEPT;
QUIB_EXTERN void R_standard_color(int color) QUIB_NOEXCEPT;
/* The current colour becomes the sum of the red contribution of entry
 * red, the green one of entry green and the blue one of entry blue of the
 * RGB table. */
QUIB_EXTERN void R_RGB_color(unsigned char red, unsigned char green, unsigned char blue) QUIB_NOEXCEPT;
/* Fills the RGB table from three arrays of 256 entries. */
QUIB_EXTERN void R_set_RGB_color(const unsigned char *red, const unsigned char *green,
                                 const unsigned char *blue) QUIB_NOEXCEPT;
/* The highest palette index set so far. */
QUIB_EXTERN int R_get_num_colors(void) QUIB_NOEXCEPT;
QUIB_EXTERN void R_color_offset(int offset) QUIB_NOEXCEPT;

/* The screen is the image: 0, rows - 1, 0, columns - 1. */
QUIB_EXTERN int R_screen_top(void) QUIB_NOEXCEPT;
QUIB_EXTERN int R_screen_bot(void) QUIB_NOEXCEPT;
QUIB_EXTERN int R_screen_left(void) QUIB_NOEXCEPT;
QUIB_EXTERN int R_screen_rite(void) QUIB_NOEXCEPT;

/* The current position. */
QUIB_EXTERN void R_move_abs(int x, int y) QUIB_NOEXCEPT;
QUIB_EXTERN void R_move_rel(int dx, int dy) QUIB_NOEXCEPT;
QUIB_EXTERN int R_curx(void) QUIB_NOEXCEPT;
QUIB_EXTERN int R_cury(void) QUIB_NOEXCEPT;

/* Lines in the current colour from the current position, which moves to
 * their end; box outlines end at (x2, y2). */
QUIB_EXTERN void R_cont_abs(int x, int y) QUIB_NOEXCEPT;
QUIB_EXTERN void R_cont_rel(int dx, int dy) QUIB_NOEXCEPT;
QUIB_EXTERN void R_box_abs(int x1, int y1, int x2, int y2) QUIB_NOEXCEPT;
QUIB_EXTERN void R_box_rel(int dx, int dy) QUIB_NOEXCEPT;

/* Points, connected lines and filled polygons (even-odd rule, the pixels
 * whose centres lie inside) through n points; the _rel forms take each
 * point relative to the one before, the first relative to the current
 * position. The position ends at the last point. */
QUIB_EXTERN void R_polydots_abs(const int *x, const int *y, int n) QUIB_NOEXCEPT;
QUIB_EXTERN void R_polydots_rel(const int *x, const int *y, int n) QUIB_NOEXCEPT;
QUIB_EXTERN void R_polyline_abs(const int *x, const int *y, int n) QUIB_NOEXCEPT;
QUIB_EXTERN void R_polyline_rel(const int *x, const int *y, int n) QUIB_NOEXCEPT;
QUIB_EXTERN void R_polygon_abs(const int *x, const int *y, int n) QUIB_NOEXCEPT;
QUIB_EXTERN void R_polygon_rel(const int *x, const int *y, int n) QUIB_NOEXCEPT;

/* rows rows of the same n values, row r at the current y + r, from the
 * current x. A zero value leaves its pixel alone, or writes 1 when
 * withZeros is not 0. The RGB form takes each value as the sum of the
 * table contributions of red[i], green[i] and blue[i]. */
QUIB_EXTERN void R_raster(int n, int rows, int withZeros, const int *values) QUIB_NOEXCEPT;
QUIB_EXTERN void R_RGB_raster(int n, int rows, const unsigned char *red, const unsigned char *green,
                              const unsigned char *blue, int withZeros) QUIB_NOEXCEPT;

/* The clip window, edges included. */
QUIB_EXTERN void R_set_window(int top, int bottom, int left, int right) QUIB_NOEXCEPT;

/* Stroke text. R_font works with the driver closed: 1, or 0 (with a
 * message) when there is no such font. Sizes are in pixels, the rotation
 * in degrees counter-clockwise. */
QUIB_EXTERN int R_font(const char *name) QUIB_NOEXCEPT;
QUIB_EXTERN void R_text_size(int width, int height) QUIB_NOEXCEPT;
QUIB_EXTERN void R_text_rotation(float degrees) QUIB_NOEXCEPT;
QUIB_EXTERN void R_text(const char *text) QUIB_NOEXCEPT;
QUIB_EXTERN void R_get_text_box(const char *text, int *top, int *bottom, int *left, int *right) QUIB_NOEXCEPT;

/* Clears every sample of the image to 0. */
QUIB_EXTERN void R_erase(void) QUIB_NOEXCEPT;
QUIB_EXTERN void R_flush(void) QUIB_NOEXCEPT;
/* Redraws every display of the image. */
QUIB_EXTERN void R_stabilize(void) QUIB_NOEXCEPT;

/* Locations chosen on the display by its script procedures; x, y go in as
 * the start and come back as the choice. TCL_OK, or the script's error
 * code (its message is the interpreter's result). */
QUIB_EXTERN int R_get_location_with_pointer(int *x, int *y, int *button) QUIB_NOEXCEPT;
QUIB_EXTERN int R_get_location_with_line(int x0, int y0, int *x, int *y, int *button) QUIB_NOEXCEPT;
QUIB_EXTERN int R_get_location_with_box(int x0, int y0, int *x, int *y, int *button) QUIB_NOEXCEPT;

/* Panels and pads are not kept: each prints a notice and returns 0 (the
 * list outputs come back empty). */
QUIB_EXTERN int R_panel_save(const char *name, int top, int bottom, int left, int right) QUIB_NOEXCEPT;
QUIB_EXTERN int R_panel_delete(const char *name) QUIB_NOEXCEPT;
QUIB_EXTERN int R_panel_restore(const char *name) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_append_item(const char *item, const char *value, int replace) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_create(const char *pad) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_current(char *name) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_delete(void) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_delete_item(const char *name) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_freelist(char **list, int count) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_get_item(const char *name, char ***list, int *count) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_invent(char *pad) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_list(char ***list, int *count) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_select(const char *pad) QUIB_NOEXCEPT;
QUIB_EXTERN int R_pad_set_item(const char *name, const char *value) QUIB_NOEXCEPT;
/* Prints msg, " : " when msg is not empty, and the text of code. */
QUIB_EXTERN void R_pad_perror(const char *msg, int code) QUIB_NOEXCEPT;

/* The names of every defined font joined by ",", as much as fits in size
 * bytes with the terminating NUL; returns the characters written. */
QUIB_EXTERN int grassFont(char *buffer, int size) QUIB_NOEXCEPT;

/* ------------------------------------------------------------------ forms */

/* Types of form values: 'i' int, 'l' long, 'f' float, 'd' double, 's' a
 * string buffer of at least len + 1 bytes. The form reaches the variables
 * of its questions until V_call returns or V_clear starts a new form.
 * Each returns 0, or -1 when the form's script procedure failed (or a type
 * is unknown). */
QUIB_EXTERN int V_clear(void) QUIB_NOEXCEPT;
QUIB_EXTERN int V_line(int line, const char *text) QUIB_NOEXCEPT;
QUIB_EXTERN int V_const(void *variable, char type, int row, int col, int len) QUIB_NOEXCEPT;
QUIB_EXTERN int V_ques(void *variable, char type, int row, int col, int len) QUIB_NOEXCEPT;
/* Decimals of float and double values (0 or less: "%f"); returns the
 * previous setting. */
QUIB_EXTERN int V_float_accuracy(int decimals) QUIB_NOEXCEPT;
/* Shows the form until it is answered: the form's return value, or -1. */
QUIB_EXTERN int V_call(void) QUIB_NOEXCEPT;
QUIB_EXTERN int V_intrpt_GD_OK(void) QUIB_NOEXCEPT;
QUIB_EXTERN int V_intrpt_msg(const char *msg) QUIB_NOEXCEPT;

#endif
