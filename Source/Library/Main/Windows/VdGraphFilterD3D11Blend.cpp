// The blend bodies on Direct3D 11: a shader per blend code, and the RGBA mix, whose shader is the
// prebuilt one of its four selectors, a named one for a colour taken whole or as one channel with
// the blend graph's alpha, or the generic one that reads its selectors from the constants.
#include <cstdio>
#include <string>
#include <utility>

#include "VdD3D11Api.h"
#include "VdGraphFilterD3D11.h"
#include "VdHandle.h"
#include "VdLog.h"
#include "VdShader.h"

namespace VaDed {

namespace {

const char* const kBlendNames[34] = {
    "BasBF_Normal.pso",         nullptr,                   "BasBF_Multiple.pso",
    "BasBF_Difference.pso",     "BasBF_Add.pso",           "BasBF_Screen.pso",
    "BasBF_Overlay.pso",        "BasBF_Dodge.pso",         "BasBF_Burn.pso",
    "BasBF_Darken.pso",         "BasBF_Lighten.pso",       "BasBF_SoftLight.pso",
    "BasBF_HardLight.pso",      "BasBF_Exclusion.pso",     "BasBF_Normal_AlphaCh.pso",
    "BasBF_Add_AlphaCh.pso",    "BasBF_Multiple_AOnly.pso", "BasBF_Normal_PMA.pso",
    nullptr,                    "BasBF_Multiple_PMA.pso",  "BasBF_Difference_PMA.pso",
    "BasBF_Add_PMA.pso",        "BasBF_Screen_PMA.pso",    "BasBF_Overlay_PMA.pso",
    "BasBF_Dodge_PMA.pso",      "BasBF_Burn_PMA.pso",      "BasBF_Darken_PMA.pso",
    "BasBF_Lighten_PMA.pso",    "BasBF_SoftLight_PMA.pso", "BasBF_HardLight_PMA.pso",
    "BasBF_Exclusion_PMA.pso",  "BasBF_Normal_AlphaCh_PMA.pso", "BasBF_Add_AlphaCh_PMA.pso",
    "BasBF_Multiple_AOnly_PMA.pso",
};

// The shader of a prebuilt entry, made from the pack's code when its slot is empty.
int PrebuiltShaderD3D11(int index) {
  int size = 0;
  // Without a prebuilt set the pass is refused for want of a shader.
  const void* code = Graphics_D3D11_RgbaMixPrebuilt(index, &size);
  return FilterRgbaMixPrebuiltShader(index, code, size, -1);
}

int NamedShaderD3D11(int slot, int r, int g, int b, int a, int pma) {
  return FilterRgbaMixNamedShader(slot, r, g, b, a, pma, Graphics_D3D11_Filter_LoadShader, -1);
}

}  // namespace

int Graphics_D3D11_Filter_BlendModes(FilterWork* work) {
  if (D3D11Api.device == nullptr) return -1;
  const int code = work->code;
  if (code < 0 || code > 33 || kBlendNames[code] == nullptr) return -1;
  const int shader = Graphics_D3D11_Filter_FetchShader(kFilterSlotBlend + code, kBlendNames[code]);
  if (shader < 0) return -1;
  const float r = work->blendRatio;
  const float c[4] = {r, r, r, r};
  Graphics_D3D11_Filter_SetConstants(c, 4);
  Graphics_D3D11_Filter_DrawPass(shader, work, work->samplingFlag, 1, -1, 0, nullptr, -1, 0);
  return 0;
}

int Graphics_D3D11_Filter_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied) {
  if (D3D11Api.device == nullptr) return -1;
  const int pma = premultiplied ? 1 : 0;
  int s[4] = {red, green, blue, alpha};
  bool swap = false;
  int shader = -1;
  const auto within = [&](int low, int high) {
    for (int v : s)
      if (v < low || v > high) return false;
    return true;
  };
  const auto generic = [&] {
    return Graphics_D3D11_Filter_FetchShader(kFilterSlotMixGeneric + pma,
                                             pma ? "RGBAMix_Base_PMA.pso" : "RGBAMix_Base.pso");
  };
  const auto prebuilt = [&] { return PrebuiltShaderD3D11(pma + 2 * (s[3] + 4 * (s[2] + 4 * (s[1] + 4 * s[0])))); };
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
  } else if (s[0] == s[1] && s[1] == s[2] && s[0] != 3 && s[0] != 7 && ((s[3] >= 4 && s[0] <= 2) || (s[3] <= 3 && s[0] >= 4))) {
    if (s[0] >= 4) {
      swap = true;
      for (int i = 0; i < 3; ++i) s[i] -= 4;
      s[3] += 4;
    }
    shader = NamedShaderD3D11(kFilterSlotMixEqual + (s[0] * 4 + s[3] - 4) * 2 + pma, s[0], s[1], s[2], s[3], pma);
  } else if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] >= 4) {
    shader = NamedShaderD3D11(kFilterSlotMixSource + (s[3] - 4) * 2 + pma, 0, 1, 2, s[3], pma);
  } else if (s[0] == 4 && s[1] == 5 && s[2] == 6 && s[3] <= 3) {
    swap = true;
    s[0] = 0, s[1] = 1, s[2] = 2, s[3] += 4;
    shader = NamedShaderD3D11(kFilterSlotMixSource + (s[3] - 4) * 2 + pma, 0, 1, 2, s[3], pma);
  } else {
    shader = generic();
  }
  if (shader < 0) return -1;
  if (swap) std::swap(work->passSource, work->blendGraph);
  const float c[4] = {s[0] + 0.5f, s[1] + 0.5f, s[2] + 0.5f, s[3] + 0.5f};
  Graphics_D3D11_Filter_SetConstants(c, 4);
  Graphics_D3D11_Filter_DrawPass(shader, work, work->samplingFlag, 1, -1, 0, nullptr, -1, 0);
  if (swap) std::swap(work->passSource, work->blendGraph);
  return 0;
}

}  // namespace VaDed
