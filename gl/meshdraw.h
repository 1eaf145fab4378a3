// Draws an oglm mesh into the current OpenGL context.
#pragma once

#include "gl/mesh.h"

namespace quib::gl {

// Per group its material for front and back faces, then every face as a
// triangle fan with the normals and texture coordinates the group has.
void drawMesh(const Mesh &mesh);

}  // namespace quib::gl
