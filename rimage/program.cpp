// The analysis program convention: option parsing, image handles, meter
// stepping and the table of program subcommands.
#include "rimage/program.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/gcpedit.h"
#include "analysis/georef.h"
#include "analysis/messages.h"
#include "analysis/programs.h"
#include "console/console.h"
#include "frame/text.h"
#include "quib/console.h"
#include "ramimg/fileio.h"
#include "ramimg/image.h"
#include "ramimg/imagedef.h"
#include "rimage/messages.h"

namespace quib::program {

// Provides the shared parts of the rimage subcommands. Options reads "-name value" word pairs into
// a fixed list of names. ImageHandle and OutputImage close images at scope exit, and OutputImage
// also deletes a new file output that was never kept. MeterSteps advances the progress meter line
// by line, and outputDescription and pairedOutput describe new outputs. kPrograms maps each
// subcommand to its usage text and body; findProgram looks one up, and run prints the usage for an
// empty word list (geocalc excepted), fails for a missing body, or calls the body.
Options::Options(std::initializer_list<const char *> names)
{
    for (const char *n : names)
        entries_.push_back({n});
}

int Options::parse(int argc, const char *const *argv)
{
    // Clearing the values first means a second parse never keeps values from an earlier one.
    for (Entry &e : entries_)
        e.value = nullptr;
    int unknown = 0;
    // Words are taken two at a time. A final word without a value counts as one unknown parameter
    // and ends the scan.
    for (int i = 0; i < argc; i += 2) {
        if (i + 1 >= argc) {
            unknown++;
            break;
        }
        bool filled = false;
        // Only an entry that is still empty can take a value. With names {"-b", "-b"}, the words
        // "-b 1 -b 2 -b 3" fill 1 and 2, and the third pair counts as unknown.
        for (Entry &e : entries_)
            if (!e.value && std::strcmp(e.name, argv[i]) == 0) {
                e.value = argv[i + 1];
                filled = true;
                break;
            }
        if (!filled)
            unknown++;
    }
    return unknown;
}

const char *Options::get(std::string_view name, int occurrence) const
{
    // occurrence counts down over the entries of that name only, so occurrence 1 is the second
    // entry so named.
    for (const Entry &e : entries_)
        if (name == e.name && occurrence-- == 0)
            return e.value;
    return nullptr;
}

int Options::integer(std::string_view name, int fallback) const
{
    const char *v = get(name);
    if (!v)
        return fallback;
    // atoi's reading of the word, with values beyond int held at its ends
    // instead of wrapping.
    long long n = std::strtoll(v, nullptr, 10);
    return int(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

double Options::real(std::string_view name, double fallback) const
{
    const char *v = get(name);
    // atof reports no error, so text that is not a number reads as 0 instead of the fallback.
    return v ? std::atof(v) : fallback;
}

std::vector<std::string> Options::list(std::string_view name) const
{
    std::vector<std::string> out;
    const char *v = get(name);
    if (!v)
        return out;
    std::string_view s(v);
    while (true) {
        // Empty pieces are kept: "1,,2" gives "1", "", "2", a trailing comma adds a final empty
        // string, and an empty value gives one empty string.
        auto comma = s.find(',');
        out.emplace_back(s.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    return out;
}

bool requireOptions(const Options &opt, std::initializer_list<std::pair<const char *, const char *>> required)
{
    // Checking stops at the first missing option, so only its message is printed.
    for (const auto &[name, message] : required)
        if (!opt.has(name)) {
            console::err(message);
            return false;
        }
    return true;
}

Outcome unknownParameters(int count)
{
    console::err(format(msg::kUnknownParams, count));
    return Failed;
}

void ImageHandle::reset()
{
    // Nulling the pointer after closing means the destructor, after an explicit reset, closes
    // nothing a second time.
    if (img_)
        quib_closeRAMImage(img_, nullptr);
    img_ = nullptr;
}

RAMIMG *openImageWord(const char *word, int *status)
{
    // A null or empty word sets RAMIMG_OPEN_ERROR without calling the image library.
    if (!word || !*word) {
        if (status)
            *status = RAMIMG_OPEN_ERROR;
        return nullptr;
    }
    // A registered tag goes in the first argument, and any other word is passed as a file name in
    // the second.
    if (quib_getRAMImageByTag(word))
        return quib_openRAMImage(word, nullptr, nullptr, nullptr, status);
    return quib_openRAMImage(nullptr, word, nullptr, nullptr, status);
}

ImageHandle openImage(const char *word, int *status)
{
    return ImageHandle(openImageWord(word, status));
}

OutputImage::~OutputImage()
{
    RAMIMG *img = handle_.get();
    // Only images made by create and not released with keep are undone. Opened images just close
    // with the handle.
    if (!created_ || !img)
        return;
    // Memory layouts end here, with resident cleared before the close. Only file layouts reach the
    // removal below.
    if (ramimg::isMemoryImgid(img->def.imgid)) {
        img->resident = 0;
        handle_.reset();
        return;
    }
    // The path is copied first because def belongs to the image, which is gone after reset.
    const std::string path = img->def.file;
    ramimg::dropCache(img);  // nothing of it is worth writing
    handle_.reset();
    // The file is deleted only when no registered image still goes by that name.
    if (!quib_getRAMImageByName(path.c_str()))
        std::remove(path.c_str());
}

bool OutputImage::exists(const char *word)
{
    // The tag, the registered name and then the file on disk are checked, so a null or empty word
    // is false.
    return word && *word &&
           (quib_getRAMImageByTag(word) || quib_getRAMImageByName(word) || ramimg::fileExists(word));
}

bool OutputImage::open(const char *word, int *status)
{
    handle_ = openImage(word, status);
    // created_ is cleared so that the destructor never deletes an image the program merely opened.
    created_ = false;
    return bool(handle_);
}

bool OutputImage::create(const IMAGEDEF &def, int *status)
{
    int st = RAMIMG_OK;
    // The status is written whenever a pointer is given, and it is RAMIMG_OK on success.
    handle_ = ImageHandle(quib_openRAMImageNew(&def, nullptr, 0, &st));
    if (status)
        *status = st;
    created_ = bool(handle_);
    return created_;
}

bool OutputImage::openOrCreate(const char *word, const IMAGEDEF &def)
{
    // The open and create statuses are not reported; only the boolean shows the result.
    return exists(word) ? open(word) : create(def);
}

bool pairedOutput(OutputImage &out, const char *word, IMAGEDEF like, const char *selection, int inBands,
                  std::vector<BandPair> &pairs, const char *openMessage, const char *createMessage)
{
    // For an existing output the band pairs are checked against its own band count, and no new
    // image is made.
    if (OutputImage::exists(word)) {
        if (!out.open(word)) {
            console::err(format(openMessage, word));
            return false;
        }
        return readBandSelection(selection, inBands, out->def.nbands, pairs);
    }
    // For a new output the pairs are only limited by kMaxBandPairs, because the band count follows
    // from them.
    if (!readBandSelection(selection, inBands, kMaxBandPairs, pairs))
        return false;
    like.nbands = inBands;
    // With a selection, the band count is the highest output index plus one: pairs 0:2 and 1:0
    // give 3 bands. Without one, the output gets inBands.
    if (selection && *selection) {
        like.nbands = 1;
        for (const BandPair &p : pairs)
            like.nbands = std::max(like.nbands, p.out + 1);
    }
    // The word is copied into the fixed file field and cut short if it does not fit.
    std::snprintf(like.file, sizeof like.file, "%s", word);
    if (!out.create(like)) {
        console::err(format(createMessage, word));
        return false;
    }
    return true;
}

int newOutputLayout(int imgid)
{
    // Layouts listed here are kept as they are. Any other layout becomes MBSQ when it is a memory
    // layout and BSQ otherwise.
    switch (imgid) {
    case IMG_MBSQ:
    case IMG_MBIL:
    case IMG_MBIP:
    case IMG_BSQ:
    case IMG_BIL:
    case IMG_BIP:
    case IMG_BSQD:
    case IMG_BILD:
    case IMG_BIPD:
    case IMG_E73:
    case IMG_E74:
    case IMG_E74BSQ:
    case IMG_TIFF:
    case IMG_GEOTIFF: return imgid;
    default: return ramimg::isMemoryImgid(imgid) ? IMG_MBSQ : IMG_BSQ;
    }
}

// next_ starts at one step, so the first update comes after one step's fraction. A step of 0 or
// less turns off all metering.
MeterSteps::MeterSteps(std::string label) : label_(std::move(label)), step_(meterInc()), next_(step_) {}

MeterSteps::~MeterSteps()
{
    // The reset is skipped when the meter was never used.
    if (step_ > 0)
        meterReset();
}

bool MeterSteps::line(std::int64_t index, std::int64_t lines)
{
    if (step_ <= 0 || lines <= 0)
        return false;
    // index is zero-based, so the fraction counts the line just finished.
    double fraction = double(index + 1) / lines;
    bool moved = false;
    // One line may cross several thresholds: with a step of 0.1 and 4 lines, index 0 gives 0.25
    // and sets 0.1 and 0.2. The value 1.0 itself is left to done.
    while (fraction >= next_ && next_ < 1.0) {
        meterSet(label_.c_str(), next_);
        next_ += step_;
        moved = true;
    }
    return moved;
}

void MeterSteps::done()
{
    if (step_ > 0)
        meterSet(label_.c_str(), 1.0);
}

void reportAllocation(const char *message)
{
    console::err(message);
}

bool aborted(const std::string &name)
{
    // Only a poll result of 3 counts as a request to stop; any other result lets the run continue.
    if (conPoll() != 3)
        return false;
    console::err(format(msg::kCanceled, name.c_str()));
    return true;
}

IMAGEDEF outputDescription(const IMAGEDEF &in, const char *file, int imgid, int pixel, int rows, int columns,
                           int nbands)
{
    // Starting from a copy of in keeps every field that is not overwritten below.
    IMAGEDEF d = in;
    std::snprintf(d.file, sizeof d.file, "%s", file ? file : "");
    d.imgid = imgid;
    d.pixel = pixel;
    // Zero or negative sizes and band counts keep in's values.
    if (rows > 0)
        d.rows = rows;
    if (columns > 0)
        d.columns = columns;
    if (nbands > 0)
        d.nbands = nbands;
    // These storage fields are reset rather than copied from in, and bits follows the new sample
    // type.
    d.offset = 0;
    d.block = 0;
    d.bits = ramimg::bitsOfPixel(pixel);
    d.dataFd = -1;
    d.frames = 0;
    // The index count is cleared only when the type changes to one wider than a byte; a byte,
    // 4-bit or 1-bit output keeps it.
    if (pixel != in.pixel && d.nindices > 0 && pixel != PIXEL_BYTE && pixel != PIXEL_4BITS && pixel != PIXEL_1BIT)
        d.nindices = 0;  // wide samples are values, not colour indices
    return d;
}

// runData is the body of the "data" entry below. The using lines let the analysis bodies appear in
// the table without their namespace.
Outcome runData(const std::string &name, int argc, const char *const *argv);
using analysis::runGconv;
using analysis::runGdem;
using analysis::runGslope;
using analysis::runSmetric;

namespace {

// The program subcommands of rimage. A program without a function is not
// part of this build: it prints its usage and otherwise fails.
const Program kPrograms[] = {
    {"calc", "-in IN -out OUT -f FNM -b BNDS -ob OBNDS -par PARS", false,
     "band functions DRATIO, RATIO, NRATIO, STRETCH, DEV, LINEAR, AVG, NORM; BNDS and PARS are comma lists", nullptr},
    {"classify", "-in IN -out OUT -stat STAT -ib IB -ob OB -o OP -norm NORM -tshd TSHD -ir IR -ic IC -or OR -oc OC -r R -c C -imgid IMGID",
     true, "classification of image pixels against a statistics file", analysis::runClassify},
    {"copy", "-in IN -out OUT -ic IC -ir IR -oc OC -or OR -r R -c C -b B -cmp CMP -u U -ind IND -imgid IMG -pixel PX -nbands NB -dx DX -dy DY -dump DUMP",
     true, "copy a window of rows, columns and bands into a new or existing image", nullptr},
    {"crop", "-in IN -out OUT -ic IC -ir IR -oc OC -or OR -r R -c C -b B -cmp CMP -u U -ind IND -imgid IMG -pixel PX -nbands NB -dx DX -dy DY -dump DUMP",
     true, "copy a window of rows, columns and bands into a new or existing image", nullptr},
    {"data", "-in imgID -data DATA -u UPDATE", true,
     "DATA: BSQH|BSQV|BILH|BILV|BIPH|BIPV b0 b1 x0 x1 y0 y1 values...; UPDATE non-zero tells the clients", runData},
    {"dist", "-in IN -out OUT -b BAND -c CLASS -blur BLUR", true,
     "distance image from the pixels of the given classes (comma list) in one band", analysis::runDist},
    {"egv", "-in IN -out OUT -stat STAT -id ID -negvs NEGVS -o OPT -iter ITER -err ERR", true,
     "eigen vectors of a statistics entry; OPT NORM or NONNORM, ITER default 512, ERR default 0.0000000001", analysis::runEgv},
    {"gconv", "-in IN -out OUT -ir IR -ic IC -r R -c C -or OR -oc OC -b B -kn KN -norm NORM -fb FB", false,
     "convolution with a kernel", runGconv},
    {"gdem", "-dem DEM -shade SHADE -dx DX -dy DY -zs ZS -u U -s S -avg AVG -op OP -az AZ -va VA -vaz VAZ -vva VVA -h H -xc XC -yc YC -p P -off OFF -g GAIN -img IMG -calib CALIB -cb CB -fb FB -m M",
     true, "shading of a DEM", runGdem},
    {"geocalc", "", true, "the console editor of ground control points", analysis::runGeocalc},
    {"georef", "-in IN -out OUT -p PAR -sc SC -sr SR -r R -c C -b B -ov OV -o O -rs RSP", true,
     "rectification with a geo-reference parameter file; B is \"i1[[:o1],i2[:o2],...]\"", analysis::runGeoref},
    {"gfftrans", "-in IN -out OUT -op OP -b BAND -fp FP -fa FA", true, "", analysis::runGfftrans,
     analysis::msg::kFftUsageLines},
    {"gisoc", "-in IN -out OUT -b BND -nc NC -d D -cv CV -nr NR -sk SK -pt PT -f FTR -s SO -ini INI -ir IR -ic IC -r R -c C -ob OB -or OR -oc OC -v VB -imgid IMGID",
     true, "iterative self-organising clustering", analysis::runGisoc},
    {"gsfzoom", "-in IN -out OUT -pixel PIXEL -s SCALE -rs RSP -w WEIGHT", true,
     "magnification by 2, 4 or 8 with CC (default, WEIGHT 5), BI or AVG", nullptr},
    {"gslope", "-in IN -out OUT -scale SCALE", true,
     "where\n    IN     the input image file;\n    OUT    the output image file;\n    SCALE  the scale (100 or 256, defalt:100).",
     runGslope},
    {"gstat", "-in IN -out OUT -mask MASK -stat STAT -sr SR -sc SC -r R -c C -b B -dx DX -dy DY -maskid MASKID", true,
     "statistics of a window written as a named entry of a statistics file", analysis::runGstat},
    {"gtop", "-in IN -out OUT -dem DEM -tx TX -ty TY -tz TZ -xc XC -yc YC -zc ZC -ro RO -zs ZS -nr NR -nc NC -b B -rs RS -hrs HRS -nbands NB -pixel PIXEL -ov OV -op OP -gp GP -off OFF",
     true, "ortho-rectification and perspective views over a DEM; OP ORTHOR, GTOP3D, GFP3D, GTOGR; GP default 0.9",
     nullptr},
    {"pcalc", "-in IN -out OUT -par PARIMG -op OP -norm NORM -layer LAYER", true, "", analysis::runPcalc,
     analysis::msg::kPcalcUsageLines},
    {"ptable", "-in IN -pt PT -sr SR -er ER -b BANDS", true, "", analysis::runPtable, analysis::msg::kPtableUsageLines},
    {"resample", "-in IN -out OUT -b B -rsp RSP", true, "band selection \"i1[[:o1];i2[:o2];...]\" with NN, BI or AVG",
     nullptr},
    {"rform", "-in IN -imgid IMGID -u UPDATE -x0 X0 -y0 Y0 -dx DX -dy DY -left LEFT -top TOP", true,
     "change an image's layout id and georeference in place; UPDATE default 1", nullptr},
    {"rotate", "-in IN -out OUT -dir DIR", true, "rotation of an image by direction", nullptr},
    {"section", "-in IN -out OUT -b B -op OP -sect SECT -row ROW|-col COL|-pix PIX -rs RSP", true, "",
     analysis::runSection, analysis::msg::kSectionUsageLines},
    {"smetric", "-in IN -out OUT -o OPT -sr SR -nr NR -sc SC -nc NC -l LOW -h HIGH -m MD -dark DARK -p PAR -b B -w WIN",
     true, "window metrics of an image", runSmetric},
    {"statinfo", "-in IN -stat STAT -inv INV -info INFO", true,
     "information of a feature file entry; INV Y or N; INFO MEAN, STD, COV, COR or ALL", analysis::runStatinfo},
    {"trans", "-in IN -out OUT -ic IC -ir IR -oc OC -or OR -r R -c C -b B -o O -cmp CMP -u U -ind IND -imgid IMG -pixel PX -nbands NB -ev EV -pc PC -dx DX -dy DY",
     true, "copy with a transformation by eigen vectors", analysis::runTrans},
};

}  // namespace

const Program *findProgram(std::string_view subcommand)
{
    // An exact linear match. "copy" and "crop" share text and options, and neither has a body.
    for (const Program &p : kPrograms)
        if (subcommand == p.subcommand)
            return &p;
    return nullptr;
}

void printUsage(const Program &program, const std::string &name)
{
    // A program with the prefix prints "Usage: NAME" followed by its options; one without it
    // starts with the name alone.
    std::string text = program.usagePrefix ? "Usage: " + name : name;
    // An empty option list, as for geocalc, adds no trailing space.
    if (*program.options)
        text += std::string(" ") + program.options;
    text += "\n";
    if (*program.explain)
        text += std::string("    ") + program.explain + "\n";
    // lines is printed as it is, after the explain line.
    if (program.lines)
        text += program.lines;
    console::out(text);
}

Outcome run(const Program &program, const std::string &name, int argc, const char *const *argv)
{
    // geocalc takes no options, so it runs even with no words. The usage check comes first, so a
    // program without a body still answers UsagePrinted when it gets no words.
    if (argc == 0 && std::strcmp(program.subcommand, "geocalc") != 0) {
        printUsage(program, name);
        return UsagePrinted;
    }
    // A program without a body fails with kProgramMissing once any words are given.
    if (!program.run) {
        console::err(format(msg::kProgramMissing, name.c_str()));
        return Failed;
    }
    return program.run(name, argc, argv);
}

}  // namespace quib::program
