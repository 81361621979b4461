// The blend modes 0 to 32 as both hardware back ends apply them. The factor and operation numbers
// are the same in both platforms' numbering (1 zero, 2 one, 3 source colour, 4 inverse source
// colour, 5 source alpha, 6 inverse source alpha, 7 destination alpha, 8 inverse destination
// alpha, 9 destination colour, 10 inverse destination colour, 11 saturated source alpha;
// operations 1 add, 2 subtract, 3 reverse subtract, 4 min, 5 max).
#pragma once

namespace VaDed {

constexpr int kBlendModeCount = 33;
constexpr int kBlendModeCustom = 32;

struct GraphicsBlendRow {
  int variant;  // the 2-D pixel-shader variant (0 to 6)
  int enable;
  int source, dest, op;
  int sourceAlpha, destAlpha, opAlpha;
  int writeMask;
  int defaultAlphaTest;  // with blending on: a textured draw tests alpha greater than 0
};

extern const GraphicsBlendRow Graphics_BlendModeTable[kBlendModeCount];

// The row a back end builds its blend state from. Colour factors in the alpha slots (row 31) read
// the alpha of the same operand, as the fixed-function blender computes them; Direct3D 11 refuses
// colour factors there. Mode 32 takes the seven custom codes (enable, source, destination,
// operation, alpha source, alpha destination, alpha operation); a factor code outside 0-10 or an
// operation code outside 0-4 means no blending. A mode outside 0-32 gives row 0.
GraphicsBlendRow Graphics_BlendRowFor(int mode, const int* custom);

// Mode 32's factors and operations from the seven custom codes, in the platforms' numbering; false
// (and `row` untouched) when a code is out of range, which means no blending.
bool Graphics_CustomBlendRow(const int* custom, GraphicsBlendRow* row);

// A colour factor's alpha counterpart; any other factor unchanged.
int Graphics_BlendAlphaFactor(int factor);

}  // namespace VaDed
