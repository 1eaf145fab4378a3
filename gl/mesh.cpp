// Geometry steps of the oglm models: unitizing, facet normals, smoothing
// and reversing.
#include "gl/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <tuple>

namespace quib::gl {

namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec &operator+=(Vec &a, Vec b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}

Vec cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The tiny term keeps a zero vector from dividing by zero; such a vector stays (0, 0, 0).
Vec normalised(Vec a)
{
    const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + 1e-32);
    return {a.x / len, a.y / len, a.z / len};
}

// Reads the i-th xyz triple of a flat float array.
Vec item(const std::vector<float> &array, int i)
{
    const float *p = &array[std::size_t(i) * 3];
    return {p[0], p[1], p[2]};
}

void push(std::vector<float> &array, Vec v)
{
    array.push_back(float(v.x));
    array.push_back(float(v.y));
    array.push_back(float(v.z));
}

// Normal of every entry of one face, by the fan rule: entry k takes the
// fan triangle (p0, pt, pt+1) with t = k clamped to 1 .. n-2, so that the
// first entry has the first triangle and the last one the last triangle.
void fanNormals(const Mesh &mesh, const Group &g, int begin, int end, std::vector<float> &out)
{
    const int count = end - begin;
    const Vec p0 = item(mesh.vertices, g.v[begin]);
    for (int k = 0; k < count; k++) {
        // Example: in a face of 5 entries, k 0 and 1 use t 1, and k 4 uses t 3. Every entry of a
        // triangle uses t 1.
        const int t = std::clamp(k, 1, count - 2);
        const Vec a = item(mesh.vertices, g.v[begin + t]) - p0;
        const Vec b = item(mesh.vertices, g.v[begin + t + 1]) - p0;
        push(out, normalised(cross(a, b)));
    }
}

// Normal of every entry of a polygon of more than three vertices: the sum
// of the triangles the entry spans with every pair of following vertices.
void polygonNormals(const Mesh &mesh, const Group &g, int begin, int end, std::vector<float> &out)
{
    const int count = end - begin;
    for (int i = 0; i < count; i++) {
        const Vec pi = item(mesh.vertices, g.v[begin + i]);
        Vec sum;
        // Example: in a quad, entry i sums (pi, pi+1, pi+2) and (pi, pi+2, pi+3). The crosses are
        // not normalised before summing, so larger triangles weigh more.
        for (int j = 1; j + 1 < count; j++) {
            const Vec a = item(mesh.vertices, g.v[begin + (i + j) % count]) - pi;
            const Vec b = item(mesh.vertices, g.v[begin + (i + j + 1) % count]) - pi;
            sum += cross(a, b);
        }
        push(out, normalised(sum));
    }
}

}  // namespace

// Gives the mesh a generation number that no earlier call has given, taken from a process-wide
// atomic counter.
void touch(Mesh &mesh)
{
    static std::atomic<unsigned long> next{0};
    mesh.generation = ++next;
}

int Mesh::findMaterial(std::string_view name) const
{
    const auto it = materialIds.find(std::string(name));
    return it == materialIds.end() ? -1 : it->second;
}

int Mesh::materialIndex(std::string_view name)
{
    // The name is truncated before lookup, so names that differ only past kMaxName share one
    // material.
    std::string_view kept = name.substr(0, Material::kMaxName);
    int i = findMaterial(kept);
    if (i >= 0)
        return i;
    Material m;
    m.name = std::string(kept);
    materials.push_back(m);
    materialIds.emplace(m.name, int(materials.size()) - 1);
    return int(materials.size()) - 1;
}

// Linear search that returns the first group with the name.
int Mesh::findGroup(std::string_view name) const
{
    for (std::size_t i = 0; i < groups.size(); i++)
        if (groups[i].name == name)
            return int(i);
    return -1;
}

// Centres the bounding box at the origin and scales so the largest extent spans 2 zoom. Example: x
// from 0 to 10 with zoom 1 gives centre 5, scale 5, and x from -1 to 1. A negative zoom also
// mirrors the model.
void unitize(Mesh &mesh, double zoom)
{
    touch(mesh);
    const std::size_t n = mesh.vertexCount();
    if (!n)
        return;
    double lo[3], hi[3];
    for (int c = 0; c < 3; c++)
        lo[c] = hi[c] = mesh.vertices[c];
    for (std::size_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) {
            const double v = mesh.vertices[i * 3 + c];
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // A zoom near zero is replaced by 1e-12 with the same sign, so the division stays finite.
    if (std::fabs(zoom) < 1e-12)
        zoom = std::copysign(1e-12, zoom);
    // A model of one point (no extent) is only centred.
    double scale = extent / (2 * zoom);
    if (!(extent > 0) || !std::isfinite(scale) || scale == 0)
        scale = 1;
    const double centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    for (std::size_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) {
            float &v = mesh.vertices[i * 3 + c];
            v = float((v - centre[c]) / scale);
        }
}

void facetNormals(Mesh &mesh, int mode)
{
    touch(mesh);
    mode = clampMode(mode);
    std::vector<float> normals;
    // In mode 0, groups with file normals keep them; the other groups get computed normals
    // appended after the file's normals.
    if (mode == 0)
        normals = mesh.fileNormals;
    for (Group &g : mesh.groups) {
        if (mode == 0 && !g.fileN.empty()) {
            g.n = g.fileN;
            continue;
        }
        g.n.resize(g.v.size());
        for (std::size_t f = 0; f < g.faces(); f++) {
            const int begin = g.fence[f], end = g.fence[f + 1];
            // Index of the first normal added for this face. Every entry gets a normal of its own.
            const std::size_t first = normals.size() / 3;
            // Mode 2 uses the polygon rule for faces of more than three entries; triangles and the
            // other modes use the fan rule.
            if (mode == 2 && end - begin > 3)
                polygonNormals(mesh, g, begin, end, normals);
            else
                fanNormals(mesh, g, begin, end, normals);
            for (int e = begin; e < end; e++)
                g.n[e] = int(first) + (e - begin);
        }
    }
    mesh.normals = std::move(normals);
}

void smoothNormals(Mesh &mesh, int mode, double creaseAngle)
{
    touch(mesh);
    mode = clampMode(mode);
    if (mode == 0 || mesh.normals.empty())
        return;
    // Every group needs one normal index per vertex entry, as facetNormals leaves them.
    for (const Group &g : mesh.groups)
        if (g.n.size() != g.v.size())
            return;  // facet normals first
    const std::size_t vertices = mesh.vertexCount();
    // Entries of every vertex: offsets by vertex, then (group, entry) pairs.
    std::vector<std::size_t> start(vertices + 1, 0);
    // A counting sort: count the entries of each vertex, then take prefix sums. Example: 2 entries
    // on vertex 0 and 3 on vertex 1 give start [0, 2, 5].
    for (const Group &g : mesh.groups)
        for (int v : g.v)
            start[std::size_t(v) + 1]++;
    for (std::size_t i = 0; i < vertices; i++)
        start[i + 1] += start[i];
    struct Entry {
        int group, index;
    };
    std::vector<Entry> entries(start[vertices]);
    {
        // Per-vertex write cursors, each starting at that vertex's offset.
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t gi = 0; gi < mesh.groups.size(); gi++) {
            const Group &g = mesh.groups[gi];
            for (std::size_t e = 0; e < g.v.size(); e++)
                entries[fill[std::size_t(g.v[e])]++] = {int(gi), int(e)};
        }
    }
    auto facet = [&](const Entry &e) { return item(mesh.normals, mesh.groups[e.group].n[e.index]); };

    std::vector<float> out;
    // Mode 1 gives each vertex one normal, the sum of the facet normals of all its entries. Each
    // group's n then equals v, so a normal index is a vertex index.
    if (mode == 1) {
        out.reserve(vertices * 3);
        for (std::size_t v = 0; v < vertices; v++) {
            Vec sum;
            for (std::size_t k = start[v]; k < start[v + 1]; k++)
                sum += facet(entries[k]);
            push(out, normalised(sum));
        }
        for (Group &g : mesh.groups)
            g.n = g.v;
        mesh.normals = std::move(out);
        return;
    }

    // Mode 2. Without smoothing groups in the file every face belongs to
    // one group, and only the crease angle separates them.
    const double limit = std::cos(creaseAngle * M_PI / 180.0);
    auto groupOf = [&](const Entry &e) {
        const Group &g = mesh.groups[e.group];
        if (g.smooth.empty())
            return 1;
        // Finds the face that holds the entry. Example: fence [0, 3, 7] and entry 4 give face 1.
        const auto f = std::upper_bound(g.fence.begin(), g.fence.end(), e.index) - g.fence.begin() - 1;
        return g.smooth[std::size_t(f)];
    };
    std::vector<std::vector<int>> newIndex(mesh.groups.size());
    for (std::size_t gi = 0; gi < mesh.groups.size(); gi++)
        newIndex[gi].resize(mesh.groups[gi].v.size());
    out.reserve(mesh.normals.size());
    // Faces around a vertex that share a smoothing group and a facet
    // normal are compared once, with their count as weight: a file that
    // repeats one face a million times costs no more than the face.
    struct Kind {
        int group;
        Vec facet;
        double weight;
        Vec normal;
    };
    // Orders by smoothing group, then by facet normal; two kinds are equal only when all four
    // values match.
    auto before = [](const Kind &a, const Kind &b) {
        return std::tie(a.group, a.facet.x, a.facet.y, a.facet.z) < std::tie(b.group, b.facet.x, b.facet.y, b.facet.z);
    };
    std::vector<Kind> kinds, seen;
    for (std::size_t v = 0; v < vertices; v++) {
        const std::size_t b = start[v], e = start[v + 1];
        seen.clear();
        for (std::size_t k = b; k < e; k++)
            seen.push_back({groupOf(entries[k]), facet(entries[k]), 1.0, {}});
        kinds = seen;
        std::sort(kinds.begin(), kinds.end(), before);
        std::size_t distinct = 0;
        // Merges runs of equal kinds, adding 1 to the kept kind's weight for each duplicate.
        for (std::size_t k = 0; k < kinds.size(); k++) {
            if (distinct && !before(kinds[distinct - 1], kinds[k]))
                kinds[distinct - 1].weight++;
            else
                kinds[distinct++] = kinds[k];
        }
        kinds.resize(distinct);
        for (Kind &k : kinds) {
            k.normal = k.facet;
            // Smoothing group 0 keeps the facet normal unsmoothed.
            if (k.group == 0)
                continue;
            Vec sum;
            // The sum includes k itself and scales each facet by its weight, so repeated faces
            // count as many times as they appear.
            for (const Kind &j : kinds)
                if (j.group == k.group && dot(j.facet, k.facet) >= limit)
                    sum += Vec{j.facet.x * j.weight, j.facet.y * j.weight, j.facet.z * j.weight};
            k.normal = normalised(sum);
        }
        for (std::size_t k = 0; k < seen.size(); k++) {
            // Each original entry finds its own kind exactly, because the kinds were copied from
            // the same values. Each entry gets its own normal.
            const Kind &kind = *std::lower_bound(kinds.begin(), kinds.end(), seen[k], before);
            newIndex[entries[b + k].group][entries[b + k].index] = int(out.size() / 3);
            push(out, kind.normal);
        }
    }
    for (std::size_t gi = 0; gi < mesh.groups.size(); gi++)
        mesh.groups[gi].n = std::move(newIndex[gi]);
    mesh.normals = std::move(out);
}

void reverseFaces(Mesh &mesh)
{
    touch(mesh);
    for (Group &g : mesh.groups)
        for (std::size_t f = 0; f < g.faces(); f++) {
            const int begin = g.fence[f], end = g.fence[f + 1];
            // Reversing the index range of every list flips the face's winding. Empty lists, such
            // as missing texture coordinates, are skipped.
            for (std::vector<int> *list : {&g.v, &g.n, &g.t, &g.fileN})
                if (!list->empty())
                    std::reverse(list->begin() + begin, list->begin() + end);
        }
    // Normals are negated to match the flipped winding.
    for (float &x : mesh.normals)
        x = -x;
    for (float &x : mesh.fileNormals)
        x = -x;
}

}  // namespace quib::gl
