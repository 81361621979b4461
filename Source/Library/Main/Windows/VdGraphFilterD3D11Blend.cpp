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

// The shader of a prebuilt entry, made from the pack's code when its slot is empty; -1 when the
// pack has no such entry, -2 when the shader could not be made.
int PrebuiltShaderD3D11(int index) {
  int size = 0;
  const void* code = Graphics_D3D11_RgbaMixPrebuilt(index, &size);
  return FilterRgbaMixPrebuiltShader(index, code, size, -2);
}

int NamedShaderD3D11(int slot, int r, int g, int b, int a, int pma) {
  return FilterRgbaMixNamedShader(slot, r, g, b, a, pma, Graphics_D3D11_Filter_LoadShader, -2);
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
  const FilterRgbaMixChoice choice = FilterRgbaMixChoose(red, green, blue, alpha, pma);
  const int* s = choice.selectors;
  const bool swap = choice.swap;
  // -1: no prebuilt set, and the pass refuses to draw without a shader; below -1: a shader could
  // not be made.
  int shader = -1;
  if (choice.kind == FilterRgbaMixChoice::kPrebuilt) {
    shader = PrebuiltShaderD3D11(choice.slot);
  } else if (choice.kind == FilterRgbaMixChoice::kNamed) {
    shader = NamedShaderD3D11(choice.slot, s[0], s[1], s[2], s[3], pma);
  } else {
    const int h = Graphics_D3D11_Filter_FetchShader(kFilterSlotMixGeneric + pma,
                                                    pma ? "RGBAMix_Base_PMA.pso" : "RGBAMix_Base.pso");
    shader = h < 0 ? -2 : h;
  }
  if (shader < -1) return -1;
  if (swap) std::swap(work->passSource, work->blendGraph);
  const float c[4] = {s[0] + 0.5f, s[1] + 0.5f, s[2] + 0.5f, s[3] + 0.5f};
  Graphics_D3D11_Filter_SetConstants(c, 4);
  Graphics_D3D11_Filter_DrawPass(shader, work, work->samplingFlag, 1, -1, 0, nullptr, -1, 0);
  if (swap) std::swap(work->passSource, work->blendGraph);
  return 0;
}

}  // namespace VaDed
