// The pixel loops of the plain blit into 32-bit destinations.
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kBlit32Kernels = MakeKernelTable<32, false>(std::make_index_sequence<kKernelsPerDepth>());
}

KernelFn GetKernel32(int index) { return kBlit32Kernels[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
