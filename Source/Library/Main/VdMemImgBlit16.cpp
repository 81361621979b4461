// The pixel loops of the plain blit into 16-bit destinations.
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kBlit16Kernels = MakeKernelTable<16, false>(std::make_index_sequence<kKernelsPerDepth>());
}

KernelFn GetKernel16(int index) { return kBlit16Kernels[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
