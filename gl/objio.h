// Reading and writing Wavefront OBJ models with their MTL material
// libraries. Messages about damaged lines go to a note function (the
// console in the package, a string in the tests).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gl/mesh.h"

namespace quib::gl {

using Note = std::function<void(const std::string &)>;
// Loads the material library an "mtllib" line names into the mesh; false
// when it cannot.
using LibraryLoader = std::function<bool(const std::string &name, Mesh &mesh)>;

// Longest line the reader takes; longer ones are skipped with a message.
inline constexpr std::size_t kMaxObjLine = 5120;

// Reads OBJ text into an empty mesh. False when the model is too large to
// be held.
bool parseObj(std::string_view text, Mesh &mesh, const LibraryLoader &library, const Note &note);
// Reads MTL text into the mesh's material table.
void parseMtl(std::string_view text, Mesh &mesh);

// The same from files; an OBJ file's libraries are looked for in its
// directory. False when the file cannot be read.
bool readObjFile(const std::string &path, Mesh &mesh, const Note &note);
bool readMtlFile(const std::string &path, Mesh &mesh, const Note &note);

// Writes base.obj and base.mtl; bare leaves out normals and texture
// coordinates. False on failure, with the reason noted.
bool writeObj(const Mesh &mesh, const std::string &base, bool bare, const Note &note);

}  // namespace quib::gl
