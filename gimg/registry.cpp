// The table of gimg images (5120 slots) and the registration of the image
// type.
#include <tk.h>

#include "frame/package.h"
#include "frame/registry.h"
#include "gimg/image.h"
#include "quib/ramimg.h"

namespace quib::gimg {

namespace {

// The slot vector is sized to this count once and never grows, so `addToRegistry` fails when all
// 5120 slots hold an image.
constexpr int kSlots = 5120;

// Slots hold pointers that the registry does not own; a null slot is free, and a registered
// image's `slot` field equals its index here.
struct Registry {
    std::vector<Gimg *> slots;
    bool exitStep = false;
};

// A function-local static, so the table exists on first use from any of the functions below.
Registry &registry()
{
    static Registry r;
    return r;
}

// At exit the images let go of their RAM images; their display resources
// go with the display.
void releaseAtExit()
{
    // The loop takes each slot by reference so it can null it in place; the animation is stopped
    // before the RAM image it reads is closed.
    for (Gimg *&g : registry().slots) {
        if (!g)
            continue;
        stopAnimation(g);
        if (g->img)
            quib_closeRAMImage(g->img, &g->client);
        g->img = nullptr;
        g->slot = -1;
        g = nullptr;
    }
}

}  // namespace

// Can be called repeatedly: the slots are sized once, the exit step is hooked once per process,
// and the image type is created once per thread.
int registerImageType()
{
    Registry &r = registry();
    if (r.slots.empty())
        r.slots.assign(kSlots, nullptr);
    if (!r.exitStep) {
        r.exitStep = true;
        frame::atPackageExit(releaseAtExit);
    }
    // The toolkit keeps image types per thread.
    static thread_local bool registered = false;
    if (!registered) {
        Tk_CreateImageType(&imageType);
        registered = true;
    }
    return TCL_OK;
}

// First free slot wins, by a linear scan; returns false when every slot is taken.
bool addToRegistry(Gimg *g)
{
    std::vector<Gimg *> &slots = registry().slots;
    for (std::size_t i = 0; i < slots.size(); i++)
        if (!slots[i]) {
            slots[i] = g;
            g->slot = int(i);
            return true;
        }
    return false;
}

void removeFromRegistry(Gimg *g)
{
    std::vector<Gimg *> &slots = registry().slots;
    // The slot is cleared only if it still holds this very image, so a stale or out-of-range slot
    // number cannot drop another image.
    if (g->slot >= 0 && std::size_t(g->slot) < slots.size() && slots[std::size_t(g->slot)] == g)
        slots[std::size_t(g->slot)] = nullptr;
    g->slot = -1;
}

// Names are matched only within the given interpreter, so the same name may be registered once per
// interpreter.
Gimg *findGimg(Tcl_Interp *interp, std::string_view name)
{
    for (Gimg *g : registry().slots)
        if (g && g->interp == interp && g->name == name)
            return g;
    return nullptr;
}

std::vector<Gimg *> allGimgs()
{
    std::vector<Gimg *> out;
    for (Gimg *g : registry().slots)
        if (g)
            out.push_back(g);
    return out;
}

}  // namespace quib::gimg

namespace quib {

int registerGimgImageType(Tcl_Interp *)
{
    return gimg::registerImageType();
}

// Names come in slot order, from every interpreter.
std::vector<std::string> gimgImageNames()
{
    std::vector<std::string> names;
    for (gimg::Gimg *g : gimg::allGimgs())
        names.push_back(g->name);
    return names;
}

}  // namespace quib
