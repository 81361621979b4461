// The Direct3D 9 preparation of a draw with the caller's shaders: the front end's blend mode and
// alpha test through a caller's blend description, the caller's shader textures on their own
// stages, the constant areas the caller's shaders read, and the vertex input they take.
#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Blend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdD3D9VertexDecl.h"
#include "VdGraphics.h"
#include "VdModel.h"
#include "VdShader.h"

namespace VaDed {

namespace {

constexpr int kUserShaderFlags = 0x7500;
constexpr DWORD kFvfBlendTex2D = 0x2C4;
constexpr DWORD kFvfVertex3D = 0x2D2;
constexpr int kUserDeclarationBase = 10;

void FlushPendingDrawing() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// The front end's blend mode and alpha test with the caller's texture handles; the stage states are left
// as they are, since the caller's pixel shader does the stages' work.
D3D9BlendDesc UserBlendDesc() {
  const GraphicsDrawSettings& draw = GraphicsState.draw;
  D3D9BlendDesc d{};
  d.alphaTestEnable = 1;
  if (draw.alphaTestMode == -1) {
    d.alphaFunc = D3DCMP_GREATER;
    d.alphaRef = 0;
  } else {
    d.alphaFunc = draw.alphaTestMode;
    d.alphaRef = draw.alphaTestRef;
  }
  const int mode = draw.blendMode >= 0 && draw.blendMode < kD3D9BlendModeCount ? draw.blendMode : 0;
  const D3D9BlendRow& row = Graphics_D3D9_BlendModeTable[mode];
  d.alphaBlendEnable = row.blendEnable;
  d.srcBlend = row.srcBlend;
  d.destBlend = row.destBlend;
  d.blendOp = row.blendOp;
  d.srcBlendAlpha = row.srcBlendAlpha;
  d.destBlendAlpha = row.destBlendAlpha;
  d.blendOpAlpha = row.blendOpAlpha;
  if (mode == 3 && D3D9Backend.blendOp) {
    d.srcBlend = d.srcBlendAlpha = D3DBLEND_SRCALPHA;
    d.destBlend = d.destBlendAlpha = D3DBLEND_ONE;
    d.blendOp = d.blendOpAlpha = D3DBLENDOP_REVSUBTRACT;
  }
  d.textureFactor = 0xFFFFFFFF;
  for (int i = 0; i < kD3D9StageCount; ++i) {
    D3D9StageRecord& stage = d.stages[i];
    stage = {UserShaders.textures[i] > 0 ? UserShaders.textures[i] : 0, i, -1, -1, -1, -1, -1, -1, -1};
    if (UserShaders.textures[i] > 0) d.stageCount = i + 1;
  }
  return d;
}

}  // namespace

void Graphics_D3D9_PrepareDrawForUserShader(int flags, int declarationIndex, int twoD, int filterArea) {
  D3D9DrawStateRecord& ds = Graphics_D3D9_DrawState;
  D3D9StateCacheRecord& cache = Graphics_D3D9_StateCache;
  const bool device = D3D9Api.device != nullptr;
  if (ds.texture && device) {
    if (!ds.force) FlushPendingDrawing();
    ds.reselect = ds.textureChanged = ds.changed = 1;
    ds.texture = nullptr;
  }
  Graphics_D3D9_PrepareDrawIfNeeded(flags | kUserShaderFlags);
  Graphics_D3D9_ShaderConstant_SelectAreas(&Graphics_D3D9_ShaderConstantManager, filterArea ? 3 : 9);
  if (device) {
    if (cache.declaration || ds.force) D3D9Api_Device_SetVertexDeclaration(nullptr);
    cache.declaration = nullptr;
    cache.fvf = 0;
    ds.changed = 1;
  }
  const D3D9BlendDesc desc = UserBlendDesc();
  FlushPendingDrawing();
  Graphics_D3D9_StateCache_ApplyBlendDesc(&desc, 1, 1, 1);
  ds.reselect = ds.textureChanged = ds.changed = 1;
  if (device) {
    const int stages = D3D9Backend.textureStages < kD3D9StageCount ? D3D9Backend.textureStages : kD3D9StageCount;
    for (int i = 0; i < stages; ++i) {
      int& applied = cache.applied.stages[i].texCoordIndex;
      if (applied == i && !ds.force) continue;
      D3D9Api_Device_SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
      applied = i;
    }
  }
  if (declarationIndex < 0) {
    Graphics_D3D9_StateCache_ClearVertexShader(1);
    Graphics_D3D9_StateCache_SetFVF(twoD ? kFvfBlendTex2D : kFvfVertex3D);
  } else if (declarationIndex <= 1) {
    Graphics_D3D9_StateCache_SetVertexDeclaration(
        D3D9VertexDeclarations.format[kUserDeclarationBase + declarationIndex]);
    Graphics_D3D9_StateCache_SetVertexShaderHandle(UserShaders.userVertexShader);
  }
  Graphics_D3D9_StateCache_SetPixelShaderHandle(UserShaders.userPixelShader);
}

}  // namespace VaDed
