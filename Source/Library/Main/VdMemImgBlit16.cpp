// The pixel loops of the plain blit into 16-bit destinations.
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kTable = MakeKernelTable<16, false>(std::make_index_sequence<kKernelsPerDepth>());
}

KernelFn GetKernel16(int index) { return kTable[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
