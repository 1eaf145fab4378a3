// quibbench: times the RAM image layer on a file.
//   quibbench lines FILE [desc]   every band-line through quib_getRAMImageLine
//   quibbench floats FILE [desc]  every band-line through the single-precision span read
//   quibbench stats FILE [desc]   band statistics with histograms
// desc describes a headerless file: "BSQD|BILD|BIPD PIXEL BANDS ROWS COLUMNS".
// Prints seconds, MB/s of pixel data and a checksum that keeps the work real.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ramimg/image.h"
#include "ramimg/imagedef.h"

using namespace quib::ramimg;

namespace {

bool describe(const std::string &text, IMAGEDEF &d)
{
    std::istringstream in(text);
    std::string layout, pixel;
    in >> layout >> pixel >> d.nbands >> d.rows >> d.columns;
    auto id = imgidFromName(layout);
    auto px = pixelFromName(pixel);
    if (!in || !id || !px)
        return false;
    d.imgid = *id;
    d.pixel = *px;
    d.bits = bitsOfPixel(d.pixel);
    d.offset = 0;
    d.block = int(packedLineBytes(d.columns, d.bits));
    if (d.imgid == IMG_BIPD)
        d.block *= d.nbands;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s lines|floats|stats FILE [desc]\n", argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    IMAGEDEF d = defaultImageDef();
    const IMAGEDEF *def = nullptr;
    if (argc > 3) {
        if (!describe(argv[3], d)) {
            std::fprintf(stderr, "bad description: %s\n", argv[3]);
            return 2;
        }
        def = &d;
    }
    auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    RAMIMG *img = quib_openRAMImage(nullptr, argv[2], def, nullptr, &status);
    if (!img) {
        std::fprintf(stderr, "open %s: %s\n", argv[2], quib_statusMessage(status));
        return 1;
    }
    const IMAGEDEF &id = img->def;
    double checksum = 0;
    // Every band-line, in the order the layout stores them.
    auto eachBandLine = [&](auto &&visit) {
        if (isBandSequential(id.imgid)) {
            for (int b = 0; b < id.nbands; b++)
                for (int line = 0; line < id.rows; line++)
                    visit(line, b);
        } else {
            for (int line = 0; line < id.rows; line++)
                for (int b = 0; b < id.nbands; b++)
                    visit(line, b);
        }
    };
    if (mode == "lines") {
        // Every byte counts, so that two files of the same pixels agree.
        std::uint64_t sum = 0;
        eachBandLine([&](int line, int b) {
            const unsigned char *p = quib_getRAMImageLine(img, line, b, 1);
            int i = 0;
            for (; i + 8 <= img->lineBytes; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                sum = (sum ^ w) * 0x100000001b3ull;
            }
            for (; i < img->lineBytes; i++)
                sum = (sum ^ p[i]) * 0x100000001b3ull;
        });
        checksum = double(sum >> 11);
    } else if (mode == "floats") {
        std::vector<float> row(std::size_t(id.columns));
        eachBandLine([&](int line, int b) {
            readFloatSpan(img, line, 0, id.columns, b, row.data(), false);
            checksum += row[std::size_t(line % id.columns)];
        });
    } else if (mode == "stats") {
        const std::vector<BandStats> *s = bandStatistics(img, {});
        if (!s)
            return 1;
        for (const BandStats &b : *s) {
            std::printf("band mean %.4f std %.4f min %g max %g\n", b.mean, b.std, b.min, b.max);
            checksum += b.mean;
        }
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double mb = double(img->lineBytes) * id.rows * id.nbands / 1e6;
    std::printf("%s %s: %.3f s, %.0f MB/s (%.0f MB of pixels) checksum %.17g\n", mode.c_str(), argv[2], seconds,
                mb / seconds, mb, checksum);
    quib_closeRAMImage(img, nullptr);
    return 0;
}
