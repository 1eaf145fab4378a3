// The mesh of an oglm model: vertex, normal and texture-coordinate arrays,
// materials and groups of faces, with the steps that centre and scale it,
// compute facet normals, smooth them and reverse the faces. No OpenGL here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quib::gl {

struct Material {
    static constexpr std::size_t kMaxName = 31;  // names are kept in 32 bytes

    std::string name = "default";
    float shininess = 625.0f;
    std::array<float, 4> diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    std::array<float, 4> ambient{0.2f, 0.2f, 0.2f, 1.0f};
    std::array<float, 4> specular{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 4> emission{0.0f, 0.0f, 0.0f, 0.0f};
};

// Faces of one group. Entry k of face f is index fence[f] + k of the
// index lists; a list is either empty or holds one index per entry.
struct Group {
    static constexpr std::size_t kMaxName = 128;

    std::string name;
    int material = 0;  // 0: the default material, i.e. none of its own
    std::vector<int> fence{0};
    std::vector<int> v, n, t;  // 0-based indices
    std::vector<int> smooth;   // smoothing group of every face, or empty
    std::vector<int> fileN;    // the normal indices the file gave

    std::size_t faces() const { return fence.size() - 1; }
};

struct Mesh {
    std::vector<float> vertices, normals, texcoords;  // three floats per item
    std::vector<float> fileNormals;                   // normals the file gave
    std::vector<Material> materials{Material{}};      // record 0 is "default"
    std::unordered_map<std::string, int> materialIds{{"default", 0}};  // added by materialIndex only
    std::vector<Group> groups;                        // in list order: newest first
    bool smoothGroups = false;                        // the file had "s" lines
    unsigned long generation = 0;                     // new whenever vertices or normals change

    std::size_t vertexCount() const { return vertices.size() / 3; }
    std::size_t normalCount() const { return normals.size() / 3; }
    std::size_t texcoordCount() const { return texcoords.size() / 3; }

    int findMaterial(std::string_view name) const;  // -1 when missing
    int materialIndex(std::string_view name);       // added with defaults when missing
    int findGroup(std::string_view name) const;     // -1 when missing
};

// Gives the mesh a generation no mesh had before (after a change of its
// vertices, normals or faces).
void touch(Mesh &mesh);

// Centres the vertices at the origin and scales them so that the largest
// extent of the box is 2 x zoom.
void unitize(Mesh &mesh, double zoom);

// Rebuilds the normal array with facet normals (mode 0 keeps the normals the
// file gave, for the groups that had them).
void facetNormals(Mesh &mesh, int mode);

// Smooths the facet normals: mode 1 one normal per vertex, mode 2 per
// smoothing group within the crease angle (degrees); other modes leave the
// facet normals.
void smoothNormals(Mesh &mesh, int mode, double creaseAngle);

// Reverses the orientation of every face and negates every normal.
void reverseFaces(Mesh &mesh);

// The modes the commands accept: outside 0..2 means 0.
inline int clampMode(int mode)
{
    return mode < 0 || mode > 2 ? 0 : mode;
}

}  // namespace quib::gl
