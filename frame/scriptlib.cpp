// Compressed script libraries ("SCRBCOMP"): encoding, decoding and
// evaluation in an interpreter.
#include "frame/scriptlib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "frame/messages.h"
#include "frame/tclutil.h"
#include "frame/text.h"

namespace quib::frame {

namespace {

// The first eight header bytes. There is no NUL, so the check compares exactly sizeof kMagic
// bytes.
constexpr char kMagic[8] = {'S', 'C', 'R', 'B', 'C', 'O', 'M', 'P'};
// The width of each decimal length field. The compressed length sits at bytes 9 to 20 and the
// uncompressed length at 21 to 32, after the version byte at 8, giving the 33-byte header.
constexpr std::size_t kLengthField = 12;
// The largest single fwrite or read, so large files move in bounded pieces.
constexpr std::size_t kChunk = 32767;
// Scripts are text; a header claiming more than this is corrupt.
constexpr unsigned long long kMaxScript = 1ull << 30;

struct FileCloser {
    // Deleter for File, so the stream is closed on every return path of writeScriptLib.
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Decimal text of a length field; false unless it is a whole number that
// ends at a NUL within the field.
bool parseLength(const std::uint8_t *field, unsigned long long &value)
{
    // The NUL must lie within the 12 bytes and the field must not start with it, so "\0..." and
    // twelve digits with no NUL are both rejected.
    const void *nul = std::memchr(field, 0, kLengthField);
    if (!nul || nul == field)
        return false;
    value = 0;
    for (const std::uint8_t *p = field; p != nul; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        // Checked after each digit, so a long run of digits stops before it can overflow. Example:
        // "1234\0" gives 1234.
        if (value > kMaxScript)
            return false;
    }
    return true;
}

}  // namespace

bool hasScriptLibMagic(const std::uint8_t *bytes, std::size_t size)
{
    // Shorter inputs fail without reading past size.
    return size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

ScriptLibStatus encodeScriptLib(std::string_view script, std::vector<std::uint8_t> &file, double &ratio)
{
    try {
        // One more than the text, so the compressed stream carries the terminating NUL. "puts hi"
        // gives sourceLen 8.
        const uLong sourceLen = uLong(script.size() + 1);
        std::string source(script);  // with its terminating NUL
        uLongf destLen = compressBound(sourceLen);
        // Sized for zlib's worst case and zero-filled, so the bytes of each length field after its
        // digits and NUL stay zero.
        file.assign(kScriptLibHeaderSize + destLen, 0);
        if (compress(file.data() + kScriptLibHeaderSize, &destLen,
                     reinterpret_cast<const Bytef *>(source.c_str()), sourceLen) != Z_OK)
            return ScriptLibStatus::CompressFailed;
        // Shrinks to the header plus the size that compress actually wrote.
        file.resize(kScriptLibHeaderSize + destLen);
        std::memcpy(file.data(), kMagic, sizeof kMagic);
        file[8] = kScriptLibVersion;
        // snprintf writes at most 11 digits plus a NUL into each 12-byte field, so the
        // uncompressed length never spills into the next field.
        std::snprintf(reinterpret_cast<char *>(file.data()) + 9, kLengthField, "%lu",
                      static_cast<unsigned long>(destLen));
        std::snprintf(reinterpret_cast<char *>(file.data()) + 21, kLengthField, "%lu",
                      static_cast<unsigned long>(sourceLen));
        ratio = double(destLen) / double(sourceLen);
        return ScriptLibStatus::Ok;
    } catch (const std::bad_alloc &) {
        return ScriptLibStatus::OutOfMemory;
    }
}

ScriptLibStatus decodeScriptLib(const std::vector<std::uint8_t> &file, std::string &script, int &zlibCode)
{
    zlibCode = Z_OK;
    // The magic is checked before the size, so a short plain script reports NotLibrary instead of
    // BadHeader.
    if (!hasScriptLibMagic(file.data(), file.size()))
        return ScriptLibStatus::NotLibrary;
    if (file.size() < kScriptLibHeaderSize)
        return ScriptLibStatus::BadHeader;
    // Older version bytes are accepted; only newer ones are refused.
    if (file[8] > kScriptLibVersion)
        return ScriptLibStatus::BadVersion;
    unsigned long long compLen = 0, rawLen = 0;
    // Both lengths must be positive, and the compressed length may not exceed the bytes after the
    // header. Trailing bytes beyond compLen are ignored.
    if (!parseLength(file.data() + 9, compLen) || !parseLength(file.data() + 21, rawLen) || compLen == 0 ||
        rawLen == 0 || compLen > file.size() - kScriptLibHeaderSize)
        return ScriptLibStatus::BadHeader;
    try {
        // One spare byte: a stream that inflates to more than the header
        // says is caught as a size mismatch.
        std::vector<Bytef> out(std::size_t(rawLen) + 1);
        uLongf outLen = uLongf(out.size());
        zlibCode = uncompress(out.data(), &outLen, file.data() + kScriptLibHeaderSize, uLong(compLen));
        if (zlibCode != Z_OK || outLen != rawLen)
            return ScriptLibStatus::UncompressFailed;
        const char *text = reinterpret_cast<const char *>(out.data());
        // strnlen stops at the first NUL, so the stored terminator, and anything after an earlier
        // NUL, is dropped.
        script.assign(text, strnlen(text, std::size_t(rawLen)));
        return ScriptLibStatus::Ok;
    } catch (const std::bad_alloc &) {
        return ScriptLibStatus::OutOfMemory;
    }
}

ScriptLibStatus writeScriptLib(const std::string &path, std::string_view script, double &ratio)
{
    std::vector<std::uint8_t> bytes;
    // Encoding happens first, so a failed encode never creates or truncates the target file.
    if (ScriptLibStatus st = encodeScriptLib(script, bytes, ratio); st != ScriptLibStatus::Ok)
        return st;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return ScriptLibStatus::OpenFailed;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        std::size_t n = std::min(kChunk, bytes.size() - pos);
        if (std::fwrite(bytes.data() + pos, 1, n, f.get()) != n)
            return ScriptLibStatus::WriteFailed;
    }
    // Write errors held in the stream buffer show up here. The close in the deleter has no result
    // to check.
    if (std::fflush(f.get()) != 0)
        return ScriptLibStatus::WriteFailed;
    return ScriptLibStatus::Ok;
}

ScriptLibStatus regularFileSize(int fd, std::int64_t limit, std::int64_t &size)
{
    struct stat st {};
    // fstat runs on the descriptor already opened, so the checks apply to the file that will be
    // read, not to whatever the path names later.
    if (::fstat(fd, &st) != 0)
        return ScriptLibStatus::OpenFailed;
    if (!S_ISREG(st.st_mode))
        return ScriptLibStatus::NotRegular;
    // Devices, pipes and directories are refused before the size test, since their size says
    // nothing about how much can be read.
    if (st.st_size > limit)
        return ScriptLibStatus::TooLarge;
    size = std::int64_t(st.st_size);
    return ScriptLibStatus::Ok;
}

ScriptLibStatus readFileBytes(const std::string &path, std::vector<std::uint8_t> &bytes, std::int64_t limit)
{
    bytes.clear();
    // Opened without blocking, so that a FIFO without a writer is refused
    // instead of waited for.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ScriptLibStatus::OpenFailed;
    struct FdCloser {
        int fd;
        // Closes the descriptor on every return, including the early ones.
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    std::int64_t size = 0;
    if (ScriptLibStatus st = regularFileSize(fd, limit, size); st != ScriptLibStatus::Ok)
        return st;
    try {
        bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc &) {
        return ScriptLibStatus::OutOfMemory;
    }
    std::size_t got = 0;
    // Reads stop at the size found by fstat, so data appended after opening is not read.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, std::min(kChunk, bytes.size() - got));
        // A read interrupted by a signal is retried instead of failing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ScriptLibStatus::OpenFailed;
        if (n == 0)
            break;  // the file shrank meanwhile
        got += std::size_t(n);
    }
    // Trims the buffer when the file ended early.
    bytes.resize(got);
    return ScriptLibStatus::Ok;
}

const char *fileReadMessage(ScriptLibStatus status)
{
    switch (status) {
    // Both messages are format strings that take the file path.
    case ScriptLibStatus::NotRegular: return msg::kNotRegularFile;
    case ScriptLibStatus::TooLarge: return msg::kFileTooLarge;
    default: return nullptr;
    }
}

void debugReport(Tcl_Interp *interp, const char *tag)
{
    // Only the exact value "1" turns the report on.
    if (tcl::globalVar(interp, "Quib_Debug") == "1")
        console::err(format(msg::kDebugReport, tag, tcl::globalVar(interp, "errorInfo").c_str()));
}

int evalScriptLibrary(Tcl_Interp *interp, std::string_view name)
{
    auto fail = [&](const std::string &text) {
        debugReport(interp, "deCompLoad");
        return tcl::error(interp, text);
    };
    std::string path;
    if (!tcl::translateName(interp, name, path))
        return fail(msg::kTranslateFailed);
    std::vector<std::uint8_t> bytes;
    // Everything except the out-of-memory, not-regular and too-large cases is reported as a plain
    // open failure.
    switch (ScriptLibStatus st = readFileBytes(path, bytes)) {
    case ScriptLibStatus::Ok: break;
    case ScriptLibStatus::OutOfMemory: return fail(msg::kMallocFailed);
    case ScriptLibStatus::NotRegular:
    case ScriptLibStatus::TooLarge: return fail(format(fileReadMessage(st), path.c_str()));
    default: return fail(msg::kOpenFailed);
    }
    // Files without the magic are run as ordinary scripts by Tcl itself from the path.
    if (!hasScriptLibMagic(bytes.data(), bytes.size())) {
        bytes.clear();
        int code = Tcl_EvalFile(interp, path.c_str());
        if (code == TCL_ERROR)
            debugReport(interp, "deCompLoad");
        return code;
    }
    std::string script;
    int zcode = 0;
    switch (decodeScriptLib(bytes, script, zcode)) {
    case ScriptLibStatus::Ok: break;
    case ScriptLibStatus::BadVersion: return fail(msg::kBadVersion);
    case ScriptLibStatus::BadHeader: return fail(msg::kBadHeader);
    case ScriptLibStatus::OutOfMemory: return fail(msg::kMallocFailed);
    // Covers UncompressFailed and any other status; the zlib code and path go to the console
    // before the error result is set.
    default:
        console::err(format(msg::kUncompressReport, zcode, path.c_str()));
        return fail(msg::kUncompressFailed);
    }
    bytes.clear();
    // The explicit length means the script does not depend on a trailing NUL.
    int code = Tcl_EvalEx(interp, script.data(), int(script.size()), 0);
    if (code == TCL_ERROR)
        debugReport(interp, "deCompLoad");
    return code;
}

}  // namespace quib::frame
