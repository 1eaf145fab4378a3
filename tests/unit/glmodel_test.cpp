// The OBJ/MTL reader and writer of the oglm models and the geometry steps:
// counts of the fixtures, face forms, damaged faces and lines, normals
// against numpy's (tests/fixtures/gl/make_models.py), smoothing, reversing
// and writing a model and reading it back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gl/mesh.h"
#include "gl/objio.h"
#include "scratch.h"

namespace {

using namespace quib::gl;

// Builds a fixture path from the QUIB_FIXTURES_DIR macro and the gl subfolder, so each model and
// its numpy reference are found wherever the build puts them.
std::string fixture(const std::string &name)
{
    return std::string(QUIB_FIXTURES_DIR) + "/gl/" + name;
}

// Reads OBJ text (no libraries) and keeps the notes.
struct Parsed {
    Mesh mesh;
    std::string notes;
    bool ok = false;
};

// Passes nullptr for the third argument of parseObj and appends every note to p.notes; ok keeps
// parseObj's result, so a test can inspect the notes and the partial mesh even when parsing fails.
Parsed parse(const std::string &text)
{
    Parsed p;
    p.ok = parseObj(text, p.mesh, nullptr, [&](const std::string &s) { p.notes += s; });
    return p;
}

// A failed read is a non-fatal EXPECT, so the test goes on with whatever mesh was filled; notes go
// to the caller's string when one is given, else into a local that is thrown away.
Mesh readFixture(const std::string &name, std::string *notes = nullptr)
{
    Mesh mesh;
    std::string ignored;
    std::string &out = notes ? *notes : ignored;
    EXPECT_TRUE(readObjFile(fixture(name), mesh, [&](const std::string &s) { out += s; }));
    return mesh;
}

// An unknown name fails the test and falls back to index 0, so the caller still gets a reference
// to continue with.
const Group &group(const Mesh &m, const std::string &name)
{
    const int i = m.findGroup(name);
    EXPECT_GE(i, 0) << name;
    return m.groups[std::size_t(i < 0 ? 0 : i)];
}

// g.n holds one index per face entry into m.normals, which stores three floats per normal. For
// example, n[e] = 2 reads floats 6 to 8. The result is widened to double for EXPECT_NEAR.
std::array<double, 3> normalOf(const Mesh &m, const Group &g, int entry)
{
    const float *p = &m.normals[std::size_t(g.n[std::size_t(entry)]) * 3];
    return {p[0], p[1], p[2]};
}

// A path that cannot be opened gives an empty string rather than an error, so the find checks that
// follow fail on their own.
std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ObjReader, CubeFixtureCountsGroupsAndMaterials)
{
    std::string notes;
    const Mesh m = readFixture("cube.obj", &notes);
    EXPECT_EQ(notes, "");
    EXPECT_EQ(m.vertexCount(), 8u);
    EXPECT_EQ(m.normalCount(), 0u);
    ASSERT_EQ(m.groups.size(), 2u);
    // The newest group heads the list; a name keeps its blanks.
    EXPECT_EQ(m.groups[0].name, "top bottom");
    EXPECT_EQ(m.groups[0].faces(), 2u);
    EXPECT_EQ(m.groups[1].name, "sides");
    EXPECT_EQ(m.groups[1].faces(), 4u);
    // fence holds the offset in v where each face starts, plus one past the end, so face k spans
    // fence[k] to fence[k+1]; four quads give 0, 4, 8, 12, 16.
    EXPECT_EQ(m.groups[1].fence, (std::vector<int>{0, 4, 8, 12, 16}));
    // Index 0 is a "default" material placed ahead of the library's red and blue; groups refer to
    // materials by index, not by name.
    ASSERT_EQ(m.materials.size(), 3u);
    EXPECT_EQ(m.materials[0].name, "default");
    const Material &red = m.materials[std::size_t(m.groups[0].material)];
    const Material &blue = m.materials[std::size_t(m.groups[1].material)];
    EXPECT_EQ(red.name, "red");
    EXPECT_EQ(blue.name, "blue");
    // Three values keep the fourth of the default.
    EXPECT_EQ(red.diffuse, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(red.ambient, (std::array<float, 4>{0.1f, 0, 0, 1}));
    EXPECT_EQ(red.shininess, 10.0f);
    EXPECT_EQ(blue.diffuse, (std::array<float, 4>{0, 0, 1, 0.5f}));
    EXPECT_EQ(blue.specular, (std::array<float, 4>{1, 1, 1, 1}));
    // A shininess of 0 written in the library is kept as 0, unlike the 625 given to a material
    // that no library defines.
    EXPECT_EQ(blue.shininess, 0.0f);
    EXPECT_TRUE(m.groups[0].smooth.empty());
}

TEST(ObjReader, FaceForms)
{
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    // Each case is one face line after four vertices, three normals and three texcoords. Indices
    // are one-based in the text and zero-based in the lists, so "1//2" stores vertex 0 and normal
    // 1, and a list the form does not use stays empty. The last case shows that tabs, double
    // blanks and a trailing blank all act as separators.
    const struct {
        const char *face;
        std::vector<int> v, n, t, fence;
    } cases[] = {
        {"f 1//2 2//3 3//1", {0, 1, 2}, {1, 2, 0}, {}, {0, 3}},
        {"f 1/1 2/2 3/3", {0, 1, 2}, {}, {0, 1, 2}, {0, 3}},
        {"f 3/1/2 2/2/2 1/3/3", {2, 1, 0}, {1, 1, 2}, {0, 1, 2}, {0, 3}},
        {"f 1 2 4 3", {0, 1, 3, 2}, {}, {}, {0, 4}},
        {"f\t1  2 3 ", {0, 1, 2}, {}, {}, {0, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.face);
        Parsed p = parse(head + c.face + "\n");
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.notes, "");
        ASSERT_EQ(p.mesh.groups.size(), 1u);
        const Group &g = p.mesh.groups[0];
        // With no g line, faces go into a group named "default".
        EXPECT_EQ(g.name, "default");
        EXPECT_EQ(g.v, c.v);
        EXPECT_EQ(g.n, c.n);
        EXPECT_EQ(g.t, c.t);
        EXPECT_EQ(g.fence, c.fence);
    }
}

TEST(ObjReader, DamagedFacesAreDroppedWhole)
{
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\n";
    // Each line breaks one rule: an index past the four vertices, zero, negative, too large for an
    // int, fewer than three corners, corners in different forms, a normal that is not a number,
    // letters, or a number with trailing text.
    const char *bad[] = {"f 1 2 5",   "f 0 1 2",     "f -1 1 2", "f 1 2 99999999999999999999", "f 1 2",
                         "f 1/2 2 3", "f 1//2 2 3", "f 1//x 2 3", "f a b c", "f 1 2 3x"};
    for (const char *face : bad) {
        SCOPED_TRACE(face);
        Parsed p = parse(head + "f 1 2 3\n" + face + "\nf 2 3 4\n");
        ASSERT_TRUE(p.ok);
        // Exactly one note per damaged line, quoting the line as it was read.
        EXPECT_EQ(p.notes, std::string("Invalid face definition: ") + face + "\n");
        const Group &g = p.mesh.groups[0];
        // The next face starts where the last good one ended.
        EXPECT_EQ(g.fence, (std::vector<int>{0, 3, 6}));
        // Only the two good triangles are stored; nothing from the damaged line is left in v.
        EXPECT_EQ(g.v, (std::vector<int>{0, 1, 2, 1, 2, 3}));
    }
}

// The two lines are each well formed but use different forms (v//n, then v/t). Both faces are
// kept, but the normal and texcoord lists end up empty, since neither would cover every entry of
// v.
TEST(ObjReader, ListsOfMixedFacesAreDropped)
{
    Parsed p = parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1//1 2//1 3//1\nf 1/1 2/1 3/1\n");
    const Group &g = p.mesh.groups[0];
    EXPECT_EQ(g.faces(), 2u);
    EXPECT_TRUE(g.n.empty());
    EXPECT_TRUE(g.t.empty());
}

TEST(ObjReader, LinesAndLibrariesThatFail)
{
    // The comment is 6002 characters with its "# ". It is noted by length and skipped, and the
    // vertex after it is still read. A library that cannot be loaded is noted but does not make
    // parseObj fail.
    Parsed p = parse("v 0 0 0\n# " + std::string(6000, 'x') + "\nv 1 1 1\nmtllib nothing.mtl\nusemtl stone\n");
    EXPECT_EQ(p.notes, "string length out of buffer: 6002\nError in loading mtl: nothing.mtl\n");
    EXPECT_EQ(p.mesh.vertexCount(), 2u);
    // A material named by usemtl and found nowhere gets the defaults.
    ASSERT_EQ(p.mesh.materials.size(), 2u);
    EXPECT_EQ(p.mesh.materials[1].name, "stone");
    EXPECT_EQ(p.mesh.materials[1].shininess, 625.0f);

    // Through readObjFile the library is looked for beside the OBJ file, so the open note carries
    // the full scratch path before the load note.
    quib::test::Scratch scratch;
    std::ofstream(scratch.path("m.obj")) << "v 0 0 0\nmtllib gone.mtl\n";
    Mesh m;
    std::string notes;
    ASSERT_TRUE(readObjFile(scratch.path("m.obj"), m, [&](const std::string &s) { notes += s; }));
    EXPECT_EQ(notes, "Error in open material file: " + scratch.path("gone.mtl") + "\nError in loading mtl: gone.mtl\n");
    // Only a missing OBJ file makes readObjFile return false.
    EXPECT_FALSE(readObjFile(scratch.path("none.obj"), m, [](const std::string &) {}));
}

// The 150000 CRLF vertex lines, a 3000000-character comment and a final unterminated line of
// kMaxObjLine + 1 blanks test that reading in blocks loses no line that crosses a block edge.
TEST(ObjReader, FilesAreReadInBlocksWithLinesOfAnyLength)
{
    quib::test::Scratch scratch;
    {
        std::ofstream out(scratch.path("big.obj"), std::ios::binary);
        for (int i = 0; i < 150000; i++)
            out << "v " << i << " 0 0\r\n";
        out << "# " << std::string(3000000, 'x') << "\n";
        out << "v 1 2 3\nf 1 2 150001\n" << std::string(kMaxObjLine + 1, ' ');
    }
    Mesh m;
    std::string notes;
    ASSERT_TRUE(readObjFile(scratch.path("big.obj"), m, [&](const std::string &s) { notes += s; }));
    // Both overlong lines are reported by length: the comment with its "# ", and the blank tail,
    // whose kMaxObjLine + 1 characters are counted even without a newline.
    EXPECT_EQ(notes, "string length out of buffer: 3000002\nstring length out of buffer: 5121\n");
    ASSERT_EQ(m.vertexCount(), 150001u);
    // The CR before each LF does not spoil the number: the x of vertex 149999 reads as 149999.
    EXPECT_EQ(m.vertices[3 * 149999], 149999.0f);
    EXPECT_EQ(m.vertices[3 * 150000 + 2], 3.0f);
    // "f 1 2 150001" names the vertex read after the long comment, so indices reach across every
    // block.
    EXPECT_EQ(m.groups[0].v, (std::vector<int>{0, 1, 150000}));
}

TEST(ObjReader, SmoothingGroups)
{
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    Parsed p = parse(head + "f 1 2 3\ns 3\nf 1 2 3\ns off\nf 1 2 3\ns 2\nf 1 2 3\n");
    // smooth holds one value per face: the current s number, with 0 for faces before any s line
    // and after "s off".
    EXPECT_EQ(p.mesh.groups[0].smooth, (std::vector<int>{0, 3, 0, 2}));
    // The mesh-wide flag is set once s lines occur; a model with no s line leaves the per-face
    // list empty.
    EXPECT_TRUE(p.mesh.smoothGroups);
    Parsed none = parse(head + "f 1 2 3\n");
    EXPECT_TRUE(none.mesh.groups[0].smooth.empty());
}

TEST(Mesh, UnitizeCentresAndScales)
{
    const struct {
        double zoom, extent;
    } cases[] = {{1, 1}, {2, 2}, {0, 1e-12}, {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        Mesh m = readFixture("cube.obj");
        // The cube spans 0 to 2, so its centre is 1 and its half-extent 1. With zoom 2, corner 0
        // goes to -2 and corner 7 to +2 on each axis; a negative zoom mirrors the corners.
        unitize(m, c.zoom);
        // Corner 0 was (0, 0, 0), corner 7 (2, 2, 2).
        for (int k = 0; k < 3; k++) {
            // The tolerance scales with the expected extent, so it stays relative for every zoom.
            EXPECT_NEAR(m.vertices[k], -c.extent, 1e-6 * std::fabs(c.extent));
            EXPECT_NEAR(m.vertices[21 + k], c.extent, 1e-6 * std::fabs(c.extent));
        }
    }
    // A single vertex has no size, and unitize leaves it at the origin.
    Parsed one = parse("v 5 5 5\n");
    unitize(one.mesh, 1);
    EXPECT_EQ(one.mesh.vertices, (std::vector<float>{0, 0, 0}));
}

// The reference file has a header line, then for each line a group name, an entry index and twelve
// numbers: three for each of fan, polygon, perVertex and crease, in that order.
TEST(Mesh, NormalsAgreeWithNumpy)
{
    std::ifstream expected(fixture("terrain_normals.txt"));
    ASSERT_TRUE(expected);
    std::string line;
    std::getline(expected, line);
    // The four copies differ only in the normal steps: facet modes 1 and 2, then smoothing modes 1
    // and 2, both at 60 degrees.
    Mesh fan = readFixture("terrain.obj"), polygon = fan, perVertex = fan, crease = fan;
    facetNormals(fan, 1);
    facetNormals(polygon, 2);
    facetNormals(perVertex, 2);
    smoothNormals(perVertex, 1, 60);
    facetNormals(crease, 2);
    smoothNormals(crease, 2, 60);
    int lines = 0;
    while (std::getline(expected, line)) {
        std::istringstream in(line);
        std::string name;
        int entry;
        in >> name >> entry;
        SCOPED_TRACE(line);
        for (const Mesh *m : {&fan, &polygon, &perVertex, &crease}) {
            const auto n = normalOf(*m, group(*m, name), entry);
            for (double v : n) {
                double want;
                in >> want;
                // A tolerance of 2e-6 allows for float rounding against the double-precision
                // reference.
                EXPECT_NEAR(v, want, 2e-6);
            }
        }
        lines++;
    }
    // The loop must consume exactly 36 data lines, so a shorter or longer reference file fails
    // here.
    EXPECT_EQ(lines, 36);
    // Mode 0 keeps the file's normals.
    Mesh kept = readFixture("terrain.obj");
    facetNormals(kept, 0);
    // Mode 0 keeps the single normal the file supplies, and every entry of north keeps index 0.
    EXPECT_EQ(kept.normals, (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(group(kept, "north").n, std::vector<int>(12, 0));
}

TEST(Mesh, CubeSmoothingByCreaseAngle)
{
    const struct {
        int mode;
        double angle;
        bool perVertex;
    } cases[] = {{1, 60, true}, {2, 60, false}, {2, 100, true}, {0, 100, false}};
    for (const auto &c : cases) {
        // Cube faces meet at 90 degrees. Mode 1 gives per-vertex normals even at 60, mode 2
        // smooths only at 100, and mode 0 leaves the facet normals from mode 1 in place.
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.angle);
        Mesh m = readFixture("cube.obj");
        unitize(m, 1);
        facetNormals(m, 1);
        smoothNormals(m, c.mode, c.angle);
        for (const Group &g : m.groups)
            for (std::size_t e = 0; e < g.v.size(); e++) {
                const float *v = &m.vertices[std::size_t(g.v[e]) * 3];
                const auto n = normalOf(m, g, int(e));
                // Per vertex the normal points away from the centre; a
                // facet normal has one non-zero coordinate.
                int axes = 0;
                for (int k = 0; k < 3; k++) {
                    if (c.perVertex) {
                        // After unitize the corners sit at plus or minus 1 on each axis, so the
                        // unit normal pointing away from the centre is v/sqrt(3); corner (1, 1, 1)
                        // gives about 0.577 per axis.
                        EXPECT_NEAR(n[std::size_t(k)], v[k] / std::sqrt(3.0), 1e-6);
                    }
                    // Counts coordinates whose size is over 0.5; a facet normal of a cube face has
                    // exactly one.
                    axes += std::fabs(n[std::size_t(k)]) > 0.5 ? 1 : 0;
                }
                if (!c.perVertex) {
                    EXPECT_EQ(axes, 1);
                }
            }
    }
}

TEST(Mesh, ReverseFlipsFacesAndNormals)
{
    Mesh m = readFixture("terrain.obj");
    facetNormals(m, 1);
    const Mesh before = m;
    reverseFaces(m);
    const Group &g = m.groups[0], &b = before.groups[0];
    // Treats the first face as four-cornered: entries 0 and 3 trade places, and 1 and 2, in v, t
    // and n alike. Every normal is negated, and a second call restores both.
    EXPECT_EQ(g.v[0], b.v[3]);
    EXPECT_EQ(g.v[3], b.v[0]);
    EXPECT_EQ(g.t[1], b.t[2]);
    EXPECT_EQ(g.n[0], b.n[3]);
    for (std::size_t i = 0; i < m.normals.size(); i++)
        EXPECT_EQ(m.normals[i], -before.normals[i]);
    reverseFaces(m);
    EXPECT_EQ(m.groups[0].v, b.v);
    EXPECT_EQ(m.normals, before.normals);
}

TEST(ObjWriter, WrittenModelsReadBack)
{
    quib::test::Scratch scratch;
    Mesh m = readFixture("terrain.obj");
    unitize(m, 1);
    facetNormals(m, 2);
    smoothNormals(m, 2, 60);
    std::string notes;
    auto note = [&](const std::string &s) { notes += s; };
    // writeObj takes a base path and adds the .obj and .mtl suffixes itself.
    ASSERT_TRUE(writeObj(m, scratch.path("t"), false, note));
    Mesh back;
    ASSERT_TRUE(readObjFile(scratch.path("t.obj"), back, note));
    EXPECT_EQ(notes, "");
    // Groups come back in the same order, with identical indices and fences; material names are
    // compared rather than indices.
    ASSERT_EQ(back.groups.size(), m.groups.size());
    for (std::size_t i = 0; i < m.groups.size(); i++) {
        SCOPED_TRACE(m.groups[i].name);
        EXPECT_EQ(back.groups[i].name, m.groups[i].name);
        EXPECT_EQ(back.groups[i].v, m.groups[i].v);
        EXPECT_EQ(back.groups[i].n, m.groups[i].n);
        EXPECT_EQ(back.groups[i].t, m.groups[i].t);
        EXPECT_EQ(back.groups[i].fence, m.groups[i].fence);
        EXPECT_EQ(back.materials[std::size_t(back.groups[i].material)].name,
                  m.materials[std::size_t(m.groups[i].material)].name);
    }
    // Vertices are written as text with six decimals, so they match only within 1e-6.
    ASSERT_EQ(back.vertices.size(), m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); i++)
        EXPECT_NEAR(back.vertices[i], m.vertices[i], 1e-6);
    EXPECT_EQ(back.normalCount(), m.normalCount());
    EXPECT_EQ(back.texcoordCount(), m.texcoordCount());
    const Material &rock = back.materials[std::size_t(back.findMaterial("rock"))];
    // Emission comes back from the library's Ke line.
    EXPECT_EQ(rock.emission, (std::array<float, 4>{0.1f, 0.1f, 0.1f, 1}));

    // Without normals and textures, and a material of shininess 0.
    Mesh cube = readFixture("cube.obj");
    ASSERT_TRUE(writeObj(cube, scratch.path("c"), true, note));
    const std::string obj = readText(scratch.path("c.obj")), mtl = readText(scratch.path("c.mtl"));
    // A mesh with no normals or texcoords writes no vn or vt lines.
    EXPECT_EQ(obj.find("vn "), std::string::npos);
    EXPECT_EQ(obj.find("vt "), std::string::npos);
    // The mtllib line names the library by its tail only, then comes a blank line, a vertex-count
    // comment and the vertices.
    EXPECT_NE(obj.find("mtllib c.mtl\n\n# vertex 8\nv 0.000000 0.000000 0.000000\n"), std::string::npos);
    // Faces are written one-based, each group preceded by its g and usemtl lines.
    EXPECT_NE(obj.find("\n# faces\ng sides\nusemtl blue\nf 2 4 8 6\n"), std::string::npos);
    EXPECT_NE(mtl.find("newmtl red\nKd 1.000000 0.000000 0.000000 1.000000\n"), std::string::npos);
    // The last material, of shininess 0, has no "Ns" line.
    const std::string blue = "newmtl blue\nKd 0.000000 0.000000 1.000000 0.500000\n"
                             "Ks 1.000000 1.000000 1.000000 1.000000\nKa 0.200000 0.200000 0.200000 1.000000\n"
                             "Ke 0.000000 0.000000 0.000000 0.000000\n\n";
    // The check guards the substr below, whose start would wrap around if the library were shorter
    // than the expected block.
    ASSERT_GE(mtl.size(), blue.size());
    EXPECT_EQ(mtl.substr(mtl.size() - blue.size()), blue);
    // Red's Ns line is followed by a blank line and then blue's block.
    EXPECT_NE(mtl.find("Ns 10.000000\n\nnewmtl blue"), std::string::npos);

    notes.clear();
    // An empty mesh is refused with a note.
    EXPECT_FALSE(writeObj(Mesh{}, scratch.path("e"), false, note));
    EXPECT_EQ(notes, "No vertex to save.\n");
    notes.clear();
    // In a missing folder the .mtl open is tried first, then the .obj; each failure is noted with
    // its own wording.
    EXPECT_FALSE(writeObj(cube, scratch.path("no/such/dir/x"), false, note));
    const std::string base = scratch.path("no/such/dir/x");
    EXPECT_EQ(notes, "Error in open: " + base + ".mtl\nError in open " + base + ".obj\n");
}

}  // namespace
