// Inputs of the vector fuzz targets written as files, since the readers
// take paths (a shapefile is two files).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace quib::fuzz {

inline const std::string &scratchDir()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/quib-fuzz-XXXXXX";
        const char *made = ::mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

inline std::string writeInput(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    const std::string path = scratchDir() + "/" + name;
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace quib::fuzz
