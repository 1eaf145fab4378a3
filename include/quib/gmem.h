/* gmem: the allocator every image and object of the package uses. */
#ifndef QUIB_GMEM_H
#define QUIB_GMEM_H

#include <stddef.h>
#include "quib/quib.h"

QUIB_EXTERN void *gmemAlloc(size_t size) QUIB_NOEXCEPT;
QUIB_EXTERN void gmemFree(void *ptr) QUIB_NOEXCEPT;
QUIB_EXTERN void *gmemRealloc(void *ptr, size_t size) QUIB_NOEXCEPT;
/* Zero-filled; on exhaustion reports the caller on the console's error
 * stream and returns null. */
QUIB_EXTERN void *gmemCalloc(size_t size, const char *caller) QUIB_NOEXCEPT;

#endif
