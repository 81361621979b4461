// The triangle span loops into 32-bit destinations.
#include "VdMemImgTriangleKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kTexturedSpans32 = MakeTriangleSpanTable<32>(std::make_index_sequence<kTriangleSpansPerDepth>());
constexpr auto kFlatSpans32 = MakeFlatSpanTable<32>(std::make_index_sequence<7>());
}  // namespace

SpanFn GetTriangleSpan32(int index) { return kTexturedSpans32[static_cast<size_t>(index)]; }
SpanFn GetFlatSpan32(int modeIndex) { return kFlatSpans32[static_cast<size_t>(modeIndex)]; }

}  // namespace VaDed::MemImgOps
