// Moving samples between band-lines and the records of a layout: byte
// order, band interleaving and the packed pixels of display formats.
#pragma once

#include <cstdint>

namespace quib::ramimg {

// Reverses the bytes of count samples of size bytes (2 or 4) in place.
void swapSamples(std::uint8_t *data, std::int64_t count, int bytes);

// Band band of a record that interleaves nbands samples per pixel, to and
// from a band-line of columns samples of the given bits (1, 4, 8, 16, 32).
void deinterleave(const std::uint8_t *record, int nbands, int band, int columns, int bits, bool msbf,
                  std::uint8_t *line);
void interleave(const std::uint8_t *line, int nbands, int band, int columns, int bits, bool msbf,
                std::uint8_t *record);

// Display formats: band band of a packed row (MRGB32 B,G,R,X; MRGB24 B,G,R;
// MRGB565 and MRGB555 little-endian 16-bit words) as byte samples, and back.
// Bands 0, 1, 2 are red, green and blue; MRGB32 keeps a fourth.
void unpackDisplayRow(int imgid, const std::uint8_t *row, int band, int columns, std::uint8_t *line);
void packDisplayRow(int imgid, const std::uint8_t *line, int band, int columns, std::uint8_t *row);

}  // namespace quib::ramimg
