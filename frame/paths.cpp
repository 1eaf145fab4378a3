// File-name helpers shared by the registries.
#include "frame/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "quib/gmem.h"
#include "quib/hash.h"

namespace quib {

std::string absolutePath(std::string_view name)
{
    // Only a leading slash makes a name absolute. An empty name yields the working directory with
    // a trailing slash.
    if (!name.empty() && name.front() == '/')
        return std::string(name);
    std::vector<char> cwd(4096);
    // On ERANGE the buffer doubles from 4096 bytes. Any other failure, or growth past about one
    // MiB, returns the name unchanged.
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() > (1u << 20))
            return std::string(name);
        cwd.resize(cwd.size() * 2);
    }
    std::string out(cwd.data());
    if (out.empty() || out.back() != '/')
        out += '/';
    // Only one leading "./" is removed: "./a" becomes "<cwd>/a", while "././a" keeps its second
    // "./".
    if (name.substr(0, 2) == "./")
        name.remove_prefix(2);
    out += name;
    return out;
}

std::string_view pathTail(std::string_view path)
{
    auto pos = path.find_last_of('/');
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

}  // namespace quib

// Returns a gmemAlloc copy, or null if allocation fails or an exception is thrown. A null name is
// treated as empty.
extern "C" char *quib_absolutePath(const char *name) noexcept
{
    try {
        std::string path = quib::absolutePath(name ? name : "");
        auto *out = static_cast<char *>(gmemAlloc(path.size() + 1));
        if (out)
            std::memcpy(out, path.c_str(), path.size() + 1);
        return out;
    } catch (...) {
        return nullptr;
    }
}

extern "C" const char *quib_pathTail(const char *path) noexcept
{
    if (!path)
        return nullptr;
    // A path ending in a slash, such as "a/b/", yields the empty string at its terminating NUL.
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
