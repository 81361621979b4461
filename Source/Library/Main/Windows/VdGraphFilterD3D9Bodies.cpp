// The filter bodies on Direct3D 9: per filter its shader variant, constants, extra texture and
// sampling, drawn as one pass of the run inside the shared skeleton.
#include <cstring>

#include "VdD3D9ShaderConstant.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdShader.h"

namespace VaDed {

namespace {

constexpr int kPixelFloat = 3;
constexpr int kFilterArea = 1;
constexpr float kLuminance[3] = {0.299f, 0.587f, 0.114f};

struct PassPlan {
  int slot;
  const char* name;
  int nearest = 1;
  int extra = -1;         // graph for shader texture slot 1; -1 none
  int textureCount = 1;   // shader texture slots kept around the pass
  int divisor = 1;
  const void* vertices = nullptr;
};

// The skeleton every body shares: device, sampling, shader, binding kept, constants in area 1,
// the pass, binding put back and constants withdrawn; 0 once drawn.
int RunPass(FilterWork* work, const PassPlan& plan, const float* constants, int registers) {
  if (!GfxBackend_IsDeviceReady()) return -1;
  if (plan.nearest) Gfx_SetDrawMode(0);
  const int shader = Graphics_D3D9_Filter_FetchShader(plan.slot, plan.name);
  if (shader < 0) return -1;
  FilterShaderBinding binding{};
  Graphics_D3D9_Filter_SaveBinding(&binding, work->blendFlag || plan.textureCount > 1 ? 2 : 1);
  D3D9ShaderConstantManager* m = &Graphics_D3D9_ShaderConstantManager;
  Graphics_D3D9_ShaderConstant_SelectAreas(m, 3);
  if (registers > 0) Graphics_D3D9_ShaderConstant_Set(m, kPixelFloat, kFilterArea, 0, constants, registers, 1);
  Gfx_SetUserPixelShader(shader);
  if (plan.textureCount > 1) Gfx_SetShaderTexture(1, plan.extra);
  Graphics_D3D9_Filter_DrawPass(work, plan.divisor, plan.vertices);
  Graphics_D3D9_Filter_ApplyDrawState(&binding);
  if (registers > 0) Graphics_D3D9_ShaderConstant_Unset(m, kPixelFloat, kFilterArea, 0, registers);
  return 0;
}

}  // namespace

int Graphics_D3D9_Filter_Mono(FilterWork* work, float cb, float cr) {
  // The green offset takes both tints with a minus, as the software kernel's does.
  const float c[8] = {kLuminance[0], kLuminance[1], kLuminance[2], 0.0f,
                      1.402f * cr, -(0.34414f * cb) - 0.71414f * cr, 1.772f * cb, 0.0f};
  return RunPass(work, {kFilterSlotMono, "Mono.pso"}, c, 2);
}

int Graphics_D3D9_Filter_Invert(FilterWork* work, int premultiplied) {
  const int pma = premultiplied ? 1 : 0;
  return RunPass(work, {kFilterSlotInvert + pma, pma ? "Invert_PMA.pso" : "Invert.pso"}, nullptr, 0);
}

int Graphics_D3D9_Filter_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                                  int premultiplied) {
  float c[12] = {kLuminance[0], kLuminance[1], kLuminance[2], threshold / 255.0f};
  std::memcpy(c + 4, lowColor, 4 * sizeof(float));
  std::memcpy(c + 8, highColor, 4 * sizeof(float));
  const int pma = premultiplied ? 1 : 0;
  return RunPass(work, {kFilterSlotTwoColor + pma, pma ? "TwoColor_PMA.pso" : "TwoColor.pso"}, c, 3);
}

int Graphics_D3D9_Filter_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor,
                                     int premultiplied) {
  const auto split = [](uint32_t v, float* out) {
    out[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(v & 0xFF) / 255.0f;
    out[3] = static_cast<float>(v >> 24) / 255.0f;
  };
  float c[8];
  split(targetColor, c);
  split(replacementColor, c + 4);
  const int pma = premultiplied ? 1 : 0;
  return RunPass(work, {kFilterSlotReplacement + pma, pma ? "Replacement_PMA.pso" : "Replacement.pso"}, c, 2);
}

int Graphics_D3D9_Filter_PremultiplyAlpha(FilterWork* work) {
  return RunPass(work, {kFilterSlotPremultiply, "PremultipliedAlpha.pso"}, nullptr, 0);
}

int Graphics_D3D9_Filter_InterpolatedAlpha(FilterWork* work) {
  return RunPass(work, {kFilterSlotInterpolated, "InterpolatedAlpha.pso"}, nullptr, 0);
}

}  // namespace VaDed
