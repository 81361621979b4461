// The triangle span loops into 16-bit destinations.
#include "VdMemImgTriangleKernels.h"

namespace VaDed::MemImgOps {

namespace {
constexpr auto kTextured = MakeTriangleSpanTable<16>(std::make_index_sequence<kTriangleSpansPerDepth>());
constexpr auto kFlat = MakeFlatSpanTable<16>(std::make_index_sequence<7>());
}  // namespace

SpanFn GetTriangleSpan16(int index) { return kTextured[static_cast<size_t>(index)]; }
SpanFn GetFlatSpan16(int modeIndex) { return kFlat[static_cast<size_t>(modeIndex)]; }

}  // namespace VaDed::MemImgOps
