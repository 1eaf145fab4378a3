// Creating image files: the free space is checked for every layout, the
// data area is reserved without being written, a creation that fails
// leaves no file, and TIFF files beyond 4 GiB are written as BigTIFF.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "ramimg/fileio.h"
#include "ramimg/formats/table.h"
#include "ramimg/formats/tiff.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "fixtures.h"
#include "scratch.h"

namespace {

using namespace quib::ramimg;
using quib::test::Scratch;

double freeBytes(const std::string &dir)
{
    struct statvfs st {};
    return ::statvfs(dir.c_str(), &st) == 0 ? double(st.f_bavail) * double(st.f_frsize) : 0.0;
}

// Whether nothing was written from offset on: 1 when the file system
// reports no data there (a hole, or space reserved but unwritten), 0 when
// it reports data, -1 when it cannot tell.
int unwrittenFrom(const std::string &path, std::int64_t offset)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    off_t at = ::lseek(fd.get(), off_t(offset), SEEK_DATA);
    if (at < 0)
        return errno == ENXIO ? 1 : -1;
    return 0;
}

int pixelFor(int imgid)
{
    return imgid == IMG_PPM ? PIXEL_USHORT : PIXEL_FLOAT;
}

const int kLayouts[] = {IMG_BSQ, IMG_BIL,    IMG_BIP,  IMG_BSQD,    IMG_BILD, IMG_BIPD,
                        IMG_E73, IMG_E74,    IMG_E74BSQ, IMG_TIFF,  IMG_GEOTIFF, IMG_PPM};

TEST(CreateTest, TooLargeImagesFailWithTheMessageAndLeaveNoFile)
{
    Scratch dir;
    for (int imgid : kLayouts) {
        SCOPED_TRACE(imgidName(imgid));
        // Three bands of a million by a million samples: terabytes.
        std::string path = dir.path("huge." + imgidName(imgid));
        IMAGEDEF d = quib::test::newImageDef(path, imgid, pixelFor(imgid), 3, 1000000, 1000000);
        quib::test::ConsoleErrors errors;
        int status = 0;
        EXPECT_EQ(quib_openRAMImageNew(&d, nullptr, 1, &status), nullptr);
        EXPECT_EQ(status, RAMIMG_CREATE_ERROR);
        EXPECT_EQ(errors.text().rfind("Insufficient disk space. Requested:", 0), 0u) << errors.text();
        if (imgid == IMG_BSQ) {
            EXPECT_EQ(errors.text().rfind("Insufficient disk space. Requested:12000000001152 Available:", 0), 0u);
        }
        EXPECT_FALSE(fileExists(path));
    }
}

TEST(CreateTest, LargeImagesAreReservedWithoutWritingThem)
{
    Scratch dir;
    if (freeBytes(dir.dir()) < 8e9)
        GTEST_SKIP() << "less than 8 GB free";
    for (int imgid : kLayouts) {
        SCOPED_TRACE(imgidName(imgid));
        // A gigabyte for one layout, 48 MB for the others.
        const int rows = imgid == IMG_BSQ ? 16384 : 2048;
        std::string path = dir.path("large." + imgidName(imgid));
        IMAGEDEF d = quib::test::newImageDef(path, imgid, pixelFor(imgid), 3, rows, 2048);
        int status = 0;
        quib::test::Opened img(quib_openRAMImageNew(&d, nullptr, 1, &status));
        ASSERT_TRUE(img) << quib_statusMessage(status);
        const std::int64_t area = dataAreaBytes(img->def);
        EXPECT_EQ(area, std::int64_t(rows) * 2048 * 3 * (pixelFor(imgid) == PIXEL_FLOAT ? 4 : 2));
        EXPECT_EQ(std::int64_t(std::filesystem::file_size(path)), img->def.offset + area);
        // The area holds no written block (nothing past the header's).
        const int unwritten = unwrittenFrom(path, (img->def.offset + 65535) / 65536 * 65536);
        if (unwritten >= 0) {
            EXPECT_EQ(unwritten, 1);
        }
        // It reads as zeros and takes a line.
        EXPECT_EQ(img.at(rows - 1, 2047, 2), 0.0f);
        float v = 42.0f;
        quib_putFloatSpan(img.get(), rows - 1, 2047, 1, 2, &v);
        EXPECT_EQ(quib_flushRAMImage(img.get()), 1);
        img.close();
        IMAGEDEF again = d;
        quib::test::Opened back(imgid >= IMG_BSQD && imgid <= IMG_BIPD
                                    ? quib_openRAMImage(nullptr, path.c_str(), &again, nullptr, &status)
                                    : quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status));
        ASSERT_TRUE(back) << quib_statusMessage(status);
        EXPECT_EQ(back.at(rows - 1, 2047, 2), 42.0f);
        EXPECT_EQ(back.at(rows - 1, 2046, 2), 0.0f);
        back.close();
        std::filesystem::remove(path);
    }
}

TEST(CreateTest, TiffBeyondFourGigabytesIsBigTiff)
{
    Scratch dir;
    std::string path = dir.path("big.tif");
    // 70000 x 70000 bytes: 4.9 GB of pixels, in a sparse file.
    IMAGEDEF d = quib::test::newImageDef(path, IMG_TIFF, PIXEL_BYTE, 1, 70000, 70000);
    {
        Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        const int offset = writeHeader(fd.get(), false, d);
        ASSERT_GT(offset, 0);
        ASSERT_EQ(::ftruncate(fd.get(), off_t(offset + dataAreaBytes(d))), 0);
    }
    std::uint8_t head[16] = {};
    {
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(readAt(fd.get(), head, sizeof head, 0));
    }
    EXPECT_EQ(std::string(head, head + 2), "II");
    EXPECT_EQ(head[2] | head[3] << 8, 43);
    int status = 0;
    quib::test::Opened img(quib_openRAMImage(nullptr, path.c_str(), nullptr, nullptr, &status));
    ASSERT_TRUE(img) << quib_statusMessage(status);
    EXPECT_EQ(img->def.rows, 70000);
    EXPECT_EQ(img->def.columns, 70000);
    auto *reader = dynamic_cast<tiff::Reader *>(img->state->reader.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->file().bigTiff);
    // The last row lies beyond 4 GiB.
    std::uint8_t v = 77;
    quib_putByteSpan(img.get(), 69999, 69998, 1, 0, &v);
    EXPECT_EQ(quib_flushRAMImage(img.get()), 1);
    img.close();
    quib::test::Opened back(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.at(69999, 69998, 0), 77.0f);
    EXPECT_EQ(back.at(69999, 69999, 0), 0.0f);
    back.close();

    int code = 0;
    std::string info = quib::test::runText("tiffinfo " + path + " 2>&1", code);
    if (code != 127) {
        EXPECT_EQ(code, 0) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    }
    std::string value = quib::test::runText(
        "/usr/bin/python3 -c \"from osgeo import gdal; print(int(gdal.Open('" + path +
            "').GetRasterBand(1).ReadAsArray(69998, 69999, 1, 1)[0][0]))\" 2>/dev/null",
        code);
    if (code == 0) {
        EXPECT_EQ(value, "77\n");
    }
}

}  // namespace
