// The pixel loops of the stretched blit into 32-bit destinations.
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kStretch32Kernels = MakeKernelTable<32, true>(std::make_index_sequence<kKernelsPerDepth>());
}

KernelFn GetStretchKernel32(int index) { return kStretch32Kernels[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
