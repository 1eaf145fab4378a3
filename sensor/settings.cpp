// Option tables of the sensor models.
#include "sensor/settings.h"

#include "ramimg/options.h"
#include "sensor/messages.h"

namespace quib::sensor {

namespace {

// The rotation-order keyword table: its name and the conversions from name to id and from id to
// name.
const ramimg::KeywordTable kRotationids{msg::kRotationidName, rotationIdFromName, rotationIdName};
// A Tk custom option that parses and prints through the table; const_cast is needed because Tk's
// client data pointer is not const.
Tk_CustomOption rotationidOption = {ramimg::parseKeyword, ramimg::printKeyword,
                                    const_cast<ramimg::KeywordTable *>(&kRotationids)};

// Specs built here have no database name or class, so only the default text supplies a value Tk
// has not been given.
Tk_ConfigSpec customOption(const char *name, const char *defaultValue, std::size_t offset, Tk_CustomOption *custom)
{
    return {TK_CONFIG_CUSTOM, name, nullptr, nullptr, defaultValue, int(offset), 0, custom};
}

}  // namespace

Tk_ConfigSpec doubleOption(const char *name, const char *defaultValue, std::size_t offset)
{
    return {TK_CONFIG_DOUBLE, name, nullptr, nullptr, defaultValue, int(offset), 0, nullptr};
}

Tk_ConfigSpec intOption(const char *name, const char *defaultValue, std::size_t offset)
{
    return {TK_CONFIG_INT, name, nullptr, nullptr, defaultValue, int(offset), 0, nullptr};
}

// Each offset is base plus the field's place in Settings, so one table serves records that embed
// Settings at different positions.
std::vector<Tk_ConfigSpec> optionTable(std::size_t base, const std::vector<Tk_ConfigSpec> &middle,
                                       const std::vector<Tk_ConfigSpec> &late)
{
    auto at = [base](std::size_t field) { return base + field; };
    std::vector<Tk_ConfigSpec> t = {
        doubleOption("-f", "12", at(offsetof(Settings, f))),
        doubleOption("-dx", "0.0068", at(offsetof(Settings, dx))),
        doubleOption("-dy", "0.0068", at(offsetof(Settings, dy))),
        doubleOption("-xc", "639.5", at(offsetof(Settings, xc))),
        doubleOption("-yc", "511.5", at(offsetof(Settings, yc))),
        doubleOption("-axoffset", "0.0", at(offsetof(Settings, axoffset))),
        doubleOption("-ayoffset", "0.0", at(offsetof(Settings, ayoffset))),
        doubleOption("-azoffset", "0.0", at(offsetof(Settings, azoffset))),
    };
    // The model's own middle options follow -azoffset.
    t.insert(t.end(), middle.begin(), middle.end());
    t.push_back(doubleOption("-lat", "-121.0", at(offsetof(Settings, lat))));
    t.push_back(doubleOption("-lon", "37.5", at(offsetof(Settings, lon))));
    // The late options follow -lon and come before the shared tail.
    t.insert(t.end(), late.begin(), late.end());
    // The tail ends with TK_CONFIG_END, the mark Tk reads as the end of the table, so it has to
    // come last.
    const std::vector<Tk_ConfigSpec> tail = {
        customOption("-rotationid", "ZXY", at(offsetof(Settings, rotationid)), &rotationidOption),
        customOption("-mapid", "GRID", at(offsetof(Settings, mapid)), &ramimg::mapidOption),
        intOption("-update", "0", at(offsetof(Settings, update))),
        intOption("-resamplemode", "1", at(offsetof(Settings, resamplemode))),
        intOption("-fillfactor", "2", at(offsetof(Settings, fillfactor))),
        doubleOption("-neighborhood", "0.75", at(offsetof(Settings, neighborhood))),
        {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
    };
    t.insert(t.end(), tail.begin(), tail.end());
    return t;
}

}  // namespace quib::sensor
