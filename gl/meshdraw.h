// Draws oglm meshes into the current OpenGL context.
#pragma once

#include <vector>

#include "gl/mesh.h"

namespace quib::gl {

// Per group its material for front and back faces, then every face as its
// fan of triangles with the normals and texture coordinates the group has.
// The corners of each group's triangles are kept in one array, made again
// when the mesh changes, and drawn in one call.
class MeshDrawer {
public:
    void draw(const Mesh &mesh);

private:
    struct Batch {
        std::vector<float> corners;  // per corner: normal, texture coordinate, vertex (as the group has them)
        bool normals = false, texcoords = false;
        int count = 0;
    };
    void build(const Mesh &mesh);

    std::vector<Batch> batches_;
    unsigned long generation_ = 0;
};

}  // namespace quib::gl
