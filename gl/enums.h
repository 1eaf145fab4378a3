// Sets of GL enumerants. A command's table of enumerants is the union of
// the sets its row names; a word is looked up by exact name in that table
// only. Every entry carries the number of values that go with it where a
// call takes an array per parameter name (GL_POSITION: 4), and whether a
// queried value is a floating one.
#pragma once

#include <cstddef>

namespace quib::gl {

struct Enumerant {
    const char *name;
    unsigned value;
    int count;  // values that go with the name
    bool real;  // queried as a floating value
};

struct EnumSet {
    const Enumerant *items;
    std::size_t size;
};

namespace enums {

extern const EnumSet kPrimitives, kAccumOps, kCompareFuncs, kTexTargets, kProxyTexTargets, kBlendFactors,
    kCallListTypes, kClearBits, kClipPlanes, kFaces, kColorMaterialModes, kNumericTypes, kCopyPixelTypes,
    kInternalFormats, kCaps, kClientArrays, kBuffers, kIndexTypes, kPixelFormats, kPixelTypes, kMeshModes,
    kFeedbackTypes, kFogParams, kFogModes, kFrontFaces, kGetParams, kStrings, kTexLevelParams, kHintTargets,
    kHintModes, kInterleavedFormats, kLights, kLightParams, kLightModelParams, kLightModelValues, kLogicOps,
    kMap1Targets, kMap2Targets, kMaterialParams, kMatrixModes, kListModes, kPixelMaps, kPixelStoreParams,
    kPixelTransferParams, kAttribBits, kClientAttribBits, kRenderModes, kShadeModels, kStencilOps, kTexEnvTargets,
    kTexEnvParams, kTexEnvModes, kTexGenCoords, kTexGenParams, kTexGenModes, kTexParams, kTexParamValues,
    kBooleans, kGluStrings, kNurbsProperties, kNurbsValues, kContourTypes, kPwlTypes, kQuadricDrawStyles,
    kQuadricNormals, kQuadricOrientations, kTessProperties, kTessWindings, kGluCallbacks;

}  // namespace enums

}  // namespace quib::gl
