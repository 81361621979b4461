// The rotated blit's loops into 16-bit targets.
#include "VdMemImgRotateKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kTable = MakeRotateKernelTable<16>(std::make_index_sequence<kKernelsPerDepth>());
}

RotateKernelFn GetRotateKernel16(int index) { return kTable[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
