// The blend-mode table shared by the hardware back ends.
#include "VdGraphicsBlendTable.h"

#include <initializer_list>

namespace VaDed {

// Turns a blend mode number into the factors, operations and flags a back end builds its blend
// state from. Graphics_BlendRowFor works on a copy of the mode's row, so the table stays constant.
// For mode 32 it lets Graphics_CustomBlendRow overwrite the copy's enable flag, factors and
// operations, then passes both alpha factors through Graphics_BlendAlphaFactor. A row's position
// is its mode number, so rows cannot be reordered.
const GraphicsBlendRow Graphics_BlendModeTable[kBlendModeCount] = {
    {0, 0, 2, 1, 1, 2, 1, 1, 0xF, 1},   {0, 1, 5, 6, 1, 5, 6, 1, 0xF, 1},  {0, 1, 5, 2, 1, 5, 2, 1, 0xF, 1},
    {0, 1, 10, 1, 1, 8, 1, 1, 0xF, 1},  {0, 1, 1, 3, 1, 1, 5, 1, 0xF, 0},  {0, 1, 5, 2, 1, 5, 2, 1, 0xF, 1},
    {0, 0, 2, 1, 1, 2, 1, 1, 0xF, 1},   {0, 0, 2, 1, 1, 2, 1, 1, 0xF, 1},  {0, 1, 1, 2, 1, 1, 2, 1, 0xF, 0},
    {0, 1, 10, 1, 1, 8, 1, 1, 0xF, 0},  {2, 1, 5, 6, 1, 5, 6, 1, 0xF, 1},  {1, 1, 1, 3, 1, 1, 5, 1, 0xF, 1},
    {3, 1, 5, 6, 1, 5, 6, 1, 0xF, 1},   {3, 1, 5, 2, 1, 5, 2, 1, 0xF, 1},  {0, 1, 2, 1, 1, 2, 1, 1, 0xF, 0},
    {0, 1, 2, 6, 1, 2, 6, 1, 0xF, 0},   {0, 1, 5, 2, 3, 5, 2, 3, 0xF, 1},  {4, 1, 2, 6, 1, 2, 6, 1, 0xF, 1},
    {4, 1, 2, 2, 1, 2, 2, 1, 0xF, 1},   {4, 1, 2, 2, 3, 2, 2, 3, 0xF, 1},  {5, 1, 2, 6, 1, 2, 6, 1, 0xF, 1},
    {6, 1, 2, 6, 1, 2, 6, 1, 0xF, 1},   {6, 1, 2, 2, 1, 2, 2, 1, 0xF, 1},  {0, 1, 1, 1, 1, 1, 1, 1, 0xF, 0},
    {0, 1, 2, 6, 1, 2, 6, 1, 0xF, 0},   {0, 1, 2, 2, 1, 1, 2, 1, 0xF, 0},  {0, 1, 9, 6, 1, 1, 2, 1, 0xF, 0},
    {0, 1, 1, 4, 1, 1, 6, 1, 0xF, 0},   {0, 1, 5, 6, 1, 2, 6, 1, 0xF, 0},  {0, 1, 5, 2, 1, 2, 2, 1, 0xF, 0},
    {0, 1, 9, 6, 1, 6, 6, 1, 0xF, 0},   {0, 1, 2, 4, 1, 4, 4, 1, 0xF, 0},  {0, 1, 5, 6, 1, 5, 6, 1, 0xF, 0},
};

namespace {

// Indexed by custom factor code. Codes 0 to 5 are one below the platform number, but 6 gives 9, 7
// gives 10, 8 gives 7 and 9 gives 8.
constexpr int kCustomFactors[11] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11};

}  // namespace

int Graphics_BlendAlphaFactor(int factor) {
  switch (factor) {
    case 3:
      return 5;
    case 4:
      return 6;
    case 9:
      return 7;
    case 10:
      return 8;
    default:
      return factor;
  }
}

bool Graphics_CustomBlendRow(const int* custom, GraphicsBlendRow* row) {
  bool valid = true;
  // The six factor and operation codes are checked before the first write, which keeps the row
  // untouched on failure and the lookups inside the 11 entries.
  for (int i : {1, 2, 4, 5}) valid = valid && custom[i] >= 0 && custom[i] <= 10;
  for (int i : {3, 6}) valid = valid && custom[i] >= 0 && custom[i] <= 4;
  if (!valid) return false;
  row->enable = custom[0] != 0 ? 1 : 0;
  row->source = kCustomFactors[custom[1]];
  row->dest = kCustomFactors[custom[2]];
  row->op = custom[3] + 1;
  row->sourceAlpha = kCustomFactors[custom[4]];
  row->destAlpha = kCustomFactors[custom[5]];
  row->opAlpha = custom[6] + 1;
  return true;
}

GraphicsBlendRow Graphics_BlendRowFor(int mode, const int* custom) {
  if (mode < 0 || mode >= kBlendModeCount) mode = 0;
  GraphicsBlendRow row = Graphics_BlendModeTable[mode];
  if (mode == kBlendModeCustom && custom != nullptr && !Graphics_CustomBlendRow(custom, &row)) {
    // Blending goes off as in row 0, but the shader variant and alpha test stay those of mode 32.
    row = Graphics_BlendModeTable[0];
    row.variant = Graphics_BlendModeTable[kBlendModeCustom].variant;
    row.defaultAlphaTest = Graphics_BlendModeTable[kBlendModeCustom].defaultAlphaTest;
    return row;
  }
  // Row 31 holds 4 in both alpha slots, which becomes 6 here.
  row.sourceAlpha = Graphics_BlendAlphaFactor(row.sourceAlpha);
  row.destAlpha = Graphics_BlendAlphaFactor(row.destAlpha);
  return row;
}

}  // namespace VaDed
