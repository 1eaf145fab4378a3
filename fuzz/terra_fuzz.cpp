// Fuzz target of the terra group-file reader: the bytes as a group file,
// loaded, every tile read, cloned and saved again.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vector/terra.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string saved = [] {
        char dir[] = "/tmp/quib-fuzz-terra-XXXXXX";
        return std::string(::mkdtemp(dir) ? dir : "/tmp") + "/saved.terra";
    }();
    int fd = ::memfd_create("quib-fuzz-terra", 0);
    if (fd < 0)
        return 0;
    if (!size || ::write(fd, data, size) == ssize_t(size)) {
        std::unique_ptr<quib::terra::Group> g = quib::terra::Group::load("/proc/self/fd/" + std::to_string(fd));
        if (g) {
            std::vector<std::uint8_t> tile;
            for (int i = 0; i < g->slots(); i++)
                if (g->get(i, tile) && g->has(i) && tile.size() != g->tileSize(i))
                    __builtin_trap();
            g->header();
            g->clone();
            if (g->save(saved) && !quib::terra::Group::load(saved))
                __builtin_trap();  // what we write must load again
        }
    }
    ::close(fd);
    return 0;
}
