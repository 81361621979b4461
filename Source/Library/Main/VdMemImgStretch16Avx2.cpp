// The pixel loops of the stretched blit into 16-bit destinations, built for AVX2 (this file
// alone is compiled with -mavx2).
#define VD_MEMIMG_ISA avx2
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kTable = MakeKernelTable<16, true>(std::make_index_sequence<kKernelsPerDepth>());
}

KernelFn GetStretchKernel16Avx2(int index) { return kTable[static_cast<size_t>(index)]; }

}  // namespace VaDed::MemImgOps
