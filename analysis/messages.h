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

}  // namespace quib::analysis::msg
