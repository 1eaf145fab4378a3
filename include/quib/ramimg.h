/* RAM images: the package's handle on one raster, opened from a file (lines
 * go through a line cache) or held wholly in memory, and the registry that
 * keeps every RAM image of the process under a tag and a file name. */
#ifndef QUIB_RAMIMG_H
#define QUIB_RAMIMG_H

#include <stdint.h>
#include <tcl.h>
#include "quib/quib.h"

/* Sample types (pixel ids). */
enum {
    PIXEL_UNKNOWN = 0,
    PIXEL_1BIT = 1,
    PIXEL_4BITS = 2,
    PIXEL_BYTE = 3,
    PIXEL_SHORT = 4,
    PIXEL_LONG = 5,
    PIXEL_FLOAT = 6,
    PIXEL_USHORT = 7,
    PIXEL_ULONG = 8,
    PIXEL_SBYTE = 9
};

/* Storage layouts and file formats (imgids). 21 and above have no file;
 * 24 and above are display formats (packed pixels). */
enum {
    IMG_UNKNOWN = 0,
    IMG_BSQ = 1,
    IMG_BIL = 2,
    IMG_BIP = 3,
    IMG_E73 = 4,
    IMG_E74 = 5,
    IMG_ELAS = 6,
    IMG_DIB = 7,
    IMG_XBMP = 8,
    IMG_TIFF = 9,
    IMG_GIF87A = 10,
    IMG_GIF89A = 11,
    IMG_PPM = 12,
    IMG_JPEG = 13,
    IMG_E74BSQ = 14,
    IMG_GEOTIFF = 15,
    IMG_FFT = 16,
    IMG_DICOM = 17,
    IMG_BSQD = 18,
    IMG_BILD = 19,
    IMG_BIPD = 20,
    IMG_MBSQ = 21,
    IMG_MBIL = 22,
    IMG_MBIP = 23,
    IMG_MRGB32 = 24,
    IMG_MRGB24 = 25,
    IMG_MRGB565 = 26,
    IMG_MRGB555 = 27,
    IMG_MRGB8 = 28,
    IMG_MRGB4 = 29,
    IMG_MRGB1 = 30
};

/* Value kinds (imgtypes). */
enum {
    IMGTYPE_GENERAL = 0,
    IMGTYPE_REFLECTION = 1,
    IMGTYPE_TRANSMISSION = 2,
    IMGTYPE_ELEVATION = 3,
    IMGTYPE_SLOPE = 4,
    IMGTYPE_PCT = 5,
    IMGTYPE_CLASSIFICATION = 6
};

#define MAPID_UNKNOWN 0
#define MAPID_GRID 1
#define MAPID_UTM 2

/* Status codes of the open and create operations. */
enum {
    RAMIMG_OK = 0,
    RAMIMG_NOMEM = 1,
    RAMIMG_UNKNOWN_TYPE = 2,
    RAMIMG_OPEN_ERROR = 3,
    RAMIMG_SYSTEM = 4,
    RAMIMG_EXISTS = 5,
    RAMIMG_CREATE_ERROR = 6,
    RAMIMG_CANNOT_HANDLE = 8
};

#define RAMIMG_NAME_SIZE 256

/* The description of an image, shared by the image record, the rimage
 * defaults and the native file header. */
typedef struct IMAGEDEF {
    char file[RAMIMG_NAME_SIZE];
    char imgdes[RAMIMG_NAME_SIZE];
    int pixel;
    int imgid;
    int mapid;
    int imgtype;
    int offset;       /* start of the pixel data in the file */
    int block;        /* bytes from one stored record to the next */
    int top, left;
    int rows, columns;
    int bits;
    int nbands;
    int msbf;         /* multi-byte samples stored most significant byte first */
    int nindices;     /* palette entries in use */
    int background;   /* index that fills new lines; -1 fills with 0 */
    unsigned char palette[256][3];
    double x0, y0, dx, dy;
    double z0, zscale, zmin, zmax;
    int dataFd;       /* the data file when a header names a second file; -1 none */
    int frames;
    int reserved;
} IMAGEDEF;

typedef void (RamImgUpdateProc)(ClientData clientData);
typedef void (RamImgRectProc)(ClientData clientData, int x, int y, int width, int height);

typedef struct RamImgClient {
    RamImgUpdateProc *update;   /* whole image, flags bit 0 */
    RamImgUpdateProc *update2;  /* flags bit 1 */
    RamImgRectProc *rect;
    int id;
    ClientData clientData;
    struct RamImgClient *next;
} RamImgClient;

#define RAMIMG_ATTR_SYSTEM 1

struct RamImgState;

typedef struct RAMIMG {
    char tag[RAMIMG_NAME_SIZE];
    IMAGEDEF def;
    int fd;               /* -1 for memory images */
    int lineBytes;        /* bytes of one band-line in the cache */
    int users;            /* anonymous users */
    int resident;         /* keeps the image alive without users */
    int cachedLines;      /* lines per band held by the cache */
    int slots;            /* nbands x cachedLines */
    int attributes;
    int decoded;          /* 0 for formats decoded as a whole */
    int currentFrame;
    int64_t dataOffset;
    float frameTime;
    RamImgClient *clients;
    struct RAMIMG *next;
    struct RamImgState *state;  /* cache, slot table, statistics, format reader */
} RAMIMG;

/* Probes of further formats, tried before (list 0) or after (list 1) the
 * package's own: > 0 recognised (def filled), 0 not this format, < 0 error. */
typedef int (QuibProbeProc)(int fd, const char *fileName, IMAGEDEF *def, void **formatTables);
QUIB_EXTERN void quib_addFormatProbe(int list, QuibProbeProc *probe) QUIB_NOEXCEPT;

QUIB_EXTERN RAMIMG *quib_openRAMImage(const char *tag, const char *fileName, const IMAGEDEF *def,
                                      RamImgClient *client, int *status) QUIB_NOEXCEPT;
QUIB_EXTERN RAMIMG *quib_openRAMImageNew(const IMAGEDEF *def, RamImgClient *client, int overwrite,
                                         int *status) QUIB_NOEXCEPT;
QUIB_EXTERN RAMIMG *quib_getRAMImageByTag(const char *tag) QUIB_NOEXCEPT;
QUIB_EXTERN RAMIMG *quib_getRAMImageByName(const char *fileName) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_closeRAMImage(RAMIMG *img, RamImgClient *client) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_attrRAMImage(RAMIMG *img, int attributes) QUIB_NOEXCEPT;
QUIB_EXTERN int quib_msbFirst(void) QUIB_NOEXCEPT;
QUIB_EXTERN const char *quib_statusMessage(int status) QUIB_NOEXCEPT;

/* The cached band-line (lineBytes long, host byte order); read = 0 assigns
 * the slot without reading, for a caller that overwrites the whole line.
 * Null for a line or band outside the image. */
QUIB_EXTERN unsigned char *quib_getRAMImageLine(RAMIMG *img, int line, int band, int read) QUIB_NOEXCEPT;
/* Marks a band-line of the cache as changed. */
QUIB_EXTERN void quib_setRAMImageLineDirty(RAMIMG *img, int line, int band) QUIB_NOEXCEPT;
/* Writes every changed band-line to the file. */
QUIB_EXTERN int quib_flushRAMImage(RAMIMG *img) QUIB_NOEXCEPT;

QUIB_EXTERN void quib_updateClient(RAMIMG *img, int exceptId, int flags) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_updateClientRect(RAMIMG *img, int exceptId, int x, int y, int width,
                                       int height) QUIB_NOEXCEPT;

/* Converters from a caller's samples into a band-line (plain conversion,
 * no clamping); they mark the line changed and tell the clients. The BIP
 * forms take samples interleaved by band for every band of the image; the
 * write forms also put the changed lines into the file at once. */
QUIB_EXTERN void quib_putUSHORTBILData(RAMIMG *img, int line, int x, int count, int band,
                                       const unsigned short *values) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_putByteBILData(RAMIMG *img, int line, int x, int count, int band,
                                     const unsigned char *values) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_putFloatBILData(RAMIMG *img, int line, int x, int count, int band,
                                      const float *values) QUIB_NOEXCEPT;
QUIB_EXTERN void putByteBIPData(RAMIMG *img, int line, int x, int count, const unsigned char *values) QUIB_NOEXCEPT;
QUIB_EXTERN void putFloatBIPData(RAMIMG *img, int line, int x, int count, const float *values) QUIB_NOEXCEPT;
QUIB_EXTERN void writeByteBIPData(RAMIMG *img, int line, int x, int count, const unsigned char *values) QUIB_NOEXCEPT;
QUIB_EXTERN void writeFloatBIPData(RAMIMG *img, int line, int x, int count, const float *values) QUIB_NOEXCEPT;

/* Span operations of the analysis programs. Reads give 0 for rows outside
 * the image and columns left of it and leave columns beyond the right edge
 * untouched; the palette forms read a palette image through its colour
 * table (band -1: the index, 0..2: red, green, blue). Stores clamp and round
 * single-precision values to the sample type, mark the line changed and
 * tell no client. */
QUIB_EXTERN void quib_getFloatSpan(RAMIMG *img, int line, int x, int count, int band, float *out) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_getFloatSpanPal(RAMIMG *img, int line, int x, int count, int band, float *out) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_getByteSpan(RAMIMG *img, int line, int x, int count, int band, unsigned char *out) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_getByteSpanPal(RAMIMG *img, int line, int x, int count, int band,
                                     unsigned char *out) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_putFloatSpan(RAMIMG *img, int line, int x, int count, int band,
                                   const float *values) QUIB_NOEXCEPT;
QUIB_EXTERN void quib_putByteSpan(RAMIMG *img, int line, int x, int count, int band,
                                  const unsigned char *values) QUIB_NOEXCEPT;

#endif
