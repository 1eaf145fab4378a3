// Option records described by Tk configuration tables, handled without a
// window.
#include "frame/configrec.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quib::config {

namespace {

// Copies text into a ckalloc block with a terminating zero, since the view need not end in one;
// the record's strings are later released with ckfree.
char *duplicate(std::string_view text)
{
    char *s = static_cast<char *>(ckalloc(unsigned(text.size() + 1)));
    std::memcpy(s, text.data(), text.size());
    s[text.size()] = '\0';
    return s;
}

// A reference to the char * field at spec.offset, so assigning to the result replaces the pointer
// inside the record itself.
char *&stringAt(char *record, const Tk_ConfigSpec &spec)
{
    return *reinterpret_cast<char **>(record + spec.offset);
}

bool setValue(const Tk_ConfigSpec &spec, char *record, const char *text, std::string &why)
{
    switch (spec.type) {
    case TK_CONFIG_STRING: {
        char *&field = stringAt(record, spec);
        // Null text, or empty text for an option marked TK_CONFIG_NULL_OK, leaves the field null.
        // The new copy is made before the old string is freed, so text may point into that old
        // string.
        char *value = (text && (*text || !(spec.specFlags & TK_CONFIG_NULL_OK))) ? duplicate(text) : nullptr;
        if (field)
            ckfree(field);
        field = value;
        return true;
    }
    case TK_CONFIG_INT: {
        int v = 0;
        // Null text reads as "0". With no interpreter Tcl leaves no message, so why is built here,
        // and the record keeps its old value.
        if (Tcl_GetInt(nullptr, text ? text : "0", &v) != TCL_OK) {
            why = std::string("expected integer but got \"") + (text ? text : "") + "\"";
            return false;
        }
        *reinterpret_cast<int *>(record + spec.offset) = v;
        return true;
    }
    case TK_CONFIG_BOOLEAN: {
        int v = 0;
        if (Tcl_GetBoolean(nullptr, text ? text : "0", &v) != TCL_OK) {
            why = std::string("expected boolean value but got \"") + (text ? text : "") + "\"";
            return false;
        }
        *reinterpret_cast<int *>(record + spec.offset) = v;
        return true;
    }
    case TK_CONFIG_DOUBLE: {
        double v = 0;
        if (Tcl_GetDouble(nullptr, text ? text : "0", &v) != TCL_OK) {
            why = std::string("expected floating-point number but got \"") + (text ? text : "") + "\"";
            return false;
        }
        *reinterpret_cast<double *>(record + spec.offset) = v;
        return true;
    }
    // Any other option type is refused, and the record is left untouched.
    default:
        why = std::string("option ") + spec.argvName + " cannot be set here";
        return false;
    }
}

}  // namespace

void setDefaults(const Tk_ConfigSpec *specs, char *record)
{
    std::string why;
    // Options without an argvName are skipped, and conversion failures are ignored. A missing
    // default leaves a string null and gives the other types 0. Every string field must already be
    // null or ckalloc'd, because setting one frees what it holds.
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++)
        if (s->argvName)
            setValue(*s, record, s->defValue ? s->defValue : (s->type == TK_CONFIG_STRING ? nullptr : "0"), why);
}

void freeStrings(const Tk_ConfigSpec *specs, char *record)
{
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++)
        if (s->type == TK_CONFIG_STRING) {
            char *&field = stringAt(record, *s);
            if (field)
                ckfree(field);
            // Nulling lets a later call or setDefaults run without freeing the string twice.
            field = nullptr;
        }
}

void copy(const Tk_ConfigSpec *specs, char *dst, const char *src)
{
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++) {
        switch (s->type) {
        case TK_CONFIG_STRING: {
            char *&field = stringAt(dst, *s);
            const char *from = *reinterpret_cast<char *const *>(src + s->offset);
            char *value = from ? duplicate(from) : nullptr;
            if (field)
                ckfree(field);
            field = value;
            break;
        }
        case TK_CONFIG_INT:
        // Scalars are copied by their size; types other than the four understood ones keep their
        // values in dst.
        case TK_CONFIG_BOOLEAN: std::memcpy(dst + s->offset, src + s->offset, sizeof(int)); break;
        case TK_CONFIG_DOUBLE: std::memcpy(dst + s->offset, src + s->offset, sizeof(double)); break;
        default: break;
        }
    }
}

bool set(const Tk_ConfigSpec *specs, char *record, std::string_view name, std::string_view text, std::string &why)
{
    for (const Tk_ConfigSpec *s = specs; s->type != TK_CONFIG_END; s++)
        if (s->argvName && name == s->argvName)
            return setValue(*s, record, std::string(text).c_str(), why);
    why = "unknown option \"" + std::string(name) + "\"";
    return false;
}

}  // namespace quib::config
