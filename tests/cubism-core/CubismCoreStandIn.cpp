// A stand-in for the outside Cubism core library, for tests only (never shipped, never placed
// beside Game.exe): it exports the 36 entry points by their plain names, with the stack-argument
// sizes of the real ones, and does nothing. Which names a variant exports is chosen by its .def.
#include <cstdint>

#define VD_ARGS_0
#define VD_ARGS_4 void*
#define VD_ARGS_8 void*, void*
#define VD_ARGS_12 void*, void*, void*
#define VD_ARGS_16 void*, void*, void*, void*
#define VD_ENTRY(name, bytes) \
  extern "C" intptr_t __stdcall name(VD_ARGS_##bytes) { return 0; }

VD_ENTRY(csmGetVersion, 0)
VD_ENTRY(csmGetLatestMocVersion, 0)
VD_ENTRY(csmGetMocVersion, 8)
VD_ENTRY(csmGetLogFunction, 0)
VD_ENTRY(csmSetLogFunction, 4)
VD_ENTRY(csmReviveMocInPlace, 8)
VD_ENTRY(csmGetSizeofModel, 4)
VD_ENTRY(csmInitializeModelInPlace, 12)
VD_ENTRY(csmUpdateModel, 4)
VD_ENTRY(csmReadCanvasInfo, 16)
VD_ENTRY(csmGetParameterCount, 4)
VD_ENTRY(csmGetParameterIds, 4)
VD_ENTRY(csmGetParameterMinimumValues, 4)
VD_ENTRY(csmGetParameterMaximumValues, 4)
VD_ENTRY(csmGetParameterDefaultValues, 4)
VD_ENTRY(csmGetParameterValues, 4)
VD_ENTRY(csmGetPartCount, 4)
VD_ENTRY(csmGetPartIds, 4)
VD_ENTRY(csmGetPartOpacities, 4)
VD_ENTRY(csmGetPartParentPartIndices, 4)
VD_ENTRY(csmGetDrawableCount, 4)
VD_ENTRY(csmGetDrawableIds, 4)
VD_ENTRY(csmGetDrawableConstantFlags, 4)
VD_ENTRY(csmGetDrawableDynamicFlags, 4)
VD_ENTRY(csmGetDrawableTextureIndices, 4)
VD_ENTRY(csmGetDrawableDrawOrders, 4)
VD_ENTRY(csmGetDrawableRenderOrders, 4)
VD_ENTRY(csmGetDrawableOpacities, 4)
VD_ENTRY(csmGetDrawableMaskCounts, 4)
VD_ENTRY(csmGetDrawableMasks, 4)
VD_ENTRY(csmGetDrawableVertexCounts, 4)
VD_ENTRY(csmGetDrawableVertexPositions, 4)
VD_ENTRY(csmGetDrawableVertexUvs, 4)
VD_ENTRY(csmGetDrawableIndexCounts, 4)
VD_ENTRY(csmGetDrawableIndices, 4)
VD_ENTRY(csmResetDrawableDynamicFlags, 4)
