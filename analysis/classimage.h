// The class images that the classification programs write: an image the
// output word names, or a new one-band image with the input's size and
// georeference and a 256-entry palette. A run that fails takes away an
// image it made, so a half-written class image never stays behind.
#pragma once

#include <string>
#include <vector>

#include "quib/ramimg.h"
#include "rimage/program.h"

namespace quib::analysis {

// Layouts a new class image may have: BSQ, BIL, BIP, DIB, TIFF, GEOTIFF
// and the headerless BSQ, BIL and BIP files.
bool classImgidAccepted(int imgid);

class ClassImage {
public:
    ClassImage() = default;
    ~ClassImage() { discard(); }
    ClassImage(const ClassImage &) = delete;
    ClassImage &operator=(const ClassImage &) = delete;

    // Opens the image that word names. When no image or file of that name
    // exists, creates one from input's description with imgid, one band of
    // pixel samples and the palette (256 entries). An existing file that
    // does not open is not replaced. False after printing openMessage
    // (a format with one %s) or the creation error.
    bool open(const char *word, const IMAGEDEF &input, int imgid, int pixel, const unsigned char (*palette)[3],
              const char *openMessage);

    RAMIMG *get() const { return img_.get(); }
    RAMIMG *operator->() const { return img_.get(); }
    bool created() const { return created_; }

    // Gives the image the palette when it has one, in its file too where
    // the layout keeps one.
    void applyPalette(const unsigned char (*palette)[3]);
    // Writes the changed lines and lets the image go: the run succeeded.
    bool keep();
    // Lets the image go and removes it when this run made it.
    void discard();

private:
    program::ImageHandle img_;
    std::string path_;
    bool created_ = false;
};

// A palette coloured after class means (nb values per class): entry k
// from the means of the first three bands, grey for one band. Means of
// byte and other small integer inputs are taken as they are; wider inputs
// are stretched over mean +- 2.5 deviations of the input band. Entries
// from the class count on are black.
void meanPalette(const std::vector<float> &means, int nb, RAMIMG *in, const std::vector<int> &bands,
                 unsigned char (*palette)[3]);

// The largest class number a sample type holds.
long long largestClassValue(int pixel);

}  // namespace quib::analysis
