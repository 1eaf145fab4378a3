// Messages of the sensor models: camera and pushbroom objects and
// quaternion.slerp.
#pragma once

namespace quib::sensor::msg {

// Usage text for creating an object: a name, then options; it begins with a space.
inline constexpr const char *kCreateUsage = " name ?options?";
// Name of the option that selects the rotation order used to build the per-line matrices.
inline constexpr const char *kRotationidName = "rotationid";

// Object subcommands.
inline constexpr const char *kCameraUsage =
    " [acquire bbox cget class config destroy imagexy mapxy normalize normxy quaternion rectify rotationmatrix "
    "viewpoint]";
// The pushbroom's subcommands are the camera's plus attitude and gridsize.
inline constexpr const char *kPushbroomUsage =
    " [acquire attitude bbox cget class config destroy gridsize imagexy mapxy normalize normxy quaternion rectify "
    "rotationmatrix viewpoint]";
// Class names reported by the class subcommand of each object kind.
inline constexpr const char *kCameraClass = "Camera";
inline constexpr const char *kPushbroomClass = "Pushbroom";
inline constexpr const char *kOpenError = "Error in open ";
inline constexpr const char *kParseQuaternion = "Error in parsing quaternion";
inline constexpr const char *kParseViewPoint = "Error in parsing view point";
inline constexpr const char *kParseAttitude = "Error in parsing attitude";
inline constexpr const char *kInvalidLineId = "Invalid line id";
// Returned by gridSize and rectify when the scanner has fewer than two lines.
inline constexpr const char *kTwoLines = "Need at least two scan lines";
inline constexpr const char *kDemSource = "Inconsistent DEM and source images";
inline constexpr const char *kDemDestination = "Inconsistent DEM and destination images";
// Unlike the other messages this one ends in a newline: normalize writes it to the console and
// then returns success rather than a failure.
inline constexpr const char *kAdvancedTwoLines =
    "Error in pushbroomAdvancedNormalization: Need at least two scan lines.\n";
// A printf-style pattern with a single %s.
inline constexpr const char *kCanceled = "%s canceled...";

// Geometry that has no answer.
inline constexpr const char *kRayMissesDatum = "The ray does not meet the datum plane";
inline constexpr const char *kBehindCamera = "The point is behind the camera";
inline constexpr const char *kRayAboveHorizon = "The ray does not point below the horizon";
// Returned by gridSize when the ground point of either edge column of some line cannot be found.
inline constexpr const char *kFootprintUnbounded =
    "The footprint is unbounded: a ray of its edge does not meet the datum plane";
// Returned by gridSize when the last column is below 1 or not a number, so the swath has no width
// to divide by.
inline constexpr const char *kNoSwathWidth = "The principal column leaves no swath width";

// Progress texts.
inline constexpr const char *kCameraAcquire = "Camera acquire";
inline constexpr const char *kCameraTakeImage = "Camera takeimage";
inline constexpr const char *kCameraRectify = "Camera rectify";
inline constexpr const char *kCameraNormalize = "Camera normalize";
inline constexpr const char *kCameraAdvanced = "Camera advanced normalization";
inline constexpr const char *kPushbroomAcquire = "Pushbroom acquire";
inline constexpr const char *kPushbroomNormalize = "Pushbroom normalize";
inline constexpr const char *kPushbroomAdvanced = "Pushbroom advanced normalization";
// Pushbroom rectify shows this text or the next one, chosen by resamplemode.
inline constexpr const char *kPushbroomNearest = "Pushbroom nearest neighborhood resampling";
inline constexpr const char *kPushbroomBilinear = "Pushbroom bi-linear resampling";

// Acquisition records written into the description of an acquired image.
inline constexpr const char *kCameraRecord =
    "-lat %.16g -lon %.16g -mapid %s -x %.4g -y %.4g -z %.4g -xc %d -yc %d -f %.4g -dx %.6g -dy %.6g -ax %.6g -ay "
    "%.6g -az %.6g -axoffset %.6g -ayoffset %.6g -azoffset %.6g";
// Unlike the camera record this has no position or attitude fields, since the pushbroom keeps
// those per line; xc and yc go through wholeNumber to fill the %d fields.
inline constexpr const char *kPushbroomRecord =
    "-lat %.16g -lon %.16g -mapid %s -xc %d -yc %d -f %.4g -dx %.6g -dy %.6g -axoffset %.6g -ayoffset %.6g "
    "-azoffset %.6g";

// quaternion.slerp.
inline constexpr const char *kSlerpUsage = " q1 q2 timeInterval";
inline constexpr const char *kParseQuaternions = "Error in parsing quaternions";
// Rejects an interval outside the range 0 to 1.
inline constexpr const char *kTimeInterval = "Invalid timeInterveral (must be between 0 and 1)";

}  // namespace quib::sensor::msg
