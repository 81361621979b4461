// The pixel loops of the stretched blit into 16-bit destinations.
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kStretch16Kernels = MakeKernelTable<16, true>(std::make_index_sequence<kKernelsPerDepth>());
}

KernelFn GetStretchKernel16(int index) { return kStretch16Kernels[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
