// Tcl's standard channels routed to the console through a channel layer of
// our own, stacked on the standard channel or standing in for a missing one.
#include "console/stdchan.h"

#include <memory>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "frame/text.h"
#include "quib/console.h"

namespace quib::console {

namespace {

struct Layer {
    int id = 0;                   // 0 stdin, 1 stdout, 2 stderr
    Tcl_Channel self = nullptr;   // this layer's channel
    Tcl_Channel below = nullptr;  // the standard channel under it; null when standing alone
    std::string pending;          // rest of a console line not delivered yet
    std::string encoding, buffering;  // options of the channel below, put back on unhooking
};

struct Hooks {
    Layer *layer[3] = {nullptr, nullptr, nullptr};
    bool exitHandler = false;
};

thread_local Hooks hooks;

const int kStd[3] = {TCL_STDIN, TCL_STDOUT, TCL_STDERR};
const int kMode[3] = {TCL_READABLE, TCL_WRITABLE, TCL_WRITABLE};
const char *const kNames[3] = {"console0", "console1", "console2"};

int consoleChannelOf(int id)
{
    return id == 2 ? QUIB_CON_STDERR : QUIB_CON_STDOUT;
}

int layerClose(ClientData data, Tcl_Interp *)
{
    auto *l = static_cast<Layer *>(data);
    if (hooks.layer[l->id] == l)
        hooks.layer[l->id] = nullptr;
    delete l;
    return 0;
}

int layerInput(ClientData data, char *buf, int toRead, int *errorCode)
{
    auto *l = static_cast<Layer *>(data);
    *errorCode = 0;
    if (toRead <= 0)
        return 0;
    if (l->pending.empty()) {
        const State &st = state();
        // What the console itself reads goes to the stream below.
        if (st.reading == 0 && st.writing == 0 && interp()) {
            std::string line;
            if (!readLine(line))
                return 0;
            l->pending = std::move(line);
            l->pending += '\n';
        } else if (l->below) {
            int n = Tcl_ReadRaw(l->below, buf, toRead);
            if (n < 0)
                *errorCode = Tcl_GetErrno();
            return n;
        } else {
            return 0;
        }
    }
    // A line longer than Tcl's buffer is handed over in pieces.
    int n = int(l->pending.size()) < toRead ? int(l->pending.size()) : toRead;
    l->pending.copy(buf, std::size_t(n));
    l->pending.erase(0, std::size_t(n));
    return n;
}

int layerOutput(ClientData data, const char *buf, int toWrite, int *errorCode)
{
    auto *l = static_cast<Layer *>(data);
    *errorCode = 0;
    if (toWrite <= 0)
        return 0;
    if (state().writing == 0 && interp()) {
        write(consoleChannelOf(l->id), std::string_view(buf, std::size_t(toWrite)));
        return toWrite;
    }
    if (!l->below)
        return toWrite;
    int n = Tcl_WriteRaw(l->below, buf, toWrite);
    if (n < 0)
        *errorCode = Tcl_GetErrno();
    return n;
}

void layerWatch(ClientData data, int mask)
{
    auto *l = static_cast<Layer *>(data);
    if (!l->below)
        return;
    if (Tcl_DriverWatchProc *watch = Tcl_ChannelWatchProc(Tcl_GetChannelType(l->below)))
        watch(Tcl_GetChannelInstanceData(l->below), mask);
}

int layerHandle(ClientData data, int direction, ClientData *handle)
{
    auto *l = static_cast<Layer *>(data);
    return l->below ? Tcl_GetChannelHandle(l->below, direction, handle) : TCL_ERROR;
}

int layerBlockMode(ClientData, int)
{
    return 0;
}

int layerHandler(ClientData, int mask)
{
    return mask;
}

#define QUIB_LAYER_TYPE(name)                                                                             \
    {                                                                                                     \
        name, TCL_CHANNEL_VERSION_5, layerClose, layerInput, layerOutput, nullptr, nullptr, nullptr,      \
            layerWatch, layerHandle, nullptr, layerBlockMode, nullptr, layerHandler, nullptr, nullptr,    \
            nullptr                                                                                       \
    }

const Tcl_ChannelType kTypes[3] = {
    QUIB_LAYER_TYPE("conStdin"),
    QUIB_LAYER_TYPE("ConsoleStdout"),
    QUIB_LAYER_TYPE("conStderr"),
};

#undef QUIB_LAYER_TYPE

std::string channelOption(Tcl_Channel chan, const char *name)
{
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    std::string value;
    if (Tcl_GetChannelOption(nullptr, chan, name, &ds) == TCL_OK)
        value = Tcl_DStringValue(&ds);
    Tcl_DStringFree(&ds);
    return value;
}

void report(bool on, const std::string &text)
{
    if (on)
        out(text);
}

bool isHooked(int id)
{
    const Layer *l = hooks.layer[id];
    Tcl_Channel std = Tcl_GetStdChannel(kStd[id]);
    return l && std && Tcl_GetTopChannel(std) == l->self;
}

void hookOne(int id, bool reportSteps)
{
    if (isHooked(id)) {
        report(reportSteps, format(msg::kChannelModify, kNames[id]));
        return;
    }
    auto layer = std::make_unique<Layer>();
    layer->id = id;
    if (Tcl_Channel std = Tcl_GetStdChannel(kStd[id])) {
        layer->encoding = channelOption(std, "-encoding");
        layer->buffering = channelOption(std, "-buffering");
        Tcl_Channel top = Tcl_StackChannel(nullptr, &kTypes[id], layer.get(), kMode[id], std);
        if (!top) {
            report(reportSteps, format(msg::kChannelFailed, kNames[id]));
            return;
        }
        layer->self = top;
        layer->below = Tcl_GetStackedChannel(top);
        Layer *l = layer.release();
        hooks.layer[id] = l;
        // The console takes text as UTF-8 and shows it at once.
        Tcl_SetChannelOption(nullptr, top, "-encoding", "utf-8");
        if (kMode[id] == TCL_WRITABLE)
            Tcl_SetChannelOption(nullptr, top, "-buffering", "none");
        report(reportSteps, format(msg::kChannelModify, kNames[id]));
        return;
    }
    Tcl_Channel chan = Tcl_CreateChannel(&kTypes[id], kNames[id], layer.get(), kMode[id]);
    if (!chan) {
        report(reportSteps, format(msg::kChannelFailed, kNames[id]));
        return;
    }
    layer->self = chan;
    hooks.layer[id] = layer.release();
    // Tcl puts a new channel into an empty standard slot by itself when the
    // standard channel was closed; otherwise it is done here.
    if (Tcl_GetStdChannel(kStd[id]) != chan) {
        Tcl_SetStdChannel(chan, kStd[id]);
        Tcl_RegisterChannel(nullptr, chan);
    }
    Tcl_SetChannelOption(nullptr, chan, "-translation", "lf");
    Tcl_SetChannelOption(nullptr, chan, "-buffering", "none");
    Tcl_SetChannelOption(nullptr, chan, "-encoding", "utf-8");
    report(reportSteps, format(msg::kChannelCreate, kNames[id]));
}

void unhookAtExit(ClientData)
{
    unhookStdChannels();
    hooks.exitHandler = false;
}

}  // namespace

void hookStdChannels(Tcl_Interp *interp, bool reportSteps)
{
    report(reportSteps, msg::kChannelsCreate);
    for (int id = 0; id < 3; id++)
        hookOne(id, reportSteps);
    if (interp)
        for (int id = 0; id < 3; id++)
            if (Tcl_Channel chan = Tcl_GetStdChannel(kStd[id]))
                Tcl_RegisterChannel(interp, chan);
    if (!hooks.exitHandler) {
        Tcl_CreateThreadExitHandler(unhookAtExit, nullptr);
        hooks.exitHandler = true;
    }
}

void unhookStdChannels()
{
    for (int id = 0; id < 3; id++) {
        Layer *l = hooks.layer[id];
        // A channel standing in for a missing one stays: there is nothing
        // to put back, and without a console it reads and writes nothing.
        if (!l || !l->below)
            continue;
        // Only the top of a stack can be taken off.
        if (!isHooked(id))
            continue;
        Tcl_Channel below = l->below;
        std::string encoding = l->encoding, buffering = l->buffering;
        l->pending.clear();
        Tcl_UnstackChannel(nullptr, l->self);  // frees the layer
        if (!encoding.empty())
            Tcl_SetChannelOption(nullptr, below, "-encoding", encoding.c_str());
        if (!buffering.empty())
            Tcl_SetChannelOption(nullptr, below, "-buffering", buffering.c_str());
    }
}

bool stdChannelHooked(int id)
{
    return id >= 0 && id < 3 && hooks.layer[id] && (isHooked(id) || !hooks.layer[id]->below);
}

void echoToProcess(int channel, std::string_view text)
{
    Layer *l = hooks.layer[channel == QUIB_CON_STDERR ? 2 : 1];
    if (!l || !l->below || text.empty())
        return;
    Tcl_WriteRaw(l->below, text.data(), int(text.size()));
}

}  // namespace quib::console
