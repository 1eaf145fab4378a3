// Console output and input, the engine's standard-stream functions and the
// progress meter.
#include "console/console.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/stdchan.h"
#include "frame/display.h"
#include "quib/console.h"

namespace quib::console {

namespace {

// Counts a console operation in progress, so that the standard channels
// pass what the console itself writes or reads to the stream below them.
class Busy {
public:
    // Raises the counter for exactly the lifetime of this object, so the counter drops again when
    // the scope ends, even if an exception leaves it. Copying is deleted because a copy would
    // lower the counter a second time.
    explicit Busy(int &counter) : counter_(counter) { ++counter_; }
    ~Busy() { --counter_; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    int &counter_;
};

// A function-local static shared by every thread, unlike the thread_local State. While it holds a
// callable, write hands all text to it and never reaches an interpreter.
Sink &sink()
{
    static Sink s;
    return s;
}

// Static storage lets conGets return a c_str pointer that stays valid after it returns. The next
// conGets call overwrites it.
std::string &lineBuffer()
{
    static std::string line;
    return line;
}

// Registered by setInterp through Tcl_CallWhenDeleted. It clears the pointer only when this
// thread's state still names the interpreter being deleted, so state().interp never keeps a freed
// interpreter.
void forgetInterp(ClientData data, Tcl_Interp *interp)
{
    if (state().interp == interp)
        state().interp = nullptr;
}

// Evaluates words as one command at global level in interp, leaving the
// interpreter's result and error state as they were.
int evalWords(Tcl_Interp *ip, std::initializer_list<Tcl_Obj *> words, std::string *result = nullptr)
{
    // The list starts with a zero reference count. Taking a reference keeps the command alive
    // while it is evaluated and lets it be freed after.
    Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
    for (Tcl_Obj *w : words)
        Tcl_ListObjAppendElement(nullptr, cmd, w);
    Tcl_IncrRefCount(cmd);
    // Preserve keeps ip's memory valid if the evaluated command deletes the interpreter. The
    // result is copied before the restore, because restoring overwrites it with the saved result.
    Tcl_Preserve(ip);
    Tcl_InterpState saved = Tcl_SaveInterpState(ip, TCL_OK);
    int code = Tcl_EvalObjEx(ip, cmd, TCL_EVAL_GLOBAL);
    if (result)
        *result = Tcl_GetStringResult(ip);
    Tcl_RestoreInterpState(ip, saved);
    Tcl_Release(ip);
    Tcl_DecrRefCount(cmd);
    return code;
}

Tcl_Obj *str(std::string_view s)
{
    return Tcl_NewStringObj(s.data(), int(s.size()));
}

}  // namespace

// Each thread has its own console interpreter, suppression deadline, meter values and busy
// counters.
State &state()
{
    thread_local State s;
    return s;
}

// A stored interpreter that is already being deleted counts as none, so callers never evaluate
// into a dying interpreter.
Tcl_Interp *interp()
{
    Tcl_Interp *ip = state().interp;
    return ip && !Tcl_InterpDeleted(ip) ? ip : nullptr;
}

// The deletion callback moves with the pointer: it is taken off the previous interpreter and put
// on the new one. Passing the current interpreter returns early, so it is not registered twice. A
// deleted ip is treated like null.
Tcl_Interp *setInterp(Tcl_Interp *ip)
{
    if (ip && Tcl_InterpDeleted(ip))
        ip = nullptr;
    Tcl_Interp *previous = state().interp;
    if (previous == ip)
        return previous;
    if (previous)
        Tcl_DontCallWhenDeleted(previous, forgetInterp, nullptr);
    state().interp = ip;
    if (ip)
        Tcl_CallWhenDeleted(ip, forgetInterp, nullptr);
    return previous;
}

void suppressOutput()
{
    // For 500 ms from now, write skips the interpreter, sends text only to echoToProcess and rings
    // no bells.
    state().suppressUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
}

bool outputSuppressed()
{
    return std::chrono::steady_clock::now() < state().suppressUntil;
}

bool textMeter()
{
    Tcl_Interp *ip = interp();
    // The text meter is used only when there is a live interpreter with no display and stderr is a
    // terminal.
    return ip && !frame::hasDisplay(ip) && ::isatty(STDERR_FILENO);
}

void drawTextMeter(const char *text, double value)
{
    // NaN counts as 0 and the value is clamped to 0..1 before rounding. For example 0.456 gives
    // 46, and 1.7 gives 100.
    const int percent = int(std::lround(std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0) * 100));
    char line[128];
    // The leading carriage return makes each call overwrite the same terminal line. The text is
    // padded or cut to 60 columns, so at most 67 bytes are formatted.
    int n = std::snprintf(line, sizeof line, "\r%-60.60s %3d%%", text ? text : "", percent);
    // snprintf returns the length it wanted, so the count is capped at the buffer. The flag is set
    // only when bytes were written, so endTextMeter adds a newline only after a meter was shown.
    if (n > 0 && ::write(STDERR_FILENO, line, std::min(std::size_t(n), sizeof line - 1)) > 0)
        state().textMeterShown = true;
    if (percent >= 100)
        endTextMeter();
}

void endTextMeter()
{
    // The flag is cleared only when the newline was written, so a failed write is tried again on
    // the next call.
    if (state().textMeterShown && ::write(STDERR_FILENO, "\n", 1) == 1)
        state().textMeterShown = false;
}

void setSink(Sink s)
{
    sink() = std::move(s);
}

void write(int channel, std::string_view text)
{
    // An installed sink takes precedence over everything below, including the meter and bell
    // handling.
    if (sink()) {
        sink()(channel, text);
        return;
    }
    Tcl_Interp *ip = interp();
    if (!ip)
        return;
    // Text goes below a meter line, not after it.
    endTextMeter();
    // The writing counter stays raised while puts or tkConsoleOutput runs, so the standard
    // channels pass this text on instead of routing it back here.
    Busy busy(state().writing);
    const bool isErr = channel == QUIB_CON_STDERR;
    const bool suppressed = outputSuppressed();
    std::string plain;
    plain.reserve(text.size());
    // Bell characters are removed from the text, and each one rings the interpreter's bell unless
    // output is suppressed. For example, "a\a\ab" writes "ab" and runs bell twice.
    for (char c : text) {
        if (c != '\a')
            plain += c;
        else if (!suppressed)
            evalWords(ip, {str("bell")});
    }
    // During suppression the interpreter is skipped. In Tk console mode the text is echoed only
    // when echo is set.
    if (suppressed) {
        if (!state().tkConsoleMode || state().echo)
            echoToProcess(isErr ? QUIB_CON_STDERR : QUIB_CON_STDOUT, plain);
        return;
    }
    if (state().tkConsoleMode) {
        evalWords(ip, {str("tkConsoleOutput"), str(isErr ? "stderr" : "stdout"), str(plain)});
        if (state().echo)
            echoToProcess(isErr ? QUIB_CON_STDERR : QUIB_CON_STDOUT, plain);
    } else
        evalWords(ip, {str("puts"), str("-nonewline"), str(isErr ? "stderr" : "stdout"), str(plain)});
    // With unblock set, pending events are handled without waiting until none is left.
    if (state().unblock)
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
}

bool readLine(std::string &line, bool oneChar)
{
    Tcl_Interp *ip = interp();
    // The line is cleared first, so every failure leaves it empty.
    line.clear();
    if (!ip)
        return false;
    Busy busy(state().reading);
    if (state().tkConsoleMode) {
        std::string ignored;
        if (evalWords(ip, oneChar ? std::initializer_list<Tcl_Obj *>{str("tkConsoleInput"), str("1")}
                                  : std::initializer_list<Tcl_Obj *>{str("tkConsoleInput")},
                      &ignored) != TCL_OK)
            return false;
        // The text that was read comes from the global consoleCmdLine variable, not from the
        // command's result.
        const char *v = Tcl_GetVar(ip, "consoleCmdLine", TCL_GLOBAL_ONLY);
        line = v ? v : "";
        return true;
    }
    // Plain channel mode: read the console interpreter's stdin directly.
    int mode = 0;
    // In this mode oneChar has no effect, and a whole line is read.
    Tcl_Channel in = Tcl_GetChannel(ip, "stdin", &mode);
    if (!in)
        return false;
    Tcl_Obj *obj = Tcl_NewObj();
    Tcl_IncrRefCount(obj);
    // Tcl_GetsObj drops the line end. It returns -1 at end of file or when no complete line is
    // available, and then the line stays empty.
    int n = Tcl_GetsObj(in, obj);
    if (n >= 0)
        line = Tcl_GetString(obj);
    Tcl_DecrRefCount(obj);
    return n >= 0;
}

// Works like evalWords, but on a script string. The result code is dropped, so errors in the
// script leave no trace.
void evalQuiet(const char *script)
{
    Tcl_Interp *ip = interp();
    if (!ip)
        return;
    Tcl_Preserve(ip);
    Tcl_InterpState saved = Tcl_SaveInterpState(ip, TCL_OK);
    Tcl_EvalEx(ip, script, -1, TCL_EVAL_GLOBAL);
    Tcl_RestoreInterpState(ip, saved);
    Tcl_Release(ip);
}

}  // namespace quib::console

using namespace quib;

namespace {

// Formatted text longer than 2047 bytes is cut to that length.
constexpr int kFormatBuffer = 2048;

int vconsolePrintf(int channel, const char *format, va_list ap) noexcept
{
    char buf[kFormatBuffer];
    // vsnprintf returns the full length it wanted. For example, 3000 characters give n = 3000 but
    // only 2047 are written and returned.
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0)
        return n;
    int len = n < kFormatBuffer ? n : kFormatBuffer - 1;
    // A noexcept function cannot let exceptions out, so a failing write is reported as -1.
    try {
        console::write(channel, std::string_view(buf, std::size_t(len)));
    } catch (...) {
        return -1;
    }
    return len;
}

bool isConsoleStream(FILE *stream)
{
    // Only stdout and stderr are routed to the console. Every other stream goes to the C library.
    return stream == stdout || stream == stderr;
}

int channelOf(FILE *stream)
{
    // Every console stream that is not stderr counts as stdout.
    return stream == stderr ? QUIB_CON_STDERR : QUIB_CON_STDOUT;
}

}  // namespace

// Returns length even when nothing was written: null text, a missing interpreter or an exception.
extern "C" int consolePuts(int channel, const char *text, int length) noexcept
{
    try {
        if (text && length > 0)
            console::write(channel, std::string_view(text, std::size_t(length)));
    } catch (...) {
    }
    return length;
}

// On success, returns a pointer into lineBuffer that stays valid until the next call. On failure,
// returns null with *length set to 0.
extern "C" const char *conGets(int *length) noexcept
{
    try {
        std::string &line = console::lineBuffer();
        if (console::readLine(line)) {
            if (length)
                *length = int(line.size());
            return line.c_str();
        }
    } catch (...) {
    }
    if (length)
        *length = 0;
    return nullptr;
}

// Returns 0 for failure and for an empty line alike, so a NUL byte cannot be told apart from no
// input. The cast keeps bytes 128–255 positive.
extern "C" int consoleGetchar(void) noexcept
{
    try {
        std::string line;
        if (console::readLine(line, true) && !line.empty())
            return static_cast<unsigned char>(line[0]);
    } catch (...) {
    }
    return 0;
}

extern "C" int conPrintf(const char *format, ...) noexcept
{
    va_list ap;
    va_start(ap, format);
    int n = vconsolePrintf(QUIB_CON_STDOUT, format, ap);
    va_end(ap);
    return n;
}

extern "C" int conErrPrintf(const char *format, ...) noexcept
{
    va_list ap;
    va_start(ap, format);
    int n = vconsolePrintf(QUIB_CON_STDERR, format, ap);
    va_end(ap);
    return n;
}

// In both branches the va_list is consumed, as vfprintf does.
extern "C" int quib_vfprintf(FILE *stream, const char *format, va_list args) noexcept
{
    if (!isConsoleStream(stream))
        return std::vfprintf(stream, format, args);
    return vconsolePrintf(channelOf(stream), format, args);
}

extern "C" int quib_fprintf(FILE *stream, const char *format, ...) noexcept
{
    va_list ap;
    va_start(ap, format);
    int n = quib_vfprintf(stream, format, ap);
    va_end(ap);
    return n;
}

extern "C" int quib_fputs(const char *text, FILE *stream) noexcept
{
    if (!isConsoleStream(stream))
        return std::fputs(text, stream);
    // The length is returned whatever happens to the console write.
    int len = int(std::strlen(text));
    consolePuts(channelOf(stream), text, len);
    return len;
}

extern "C" int quib_fputc(int c, FILE *stream) noexcept
{
    if (!isConsoleStream(stream))
        return std::fputc(c, stream);
    char ch = char(c);
    consolePuts(channelOf(stream), &ch, 1);
    // Returns the byte as unsigned, as fputc does. For example, c = -1 comes back as 255.
    return static_cast<unsigned char>(ch);
}

// Like gets, drops a trailing newline and keeps at most size-1 bytes. For example, size 4 and line
// "hello" give "hel".
extern "C" char *quib_gets(char *buffer, int size) noexcept
{
    if (!buffer || size <= 0)
        return nullptr;
    int len = 0;
    const char *line = conGets(&len);
    if (!line)
        return nullptr;
    if (len > 0 && line[len - 1] == '\n')
        len--;
    if (len > size - 1)
        len = size - 1;
    std::memcpy(buffer, line, std::size_t(len));
    buffer[len] = '\0';
    return buffer;
}

extern "C" char *quib_fgets(char *buffer, int size, FILE *stream) noexcept
{
    if (stream != stdin)
        return std::fgets(buffer, size, stream);
    if (!buffer || size <= 0)
        return nullptr;
    int len = 0;
    const char *line = conGets(&len);
    if (!line)
        return nullptr;
    // A console line carries no newline; fgets callers expect one.
    int room = size - 1;
    int n = len < room ? len : room;
    std::memcpy(buffer, line, std::size_t(n));
    if (n < room && (n == 0 || buffer[n - 1] != '\n'))
        buffer[n++] = '\n';
    buffer[n] = '\0';
    return buffer;
}

extern "C" int quib_fgetc(FILE *stream) noexcept
{
    if (stream != stdin)
        return std::fgetc(stream);
    int c = consoleGetchar();
    // consoleGetchar's 0 for no input becomes EOF.
    return c ? c : EOF;
}

extern "C" int quib_scanf(const char *format, ...) noexcept
{
    int len = 0;
    // Each call reads one whole console line. Whatever the format does not match is lost.
    const char *line = conGets(&len);
    if (!line)
        return EOF;
    va_list ap;
    va_start(ap, format);
    int n = std::vsscanf(line, format, ap);
    va_end(ap);
    return n;
}

extern "C" int quib_fscanf(FILE *stream, const char *format, ...) noexcept
{
    va_list ap;
    va_start(ap, format);
    int n;
    if (stream != stdin) {
        n = std::vfscanf(stream, format, ap);
    } else {
        int len = 0;
        const char *line = conGets(&len);
        n = line ? std::vsscanf(line, format, ap) : EOF;
    }
    va_end(ap);
    return n;
}

extern "C" void meterReset(void) noexcept
{
    auto &st = console::state();
    // A meterStep of zero turns the meter off, so reset and set then do nothing.
    if (!console::interp() || st.meterStep == 0.0f)
        return;
    st.meterValue = 0.0;
    // In text mode a reset only ends the current meter line. The widget is reset only in graphical
    // mode.
    if (console::textMeter()) {
        console::endTextMeter();
        return;
    }
    console::evalQuiet("meter.reset .status.info.meter");
}

extern "C" void meterSet(const char *text, double value) noexcept
{
    auto &st = console::state();
    Tcl_Interp *ip = console::interp();
    if (!ip || st.meterStep == 0.0f)
        return;
    st.meterValue = value;
    if (console::textMeter()) {
        console::drawTextMeter(text, value);
        return;
    }
    try {
        char num[64];
        // For example, 0.5 is formatted as "0.500000".
        std::snprintf(num, sizeof num, "%f", value);
        // Building a Tcl list quotes the text, so a label with spaces or brackets stays one word
        // when the list's string is evaluated as a script.
        Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
        Tcl_IncrRefCount(cmd);
        for (const char *w : {"meter.set", ".status.info.meter", static_cast<const char *>(num), text ? text : ""})
            Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj(w, -1));
        console::evalQuiet(Tcl_GetString(cmd));
        Tcl_DecrRefCount(cmd);
    } catch (...) {
    }
}

extern "C" float meterInc(void) noexcept
{
    return console::state().meterStep;
}

extern "C" void conGotoXY(int x, int y) noexcept
{
    char script[64];
    std::snprintf(script, sizeof script, "tkConsoleXY %d %d", x, y);
    console::evalQuiet(script);
}

extern "C" void conClear(void) noexcept
{
    console::evalQuiet("clear");
}

extern "C" int conPoll(void) noexcept
{
    auto &st = console::state();
    // With no interpreter, or status 0, it returns at once without handling any events.
    if (!console::interp() || st.status == 0)
        return st.status;
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
    // Status 2 runs the pause procedure, and status 3 runs the abort procedure.
    if (st.status == 2)
        console::evalQuiet("quib.pause");
    // A pause may end in an abort; the abort procedure may clear the
    // request once it is taken, so the caller gets the value it answered.
    int status = st.status;
    if (status == 3)
        console::evalQuiet("quib.abort");
    return status;
}
