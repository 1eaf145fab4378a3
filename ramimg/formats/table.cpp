// The formats in identification order and the header writers.
#include "ramimg/formats/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "calc/sysprobe.h"
#include "console/console.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/messages.h"
#include "ramimg/imagedef.h"
#include "ramimg/formats/fft.h"
#include "ramimg/formats/foreign.h"
#include "ramimg/formats/native.h"

namespace quib::ramimg {

namespace {

struct FormatEntry {
    const char *name;
    Probe probe;
};

// Identification order: cheap and sure probes first. Formats of later work
// keep their place with a null probe.
const FormatEntry kFormats[] = {
    {"DICOM", probeDicom},
    {"DIB", probeDib},
    {"XBM", probeXbm},
    {"E73/E74", native::probeShortHeader},
    {"GIF", probeGif},
    {"FFT", fftfile::probe},
    {"ELAS", native::probeElas},
    {"TIFF", probeTiff},
    {"JPEG", probeJpeg},
    {"IMAGEDEF", native::probeImagedef},
    {"PPM", probePpm},
};

const EncodedProbe kEncodedFormats[] = {probeEncodedJpeg, probeEncodedGif};

struct WriterEntry {
    int imgid;
    HeaderWriter write;
};

const WriterEntry kWriters[] = {
    {IMG_BSQ, native::writeImagedefHeader},  {IMG_BIL, native::writeImagedefHeader},
    {IMG_BIP, native::writeImagedefHeader},  {IMG_BSQD, native::writeImagedefHeader},
    {IMG_BILD, native::writeImagedefHeader}, {IMG_BIPD, native::writeImagedefHeader},
    {IMG_E73, native::writeShortHeader},     {IMG_E74, native::writeShortHeader},
    {IMG_E74BSQ, native::writeShortHeader},  {IMG_DIB, writeDibHeader},
    {IMG_TIFF, writeTiffHeader},             {IMG_GEOTIFF, writeTiffHeader},
    {IMG_PPM, writePpmHeader},
};

struct WholeFileEntry {
    int imgid;
    WholeFileCreator create;
};

const WholeFileEntry kWholeFiles[] = {
    {IMG_GIF87A, createGifFile},
    {IMG_GIF89A, createGifFile},
    {IMG_JPEG, createJpegFile},
    {IMG_XBMP, createXbmFile},
};

// Whether the file system of path has needed bytes free for this user;
// reported when it has not.
bool roomOnDisk(const std::string &path, double needed)
{
    double available = 0;
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (sysprobe::freeDiskBytes(dir, available) && available < needed) {
        console::err(format(msg::kDiskSpace, needed, available));
        return false;
    }
    return true;
}

// The data area of a new file, reserved without writing it: allocated
// where the file system can do that at once, else a hole (which reads as
// zeros) up to the end. glibc's posix_fallocate would write every block
// of a file system without the call, which is what a large image must
// not wait for.
bool reserveDataArea(int fd, std::int64_t offset, std::int64_t end)
{
    if (end > offset && ::fallocate(fd, 0, off_t(offset), off_t(end - offset)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return false;
    return ::ftruncate(fd, off_t(end)) == 0;
}

std::vector<QuibProbeProc *> &probeList(int which)
{
    static std::vector<QuibProbeProc *> lists[2];
    return lists[which ? 1 : 0];
}

int runExternal(int which, int fd, const std::string &name, IMAGEDEF &def)
{
    for (QuibProbeProc *probe : probeList(which)) {
        void *tables = nullptr;
        int r = probe(fd, name.c_str(), &def, &tables);
        if (r != 0)
            return r;
    }
    return 0;
}

}  // namespace

int identifyFile(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    if (int r = runExternal(0, fd, name, def); r != 0)
        return r > 0 ? def.imgid : -1;
    for (const FormatEntry &f : kFormats) {
        if (!f.probe)
            continue;
        reader.reset();
        int r = f.probe(fd, name, def, reader);
        if (r > 0)
            return def.imgid;
        if (r < 0) {
            reader.reset();
            return -1;
        }
    }
    if (int r = runExternal(1, fd, name, def); r != 0)
        return r > 0 ? def.imgid : -1;
    return 0;
}

int identifyEncoded(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader)
{
    for (EncodedProbe probe : kEncodedFormats) {
        reader.reset();
        int r = probe(bytes, def, reader);
        if (r != 0) {
            if (r < 0)
                reader.reset();
            return r > 0 ? def.imgid : -1;
        }
    }
    return 0;
}

std::int64_t dataAreaBytes(const IMAGEDEF &def)
{
    // TIFF rows hold every band, like the interleaved layouts.
    const bool wholeRows = isPixelInterleaved(def.imgid) || def.imgid == IMG_TIFF || def.imgid == IMG_GEOTIFF;
    const std::int64_t records = wholeRows ? std::int64_t(def.rows) : std::int64_t(def.rows) * def.nbands;
    return records * def.block;
}

int writeHeader(int fd, bool checkDisk, IMAGEDEF &def)
{
    for (const WriterEntry &w : kWriters)
        if (w.imgid == def.imgid) {
            int offset = w.write(fd, def);
            if (offset >= 0 && checkDisk && !roomOnDisk(def.file, double(offset) + double(dataAreaBytes(def))))
                return -1;
            return offset;
        }
    return -2;
}

bool rewriteHeader(RAMIMG *img)
{
    switch (img->def.imgid) {
    case IMG_BSQ:
    case IMG_BIL:
    case IMG_BIP:
    case IMG_E73:
    case IMG_E74:
    case IMG_E74BSQ: break;
    default: return true;
    }
    if (img->fd < 0)
        return true;
    IMAGEDEF d = img->def;  // the writers settle offset and block in their copy
    return writeHeader(img->fd, false, d) >= 0;
}

bool writePaletteToFile(RAMIMG *img)
{
    switch (img->def.imgid) {
    case IMG_DIB: return writeDibPalette(img);
    case IMG_TIFF:
    case IMG_GEOTIFF: return writeTiffPalette(img);
    case IMG_BSQ:
    case IMG_BIL:
    case IMG_BIP: {
        // The palette lives in the header: write the header again.
        if (img->fd < 0 || img->def.offset < native::kImagedefHeaderSize)
            return false;
        std::vector<std::uint8_t> header = native::buildImagedefHeader(img->def);
        return writeAt(img->fd, header.data(), header.size(), 0);
    }
    default: return false;
    }
}

int createImageFile(IMAGEDEF &def)
{
    if (!checkGeometry(def).empty())
        return -1;
    def.bits = bitsOfPixel(def.pixel);
    for (const WholeFileEntry &w : kWholeFiles)
        if (w.imgid == def.imgid)
            return w.create(def) ? 0 : -1;
    Fd fd(::open(def.file, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd)
        return -1;
    int offset = writeHeader(fd.get(), true, def);
    if (offset < 0 || !reserveDataArea(fd.get(), offset, offset + dataAreaBytes(def))) {
        // Nothing half made stays behind.
        fd.reset();
        ::unlink(def.file);
        return -1;
    }
    return offset;
}

}  // namespace quib::ramimg

extern "C" void quib_addFormatProbe(int list, QuibProbeProc *probe) noexcept
{
    try {
        if (probe)
            quib::ramimg::probeList(list).push_back(probe);
    } catch (...) {
    }
}
