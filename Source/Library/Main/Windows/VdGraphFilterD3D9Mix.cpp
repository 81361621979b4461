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
  int s[4] = {red, green, blue, alpha};
  bool swap = false;
  // -1: no prebuilt set, the pass draws without a shader; below -1: a shader could not be made.
  int shader = -1;
  const auto within = [&](int low, int high) {
    for (int v : s)
      if (v < low || v > high) return false;
    return true;
  };
  const auto generic = [&] {
    const int h = Graphics_D3D9_Filter_FetchShader(kFilterSlotMixGeneric + pma,
                                                   pma ? "RGBAMix_Base_PMA.pso" : "RGBAMix_Base.pso");
    return h < 0 ? -2 : h;
  };
  const auto prebuilt = [&] { return PrebuiltShaderD3D9(pma + 2 * (s[3] + 4 * (s[2] + 4 * (s[1] + 4 * s[0])))); };
  bool anyHigh = false;
  for (int v : s) anyHigh = anyHigh || (v >= 8 && v <= 15);
  if (anyHigh) {
    shader = generic();
  } else if (within(0, 3)) {
    shader = prebuilt();
  } else if (within(4, 7)) {
    swap = true;
    for (int& v : s) v -= 4;
    shader = prebuilt();
  } else if (s[0] == s[1] && s[1] == s[2] && s[0] != 3 && s[0] != 7 &&
             ((s[3] >= 4 && s[0] <= 2) || (s[3] <= 3 && s[0] >= 4))) {
    if (s[0] >= 4) {
      swap = true;
      for (int i = 0; i < 3; ++i) s[i] -= 4;
      s[3] += 4;
    }
    shader = NamedShaderD3D9(kFilterSlotMixEqual + (s[0] * 4 + s[3] - 4) * 2 + pma, s[0], s[1], s[2], s[3], pma);
  } else if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] >= 4) {
    shader = NamedShaderD3D9(kFilterSlotMixSource + (s[3] - 4) * 2 + pma, 0, 1, 2, s[3], pma);
  } else if (s[0] == 4 && s[1] == 5 && s[2] == 6 && s[3] <= 3) {
    swap = true;
    s[0] = 0, s[1] = 1, s[2] = 2, s[3] += 4;
    shader = NamedShaderD3D9(kFilterSlotMixSource + (s[3] - 4) * 2 + pma, 0, 1, 2, s[3], pma);
  } else {
    shader = generic();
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
