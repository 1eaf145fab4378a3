// Console layer: the console interpreter that receives the engine's output
// and answers its input, the suppression and unblock switches and the meter.
#pragma once

#include <tcl.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quib::console {

// One per thread: Tcl interpreters, their timers and the standard channels
// belong to the thread that made them, so a thread with its own console
// windows keeps its own console.
struct State {
    Tcl_Interp *interp = nullptr;  // console interpreter; null when none
    bool tkConsoleMode = false;    // tkConsoleOutput/tkConsoleInput instead of puts/gets
    // Console windows get no output until then: an interpreter is being
    // deleted. Held by the clock rather than by a timer, so that it ends
    // in scripts that never enter the event loop.
    std::chrono::steady_clock::time_point suppressUntil{};
    int unblock = 0;               // process pending events after every write
    int status = 0;                // 2 pause, 3 abort
    float meterStep = 0.05f;       // 0 switches the meter off
    double meterValue = 0.0;
    bool echo = true;              // Tk console mode: copy output to the process's own stream
    bool textMeterShown = false;   // a meter line is on standard error, not ended yet
    int writing = 0;               // console writes in progress on this thread
    int reading = 0;               // console reads in progress on this thread
};

State &state();

// The live console interpreter, or null.
Tcl_Interp *interp();
// Makes interp the console interpreter; returns the previous one. The
// console forgets an interpreter when it is deleted.
Tcl_Interp *setInterp(Tcl_Interp *interp);

// Holds console output back for the 500 ms that follow an interpreter's
// deletion; the copy to the process's own streams goes on.
void suppressOutput();
bool outputSuppressed();

// Writes text to the console as stdout (QUIB_CON_STDOUT) or stderr.
void write(int channel, std::string_view text);
inline void out(std::string_view text) { write(4, text); }
inline void err(std::string_view text) { write(8, text); }

// Without a display the meter is a line of text on standard error, drawn
// again in place, when standard error is a terminal; a write to the
// console ends the line first.
bool textMeter();
void drawTextMeter(const char *text, double value);
void endTextMeter();

// Reads one line through the console; false when nothing was read.
bool readLine(std::string &line, bool oneChar = false);

// Unit tests route console output into strings instead of an interpreter.
using Sink = std::function<void(int channel, std::string_view text)>;
void setSink(Sink sink);

// Whether interp has the console family's quib command.
bool hasFamily(Tcl_Interp *interp);

// Evaluates a script in the console interpreter, ignoring errors and
// keeping that interpreter's result.
void evalQuiet(const char *script);

}  // namespace quib::console
