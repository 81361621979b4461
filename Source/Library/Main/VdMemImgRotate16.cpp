// The rotated blit's loops into 16-bit targets.
#include "VdMemImgRotateKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kRotate16Kernels = MakeRotateKernelTable<16>(std::make_index_sequence<kKernelsPerDepth>());
}

RotateKernelFn GetRotateKernel16(int index) { return kRotate16Kernels[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
