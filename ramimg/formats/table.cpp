// The formats in identification order and the header writers.
#include "ramimg/formats/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "ramimg/fileio.h"
#include "ramimg/imagedef.h"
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
    {"FFT", nullptr},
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

int writeHeader(int fd, bool checkDisk, IMAGEDEF &def)
{
    for (const WriterEntry &w : kWriters)
        if (w.imgid == def.imgid)
            return w.write(fd, checkDisk, def);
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
    if (offset < 0)
        return -1;
    // The data area reads as zeros; allocating it up front makes a full
    // disk show now rather than at the first write-back. TIFF rows hold
    // every band, like the interleaved layouts.
    const bool wholeRows = isPixelInterleaved(def.imgid) || def.imgid == IMG_TIFF || def.imgid == IMG_GEOTIFF;
    std::int64_t records = wholeRows ? std::int64_t(def.rows) : std::int64_t(def.rows) * def.nbands;
    std::int64_t end = std::int64_t(offset) + records * def.block;
    if (::ftruncate(fd.get(), off_t(end)) != 0)
        return -1;
    int err = ::posix_fallocate(fd.get(), offset, off_t(end - offset));
    if (err != 0 && err != EOPNOTSUPP && err != EINVAL)
        return -1;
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
