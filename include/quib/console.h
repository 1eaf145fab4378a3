/* Console I/O: where the engine's messages, prompts and progress go. */
#ifndef QUIB_CONSOLE_H
#define QUIB_CONSOLE_H

#include <stdarg.h>
#include <stdio.h>
#include "quib/quib.h"

/* Channel ids of consolePuts. */
#define QUIB_CON_STDOUT 4
#define QUIB_CON_STDERR 8

QUIB_EXTERN int consolePuts(int channel, const char *text, int length) QUIB_NOEXCEPT;
/* One line read through the console; owned by the console layer until the
 * next read. Null when nothing was read. */
QUIB_EXTERN const char *conGets(int *length) QUIB_NOEXCEPT;
QUIB_EXTERN int consoleGetchar(void) QUIB_NOEXCEPT;

/* Formatted console output (2048-byte buffer). */
QUIB_EXTERN int conPrintf(const char *format, ...) QUIB_NOEXCEPT __attribute__((format(printf, 1, 2)));
QUIB_EXTERN int conErrPrintf(const char *format, ...) QUIB_NOEXCEPT __attribute__((format(printf, 1, 2)));

/* Standard-stream functions of the engine: stdout and stderr go to the
 * console, other streams to their file; stdin reads through the console. */
QUIB_EXTERN int quib_fprintf(FILE *stream, const char *format, ...) QUIB_NOEXCEPT
    __attribute__((format(printf, 2, 3)));
QUIB_EXTERN int quib_vfprintf(FILE *stream, const char *format, va_list args) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_fputs(const char *text, FILE *stream) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_fputc(int c, FILE *stream) QUIB_NOEXCEPT;
QUIB_EXTERN char *quib_gets(char *buffer, int size) QUIB_NOEXCEPT;
QUIB_EXTERN char *quib_fgets(char *buffer, int size, FILE *stream) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_fgetc(FILE *stream) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_scanf(const char *format, ...) QUIB_NOEXCEPT __attribute__((format(scanf, 1, 2)));
QUIB_EXTERN int quib_fscanf(FILE *stream, const char *format, ...) QUIB_NOEXCEPT
    __attribute__((format(scanf, 2, 3)));

/* Progress meter. */
QUIB_EXTERN void meterReset(void) QUIB_NOEXCEPT;
QUIB_EXTERN void meterSet(const char *text, double value) QUIB_NOEXCEPT;
QUIB_EXTERN float meterInc(void) QUIB_NOEXCEPT;

/* Console cursor and clearing. */
QUIB_EXTERN void conGotoXY(int x, int y) QUIB_NOEXCEPT;
QUIB_EXTERN void conClear(void) QUIB_NOEXCEPT;

/* Long work polls this: 0 go on, 2 pause asked, 3 abort asked. */
QUIB_EXTERN int conPoll(void) QUIB_NOEXCEPT;

#endif
