// The RGBA mix on Direct3D 9, whose shader is the prebuilt one of its four selectors, a named one
// for a colour taken whole or as one channel with the blend graph's alpha, or the generic one that
// reads its selectors from the constants.
#include <cstdio>
#include <string>
#include <utility>

#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdLog.h"
#include "VdShader.h"

namespace VaDed {

namespace {

// The shader of a prebuilt entry, made from the pack's code when its slot is empty; -1 without
// logging when the pack has no such entry.
int PrebuiltShaderD3D9(int index) {
  const D3D9ShaderPackSet& p = D3D9ShaderPacks;
  const bool present = p.ready && p.mixCode[index] != nullptr;
  return FilterRgbaMixPrebuiltShader(index, present ? p.mixCode[index] : nullptr, present ? p.mixSize[index] : 0, -2);
}

int NamedShaderD3D9(int slot, int r, int g, int b, int a, int pma) {
  return FilterRgbaMixNamedShader(slot, r, g, b, a, pma, Graphics_D3D9_Filter_LoadShader, -2);
}

}  // namespace

int Graphics_D3D9_Filter_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied) {
  if (!GfxBackend_IsDeviceReady()) return -1;
  const int pma = premultiplied ? 1 : 0;
  const FilterRgbaMixChoice choice = FilterRgbaMixChoose(red, green, blue, alpha, pma);
  const int* s = choice.selectors;
  const bool swap = choice.swap;
  // -1: no prebuilt set, the pass draws without a shader; below -1: a shader could not be made.
  int shader = -1;
  if (choice.kind == FilterRgbaMixChoice::kPrebuilt) {
    shader = PrebuiltShaderD3D9(choice.slot);
  } else if (choice.kind == FilterRgbaMixChoice::kNamed) {
    shader = NamedShaderD3D9(choice.slot, s[0], s[1], s[2], s[3], pma);
  } else {
    const int h = Graphics_D3D9_Filter_FetchShader(kFilterSlotMixGeneric + pma,
                                                   pma ? "RGBAMix_Base_PMA.pso" : "RGBAMix_Base.pso");
    shader = h < 0 ? -2 : h;
  }
  if (shader < -1) return -1;
  Gfx_SetDrawMode(0);
  FilterShaderBinding binding{};
  Graphics_D3D9_Filter_SaveBinding(&binding, 2);
  if (swap) std::swap(work->passSource, work->blendGraph);
  const float r = work->blendRatio;
  const float c[8] = {r, r, r, r, s[0] + 0.5f, s[1] + 0.5f, s[2] + 0.5f, s[3] + 0.5f};
  D3D9ShaderConstantManager* m = &Graphics_D3D9_ShaderConstantManager;
  Graphics_D3D9_ShaderConstant_SelectAreas(m, 3);
  Graphics_D3D9_ShaderConstant_Set(m, 3, 1, 0, c, 2, 1);
  Gfx_SetUserPixelShader(shader < 0 ? 0 : shader);
  Graphics_D3D9_Filter_DrawPass(work, 1, nullptr);
  Graphics_D3D9_Filter_ApplyDrawState(&binding);
  Graphics_D3D9_ShaderConstant_Unset(m, 3, 1, 0, 2);
  if (swap) std::swap(work->passSource, work->blendGraph);
  return 0;
}

}  // namespace VaDed
