// Fuzz target of the OBJ/MTL reader of the oglm models: the input is an
// OBJ text, then (after the first NUL byte) the text every material
// library it names reads. The mesh then goes through every normal and
// smoothing mode and is reversed, as the oglm command does with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gl/mesh.h"
#include "gl/objio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view all(reinterpret_cast<const char *>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view obj = all.substr(0, nul);
    const std::string_view mtl = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    quib::gl::Mesh mesh;
    std::size_t notes = 0;
    quib::gl::Note note = [&](const std::string &s) { notes += s.size(); };
    quib::gl::LibraryLoader library = [&](const std::string &, quib::gl::Mesh &m) {
        quib::gl::parseMtl(mtl, m);
        return true;
    };
    quib::gl::parseObj(obj, mesh, library, note);
    quib::gl::unitize(mesh, 1.0);
    for (int mode = 0; mode < 3; mode++) {
        quib::gl::facetNormals(mesh, mode);
        quib::gl::smoothNormals(mesh, mode, 60.0);
    }
    quib::gl::reverseFaces(mesh);
    return 0;
}
