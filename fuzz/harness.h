// What every fuzz target does with an input: open it as a raster file
// through the identification chain, read every band-line and the span and
// statistics paths over it, and close it again.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quib/ramimg.h"
#include "ramimg/image.h"
#include "tcl_env.h"

namespace quib::fuzz {

inline void initialise()
{
    static bool done = false;
    if (!done) {
        test::newInterp(false);  // fills the Tcl stub table
        done = true;
    }
}

// Reads every line of an open image (bounded, so that huge claims that got
// through stay cheap) and closes it.
inline void exercise(RAMIMG *img)
{
    if (!img)
        return;
    const int rows = img->def.rows < 4096 ? img->def.rows : 4096;
    const int columns = img->def.columns < 65536 ? img->def.columns : 65536;
    std::vector<float> span(std::size_t(columns) + 1);
    for (int line = 0; line < rows; line++)
        for (int b = 0; b < img->def.nbands && b < 16; b++) {
            ramimg::getLine(img, line, b, true);
            ramimg::readFloatSpan(img, line, 0, columns, b, span.data(), true);
        }
    if (std::int64_t(img->def.rows) * img->def.columns <= (1 << 22))
        ramimg::bandStatistics(img, {});
    img->resident = 0;
    quib_closeRAMImage(img, nullptr);
}

// For formats decoded down their lines: a cache of one line read upwards
// (every read starts the decoder again), a changed line pushed out of the
// cache, and the file or bytes encoded again.
inline void readAroundSmallCache(RAMIMG *img)
{
    if (!ramimg::setupCache(img, 1))
        return;
    const int rows = img->def.rows < 64 ? img->def.rows : 64;
    for (int line = rows - 1; line >= 0; line--)
        ramimg::getLine(img, line, 0, true);
    if (std::uint8_t *line = ramimg::getLine(img, 0, 0, true)) {
        line[0] ^= 0x5a;
        ramimg::markDirty(img, 0, 0);
    }
    if (rows > 1)
        ramimg::getLine(img, rows - 1, 0, true);
    ramimg::flush(img);
}

// Calls use with a file descriptor whose content is data (a memory file).
template <class F>
inline void withFile(const std::uint8_t *data, std::size_t size, F &&use)
{
    int fd = ::memfd_create("quib-fuzz", 0);
    if (fd < 0)
        return;
    if (!size || ::write(fd, data, size) == ssize_t(size))
        use(fd);
    ::close(fd);
}

// Opens data as a file (through a memory file descriptor) and exercises
// it; extra, when given, gets the open image first.
inline void openFile(const std::uint8_t *data, std::size_t size, void (*extra)(RAMIMG *) = nullptr)
{
    initialise();
    withFile(data, size, [&](int fd) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        int status = 0;
        RAMIMG *img = quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status);
        if (img && extra)
            extra(img);
        exercise(img);
    });
}

// Opens data as encoded bytes held in memory (JPEG, GIF); extra as above.
inline void openEncoded(const std::uint8_t *data, std::size_t size, void (*extra)(RAMIMG *) = nullptr)
{
    initialise();
    int status = 0;
    RAMIMG *img = ramimg::openEncoded("fuzz-encoded", std::vector<std::uint8_t>(data, data + size), status);
    if (img && extra)
        extra(img);
    exercise(img);
}

}  // namespace quib::fuzz
