// Drawing of oglm meshes.
#include "gl/meshdraw.h"

#include <GL/gl.h>

namespace quib::gl {

namespace {

// Sets all four colours on both faces; shininess is scaled by 0.001 × 128, so the default 625
// becomes 80 and 1000 would reach 128.
void setMaterial(const Material &m)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emission.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.001f * m.shininess * 128.0f);
}

// Copies item index, three floats, to the end of out; index must lie below the array's item count,
// since nothing here checks it.
void append(std::vector<float> &out, const std::vector<float> &array, int index)
{
    const float *p = &array[std::size_t(index) * 3];
    out.insert(out.end(), p, p + 3);
}

}  // namespace

// Gives one batch per group at the same position, all cleared by assign. A face of m entries
// becomes m − 2 triangles: a quad with fence 0..4 gives (0,1,2) and (0,2,3), so count 6. Faces
// with fewer than three entries give none.
void MeshDrawer::build(const Mesh &mesh)
{
    batches_.assign(mesh.groups.size(), Batch{});
    for (std::size_t gi = 0; gi < mesh.groups.size(); gi++) {
        const Group &g = mesh.groups[gi];
        Batch &b = batches_[gi];
        b.normals = !g.n.empty();
        b.texcoords = !g.t.empty();
        auto corner = [&](int e) {
            if (b.normals)
                append(b.corners, mesh.normals, g.n[std::size_t(e)]);
            if (b.texcoords)
                append(b.corners, mesh.texcoords, g.t[std::size_t(e)]);
            // The vertex comes last, after the normal and texture coordinate, which is the layout
            // that draw's pointer offsets assume.
            append(b.corners, mesh.vertices, g.v[std::size_t(e)]);
            b.count++;
        };
        // The fan (p0, pk, pk+1) of a face, in the order a triangle fan
        // draws it.
        for (std::size_t f = 0; f < g.faces(); f++)
            for (int k = g.fence[f] + 1; k + 1 < g.fence[f + 1]; k++) {
                corner(g.fence[f]);
                corner(k);
                corner(k + 1);
            }
    }
    generation_ = mesh.generation;
}

void MeshDrawer::draw(const Mesh &mesh)
{
    // Rebuilds only when the mesh's generation moved or its group count no longer matches the
    // batches.
    if (generation_ != mesh.generation || batches_.size() != mesh.groups.size())
        build(mesh);
    glDisable(GL_COLOR_MATERIAL);
    // The script's client arrays come back afterwards; none of them may be
    // read with these counts.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    for (GLenum array : {GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
        glDisableClientState(array);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (std::size_t gi = 0; gi < mesh.groups.size(); gi++) {
        const Batch &b = batches_[gi];
        if (!b.count)
            continue;
        setMaterial(mesh.materials[std::size_t(mesh.groups[gi].material)]);
        // With both normals and texture coordinates a corner is 9 floats, 36 bytes; with the
        // vertex only it is 12.
        const GLsizei stride = GLsizei(sizeof(float) * (3 + (b.normals ? 3 : 0) + (b.texcoords ? 3 : 0)));
        const float *p = b.corners.data();
        if (b.normals) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, p);
            p += 3;
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        if (b.texcoords) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(3, GL_FLOAT, stride, p);
            p += 3;
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glVertexPointer(3, GL_FLOAT, stride, p);
        glDrawArrays(GL_TRIANGLES, 0, b.count);
    }
    // Restores the client arrays pushed above.
    glPopClientAttrib();
}

}  // namespace quib::gl
