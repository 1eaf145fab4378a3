// gmem: the package allocator. Sizes are size_t so that large in-memory
// images are not cut to 32 bits.
#include "quib/gmem.h"

#include <cstdlib>
#include <cstring>

#include "quib/console.h"

extern "C" void *gmemAlloc(size_t size) noexcept
{
    return std::malloc(size ? size : 1);
}

extern "C" void gmemFree(void *ptr) noexcept
{
    std::free(ptr);
}

extern "C" void *gmemRealloc(void *ptr, size_t size) noexcept
{
    return std::realloc(ptr, size ? size : 1);
}

extern "C" void *gmemCalloc(size_t size, const char *caller) noexcept
{
    void *p = std::calloc(1, size ? size : 1);
    if (!p)
        conErrPrintf("\ngmemAlloc error in memAlloc: %s.\n", caller ? caller : "");
    return p;
}
