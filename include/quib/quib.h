/* Quib: raster image processing, remote sensing and GIS for Tcl/Tk.
 * Package entry points and helpers shared by every subsystem. */
#ifndef QUIB_QUIB_H
#define QUIB_QUIB_H

#include <tcl.h>

#ifdef __cplusplus
#define QUIB_EXTERN extern "C" __attribute__((visibility("default")))
#define QUIB_NOEXCEPT noexcept
#else
#define QUIB_EXTERN extern __attribute__((visibility("default")))
#define QUIB_NOEXCEPT
#endif

#define QUIB_PACKAGE_NAME "Quib"
#define QUIB_VERSION "4.010"

/* Load entries: the package itself and the console shell. */
QUIB_EXTERN int Quib_Init(Tcl_Interp *interp) QUIB_NOEXCEPT;
QUIB_EXTERN int Console_Init(Tcl_Interp *interp) QUIB_NOEXCEPT;

/* Formats into a 16384-byte ring; the string stays valid until the ring
 * wraps (about 15 KB of later output), so use it at once. */
QUIB_EXTERN const char *fmt(const char *format, ...) QUIB_NOEXCEPT
    __attribute__((format(printf, 1, 2)));

/* Append numbers to the interpreter result ("%.6g"; several values become
 * one string, wrapped in braces when the result already held something). */
QUIB_EXTERN void quib_appendFloatResult(Tcl_Interp *interp, const float *values, int count) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_appendDoubleResult(Tcl_Interp *interp, const double *values, int count) QUIB_NOEXCEPT;

#endif
