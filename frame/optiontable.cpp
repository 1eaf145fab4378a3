// Option tables read without Tk.
#include "frame/optiontable.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "frame/text.h"

namespace quib::frame::options {

namespace {

// Every option is taken as on a colour screen.
constexpr int kHateFlags = TK_CONFIG_MONO_ONLY;

// Keeps TK_CONFIG_USER_BIT and every bit above it, the caller-defined selection bits, and drops
// lower control bits such as TK_CONFIG_ARGV_ONLY.
int needFlagsOf(int flags)
{
    return flags & ~(TK_CONFIG_USER_BIT - 1);
}

// An entry takes part only when it has every needed bit and is not marked mono-only.
bool considered(const Tk_ConfigSpec *s, int needFlags)
{
    return (s->specFlags & needFlags) == needFlags && !(s->specFlags & kHateFlags);
}

// Options whose values are resources of a display.
bool displayResource(int type)
{
    switch (type) {
    case TK_CONFIG_COLOR:
    case TK_CONFIG_FONT:
    case TK_CONFIG_BITMAP:
    case TK_CONFIG_BORDER:
    case TK_CONFIG_RELIEF:
    case TK_CONFIG_CURSOR:
    case TK_CONFIG_ACTIVE_CURSOR:
    case TK_CONFIG_JUSTIFY:
    case TK_CONFIG_ANCHOR:
    case TK_CONFIG_CAP_STYLE:
    case TK_CONFIG_JOIN_STYLE:
    case TK_CONFIG_MM:  // a plain number is pixels, turned into millimetres by the screen
    case TK_CONFIG_WINDOW: return true;
    default: return false;
    }
}

void setError(Tcl_Interp *interp, const std::string &text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
}

// The entry an option name stands for: its whole name, or an unambiguous
// prefix; a synonym leads to the entry with its database name.
const Tk_ConfigSpec *findSpec(Tcl_Interp *interp, const Tk_ConfigSpec *specs, const char *argvName, int needFlags)
{
    const std::size_t length = std::strlen(argvName);
    // The second character serves as a quick filter before the prefix compare. For a one-character
    // name, c is NUL, so only entries whose argvName is one character long pass it.
    const char c = length > 1 ? argvName[1] : '\0';
    const Tk_ConfigSpec *match = nullptr;
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++) {
        if (!s->argvName || s->argvName[0] == '\0' || s->argvName[1] != c ||
            std::strncmp(s->argvName, argvName, length) != 0 || !considered(s, needFlags))
            continue;
        // An exact full-name match wins at once, even if a prefix match was found earlier.
        if (s->argvName[length] == '\0') {
            match = s;
            break;
        }
        // A second prefix match with no exact match yet is ambiguous: "-fo" against both "-font"
        // and "-foreground" fails here.
        if (match) {
            setError(interp, format("ambiguous option \"%s\"", argvName));
            Tcl_SetErrorCode(interp, "TK", "LOOKUP", "OPTION", argvName, nullptr);
            return nullptr;
        }
        match = s;
    }
    if (!match) {
        setError(interp, format("unknown option \"%s\"", argvName));
        Tcl_SetErrorCode(interp, "TK", "LOOKUP", "OPTION", argvName, nullptr);
        return nullptr;
    }
    if (match->type != TK_CONFIG_SYNONYM)
        return match;
    // A synonym resolves to the first non-synonym entry that is considered and has the same
    // dbName.
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++)
        if (s->type != TK_CONFIG_SYNONYM && s->dbName && match->dbName && std::strcmp(s->dbName, match->dbName) == 0 &&
            considered(s, needFlags))
            return s;
    setError(interp, format("couldn't find synonym for option \"%s\"", argvName));
    Tcl_SetErrorCode(interp, "TK", "LOOKUP", "OPTION", argvName, nullptr);
    return nullptr;
}

// A plain screen distance: a number of pixels. Distances in millimetres,
// inches or points need the screen's resolution.
bool getPixels(Tcl_Interp *interp, const char *value, double &out)
{
    char *end = nullptr;
    double d = std::strtod(value, &end);
    // Blanks after the number are allowed, so "12 " gives 12. Unit suffixes such as "10m" or "2i"
    // are rejected, because they need a screen resolution.
    while (end && *end == ' ')
        end++;
    // end == value catches empty or non-numeric text; isfinite rejects "inf" and "nan", which
    // strtod accepts.
    if (end == value || !end || *end != '\0' || !std::isfinite(d)) {
        setError(interp, format("bad screen distance \"%s\"", value));
        Tcl_SetErrorCode(interp, "TK", "VALUE", "PIXELS", nullptr);
        return false;
    }
    out = d;
    return true;
}

// Applies value to the entry and to the nameless entries that follow it.
int applyValue(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *spec, const char *value, char *record)
{
    // An empty value clears string and UID fields only when the entry allows TK_CONFIG_NULL_OK;
    // otherwise "" is stored as empty text.
    const bool nullValue = value[0] == '\0' && (spec->specFlags & TK_CONFIG_NULL_OK);
    // The named entry always takes the value. Each following entry with no argvName takes the same
    // value, up to the next named entry or the table's end.
    do {
        char *field = record + spec->offset;
        switch (spec->type) {
        case TK_CONFIG_BOOLEAN:
            if (Tcl_GetBoolean(interp, value, reinterpret_cast<int *>(field)) != TCL_OK)
                return TCL_ERROR;
            break;
        case TK_CONFIG_INT:
            if (Tcl_GetInt(interp, value, reinterpret_cast<int *>(field)) != TCL_OK)
                return TCL_ERROR;
            break;
        case TK_CONFIG_DOUBLE:
            if (Tcl_GetDouble(interp, value, reinterpret_cast<double *>(field)) != TCL_OK)
                return TCL_ERROR;
            break;
        case TK_CONFIG_STRING: {
            char *copy = nullptr;
            if (!nullValue) {
                // Allocated with Tcl_Alloc so that later sets and freeOptions can release it with
                // Tcl_Free. The old string is freed only after the new copy exists.
                copy = Tcl_Alloc(unsigned(std::strlen(value) + 1));
                std::strcpy(copy, value);
            }
            char *&slot = *reinterpret_cast<char **>(field);
            if (slot)
                Tcl_Free(slot);
            slot = copy;
            break;
        }
        case TK_CONFIG_UID:
            *reinterpret_cast<Tk_Uid *>(field) = nullValue ? nullptr : getUid(value);
            break;
        case TK_CONFIG_PIXELS: {
            double d;
            if (!getPixels(interp, value, d))
                return TCL_ERROR;
            *reinterpret_cast<int *>(field) = int(std::lround(std::fmax(std::fmin(d, INT_MAX), INT_MIN)));
            break;
        }
        case TK_CONFIG_CUSTOM:
            // The custom parser gets the whole record and the offset, and writes the field itself.
            if (spec->customPtr->parseProc(spec->customPtr->clientData, interp, tkwin, value, record, spec->offset) !=
                TCL_OK)
                return TCL_ERROR;
            break;
        default:
            // Display-resource types fail with NO_DISPLAY; any other unlisted type is reported as
            // a bad table.
            if (displayResource(spec->type)) {
                setError(interp, format("option \"%s\" needs a display", spec->argvName ? spec->argvName : ""));
                Tcl_SetErrorCode(interp, "TK", "NO_DISPLAY", nullptr);
                return TCL_ERROR;
            }
            setError(interp, format("bad config table: unknown type %d", spec->type));
            Tcl_SetErrorCode(interp, "TK", "BAD_CONFIG", nullptr);
            return TCL_ERROR;
        }
        spec++;
    } while (!spec->argvName && spec->type != TK_CONFIG_END);
    return TCL_OK;
}

// The current value of an entry as text; freeProc tells how to release it.
const char *valueText(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *spec, char *record, char *buffer,
                      Tcl_FreeProc **freeProc)
{
    *freeProc = nullptr;
    char *field = record + spec->offset;
    switch (spec->type) {
    case TK_CONFIG_BOOLEAN: return *reinterpret_cast<int *>(field) ? "1" : "0";
    case TK_CONFIG_INT:
    case TK_CONFIG_PIXELS:
        // The buffer must hold TCL_DOUBLE_SPACE bytes; both callers pass TCL_DOUBLE_SPACE + 8.
        std::snprintf(buffer, TCL_DOUBLE_SPACE, "%d", *reinterpret_cast<int *>(field));
        return buffer;
    case TK_CONFIG_DOUBLE: Tcl_PrintDouble(interp, *reinterpret_cast<double *>(field), buffer); return buffer;
    case TK_CONFIG_STRING:
    case TK_CONFIG_UID: {
        const char *s = *reinterpret_cast<const char **>(field);
        return s ? s : "";
    }
    case TK_CONFIG_CUSTOM:
        // The print procedure may set freeProc; callers hand it to releaseText once the text has
        // been copied.
        return spec->customPtr->printProc(spec->customPtr->clientData, tkwin, record, spec->offset, freeProc);
    default: return displayResource(spec->type) ? "" : "?? unknown type ??";
    }
}

void releaseText(const char *text, Tcl_FreeProc *freeProc)
{
    if (!freeProc)
        return;
    // TCL_DYNAMIC text came from Tcl_Alloc. Any procedure other than TCL_STATIC or TCL_VOLATILE is
    // called to release the text, while those two and null need nothing.
    if (freeProc == TCL_DYNAMIC)
        Tcl_Free(const_cast<char *>(text));
    else if (freeProc != TCL_STATIC && freeProc != TCL_VOLATILE)
        freeProc(const_cast<char *>(text));
}

// {argvName dbName dbClass default current} as a list; a synonym gives its
// first two words only.
std::string infoList(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *spec, char *record)
{
    auto orEmpty = [](const char *s) { return s ? s : ""; };
    const char *words[5] = {spec->argvName, orEmpty(spec->dbName), orEmpty(spec->dbClass), orEmpty(spec->defValue),
                            ""};
    // A synonym lists only argvName and dbName; its dbName names the entry it stands for.
    if (spec->type == TK_CONFIG_SYNONYM) {
        char *merged = Tcl_Merge(2, words);
        std::string out = merged;
        Tcl_Free(merged);
        return out;
    }
    char buffer[TCL_DOUBLE_SPACE + 8];
    Tcl_FreeProc *freeProc = nullptr;
    const char *value = valueText(interp, tkwin, spec, record, buffer, &freeProc);
    words[4] = value ? value : "";
    char *merged = Tcl_Merge(5, words);
    std::string out = merged;
    Tcl_Free(merged);
    // Released only after Tcl_Merge has copied the text into the list.
    releaseText(value, freeProc);
    return out;
}

}  // namespace

int configureWidget(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *specs, int argc, const char **argv,
                    char *record, int flags)
{
    const int needFlags = needFlagsOf(flags);
    std::size_t count = 0;
    // The count lets `specified` track each entry by its position in the table.
    while (specs[count].type != TK_CONFIG_END)
        count++;
    std::vector<bool> specified(count, false);
    auto word = [&](int i) {
        // With TK_CONFIG_OBJS, argv actually holds Tcl_Obj pointers, which are read through their
        // string forms.
        return (flags & TK_CONFIG_OBJS) ? Tcl_GetString(reinterpret_cast<Tcl_Obj *>(const_cast<char *>(argv[i])))
                                        : argv[i];
    };
    // Arguments come in name and value pairs. The name is looked up first, so an unknown trailing
    // name is reported ahead of its missing value.
    for (int i = 0; i < argc; i += 2) {
        const char *name = word(i);
        const Tk_ConfigSpec *spec = findSpec(interp, specs, name, needFlags);
        if (!spec)
            return TCL_ERROR;
        if (i + 1 >= argc) {
            setError(interp, format("value for \"%s\" missing", name));
            Tcl_SetErrorCode(interp, "TK", "VALUE_MISSING", nullptr);
            return TCL_ERROR;
        }
        if (applyValue(interp, tkwin, spec, word(i + 1), record) != TCL_OK) {
            Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf("\n    (processing \"%.40s\" option)", spec->argvName));
            return TCL_ERROR;
        }
        // The resolved entry is marked, so a value given through an abbreviation or a synonym also
        // blocks that entry's default.
        specified[std::size_t(spec - specs)] = true;
    }
    // With TK_CONFIG_ARGV_ONLY, fields not named in argv keep their current values.
    if (flags & TK_CONFIG_ARGV_ONLY)
        return TCL_OK;
    // Without an option database, the defaults of the options not given.
    for (std::size_t k = 0; k < count; k++) {
        const Tk_ConfigSpec *spec = &specs[k];
        // Defaults are skipped for entries set explicitly, nameless entries, synonyms,
        // unconsidered entries, entries without a default or marked DONT_SET_DEFAULT, and display
        // resources.
        if (specified[k] || !spec->argvName || spec->type == TK_CONFIG_SYNONYM || !considered(spec, needFlags) ||
            !spec->defValue || (spec->specFlags & TK_CONFIG_DONT_SET_DEFAULT) || displayResource(spec->type))
            continue;
        if (applyValue(interp, tkwin, spec, spec->defValue, record) != TCL_OK) {
            Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf("\n    (default value for \"%.50s\" in widget \"%.50s\")",
                                                           spec->dbName ? spec->dbName : "", "."));
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

int configureInfo(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *specs, char *record,
                  const char *argvName, int flags)
{
    const int needFlags = needFlagsOf(flags);
    Tcl_ResetResult(interp);
    if (argvName) {
        const Tk_ConfigSpec *spec = findSpec(interp, specs, argvName, needFlags);
        if (!spec)
            return TCL_ERROR;
        // setError only sets the interpreter result; here the result is the entry's information
        // list and the return is TCL_OK.
        setError(interp, infoList(interp, tkwin, spec, record));
        return TCL_OK;
    }
    std::string out;
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++) {
        if (!considered(s, needFlags) || !s->argvName)
            continue;
        // Each entry's list is braced and separated by a blank, as in "{-a a A 1 1} {-b b B x x}".
        out += out.empty() ? "{" : " {";
        out += infoList(interp, tkwin, s, record);
        out += '}';
    }
    setError(interp, out);
    return TCL_OK;
}

int configureValue(Tcl_Interp *interp, Tk_Window tkwin, const Tk_ConfigSpec *specs, char *record,
                   const char *argvName, int flags)
{
    const Tk_ConfigSpec *spec = findSpec(interp, specs, argvName, needFlagsOf(flags));
    if (!spec)
        return TCL_ERROR;
    char buffer[TCL_DOUBLE_SPACE + 8];
    Tcl_FreeProc *freeProc = nullptr;
    const char *value = valueText(interp, tkwin, spec, record, buffer, &freeProc);
    setError(interp, value ? value : "");
    releaseText(value, freeProc);
    return TCL_OK;
}

void freeOptions(const Tk_ConfigSpec *specs, char *record, Display *, int needFlags)
{
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++) {
        // Only string fields own memory here; UIDs live for the whole process. Each slot is reset
        // to null so a repeated call or a later set does not free the same string again.
        if ((s->specFlags & needFlags) != needFlags || s->type != TK_CONFIG_STRING)
            continue;
        char *&slot = *reinterpret_cast<char **>(record + s->offset);
        if (slot) {
            Tcl_Free(slot);
            slot = nullptr;
        }
    }
}

Tk_Uid getUid(const char *text)
{
    // unordered_set keeps each element at a fixed address across rehashes, so every returned c_str
    // stays valid for the process. The mutex serialises calls from separate threads.
    static std::mutex mutex;
    static std::unordered_set<std::string> uids;
    std::lock_guard<std::mutex> lock(mutex);
    // A null text gives the same UID as an empty one.
    return uids.insert(text ? text : "").first->c_str();
}

}  // namespace quib::frame::options
