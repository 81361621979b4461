// The rotated blit's loops into 32-bit targets.
#include "VdMemImgRotateKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kRotate32Kernels = MakeRotateKernelTable<32>(std::make_index_sequence<kKernelsPerDepth>());
}

RotateKernelFn GetRotateKernel32(int index) { return kRotate32Kernels[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
