// File descriptors that close themselves, and whole reads and writes.
#include "ramimg/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace quib::ramimg {

// Closes the descriptor held now, if any, before taking the new one, so reset() with its default
// of -1 just closes and leaves the object empty.
void Fd::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool readAt(int fd, void *buf, std::size_t size, std::int64_t offset)
{
    // Succeeds only when readSome delivered every byte; end of file or an error part way both give
    // false.
    return readSome(fd, buf, size, offset) == std::int64_t(size);
}

std::int64_t readSome(int fd, void *buf, std::size_t size, std::int64_t offset)
{
    auto *p = static_cast<char *>(buf);
    std::size_t done = 0;
    while (done < size) {
        // The offset moves on with done, so a partial read resumes where it stopped: offset 100,
        // size 10, a first call returning 4 makes the second read 6 bytes at 104.
        ssize_t n = ::pread(fd, p + done, size - done, off_t(offset + std::int64_t(done)));
        // An interrupted call is retried rather than counted as failure.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file and a negative value any other error; both stop the loop and return
        // the bytes so far, so a caller cannot tell them apart.
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

bool writeAt(int fd, const void *buf, std::size_t size, std::int64_t offset)
{
    const auto *p = static_cast<const char *>(buf);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, p + done, size - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike readSome, any failed or zero-byte write makes the whole call fail.
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool readvAt(int fd, const struct iovec *iov, int count, std::int64_t offset)
{
    std::size_t total = 0;
    // The total covers every entry, including those past IOV_MAX that the first call cannot reach.
    for (int i = 0; i < count; i++)
        total += iov[i].iov_len;
    ssize_t n;
    do {
        // At most IOV_MAX entries go to one call, so with more entries the first read fills only a
        // prefix and the loop below finishes the rest.
        n = ::preadv(fd, iov, count > IOV_MAX ? IOV_MAX : count, off_t(offset));
    } while (n < 0 && errno == EINTR);
    if (n == std::int64_t(total) && count <= IOV_MAX)
        return true;
    if (n < 0)
        return false;
    // A short scatter read: finish piece by piece.
    std::size_t skip = std::size_t(n);
    std::int64_t pos = offset + n;
    for (int i = 0; i < count; i++) {
        // Entries already filled are skipped; the first partly filled one resumes at its own
        // offset skip. With entries of 10 and 20 bytes and n = 15, the first is skipped, leaving
        // skip 5, and 15 bytes are read into the second at file position offset + 15.
        if (skip >= iov[i].iov_len) {
            skip -= iov[i].iov_len;
            continue;
        }
        std::size_t rest = iov[i].iov_len - skip;
        if (!readAt(fd, static_cast<char *>(iov[i].iov_base) + skip, rest, pos))
            return false;
        pos += std::int64_t(rest);
        skip = 0;
    }
    return true;
}

std::int64_t fileSize(int fd)
{
    struct stat st {};
    // Gives -1 when fstat fails.
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

bool fileExists(const std::string &path)
{
    struct stat st {};
    // Any stat failure, including a missing permission, counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace quib::ramimg
