// Tcl's standard channels routed to the console. Tcl shares the records of
// its channel types between all channels and keeps them read-only, so the
// routing is a channel layer of our own: stacked on a standard channel that
// exists, or standing alone as "console0", "console1" or "console2" where
// the process has none. Standard channels belong to a thread in Tcl: each
// thread hooks its own.
#pragma once

#include <tcl.h>

#include <string_view>

namespace quib::console {

// Hooks this thread's standard channels once (later calls only make sure
// of it) and registers them in interp. With report set, the steps are
// written to the console ("create channels...", "modify console1...", ...).
void hookStdChannels(Tcl_Interp *interp, bool report);

// Puts this thread's standard channels back as they were.
void unhookStdChannels();

// Whether this thread's standard channel (0 stdin, 1 stdout, 2 stderr)
// goes through the console layer.
bool stdChannelHooked(int id);

// Writes text to the stream under the console layer of stdout or stderr
// (QUIB_CON_STDOUT or QUIB_CON_STDERR); nothing when there is none.
void echoToProcess(int channel, std::string_view text);

}  // namespace quib::console
