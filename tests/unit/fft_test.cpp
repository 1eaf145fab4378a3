// Fourier transforms: the batched kernels against a plain DFT, and rimage
// gfftrans against numpy.fft (tests/fixtures/transforms/make_transforms.py)
// in memory and through the file in blocks, with its filters on planted
// frequencies, its chains of kinds, its FFT image files and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/fft.h"
#include "analysis/gfftrans.h"
#include "analysis_util.h"
#include "fixtures.h"
#include "ramimg/fileio.h"
#include "ramimg/formats/fft.h"
#include "scratch.h"

namespace {

using namespace quib;
using Complex = std::complex<double>;
using test::ConsoleErrors;
using test::fixture;
using test::Scratch;
namespace ff = ramimg::fftfile;

// ---------------------------------------------------------------- kernels

std::vector<Complex> dft(const std::vector<Complex> &x, int direction)
{
    // Reference DFT summed term by term, unscaled in both directions, so the kernels' inverse
    // results are compared without any 1/n factor. Reducing j * k modulo n keeps the angle below
    // 2π: for n = 512 and j = k = 511, j * k = 261121 reduces to 1, an angle of 2π/512.
    const std::size_t n = x.size();
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; k++)
        for (std::size_t j = 0; j < n; j++)
            out[k] += x[j] * std::polar(1.0, direction * 2 * M_PI * double(j * k % n) / double(n));
    return out;
}

// Largest absolute difference divided by the largest wanted magnitude. The loop runs over got, so
// want must be at least as long.
double relativeError(const std::vector<Complex> &got, const std::vector<Complex> &want)
{
    // Starting the scale at 1e-30 keeps an all-zero want from dividing by zero.
    double err = 0, scale = 1e-30;
    for (std::size_t i = 0; i < got.size(); i++) {
        err = std::max(err, std::abs(got[i] - want[i]));
        scale = std::max(scale, std::abs(want[i]));
    }
    return err / scale;
}

// Each complex batch is checked against the plain sum, in both directions and for sizes from 1 to
// 512.
TEST(FftKernelTest, ComplexBatchesAgreeWithThePlainSum)
{
    // A fixed seed gives the same signals on every run, so a failing size can be reproduced.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 1);
    constexpr int kBatch = 3;
    // n = 1 is included as the degenerate transform, whose only output equals its input.
    for (int n : {1, 2, 4, 8, 32, 64, 512}) {
        // The plan is built for twice the tested length, so every case also checks that a plan
        // serves shorter lengths.
        const analysis::fft::Plan plan(2 * n);  // a plan serves shorter lengths too
        for (int direction : {1, -1}) {
            SCOPED_TRACE(std::to_string(n) + (direction > 0 ? " forward" : " inverse"));
            std::vector<std::vector<Complex>> signals(kBatch, std::vector<Complex>(std::size_t(n)));
            // Batch members are interleaved: sample j of signal b sits at j * kBatch + b. wr and
            // wi are work arrays of the same size.
            std::vector<float> re(std::size_t(n) * kBatch), im(re.size()), wr(re.size()), wi(re.size());
            for (int b = 0; b < kBatch; b++)
                for (int j = 0; j < n; j++) {
                    signals[b][std::size_t(j)] = {noise(rng), noise(rng)};
                    re[std::size_t(j) * kBatch + b] = float(signals[b][std::size_t(j)].real());
                    im[std::size_t(j) * kBatch + b] = float(signals[b][std::size_t(j)].imag());
                }
            // The transform works in place; the results are read back from re and im.
            plan.complex(n, re.data(), im.data(), kBatch, direction, wr.data(), wi.data());
            for (int b = 0; b < kBatch; b++) {
                std::vector<Complex> got(static_cast<std::size_t>(n));
                for (int k = 0; k < n; k++)
                    got[std::size_t(k)] = {re[std::size_t(k) * kBatch + b], im[std::size_t(k) * kBatch + b]};
                // The 2e-6 bound allows for the kernels working in float while the reference works
                // in double.
                EXPECT_LT(relativeError(got, dft(signals[b], direction)), 2e-6);
            }
        }
    }
}

// A real signal of n samples is handed over as n/2 complex ones. Even samples go to re and odd
// ones to im, both at index j / 2: sample 5 of signal b lands in im[2 * kBatch + b].
TEST(FftKernelTest, RealSignalsAsHalfLengthComplexOnes)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> value(-5, 5);
    constexpr int kBatch = 2;
    // Only even lengths are tested, since the packing needs pairs of samples.
    for (int n : {2, 4, 8, 16, 128, 1024}) {
        const analysis::fft::Plan plan(n);
        for (int direction : {1, -1}) {
            SCOPED_TRACE(std::to_string(n) + (direction > 0 ? " forward" : " inverse"));
            const std::size_t half = std::size_t(n / 2);
            std::vector<std::vector<Complex>> signals(kBatch, std::vector<Complex>(std::size_t(n)));
            // The arrays hold half + 1 rows because the result has bins 0 … n/2, one row more than
            // the packed input.
            std::vector<float> re((half + 1) * kBatch), im(re.size()), wr(re.size()), wi(re.size());
            for (int b = 0; b < kBatch; b++)
                for (std::size_t j = 0; j < std::size_t(n); j++) {
                    signals[b][j] = value(rng);
                    (j % 2 ? im : re)[j / 2 * kBatch + std::size_t(b)] = float(signals[b][j].real());
                }
            // realForward takes the direction too, and both signs are compared against the plain
            // sum.
            plan.realForward(re.data(), im.data(), kBatch, direction, wr.data(), wi.data());
            for (int b = 0; b < kBatch; b++) {
                const std::vector<Complex> want = dft(signals[b], direction);
                std::vector<Complex> got(half + 1);
                for (std::size_t k = 0; k <= half; k++)
                    got[k] = {re[k * kBatch + std::size_t(b)], im[k * kBatch + std::size_t(b)]};
                // Only bins 0 … n/2 are compared. The rest of a real signal's spectrum are their
                // conjugates and are not produced.
                const std::vector<Complex> first(want.begin(), want.begin() + std::ptrdiff_t(half + 1));
                EXPECT_LT(relativeError(got, first), 2e-6);
            }
        }
    }
}

// ---------------------------------------------------------------- files

struct FftData {
    // Decoded header of an FFT file, and its rows × columns samples in row-major order.
    ff::Header head;
    std::vector<Complex> samples;
};

// Reads a whole FFT file: a header of kHeaderSize bytes, then pairs of floats, real part first. A
// short or undecodable file records a test failure and returns no samples, so later size checks
// fail instead of reading past the data.
FftData readFft(const std::string &path)
{
    FftData d;
    const std::vector<std::uint8_t> bytes = test::readFile(path);
    EXPECT_GE(bytes.size(), std::size_t(ff::kHeaderSize)) << path;
    if (bytes.size() < std::size_t(ff::kHeaderSize) || !ff::decode(bytes.data(), std::int64_t(bytes.size()), d.head)) {
        ADD_FAILURE() << "not an FFT file: " << path;
        return d;
    }
    const float *f = reinterpret_cast<const float *>(bytes.data() + ff::kHeaderSize);
    for (std::int64_t i = 0; i < std::int64_t(d.head.rows) * d.head.columns; i++)
        d.samples.emplace_back(f[2 * i], f[2 * i + 1]);
    return d;
}

// Reads a fixture of bare float pairs with no header. A trailing float without a partner is
// dropped by the i + 1 bound.
std::vector<Complex> readComplex(const std::string &path)
{
    const std::vector<std::uint8_t> bytes = test::readFile(path);
    const float *f = reinterpret_cast<const float *>(bytes.data());
    std::vector<Complex> out;
    for (std::size_t i = 0; i + 1 < bytes.size() / 4; i += 2)
        out.emplace_back(f[i], f[i + 1]);
    return out;
}

// Magnitude and phase samples as the complex values they stand for.
std::vector<Complex> fromPolar(const std::vector<Complex> &mp)
{
    std::vector<Complex> out;
    for (const Complex &s : mp)
        out.push_back(std::polar(s.real(), s.imag()));
    return out;
}

// Builds argv from pointers into words, which stays alive for the whole call. The program name
// goes in separately, so argc counts only the given words. workBytes is the memory the run may
// use, and the small value of kWork forces the blocked path.
program::Outcome gfftrans(const std::vector<std::string> &words, std::int64_t workBytes)
{
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    return analysis::gfftrans("rimage gfftrans", int(argv.size()), argv.data(), workBytes);
}

// In memory, and through the file in blocks of a few rows and columns.
const std::int64_t kWork[] = {analysis::kFftWorkBytes, 1024};

// Each op is checked against its numpy result. The 12 × 20 band is padded to 16 × 32, and giving
// no op behaves as XYRI.
TEST(GfftransTest, TransformsAgreeWithNumpy)
{
    Scratch dir;
    const std::string band = fixture("transforms/fft_band.tif");
    struct Case {
        std::vector<std::string> op;
        const char *expected;
        int kind;
        bool polar;
    };
    const Case cases[] = {
        {{}, "fft_xyri.c64", ff::SFRI, false},
        {{"-op", "XYRI"}, "fft_xyri.c64", ff::SFRI, false},
        {{"-op", "XRI"}, "fft_xri.c64", ff::SFRIX, false},
        {{"-op", "YRI"}, "fft_yri.c64", ff::SFRIY, false},
        {{"-op", "XYPP"}, "fft_xypp.c64", ff::SFPP, true},
    };
    // Every case runs both in memory and in blocks, and both must match the same fixture.
    for (std::int64_t work : kWork)
        for (const Case &c : cases) {
            // c.op[1] is the op name, since each op list is "-op" followed by the name.
            SCOPED_TRACE((c.op.empty() ? std::string("no op") : c.op[1]) + " in " + std::to_string(work) + " bytes");
            const std::string out = dir.path("t.fft");
            std::vector<std::string> words{"-in", band, "-out", out};
            words.insert(words.end(), c.op.begin(), c.op.end());
            ConsoleErrors errors;
            ASSERT_EQ(gfftrans(words, work), program::Succeeded) << errors.text();
            const FftData got = readFft(out);
            EXPECT_EQ(got.head.kind, c.kind);
            EXPECT_EQ(got.head.band, 1);
            EXPECT_EQ(got.head.rows, 16);
            EXPECT_EQ(got.head.columns, 32);
            EXPECT_EQ(got.head.sourceRows, 12);
            EXPECT_EQ(got.head.sourceColumns, 20);
            // The header keeps at most the first 64 characters of the source path.
            EXPECT_EQ(got.head.source, band.substr(0, 64));
            const std::vector<Complex> want = readComplex(fixture(std::string("transforms/") + c.expected));
            ASSERT_EQ(got.samples.size(), want.size());
            // Polar results get the looser 1e-5 bound, since they pass through magnitude and
            // phase.
            if (c.polar)
                EXPECT_LT(relativeError(fromPolar(got.samples), fromPolar(want)), 1e-5);
            else
                EXPECT_LT(relativeError(got.samples, want), 1e-6);
            // The header's statistics are those of the samples.
            double sum = 0, sq = 0, lo = 1e30, hi = -1e30;
            // The statistics cover only the first member of each pair: the real part, or the
            // magnitude for polar kinds. They are compared with the header's fields ending in 1.
            for (const Complex &s : got.samples) {
                sum += s.real();
                sq += s.real() * s.real();
                lo = std::min(lo, s.real());
                hi = std::max(hi, s.real());
            }
            const double n = double(got.samples.size()), mean = sum / n;
            // count is the number of samples, 16 × 32 = 512.
            EXPECT_EQ(got.head.count, n);
            // The extremes must match exactly, while the mean and deviation only need to agree
            // within a tolerance.
            EXPECT_EQ(got.head.min1, lo);
            EXPECT_EQ(got.head.max1, hi);
            // The tolerance scales with the sample range, plus a small absolute term for a range
            // of zero.
            EXPECT_NEAR(got.head.mean1, mean, 1e-9 * std::abs(hi - lo) + 1e-9);
            // The population deviation, sqrt(E[x²] − mean²), whose looser bound allows for
            // cancellation in that difference.
            EXPECT_NEAR(got.head.std1, std::sqrt(sq / n - mean * mean), 1e-6 * std::abs(hi - lo));
            // Each case starts with no output file at that path.
            std::filesystem::remove(out);
        }
}

// Runs continue from the kind an FFT file records: back to the padded band,
// the second axis of a one-axis transform, one axis back, and conversion
// between the two forms of samples.
TEST(GfftransTest, ChainsOfKindsReturnToTheBand)
{
    // The expected spectra are loaded once; they serve as targets for several steps.
    Scratch dir;
    const std::string band = fixture("transforms/fft_band.tif");
    const std::vector<Complex> xyri = readComplex(fixture("transforms/fft_xyri.c64"));
    const std::vector<Complex> yri = readComplex(fixture("transforms/fft_yri.c64"));
    const std::vector<Complex> xypp = readComplex(fixture("transforms/fft_xypp.c64"));
    // The band padded by mirroring: rows 12 ... 15 are rows 11 ... 8,
    // columns 20 ... 31 columns 18 ... 7.
    test::Opened src(band);
    // The band is read directly to build the padded reference that inverse transforms must
    // reproduce.
    ASSERT_TRUE(src);
    std::vector<Complex> padded;
    // Mirroring repeats no edge sample: 23 − r turns row 12 into 11 and row 15 into 8, and 38 − c
    // turns column 20 into 18 and column 31 into 7.
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 32; c++)
            padded.emplace_back(src.at(r < 12 ? r : 23 - r, c < 20 ? c : 38 - c, 0), 0.0);
    src.close();

    struct Step {
        std::string in, out;
        std::vector<std::string> op;
        int kind;
        const std::vector<Complex> *want;
        bool polar;
    };
    // Four scratch files, which later steps read, overwrite and rewrite in place.
    const std::string a = dir.path("a.fft"), b = dir.path("b.fft"), c = dir.path("c.fft"), d = dir.path("d.fft");
    // The order matters. Step 4 transforms c in place into SFRI, and step 5 then inverts only X so
    // that the Y transform alone remains. A bell filter with a huge first parameter leaves the
    // band unchanged. On the second pass through kWork, every output already exists and is
    // overwritten.
    const Step steps[] = {
        {band, a, {}, ff::SFRI, &xyri, false},
        {a, b, {}, ff::FSRI, &padded, false},
        {band, c, {"-op", "XRI"}, ff::SFRIX, nullptr, false},
        {c, c, {"-op", "YRI"}, ff::SFRI, &xyri, false},
        {c, d, {"-op", "XRI"}, ff::SFRIY, &yri, false},
        {d, d, {}, ff::FSRI, &padded, false},
        {a, b, {"-op", "PP"}, ff::SFPP, &xypp, true},
        {b, b, {"-op", "RI"}, ff::SFRI, &xyri, false},
        {band, b, {"-op", "XY", "-fp", "bell,1e9,1"}, ff::FSRI, &padded, false},
        {band, b, {"-op", "RI"}, ff::FSRI, &padded, false},
    };
    for (std::int64_t work : kWork)
        for (const Step &s : steps) {
            SCOPED_TRACE(s.in + " -> " + s.out + (s.op.empty() ? "" : " " + s.op[1]) + " in " +
                         std::to_string(work));
            std::vector<std::string> words{"-in", s.in, "-out", s.out};
            words.insert(words.end(), s.op.begin(), s.op.end());
            ConsoleErrors errors;
            ASSERT_EQ(gfftrans(words, work), program::Succeeded) << errors.text();
            const FftData got = readFft(s.out);
            EXPECT_EQ(got.head.kind, s.kind);
            // A step with no target, such as the first XRI of the band, is checked only for its
            // kind.
            if (!s.want)
                continue;
            if (s.polar)
                EXPECT_LT(relativeError(fromPolar(got.samples), fromPolar(*s.want)), 1e-5);
            else
                EXPECT_LT(relativeError(got.samples, *s.want), 2e-6);
        }
}

// Filters applied to a transformed image with planted frequencies are compared with their numpy
// results, and the notch is also checked at its peaks.
TEST(GfftransTest, FiltersOnPlantedFrequencies)
{
    Scratch dir;
    const std::string planted = fixture("transforms/planted.tif"), spectrum = dir.path("s.fft");
    // The spectrum is made once in memory; the FLTR cases filter it, and the XY and XX cases start
    // from the image.
    ASSERT_EQ(gfftrans({"-in", planted, "-out", spectrum}, analysis::kFftWorkBytes), program::Succeeded);
    struct Case {
        std::string in;
        std::vector<std::string> words;
        const char *expected;
    };
    const Case cases[] = {
        {spectrum, {"-op", "FLTR", "-fp", "bell,4,2;"}, "planted_bell.c64"},
        {spectrum, {"-op", "FLTR", "-fp", "high,3,5,2,1", "-fa", "30"}, "planted_high.c64"},
        {spectrum, {"-op", "FLTR", "-fp", "notch,2,1,1,21,19"}, "planted_notch.c64"},
        {planted, {"-op", "XY", "-fp", "bell,4,2"}, "planted_xy.c64"},
        {planted, {"-op", "XX", "-fp", "notch,1.5,1,1,21,0"}, "planted_xx.c64"},
    };
    for (std::int64_t work : kWork)
        for (const Case &c : cases) {
            // words[1] is the op and words[3] the filter text, so the trace names both.
            SCOPED_TRACE(c.words[1] + " " + c.words[3] + " in " + std::to_string(work));
            const std::string out = dir.path("f.fft");
            std::vector<std::string> words{"-in", c.in, "-out", out};
            words.insert(words.end(), c.words.begin(), c.words.end());
            ConsoleErrors errors;
            ASSERT_EQ(gfftrans(words, work), program::Succeeded) << errors.text();
            const std::vector<Complex> want = readComplex(fixture(std::string("transforms/") + c.expected));
            // Each case writes to the same path, and the comparison happens before the next case
            // overwrites it.
            EXPECT_LT(relativeError(readFft(out).samples, want), 2e-6);
        }
    // The notch takes out the planted frequency (5, 3) at both of its
    // places and leaves the others.
    const std::vector<Complex> before = readFft(spectrum).samples;
    // A separate output file leaves the spectrum untouched, so before and after can be compared.
    ASSERT_EQ(gfftrans({"-in", spectrum, "-out", dir.path("n.fft"), "-op", "FLTR", "-fp", "notch,2,1,1,21,19"},
                       analysis::kFftWorkBytes),
              program::Succeeded);
    const std::vector<Complex> after = readFft(dir.path("n.fft")).samples;
    // Sample (x, y) of a row-major spectrum 32 columns wide. (21, 19) and (11, 13) are a conjugate
    // pair for a real input: 21 + 11 = 32 and 19 + 13 = 32.
    auto at = [](const std::vector<Complex> &s, int x, int y) { return std::abs(s[std::size_t(y * 32 + x)]); };
    EXPECT_GT(at(before, 21, 19), 1000.0);
    EXPECT_GT(at(before, 11, 13), 1000.0);
    EXPECT_LT(at(after, 21, 19), 1e-3);
    EXPECT_LT(at(after, 11, 13), 1e-3);
    // A third strong bin, away from the notch, must keep its magnitude within 0.1 %.
    EXPECT_NEAR(at(after, 18, 16), at(before, 18, 16), 1e-3 * at(before, 18, 16));
}

// An FFT file opens as an image of two FLOAT bands whose statistics are
// those of its header.
TEST(GfftransTest, FftFilesOpenAsImages)
{
    // An FFT file opened through the image layer shows its real parts as band 0 and its imaginary
    // parts as band 1.
    Scratch dir;
    const std::string out = dir.path("o.fft");
    ASSERT_EQ(gfftrans({"-in", fixture("transforms/fft_band.tif"), "-out", out}, analysis::kFftWorkBytes),
              program::Succeeded);
    const FftData data = readFft(out);
    test::Opened img(out);
    ASSERT_TRUE(img) << quib_statusMessage(img.status());
    EXPECT_EQ(img->def.imgid, IMG_FFT);
    EXPECT_EQ(img->def.pixel, PIXEL_FLOAT);
    EXPECT_EQ(img->def.nbands, 2);
    EXPECT_EQ(img->def.rows, 16);
    EXPECT_EQ(img->def.columns, 32);
    // at takes the row, then the column, then the band: (3, 5) is sample 3 × 32 + 5.
    EXPECT_FLOAT_EQ(img.at(3, 5, 0), float(data.samples[3 * 32 + 5].real()));
    EXPECT_FLOAT_EQ(img.at(3, 5, 1), float(data.samples[3 * 32 + 5].imag()));
    const auto *stats = ramimg::bandStatistics(img.get(), {});
    ASSERT_NE(stats, nullptr);
    // Band 1 statistics match the header's fields ending in 2, and band 0 those ending in 1; count
    // is 16 × 32 = 512.
    EXPECT_EQ((*stats)[1].count, 512);
    EXPECT_EQ((*stats)[1].max, data.head.max2);
    EXPECT_EQ((*stats)[0].mean, data.head.mean1);
}

// Refused runs print their message and leave no output (nor any file
// beside it); an existing output stays as it was.
TEST(GfftransTest, RefusalsLeaveNothingBehind)
{
    // One valid file is made for each kind a refusal needs: SFRI, SFRIX, FSRI and SFPP.
    Scratch dir;
    const std::string band = fixture("transforms/fft_band.tif"), sfri = dir.path("sfri.fft"),
                      sfrix = dir.path("sfrix.fft"), fsri = dir.path("fsri.fft"), sfpp = dir.path("sfpp.fft");
    ASSERT_EQ(gfftrans({"-in", band, "-out", sfri}, analysis::kFftWorkBytes), program::Succeeded);
    ASSERT_EQ(gfftrans({"-in", band, "-out", sfrix, "-op", "XRI"}, analysis::kFftWorkBytes), program::Succeeded);
    ASSERT_EQ(gfftrans({"-in", sfri, "-out", fsri}, analysis::kFftWorkBytes), program::Succeeded);
    ASSERT_EQ(gfftrans({"-in", sfri, "-out", sfpp, "-op", "PP"}, analysis::kFftWorkBytes), program::Succeeded);
    // Files that claim to be FFT files: a side that is no power of two, a
    // source beyond the padded size, data cut short; and a raster file.
    const std::vector<std::uint8_t> good = test::readFile(sfri);
    // Copies the first size bytes of the valid SFRI file and writes a 4-byte integer over the
    // bytes at offset.
    auto variant = [&](const std::string &name, std::size_t offset, std::int32_t value, std::size_t size) {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + std::ptrdiff_t(size));
        std::memcpy(bytes.data() + offset, &value, 4);
        test::writeFile(dir.path(name), bytes);
        return dir.path(name);
    };
    const std::string odd = variant("odd.fft", 84, 24, good.size());
    const std::string large = variant("large.fft", 96, 40, good.size());
    const std::string kind = variant("kind.fft", 100, 9, good.size());
    // Cutting 8 bytes removes one float pair, so the data is short of its header's rows × columns.
    const std::string cut = variant("cut.fft", 80, 1, good.size() - 8);
    // A valid FFT file of another image. The refused runs must leave it byte for byte as it was.
    const std::string other = dir.path("other.fft");
    ASSERT_EQ(gfftrans({"-in", fixture("transforms/planted.tif"), "-out", other}, analysis::kFftWorkBytes),
              program::Succeeded);
    const std::string raster = dir.path("raster.fft");
    // A text file with an .fft name but no FFT header.
    test::writeText(raster, "not an FFT file");

    const std::string out = dir.path("out.fft");
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // Messages are compared exactly, newline included. An op in lower case is refused, and band
    // numbers count from 1.
    const Case cases[] = {
        {{"-out", out}, "Input image missing!\n"},
        {{"-in", band}, "Output image missing!\n"},
        {{"-in", band, "-out", out, "-x", "1"}, "Error: 1 unknown param(s).\n"},
        {{"-in", band, "-out", out, "-op", "xyri"}, "Undefined operation: -op xyri\n"},
        {{"-in", dir.path("none.tif"), "-out", out}, "Error in open " + dir.path("none.tif") + "\n"},
        {{"-in", odd, "-out", out}, "Error in open " + odd + "\n"},
        {{"-in", large, "-out", out}, "Error in open " + large + "\n"},
        {{"-in", kind, "-out", out}, "Error in open " + kind + "\n"},
        {{"-in", cut, "-out", out}, "Error in open " + cut + "\n"},
        {{"-in", band, "-out", out, "-b", "2"}, "Wrong band number: 2 (max bands: 1).\n"},
        {{"-in", band, "-out", out, "-b", "0"}, "Wrong band number: 0 (max bands: 1).\n"},
        {{"-in", band, "-out", out, "-op", "FLTR", "-fp", "bell,2,2"}, "Invalid op for a raw image.\n"},
        {{"-in", sfri, "-out", out, "-op", "RI"}, "Input FFT is already in {real,image} format.\n"},
        {{"-in", sfpp, "-out", out, "-op", "PP"}, "Input FFT is already in {power,phase} format.\n"},
        {{"-in", sfri, "-out", out, "-op", "XY", "-fp", "bell,2,2"}, "Input image must be INIT, FSPP, or FSRI.\n"},
        {{"-in", fsri, "-out", out, "-op", "FLTR", "-fp", "bell,2,2"},
         "Input image must be a frequency domain image.\n"},
        {{"-in", sfri, "-out", out, "-op", "XX", "-fp", "bell,2,2"}, "Input image must be INIT, FSPP, or FSRI.\n"},
        {{"-in", sfrix, "-out", out, "-op", "XYRI"}, "Invalid op for a SFRIX or SFPPX image.\n"},
        {{"-in", sfri, "-out", raster}, "Wrong type of output file.\n"},
        {{"-in", sfri, "-out", other}, "Wrong type of output file.\n"},
        {{"-in", band, "-out", out, "-op", "RI", "-fp", "bell,2,2"}, "Filter is not allowed for the specified op.\n"},
        {{"-in", band, "-out", out, "-op", "XY"}, "Missing filter specification!\n"},
        {{"-in", sfri, "-out", out, "-op", "FLTR"}, "Missing filter specification!\n"},
        {{"-in", band, "-out", out, "-fp", "bell,2"}, "Invalid filter specification.\n"},
        {{"-in", band, "-out", out, "-fp", "blur,2,2"}, "Invalid filter specification.\n"},
        {{"-in", band, "-out", out, "-fp", "high,0,2,1"}, "Invalid filter specification.\n"},
        {{"-in", band, "-out", out, "-fp", "notch,2,1,1,5"}, "Invalid filter specification.\n"},
    };
    // The directory is counted so that a refusal leaving any extra file, not just the output, is
    // caught.
    const std::vector<std::uint8_t> otherBytes = test::readFile(other);
    const auto filesBefore = std::distance(std::filesystem::directory_iterator(dir.dir()), {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ConsoleErrors errors;
        EXPECT_EQ(gfftrans(c.words, analysis::kFftWorkBytes), program::Failed);
        EXPECT_EQ(errors.text(), c.message);
        // The output path must not exist after any refusal.
        EXPECT_FALSE(ramimg::fileExists(out));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.dir()), {}), filesBefore);
    }
    EXPECT_EQ(test::readFile(other), otherBytes);

    // An image said to be an FFT file whose file has no header of one.
    IMAGEDEF def = test::newImageDef(raster, IMG_FFT, PIXEL_FLOAT, 2, 1, 1);
    def.offset = 0;
    int status = 0;
    RAMIMG *img = quib_openRAMImage("fake", raster.c_str(), &def, nullptr, &status);
    ASSERT_NE(img, nullptr) << quib_statusMessage(status);
    ConsoleErrors errors;
    EXPECT_EQ(gfftrans({"-in", "fake", "-out", out}, analysis::kFftWorkBytes), program::Failed);
    EXPECT_EQ(errors.text(), "Not an FFT image file!\n");
    // The image opened for this check is closed again at the end.
    quib_closeRAMImage(img, nullptr);
}

// Stopped by the console, in memory or in blocks: the run fails, says so,
// and neither a new output nor a change to an existing one remains.
TEST(GfftransTest, AbortKeepsOutputsAsTheyWere)
{
    // A setting of the console status stops a run. Each run must fail both for a new output and
    // for one that already exists.
    Scratch dir;
    const std::string band = fixture("transforms/fft_band.tif"), old = dir.path("old.fft");
    // An existing XRI output whose bytes must survive the cancelled runs.
    ASSERT_EQ(gfftrans({"-in", band, "-out", old, "-op", "XRI"}, analysis::kFftWorkBytes), program::Succeeded);
    const std::vector<std::uint8_t> oldBytes = test::readFile(old);
    for (std::int64_t work : kWork)
        for (const std::string &out : {dir.path("new.fft"), old}) {
            SCOPED_TRACE(out + " in " + std::to_string(work));
            ConsoleErrors errors;
            // The status is set before the run and reset right after it, so later runs in the
            // process are not stopped too.
            console::state().status = 3;
            const program::Outcome o = gfftrans({"-in", band, "-out", out}, work);
            console::state().status = 0;
            EXPECT_EQ(o, program::Failed);
            EXPECT_EQ(errors.text(), "rimage gfftrans canceled...\n");
        }
    EXPECT_FALSE(ramimg::fileExists(dir.path("new.fft")));
    EXPECT_EQ(test::readFile(old), oldBytes);
    // Only old.fft remains in the directory: no new file and no leftover file beside the outputs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.dir()), {}), 1);
}

}  // namespace
