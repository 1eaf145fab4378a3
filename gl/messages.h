// Messages of the OpenGL family: the one-command-per-function layer, the
// data objects, the rendering targets and the oglm models.
#pragma once

namespace quib::gl::msg {

// Command layer and data objects.
inline constexpr const char *kSyntax = "Syntax Error";
inline constexpr const char *kEnum = "GLenum Error";
inline constexpr const char *kNoTarget = "No OGL selected";
inline constexpr const char *kInvalidBorder = "Invalid border";
inline constexpr const char *kInvalidWidth = "Invalid image width";
inline constexpr const char *kInvalidHeight = "Invalid image height";
inline constexpr const char *kPhotoNotFound = "Not found photo";
inline constexpr const char *kPhotoGet = "Fail to get photo";
inline constexpr const char *kPhotoAlloc = "Fail to alloc photo";
inline constexpr const char *kParseBuffer = "Error in parse buffer";
// A format of two ints and then a string, in that order.
inline constexpr const char *kInfo = "%d %d %s";
// Has no format fields.
inline constexpr const char *kCallbackError = "error {error from ogl callback}";

// Checks made before a pointer reaches the library.
inline constexpr const char *kNoObject = "no data object %s";
// Like kNoObject, takes the data object's name for its one %s.
inline constexpr const char *kNotNumbers = "data object %s does not hold numbers";
// Two strings: the object's name, then the type named in the text.
inline constexpr const char *kWrongType = "data object %s is not of type %s";
// Both counts are size_t (%zu), the items held and then the items needed; an int argument would
// not match the format.
inline constexpr const char *kTooSmall = "data object %s holds %zu items, the call needs %zu";
inline constexpr const char *kBeyond = "range beyond the data object: %s";
// The count is long long (%lld), so it can hold a number too large for int.
inline constexpr const char *kTooLarge = "the call needs %lld items, more than a data object may hold";
inline constexpr const char *kNoClientArray = "the enabled %s has no data object";
// Takes the enabled array's name, then the element as long long.
inline constexpr const char *kClientArrayShort = "the enabled %s is too short for element %lld";
inline constexpr const char *kBadIndex = "negative array element";
inline constexpr const char *kBufferInUse = "the buffer cannot change while the render mode uses it";
inline constexpr const char *kNoFile = "couldn't read file \"%s\"";
inline constexpr const char *kNoColorIndex = "glutSetColor: no colour-index target";
inline constexpr const char *kNoGlut = "GLUT cannot open the display";

// Rendering targets.
inline constexpr const char *kCreateWindow = "Error in creating window";
inline constexpr const char *kWindowExist = "Could not make window exist";
inline constexpr const char *kAlreadyTarget = "glw window already exist";
inline constexpr const char *kCurrentUsage = "Usage: glw current glwPath ?option?";
inline constexpr const char *kInvalidPath = "Invalid glw pathname.";
// Ends in a space so that text placed after it stays apart.
inline constexpr const char *kUnknownCommand = "unknown command: ";
// Leaves a quote open; kWrongArgsOption and kWrongArgsCget each end with a closing quote.
inline constexpr const char *kWrongArgs = "wrong # args: should be \"";
inline constexpr const char *kWrongArgsOption = " option ?arg arg ...?\"";
inline constexpr const char *kWrongArgsCget = " cget option\"";
inline constexpr const char *kClientsExist = "tried to delete glimg image when clients still exist";
inline constexpr const char *kGlwUsage = "Usage: glw pathName ?options?|current|delete|draw|exists|list";
inline constexpr const char *kNoGlx = "OpenGL is not available on this display (no GLX RGBA visual)";
inline constexpr const char *kNoGlxExtension = "OpenGL is not available on this display (no GLX)";
inline constexpr const char *kPixmapSize = "cannot create a pixmap of that size";
inline constexpr const char *kNoDirect = "OpenGL pixmaps need a direct rendering context";
inline constexpr const char *kCreateContext = "glXCreateContext failed";
inline constexpr const char *kCreatePixmap = "glXCreateGLXPixmap failed";

// oglm models.
inline constexpr const char *kCreateUsage = "Usage: oglm create id ?options?\n";
inline constexpr const char *kModelExists = "oglm object already exists";
inline constexpr const char *kModelAlloc = "Error in oglm alloc.";
inline constexpr const char *kModelConfigure = "Error in oglm configure.\n";
inline constexpr const char *kLoadObj = "Error in load obj.\n";
inline constexpr const char *kModelSyntax = "Error in oglm command syntax.";
inline constexpr const char *kNoModel = "Non-existing oglm object.";
inline constexpr const char *kCantFind = "can't find ";
inline constexpr const char *kCantFindComponent = "can't find component: ";
inline constexpr const char *kInfoOption = "unknown oglm info option.\n";
inline constexpr const char *kMaterialAttribute = "Unknown material attribute.";
inline constexpr const char *kUnknownMaterial = "Unknown material.\n";
inline constexpr const char *kUnknownComponent = "Unknown component: ";
inline constexpr const char *kMaterialSyntax = "Syntax error.";
inline constexpr const char *kSave = "Error in save.";
inline constexpr const char *kUnknownOglm = "Unknown oglm command.";
// Starts with a space and ends with a newline, so it reads as the tail of a usage line after the
// command name.
inline constexpr const char *kOglmUsage = " create|cget|config|delete|draw|info|material|normal|reverse|smooth|save ?options?\n";
inline constexpr const char *kMaterialUsage = "Usage: oglm material objName set|bind|alloc mtlName ?options?\n";

// Reading and writing OBJ and MTL files.
inline constexpr const char *kLineTooLong = "string length out of buffer: %d\n";
// The OBJ parser notes this with the library name when it has no loader or the loader fails.
inline constexpr const char *kLoadMtl = "Error in loading mtl: %s\n";
// Noted with the whole face line, plus an appended newline, for a bad index or fewer than three
// corners; the face is skipped.
inline constexpr const char *kInvalidFace = "Invalid face definition: %s";
// readMtlFile notes this with the path when the file cannot be read.
inline constexpr const char *kOpenMtl = "Error in open material file: %s\n";
// Noted when an entry finds no memory; the parser skips that entry and keeps reading.
inline constexpr const char *kRealloc = "Error in realloc.\n";
// writeObj stops with this before writing either file when the mesh has no vertices.
inline constexpr const char *kNoVertex = "No vertex to save.\n";
// Takes the base name without extension; writeObj notes it both when the file cannot be opened and
// when committing it fails.
inline constexpr const char *kOpenObj = "Error in open %s.obj\n";
// Only noted: writeObj goes on and writes the model without an mtllib line.
inline constexpr const char *kOpenMtlOut = "Error in open: %s.mtl\n";
// Takes "array" or "group" for the %s; the parser reads no further lines after it.
inline constexpr const char *kTooManyItems = "too many items in the model: %s\n";

}  // namespace quib::gl::msg
