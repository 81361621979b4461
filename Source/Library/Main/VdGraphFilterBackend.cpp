// The software back end's part of the filter run, which the dispatchers take for any back end
// without filter passes of its own.
#include "VdGraphFilter.h"
#include "VdGraphFilterHardware.h"

namespace VaDed {

int FilterSoftware_BeginRun(FilterWork* work) {
  // The software blur blurs both directions in its one pass: a second pass would blur twice.
  work->passCount = 1;
  work->copyFlag = !work->blendFlag && work->code == 1 ? 1 : 0;
  if (work->left != work->destX || work->top != work->destY) work->copyFlag = 1;
  return 0;
}

int FilterSoftware_BeginPass(FilterWork* work, int* target) {
  *target = work->passTarget;
  return 0;
}

}  // namespace VaDed
