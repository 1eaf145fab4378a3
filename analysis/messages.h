// Messages of the analysis programs, the feature blocks and the feature
// objects.
#pragma once

namespace quib::analysis::msg {

// Shared by the programs.
inline constexpr const char *kMalloc = "Error in malloc.\n";
// Texts with a conversion such as %s or %d are printf formats; each needs an argument of the
// matching type, and one without conversions still must not be passed text that contains a percent
// sign.
inline constexpr const char *kGmemAlloc = "Error in gmemAlloc.\n";
// These two texts differ only by the blank after the colon, so merging them would change one
// program's output; the %s takes one C string.
inline constexpr const char *kOpenColon = "Error in open: %s\n";
inline constexpr const char *kOpenColonNoSpace = "Error in open:%s\n";
inline constexpr const char *kCreate = "Error in create %s.\n";
// These two end with a full stop before the newline, unlike the texts of the same meaning in the
// later groups.
inline constexpr const char *kInputMissingDot = "Input image missing.\n";
inline constexpr const char *kOutputMissingDot = "Output image missing.\n";

// gconv and its kernel text.
inline constexpr const char *kConvInputMissing = "missing input image file.\n";
// Both open texts take the file name as their single %s.
inline constexpr const char *kConvOpenInput = "Error in open input image: %s\n";
inline constexpr const char *kConvOutputMissing = "missing output image file.\n";
inline constexpr const char *kConvOpenOutput = "Error in open output image: %s\n";
// The four range texts come in the order input row, input column, output row, output column.
inline constexpr const char *kStartRow = "Start input row out of range.\n";
inline constexpr const char *kStartColumn = "Start input column out of range.\n";
inline constexpr const char *kStartOutRow = "Start output row out of range.\n";
inline constexpr const char *kStartOutColumn = "Start output column out of range.\n";
inline constexpr const char *kKernelMissing = "missing kernel.\n";
// The file name is followed by a full stop and then the newline.
inline constexpr const char *kKernelFile = "Error in open kernel file: %s.\n";
inline constexpr const char *kNormFlag = "-norm flag must be yes or no.\n";
inline constexpr const char *kFeedbackFlag = "-fb flag must be yes or no.\n";
// Carries no trailing newline, unlike its neighbours; the %s takes the unrecognised type word.
inline constexpr const char *kKernelType = "Unknown kernel type: %s";
// Takes two ints, nx first and ny second, matching the order in the text.
inline constexpr const char *kKernelDimension = "Invalid kernel dimension (must be > 0) - nx:%d ny:%d\n";
// Takes two ints, the count read first and the count expected second: with 8 and 9 it prints "Not
// enough kernel elements: 8 (expected: 9).".
inline constexpr const char *kKernelElements = "Not enough kernel elements: %d (expected: %d).\n";
inline constexpr const char *kKernelEnd = "Unexpected kernel end %s.\n";
inline constexpr const char *kKernelParse = "Error in parsing conv kernel.\n";
// The two ints are joined by an x with no blanks: 30 and 20 print "30x20".
inline constexpr const char *kKernelOverflow = "Kernel size overflow: %dx%d.\n";
// Names the -or and -ir options in its text, so renaming either option means changing this message
// as well.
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
// Asks only for two columns, whereas the slope text further on asks for two rows and two columns.
inline constexpr const char *kDemSize = "The DEM must have at least two columns.\n";
// Both conversions are %g and take doubles, dx first and dy second; a float argument is promoted
// to double through the variadic call.
inline constexpr const char *kPixelSize = "Invalid pixel size: dx:%g dy:%g\n";
// Takes one double.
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
// Takes three doubles in the order dx, dy, zscale.
inline constexpr const char *kSlopeSpacing = "Invalid DEM spacing: dx:%g dy:%g zscale:%g\n";

// smetric.
inline constexpr const char *kMetricInputMissing = "Input image missing!.\n";
inline constexpr const char *kUnknownOption = "Unknown option.\n";
inline constexpr const char *kUnknownModel = "Unknown model.\n";
// The text itself gives the expected form: five comma-separated values p, r, a0, a1, c.
inline constexpr const char *kParSyntax = "invalid syntax for par: must be p,r,a0,a1,c\n";
inline constexpr const char *kNegativeAmplitude = "invalid negative amplitude.\n";
inline constexpr const char *kNegativeGain = "invalid negative gain.\n";
inline constexpr const char *kRadius = "invalid radius.\n";
// Each empty-statistics text has a partner that follows it: the x text takes a band and a column
// index j, the y text a band and a row index i, two ints each.
inline constexpr const char *kXStatsEmpty = "Failed to find pixel in xStats.\n";
inline constexpr const char *kXStatsWhere = "b: %d  j: %d\n";
inline constexpr const char *kYStatsEmpty = "Failed to find pixel in yStats.\n";
inline constexpr const char *kYStatsWhere = "b: %d  i: %d\n";
inline constexpr const char *kRadialCentre = "Invalid centre of the radial pattern.\n";
// The radial text has no location partner and takes no arguments.
inline constexpr const char *kRStatsEmpty = "Failed to find pixel in rStats.\n";
inline constexpr const char *kBytePixels = "Images must be of byte pixels\n";
inline constexpr const char *kZeroMean = "The band mean is 0: the multiplicative model does not apply.\n";

// Feature blocks.
inline constexpr const char *kNewFeatureMalloc = "Error in malloc of newFeature.\n";
// Both conversions are %ld and need long arguments; a size_t must be cast to long first, since the
// two types need not match.
inline constexpr const char *kReadFeatures = "Error in reading features. count %ld size %ld\n";
inline constexpr const char *kGetFeatureMalloc = "Error of malloc in getFeature\n";
inline constexpr const char *kAddFeature = "Error of realloc in addFeature.\n";
inline constexpr const char *kCutFeature = "Error of realloc in cutFeature.\n";
inline constexpr const char *kDelFeatureItem = "Error of realloc in delFeatureItem.\n";
inline constexpr const char *kUnknownFeatureId = "Unknown feature ID.\n";
// Takes the file name first and then the kind of feature file it was expected to be.
inline constexpr const char *kFeatureKindMismatch = "%s is not a %s feature file.\n";
// Takes the file name and then the text that describes which sizes disagree.
inline constexpr const char *kFeatureInconsistent = "The sizes in feature file %s do not agree: %s.\n";
// Takes two strings printed as "first: second".
inline constexpr const char *kSystemError = "%s: %s\n";

// Statistics and eigenvectors.
inline constexpr const char *kNotEnoughSamples = "Not enough samples.\n";
// Takes one int.
inline constexpr const char *kZeroMainElement = "Error in dgb - zero value of a main element: %d\n";
inline constexpr const char *kEgvFeature = "Error in creating EGV feature.\n";

// gstat.
inline constexpr const char *kImageFileMissing = "Image file missing.\n";
inline constexpr const char *kOutputStatMissing = "Output stat file missing.\n";
inline constexpr const char *kStatNameMissing = "Stat name missing.\n";
inline constexpr const char *kOpenDot = "Error in open %s.\n";
inline constexpr const char *kMaskSize = "Error: inconsistent row or/and columns between mask and data.\n";
inline constexpr const char *kGstatStartRow = "start row out of range.\n";
inline constexpr const char *kGstatStartColumn = "start column out of range.\n";
// A fixed label with neither conversion nor newline, usable as plain text.
inline constexpr const char *kCreatedByGstat = "Created by ZOREVE";
// The %s takes the statistic's name.
inline constexpr const char *kNoSamples = "No pixel was sampled for stat %s.\n";
// Takes an int band number and then a string.
inline constexpr const char *kFeatureBands = "Band %d of %s is not in the image.\n";

// egv.
inline constexpr const char *kInputStatMissing = "Input stat file missing!\n";
inline constexpr const char *kFailGetFeature = "Fail to get feature file: %s\n";
inline constexpr const char *kOutputEigenMissing = "output eigen vector file missing!\n";
// From here to the end of the egv group, each %s takes the text given on the command line, except
// in the empty-statistics text, which takes an int and then a string.
inline constexpr const char *kInvalidStatId = "Invalid statID %s\n";
inline constexpr const char *kCouldntFindStat = "Couldn't find stat: %s\n";
inline constexpr const char *kUndefinedOption = "Undefined option: %s\n";
inline constexpr const char *kInvalidEigenCount = "Invalid number of eigen vectors: %s\n";
inline constexpr const char *kEmptyStat = "Stat %d (%s) holds no samples.\n";

// statinfo.
inline constexpr const char *kStatFileMissing = "Statistical file name missing.\n";
inline constexpr const char *kGetFeatures = "Error in get features\n";
// Carries no trailing newline, unlike the other statinfo texts.
inline constexpr const char *kCantFindStat = "Can't find the stat: %s";
inline constexpr const char *kUnknownInfo = "Unknown option for -info\n";
// Takes one int, the feature number.
inline constexpr const char *kNotInverted = "feature %d can not be inverted!\n";

// classify.
inline constexpr const char *kInputImageMissing = "Input image missing!\n";
inline constexpr const char *kOutputImageMissing = "Output image missing!\n";
inline constexpr const char *kStatMissing = "stat missing!\n";
inline constexpr const char *kOpenNoDot = "Error in open %s\n";
// Differs from the open texts of the other groups by the word "stat" and by the absence of a full
// stop.
inline constexpr const char *kOpenStat = "Error in open stat: %s\n";
inline constexpr const char *kInvalidImgid = "Invalid imgid.\n";
inline constexpr const char *kIllegalBand = "Illegal band number.\n";
inline constexpr const char *kDuplicatedBand = "Duplicated input band.\n";
inline constexpr const char *kOutputBand = "Output band out of range.\n";
inline constexpr const char *kUnknownRule = "Unknown option: %s\n";
inline constexpr const char *kInputStartRow = "input start row out of range.\n";
inline constexpr const char *kInputStartColumn = "input start colum out of range.\n";
inline constexpr const char *kOutputStartRow = "output start row out of range.\n";
inline constexpr const char *kOutputStartColumn = "output start column out of range.\n";
// The band, inverting and total-error texts each take one int.
inline constexpr const char *kBandNotInFeatures = "Input band %d is not found in features.\n";
inline constexpr const char *kInverting = "Error in inverting:%d\n";
inline constexpr const char *kTotalErrors = "Total Errors in invertStateItem:%d\n";
// Takes an int statistic number and then its name.
inline constexpr const char *kInvalidStatValues = "Stat %d (%s) holds values that are not numbers.\n";
// Takes one int, the number of class values.
inline constexpr const char *kTooManyClasses = "%d class values do not fit the output image's samples.\n";
// Takes two strings, the file name and then the reason.
inline constexpr const char *kCreateOutput = "Error in creating %s: %s\n";

// gisoc.
inline constexpr const char *kGisocInputMissing = "Input image file missing!\n";
inline constexpr const char *kGisocOutputMissing = "Missing output image file!\n";
inline constexpr const char *kIllegalOutput = "Illegal output file.\n";
inline constexpr const char *kIllegalConvergence = "Illegal convergence value.\n";
// The %s takes the argument as written; the valid range 1 to 256 is fixed in the text itself.
inline constexpr const char *kIllegalClassCount = "Illegal number of classes: %s (1 to 256).\n";
inline constexpr const char *kGetPTable = "Error in getPTable...\n";
inline constexpr const char *kOpenIsoFeatures = "Error in opening ISOFEATURES.\n";
inline constexpr const char *kInconsistentFeatures = "Inconsistant features with bands.\n";
// Takes one int, the upper end of the range.
inline constexpr const char *kSortRange = "Sorting variable is out of range: 1 - %d.\n";
inline constexpr const char *kSortDuplicated = "Duplicated use of sorting variable.\n";
inline constexpr const char *kIllegalInitial = "Illegal initial class.\n";
inline constexpr const char *kStartInputRow = "start input row out of range.\n";
inline constexpr const char *kStartInputColumn = "start input column out of range.\n";
inline constexpr const char *kGisocOutputBand = "output band out of range.\n";
inline constexpr const char *kStartOutputRow = "start output row out of range.\n";
inline constexpr const char *kStartOutputColumn = "start output column out of range.\n";
inline constexpr const char *kOverwritten = "Band(s) will be overwritten.\n";
inline constexpr const char *kInitFirst = "Initial classes with the first pixel.\n";
inline constexpr const char *kInitBinning = "Initial classes with spectral binning.\n";
inline constexpr const char *kInitEqual = "Initiate classes with equal number of pixels.\n";
inline constexpr const char *kInitPopular = "Initiate classes with popular pixels.\n";
inline constexpr const char *kInitFeatures = "Initiate classes with features.\n";
// %3ld takes a long and pads it to three places, so 7 prints as "    7 percent done...".
inline constexpr const char *kPercentDone = "  %3ld percent done...\n";
// Takes seven arguments in order: an int, a long, four doubles, then a long.
inline constexpr const char *kPassReport = "ir %2d dt %ld wcv %5.3f cv %5.3f RMS %7.4f cvRMS %7.4f sk %2ld\n";
// Takes two ints, a double, then three longs.
inline constexpr const char *kClassReport = "nc %d ncMax %d DIS %.4f hit %ld find %ld total %ld\n";
// The per-band text takes an int and then a double; the total takes one double.
inline constexpr const char *kStdReport = "std[%d]: %.3f\n";
inline constexpr const char *kTotalStd = "Total Std: %.3f\n";
// Takes an int, an int, a double and then an int, and so does the binning report after it.
inline constexpr const char *kStartReport = "ncMax %d nc %d DIS %7.3f bands: %d\n";
inline constexpr const char *kBinningReport = "itr: %3d nc: %d rms: %7.4f total: %d\n";
// Takes two ints, the iteration number and the flag.
inline constexpr const char *kIterationReport = "Iteration # %d updateFlag %d\n";
inline constexpr const char *kFinal = "Final...\n";
inline constexpr const char *kTotalIterations = "Total number of iterations: %d\n";
inline constexpr const char *kTableBands = "The pixel table's bands differ from the bands of the run.\n";
inline constexpr const char *kNoPixels = "The window holds no pixels.\n";

// dist.
inline constexpr const char *kDistOpen = "Error in DIST - open:%s\n";
inline constexpr const char *kDistOpenOut = "Error in DIST - open: %s\n";
// Takes one int, the highest valid band.
inline constexpr const char *kDistBand = "band is out of range (1 to %d).\n";
inline constexpr const char *kMissingClass = "Missing class number!\n";
inline constexpr const char *kParseClass = "Error in parsing class definition.\n";
inline constexpr const char *kIllegalClass = "Illigal class definition.\n";

// Feature objects.
inline constexpr const char *kCreateObject = "Error in creating object";
inline constexpr const char *kObjectUnknown = "Unknown command";
inline constexpr const char *kObjectUndefined = "Undefined object";
inline constexpr const char *kInvalidIndex = "Invalid index";
inline constexpr const char *kInvalidStatsNumber = "Invalid stats number";
inline constexpr const char *kInvalidBandSpec = "Invalid band specification";
inline constexpr const char *kCreateStatsObject = "Error in creating stats object";
inline constexpr const char *kInvalidClassNumber = "Invalid class number";
inline constexpr const char *kCreateIsoFeatures = "Error in creating ISO features";
// Ends with a colon and no blank after it.
inline constexpr const char *kNotFoundTagged = "Not found the tagged image:";
inline constexpr const char *kStatsBandMismatch = "image band dese not match the object";
inline constexpr const char *kIsoBandMismatch = "image band dose not match the object";
inline constexpr const char *kParseDataList = "Error in parsing dataList";
inline constexpr const char *kParseMeanList = "Error in parsing meanList";
inline constexpr const char *kRegionOutside = "Region outside the image";
// Unlike their neighbours, these three texts end in a newline.
inline constexpr const char *kGetStats = "Error in get stats.\n";
inline constexpr const char *kGetEigen = "Error in get eigen.\n";
inline constexpr const char *kGetIso = "Error in get iso features.\n";
inline constexpr const char *kCreatedByObject = "Created by Quib";

// Ground control point lists and their fit.
inline constexpr const char *kGcpOverflow = "GCP number overflow.\n";
// The %s follows on a new line, and the text carries no trailing newline of its own.
inline constexpr const char *kInvalidRecord = "Invalid record:\n%s";
inline constexpr const char *kNotEnoughGcps = "Not enough GCPs !\n";
// Takes one int, the polynomial order.
inline constexpr const char *kDegenerateGcps =
    "The selected GCPs are collinear or repeated: they do not fix a polynomial of order %d.";
// Takes one int; the valid range 0 (bilinear) to 3 is fixed in the text.
inline constexpr const char *kInvalidOrder = "Invalid polynomial order %d: 0 (bilinear) to 3.";
inline constexpr const char *kNoRecordToSave = "No record to save";
inline constexpr const char *kNoFunction = "No function exist";

// Files.
inline constexpr const char *kOpenError = "%s open error.";
inline constexpr const char *kReadError = "%s read error.";
inline constexpr const char *kNotParameterFile = "%s is not a georectification parameter file.";
inline constexpr const char *kWriteError = "%s write error.";
inline constexpr const char *kNotGcpFile = "%s is not a GCP object file.";

// calc geocalc.
inline constexpr const char *kGeocalcUsage = "Usage: geocalc -order ORDER -data DATA -file FILE\n";
inline constexpr const char *kNotEnoughSelected = "Not enough selected GCPs!";

// The gcp object.
inline constexpr const char *kGcpCreateUsage = "Usage: gcp.create objName ?-file fileName? ?-update flag?";
inline constexpr const char *kGcpCreateError = "Error in create gcp obj";
// Adjacent literals are joined into one string; the blank that ends the first piece keeps the
// words "savefunction" and "select" apart.
inline constexpr const char *kGcpUsageList =
    " [calc config cget class clone close count delete error function get id modified reverse save savefunction "
    "select set setxy setuv unselect version]";
inline constexpr const char *kNoFunctionAvailable = "No function is available";
inline constexpr const char *kNoEnoughGcps = "No enough GCPs";
inline constexpr const char *kIdNotPositive = "id must be greater than 0";
inline constexpr const char *kObjOverflow = "GCP number overflow";
inline constexpr const char *kGcpNotFound = "can't find specified GCP";
inline constexpr const char *kErrorInSaving = "Error in saving";

// The GCP console editor.
inline constexpr const char *kEditorPrompt = "\nCML> ";
inline constexpr const char *kIdPrompt = "\nID Number (ID# <= 0 for quit) ? ";
inline constexpr const char *kXY1Prompt = "\n(X1,Y1)? ";
inline constexpr const char *kXY2Prompt = "\n(X2,Y2)? ";
// The help text below names this same file for the grid command, so the two must agree.
inline constexpr const char *kGridFile = "gridgcp.txt";
// The %s takes the command word that was not recognised.
inline constexpr const char *kEditorUnknown = "Unknown command: %s (help lists the commands)\n";
inline constexpr const char *kEditorBadPair = "Two numbers are needed.\n";
// Each literal piece ends in its own newline, and the descriptions line up by blanks alone, so a
// longer command name shifts its description out of line.
inline constexpr const char *kEditorHelp =
    "Commands:\n"
    "  add                  enter GCPs: an ID, then (X1,Y1) and (X2,Y2); an ID <= 0 ends\n"
    "  list                 show the GCPs ('*' selected) with their residuals\n"
    "  delete ID ...        remove GCPs\n"
    "  select ID ...|all    use GCPs in the fit\n"
    "  unselect ID ...|all  leave GCPs out of the fit\n"
    "  fit ORDER            fit the polynomial from (X1,Y1) to (X2,Y2): 0 bilinear, 1 to 3\n"
    "  calc X1 Y1           evaluate the polynomial\n"
    "  read FILE            add the GCPs of a GCP text file\n"
    "  write FILE           save the GCPs as a GCP text file\n"
    "  param FILE           save the polynomial as a georectification parameter file\n"
    "  reverse              exchange (X1,Y1) and (X2,Y2) of every GCP\n"
    "  grid NX NY           write an NX by NY grid of GCPs of the polynomial to gridgcp.txt\n"
    "  quit                 leave the editor\n";

// rimage georef.
inline constexpr const char *kGeorefInputMissing = "input image is missing!\n";
inline constexpr const char *kGeorefOutputMissing = "Output file is missing!\n";
inline constexpr const char *kGeorefParMissing = "rectification parameter missing!\n";
// Takes the name of the file that failed to open.
inline constexpr const char *kGeorefOpen = "Error in open %s.\n";
inline constexpr const char *kGeorefOv = "Illegal params for 'ov'.\n";
inline constexpr const char *kGeorefRs = "Illegal parameter for rs.\n";
// The %s takes the parameter text as given; the text shows the expected form
// "@angle,xshift,yshift,scale".
inline constexpr const char *kGeorefAtForm =
    "Invalid rectification parameters %s: \"@angle,xshift,yshift,scale\" with a scale other than 0.\n";
inline constexpr const char *kGeorefSameImage = "The output image must not be the input image.\n";
// Takes the image's name.
inline constexpr const char *kGeorefNoGeoref = "%s has no usable georeference (dx and dy must not be 0).\n";
inline constexpr const char *kGeorefSave = "Error in saving %s.\n";

// rimage section.
inline constexpr const char *kSectionUsageLines =
    "where  IN     input image.\n"
    "       OUT    output image.\n"
    "       OP     option: ISECT or OSECT (def: ISECT).\n"
    "       B      band definition.\n"
    "       SECT   section specification: x0,y0,x1,y1.\n"
    "       ROW    row specification: sc,sr,np, or\n"
    "       COL    col specification: sc,sr,np, or\n"
    "       PIX    pixel specification: sc,sr,np.\n"
    "       RSP    option resampling: BI or NN (def: NN).\n";
// The %s takes the option as given.
inline constexpr const char *kSectionOption = "Unknown option: %s\n";
inline constexpr const char *kSectionResampling = "Invalid resampling option.\n";
inline constexpr const char *kSectionMissing = "Section specification missing.\n";
inline constexpr const char *kSectionInvalid = "Invalid section specification.\n";
inline constexpr const char *kSectionRow = "Invalid row specification.\n";
inline constexpr const char *kSectionCol = "Invalid col specification.\n";
inline constexpr const char *kSectionPix = "Invalid pix specification.\n";
inline constexpr const char *kSectionLayoutMissing = "Row, col or pix specification missing.\n";
inline constexpr const char *kSectionAlloc = "Error: gmemAlloc in sectRimg.\n";

// rimage pcalc.
inline constexpr const char *kPcalcUsageLines =
    "where\n"
    "    IN     input image file.\n"
    "    OUT    output image file.\n"
    "    PARIMG parameter image file.\n"
    "    OP     operation type.\n"
    "    NORM   normalize: H, V, NONE (def: NONE).\n"
    "    LAYER  data layer: XZ or XY (def: XY).\n";
inline constexpr const char *kPcalcParMissing = "image of parameter missing.\n";
inline constexpr const char *kPcalcLayer = "Unknown data layer.\n";
inline constexpr const char *kPcalcOperator = "Error in parsing operator.\n";
inline constexpr const char *kPcalcParBands = "Unmatched parameters in par image file.\n";
inline constexpr const char *kPcalcInputBands = "Unmatched parameters in input image file.\n";
inline constexpr const char *kPcalcLowerOrder = "A lower order of a polynomial is expected.\n";
inline constexpr const char *kPcalcNorm = "Unknown flag of normilze.\n";
// Takes two ints, the rows first and the columns second.
inline constexpr const char *kPcalcParSize = "The parameter image must have %d rows and %d columns.\n";
// %lld needs a long long, the pixel count, and %d an int, the order.
inline constexpr const char *kPcalcNoFit =
    "%lld pixel(s) had too few distinct values below the limit for a polynomial of order %d: no fit.\n";

// rimage ptable.
inline constexpr const char *kPtableUsageLines =
    "    where\n"
    "    IN      the input image file;\n"
    "    PT      the output pixel table file;\n"
    "    SR      the start row. (def: 0);\n"
    "    ER      the end row. (def: the last row);\n"
    "    BANDS   the bands b1,b2,... (def: all bands).\n";
inline constexpr const char *kPtableInputMissing = "Input file missing.\n";
inline constexpr const char *kPtableIndexImage = "Unsupported index image.\n";
inline constexpr const char *kPtablePixelType = "Unsupported pixel type.\n";
inline constexpr const char *kPtableAlloc = "gptable error in gmemAlloc\n";
// Takes four longs followed by three doubles.
inline constexpr const char *kPtableChunk = "T:%7ld IN:%6ld NEW:%6ld U:%6ld Rd:%5.2f Rank:%5.2f Merge:%5.2f\n";
// Takes one long, padded to eight places.
inline constexpr const char *kPtableWrongOrder = "Wrong order at %8ld\n";
// Takes two longs and then a double.
inline constexpr const char *kPtableSummary = "\nN = %ld U = %ld Ratio = %6.3f\n";
// Takes three doubles; the counting text after it takes a double and then a long.
inline constexpr const char *kPtableTimes = "ioTime: %10.3f  rankTime: %10.3f  mergeTime: %10.3f\n";
inline constexpr const char *kPtableCounting = "\nPixel counting...\n";
inline constexpr const char *kPtableCounted = "Time used for counting: %7.3f Miss counting: %ld\n";

// Shared by the programs that copy windows (the same texts as those of the
// image-preparation programs).
inline constexpr const char *kInvalidImageId = "Invalid image ID\n";
inline constexpr const char *kInvalidPixelId = "Invalid pixel ID\n";
inline constexpr const char *kInvalidBandSpecification = "Invalid band specification.\n";
inline constexpr const char *kUpdateFlag = "invalid update flag (must be 0,1,or 2).\n";
inline constexpr const char *kMissingInputFile = "Missing input file.\n";
inline constexpr const char *kMissingOutputFile = "Missing output file.\n";
inline constexpr const char *kBadInterval = "Invalid row or column interval (must be 1 or more).\n";
inline constexpr const char *kInputStart = "Start point is out of input region.";
inline constexpr const char *kOutputStart = "Start point is out of output region.";
inline constexpr const char *kBandParams = "Error in band params.\n";
inline constexpr const char *kInvalidIndice = "Invalid indice.\n";
inline constexpr const char *kOutputIndexBand = "Invalid band number of an output index image.\n";
inline constexpr const char *kBothIndexBands = "Invalid band number of an input/output index image.\n";

// rimage trans.
inline constexpr const char *kUnknownTransOperation = "Unknown operation.\n";
inline constexpr const char *kEvOperation = "Invalid operation with the -ev option.\n";
inline constexpr const char *kEvMissing = "Eigen vector file missing.\n";
inline constexpr const char *kEvRead = "Error in get eigen features.\n";
inline constexpr const char *kPcBands = "Error in parse pc bands.\n";
// Takes four ints in the order nBands, k, bi, maxb.
inline constexpr const char *kEvFeatures = "Invalid eigen vector features - nBands:%d k:%d bi:%d maxb:%d\n";
inline constexpr const char *kIndexOutputOperation = "Index output image for the operation is not supported.\n";
inline constexpr const char *kIndexOperation = "Index image for the operation is not supported.\n";
inline constexpr const char *kTransNoMemory = "Error in memory allocation.\n";

// rimage gfftrans.
inline constexpr const char *kFftUsageLines =
    "where IN    imageID of the input image\n"
    "      OUT   imageID of the output FFT image\n"
    "      OP    option: XRI, YRI, XYRI, XPP, YPP, XYPP, RI, PP, XY, XX, XY, FLTR\n"
    "      BAND  band number\n"
    "      FP    filter parameters:\n"
    "                bell,r,n;\n"
    "                high,r,n,amp;\n"
    "                notch,r,n,amp,x,y\n"
    "      FA    rotation angle of the filter\n";
// The %s takes the operation word given with -op.
inline constexpr const char *kFftUndefinedOp = "Undefined operation: -op %s\n";
// Takes two ints, the band asked for and the number of bands.
inline constexpr const char *kFftBand = "Wrong band number: %d (max bands: %d).\n";
inline constexpr const char *kFftRawOp = "Invalid op for a raw image.\n";
inline constexpr const char *kFftAlreadyRi = "Input FFT is already in {real,image} format.\n";
inline constexpr const char *kFftAlreadyPp = "Input FFT is already in {power,phase} format.\n";
inline constexpr const char *kFftNeedSpatial = "Input image must be INIT, FSPP, or FSRI.\n";
inline constexpr const char *kFftNeedFrequency = "Input image must be a frequency domain image.\n";
inline constexpr const char *kFftOpSf = "Invalid op for a SFRI or SFPP image.\n";
inline constexpr const char *kFftOpX = "Invalid op for a SFRIX or SFPPX image.\n";
inline constexpr const char *kFftOpY = "Invalid op for a SFRIY or a SFPPY image.\n";
inline constexpr const char *kFftKind = "Must be SFRI[X|Y], SFPP[X|Y], FSRI, FSPP or INIT file!\n";
inline constexpr const char *kFftWrongOutput = "Wrong type of output file.\n";
inline constexpr const char *kFftDiskSpace = "Insufficient disk space.\n";
// Takes two longs, the space requested and then the space available.
inline constexpr const char *kFftRequest = "Rquest: %ld  Available: %ld\n";
inline constexpr const char *kFftCreate = "Error in creating %s.\n";
inline constexpr const char *kFftFilterNotAllowed = "Filter is not allowed for the specified op.\n";
inline constexpr const char *kFftFilterMissing = "Missing filter specification!\n";
inline constexpr const char *kFftFilterInvalid = "Invalid filter specification.\n";
inline constexpr const char *kFftFilterKind = "wrong type of FFT image for filtering.\n";
inline constexpr const char *kFftAlloc = "Error in allocGFFT!\n";
inline constexpr const char *kFftNotFft = "Not an FFT image file!\n";
// Each of the last three texts takes one string.
inline constexpr const char *kFftReadBlock = "read error in GetFFTFileBlock: %s\n";
inline constexpr const char *kFftWriteBlock = "write error in PutFFTFileBlock: %s\n";
inline constexpr const char *kFftWriteHead = "PutFFTHead: %s\n";

}  // namespace quib::analysis::msg
