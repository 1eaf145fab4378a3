// A few threads that decode pieces of a file side by side (strips and
// tiles): the calling thread takes items too and waits for the last one.
// The work must not touch the interpreter, the console or the registry.
#pragma once

#include <functional>

namespace quib::ramimg {

// Threads that may run items at once, the caller included (at least 1).
int parallelWorkers();

// Runs work(item, worker) for every item of 0 ... count - 1 and returns
// when all are done; worker (0 ... parallelWorkers() - 1) tells which
// thread runs it, so that each can keep buffers of its own. Calls from
// several threads at once take turns.
void parallelFor(int count, const std::function<void(int item, int worker)> &work);

}  // namespace quib::ramimg
