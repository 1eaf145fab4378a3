// Messages of the analysis programs.
#pragma once

namespace quib::analysis::msg {

// Shared by the programs.
inline constexpr const char *kMalloc = "Error in malloc.\n";
inline constexpr const char *kGmemAlloc = "Error in gmemAlloc.\n";
inline constexpr const char *kOpenColon = "Error in open: %s\n";
inline constexpr const char *kOpenColonNoSpace = "Error in open:%s\n";
inline constexpr const char *kCreate = "Error in create %s.\n";

// gconv and its kernel text.
inline constexpr const char *kConvInputMissing = "missing input image file.\n";
inline constexpr const char *kConvOpenInput = "Error in open input image: %s\n";
inline constexpr const char *kConvOutputMissing = "missing output image file.\n";
inline constexpr const char *kConvOpenOutput = "Error in open output image: %s\n";
inline constexpr const char *kStartRow = "Start input row out of range.\n";
inline constexpr const char *kStartColumn = "Start input column out of range.\n";
inline constexpr const char *kStartOutRow = "Start output row out of range.\n";
inline constexpr const char *kStartOutColumn = "Start output column out of range.\n";
inline constexpr const char *kKernelMissing = "missing kernel.\n";
inline constexpr const char *kKernelFile = "Error in open kernel file: %s.\n";
inline constexpr const char *kNormFlag = "-norm flag must be yes or no.\n";
inline constexpr const char *kFeedbackFlag = "-fb flag must be yes or no.\n";
inline constexpr const char *kKernelType = "Unknown kernel type: %s";
inline constexpr const char *kKernelDimension = "Invalid kernel dimension (must be > 0) - nx:%d ny:%d\n";
inline constexpr const char *kKernelElements = "Not enough kernel elements: %d (expected: %d).\n";
inline constexpr const char *kKernelEnd = "Unexpected kernel end %s.\n";
inline constexpr const char *kKernelParse = "Error in parsing conv kernel.\n";
inline constexpr const char *kKernelOverflow = "Kernel size overflow: %dx%d.\n";
inline constexpr const char *kOverlap =
    "The output rows would overwrite input rows not read yet: with the same image, -or must not exceed -ir.\n";

// gdem.
inline constexpr const char *kDemMissing = "Missing DEM image!\n";
inline constexpr const char *kShadeMissing = "Missing output shade/calib image(s)!\n";
inline constexpr const char *kDemSameAsShade = "DEM image should not be the same as the shade or slope image.\n";
inline constexpr const char *kUnknownOperation = "Unknown operation.\n";
inline constexpr const char *kIndexCalibrated = "Index image can not be calibarated.\n";
inline constexpr const char *kCalibBand = "Invalid band of the image to be calibarated\n";
inline constexpr const char *kIndexUnsupported = "Index image is not supported.\n";
inline constexpr const char *kDemSize = "The DEM must have at least two columns.\n";
inline constexpr const char *kPixelSize = "Invalid pixel size: dx:%g dy:%g\n";
inline constexpr const char *kZScale = "Invalid z scale: %g\n";
inline constexpr const char *kShadeSize = "The shade image must have the DEM's rows and columns.\n";
inline constexpr const char *kCalibSize = "The image to be calibrated must have the DEM's rows and columns.\n";
inline constexpr const char *kCalibOperation = "Only shadings whose flat value is above 0 can calibrate an image.\n";
inline constexpr const char *kSpecularPower = "The power of the specular term must be 0 or more.\n";

// gslope.
inline constexpr const char *kScale = "Scale should be greater than 0.\n";
inline constexpr const char *kSlopeInputMissing = "Input image file missing!\n";
inline constexpr const char *kSlopeOutputMissing = "Output file missing!\n";
inline constexpr const char *kSameFile = "Input file must not be the same as the output.\n";
inline constexpr const char *kNotDem = "Must be normalized DEM image.\n";
inline constexpr const char *kSlopeDemSize = "The DEM must have at least two rows and two columns.\n";
inline constexpr const char *kSlopeSpacing = "Invalid DEM spacing: dx:%g dy:%g zscale:%g\n";

// smetric.
inline constexpr const char *kMetricInputMissing = "Input image missing!.\n";
inline constexpr const char *kUnknownOption = "Unknown option.\n";
inline constexpr const char *kUnknownModel = "Unknown model.\n";
inline constexpr const char *kParSyntax = "invalid syntax for par: must be p,r,a0,a1,c\n";
inline constexpr const char *kNegativeAmplitude = "invalid negative amplitude.\n";
inline constexpr const char *kNegativeGain = "invalid negative gain.\n";
inline constexpr const char *kRadius = "invalid radius.\n";
inline constexpr const char *kXStatsEmpty = "Failed to find pixel in xStats.\n";
inline constexpr const char *kXStatsWhere = "b: %d  j: %d\n";
inline constexpr const char *kYStatsEmpty = "Failed to find pixel in yStats.\n";
inline constexpr const char *kYStatsWhere = "b: %d  i: %d\n";
inline constexpr const char *kRadialCentre = "Invalid centre of the radial pattern.\n";
inline constexpr const char *kRStatsEmpty = "Failed to find pixel in rStats.\n";
inline constexpr const char *kBytePixels = "Images must be of byte pixels\n";
inline constexpr const char *kZeroMean = "The band mean is 0: the multiplicative model does not apply.\n";

// Shared by the image-preparation programs.
inline constexpr const char *kInvalidImageId = "Invalid image ID\n";
inline constexpr const char *kInvalidPixelId = "Invalid pixel ID\n";
inline constexpr const char *kInvalidBandSpecification = "Invalid band specification.\n";
inline constexpr const char *kUpdateFlag = "invalid update flag (must be 0,1,or 2).\n";

// calc.
inline constexpr const char *kCalcInputMissing = "Input image file missing!\n";
inline constexpr const char *kCalcOutputMissing = "Output file missing!\n";
inline constexpr const char *kModuleMissing = "Module Name missing!\n";
inline constexpr const char *kUndefinedModule = "Undefined module.\n";
inline constexpr const char *kCalcNoMemory = "Error of malloc in AllocateMem.\n";

// The four complaints of a band module: input band count, input band range,
// output bands, parameters.
struct ModuleMessages {
    const char *inputCount;
    const char *inputRange;
    const char *output;
    const char *parameters;
    const char *outputRange;  // null: the output message covers the range too
};
inline constexpr ModuleMessages kRatioMessages = {
    "ratio: Input bands must be two.\n", "ratio: Input band out of range.\n", "ratio: invalid output band.\n",
    "ratio: Invalid parameter(s).\n", nullptr};
inline constexpr ModuleMessages kNratioMessages = {
    "nratio: Input bands must be two.\n", "nratio: Input band out of range.\n", "nratio: invalid output band.\n",
    "nratio: Invalid parameter(s).\n", nullptr};
inline constexpr ModuleMessages kDratioMessages = {
    "dratio: Input bands must be four.\n", "dratio: Input band out of range.\n", "dratio: Output band must be 1.\n",
    "dratio: Invalid parameter(s).\n", nullptr};
inline constexpr ModuleMessages kStretchMessages = {
    "stretch: Too many input bands.\n", "stretch: Input band out of range.\n",
    "stretch: Inconsistant output and input bands.\n", "stretch: Invalide parameter(s).\n",
    "stretch: Output band is out of range.\n"};
inline constexpr ModuleMessages kDevMessages = {
    "DEV: Too many input bands.\n", "DEV: Input band out of range.\n", "DEV: Inconsistant output and input bands.\n",
    "DEV: Invalid parameter(s).\n", "DEV: Output band is out of range.\n"};
inline constexpr ModuleMessages kLinearMessages = {
    "linear: Too many input bands.\n", "linear: Input band out of range.\n", "linear: output band must be 1.\n",
    "linear: invalide parameter(s).\n", nullptr};
inline constexpr ModuleMessages kAvgMessages = {
    "avg: Too many input bands.\n", "avg: Input band out of range.\n", "avg: output band must be 1.\n",
    "avg: invalide parameter(s).\n", nullptr};
inline constexpr ModuleMessages kNormMessages = {
    "invalid input/output bands\n", "input band out of range\n", "invalid input/output bands\n",
    "invalid par specification\n", "output band out of range\n"};
inline constexpr const char *kNormDivisorRange = "par band out of range\n";

// copy and crop.
inline constexpr const char *kCopyUsageLines =
    "where IN    input image\n"
    "      OUT   output image\n"
    "      IC    input start column\n"
    "      IR    input start row\n"
    "      OC    output start column\n"
    "      OR    output start row\n"
    "      R     rows to copy\n"
    "      C     columns to copy\n"
    "      B     band selection: i1[[:o1];i2[:o2];...]\n"
    "      CMP   compression rate for JPEG image\n"
    "      IND   flag of copy color indice: Y or N (def.: N).\n"
    "      U     flag of update image file after copy: 0,1,or 2 (def: 1)).\n"
    "      IMG   output image type.\n"
    "      PX    output pixel ID.\n"
    "      NB    output bands.\n"
    "      DX    column interval.\n"
    "      DY    row interval.\n"
    "      DUMP  flag of dump (for a new BIP, BIL, BSQ output image, def:0).\n";
inline constexpr const char *kMissingInputFile = "Missing input file.\n";
inline constexpr const char *kMissingOutputFile = "Missing output file.\n";
inline constexpr const char *kBadInterval = "Invalid row or column interval (must be 1 or more).\n";
inline constexpr const char *kInputStart = "Start point is out of input region.";
inline constexpr const char *kOutputStart = "Start point is out of output region.";
inline constexpr const char *kBandParams = "Error in band params.\n";
inline constexpr const char *kInvalidIndice = "Invalid indice.\n";
inline constexpr const char *kOutputIndexBand = "Invalid band number of an output index image.\n";
inline constexpr const char *kBothIndexBands = "Invalid band number of an input/output index image.\n";
inline constexpr const char *kCopyNoMemory = "Error in memory allocation.\n";
inline constexpr const char *kCropName = "rimage crop";

// resample.
inline constexpr const char *kResampleUsageLines =
    "where IN    input image\n"
    "      OUT   output image\n"
    "      B     band selection: i1[[:o1];i2[:o2];...]\n"
    "      RSP   resampling method: NN, BI, AVG\n";
inline constexpr const char *kUnknownResample = "Unknown resample method.\n";
inline constexpr const char *kMapidMismatch = "Inconsistent mapID of input/output images";
inline constexpr const char *kIndexOutput = "Output image should not be of color index image";
inline constexpr const char *kNoGeoreference = "Pixel sizes (dx, dy) of input and output images must be above 0.\n";

// rform.
inline constexpr const char *kRformUsageLines =
    "where IN         input image\n"
    "      IMGID      new image ID\n"
    "      UPDATE     flag of updating client (def: 1)\n"
    "      X0         map x coordinate of the upperleft\n"
    "      Y0         map y coordinate of the upperleft\n"
    "      DX         pixel's width\n"
    "      DY         pixel's height\n"
    "      LEFT       file x coordinate of the upperleft\n"
    "      TOP        file y coordinate of the upperleft\n";
inline constexpr const char *kRformInputMissing = "Missing input image!\n";
inline constexpr const char *kInvalidImgid = "Invalid imgid!\n";
inline constexpr const char *kIncompatibleRedefine = "Error: possible incompatible redefine.\n";
inline constexpr const char *kHeadUpdateFailed = "Error in updating image head.\n";
inline constexpr const char *kHeadUpdateUnsupported = "Updating this image head is not supported.\n";

// rotate.
inline constexpr const char *kRotateUsageLines =
    "    where\n"
    "    IN      the input image ID;\n"
    "    OUT     the output image ID;\n"
    "    DIR     the direction of rotation:\n"
    "            LEFT:    rotation left;\n"
    "            RIGHT:   rotation right;\n"
    "            XFLIP:   x flipping;\n"
    "            YFLIP:   y flipping;\n"
    "            XYFLIP:  x and y flipping.\n";
inline constexpr const char *kUnknownDirection = "Unknown rotate direction.\n";
inline constexpr const char *kRotateInputMissing = "Input image is missing!\n";
inline constexpr const char *kRotateOutputMissing = "Output image is missing!\n";
inline constexpr const char *kRotateNoMemory = "Error in malloc: %lld\n";

// gsfzoom.
inline constexpr const char *kZoomUsageLines =
    "where\n"
    "    IN         the input file;\n"
    "    OUT        the output file;\n"
    "    PIXEL      the output pixel type (BYTE, SHORT, USHORT, LONG, FLOAT);\n"
    "    SCALE      the scale factor (2 or 4 or 8);\n"
    "    RSP        the method of resampling (CC or BI or AVG);\n"
    "               CC: cubic convolution (default); BI: bi-linear; AVG: average\n"
    "    WEIGHT     the weight for cubic convolution resampling (default: 5);\n";
inline constexpr const char *kWeightNotPositive = "WEIGHT must be greater than zero.\n";
inline constexpr const char *kUnknownZoomMethod = "Unknown resampling method\n";
inline constexpr const char *kZoomInputMissing = "Input image file missing!\n";
inline constexpr const char *kZoomOutputMissing = "Output image file missing!\n";
inline constexpr const char *kOutputExists = "The output file already exists.\n";
inline constexpr const char *kZoomScale = "ZOOMSCALE must be 2 or 4 or 8.\n";
inline constexpr const char *kReduceScale = "ZOOMSCALE must be 1 or more and fit the image.\n";
inline constexpr const char *kZoomNoMemory = "Error in AllocateMemmory.\n";

}  // namespace quib::analysis::msg
