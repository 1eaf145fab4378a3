// Drawing of oglm meshes.
#include "gl/meshdraw.h"

#include <GL/gl.h>

namespace quib::gl {

namespace {

void setMaterial(const Material &m)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emission.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.001f * m.shininess * 128.0f);
}

void corner(const Mesh &mesh, const Group &g, int e)
{
    if (!g.n.empty())
        glNormal3fv(&mesh.normals[std::size_t(g.n[e]) * 3]);
    if (!g.t.empty())
        glTexCoord3fv(&mesh.texcoords[std::size_t(g.t[e]) * 3]);
    glVertex3fv(&mesh.vertices[std::size_t(g.v[e]) * 3]);
}

}  // namespace

void drawMesh(const Mesh &mesh)
{
    glDisable(GL_COLOR_MATERIAL);
    for (const Group &g : mesh.groups) {
        if (!g.faces())
            continue;
        setMaterial(mesh.materials[std::size_t(g.material)]);
        std::size_t f = 0;
        while (f < g.faces()) {
            // A run of triangles goes in one batch: a fan of three corners
            // is that one triangle.
            if (g.fence[f + 1] - g.fence[f] == 3) {
                glBegin(GL_TRIANGLES);
                for (; f < g.faces() && g.fence[f + 1] - g.fence[f] == 3; f++)
                    for (int e = g.fence[f]; e < g.fence[f + 1]; e++)
                        corner(mesh, g, e);
                glEnd();
                continue;
            }
            glBegin(GL_TRIANGLE_FAN);
            for (int e = g.fence[f]; e < g.fence[f + 1]; e++)
                corner(mesh, g, e);
            glEnd();
            f++;
        }
    }
}

}  // namespace quib::gl
