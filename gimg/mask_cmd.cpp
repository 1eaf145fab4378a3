// The mask subcommand: the frame and clip layers of region objects, the
// data and class flags of the mask image's values, and the mode the mask
// is shown in.
#include <string>
#include <vector>

#include "frame/subcmd.h"
#include "frame/tclutil.h"
#include "frame/text.h"
#include "gimg/image.h"
#include "gimg/messages.h"

namespace quib::gimg {

namespace {

std::vector<std::string> wordsFrom(SubCall &c, int from)
{
    std::vector<std::string> out;
    for (int k = from; k < c.objc; k++)
        out.push_back(c.str(k));
    return out;
}

// After every change the image is drawn again with its layers.
int changed(SubCall &c, std::string result = {})
{
    // Redraws the image, then sets the result, which is empty unless one is given.
    imageChanged(c.g);
    return tcl::setResult(c.interp, result);
}

// Which layers a clear or delete names.
bool layersNamed(const std::string &word, bool withClass, bool &frame, bool &clip, bool &data, bool &klass)
{
    // Delete has no class layer: withClass is false for it, so "delete class" names nothing and
    // fails.
    const bool all = word == "all";
    frame = all || word == "frame";
    clip = all || word == "clip";
    data = all || word == "data";
    klass = withClass && (all || word == "class");
    return frame || clip || data || klass;
}

// clear hides the named layers but keeps their contents; a later command that sets a layer's shown
// flag shows it again. delete empties frames, clips or data flags and leaves the shown flags
// alone. Class flags are never deleted here.
int cmdClear(SubCall &c, bool remove)
{
    MaskLayers &m = c.g->mask;
    bool frame, clip, data, klass;
    // With no layer word, all is assumed.
    if (c.objc > 2 || !layersNamed(c.objc == 2 ? c.str(1) : "all", !remove, frame, clip, data, klass))
        return tcl::error(c.interp, msg::kUnknownMaskOption);
    if (remove) {
        if (frame)
            m.frames.clear();
        if (clip)
            m.clips.clear();
        if (data)
            m.data.fill(false);
    } else {
        m.frameShown = m.frameShown && !frame;
        m.clipShown = m.clipShown && !clip;
        m.dataShown = m.dataShown && !data;
        m.classShown = m.classShown && !klass;
    }
    return changed(c);
}

// frame and clip: the state, a mode word, or objects to add.
int cmdLayer(SubCall &c, bool frame)
{
    MaskLayers &m = c.g->mask;
    std::vector<Region> &objects = frame ? m.frames : m.clips;
    bool &shown = frame ? m.frameShown : m.clipShown;
    bool &xorJoin = frame ? m.frameXor : m.clipXor;
    // With no further word, the state is returned: 1 when the layer has objects (whether shown or
    // not), then dynamic or static for frames, then xor or or.
    if (c.objc == 1) {
        std::string out = objects.empty() ? "0" : "1";
        if (frame)
            out += m.frameDynamic ? " dynamic" : " static";
        out += xorJoin ? " xor" : " or";
        return tcl::setResult(c.interp, out);
    }
    if (c.objc == 2) {
        const std::string w = c.str(1);
        if (w == "xor" || w == "or")
            xorJoin = w == "xor";
        else if (frame && (w == "dynamic" || w == "static"))
            m.frameDynamic = w == "dynamic";
        else if (w != "current")
            return tcl::error(c.interp, frame ? msg::kUnknownFrameOption : msg::kUnknownClipOption);
        shown = true;
        return changed(c);
    }
    std::string error;
    // Objects are appended to the layer, and none are added when any word fails. Operators are
    // refused here, so each object keeps Set. When painted, though, the layer is joined by its own
    // or/xor rule.
    if (!parseRegions(wordsFrom(c, 1), false, objects, error))
        return tcl::error(c.interp, error);
    shown = true;
    return changed(c);
}

int cmdData(SubCall &c)
{
    MaskLayers &m = c.g->mask;
    // data, or data values, reports the flagged values.
    if (c.objc == 1 || (c.objc == 2 && c.word(1) == "values"))
        return tcl::setResult(c.interp, valueListText(m.data));
    // Directives "on" or "off", each followed by value lists.
    std::array<bool, 256> flags = m.data;
    // on stays -1 until the first directive. A value list before any on or off, or no directive at
    // all, is therefore invalid.
    int on = -1;
    for (int k = 1; k < c.objc; k++) {
        const std::string w = c.str(k);
        if (w == "on" || w == "off") {
            on = w == "on";
            continue;
        }
        if (on < 0)
            return tcl::error(c.interp, msg::kInvalidDirective);
        if (!parseValueList(w, on != 0, flags))
            return tcl::error(c.interp, msg::kSyntaxError);
    }
    if (on < 0)
        return tcl::error(c.interp, msg::kInvalidDirective);
    m.data = flags;
    m.dataShown = true;
    return changed(c);
}

// Joins one value list into the class flags by set, or or xor. The list is parsed into empty
// flags, so set clears every value the list leaves out.
int cmdClass(SubCall &c)
{
    Gimg *g = c.g;
    MaskLayers &m = g->mask;
    if (c.objc < 2 || c.objc > 3)
        return tcl::error(c.interp, format(msg::kClassUsage, std::string(c.name).c_str(), std::string(c.sub).c_str(),
                                           c.str(0).c_str()));
    if (c.objc == 2 && c.word(1) == "?")
        return tcl::setResult(c.interp, valueListText(m.classes));
    const std::string op = c.objc == 3 ? c.str(2) : "set";
    if (op != "set" && op != "or" && op != "xor")
        return tcl::error(c.interp, msg::kInvalidClassSpec);
    std::array<bool, 256> given{};
    if (!parseValueList(c.str(1), true, given))
        return tcl::error(c.interp, msg::kClassParse);
    for (std::size_t v = 0; v < 256; v++)
        m.classes[v] = op == "set" ? given[v] : op == "or" ? m.classes[v] || given[v] : m.classes[v] != given[v];
    // -maskclass says what the flags are.
    setOptionString(g->opt.maskclass, valueListText(m.classes).c_str());
    m.classShown = true;
    return changed(c);
}

// off saves a positive current mode in lastMode before clearing maskon, so a later on with no mode
// restores it. on with a mode of 1 ... 4 uses that mode and remembers it.
int cmdOnOff(SubCall &c, bool on)
{
    Options &o = c.g->opt;
    if (!on) {
        if (c.objc != 1)
            return tcl::error(c.interp, msg::kUnknownMaskOption);
        if (o.maskon > 0)
            c.g->mask.lastMode = o.maskon;
        o.maskon = 0;
        return changed(c);
    }
    int mode = c.g->mask.lastMode;
    // The mode is read with a null interpreter, so a bad number reports the module's own message.
    if (c.objc > 2 || (c.objc == 2 && (Tcl_GetIntFromObj(nullptr, c.objv[1], &mode) != TCL_OK || mode < 1 || mode > 4)))
        return tcl::error(c.interp, msg::kInvalidMaskFlag);
    o.maskon = mode;
    c.g->mask.lastMode = mode;
    return changed(c);
}

}  // namespace

int cmdMask(SubCall &c)
{
    // With no words, the usage comes back as an ordinary result, not as an error.
    if (c.objc == 0)
        return tcl::setResult(c.interp, usage(c.name, c.sub, msg::kMaskUsage));
    const std::string w = c.str(0);
    if (w == "clear" || w == "delete")
        return cmdClear(c, w == "delete");
    if (w == "frame" || w == "clip")
        return cmdLayer(c, w == "frame");
    if (w == "data")
        return cmdData(c);
    if (w == "class")
        return cmdClass(c);
    if (w == "on" || w == "off")
        return cmdOnOff(c, w == "on");
    return tcl::error(c.interp, msg::kUnknownMaskOption);
}

}  // namespace quib::gimg
