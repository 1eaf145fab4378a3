// Moving samples between band-lines and layout records.
#include "ramimg/layout.h"

#include <cstring>

#include "quib/ramimg.h"
#include "ramimg/sample.h"

namespace quib::ramimg {

void swapSamples(std::uint8_t *data, std::int64_t count, int bytes)
{
    // Only sizes 2 and 4 are handled; any other size leaves the data as it is. memcpy lets samples
    // sit at any alignment.
    if (bytes == 2) {
        for (std::int64_t i = 0; i < count; i++) {
            std::uint16_t v;
            std::memcpy(&v, data + 2 * i, 2);
            v = __builtin_bswap16(v);
            std::memcpy(data + 2 * i, &v, 2);
        }
    } else if (bytes == 4) {
        for (std::int64_t i = 0; i < count; i++) {
            std::uint32_t v;
            std::memcpy(&v, data + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(data + 4 * i, &v, 4);
        }
    }
}

namespace {

// Samples of Size bytes taken every stride bytes, and put back.
template <int Size>
void gather(const std::uint8_t *src, std::size_t stride, int count, std::uint8_t *dst)
{
    // src steps by stride for each sample while dst is filled contiguously; scatter is the
    // reverse.
    for (int x = 0; x < count; x++, src += stride)
        std::memcpy(dst + std::size_t(x) * Size, src, Size);
}

template <int Size>
void scatter(const std::uint8_t *src, int count, std::uint8_t *dst, std::size_t stride)
{
    for (int x = 0; x < count; x++, dst += stride)
        std::memcpy(dst, src + std::size_t(x) * Size, Size);
}

template <int Size>
void strideCopyOut(const std::uint8_t *record, int nbands, int band, int columns, std::uint8_t *line)
{
    // Band b starts b * Size bytes into the record and steps one whole pixel at a time. With 3
    // bands of 16 bits, band 2 starts at byte 4 and steps 6.
    gather<Size>(record + std::size_t(band) * Size, std::size_t(nbands) * Size, columns, line);
}

template <int Size>
void strideCopyIn(const std::uint8_t *line, int nbands, int band, int columns, std::uint8_t *record)
{
    scatter<Size>(line, columns, record + std::size_t(band) * Size, std::size_t(nbands) * Size);
}

template <int Bits>
void packedOut(const std::uint8_t *record, int nbands, int band, int columns, bool msbf, std::uint8_t *line)
{
    // The record sample index is x * nbands + band: with 3 bands, pixel 2 of band 1 is sample 7.
    // The same msbf bit order is used on both sides.
    for (int x = 0; x < columns; x++)
        Packed<Bits>::set(line, x, msbf, Packed<Bits>::get(record, std::int64_t(x) * nbands + band, msbf));
}

template <int Bits>
void packedIn(const std::uint8_t *line, int nbands, int band, int columns, bool msbf, std::uint8_t *record)
{
    for (int x = 0; x < columns; x++)
        Packed<Bits>::set(record, std::int64_t(x) * nbands + band, msbf, Packed<Bits>::get(line, x, msbf));
}

}  // namespace

void deinterleave(const std::uint8_t *record, int nbands, int band, int columns, int bits, bool msbf,
                  std::uint8_t *line)
{
    // Any bits value other than 1, 4, 16 or 32 is copied as bytes; interleave does the same.
    switch (bits) {
    case 1: packedOut<1>(record, nbands, band, columns, msbf, line); break;
    case 4: packedOut<4>(record, nbands, band, columns, msbf, line); break;
    case 16: strideCopyOut<2>(record, nbands, band, columns, line); break;
    case 32: strideCopyOut<4>(record, nbands, band, columns, line); break;
    default: strideCopyOut<1>(record, nbands, band, columns, line); break;
    }
}

void interleave(const std::uint8_t *line, int nbands, int band, int columns, int bits, bool msbf,
                std::uint8_t *record)
{
    switch (bits) {
    case 1: packedIn<1>(line, nbands, band, columns, msbf, record); break;
    case 4: packedIn<4>(line, nbands, band, columns, msbf, record); break;
    case 16: strideCopyIn<2>(line, nbands, band, columns, record); break;
    case 32: strideCopyIn<4>(line, nbands, band, columns, record); break;
    default: strideCopyIn<1>(line, nbands, band, columns, record); break;
    }
}

namespace {

// Byte of band b inside a 32- or 24-bit pixel stored B, G, R(, X).
int rgbByte(int band)
{
    // Red, green and blue (bands 0, 1, 2) map to bytes 2, 1, 0. Band 3 stays at byte 3.
    return band < 3 ? 2 - band : band;
}

// Field of band b in a 16-bit pixel: shift and width.
void field16(int imgid, int band, int &shift, int &width)
{
    // 565 puts red at bits 11-15, green at 5-10 and blue at 0-4. 555 uses bits 10-14, 5-9 and 0-4,
    // with bit 15 unused. band must be 0, 1 or 2, since the tables hold three entries.
    if (imgid == IMG_MRGB565) {
        const int shifts[3] = {11, 5, 0}, widths[3] = {5, 6, 5};
        shift = shifts[band];
        width = widths[band];
    } else {
        const int shifts[3] = {10, 5, 0};
        shift = shifts[band];
        width = 5;
    }
}

}  // namespace

void unpackDisplayRow(int imgid, const std::uint8_t *row, int band, int columns, std::uint8_t *line)
{
    switch (imgid) {
    case IMG_MRGB32:
        gather<1>(row + rgbByte(band), 4, columns, line);
        break;
    case IMG_MRGB24:
        gather<1>(row + rgbByte(band), 3, columns, line);
        break;
    case IMG_MRGB565:
    case IMG_MRGB555: {
        int shift, width;
        field16(imgid, band, shift, width);
        unsigned mask = (1u << width) - 1;
        for (int x = 0; x < columns; x++) {
            // The word is assembled from two bytes, low byte first, whatever the host order.
            unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
            unsigned f = (v >> shift) & mask;
            // Widen to 8 bits by repeating the high bits.
            line[x] = std::uint8_t((f << (8 - width)) | (f >> (2 * width - 8)));
        }
        break;
    }
    // line is left untouched here.
    default:  // MRGB8, MRGB4, MRGB1: the row is the band-line
        break;
    }
}

void packDisplayRow(int imgid, const std::uint8_t *line, int band, int columns, std::uint8_t *row)
{
    switch (imgid) {
    case IMG_MRGB32:
        scatter<1>(line, columns, row + rgbByte(band), 4);
        break;
    case IMG_MRGB24:
        scatter<1>(line, columns, row + rgbByte(band), 3);
        break;
    case IMG_MRGB565:
    case IMG_MRGB555: {
        int shift, width;
        field16(imgid, band, shift, width);
        // Only this band's field is replaced; the other bands' bits in the word are kept, so bands
        // can be packed one at a time.
        unsigned mask = ((1u << width) - 1) << shift;
        for (int x = 0; x < columns; x++) {
            unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
            // The low bits are dropped: 255 becomes 31 in a 5-bit field, and unpacking widens that
            // back to 255.
            v = (v & ~mask) | ((unsigned(line[x]) >> (8 - width)) << shift);
            row[2 * x] = std::uint8_t(v);
            row[2 * x + 1] = std::uint8_t(v >> 8);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace quib::ramimg
