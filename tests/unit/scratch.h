// A scratch directory for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quib::test {

class Scratch {
public:
    Scratch()
    {
        char tmpl[] = "/tmp/quib-test-XXXXXX";
        // mkdtemp replaces the XXXXXX of tmpl in place; on failure dir_ falls back to /tmp itself.
        const char *made = ::mkdtemp(tmpl);
        dir_ = made ? made : "/tmp";
    }
    ~Scratch()
    {
        std::error_code ec;
        // The /tmp fallback is never removed, only a directory that was made; errors from removal
        // are dropped through ec.
        if (dir_ != "/tmp")
            std::filesystem::remove_all(dir_, ec);
    }
    // Copies are forbidden so that exactly one object removes the directory.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace quib::test
