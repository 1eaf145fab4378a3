// The convention of the analysis programs that rimage runs: a program
// takes its name and "-option value" words, prints its messages to the
// console and returns 2 after printing its usage, 1 on success, 0 on
// failure.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quib/ramimg.h"
#include "rimage/bands.h"

namespace quib::program {

enum Outcome { Failed = 0, Succeeded = 1, UsagePrinted = 2 };

// Option table of a program: names in order, each filled by the first
// "-name value" pair that names it (a name listed twice is accepted twice).
class Options {
public:
    Options(std::initializer_list<const char *> names);

    // Reads the words in pairs; returns the number of unknown parameters
    // (a pair that fills nothing, or a name without a value).
    int parse(int argc, const char *const *argv);

    // The value of the n-th entry of that name, or null when not given.
    const char *get(std::string_view name, int occurrence = 0) const;
    bool has(std::string_view name) const { return get(name) != nullptr; }
    // Decimal conversions of the runtime library: text that is not a number
    // gives 0.
    int integer(std::string_view name, int fallback) const;
    double real(std::string_view name, double fallback) const;
    // A value split at commas.
    std::vector<std::string> list(std::string_view name) const;

private:
    struct Entry {
        const char *name;
        const char *value = nullptr;
    };
    std::vector<Entry> entries_;
};

// The check of required options, in order: false after the message of the
// first one missing.
bool requireOptions(const Options &opt, std::initializer_list<std::pair<const char *, const char *>> required);

// Prints "Error: %d unknown param(s).\n" and answers Failed.
Outcome unknownParameters(int count);


// An image a program opened, by tag or by file name; closed with the
// program whatever path it takes.
class ImageHandle {
public:
    ImageHandle() = default;
    explicit ImageHandle(RAMIMG *img) : img_(img) {}
    ~ImageHandle() { reset(); }
    ImageHandle(ImageHandle &&o) noexcept : img_(o.img_) { o.img_ = nullptr; }
    ImageHandle &operator=(ImageHandle &&o) noexcept
    {
        if (this != &o) {
            reset();
            img_ = o.img_;
            o.img_ = nullptr;
        }
        return *this;
    }
    ImageHandle(const ImageHandle &) = delete;
    ImageHandle &operator=(const ImageHandle &) = delete;

    RAMIMG *get() const { return img_; }
    RAMIMG *operator->() const { return img_; }
    explicit operator bool() const { return img_ != nullptr; }
    void reset();

private:
    RAMIMG *img_ = nullptr;
};

// The output image of a program: one that exists (a registered tag or
// name, or a file) or a new one the program makes. A new image is removed
// again unless the program keeps it, so that a failed or cancelled run
// leaves no half-written result behind.
class OutputImage {
public:
    OutputImage() = default;
    ~OutputImage();
    OutputImage(const OutputImage &) = delete;
    OutputImage &operator=(const OutputImage &) = delete;

    // Whether word names an image that exists: a registered tag or name,
    // or a file.
    static bool exists(const char *word);
    // Opens an existing image by tag or file name.
    bool open(const char *word, int *status = nullptr);
    // Makes a new image from def, never over an existing one (memory
    // layouts take def.file as their tag).
    bool create(const IMAGEDEF &def, int *status = nullptr);
    // The image word names when it exists, else a new one from def.
    bool openOrCreate(const char *word, const IMAGEDEF &def);
    // The run succeeded: a new image stays.
    void keep() { created_ = false; }

    bool created() const { return created_; }
    RAMIMG *get() const { return handle_.get(); }
    RAMIMG *operator->() const { return handle_.get(); }
    explicit operator bool() const { return bool(handle_); }

private:
    ImageHandle handle_;
    bool created_ = false;
};

// The band pairs (-b selection) from an input of inBands bands into an
// output: the image word names, or a new one like `like` with as many bands
// as the pairs reach (inBands without a selection). False after a message:
// the band error, or openMessage or createMessage with the word.
bool pairedOutput(OutputImage &out, const char *word, IMAGEDEF like, const char *selection, int inBands,
                  std::vector<BandPair> &pairs, const char *openMessage, const char *createMessage);

// The layout of a new output image made after an input of layout imgid:
// memory images stay in memory, files keep a layout that new files can
// have, and the rest become BSQ files.
int newOutputLayout(int imgid);

// Opens a registered image by tag, else by file name (loading the file when
// it is not registered). status receives the open status.
RAMIMG *openImageWord(const char *word, int *status = nullptr);
ImageHandle openImage(const char *word, int *status = nullptr);

// Meter stepping over the lines of a program: after each line the fraction
// done is compared with the next threshold.
class MeterSteps {
public:
    explicit MeterSteps(std::string label);
    // The meter is reset when the run ends, however it ends.
    ~MeterSteps();
    MeterSteps(const MeterSteps &) = delete;
    MeterSteps &operator=(const MeterSteps &) = delete;
    // True when the meter moved (a step was reached).
    bool line(std::int64_t index, std::int64_t lines);
    void done();

private:
    std::string label_;
    double step_;
    double next_;
};

// Polls the console between rows: true when the user asked the run to
// stop (abort). The program then writes "NAME canceled...\n" to standard
// error, closes its images and returns.
bool aborted(const std::string &name);

// The description of a new output image: in's georeference, value kind,
// palette and byte order, with the file, layout, sample type, size and
// band count given. Sizes and band counts of 0 keep in's.
IMAGEDEF outputDescription(const IMAGEDEF &in, const char *file, int imgid, int pixel, int rows = 0,
                           int columns = 0, int nbands = 0);

// Runs a program's body; memory that cannot be had fails the run with the
// program's own message (the body's handles have closed its images).
void reportAllocation(const char *message);
template <class Body>
Outcome failOnAllocation(const char *message, Body &&body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        reportAllocation(message);
        return Failed;
    }
}

using Function = Outcome (*)(const std::string &name, int argc, const char *const *argv);

struct Program {
    const char *subcommand;
    const char *options;   // the option list printed after the name
    bool usagePrefix;      // printed after "Usage: "
    const char *explain;   // further usage lines, may be empty
    Function run;          // null while the program is not built
    const char *lines = nullptr;  // further usage lines printed as they are
};

// The program of a rimage subcommand, or null.
const Program *findProgram(std::string_view subcommand);

// Runs a program: with no words it prints the usage and answers
// UsagePrinted.
Outcome run(const Program &program, const std::string &name, int argc, const char *const *argv);

// Prints the usage of a program as run does for no words.
void printUsage(const Program &program, const std::string &name);

}  // namespace quib::program
