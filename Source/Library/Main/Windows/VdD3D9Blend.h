// Direct3D 9 blend modes: the blend-mode table, the texture-stage programs that reproduce each
// mode's pixel-shader variant with fixed-function stages, and the blend description the state
// cache applies.
#pragma once
#include <array>
#include <cstdint>

namespace VaDed {

constexpr int kD3D9StageCount = 16;
constexpr int kD3D9StageProgramCount = 336;
constexpr int kD3D9BlendModeCount = 33;

// D3DTA_* arguments and D3DTOP_* operations used by the programs.
namespace d3d9ta {
constexpr int16_t Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4, Temp = 5;
constexpr int16_t Complement = 0x10, AlphaReplicate = 0x20;
}  // namespace d3d9ta
namespace d3d9top {
constexpr int16_t Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6,
                  Add = 7, Subtract = 10, BlendDiffuseAlpha = 12, BlendFactorAlpha = 14, BlendCurrentAlpha = 16;
}  // namespace d3d9top

struct D3D9StageRecord {
  intptr_t texture;   // a texture pointer; a Graph or ShadowMap handle in a caller's description
  int texCoordIndex;  // -1 leave
  int resultTemp;     // 1 D3DTA_TEMP, 0 D3DTA_CURRENT, -1 leave
  int16_t alphaArg1, alphaArg2, alphaOp, colorArg1, colorArg2, colorOp;  // -1 leave
};

struct D3D9BlendDesc {
  int alphaTestEnable;
  int alphaRef;
  int alphaFunc;
  int alphaBlendEnable;
  int separateAlphaEnable;
  uint32_t textureFactor;  // 0xAARRGGBB
  int srcBlend, destBlend, blendOp;
  int srcBlendAlpha, destBlendAlpha, blendOpAlpha;  // -1 leave
  int stageCount;
  D3D9StageRecord stages[kD3D9StageCount];
};
using Graphics_D3D9_BlendDesc = D3D9BlendDesc;

struct D3D9BlendRow {
  int srcBlend, destBlend, blendOp;
  int srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  int variant;
  int blendEnable;
  int separateAlpha;
  int unread;
  int defaultAlphaTest;
};

extern const D3D9BlendRow Graphics_D3D9_BlendModeTable[kD3D9BlendModeCount];
// Mode 32's custom factor and operation codes 0..10 as D3DBLEND (and D3DBLENDOP) values.
extern const int Graphics_D3D9_CustomBlendCodeMap[11];

// One program: the 16 stage records; stage 0's texture field holds the number of stages used.
using D3D9StageProgram = std::array<D3D9StageRecord, kD3D9StageCount>;
extern const std::array<D3D9StageProgram, kD3D9StageProgramCount> Graphics_D3D9_StageProgramTable;

// variant 0..6, programCase 0 (texture alone) or 1 + blend kind, colour and alpha 0/1, h 0..2.
constexpr int D3D9StageProgramIndex(int variant, int programCase, int colour, int alpha, int h) {
  return (((variant * 4 + programCase) * 2 + colour) * 2 + alpha) * 3 + h;
}

}  // namespace VaDed
