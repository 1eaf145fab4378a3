// The auxiliary thread of `quib thread`: one console slot of its own, with
// its interpreters, its Tk and its event loop. Tk 8.6 keeps windows,
// images and the display connection per thread, so the thread's windows
// are served by the thread alone; it ends when its slot is empty or when it
// is told to stop.
#include <tk.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/slots.h"
#include "frame/tclutil.h"
#include "frame/text.h"

namespace quib::console {

namespace {

struct AuxThread {
    Tcl_ThreadId id = nullptr;  // the held handle; touched by the family thread only
    std::atomic<int> flag{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    Origin origin;  // what the thread's interpreters inherit
    // Start-up handshake: Tcl forbids new interpreters once its exit has
    // begun, so `quib thread` returns only when the thread has made its
    // interpreters (or failed to), and an exit never meets a start-up.
    std::mutex mutex;
    std::condition_variable changed;
    bool startedUp = false;
    bool startOk = false;
};

AuxThread &aux()
{
    static AuxThread t;
    return t;
}

thread_local int ownSlot = kSlotCount;

int stopEventProc(Tcl_Event *, int)
{
    // Closing the windows also ends a console read that waits for input.
    deleteSlot(ownSlot);
    return 1;
}

bool slotInUse(int k)
{
    return slotApp(k) || slotCon(k);
}

Tcl_ThreadCreateType threadMain(ClientData)
{
    AuxThread &t = aux();
    int k = kSlotCount;
    std::string error;
    // Slot 0 stays with the interpreter that loaded the package.
    const bool ok = createConsole(nullptr, t.origin, 1, k, error) == TCL_OK;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.startedUp = true;
        t.startOk = ok;
    }
    t.changed.notify_all();
    if (ok) {
        ownSlot = k;
        while (!t.stop.load() && slotInUse(k))
            Tcl_DoOneEvent(0);
        closeEverything(true);
    }
    t.ended = true;
    Tcl_ExitThread(0);
    TCL_THREAD_CREATE_RETURN;
}

}  // namespace

int threadFlag()
{
    return aux().flag.load();
}

bool stopAuxThread()
{
    AuxThread &t = aux();
    if (!t.id)
        return true;
    t.stop = true;
    if (!t.ended.load()) {
        auto *event = static_cast<Tcl_Event *>(static_cast<void *>(Tcl_Alloc(sizeof(Tcl_Event))));
        event->proc = stopEventProc;
        event->nextPtr = nullptr;
        Tcl_ThreadQueueEvent(t.id, event, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(t.id);
    }
    int result = 0;
    bool joined = Tcl_JoinThread(t.id, &result) == TCL_OK;
    t.id = nullptr;
    return joined;
}

int threadCommand(Tcl_Interp *interp)
{
    AuxThread &t = aux();
    if (!onFamilyThread())
        return tcl::error(interp, msg::kThreadFailed);
    if (!t.id) {
        t.flag = 1;
        t.stop = false;
        t.ended = false;
        t.origin = originOf(interp);
        t.startedUp = false;
        if (Tcl_CreateThread(&t.id, threadMain, nullptr, TCL_THREAD_STACK_DEFAULT, TCL_THREAD_JOINABLE) != TCL_OK) {
            t.id = nullptr;
            return tcl::error(interp, msg::kThreadFailed);
        }
        bool ok;
        {
            std::unique_lock<std::mutex> lock(t.mutex);
            t.changed.wait(lock, [&] { return t.startedUp; });
            ok = t.startOk;
        }
        if (!ok) {
            stopAuxThread();
            t.flag = 0;
            return tcl::error(interp, msg::kThreadFailed);
        }
        return tcl::setResult(interp, format(msg::kThreadStart, t.flag.load()));
    }
    t.flag = 0;
    if (!stopAuxThread())
        return tcl::error(interp, msg::kThreadCloseFailed);
    return tcl::setResult(interp, format(msg::kThreadClosed, t.flag.load()));
}

}  // namespace quib::console
