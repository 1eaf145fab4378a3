/* Draws the shapes of a file through the exported R_* functions into a
 * 4096 x 4096 virtual display image and prints the seconds of the two
 * phases: "lines_wall lines_cpu polygons_wall polygons_cpu".
 *   rdriverbench SHAPES OUT
 * SHAPES: int32 line count, then x0 y0 x1 y1 per line; int32 polygon
 * count, then per polygon its vertex count and x y pairs. Line i and
 * polygon i take colour i % 255 + 1. The image is written raw to OUT. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <tcl.h>

#include "quib/ramimg.h"
#include "quib/rdriver.h"

static double seconds(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

static int *readShapes(const char *path, long *count)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    long bytes = ftell(f);
    fseek(f, 0, SEEK_SET);
    int *v = malloc((size_t)bytes);
    if (!v || fread(v, 1, (size_t)bytes, f) != (size_t)bytes) {
        free(v);
        v = NULL;
    }
    fclose(f);
    *count = bytes / (long)sizeof(int);
    return v;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s SHAPES OUT\n", argv[0]);
        return 2;
    }
    long n = 0;
    int *v = readShapes(argv[1], &n);
    if (!v || n < 2) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK ||
        Tcl_Eval(interp, "lappend auto_path $env(QUIB_PKG_DIR); package require Quib;"
                         "rimage open bench MBSQ -rows 4096 -columns 4096 -nindices 256;"
                         "set _comb(.b,class) vdisp; set _comb(.b,rimage) bench; set virtural_display .b;"
                         "grass driver open_driver") != TCL_OK) {
        fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
        return 1;
    }

    const int *p = v, *end = v + n;
    int lines = *p++;
    double w0 = seconds(CLOCK_MONOTONIC), c0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < lines && p + 4 <= end; i++, p += 4) {
        R_color(i % 255 + 1);
        R_move_abs(p[0], p[1]);
        R_cont_abs(p[2], p[3]);
    }
    double w1 = seconds(CLOCK_MONOTONIC), c1 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    int polygons = p < end ? *p++ : 0;
    int xs[64], ys[64];
    for (int i = 0; i < polygons && p < end; i++) {
        int k = *p++;
        if (k < 0 || k > 64 || p + 2 * k > end)
            break;
        for (int j = 0; j < k; j++) {
            xs[j] = p[2 * j];
            ys[j] = p[2 * j + 1];
        }
        p += 2 * k;
        R_color(i % 255 + 1);
        R_polygon_abs(xs, ys, k);
    }
    double w2 = seconds(CLOCK_MONOTONIC), c2 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    printf("%.3f %.3f %.3f %.3f\n", w1 - w0, c1 - c0, w2 - w1, c2 - c1);

    RAMIMG *img = quib_getRAMImageByTag("bench");
    FILE *out = fopen(argv[2], "wb");
    int ok = img && out;
    for (int y = 0; ok && y < 4096; y++)
        ok = fwrite(quib_getRAMImageLine(img, y, 0, 1), 1, 4096, out) == 4096;
    if (out)
        fclose(out);
    R_close_driver();
    free(v);
    return ok ? 0 : 1;
}
