// File descriptors that close themselves, and whole reads and writes at
// 64-bit offsets.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <string>

namespace quib::ramimg {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&o) noexcept : fd_(o.release()) {}
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Reads or writes exactly size bytes at offset; false on a short transfer.
bool readAt(int fd, void *buf, std::size_t size, std::int64_t offset);
bool writeAt(int fd, const void *buf, std::size_t size, std::int64_t offset);
// Scatter read of consecutive bytes; false unless every byte arrived.
bool readvAt(int fd, const struct iovec *iov, int count, std::int64_t offset);
// Bytes read at offset, up to size (short at the end of the file).
std::int64_t readSome(int fd, void *buf, std::size_t size, std::int64_t offset);
// Size of an open file; -1 when unknown.
std::int64_t fileSize(int fd);
bool fileExists(const std::string &path);

}  // namespace quib::ramimg
