// The triangle span loops into 16-bit destinations.
#include "VdMemImgTriangleKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kTexturedSpans16 = MakeTriangleSpanTable<16>(std::make_index_sequence<kTriangleSpansPerDepth>());
constexpr auto kFlatSpans16 = MakeFlatSpanTable<16>(std::make_index_sequence<7>());
}  // namespace

SpanFn GetTriangleSpan16(int index) { return kTexturedSpans16[static_cast<size_t>(index)]; }
SpanFn GetFlatSpan16(int modeIndex) { return kFlatSpans16[static_cast<size_t>(modeIndex)]; }

}  // namespace VaDed::MemImgOps
