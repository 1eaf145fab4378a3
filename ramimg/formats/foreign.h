// Entry points of the foreign formats, wired into the format table.
#pragma once

#include "ramimg/formats/format.h"

namespace quib::ramimg {

int probeDicom(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeDib(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeXbm(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeGif(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeTiff(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeJpeg(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probePpm(int fd, const std::string &name, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

int probeEncodedGif(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);
int probeEncodedJpeg(const std::vector<std::uint8_t> &bytes, IMAGEDEF &def, std::unique_ptr<FormatReader> &reader);

int writeDibHeader(int fd, IMAGEDEF &def);
int writeTiffHeader(int fd, IMAGEDEF &def);
int writePpmHeader(int fd, IMAGEDEF &def);

// Puts img's palette into its file (after rimage setIndices); false when
// the file cannot take it.
bool writeDibPalette(RAMIMG *img);
bool writeTiffPalette(RAMIMG *img);

bool createGifFile(const IMAGEDEF &def);
bool createJpegFile(const IMAGEDEF &def);
bool createXbmFile(const IMAGEDEF &def);

}  // namespace quib::ramimg
