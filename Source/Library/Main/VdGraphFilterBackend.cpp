// The filter dispatchers and run steps. The Direct3D filter passes come with the hardware filter
// back ends; until then no back end raises ShadersAvailable, so the filter and blend dispatchers are
// never asked to draw, and the run steps do the software back end's part on every back end.
#include "VdGraphFilter.h"

namespace VaDed {

int FilterBackend_Mono(FilterWork*, float, float) { return 0; }
int FilterBackend_Gauss(FilterWork*, int, float, const float*) { return 0; }
int FilterBackend_DownScale(FilterWork*, int) { return 0; }
int FilterBackend_BrightClip(FilterWork*, int, float, int, const float*, int) { return 0; }
int FilterBackend_BrightScale(FilterWork*, int, int, int) { return 0; }
int FilterBackend_Hsb(FilterWork*, int, float, float, float, int) { return 0; }
int FilterBackend_Invert(FilterWork*, int) { return 0; }
int FilterBackend_Level(FilterWork*, float, float, float, float, float, int) { return 0; }
int FilterBackend_TwoColor(FilterWork*, float, const float*, const float*, int) { return 0; }
int FilterBackend_GradientMap(FilterWork*, int, int, int) { return 0; }
int FilterBackend_Replacement(FilterWork*, uint32_t, uint32_t, int) { return 0; }
int FilterBackend_PremultiplyAlpha(FilterWork*) { return 0; }
int FilterBackend_InterpolatedAlpha(FilterWork*) { return 0; }
int FilterBackend_YuvToRgb(FilterWork*, int) { return 0; }
int FilterBackend_Bicubic(FilterWork*, int, int) { return 0; }
int FilterBackend_Lanczos3(FilterWork*, int, int) { return 0; }
int FilterBackend_Ssao(FilterWork*, const FilterParams*) { return 0; }
int FilterBackend_FloatColorScale(FilterWork*, const float*) { return 0; }
int FilterBackend_BlendModes(FilterWork*) { return 0; }
int FilterBackend_RgbaMix(FilterWork*, int, int, int, int, int) { return 0; }

int FilterBackend_BeginRun(FilterWork* work, const FilterParams*) {
  // The software blur blurs both directions in its one pass: a second pass would blur twice.
  work->passCount = 1;
  work->copyFlag = !work->blendFlag && work->code == 1 ? 1 : 0;
  if (work->left != work->destX || work->top != work->destY) work->copyFlag = 1;
  return 0;
}

int FilterBackend_BeginPass(FilterWork* work, int*, int* target) {
  *target = work->passTarget;
  return 0;
}

int FilterBackend_RestoreDrawState() { return 0; }

int FilterBackend_EndRun(FilterWork*, int, int) { return 0; }

}  // namespace VaDed
