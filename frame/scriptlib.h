// Compressed script libraries: a 33-byte "SCRBCOMP" header (magic, version
// byte, compressed and uncompressed lengths as decimal text) followed by the
// zlib-compressed script with its terminating NUL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

namespace quib::frame {

inline constexpr std::size_t kScriptLibHeaderSize = 33;
inline constexpr std::uint8_t kScriptLibVersion = 1;

enum class ScriptLibStatus {
    Ok,
    NotLibrary,       // no "SCRBCOMP" magic: a plain script file
    BadVersion,       // version byte not accepted
    BadHeader,        // lengths missing, absurd or beyond the file
    OutOfMemory,
    UncompressFailed, // zlib failed or the size differs from the header
    CompressFailed,
    OpenFailed,
    WriteFailed,
    NotRegular,       // a device, pipe or directory: no end can be relied on
    TooLarge,         // beyond the limit of a whole-file read
};

// Files read whole (or scanned to their end) are regular files of at most
// this many bytes.
inline constexpr std::int64_t kWholeFileLimit = std::int64_t(256) << 20;

// Builds the bytes of a library file for script; ratio is compressed /
// uncompressed length.
ScriptLibStatus encodeScriptLib(std::string_view script, std::vector<std::uint8_t> &file, double &ratio);

// Parses a whole library file into its script text (without the NUL).
// zlibCode receives zlib's code when uncompressing fails.
ScriptLibStatus decodeScriptLib(const std::vector<std::uint8_t> &file, std::string &script, int &zlibCode);

bool hasScriptLibMagic(const std::uint8_t *bytes, std::size_t size);

// File forms of the above; reads and writes go in chunks of at most 32767
// bytes. Reads take regular files of at most limit bytes and stop at the
// size the file had when it was opened.
ScriptLibStatus writeScriptLib(const std::string &path, std::string_view script, double &ratio);
ScriptLibStatus readFileBytes(const std::string &path, std::vector<std::uint8_t> &bytes,
                              std::int64_t limit = kWholeFileLimit);
// Size of the open file fd when it is a regular file within limit.
ScriptLibStatus regularFileSize(int fd, std::int64_t limit, std::int64_t &size);
// The message of a failed whole-file read of path, or null for the
// statuses that have their own.
const char *fileReadMessage(ScriptLibStatus status);

// Evaluates a script library, or a plain script file, in interp: what
// `calc decompload` does with its file name. Returns the status; the
// failure's message is the result.
int evalScriptLibrary(Tcl_Interp *interp, std::string_view name);

// With Quib_Debug set to 1, shows errorInfo on the console under tag.
void debugReport(Tcl_Interp *interp, const char *tag);

}  // namespace quib::frame
