// The OBJ and MTL reader and writer of the oglm models.
#include "gl/objio.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <unistd.h>
#include <unordered_map>

#include "frame/text.h"
#include "gl/messages.h"
#include "ramimg/formats/whole.h"

namespace quib::gl {

namespace {

// Most items of one array: indices are ints.
constexpr std::size_t kMaxItems = INT_MAX / 4;

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The rest of a line after its keyword, without surrounding blanks.
std::string_view rest(std::string_view line, std::size_t keyword)
{
    return trimmed(line.substr(std::min(keyword, line.size())));
}

bool startsWord(std::string_view line, std::string_view keyword)
{
    return line.size() >= keyword.size() && line.compare(0, keyword.size(), keyword) == 0 &&
           (line.size() == keyword.size() || blank(line[keyword.size()]));
}

// Reads up to n floats from s into out; the ones missing keep their value.
void readFloats(std::string_view s, float *out, int n)
{
    const char *p = s.data(), *end = s.data() + s.size();
    for (int i = 0; i < n; i++) {
        while (p < end && blank(*p))
            p++;
        if (p < end && *p == '+')
            p++;
        float v;
        auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc())
            return;
        out[i] = v;
        p = r.ptr;
    }
}

// Room for n more items, growing the capacity geometrically.
void reserveRoom(std::vector<int> &v, std::size_t n)
{
    if (v.capacity() - v.size() < n)
        v.reserve(std::max(v.size() + n, 2 * v.capacity()));
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A line without its line end ("\n" or "\r\n"), and its whole length.
void emit(std::string_view line, std::size_t length, const std::function<void(std::string_view, std::size_t)> &f)
{
    if (!line.empty() && line.back() == '\r' && line.size() == length) {
        line.remove_suffix(1);
        length--;
    }
    f(line, length);
}

// Calls f(line, length) with every line of text.
void forEachLine(std::string_view text, const std::function<void(std::string_view, std::size_t)> &f)
{
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        emit(line, line.size(), f);
    }
}

// The same for the lines of a file, read in blocks: a line longer than
// kMaxObjLine comes cut there, with its whole length, so that memory stays
// bounded whatever the file holds. False when the file cannot be read.
bool forEachFileLine(const std::string &path, const std::function<void(std::string_view, std::size_t)> &f)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    std::vector<char> block(std::size_t(1) << 20);
    std::string carry;        // the start of a line the next block continues
    std::size_t carried = 0;  // its whole length so far
    auto keep = [&](std::string_view part) {
        if (carry.size() <= kMaxObjLine)
            carry.append(part.substr(0, kMaxObjLine + 1 - carry.size()));
        carried += part.size();
    };
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        std::string_view rest(block.data(), n);
        for (;;) {
            const std::size_t nl = rest.find('\n');
            if (nl == std::string_view::npos) {
                keep(rest);
                break;
            }
            const std::string_view line = rest.substr(0, nl);
            rest.remove_prefix(nl + 1);
            if (!carried) {
                emit(line, line.size(), f);
            } else {
                keep(line);
                emit(carry, carried, f);
                carry.clear();
                carried = 0;
            }
        }
    }
    if (std::ferror(file.get()))
        return false;
    if (carried)
        emit(carry, carried, f);
    return true;
}

// One blank-separated index of a face token: 1-based in the file, 0-based
// and checked against the array's count here; -1 when absent.
bool readIndex(const char *&p, const char *end, std::size_t count, int &out)
{
    long long v;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc())
        return false;
    p = r.ptr;
    if (v < 1 || std::size_t(v) > count)
        return false;
    out = int(v - 1);
    return true;
}

class ObjParser {
    struct Corner {
        int v = -1, n = -1, t = -1;
    };
    struct Dropped {
        bool n = false, t = false;
    };

public:
    ObjParser(Mesh &mesh, const LibraryLoader &library, const Note &note)
        : mesh_(mesh), library_(library), note_(note)
    {
    }

    // False once the model cannot be held; the rest is not read.
    bool line(std::string_view line, std::size_t length)
    {
        if (!ok_)
            return false;
        if (length > kMaxObjLine) {
            note_(format(msg::kLineTooLong, int(length)));
            return true;
        }
        // An entry that finds no memory is skipped; the model keeps what
        // it has.
        try {
            ok_ = parseLine(line);
        } catch (const std::bad_alloc &) {
            note_(msg::kRealloc);
        }
        return ok_;
    }

    // The newest group comes first; without "s" lines there are no
    // smoothing groups.
    bool finish()
    {
        for (Group &g : mesh_.groups) {
            if (!sawSmoothing_)
                g.smooth.clear();
            g.fileN = g.n;
        }
        mesh_.fileNormals = mesh_.normals;
        mesh_.smoothGroups = sawSmoothing_;
        touch(mesh_);
        std::reverse(mesh_.groups.begin(), mesh_.groups.end());
        return ok_;
    }

private:
    bool parseLine(std::string_view line)
    {
        while (!line.empty() && blank(line.front()))
            line.remove_prefix(1);
        if (line.empty())
            return true;
        switch (line[0]) {
        case 'v':
            if (line.size() > 1 && blank(line[1]))
                return addItem(mesh_.vertices, line.substr(1));
            if (startsWord(line, "vn"))
                return addItem(mesh_.normals, line.substr(2));
            if (startsWord(line, "vt"))
                return addItem(mesh_.texcoords, line.substr(2));
            return true;
        case 'g':
            if (line.size() == 1 || blank(line[1]))
                selectGroup(rest(line, 1));
            return true;
        case 'u':
            if (startsWord(line, "usemtl")) {
                Group &g = currentGroup();
                g.material = mesh_.materialIndex(rest(line, 6));
            }
            return true;
        case 'm':
            if (startsWord(line, "mtllib")) {
                std::string name(rest(line, 6));
                if (!library_ || !library_(name, mesh_))
                    note_(format(msg::kLoadMtl, name.c_str()));
            }
            return true;
        case 's':
            if (line.size() == 1 || blank(line[1])) {
                std::string_view w = rest(line, 1);
                int v = 0;
                auto r = std::from_chars(w.data(), w.data() + w.size(), v);
                smoothing_ = r.ec == std::errc() ? v : 0;
                sawSmoothing_ = true;
            }
            return true;
        case 'f':
            if (line.size() > 1 && blank(line[1]))
                return addFace(line);
            return true;
        default:
            return true;
        }
    }

    bool addItem(std::vector<float> &array, std::string_view words)
    {
        if (array.size() / 3 >= kMaxItems)
            return tooMany("array");
        float xyz[3] = {0, 0, 0};
        readFloats(words, xyz, 3);
        array.insert(array.end(), xyz, xyz + 3);
        return true;
    }

    bool tooMany(const char *what)
    {
        note_(format(msg::kTooManyItems, what));
        return false;
    }

    void selectGroup(std::string_view name)
    {
        if (name.empty())
            name = "default";
        name = name.substr(0, Group::kMaxName);
        auto it = groupIndex_.find(std::string(name));
        if (it != groupIndex_.end()) {
            current_ = it->second;
            return;
        }
        Group g;
        g.name = std::string(name);
        mesh_.groups.push_back(std::move(g));
        dropped_.push_back(Dropped{});
        current_ = int(mesh_.groups.size()) - 1;
        groupIndex_.emplace(mesh_.groups.back().name, current_);
    }

    Group &currentGroup()
    {
        if (current_ < 0)
            selectGroup("default");
        return mesh_.groups[std::size_t(current_)];
    }

    bool addFace(std::string_view line)
    {
        face_.clear();
        const char *p = line.data() + 1, *end = line.data() + line.size();
        bool valid = true;
        while (valid) {
            while (p < end && blank(*p))
                p++;
            if (p == end)
                break;
            Corner c;
            valid = readIndex(p, end, mesh_.vertexCount(), c.v);
            if (valid && p < end && *p == '/') {
                p++;
                if (p < end && *p == '/') {
                    p++;
                    valid = readIndex(p, end, mesh_.normalCount(), c.n);
                } else {
                    valid = readIndex(p, end, mesh_.texcoordCount(), c.t);
                    if (valid && p < end && *p == '/') {
                        p++;
                        valid = readIndex(p, end, mesh_.normalCount(), c.n);
                    }
                }
            }
            if (valid && p < end && !blank(*p))
                valid = false;
            face_.push_back(c);
        }
        // A face needs three corners to have an area and a normal.
        if (!valid || face_.size() < 3) {
            note_(format(msg::kInvalidFace, std::string(line).c_str()) + "\n");
            return true;
        }
        Group &g = currentGroup();
        Dropped &dropped = dropped_[std::size_t(current_)];
        if (g.v.size() + face_.size() >= kMaxItems)
            return tooMany("group");
        // A list holds an index for every entry of the group or is dropped
        // whole (with normals or textures on some faces only).
        const bool normals = keepsList(g.n, g.v.size(), dropped.n, &Corner::n);
        const bool textures = keepsList(g.t, g.v.size(), dropped.t, &Corner::t);
        // Room first, so that a face is added whole or not at all.
        reserveRoom(g.v, face_.size());
        if (normals)
            reserveRoom(g.n, face_.size());
        if (textures)
            reserveRoom(g.t, face_.size());
        reserveRoom(g.fence, 1);
        reserveRoom(g.smooth, 1);
        for (const Corner &c : face_) {
            g.v.push_back(c.v);
            if (normals)
                g.n.push_back(c.n);
            if (textures)
                g.t.push_back(c.t);
        }
        g.fence.push_back(int(g.v.size()));
        g.smooth.push_back(smoothing_);
        return true;
    }

    // Whether the face's indices of one kind go into the group's list:
    // every corner has one and so had every earlier entry. A list that
    // cannot be complete goes.
    bool keepsList(std::vector<int> &list, std::size_t entries, bool &dropped, int Corner::*index)
    {
        if (dropped)
            return false;
        std::size_t present = 0;
        for (const Corner &c : face_)
            present += c.*index >= 0 ? 1 : 0;
        if (present == 0 && list.empty())
            return false;
        if (present == face_.size() && list.size() == entries)
            return true;
        dropped = true;
        std::vector<int>().swap(list);
        return false;
    }


    Mesh &mesh_;
    const LibraryLoader &library_;
    const Note &note_;
    std::unordered_map<std::string, int> groupIndex_;
    int current_ = -1;
    int smoothing_ = 0;
    bool sawSmoothing_ = false;
    bool ok_ = true;
    std::vector<Corner> face_;
    std::vector<Dropped> dropped_;  // per group
};

// One line of an MTL library; current is the material "newmtl" chose.
void mtlLine(std::string_view line, Mesh &mesh, int &current)
{
    line = trimmed(line);
    if (startsWord(line, "newmtl")) {
        current = mesh.materialIndex(rest(line, 6));
        return;
    }
    if (current < 0 || line.size() < 2)
        return;
    Material &m = mesh.materials[std::size_t(current)];
    std::array<float, 4> *colour = nullptr;
    if (startsWord(line, "Kd"))
        colour = &m.diffuse;
    else if (startsWord(line, "Ka"))
        colour = &m.ambient;
    else if (startsWord(line, "Ks"))
        colour = &m.specular;
    else if (startsWord(line, "Ke"))
        colour = &m.emission;
    if (colour)
        readFloats(line.substr(2), colour->data(), 4);
    else if (startsWord(line, "Ns"))
        readFloats(line.substr(2), &m.shininess, 1);
}

// A text file written beside its name and renamed into place only when
// whole, so a failed save leaves the old file as it was.
struct TextOut {
    ramimg::NewFile file;
    File f;

    explicit TextOut(const std::string &path) : file(path)
    {
        const int fd = file ? ::dup(file.fd()) : -1;
        f.reset(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
        if (fd >= 0 && !f)
            ::close(fd);
    }
    // False when anything failed on the way.
    bool commit()
    {
        bool ok = !std::ferror(f.get());
        ok = std::fclose(f.release()) == 0 && ok;
        return ok && file.commit();
    }
};

void writeColour(std::FILE *f, const char *key, const std::array<float, 4> &c)
{
    std::fprintf(f, "%s %f %f %f %f\n", key, double(c[0]), double(c[1]), double(c[2]), double(c[3]));
}

bool writeMtl(const Mesh &mesh, const std::string &path)
{
    TextOut text(path);
    File &f = text.f;
    if (!f)
        return false;
    for (const Material &m : mesh.materials) {
        std::fprintf(f.get(), "newmtl %s\n", m.name.c_str());
        writeColour(f.get(), "Kd", m.diffuse);
        writeColour(f.get(), "Ks", m.specular);
        writeColour(f.get(), "Ka", m.ambient);
        writeColour(f.get(), "Ke", m.emission);
        if (m.shininess != 0)
            std::fprintf(f.get(), "Ns %f\n", double(m.shininess));
        std::fprintf(f.get(), "\n");
    }
    return text.commit();
}

void writeItems(std::FILE *f, const std::vector<float> &array, const char *key, int components)
{
    for (std::size_t i = 0; i + 2 < array.size(); i += 3) {
        if (components == 3)
            std::fprintf(f, "%s %f %f %f\n", key, double(array[i]), double(array[i + 1]), double(array[i + 2]));
        else
            std::fprintf(f, "%s %f %f\n", key, double(array[i]), double(array[i + 1]));
    }
}

}  // namespace

bool parseObj(std::string_view text, Mesh &mesh, const LibraryLoader &library, const Note &note)
{
    ObjParser parser(mesh, library, note);
    forEachLine(text, [&](std::string_view line, std::size_t length) { parser.line(line, length); });
    return parser.finish();
}

void parseMtl(std::string_view text, Mesh &mesh)
{
    int current = -1;
    forEachLine(text, [&](std::string_view line, std::size_t) { mtlLine(line, mesh, current); });
}

bool readMtlFile(const std::string &path, Mesh &mesh, const Note &note)
{
    int current = -1;
    if (!forEachFileLine(path, [&](std::string_view line, std::size_t) { mtlLine(line, mesh, current); })) {
        note(format(msg::kOpenMtl, path.c_str()));
        return false;
    }
    return true;
}

bool readObjFile(const std::string &path, Mesh &mesh, const Note &note)
{
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    LibraryLoader library = [&](const std::string &name, Mesh &m) {
        return readMtlFile((dir / name).string(), m, note);
    };
    ObjParser parser(mesh, library, note);
    if (!forEachFileLine(path, [&](std::string_view line, std::size_t length) { parser.line(line, length); }))
        return false;
    return parser.finish();
}

bool writeObj(const Mesh &mesh, const std::string &base, bool bare, const Note &note)
{
    if (mesh.vertices.empty()) {
        note(msg::kNoVertex);
        return false;
    }
    const bool library = writeMtl(mesh, base + ".mtl");
    if (!library)
        note(format(msg::kOpenMtlOut, base.c_str()));
    TextOut text(base + ".obj");
    File &f = text.f;
    if (!f) {
        note(format(msg::kOpenObj, base.c_str()));
        return false;
    }
    std::FILE *out = f.get();
    // The library is named relative to the model, where the reader looks.
    if (library)
        std::fprintf(out, "mtllib %s.mtl\n", std::filesystem::path(base).filename().c_str());
    std::fprintf(out, "\n# vertex %d\n", int(mesh.vertexCount()));
    writeItems(out, mesh.vertices, "v", 3);
    if (!bare) {
        std::fprintf(out, "\n# normal %d\n", int(mesh.normalCount()));
        writeItems(out, mesh.normals, "vn", 3);
        std::fprintf(out, "\n# texture %d\n", int(mesh.texcoordCount()));
        writeItems(out, mesh.texcoords, "vt", 2);
    }
    std::fprintf(out, "\n# faces\n");
    // Oldest group first: the reader puts each new group at the head, so
    // the model reads back in the order it has now.
    for (auto g = mesh.groups.rbegin(); g != mesh.groups.rend(); ++g) {
        if (!g->faces())
            continue;
        std::fprintf(out, "g %s\n", g->name.c_str());
        std::fprintf(out, "usemtl %s\n", mesh.materials[std::size_t(g->material)].name.c_str());
        const bool normals = !bare && !g->n.empty(), textures = !bare && !g->t.empty();
        for (std::size_t face = 0; face < g->faces(); face++) {
            std::fputc('f', out);
            for (int e = g->fence[face]; e < g->fence[face + 1]; e++) {
                const int v = g->v[e] + 1;
                if (normals && textures)
                    std::fprintf(out, " %d/%d/%d", v, g->t[e] + 1, g->n[e] + 1);
                else if (normals)
                    std::fprintf(out, " %d//%d", v, g->n[e] + 1);
                else if (textures)
                    std::fprintf(out, " %d/%d", v, g->t[e] + 1);
                else
                    std::fprintf(out, " %d", v);
            }
            std::fputc('\n', out);
        }
    }
    if (!text.commit()) {
        note(format(msg::kOpenObj, base.c_str()));
        return false;
    }
    return true;
}

}  // namespace quib::gl
