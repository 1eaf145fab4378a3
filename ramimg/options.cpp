// IMAGEDEF options in Tk configuration-table form.
#include "ramimg/options.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "ramimg/imagedef.h"

namespace quib::ramimg {

namespace {

// Each table pairs the option name used in the message "Invalid value: V for NAME" with its
// name-to-id and id-to-name conversions. The custom options below pass a table's address as client
// data.
const KeywordTable kPixel{"pixel", pixelFromName, pixelName};
const KeywordTable kImgid{"imgid", imgidFromName, imgidName};
const KeywordTable kMapid{"mapid", mapidFromName, mapidName};
const KeywordTable kImgtype{"imgtype", imgtypeFromName, imgtypeName};

}  // namespace

// Tk calls this when a keyword option is set. The value is looked up through the table's from
// conversion. On success the id is written as an int at offset bytes into the record; otherwise
// the interpreter gets an error and nothing is stored.
int parseKeyword(ClientData data, Tcl_Interp *interp, Tk_Window, const char *value, char *rec, int offset)
{
    const auto *e = static_cast<const KeywordTable *>(data);
    // A null value is looked up as the empty string rather than dereferenced.
    std::optional<int> id = e->from(value ? value : "");
    if (!id) {
        // The result is cleared first so that the message is the only text; for the imgid table a
        // value V reads "Invalid value: V for imgid".
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Invalid value: ", value ? value : "", " for ", e->name, nullptr);
        return TCL_ERROR;
    }
    // The id is copied byte by byte, so the store does not depend on how rec + offset is aligned.
    std::memcpy(rec + offset, &*id, sizeof(int));
    return TCL_OK;
}

// Printed names live in a buffer that Tk frees.
const char *printKeyword(ClientData data, Tk_Window, char *rec, int offset, Tcl_FreeProc **freeProc)
{
    // The stored id is read back the same way parseKeyword wrote it, then turned into its name by
    // the table's to conversion.
    const auto *e = static_cast<const KeywordTable *>(data);
    int id;
    std::memcpy(&id, rec + offset, sizeof(int));
    std::string name = e->to(id);
    // The copy includes the terminating NUL. Setting TCL_DYNAMIC tells Tk to release it with
    // Tcl_Free once it is used.
    char *out = Tcl_Alloc(unsigned(name.size() + 1));
    std::memcpy(out, name.c_str(), name.size() + 1);
    *freeProc = TCL_DYNAMIC;
    return out;
}

namespace {

// The -file value goes through Tcl_TranslateFileName and must fit, with its NUL, in the
// RAMIMG_NAME_SIZE buffer at offset. A result of RAMIMG_NAME_SIZE - 1 characters is the longest
// accepted.
int parseFile(ClientData, Tcl_Interp *interp, Tk_Window, const char *value, char *rec, int offset)
{
    Tcl_DString ds;
    const char *expanded = Tcl_TranslateFileName(interp, value ? value : "", &ds);
    if (!expanded || std::strlen(expanded) >= RAMIMG_NAME_SIZE) {
        // The dynamic string is freed only when translation returned a string.
        if (expanded)
            Tcl_DStringFree(&ds);
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error in file name translation: ", value ? value : "", " for -file", nullptr);
        return TCL_ERROR;
    }
    // The length check above bounds this copy.
    std::strcpy(rec + offset, expanded);
    // The dynamic string is freed only after the copy, because expanded may point into its
    // storage.
    Tcl_DStringFree(&ds);
    return TCL_OK;
}

// The -imgdes value is stored as given, with the same length bound as -file but no translation.
int parseImgdes(ClientData, Tcl_Interp *interp, Tk_Window, const char *value, char *rec, int offset)
{
    const char *v = value ? value : "";
    if (std::strlen(v) >= RAMIMG_NAME_SIZE) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error in parsing image description: ", v, " for -imgdes", nullptr);
        return TCL_ERROR;
    }
    std::strcpy(rec + offset, v);
    return TCL_OK;
}

// Both name options print straight from the record's buffer. A null freeProc tells Tk not to free
// the string, so it stays valid only while the record does.
const char *printName(ClientData, Tk_Window, char *rec, int offset, Tcl_FreeProc **freeProc)
{
    *freeProc = nullptr;
    return rec + offset;
}

}  // namespace

// The four keyword options share the same procedures and differ only in their table. The
// const_cast is there because ClientData is a non-const pointer; the procedures only read through
// it.
Tk_CustomOption pixelOption = {parseKeyword, printKeyword, const_cast<KeywordTable *>(&kPixel)};
Tk_CustomOption imgidOption = {parseKeyword, printKeyword, const_cast<KeywordTable *>(&kImgid)};
Tk_CustomOption mapidOption = {parseKeyword, printKeyword, const_cast<KeywordTable *>(&kMapid)};
Tk_CustomOption imgtypeOption = {parseKeyword, printKeyword, const_cast<KeywordTable *>(&kImgtype)};
// The name options need no client data.
Tk_CustomOption fileOption = {parseFile, printName, nullptr};
Tk_CustomOption imgdesOption = {parseImgdes, printName, nullptr};

// The byte offset of an IMAGEDEF field, as the int that Tk_ConfigSpec expects.
#define QUIB_DEF_FIELD(f) int(offsetof(IMAGEDEF, f))

// Each entry gives the switch, database name, class, default and field offset. Custom entries go
// through the options above, and Tk parses the rest as int or double. The TK_CONFIG_END entry
// marks where Tk stops scanning.
Tk_ConfigSpec imagedefConfigSpecs[] = {
    {TK_CONFIG_CUSTOM, "-file", "file", "File", "rimage.lan", QUIB_DEF_FIELD(file), 0, &fileOption},
    {TK_CONFIG_CUSTOM, "-mapid", "mapid", "Mapid", "GRID", QUIB_DEF_FIELD(mapid), 0, &mapidOption},
    {TK_CONFIG_CUSTOM, "-imgid", "imgid", "Imgid", "E74", QUIB_DEF_FIELD(imgid), 0, &imgidOption},
    {TK_CONFIG_CUSTOM, "-imgdes", "imgdes", "Imgdes", "", QUIB_DEF_FIELD(imgdes), 0, &imgdesOption},
    {TK_CONFIG_CUSTOM, "-imgtype", "imgtype", "Imgtype", "GENERAL", QUIB_DEF_FIELD(imgtype), 0, &imgtypeOption},
    {TK_CONFIG_CUSTOM, "-pixel", "pixel", "Pixel", "BYTE", QUIB_DEF_FIELD(pixel), 0, &pixelOption},
    {TK_CONFIG_INT, "-nbands", "nbands", "Nbands", "1", QUIB_DEF_FIELD(nbands), 0, nullptr},
    {TK_CONFIG_INT, "-msbf", "msbf", "Msbf", "0", QUIB_DEF_FIELD(msbf), 0, nullptr},
    {TK_CONFIG_INT, "-rows", "rows", "Rows", "512", QUIB_DEF_FIELD(rows), 0, nullptr},
    {TK_CONFIG_INT, "-columns", "columns", "Columns", "512", QUIB_DEF_FIELD(columns), 0, nullptr},
    {TK_CONFIG_INT, "-top", "top", "Top", "0", QUIB_DEF_FIELD(top), 0, nullptr},
    {TK_CONFIG_INT, "-left", "left", "Left", "0", QUIB_DEF_FIELD(left), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-x0", "x0", "X0", "0.0", QUIB_DEF_FIELD(x0), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-y0", "y0", "Y0", "0.0", QUIB_DEF_FIELD(y0), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-z0", "z0", "Z0", "0.0", QUIB_DEF_FIELD(z0), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-dx", "dx", "Dx", "1.0", QUIB_DEF_FIELD(dx), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-dy", "dy", "Dy", "1.0", QUIB_DEF_FIELD(dy), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-zscale", "zscale", "Zscale", "1.0", QUIB_DEF_FIELD(zscale), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-zmin", "zmin", "Zmin", "0.0", QUIB_DEF_FIELD(zmin), 0, nullptr},
    {TK_CONFIG_DOUBLE, "-zmax", "zmax", "Zmax", "0.0", QUIB_DEF_FIELD(zmax), 0, nullptr},
    {TK_CONFIG_INT, "-offset", "offset", "Offset", "128", QUIB_DEF_FIELD(offset), 0, nullptr},
    {TK_CONFIG_INT, "-block", "block", "Block", "512", QUIB_DEF_FIELD(block), 0, nullptr},
    {TK_CONFIG_INT, "-nindices", "nindices", "Nindices", "0", QUIB_DEF_FIELD(nindices), 0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace quib::ramimg
