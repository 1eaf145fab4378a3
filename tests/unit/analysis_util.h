// Shared by the tests of the analysis programs: memory images made from
// values and released with the test, and programs run by their words as
// rimage runs them.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "rimage/program.h"

namespace quib::test {

// Memory images of a test, by tag; every image still registered under one
// of the tags goes when the set does.
class TestImages {
public:
    ~TestImages()
    {
        for (const std::string &tag : tags_)
            while (RAMIMG *img = quib_getRAMImageByTag(tag.c_str())) {
                img->resident = 0;
                img->users = 0;
                quib_closeRAMImage(img, nullptr);
                if (quib_getRAMImageByTag(tag.c_str()) == img)
                    break;
            }
    }

    // A band-sequential memory image; values fill the bands row after row
    // (missing values are 0).
    RAMIMG *make(const std::string &tag, int rows, int columns, int pixel, const std::vector<float> &values = {},
                 int nbands = 1)
    {
        forget(tag);
        IMAGEDEF d = newImageDef(tag, IMG_MBSQ, pixel, nbands, rows, columns);
        int status = 0;
        RAMIMG *img = quib_openRAMImageNew(&d, nullptr, 1, &status);
        EXPECT_NE(img, nullptr) << quib_statusMessage(status);
        if (!img)
            return nullptr;
        std::vector<float> row(static_cast<std::size_t>(columns));
        for (int b = 0; b < nbands; b++)
            for (int y = 0; y < rows; y++) {
                for (int x = 0; x < columns; x++) {
                    std::size_t i = (std::size_t(b) * rows + y) * columns + x;
                    row[std::size_t(x)] = i < values.size() ? values[i] : 0.0f;
                }
                ramimg::storeFloatSpan(img, y, 0, columns, b, row.data());
            }
        return img;
    }

    // A tag the test's program will use for a new image.
    void forget(const std::string &tag) { tags_.push_back(tag); }

private:
    std::vector<std::string> tags_;
};

// Band band of an image, row after row.
inline std::vector<float> bandValues(RAMIMG *img, int band = 0)
{
    std::vector<float> out;
    std::vector<float> row(static_cast<std::size_t>(img->def.columns));
    for (int y = 0; y < img->def.rows; y++) {
        ramimg::readFloatSpan(img, y, 0, img->def.columns, band, row.data(), false);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

inline RAMIMG *imageOf(const std::string &tag)
{
    return quib_getRAMImageByTag(tag.c_str());
}

// Runs the rimage program of words[0] with the words after it.
inline program::Outcome runProgram(const std::vector<std::string> &words)
{
    const program::Program *p = program::findProgram(words.at(0));
    EXPECT_NE(p, nullptr) << words[0];
    if (!p)
        return program::Failed;
    std::vector<const char *> argv;
    for (std::size_t i = 1; i < words.size(); i++)
        argv.push_back(words[i].c_str());
    return program::run(*p, "rimage " + words[0], int(argv.size()), argv.data());
}

// A run a program refuses, with the message it must print.
struct Refusal {
    std::vector<std::string> words;
    std::string message;
};

// Every case fails with exactly its message and leaves no image under the
// output tag.
inline void expectRefusals(const std::vector<Refusal> &cases, const std::string &outputTag)
{
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.message);
        ConsoleErrors errors;
        EXPECT_EQ(runProgram(c.words), program::Failed);
        EXPECT_EQ(errors.text(), c.message);
        EXPECT_EQ(imageOf(outputTag), nullptr);
    }
}

}  // namespace quib::test
