// Feature blocks against hand-built bytes, files that lie about their
// sizes, item growth and removal; the statistics engine against direct
// computations; the eigen engine against matrices of known eigenvalues.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/eigen.h"
#include "analysis/feature.h"
#include "analysis/statistics.h"
#include "fixtures.h"
#include "scratch.h"

namespace {

using namespace quib::analysis;
using quib::test::ConsoleErrors;
using quib::test::readFile;
using quib::test::Scratch;
using quib::test::writeFile;

// Little-endian bytes written field by field, the way the layout reads.
struct Built {
    // The bytes built so far, appended to by the methods below.
    std::vector<std::uint8_t> b;
    Built &raw(const char *s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; i++)
            b.push_back(std::uint8_t(s[i]));
        return *this;
    }
    // Appends the in-memory bytes of v, so an int32 or float lands exactly as it is held in
    // memory.
    template <class T>
    Built &put(T v)
    {
        std::uint8_t p[sizeof v];
        std::memcpy(p, &v, sizeof v);
        return raw(reinterpret_cast<const char *>(p), sizeof v);
    }
    // Writes s and pads with zeros up to width. width must be at least s.size(), or the size_t
    // subtraction wraps around.
    Built &text(const std::string &s, std::size_t width)
    {
        raw(s.data(), s.size());
        b.resize(b.size() + width - s.size(), 0);
        return *this;
    }
    Built &zeros(std::size_t n) { return text("", n); }
};

// Writes an 8-byte tag, then the total size, a zero word, item offset, item size, item count and
// band count, then each band as int32. This puts 32 bytes before the band list; the fields sit at
// offsets 8, 12, 16, 20, 24 and 28.
Built header(const char *tag, std::uint32_t total, std::uint32_t itemOffset, std::uint32_t itemSize,
             std::uint32_t count, std::vector<std::int32_t> bands)
{
    Built h;
    // raw reads exactly 8 bytes of tag, so a seven-letter tag also takes its terminating zero.
    h.raw(tag, 8).put(total).put(std::uint32_t(0)).put(itemOffset).put(itemSize).put(count).put(
        std::uint32_t(bands.size()));
    for (std::int32_t band : bands)
        h.put(band);
    return h;
}

std::vector<std::uint8_t> bytesOf(const Feature &f)
{
    // Copies totalSize bytes from data(), covering header, private area and every item.
    return std::vector<std::uint8_t>(f.data(), f.data() + f.totalSize());
}

TEST(FeatureTest, StatisticsBlockIsLaidOutByteForByte)
{
    // Three bands: items of 72 + 12 + 24 bytes after 32 + 12 + 192.
    Feature f = Feature::create(FeatureKind::Stats, {0, 2, 5}, statItemSize(3), 2, kStatsPrivate);
    ASSERT_TRUE(f);
    // The item is 32 name + 32 note + 4 + 4 = 72, plus 3 means (12) and 6 packed covariances (24).
    // The offset is 32 + 12 for the band list + 192 private, and the total is 236 + 2 * 108 = 452.
    EXPECT_EQ(f.itemSize(), 108u);
    EXPECT_EQ(f.itemOffset(), 236u);
    EXPECT_EQ(f.totalSize(), 236u + 2 * 108u);
    StatsInfo info(f.privateArea());
    info.setSource("scene.bsq");
    info.setNote("Created by ZOREVE");
    StatItem s = f.stat(1);
    s.setName("water");
    s.setNote("Mon Jan  1 00:00:00 2024");
    s.setNPixels(42);
    s.setId(1);
    for (int b = 0; b < 3; b++)
        s.setMean(b, 10.0f + b);
    // packedSize(3) is 6, so the packed entries are 0.5, 1.0, ... 3.0.
    for (std::size_t k = 0; k < packedSize(3); k++)
        s.setPacked(k, 0.5f * float(k + 1));

    Built want = header("STATFTUR", 452, 236, 108, 2, {0, 2, 5});
    // The private area is a 64-byte source and a 128-byte note, and item 0 stays all zeros.
    want.text("scene.bsq", 64).text("Created by ZOREVE", 128).zeros(108);
    want.text("water", 32).text("Mon Jan  1 00:00:00 2024", 32).put(std::int32_t(42)).put(std::int32_t(1));
    want.put(10.0f).put(11.0f).put(12.0f);
    for (int k = 0; k < 6; k++)
        want.put(0.5f * float(k + 1));
    EXPECT_EQ(bytesOf(f), want.b);

    // Packed order: (0,0), (0,1), (1,1), (0,2), (1,2), (2,2); either order
    // of a pair names the same entry.
    EXPECT_EQ(s.cov(0, 1), 1.0f);
    EXPECT_EQ(s.cov(1, 0), 1.0f);
    EXPECT_EQ(s.cov(2, 1), 2.5f);
    EXPECT_EQ(s.cov(2, 2), 3.0f);

    Scratch dir;
    ASSERT_TRUE(f.write(dir.path("s.sta")));
    EXPECT_EQ(readFile(dir.path("s.sta")), want.b);
    Feature back = Feature::read(dir.path("s.sta"), FeatureKind::Stats);
    ASSERT_TRUE(back);
    EXPECT_EQ(bytesOf(back), want.b);
    // "WATER" finds "water", so the lookup ignores case. An absent name gives -1.
    EXPECT_EQ(back.findStat("WATER"), 1);
    EXPECT_EQ(back.findStat("land"), -1);
}

TEST(FeatureTest, EigenAndClusterBlocksAreLaidOutByteForByte)
{
    Feature e = Feature::create(FeatureKind::Eigen, {1, 3}, eigenItemSize(2), 1, eigenPrivateSize(2));
    ASSERT_TRUE(e);
    EigenInfo ei(e.privateArea());
    ei.setSource("train.sta water 1");
    ei.setNormalized(true);
    ei.setBand(0, 4.0f, 100.0f);
    ei.setBand(1, 9.0f, 50.0f);
    EigenItem it = e.eigen(0);
    it.setEvid(0);
    it.setValue(12.5f);
    it.setPercent(96.0f);
    it.setComponent(0, 0.6f);
    it.setComponent(1, 0.8f);
    // The private area is a 512-byte source, a 4-byte flag, then two floats per band: 512 + 4 + 16
    // = 532. The item is evid, value, percent and two components, 20 bytes.
    Built want = header("EIGENID", 32 + 8 + 532 + 20, 32 + 8 + 532, 20, 1, {1, 3});
    want.b[7] = 0;
    want.text("train.sta water 1", 512).put(std::uint32_t(1)).put(4.0f).put(100.0f).put(9.0f).put(50.0f);
    want.put(std::int32_t(0)).put(12.5f).put(96.0f).put(0.6f).put(0.8f);
    EXPECT_EQ(bytesOf(e), want.b);

    Feature c = Feature::create(FeatureKind::Iso, {0}, isoItemSize(1), 1, kIsoPrivate);
    ASSERT_TRUE(c);
    IsoInfo ci(c.privateArea());
    ci.setRms(0.25);
    ci.setDis(0.5);
    ci.setNSamples(1000);
    ci.setNClasses(1);
    ci.setSource("a b");
    IsoItem k = c.iso(0);
    k.setSamples(1000);
    k.setSrmd2(0.125f);
    k.setMean(0, 7.5f);
    k.setDmean(0, -0.5f);
    k.setSum(0, 7500.0);
    // The private area is rms and dis as doubles, two int32 counts and a 128-byte source: 152. The
    // item is samples, a zero int32, srmd2, one mean, one dmean and a double sum: 28.
    Built wantIso = header("ISOFEATU", 32 + 4 + 152 + 28, 32 + 4 + 152, 28, 1, {0});
    wantIso.put(0.25).put(0.5).put(std::int32_t(1000)).put(std::int32_t(1)).text("a b", 128);
    wantIso.put(std::int32_t(1000)).put(std::int32_t(0)).put(0.125f).put(7.5f).put(-0.5f).put(7500.0);
    EXPECT_EQ(bytesOf(c), wantIso.b);
}

TEST(FeatureTest, FilesThatLieAboutThemselvesAreRefused)
{
    Scratch dir;
    // A sound one-band statistics file, then damaged copies.
    Built good = header("STATFTUR", 32 + 4 + 192 + 80, 32 + 4 + 192, 80, 1, {0});
    good.zeros(192 + 80);
    const std::string path = dir.path("f.sta");
    writeFile(path, good.b);
    ASSERT_TRUE(Feature::read(path, FeatureKind::None));

    struct Case {
        const char *what;
        std::size_t at;        // offset of a 32-bit field to change, or of a byte
        std::uint32_t value;
        int cut;               // bytes taken off the end (negative: added)
        FeatureKind expected;
        const char *message;
    };
    // Field cases overwrite the 32-bit word at the offsets used by header: 8 total, 24 count, 20
    // item size, 28 band count, 16 item offset, 32 first band. "another kind" keeps the bytes but
    // asks for Iso. The short file has 308 - 10 = 298 bytes, and four added bytes make 312.
    const Case cases[] = {
        {"unknown tag", 0, 0x58585858u, 0, FeatureKind::None, "Unknown feature ID.\n"},
        {"another kind", 0, 0, 0, FeatureKind::Iso, "is not a ISOFEATU feature file"},
        {"total size larger than the file", 8, 32 + 4 + 192 + 80 + 80, 0, FeatureKind::Stats, "do not agree"},
        {"item count beyond the file", 24, 2, 0, FeatureKind::Stats, "do not agree"},
        {"item size of another band count", 20, 108, 0, FeatureKind::Stats, "do not agree"},
        {"no bands", 28, 0, 0, FeatureKind::Stats, "band count 0"},
        {"a band count beyond reason", 28, 0x40000000u, 0, FeatureKind::Stats, "band count"},
        {"item offset inside the band list", 16, 20, 0, FeatureKind::Stats, "item offset"},
        {"a negative band", 32, 0xffffffffu, 0, FeatureKind::Stats, "band -1"},
        {"short file", 0, 0, 10, FeatureKind::Stats, "Error in reading features. count 298 size 308\n"},
        {"header only", 0, 0, 290, FeatureKind::Stats, "Error in reading features. count 18 size 36\n"},
        {"trailing bytes", 0, 0, -4, FeatureKind::Stats, "file of 312 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good.b;
        // Only cases that change a field write the 4-byte value. "another kind" and the size cases
        // leave the bytes as they were.
        if (std::string(c.what) != "another kind" && c.cut == 0)
            std::memcpy(bytes.data() + c.at, &c.value, 4);
        if (c.cut > 0)
            bytes.resize(bytes.size() - std::size_t(c.cut));
        if (c.cut < 0)
            bytes.resize(bytes.size() + std::size_t(-c.cut), 0);
        writeFile(path, bytes);
        ConsoleErrors errors;
        // read is given the kind it must find. The sound file passes with None, but an unknown tag
        // fails even then.
        EXPECT_FALSE(Feature::read(path, c.expected));
        EXPECT_NE(errors.text().find(c.message), std::string::npos) << errors.text();
    }
    EXPECT_FALSE(Feature::read(dir.path("missing.sta"), FeatureKind::None));
}

TEST(FeatureTest, ItemsGrowShrinkAndAreRemoved)
{
    Feature f = Feature::create(FeatureKind::Iso, {0, 1}, isoItemSize(2), 2, kIsoPrivate);
    ASSERT_TRUE(f);
    f.iso(0).setSamples(10);
    f.iso(1).setSamples(20);
    // The first four bytes of an item are its samples field, so this item reads back 30.
    std::vector<std::uint8_t> item(isoItemSize(2), 0);
    std::int32_t thirty = 30;
    std::memcpy(item.data(), &thirty, 4);
    ASSERT_TRUE(f.addItem(item.data()));
    // With no source bytes, addItem appends a zeroed item, whose samples read 0.
    ASSERT_TRUE(f.addItem());
    EXPECT_EQ(f.itemCount(), 4);
    EXPECT_EQ(f.totalSize(), f.itemOffset() + 4 * f.itemSize());
    EXPECT_EQ(f.iso(2).samples(), 30);
    EXPECT_EQ(f.iso(3).samples(), 0);
    // Removing item 1 moves later items down, leaving 10, 30, 0.
    ASSERT_TRUE(f.deleteItem(1));
    ASSERT_TRUE(f.deleteItem(7));  // outside: nothing happens
    EXPECT_EQ(f.itemCount(), 3);
    EXPECT_EQ(f.iso(0).samples(), 10);
    EXPECT_EQ(f.iso(1).samples(), 30);
    // cut(5) grows the list to five items, the new ones zeroed. cut(-2) leaves none, after which
    // item(0) is nullptr and the total shrinks to the item offset.
    ASSERT_TRUE(f.cut(5));
    EXPECT_EQ(f.itemCount(), 5);
    EXPECT_EQ(f.iso(4).samples(), 0);
    ASSERT_TRUE(f.cut(-2));
    EXPECT_EQ(f.itemCount(), 0);
    EXPECT_EQ(f.item(0), nullptr);
    EXPECT_EQ(f.totalSize(), f.itemOffset());
    // band returns -1 past the end of the band list.
    EXPECT_EQ(f.band(1), 1);
    EXPECT_EQ(f.band(2), -1);
}

// Mean and population covariance of samples (n x nb), directly.
void direct(const std::vector<std::vector<float>> &x, std::vector<double> &mean, std::vector<double> &cov)
{
    // x must not be empty. The mean adds v[b]/n per sample, and the covariance divides by n
    // (population form) and fills only the i <= j entries of the packed layout.
    const std::size_t nb = x[0].size();
    mean.assign(nb, 0.0);
    cov.assign(packedSize(int(nb)), 0.0);
    for (const auto &v : x)
        for (std::size_t b = 0; b < nb; b++)
            mean[b] += v[b] / double(x.size());
    for (const auto &v : x)
        for (std::size_t j = 0; j < nb; j++)
            for (std::size_t i = 0; i <= j; i++)
                cov[packedIndex(int(i), int(j))] += (v[i] - mean[i]) * (v[j] - mean[j]) / double(x.size());
}

TEST(StatisticsTest, BatchesAndPoolingGiveTheStatisticsOfAllSamples)
{
    // A fixed seed gives the same samples on every run. The second band depends on the first, and
    // the third falls as the first rises, so the covariances are not zero.
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<std::vector<float>> all;
    for (int i = 0; i < 5000; i++) {
        float a = 100 + noise(rng), b = 50 + noise(rng);
        all.push_back({a, 0.5f * a + b, 200 - a + noise(rng)});
    }
    // Running averages over uneven batches.
    SampleSums sums(3);
    RunningMoments moments(3);
    for (std::size_t i = 0; i < all.size(); i++) {
        sums.add(all[i].data());
        // The sums are folded whenever more than 700 samples are held, giving uneven batches. The
        // fold after the loop picks up the rest, and centre turns the totals into the mean and the
        // population covariance checked below.
        if (sums.count() > 700)
            moments.fold(sums);
    }
    moments.fold(sums);
    moments.centre();
    std::vector<double> mean, cov;
    direct(all, mean, cov);
    ASSERT_EQ(moments.count(), 5000);
    for (int b = 0; b < 3; b++)
        EXPECT_NEAR(moments.mean()[std::size_t(b)], mean[std::size_t(b)], 1e-9);
    for (std::size_t k = 0; k < cov.size(); k++)
        EXPECT_NEAR(moments.cross()[k], cov[k], 1e-7);

    // Two halves pooled into a statistic: the statistic of the whole.
    Feature f = Feature::create(FeatureKind::Stats, {0, 1, 2}, statItemSize(3), 1, kStatsPrivate);
    StatItem item = f.stat(0);
    for (int half = 0; half < 2; half++) {
        // The halves are 2000 and 3000 samples, so the merge must weight each by its count.
        std::vector<std::vector<float>> part(all.begin() + half * 2000, half ? all.end() : all.begin() + 2000);
        std::vector<double> m, c;
        direct(part, m, c);
        pooledMerge(item, std::int64_t(part.size()), m.data(), c.data());
        if (half == 0) {
            // A fresh item takes the batch unchanged.
            EXPECT_FLOAT_EQ(item.mean(1), float(m[1]));
            EXPECT_FLOAT_EQ(item.cov(0, 2), float(c[packedIndex(0, 2)]));
        }
    }
    EXPECT_EQ(item.nPixels(), 5000);
    for (int b = 0; b < 3; b++)
        EXPECT_NEAR(item.mean(b), mean[std::size_t(b)], 1e-4);
    for (std::size_t k = 0; k < cov.size(); k++)
        EXPECT_NEAR(item.packed(k), cov[k], 1e-3 * std::fabs(cov[k]) + 1e-4);

    // Normalised: correlations, with ones on the diagonal and as means.
    double r01 = correlation(item, 0, 1);
    normalise(item);
    EXPECT_FLOAT_EQ(item.cov(0, 1), float(r01));
    EXPECT_FLOAT_EQ(item.cov(2, 2), 1.0f);
    EXPECT_FLOAT_EQ(item.mean(0), 1.0f);
}

TEST(StatisticsTest, InversionGivesInverseAndDeterminant)
{
    // A = [[4, 2, 0], [2, 5, 1], [0, 1, 3]]: det 4*14 - 2*6 = 44.
    std::vector<double> a = {4, 2, 0, 2, 5, 1, 0, 1, 3};
    // invertSymmetric overwrites a with the inverse. The copy lets original times a be checked
    // against the identity.
    const std::vector<double> original = a;
    double det = 0;
    ASSERT_TRUE(invertSymmetric(a, 3, det));
    EXPECT_NEAR(det, 44.0, 1e-12);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += original[std::size_t(i * 3 + k)] * a[std::size_t(k * 3 + j)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }

    // The whitening factor: W S WT is the identity and ln|S| the log of 44.
    std::vector<double> w;
    double logDet = 0;
    // W times S times W transposed is checked entry by entry against the identity, and logDet
    // against ln 44.
    ASSERT_TRUE(whiteningFactor(original, 3, w, logDet));
    EXPECT_NEAR(logDet, std::log(44.0), 1e-12);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    s += w[std::size_t(i * 3 + k)] * original[std::size_t(k * 3 + l)] * w[std::size_t(j * 3 + l)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST(StatisticsTest, SingularAndIndefiniteCovariancesAreRefused)
{
    // Covariances of samples: a constant band, a band that repeats another
    // (stored in single precision, as the files hold them), fewer samples
    // than bands; and a symmetric matrix that is no covariance.
    auto covarianceOf = [](const std::vector<std::vector<float>> &x) {
        std::vector<double> mean, cov;
        direct(x, mean, cov);
        const int n = int(mean.size());
        std::vector<double> full(std::size_t(n * n));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                full[std::size_t(i * n + j)] = float(cov[packedIndex(i, j)]);
        return full;
    };
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0, 255);
    std::vector<std::vector<float>> constant, repeated, few;
    for (int i = 0; i < 200; i++) {
        float a = u(rng), b = u(rng);
        constant.push_back({a, 77.0f, b});
        repeated.push_back({a, b, 0.3f * a + 0.7f * b});
    }
    for (int i = 0; i < 3; i++)
        few.push_back({u(rng), u(rng), u(rng), u(rng)});
    struct Case {
        const char *what;
        std::vector<double> a;
        int n;
    };
    // Each matrix is singular or not positive definite. The constant band has zero variance, the
    // third band of "repeated" is a mix of the first two, three centred samples in four bands give
    // rank at most 2, and [[1,2],[2,1]] has eigenvalues 3 and -1.
    const Case cases[] = {
        {"constant band", covarianceOf(constant), 3},
        {"dependent band", covarianceOf(repeated), 3},
        {"fewer samples than bands", covarianceOf(few), 4},
        {"indefinite", {1, 2, 2, 1}, 2},
        {"not a number", {1, 0, 0, std::nan("")}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleErrors errors;
        std::vector<double> a = c.a, w;
        double det = 1, logDet = 0;
        EXPECT_FALSE(invertSymmetric(a, c.n, det));
        // det starts at 1, so 0 shows the failure resets it. The message names the matrix order.
        EXPECT_EQ(det, 0.0);
        EXPECT_EQ(errors.text(), "Error in dgb - zero value of a main element: " + std::to_string(c.n) + "\n");
        EXPECT_FALSE(whiteningFactor(c.a, c.n, w, logDet));
    }

    // A statistic of fewer samples than bands is not inverted and stays.
    Feature f = Feature::create(FeatureKind::Stats, {0, 1}, statItemSize(2), 1, kStatsPrivate);
    StatItem item = f.stat(0);
    item.setNPixels(1);
    item.setPacked(0, 2.0f);
    item.setPacked(2, 2.0f);
    ConsoleErrors errors;
    double det = 0;
    // One sample in two bands is refused, and the item keeps its variance of 2.
    EXPECT_FALSE(invertStat(item, det));
    EXPECT_EQ(errors.text(), "Not enough samples.\n");
    EXPECT_EQ(item.cov(0, 0), 2.0f);
    item.setNPixels(10);
    // With 10 samples the diagonal 2, 2 inverts to det 4 and 0.5 on the diagonal.
    EXPECT_TRUE(invertStat(item, det));
    EXPECT_DOUBLE_EQ(det, 4.0);
    EXPECT_EQ(item.cov(1, 1), 0.5f);
}

TEST(StatisticsTest, ClusterMergeMovesTheMeanByTheBatchShare)
{
    Feature f = Feature::create(FeatureKind::Iso, {0, 1}, isoItemSize(2), 1, kIsoPrivate);
    IsoItem c = f.iso(0);
    const double first[] = {10, 20}, second[] = {40, 20};
    // A fresh cluster takes the batch mean, and its change is measured from zero, so dmean equals
    // the mean.
    mergeCluster(c, 2, 10, first);
    EXPECT_EQ(c.samples(), 10);
    EXPECT_FLOAT_EQ(c.mean(0), 10.0f);
    EXPECT_FLOAT_EQ(c.dmean(0), 10.0f);
    mergeCluster(c, 2, 30, second);
    EXPECT_EQ(c.samples(), 40);
    // (10 * 10 + 30 * 40) / 40 = 32.5. Band 1 stays 20.
    EXPECT_FLOAT_EQ(c.mean(0), 32.5f);
    // The change is taken against the mean plus its last change.
    EXPECT_FLOAT_EQ(c.dmean(0), 32.5f - 20.0f);
    EXPECT_FLOAT_EQ(c.dmean(1), 20.0f - 40.0f);
    EXPECT_FLOAT_EQ(c.srmd2(), float(std::sqrt((12.5 * 12.5 + 20.0 * 20.0) / 2)));
}

// Q diag(values) QT for a rotation Q of three plane rotations.
std::vector<double> withEigenvalues(const std::vector<double> &values, std::vector<std::vector<double>> &q)
{
    // Q starts as the identity. Each rotation whose second index fits mixes columns i and j, so n
    // = 4 applies all four. Q stays orthogonal, so the packed upper triangle of Q diag QT has
    // exactly these eigenvalues, with Q's columns as eigenvectors.
    const int n = int(values.size());
    q.assign(std::size_t(n), std::vector<double>(std::size_t(n), 0.0));
    for (int i = 0; i < n; i++)
        q[std::size_t(i)][std::size_t(i)] = 1;
    const double angles[][3] = {{0, 1, 0.5}, {1, 2, -0.9}, {0, 2, 0.3}, {2, 3, 1.1}};
    for (const auto &a : angles) {
        int i = int(a[0]), j = int(a[1]);
        if (j >= n)
            continue;
        double c = std::cos(a[2]), s = std::sin(a[2]);
        for (int r = 0; r < n; r++) {
            double x = q[std::size_t(r)][std::size_t(i)], y = q[std::size_t(r)][std::size_t(j)];
            q[std::size_t(r)][std::size_t(i)] = c * x - s * y;
            q[std::size_t(r)][std::size_t(j)] = s * x + c * y;
        }
    }
    std::vector<double> packed(packedSize(n), 0.0);
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++)
            for (int k = 0; k < n; k++)
                packed[packedIndex(i, j)] += q[std::size_t(i)][std::size_t(k)] * values[std::size_t(k)] *
                                             q[std::size_t(j)][std::size_t(k)];
    return packed;
}

TEST(EigenTest, PowerIterationFindsKnownEigenpairsLargestFirst)
{
    std::vector<std::vector<double>> q;
    const std::vector<double> values = {2.0, 9.0, 0.5, 5.0};
    std::vector<double> a = withEigenvalues(values, q);
    // The eigenvalues in falling order are 9, 5, 2 and 0.5, found at positions 1, 3, 0 and 2.
    const int order[] = {1, 3, 0, 2};
    std::vector<double> x(4);
    for (int r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        // Each call must remove its pair from a, since the next call finds the next smaller value.
        // The eigenvector's sign is free, so the dot product is compared in absolute value.
        double lambda = calcEV(a, x.data(), 4, 1e-12f, 5000);
        EXPECT_NEAR(lambda, values[std::size_t(order[r])], 1e-6);
        double dot = 0;
        for (int i = 0; i < 4; i++)
            dot += x[std::size_t(i)] * q[std::size_t(i)][std::size_t(order[r])];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-6);
    }
    // Fully deflated: what is left is zero, and no NaN comes of it.
    double rest = calcEV(a, x.data(), 4, 1e-12f, 50);
    EXPECT_NEAR(rest, 0.0, 1e-6);
    for (double v : x)
        EXPECT_FALSE(std::isnan(v));
}

TEST(EigenTest, AnalysisOfAStatisticKeepsItsVariancesAndSortsEigenvalues)
{
    // A diagonal covariance whose largest entry is not the first: a unit
    // start vector would find 1 before 5.
    Feature stats = Feature::create(FeatureKind::Stats, {0, 1, 2}, statItemSize(3), 1, kStatsPrivate);
    StatItem item = stats.stat(0);
    item.setNPixels(100);
    const float diagonal[] = {1.0f, 5.0f, 3.0f};
    for (int b = 0; b < 3; b++) {
        item.setMean(b, 10.0f * float(b + 1));
        item.setPacked(packedIndex(b, b), diagonal[b]);
    }
    const std::vector<std::uint8_t> before(stats.item(0), stats.item(0) + stats.itemSize());
    struct Case {
        bool normalise;
        int count;
        std::vector<float> values;
        std::vector<float> percents;
    };
    // Percents are each value over the total 9. Asking for 5 gives only the 3 bands, and asking
    // for 2 keeps percents out of 9. Normalised, the matrix becomes the identity, so every value
    // is 1 at a third each.
    const Case cases[] = {
        {false, 5, {5, 3, 1}, {5.0f / 9 * 100, 3.0f / 9 * 100, 1.0f / 9 * 100}},
        {false, 2, {5, 3}, {5.0f / 9 * 100, 3.0f / 9 * 100}},
        {true, 3, {1, 1, 1}, {100.0f / 3, 100.0f / 3, 100.0f / 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EigenRequest r;
        r.count = c.count;
        r.normalise = c.normalise;
        r.source = "s.sta x 0";
        Feature e = eigenAnalysis(stats, r);
        ASSERT_TRUE(e);
        ASSERT_EQ(e.itemCount(), int(c.values.size()));
        float pct = 0;
        for (int k = 0; k < e.itemCount(); k++) {
            EXPECT_EQ(e.eigen(k).evid(), k);
            EXPECT_NEAR(e.eigen(k).value(), c.values[std::size_t(k)], 1e-5);
            EXPECT_NEAR(e.eigen(k).percent(), c.percents[std::size_t(k)], 1e-3);
            pct += e.eigen(k).percent();
        }
        EXPECT_LE(pct, 100.0f + 1e-3f);
        EigenInfo info(e.privateArea());
        EXPECT_EQ(info.source(), "s.sta x 0");
        EXPECT_EQ(info.normalized(), c.normalise);
        // sqstd(1) is the band's variance 5 and mean(2) is 30, even for the normalised case.
        EXPECT_EQ(info.sqstd(1), 5.0f);
        EXPECT_EQ(info.mean(2), 30.0f);
    }
    // The statistic itself is left as it was.
    EXPECT_EQ(std::vector<std::uint8_t>(stats.item(0), stats.item(0) + stats.itemSize()), before);
}

}  // namespace
