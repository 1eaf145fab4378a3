// The convention of the analysis programs that rimage runs: a program
// takes its name and "-option value" words, prints its messages to the
// console and returns 2 after printing its usage, 1 on success, 0 on
// failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quib/ramimg.h"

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

// Opens a registered image by tag, else by file name (loading the file when
// it is not registered). status receives the open status.
RAMIMG *openImageWord(const char *word, int *status = nullptr);
ImageHandle openImage(const char *word, int *status = nullptr);
// The same, printing "Error in open %s.\n" when the image does not open.
ImageHandle openReported(const char *word);

// False after printing message when the option was not given.
bool required(const Options &opt, std::string_view name, const char *message);

// The position of word in keywords, compared without regard to case
// unless exact; -1 when it is none of them.
int keywordIndex(std::string_view word, std::initializer_list<const char *> keywords, bool exact = false);

// Meter stepping over the lines of a program: after each line the fraction
// done is compared with the next threshold. The meter is reset when the
// steps end, on every path out of the program.
class MeterSteps {
public:
    explicit MeterSteps(std::string label);
    ~MeterSteps();
    MeterSteps(const MeterSteps &) = delete;
    MeterSteps &operator=(const MeterSteps &) = delete;
    // True when the meter moved (a threshold was passed).
    bool line(int index, int lines);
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
