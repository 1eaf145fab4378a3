// Messages of the image analysis programs and objects.
#pragma once

namespace quib::analysis::msg {

// Ground control point lists and their fit.
inline constexpr const char *kGcpOverflow = "GCP number overflow.\n";
inline constexpr const char *kInvalidRecord = "Invalid record:\n%s";
inline constexpr const char *kNotEnoughGcps = "Not enough GCPs !\n";
inline constexpr const char *kDegenerateGcps =
    "The selected GCPs are collinear or repeated: they do not fix a polynomial of order %d.";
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
inline constexpr const char *kGcpUsageList =
    " [calc config cget class clone close count delete error function get id modified reverse save savefunction "
    "select set setxy setuv unselect version]";
inline constexpr const char *kNoFunctionAvailable = "No function is available";
inline constexpr const char *kInvalidIndex = "Invalid index";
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
inline constexpr const char *kGridFile = "gridgcp.txt";
inline constexpr const char *kEditorUnknown = "Unknown command: %s (help lists the commands)\n";
inline constexpr const char *kEditorBadPair = "Two numbers are needed.\n";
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
inline constexpr const char *kGeorefOpen = "Error in open %s.\n";
inline constexpr const char *kGeorefOv = "Illegal params for 'ov'.\n";
inline constexpr const char *kGeorefRs = "Illegal parameter for rs.\n";
inline constexpr const char *kGeorefAtForm =
    "Invalid rectification parameters %s: \"@angle,xshift,yshift,scale\" with a scale other than 0.\n";
inline constexpr const char *kGeorefSameImage = "The output image must not be the input image.\n";
inline constexpr const char *kGeorefNoGeoref = "%s has no usable georeference (dx and dy must not be 0).\n";
inline constexpr const char *kGeorefSave = "Error in saving %s.\n";

}  // namespace quib::analysis::msg
