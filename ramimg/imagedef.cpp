// The image description: keyword tables, defaults and size rules.
#include "ramimg/imagedef.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

namespace quib::ramimg {

namespace {

// Position i holds the name of pixel code i, because nameOf and lookup index the table directly.
// Entry 0, UNKNOWN, can be named but not looked up.
const char *const kPixelNames[] = {"UNKNOWN", "1BIT",  "4BITS", "BYTE",  "SHORT",
                                   "LONG",    "FLOAT", "USHORT", "ULONG", "SBYTE"};
// Indexed by imgid code like kPixelNames. imgidFromName searches from 0, so "UNKNOWN" gives 0,
// while imgidNames starts at 1 and leaves it out.
const char *const kImgidNames[] = {
    "UNKNOWN", "BSQ",    "BIL",     "BIP",     "E73",   "E74",   "ELAS",  "DIB",  "XBMP",   "TIFF",   "GIF87a",
    "GIF89a",  "PPM",    "JPEG",    "E74BSQ",  "GEOTIFF", "FFT", "DICOM", "BSQD", "BILD",   "BIPD",   "MBSQ",
    "MBIL",    "MBIP",   "MRGB32",  "MRGB24",  "MRGB565", "MRGB555", "MRGB8", "MRGB4", "MRGB1"};
// GENERAL sits at index 0, so imgtypeNames, which copies from 1, omits it.
const char *const kImgtypeNames[] = {"GENERAL", "REFLECTION", "TRANSMISSION", "ELEVATION",
                                     "SLOPE",   "PCT",        "CLASSIFICATION"};
// Projection keywords: mapid 64 onward.
const char *const kProjectionNames[] = {
    "AEA",    "AEQD",    "AIRY",    "AITOFF",  "ALSK",    "APIAN",  "AUGUST",  "BACON",  "BIPC",   "BOGGS",
    "BONNE",  "CASS",    "CC",      "CEA",     "CHAMB",   "COLLG",  "CRAST",   "DENOY",  "ECK1",   "ECK2",
    "ECK3",   "ECK4",    "ECK5",    "ECK6",    "EQC",     "EQDC",   "EULER",   "FAHEY",  "FOUC",   "FOUC_S",
    "GALL",   "GINS8",   "GN_SINU", "GNOM",    "GOODE",   "GS48",   "GS50",    "HAMMER", "HATANO", "IMW_P",
    "KAV5",   "KAV7",    "LABRD",   "LAEA",    "LAGRNG",  "LARR",   "LASK",    "LATLONG", "LONGLAT", "LCC",
    "LEAC",   "LEE_OS",  "LOXIM",   "LSAT",    "MBT_S",   "MBT_FPS", "MBTFPP", "MBTFPQ", "MBTFPS", "MERC",
    "MIL_OS", "MILL",    "MPOLY",   "MOLL",    "MURD1",   "MURD2",  "MURD3",   "NELL",   "NELL_H", "NICOL",
    "NSPER",  "NZMG",    "OB_TRAN", "OCEA",    "OEA",     "OMERC",  "ORTEL",   "ORTHO",  "PCONIC", "POLY",
    "PUTP1",  "PUTP2",   "PUTP3",   "PUTP3P",  "PUTP4P",  "PUTP5",  "PUTP5P",  "PUTP6",  "PUTP6P", "QUA_AUT",
    "ROBIN",  "RPOLY",   "SINU",    "SOMERC",  "STERE",   "TCC",    "TCEA",    "TISSOT", "TMERC",  "TPEQD",
    "TPERS",  "UPS",     "URM5",    "URMFPS",  "VANDG",   "VANDG2", "VANDG3",  "VANDG4", "VITK1",  "WAG1",
    "WAG2",   "WAG3",    "WAG4",    "WAG5",    "WAG6",    "WAG7",   "WEREN",   "WINK1",  "WINK2",  "WINTRI"};

// Codes below this are taken by GRID, UTM, the UTM zones 3..62 and POLAR at 63.
constexpr int kFirstProjection = 64;
// One past the last projection code; it bounds both mapidName and the list built by mapidNames.
constexpr int kMapidCount = kFirstProjection + int(sizeof kProjectionNames / sizeof kProjectionNames[0]);  // 184
// PCS codes run from here to kLastPcs, both ends included.
constexpr int kFirstPcs = 20000;
constexpr int kLastPcs = 65535;

// Linear scan with exact string equality. first lets a table skip its leading entries; the result
// is the table index, not an offset from first.
template <std::size_t N>
std::optional<int> lookup(const char *const (&names)[N], std::string_view word, int first)
{
    for (std::size_t i = std::size_t(first); i < N; i++)
        if (word == names[i])
            return int(i);
    return std::nullopt;
}

template <std::size_t N>
std::string nameOf(const char *const (&names)[N], int id)
{
    // A negative or too-large id yields "UNKNOWN", so a bad code prints like entry 0 of the tables
    // that begin with it.
    return id >= 0 && std::size_t(id) < N ? names[id] : "UNKNOWN";
}

template <std::size_t N>
std::vector<std::string> namesFrom(const char *const (&names)[N], std::size_t first)
{
    // Copies entries first..N-1; first must not exceed N.
    return std::vector<std::string>(names + first, names + N);
}

}  // namespace

std::optional<int> pixelFromName(std::string_view word)
{
    // Searching from 1 makes "UNKNOWN" give nullopt instead of code 0.
    return lookup(kPixelNames, word, 1);
}

std::optional<int> imgidFromName(std::string_view word)
{
    return lookup(kImgidNames, word, 0);
}

std::optional<int> imgtypeFromName(std::string_view word)
{
    return lookup(kImgtypeNames, word, 0);
}

// Tried in order: the three fixed words, then a UTM prefix, then a PCS prefix, then the projection
// table.
std::optional<int> mapidFromName(std::string_view word)
{
    if (word == "GRID")
        return MAPID_GRID;
    if (word == "UTM")
        return MAPID_UTM;
    if (word == "POLAR")
        return 63;
    // "UTM17" gives digits "17" and code 19, the inverse of mapidName. A leading zero ("UTM07"), a
    // sign or space that strtol would skip, trailing text, and zones outside 1..60 are refused.
    // Such words fall through to the projection table, which holds no UTM names.
    if (word.size() > 3 && word.substr(0, 3) == "UTM") {
        std::string digits(word.substr(3));
        char *end = nullptr;
        long zone = std::strtol(digits.c_str(), &end, 10);
        if (*end == '\0' && digits[0] != '0' && zone >= 1 && zone <= 60 && std::isdigit(static_cast<unsigned char>(digits[0])))
            return int(zone + 2);
    }
    // Unlike a bad UTM word, a bad PCS word returns nullopt at once without trying the projection
    // table.
    if (word.size() > 3 && word.substr(0, 3) == "PCS") {
        std::string digits(word.substr(3));
        char *end = nullptr;
        long code = std::strtol(digits.c_str(), &end, 10);
        if (*end == '\0' && std::isdigit(static_cast<unsigned char>(digits[0])) && code >= kFirstPcs &&
            code <= kLastPcs)
            return int(code);
        return std::nullopt;
    }
    if (auto p = lookup(kProjectionNames, word, 0))
        return *p + kFirstProjection;
    return std::nullopt;
}

std::string pixelName(int pixel)
{
    return nameOf(kPixelNames, pixel);
}

std::string imgidName(int imgid)
{
    return nameOf(kImgidNames, imgid);
}

std::string imgtypeName(int imgtype)
{
    // Codes of an older numbering.
    switch (imgtype) {
    // 100, 101 and 102 are not indices of kImgtypeNames, so they are caught before nameOf would
    // return "UNKNOWN".
    case 100: return "ELEVATION";
    case 101: return "GENERAL";
    case 102: return "SLOPE";
    default: return nameOf(kImgtypeNames, imgtype);
    }
}

std::string mapidName(int mapid)
{
    if (mapid == MAPID_GRID)
        return "GRID";
    if (mapid == MAPID_UTM)
        return "UTM";
    // Zone = code - 2, so 19 prints as "UTM17", which mapidFromName reads back as 19.
    if (mapid >= 3 && mapid <= 62)
        return "UTM" + std::to_string(mapid - 2);
    if (mapid == 63)
        return "POLAR";
    if (mapid >= kFirstProjection && mapid < kMapidCount)
        return kProjectionNames[mapid - kFirstProjection];
    if (mapid >= kFirstPcs && mapid <= kLastPcs)
        return "PCS" + std::to_string(mapid);
    return "UNKNOWN";
}

std::vector<std::string> pixelNames()
{
    return namesFrom(kPixelNames, 1);
}

std::vector<std::string> imgidNames()
{
    return namesFrom(kImgidNames, 1);
}

std::vector<std::string> imgtypeNames()
{
    return namesFrom(kImgtypeNames, 1);
}

std::vector<std::string> mapidNames()
{
    std::vector<std::string> out;
    // Every id from MAPID_GRID up to 183 goes through mapidName, so an id without a name there
    // appears as "UNKNOWN". PCS codes are never listed.
    for (int id = MAPID_GRID; id < kMapidCount; id++)
        out.push_back(mapidName(id));
    return out;
}

IMAGEDEF defaultImageDef()
{
    IMAGEDEF d;
    // Zeroing first leaves every field not set below at 0, including x0, y0 and nindices.
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.file, "rimage.lan");
    d.pixel = PIXEL_BYTE;
    d.imgid = IMG_E74;
    d.mapid = MAPID_GRID;
    d.imgtype = IMGTYPE_GENERAL;
    d.offset = 128;
    d.block = 512;
    d.rows = 512;
    d.columns = 512;
    d.bits = 8;
    d.nbands = 1;
    d.msbf = quib_msbFirst();
    d.background = -1;
    d.dx = d.dy = 1.0;
    d.zscale = 1.0;
    d.dataFd = -1;
    return d;
}

int bitsOfPixel(int pixel)
{
    switch (pixel) {
    case PIXEL_1BIT: return 1;
    case PIXEL_4BITS: return 4;
    case PIXEL_SHORT:
    case PIXEL_USHORT: return 16;
    case PIXEL_LONG:
    case PIXEL_ULONG:
    case PIXEL_FLOAT: return 32;
    default: return 8;
    }
}

std::int64_t lineBytesOf(int pixel, int columns)
{
    // Widening before multiplying keeps 2 * c and 4 * c from overflowing int for large column
    // counts.
    std::int64_t c = columns;
    switch (pixel) {
    // Rounded up: 10 columns take 2 bytes.
    case PIXEL_1BIT: return (c + 7) / 8;
    // This equals columns / 2 rounded up: 3 columns give 16 / 8 = 2 bytes, and 5 columns give 3.
    case PIXEL_4BITS: return (4 * c + 4) / 8;
    case PIXEL_SHORT:
    case PIXEL_USHORT: return 2 * c;
    case PIXEL_LONG:
    case PIXEL_ULONG:
    case PIXEL_FLOAT: return 4 * c;
    // BYTE, SBYTE and any unlisted code take one byte per sample.
    default: return c;
    }
}

std::int64_t packedLineBytes(int columns, int bits)
{
    // Bits rounded up to whole bytes: 10 columns of 12 bits give 119 / 8 + 1 = 15. When columns *
    // bits is 0, the result is 1, because -1 / 8 truncates to 0.
    return (std::int64_t(columns) * bits - 1) / 8 + 1;
}

bool isBandSequential(int imgid)
{
    return imgid == IMG_BSQ || imgid == IMG_E74BSQ || imgid == IMG_BSQD || imgid == IMG_MBSQ;
}

bool isPixelInterleaved(int imgid)
{
    return imgid == IMG_BIP || imgid == IMG_PPM || imgid == IMG_FFT || imgid == IMG_BIPD || imgid == IMG_DIB ||
           imgid == IMG_MBIP;
}

std::string checkGeometry(const IMAGEDEF &d)
{
    // Lines, cache slots and file positions are computed in 64 bits, but
    // counts handed around as int must stay below 2^31.
    constexpr std::int64_t kIntMax = 0x7fffffff;
    // Rejects UNKNOWN and any code outside the table range.
    if (d.pixel < PIXEL_1BIT || d.pixel > PIXEL_SBYTE)
        return "invalid sample type";
    if (d.rows < 1 || d.columns < 1 || d.nbands < 1)
        return "invalid size";
    if (d.nbands > 65535)
        return "too many bands";
    if (d.nindices < 0 || d.nindices > 256)
        return "invalid palette size";
    std::int64_t line = lineBytesOf(d.pixel, d.columns);
    // Guards both a record holding every band of a line and the count of band-lines. For example,
    // 1,000,000 FLOAT columns in 600 bands need 2.4e9 bytes per record, which fails.
    if (line * d.nbands > kIntMax || std::int64_t(d.rows) * d.nbands > kIntMax)
        return "image too large";
    if (d.offset < 0 || d.block < 0)
        return "invalid offset or block";
    return {};
}

std::string georefLine(const IMAGEDEF &d)
{
    char buf[512];
    // %.32g prints more digits than a double holds, so parseGeorefLine reads the same values back.
    // An unnamed mapid is written as UNKNOWN.
    std::snprintf(buf, sizeof buf, "quib proj:%s x0:%.32g y0:%.32g dx:%.32g dy:%.32g", mapidName(d.mapid).c_str(),
                  d.x0, d.y0, d.dx, d.dy);
    return buf;
}

bool parseGeorefLine(std::string_view text, IMAGEDEF &d)
{
    // Only the first 1024 characters are scanned, and any text after dy is ignored. %127s fits
    // proj with its terminator; a longer word makes the match fail.
    std::string line(text.substr(0, 1024));
    char proj[128];
    double x0, y0, dx, dy;
    if (std::sscanf(line.c_str(), "quib proj:%127s x0:%lg y0:%lg dx:%lg dy:%lg", proj, &x0, &y0, &dx, &dy) != 5)
        return false;
    // An unknown projection keyword still accepts the line, with mapid set to MAPID_UNKNOWN.
    d.mapid = mapidFromName(proj).value_or(MAPID_UNKNOWN);
    d.x0 = x0;
    d.y0 = y0;
    d.dx = dx;
    d.dy = dy;
    return true;
}

}  // namespace quib::ramimg
