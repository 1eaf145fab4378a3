// The registry of RAM images: tags, lookup by tag and file name, users,
// resident counts and clients, and the open, create and close operations.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/package.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/table.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"

namespace quib::ramimg {

namespace {

// This is the list of open images, linked through RAMIMG::next with the newest first. The counter
// numbers the generated tags.
struct Registry {
    RAMIMG *head = nullptr;
    // The counter grows on every tag assignment, whether the tag is given or generated.
    int counter = 0;
    // This flag makes sure the package-exit flush step is registered only once.
    bool exitStepRegistered = false;
    // Changed lines reach their files however the process ends normally.
    ~Registry()
    {
        // Write-error reports are silenced before the final flush, which runs during static
        // destruction.
        silenceWriteReports();
        flushAll();
    }
};

Registry &registry()
{
    // This function-local static is built on first use and destroyed at program exit, which runs
    // the destructor's flush.
    static Registry r;
    return r;
}

// The table is indexed by status code. quib_statusMessage bounds the index before reading it.
const char *const kStatusMessages[] = {"",
                                       "Memory allocation error",
                                       "Unknown image type",
                                       "Open image file error",
                                       "Error in modifying a system RAMIMG",
                                       "File already exists",
                                       "Error in creating a file",
                                       "",
                                       "Unable to handle the image"};

// The name is cut to RAMIMG_NAME_SIZE - 1 bytes and always NUL-terminated, so any longer name
// keeps only its first RAMIMG_NAME_SIZE - 1 bytes.
void copyName(char (&dst)[RAMIMG_NAME_SIZE], const std::string &src)
{
    std::size_t n = std::min(src.size(), std::size_t(RAMIMG_NAME_SIZE - 1));
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// This releases everything a record owns: its descriptor when fd >= 0, its state object, and the
// record memory taken from gmemCalloc.
struct RecordDeleter {
    void operator()(RAMIMG *img) const
    {
        if (!img)
            return;
        if (img->fd >= 0)
            ::close(img->fd);
        delete img->state;
        gmemFree(img);
    }
};
using Record = std::unique_ptr<RAMIMG, RecordDeleter>;

// An allocation failure becomes std::bad_alloc, which guardedOpen turns into RAMIMG_NOMEM.
Record newRecord()
{
    auto *img = static_cast<RAMIMG *>(gmemCalloc(sizeof(RAMIMG), "newRAMImage"));
    if (!img)
        throw std::bad_alloc();
    // The record is owned before its state is allocated, so a throw from new still frees it.
    Record rec(img);
    // Zeroed memory would read as descriptor 0, so -1 is set explicitly; currentFrame is likewise
    // set to -1 rather than left at 0.
    img->fd = -1;
    img->currentFrame = -1;
    img->state = new RamImgState;
    return rec;
}

// The image is pushed at the head of the list. The first link also registers a package-exit step
// that flushes every image, in addition to the destructor's flush.
void link(RAMIMG *img)
{
    Registry &r = registry();
    img->next = r.head;
    r.head = img;
    if (!r.exitStepRegistered) {
        r.exitStepRegistered = true;
        frame::atPackageExit([] { flushAll(); });
    }
}

// Walking pointers to links treats removing the head and removing an inner node as the same case.
// An image that is not in the list is left untouched.
void unlink(RAMIMG *img)
{
    for (RAMIMG **p = &registry().head; *p; p = &(*p)->next)
        if (*p == img) {
            *p = img->next;
            img->next = nullptr;
            return;
        }
}

// A null or empty tag gets a generated one from the counter's current value before the increment;
// with the counter at 3 the image becomes "rimg3" and the counter moves to 4.
void assignTag(RAMIMG *img, const char *tag)
{
    Registry &r = registry();
    if (tag && *tag)
        copyName(img->tag, tag);
    else
        copyName(img->tag, nextTag());
    r.counter++;
}

// The smallest record of an interleaved layout, and the row padding of
// device-independent bitmaps.
std::int64_t minimumBlock(const IMAGEDEF &d, std::int64_t lineBytes)
{
    // The bits are computed in 64 bits. For a DIB with 3 bands of 8 bits and 101 columns, 2424
    // bits pad to (2455 / 32) * 4 = 304 bytes. The pixel-interleaved ids round up to 303 whole
    // bytes, and all other ids use one band line.
    std::int64_t bits = std::int64_t(d.nbands) * d.columns * d.bits;
    switch (d.imgid) {
    case IMG_DIB: return ((bits + 31) / 32) * 4;
    case IMG_BIP:
    case IMG_PPM:
    case IMG_FFT:
    case IMG_BIPD:
    case IMG_TIFF:
    case IMG_GEOTIFF: return (bits + 7) / 8;
    default: return lineBytes;
    }
}

// Display rows are padded to whole 32-bit words; MRGB24 with 10 columns gives 240 bits, so ((271)
// / 32) * 4 = 32 bytes. MRGB32 needs no padding, and the default case counts one bit per column.
std::int64_t displayBlock(const IMAGEDEF &d)
{
    std::int64_t c = d.columns;
    switch (d.imgid) {
    case IMG_MRGB32: return 4 * c;
    case IMG_MRGB24: return ((24 * c + 31) / 32) * 4;
    case IMG_MRGB565:
    case IMG_MRGB555: return ((16 * c + 31) / 32) * 4;
    case IMG_MRGB8: return ((8 * c + 31) / 32) * 4;
    case IMG_MRGB4: return ((4 * c + 31) / 32) * 4;
    default: return ((c + 31) / 32) * 4;
    }
}

// Display formats fix their own bands and sample types.
void settleDisplayLayout(IMAGEDEF &d)
{
    switch (d.imgid) {
    case IMG_MRGB32: d.nbands = 4; d.pixel = PIXEL_BYTE; break;
    case IMG_MRGB24:
    case IMG_MRGB565:
    case IMG_MRGB555: d.nbands = 3; d.pixel = PIXEL_BYTE; break;
    case IMG_MRGB8: d.nbands = 1; d.pixel = PIXEL_BYTE; break;
    case IMG_MRGB4: d.nbands = 1; d.pixel = PIXEL_4BITS; d.msbf = 1; break;
    case IMG_MRGB1: d.nbands = 1; d.pixel = PIXEL_1BIT; d.msbf = 1; break;
    default: return;
    }
    d.block = int(displayBlock(d));
}

// Moves the pixels side of src into dst, keeping dst's place in the
// registry (tag, counts, clients, attributes).
void adoptContents(RAMIMG *dst, Record src)
{
    if (dst->fd >= 0)
        ::close(dst->fd);
    delete dst->state;
    dst->def = src->def;
    dst->fd = src->fd;
    dst->lineBytes = src->lineBytes;
    dst->cachedLines = src->cachedLines;
    dst->slots = src->slots;
    dst->decoded = src->decoded;
    dst->currentFrame = src->currentFrame;
    dst->dataOffset = src->dataOffset;
    dst->frameTime = src->frameTime;
    dst->state = src->state;
    src->fd = -1;
    src->state = nullptr;
}

// A memory image made from a description.
Record makeMemory(const IMAGEDEF &def, int &status)
{
    // The function works on a copy, so the display settling never changes the caller's
    // description.
    IMAGEDEF d = def;
    settleDisplayLayout(d);
    d.bits = bitsOfPixel(d.pixel);
    // A non-empty result from checkGeometry rejects the description.
    if (!checkGeometry(d).empty()) {
        status = RAMIMG_CANNOT_HANDLE;
        return nullptr;
    }
    Record img = newRecord();
    img->def = d;
    img->def.dataFd = -1;
    img->dataOffset = d.offset;
    img->lineBytes = int(lineBytesOf(d.pixel, d.columns));
    img->decoded = 1;
    // An MBIP block must hold one line of every band, so 100 line bytes and 3 bands raise a block
    // of 200 to 300.
    if (d.imgid == IMG_MBIP && std::int64_t(img->def.block) < std::int64_t(img->lineBytes) * d.nbands)
        img->def.block = img->lineBytes * d.nbands;
    // A memory image's cache is sized to all d.rows lines.
    if (!setupCache(img.get(), d.rows)) {
        status = RAMIMG_NOMEM;
        return nullptr;
    }
    return img;
}

// Opens a file: by its header when def is null, else as def describes it.
Record loadFile(const char *fileName, const IMAGEDEF *def, int &status)
{
    std::string path = absolutePath(fileName);
    bool writable = true;
    // The file is opened read-write first, falling back to read-only; writable records which of
    // the two succeeded.
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) {
        writable = false;
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    if (!fd) {
        status = RAMIMG_OPEN_ERROR;
        return nullptr;
    }
    IMAGEDEF d;
    std::unique_ptr<FormatReader> reader;
    if (def) {
        d = *def;
        d.dataFd = -1;
    } else {
        std::memset(&d, 0, sizeof d);
        d.dataFd = -1;
        // A negative id means the format is recognised but cannot be handled, and 0 means unknown.
        // identifyFile may also supply a reader, and a separate data descriptor in d.dataFd that
        // replaces the one opened here.
        int id = identifyFile(fd.get(), path, d, reader);
        if (id < 0) {
            status = RAMIMG_CANNOT_HANDLE;
            return nullptr;
        }
        if (id == 0) {
            status = RAMIMG_UNKNOWN_TYPE;
            return nullptr;
        }
        if (d.dataFd >= 0) {
            fd.reset(d.dataFd);
            d.dataFd = -1;
        }
    }
    d.bits = bitsOfPixel(d.pixel);
    if (!checkGeometry(d).empty()) {
        status = RAMIMG_CANNOT_HANDLE;
        return nullptr;
    }
    Record img = newRecord();
    img->def = d;
    copyName(img->def.file, path);
    img->lineBytes = int(lineBytesOf(d.pixel, d.columns));
    img->dataOffset = d.offset;
    img->decoded = 1;
    // A block smaller than the layout's minimum is raised to it. A minimum above the largest int
    // cannot be stored in the int field and is refused.
    std::int64_t minBlock = minimumBlock(d, img->lineBytes);
    if (d.block < minBlock) {
        if (minBlock > 0x7fffffff) {
            status = RAMIMG_CANNOT_HANDLE;
            return nullptr;
        }
        img->def.block = int(minBlock);
    }
    // Plain layouts must hold every record they claim.
    if (!reader && !isMemoryImgid(d.imgid)) {
        // With 10 rows, 2 bands, 100 line bytes, block 100 and offset 128, a band layout needs 128
        // + 19 * 100 + 100 = 2128 bytes. A pixel-interleaved layout needs only minBlock for its
        // last record. A negative offset is refused outright.
        std::int64_t records = isPixelInterleaved(d.imgid) ? d.rows : std::int64_t(d.rows) * d.nbands;
        std::int64_t last = isPixelInterleaved(d.imgid) ? minBlock : img->lineBytes;
        std::int64_t needed = img->dataOffset + (records - 1) * img->def.block + last;
        std::int64_t size = fileSize(fd.get());
        if (d.offset < 0 || size < needed) {
            status = RAMIMG_CANNOT_HANDLE;
            return nullptr;
        }
    }
    // The descriptor moves into the record only after every check has passed, so earlier returns
    // leave it owned by fd.
    img->fd = fd.release();
    img->state->reader = std::move(reader);
    img->state->writable = writable;
    if (img->state->reader)
        img->state->reader->attach(img.get());
    // Readers that decode the whole image start with decoded cleared.
    if (img->state->reader && img->state->reader->decodesWhole())
        img->decoded = 0;
    // File images get a cache of defaultCacheLines lines rather than one line per row.
    if (!setupCache(img.get(), defaultCacheLines(d.nbands, img->lineBytes))) {
        status = RAMIMG_NOMEM;
        return nullptr;
    }
    return img;
}

// A client counts through the client list, not through the users.
void attachClient(RAMIMG *img, RamImgClient *client)
{
    // openImage has already incremented users, and this decrement undoes it for client opens. A
    // client already on this image's list changes nothing. A client found on another image's list
    // is moved here.
    if (!client)
        return;
    img->users--;
    for (RamImgClient *c = img->clients; c; c = c->next)
        if (c == client)
            return;  // opening again through the same client counts nothing
    for (RAMIMG *other = registry().head; other; other = other->next)
        for (RamImgClient **p = &other->clients; *p; p = &(*p)->next)
            if (*p == client) {
                *p = client->next;
                break;
            }
    client->next = img->clients;
    img->clients = client;
}

// The result tells whether the client was on this image's list; closeImage falls back to
// decrementing users when it was not.
bool detachClient(RAMIMG *img, RamImgClient *client)
{
    if (!client)
        return false;
    for (RamImgClient **p = &img->clients; *p; p = &(*p)->next)
        if (*p == client) {
            *p = client->next;
            client->next = nullptr;
            return true;
        }
    return false;
}

// The image is unlinked, then its lines are flushed, then a temporary Record takes ownership so
// that reset runs the deleter.
void freeImage(RAMIMG *img)
{
    unlink(img);
    flush(img);
    Record(img).reset();
}

}  // namespace

std::string nextTag()
{
    // This reads the counter without advancing it; assignTag does the increment.
    return format("rimg%d", registry().counter);
}

RAMIMG *firstImage()
{
    return registry().head;
}

RAMIMG *findByTag(const char *tag)
{
    if (!tag || !*tag)
        return nullptr;
    // The comparison stops at RAMIMG_NAME_SIZE bytes, the size of the tag buffer.
    for (RAMIMG *img = registry().head; img; img = img->next)
        if (std::strncmp(img->tag, tag, RAMIMG_NAME_SIZE) == 0)
            return img;
    return nullptr;
}

RAMIMG *findByName(const char *fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    // For an existing file only an exact absolute path matches. For any other name only the
    // pathTail of both sides is compared.
    if (fileExists(fileName)) {
        // File names on this system are case-sensitive.
        std::string path = absolutePath(fileName);
        for (RAMIMG *img = registry().head; img; img = img->next)
            if (path == img->def.file)
                return img;
        return nullptr;
    }
    std::string_view tail = pathTail(fileName);
    for (RAMIMG *img = registry().head; img; img = img->next)
        if (tail == pathTail(img->def.file))
            return img;
    return nullptr;
}

bool reload(RAMIMG *img, const char *fileName, const IMAGEDEF *def, int &status)
{
    // The new contents are loaded before img is touched, so a failed load leaves img as it was.
    // Only then are the old lines flushed, the statistics dropped and the pixels replaced.
    Record fresh = loadFile(fileName, def, status);
    if (!fresh)
        return false;
    flush(img);
    dropStatistics(img);
    adoptContents(img, std::move(fresh));
    return true;
}

bool redefineAsMemory(RAMIMG *img, const IMAGEDEF &def, int &status)
{
    Record fresh = makeMemory(def, status);
    if (!fresh)
        return false;
    flush(img);
    adoptContents(img, std::move(fresh));
    // A memory image carries its tag as its file name.
    copyName(img->def.file, img->tag);
    return true;
}

RAMIMG *openImage(const char *tag, const char *fileName, const IMAGEDEF *def, RamImgClient *client, int &status)
{
    status = RAMIMG_OK;
    const bool hasFile = fileName && *fileName;
    RAMIMG *img = findByTag(tag);
    // When the tag exists and the file is not yet open, the image is reloaded in place; system
    // images are refused. If the file is already open, img stays the tag's image and only gains a
    // user.
    if (img && hasFile && !findByName(fileName)) {
        if (img->attributes & RAMIMG_ATTR_SYSTEM) {
            status = RAMIMG_SYSTEM;
            return nullptr;
        }
        if (!reload(img, fileName, def, status))
            return nullptr;
    } else if (def && !hasFile) {
        if (img) {
            // Only memory images that are not system images can be redefined; file-backed images
            // are refused.
            if ((img->attributes & RAMIMG_ATTR_SYSTEM) || img->fd >= 0) {
                status = RAMIMG_SYSTEM;
                return nullptr;
            }
            if (!redefineAsMemory(img, *def, status))
                return nullptr;
        } else {
            Record fresh = makeMemory(*def, status);
            if (!fresh)
                return nullptr;
            img = fresh.release();
            assignTag(img, tag);
            copyName(img->def.file, img->tag);
            link(img);
        }
    }
    // Without a description, an image already open on the file is reused.
    if (!img && !def && hasFile)
        img = findByName(fileName);
    if (!img) {
        if (!hasFile) {
            status = RAMIMG_OPEN_ERROR;
            return nullptr;
        }
        Record fresh = loadFile(fileName, def, status);
        if (!fresh)
            return nullptr;
        img = fresh.release();
        assignTag(img, tag);
        link(img);
    }
    // Every successful path gains a user here, which attachClient then undoes when a client is
    // given.
    img->users++;
    attachClient(img, client);
    return img;
}

RAMIMG *openImageNew(const IMAGEDEF &def, RamImgClient *client, bool overwrite, int &status)
{
    status = RAMIMG_OK;
    if (isMemoryImgid(def.imgid)) {
        // For memory ids, def.file serves as the tag. An existing tag is refused unless overwrite
        // is set.
        if (findByTag(def.file) && !overwrite) {
            status = RAMIMG_EXISTS;
            return nullptr;
        }
        IMAGEDEF d = def;
        d.offset = 0;
        RAMIMG *img = openImage(def.file, nullptr, &d, client, status);
        if (img) {
            // Without a client the open takes no user. resident of at least 1 keeps closeImage
            // from freeing the image.
            if (!client)
                img->users--;
            img->resident = std::max(img->resident, 1);
        }
        return img;
    }
    std::string path = absolutePath(def.file);
    if (!overwrite && fileExists(path)) {
        status = RAMIMG_EXISTS;
        return nullptr;
    }
    // An image open on this file must not write its old lines into the new
    // file.
    RAMIMG *old = findByName(path.c_str());
    // findByName may match by tail, so the cache is dropped only on an exact path match.
    if (old && path == old->def.file)
        dropCache(old);
    IMAGEDEF d = def;
    copyName(d.file, path);
    if (createImageFile(d) < 0) {
        status = RAMIMG_CREATE_ERROR;
        return nullptr;
    }
    // Headerless layouts are described by def; every other file by itself.
    const bool headerless = d.imgid == IMG_BSQD || d.imgid == IMG_BILD || d.imgid == IMG_BIPD;
    const IMAGEDEF *use = headerless ? &d : nullptr;
    // An image already open on the path is reloaded in place and keeps its tag, clients and
    // registry position.
    if (old && path == old->def.file) {
        if (!reload(old, path.c_str(), use, status))
            return nullptr;
        old->users++;
        attachClient(old, client);
        return old;
    }
    return openImage(nullptr, path.c_str(), use, client, status);
}

int closeImage(RAMIMG *img, RamImgClient *client)
{
    if (!img)
        return 0;
    // A detached client takes no user. Otherwise users drops by one but never below 0.
    if (!detachClient(img, client) && img->users >= 1)
        img->users--;
    // The image stays while it is resident, used or has clients, and the remaining user count is
    // returned.
    if (img->resident > 0 || img->users > 0 || img->clients)
        return img->users;
    // System images are never freed here; 0 is returned and they stay linked.
    if (img->attributes & RAMIMG_ATTR_SYSTEM)
        return 0;
    freeImage(img);
    return 0;
}

RAMIMG *openEncoded(const char *tag, std::vector<std::uint8_t> bytes, int &status)
{
    status = RAMIMG_OK;
    IMAGEDEF d;
    std::memset(&d, 0, sizeof d);
    d.dataFd = -1;
    std::unique_ptr<FormatReader> reader;
    int id = identifyEncoded(bytes, d, reader);
    // A positive id without a reader is reported as an unknown type.
    if (id <= 0 || !reader) {
        status = id < 0 ? RAMIMG_CANNOT_HANDLE : RAMIMG_UNKNOWN_TYPE;
        return nullptr;
    }
    d.bits = bitsOfPixel(d.pixel);
    if (!checkGeometry(d).empty()) {
        status = RAMIMG_CANNOT_HANDLE;
        return nullptr;
    }
    RAMIMG *old = findByTag(tag);
    // An existing tag can take the decoded image only if it is neither a system image nor
    // file-backed.
    if (old && ((old->attributes & RAMIMG_ATTR_SYSTEM) || old->fd >= 0)) {
        status = RAMIMG_SYSTEM;
        return nullptr;
    }
    Record img = newRecord();
    img->def = d;
    img->lineBytes = int(lineBytesOf(d.pixel, d.columns));
    img->dataOffset = 0;
    img->decoded = 0;
    img->state->reader = std::move(reader);
    // The encoded bytes move into the state for the reader to decode from.
    img->state->encoded = std::move(bytes);
    if (!setupCache(img.get(), d.rows)) {
        status = RAMIMG_NOMEM;
        return nullptr;
    }
    RAMIMG *out;
    if (old) {
        adoptContents(old, std::move(img));
        out = old;
    } else {
        out = img.release();
        assignTag(out, tag);
        link(out);
    }
    copyName(out->def.file, out->tag);
    // No client is taken here, so the open always counts as one user.
    out->users++;
    return out;
}

void flushAll()
{
    for (RAMIMG *img = registry().head; img; img = img->next)
        flush(img);
}

}  // namespace quib::ramimg

using namespace quib::ramimg;

namespace {

// Exceptions become status codes so that none crosses the C boundary. The status pointer may be
// null.
template <class F>
RAMIMG *guardedOpen(int *status, F &&open) noexcept
{
    int st = RAMIMG_OK;
    RAMIMG *img = nullptr;
    try {
        img = open(st);
    } catch (const std::bad_alloc &) {
        st = RAMIMG_NOMEM;
        img = nullptr;
    } catch (...) {
        st = RAMIMG_CANNOT_HANDLE;
        img = nullptr;
    }
    if (status)
        *status = st;
    return img;
}

}  // namespace

extern "C" RAMIMG *quib_openRAMImage(const char *tag, const char *fileName, const IMAGEDEF *def,
                                     RamImgClient *client, int *status) noexcept
{
    return guardedOpen(status, [&](int &st) { return openImage(tag, fileName, def, client, st); });
}

extern "C" RAMIMG *quib_openRAMImageNew(const IMAGEDEF *def, RamImgClient *client, int overwrite,
                                        int *status) noexcept
{
    if (!def) {
        if (status)
            *status = RAMIMG_OPEN_ERROR;
        return nullptr;
    }
    return guardedOpen(status, [&](int &st) { return openImageNew(*def, client, overwrite != 0, st); });
}

extern "C" RAMIMG *quib_getRAMImageByTag(const char *tag) noexcept
{
    return findByTag(tag);
}

extern "C" RAMIMG *quib_getRAMImageByName(const char *fileName) noexcept
{
    // findByName builds strings, so any exception it raises is caught and turned into null.
    try {
        return findByName(fileName);
    } catch (...) {
        return nullptr;
    }
}

extern "C" int quib_closeRAMImage(RAMIMG *img, RamImgClient *client) noexcept
{
    try {
        return closeImage(img, client);
    } catch (...) {
        return 0;
    }
}

extern "C" int quib_attrRAMImage(RAMIMG *img, int attributes) noexcept
{
    if (!img)
        return 0;
    int previous = img->attributes;
    // The whole attribute word is replaced, not merged, and the previous word is returned.
    img->attributes = attributes;
    return previous;
}

extern "C" int quib_msbFirst(void) noexcept
{
    // This uses the GCC and Clang predefined byte-order macros and yields 1 on big-endian hosts.
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
}

extern "C" const char *quib_statusMessage(int status) noexcept
{
    if (status < 0 || status >= int(sizeof kStatusMessages / sizeof kStatusMessages[0]))
        return "";
    return kStatusMessages[status];
}

extern "C" unsigned char *quib_getRAMImageLine(RAMIMG *img, int line, int band, int read) noexcept
{
    try {
        return getLine(img, line, band, read != 0);
    } catch (...) {
        return nullptr;
    }
}

extern "C" void quib_setRAMImageLineDirty(RAMIMG *img, int line, int band) noexcept
{
    markDirty(img, line, band);
}

extern "C" int quib_flushRAMImage(RAMIMG *img) noexcept
{
    try {
        return flush(img) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void quib_updateClient(RAMIMG *img, int exceptId, int flags) noexcept
{
    if (!img)
        return;
    // A client may detach itself while being told.
    for (RamImgClient *c = img->clients, *next; c; c = next) {
        next = c->next;
        if (c->id == exceptId)
            continue;
        if ((flags & 1) && c->update)
            c->update(c->clientData);
        if ((flags & 2) && c->update2)
            c->update2(c->clientData);
    }
}

extern "C" void quib_updateClientRect(RAMIMG *img, int exceptId, int x, int y, int width, int height) noexcept
{
    if (!img)
        return;
    // This uses the same walk as quib_updateClient but calls only the rect callbacks, with the
    // changed rectangle.
    for (RamImgClient *c = img->clients, *next; c; c = next) {
        next = c->next;
        if (c->id != exceptId && c->rect)
            c->rect(c->clientData, x, y, width, height);
    }
}
