// Shared pieces of the formats encoded as a whole.
#include "ramimg/formats/whole.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ramimg/fileio.h"
#include "ramimg/image.h"

namespace quib::ramimg {

namespace {
// Each call to ByteSource::next reads at most this many bytes from a file.
constexpr std::size_t kReadChunk = 1 << 16;
}

// The size is 0 when offset lies at or past the end, or when fileSize gives no size.
ByteSource::ByteSource(int fd, std::int64_t offset) : fd_(fd), pos_(offset), buf_(kReadChunk)
{
    std::int64_t total = fileSize(fd);
    size_ = total > offset ? total - offset : 0;
}

// An empty buffer counts as already handed out, so next returns false at once.
ByteSource::ByteSource(const std::uint8_t *data, std::size_t size)
    : size_(std::int64_t(size)), mem_(data), memDone_(size == 0)
{
}

bool ByteSource::next(const std::uint8_t *&data, std::size_t &size)
{
    // Memory comes out as one chunk, on the first call only.
    if (fd_ < 0) {
        if (memDone_ || !mem_)
            return false;
        memDone_ = true;
        data = mem_;
        size = std::size_t(size_);
        return true;
    }
    // Reads on from pos_ until readSome returns nothing or fails; size_ plays no part in stopping.
    std::int64_t got = readSome(fd_, buf_.data(), buf_.size(), pos_);
    if (got <= 0)
        return false;
    pos_ += got;
    data = buf_.data();
    size = std::size_t(got);
    return true;
}

ByteSink::ByteSink(int fd) : fd_(fd), buf_(kChunk) {}

ByteSink::ByteSink(std::vector<std::uint8_t> &out) : out_(&out), buf_(kChunk) {}

// The vector sink appends the buffered bytes. The file sink loops over partial writes and retries
// on EINTR; after a failure, later buffers are dropped. Either way n_ is reset so the buffer can
// be reused.
void ByteSink::drain()
{
    if (n_ == 0)
        return;
    if (out_) {
        out_->insert(out_->end(), buf_.data(), buf_.data() + n_);
    } else if (!failed_) {
        const std::uint8_t *p = buf_.data();
        std::size_t left = n_;
        while (left > 0) {
            ssize_t w = ::write(fd_, p, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                failed_ = true;
                break;
            }
            p += w;
            left -= std::size_t(w);
        }
    }
    n_ = 0;
}

void ByteSink::put(const void *data, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    while (size > 0) {
        if (n_ == kChunk)
            drain();
        std::size_t n = std::min(size, kChunk - n_);
        std::memcpy(buf_.data() + n_, p, n);
        n_ += n;
        p += n;
        size -= n;
    }
}

bool ByteSink::finish()
{
    drain();
    return !failed_;
}

NewFile::NewFile(const std::string &path, unsigned mode) : path_(path)
{
    // The temporary file sits next to path, so the rename in commit stays on one filesystem.
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) {
        temp_ = name.data();
        // mkostemp makes the file private; a new file gets the permissions
        // asked for, as any other file this process creates.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, mode_t(mode) & ~mask);
    }
}

// An open fd means commit never succeeded, so the temporary file is removed.
NewFile::~NewFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

bool NewFile::commit(int replaceFd)
{
    if (fd_ < 0)
        return false;
    // On failure fd_ stays open and the destructor deletes the temporary file.
    if (::rename(temp_.c_str(), path_.c_str()) != 0)
        return false;
    if (replaceFd >= 0)
        ::dup3(fd_, replaceFd, O_CLOEXEC);
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool plausibleDecodedSize(std::int64_t decodedBytes, std::int64_t encodedBytes, std::int64_t maxRatio)
{
    // Up to 4 MiB is always accepted. Otherwise the ratio is checked with truncating division: 100
    // MiB from 1 MiB is a ratio of 100, which a maxRatio of 50 rejects.
    constexpr std::int64_t kAlwaysSane = std::int64_t(4) << 20;
    if (decodedBytes <= kAlwaysSane)
        return true;
    return encodedBytes > 0 && decodedBytes / encodedBytes <= maxRatio;
}

const std::uint8_t *RewrittenReader::currentLine(RAMIMG *img, int line, int band) const
{
    // The cached row comes before any kept change.
    const int slot = heldSlot(img, line, band);
    if (slot >= 0)
        return slotData(img, slot);
    return changed_.find(line, band);
}

}  // namespace quib::ramimg
