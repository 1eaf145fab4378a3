// Shared pieces of the formats encoded as a whole (GIF, JPEG): the encoded
// bytes read front to back, new files written beside their final name, and
// the changed lines kept until the file is written again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quib/ramimg.h"
#include "ramimg/formats/format.h"
#include "ramimg/image.h"

namespace quib::ramimg {

// Encoded bytes from a file (read in large chunks from an offset on) or
// from memory.
class ByteSource {
public:
    ByteSource(int fd, std::int64_t offset);
    ByteSource(const std::uint8_t *data, std::size_t size);

    // The next chunk; false at the end of the bytes or on a read error.
    // Allocates nothing, so library callbacks may call it.
    bool next(const std::uint8_t *&data, std::size_t &size);
    // Bytes from the start offset to the end.
    std::int64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t pos_ = 0;
    std::int64_t size_ = 0;
    const std::uint8_t *mem_ = nullptr;
    bool memDone_ = false;
    std::vector<std::uint8_t> buf_;
};

// Bytes written in large pieces to a file, or appended to a vector.
class ByteSink {
public:
    explicit ByteSink(int fd);
    explicit ByteSink(std::vector<std::uint8_t> &out);
    ByteSink(const ByteSink &) = delete;
    ByteSink &operator=(const ByteSink &) = delete;

    void put(std::uint8_t b)
    {
        if (n_ == kChunk)
            drain();
        buf_[n_++] = b;
    }
    void put(const void *data, std::size_t size);
    // Writes what is buffered; false when any write failed.
    bool finish();

private:
    static constexpr std::size_t kChunk = 1 << 16;
    void drain();
    int fd_ = -1;
    std::vector<std::uint8_t> *out_ = nullptr;
    std::vector<std::uint8_t> buf_;
    std::size_t n_ = 0;
    bool failed_ = false;
};

// A file written under a temporary name in the directory of path and put
// in place of path once complete, so that a failed write leaves the old
// file whole. Its permissions are mode less the process's umask.
class NewFile {
public:
    explicit NewFile(const std::string &path, unsigned mode = 0666);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Renames the file over path. When replaceFd is an open descriptor it
    // is made to refer to the new file, so an image keeps reading its file.
    bool commit(int replaceFd = -1);

private:
    std::string path_, temp_;
    int fd_ = -1;
};

// Whether decoding decodedBytes of pixels from encodedBytes of input is
// sane: small images always are, large ones only within a compression
// ratio the format can reach.
bool plausibleDecodedSize(std::int64_t decodedBytes, std::int64_t encodedBytes, std::int64_t maxRatio);

// A reader of a format saved by encoding the whole file again (GIF,
// JPEG): changed lines pushed out of the cache are kept here until the
// save, and a read of such a line finds them again.
class RewrittenReader : public FormatReader {
public:
    bool rewritesWhole() const override { return true; }
    bool writeBack(RAMIMG *img, int line, int band) override
    {
        changed_.keep(img, line, band);
        return true;
    }
    bool hasChanges() const override { return !changed_.empty(); }
    void dropChanges() override { changed_.clear(); }

protected:
    // Puts the kept changes into the rows of the window that have one.
    void restoreChanges(const LineWindow &window) const { changed_.restore(window); }
    // A band-line as a save writes it: the cache's row, else the kept
    // change; null when only the file has it.
    const std::uint8_t *currentLine(RAMIMG *img, int line, int band) const;

private:
    KeptLines changed_;
};

}  // namespace quib::ramimg
