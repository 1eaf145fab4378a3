// Volumes of the image shown (TIFF directories, GIF images, DICOM frames):
// seek and animate.
#include <cmath>
#include <string>

#include "console/console.h"
#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"

namespace quib::gimg {

namespace {

// After a move to another volume: a new colour table or size is taken
// over, otherwise the view is only redrawn.
void showVolume(Gimg *g)
{
    // The new volume's definition is compared with what is shown and with the taken palette. Any
    // difference triggers a full take-over, and the error text from applyView is discarded.
    const IMAGEDEF &d = g->img->def;
    const IMAGEDEF &shown = g->opt.def;
    bool changed = d.rows != shown.rows || d.columns != shown.columns || d.nbands != shown.nbands ||
                   d.pixel != shown.pixel || d.background != g->transparent ||
                   std::size_t(std::max(d.nindices, 0)) != g->taken.size();
    // The colours are compared entry by entry, and only when the sizes and counts already agree.
    for (std::size_t i = 0; !changed && i < g->taken.size(); i++)
        changed = g->taken[i].r != d.palette[i][0] || g->taken[i].g != d.palette[i][1] ||
                  g->taken[i].b != d.palette[i][2];
    if (changed) {
        takeOverImage(g, false);
        std::string ignored;
        applyView(g, ignored);
        return;
    }
    // Statistics are those of the new volume.
    if (g->opt.func != int(Enhance::Off)) {
        rebuildTables(g);
        prepareColours(g);
    }
    imageChanged(g);
}

bool moveTo(Gimg *g, int volume)
{
    if (ramimg::selectVolume(g->img, volume) < 0)
        return false;
    quib_updateClient(g->img, g->client.id, 3);
    return true;
}

void step(ClientData data);

void schedule(Gimg *g, int delay)
{
    if (delay < 1) {
        // A timer rather than an idle call, so that `update idletasks`
        // does not run a whole animation of delays of 0.
        g->timer = Tcl_CreateTimerHandler(0, step, g);
    } else {
        g->timer = Tcl_CreateTimerHandler(delay, step, g);
    }
    // Without a timer, the animation is marked stopped by setting interval to -1.
    if (!g->timer) {
        console::err(msg::kTimerFailed);
        g->interval = -1;
    }
}

void step(ClientData data)
{
    auto *g = static_cast<Gimg *>(data);
    // The handler that fired is spent, so both pending marks are cleared before anything can
    // return.
    g->timer = nullptr;
    g->idlePending = false;
    if (g->deleted || !g->command || g->interval == -1 || !g->attached()) {
        g->interval = -1;
        return;
    }
    // Preserve keeps g's memory while showVolume and the idle work run. Because they may delete or
    // detach it, the state is checked again afterwards.
    Tcl_Preserve(g);
    showVolume(g);
    runIdleWork();
    if (!g->deleted && g->attached() && g->interval != -1) {
        // An interval of 1 or more wins; otherwise the image's frame time is rounded to
        // milliseconds.
        const int delay = g->interval >= 1 ? g->interval : int(std::lround(g->img->frameTime));
        const int current = ramimg::currentVolume(g->img), count = ramimg::volumeCount(g->img);
        int next = current + 1;
        bool go = true;
        // At or past the last volume the animation wraps to 1. A positive repeat counts down and
        // stops at 0, while a negative one loops forever. For example, repeat 2 over 3 volumes
        // plays twice. A single-volume image never wraps.
        if (current >= count) {
            if (g->repeat > 0)
                g->repeat--;
            go = g->repeat != 0 && current != 1;
            next = 1;
        }
        if (go && !moveTo(g, next)) {
            console::err(msg::kVolumeFailed);
            go = false;
        }
        if (go)
            schedule(g, delay);
        else
            g->interval = -1;
    }
    Tcl_Release(g);
}

}  // namespace

// Both the timer and a pending idle call are cancelled. An interval of -1 is the stopped mark that
// step checks.
void stopAnimation(Gimg *g)
{
    if (g->timer)
        Tcl_DeleteTimerHandler(g->timer);
    if (g->idlePending)
        Tcl_CancelIdleCall(step, g);
    g->timer = nullptr;
    g->idlePending = false;
    g->interval = -1;
}

int cmdSeek(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc > 1)
        return tcl::error(c.interp, quib::usage(c.name, c.sub, " ?volumeID?"));
    if (!g->attached())
        return tcl::error(c.interp, msg::kNoImageDefined);
    if (c.objc == 0)
        return tcl::setResult(c.interp, std::to_string(ramimg::currentVolume(g->img)));
    int volume;
    if (!tcl::getInt(c.interp, c.objv[0], volume))
        return TCL_ERROR;
    // Volume 0 means the next one, wrapping past the count; for example, 5 of 5 goes to 1.
    if (volume == 0) {
        volume = ramimg::currentVolume(g->img) + 1;
        if (volume > ramimg::volumeCount(g->img))
            volume = 1;
    }
    if (!moveTo(g, volume))
        return tcl::error(c.interp, msg::kVolumeFailed);
    showVolume(g);
    runIdleWork();
    // showVolume may have run scripts that deleted or detached the image, so no volume is reported
    // then.
    if (g->deleted || !g->attached())
        return TCL_OK;
    return tcl::setResult(c.interp, std::to_string(ramimg::currentVolume(g->img)));
}

int cmdAnimate(SubCall &c)
{
    Gimg *g = c.g;
    if (c.objc > 2)
        return tcl::error(c.interp, format(msg::kAnimateUsage, std::string(c.name).c_str()));
    // -2 stands for the default, which uses frame times, and the word "default" leaves it as is.
    // Any other negative value stops the animation.
    int interval = -2;
    if (c.objc >= 1 && c.word(0) != "default" && !tcl::getInt(c.interp, c.objv[0], interval))
        return TCL_ERROR;
    if (c.objc == 2 && !tcl::getInt(c.interp, c.objv[1], g->repeat))
        return TCL_ERROR;
    const bool running = g->timer || g->idlePending;
    if (interval < 0 && interval != -2) {
        stopAnimation(g);
        return TCL_OK;
    }
    if (!g->attached())
        return tcl::error(c.interp, msg::kNoImageDefined);
    // A stopped animation that sits on the last volume restarts from 1 first, unless there is only
    // one volume.
    if (!running && ramimg::currentVolume(g->img) >= ramimg::volumeCount(g->img) &&
        ramimg::currentVolume(g->img) != 1 && !moveTo(g, 1))
        return tcl::error(c.interp, msg::kVolumeFailed);
    g->interval = interval;
    // Without a repeat argument, a repeat of 0 becomes 1, which gives one pass.
    if (c.objc < 2 && g->repeat == 0)
        g->repeat = 1;
    // When the animation is already running, only interval and repeat change, and the next step
    // picks them up.
    if (!running) {
        Tcl_DoWhenIdle(step, g);
        g->idlePending = true;
    }
    return TCL_OK;
}

}  // namespace quib::gimg
