// The filter bodies on Direct3D 9: per filter its shader variant, constants, extra texture and
// sampling, drawn as one pass of the run inside the shared skeleton.
#include <cstdio>
#include <cstring>
#include <utility>

#include "VdD3D9ShaderConstant.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdShader.h"

namespace VaDed {

namespace {

// Turns the parameters of each graph filter into pixel shader constants and draws one pass from
// work->passSource to work->passTarget. A filter function picks a shader slot and a .pso name with
// the same variant index, fills a float array of four-float registers and hands both to
// RunPassD3D9, which owns the binding, drawing and restoring. The shader cache is keyed by slot
// alone, so a slot must keep to one name. Filters that need two passes tell them apart by
// work->passIndex, while Bicubic and Lanczos3 bring their own vertices through ScalePassD3D9.
constexpr int kFilterPixelFloat = 3;
constexpr int kFilterArea = 1;
// BT.601 luma weights; they add up to 1, so white keeps a brightness of 1.
constexpr float kLuminanceD3D9[3] = {0.299f, 0.587f, 0.114f};

// What differs from pass to pass. Callers fill it by position, so the order slot, name, nearest
// must stay: {slot, name, 0} clears nearest.
struct PassPlanD3D9 {
  int slot;
  const char* name;
  // Non-zero switches to draw mode 0; zero keeps the current mode, which
  // Graphics_D3D9_Filter_SaveDrawState sets to 1 when a run starts.
  int nearest = 1;
  int extra = -1;         // graph for shader texture slot 1; -1 none
  int textureCount = 1;   // shader texture slots kept around the pass
  // Shrinks only the quad on the target: a 256 pixel wide source rectangle with divisor 4 is drawn
  // 64 wide. It has no effect when vertices is set.
  int divisor = 1;
  // Null lets Graphics_D3D9_Filter_DrawPass build the quad from the work rectangle. Otherwise it
  // must point to four ScaleVertexD3D9 that live until the pass is drawn.
  const void* vertices = nullptr;
};

// The skeleton every body shares: device, sampling, shader, binding kept, constants in area 1,
// the pass, binding put back and constants withdrawn; 0 once drawn.
int RunPassD3D9(FilterWork* work, const PassPlanD3D9& plan, const float* constants, int registers) {
  if (!GfxBackend_IsDeviceReady()) return -1;
  if (plan.nearest) Gfx_SetDrawMode(0);
  // Fetched before the binding is saved or any constant set, so a missing shader can return
  // without anything to put back.
  const int shader = Graphics_D3D9_Filter_FetchShader(plan.slot, plan.name);
  if (shader < 0) return -1;
  FilterShaderBinding binding{};
  // Slot 1 is saved for a blend graph too, because Graphics_D3D9_Filter_DrawPass binds that graph
  // there itself, even when the plan names no extra texture.
  Graphics_D3D9_Filter_SaveBinding(&binding, work->blendFlag || plan.textureCount > 1 ? 2 : 1);
  D3D9ShaderConstantManager* m = &Graphics_D3D9_ShaderConstantManager;
  Graphics_D3D9_ShaderConstant_SelectAreas(m, 3);
  // Filters without constants pass a null pointer and 0 registers, so both this call and the
  // matching withdrawal are skipped for them.
  if (registers > 0) Graphics_D3D9_ShaderConstant_Set(m, kFilterPixelFloat, kFilterArea, 0, constants, registers, 1);
  Gfx_SetUserPixelShader(shader);
  // Must come before the draw. When work->blendFlag is set, Graphics_D3D9_Filter_DrawPass then
  // replaces this texture with the blend graph.
  if (plan.textureCount > 1) Gfx_SetShaderTexture(1, plan.extra);
  Graphics_D3D9_Filter_DrawPass(work, plan.divisor, plan.vertices);
  Graphics_D3D9_Filter_ApplyDrawState(&binding);
  if (registers > 0) Graphics_D3D9_ShaderConstant_Unset(m, kFilterPixelFloat, kFilterArea, 0, registers);
  return 0;
}

// The vertices of the scaling filters (format 0x844): the whole source texture over W x H at the
// target's top-left corner, eight coordinate pairs per corner.
struct ScaleVertexD3D9 {
  float x, y, z, rhw;
  uint32_t diffuse;
  float coords[16];
};
// 16 bytes of position, 4 of colour and 64 of coordinates. The draw passes 84 as its vertex
// stride, so a change of layout has to be made there and in the vertex format as well.
static_assert(sizeof(ScaleVertexD3D9) == 84, "the scaling vertex is 84 bytes");

// Builds a quad of width x height whose corners carry several texture coordinates, each shifted by
// a fixed number of texels, so that interpolation gives every pixel its sampling positions. The
// work rectangle and destination position take no part in this quad.
int ScalePassD3D9(FilterWork* work, int width, int height, bool lanczos) {
  int tw = 1, th = 1;
  Gfx_QueryGraphTexSize(work->passSource, &tw, &th);
  const float ftw = static_cast<float>(tw), fth = static_cast<float>(th);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
  ScaleVertexD3D9 v[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Direct3D 9 puts pixel centres on whole coordinates, so the quad moves by half a pixel: a
    // width of 100 spans -0.5 to 99.5 and covers pixels 0 to 99.
    v[i].x = corners[i][0] - 0.5f;
    v[i].y = corners[i][1] - 0.5f;
    v[i].rhw = 1.0f;
    for (int k = 0; k < 8; ++k) {
      // Lanczos uses six coordinate pairs, one per row from -2.5 to 2.5 texels; the last two stay
      // zero from the initialiser.
      if (lanczos && k >= 6) continue;
      // Bicubic pairs 0 to 3 lie in column -1.5 and pairs 4 to 7 in column -0.5, each with rows
      // -1.5 to 1.5.
      const float dx = lanczos ? -0.5f : k < 4 ? -1.5f : -0.5f;
      const float dy = lanczos ? -2.5f + static_cast<float>(k) : -1.5f + static_cast<float>(k % 4);
      v[i].coords[2 * k] = corners[i][2] + dx / ftw;
      v[i].coords[2 * k + 1] = corners[i][3] + dy / fth;
    }
  }
  // c[4] is the horizontal step between columns. For bicubic, two texels added to columns -1.5 and
  // -0.5 give 0.5 and 1.5, which completes a 4 x 4 block; Lanczos steps one texel at a time.
  const float c[8] = {ftw, fth, 0.0f, 0.0f, (lanczos ? 1.0f : 2.0f) / ftw, 0.0f, 0.0f, 0.0f};
  PassPlanD3D9 plan{lanczos ? kFilterSlotLanczos3 : kFilterSlotBicubic, lanczos ? "Lanczos3.pso" : "Bicubic.pso"};
  plan.vertices = v;
  return RunPassD3D9(work, plan, c, 2);
}

}  // namespace

int Graphics_D3D9_Filter_Mono(FilterWork* work, float cb, float cr) {
  // The first register weighs the brightness, the second holds the colour offsets of the YCbCr to
  // RGB conversion. With cb and cr both 0 the offsets vanish and leave grey; cr = 0.1 gives red
  // +0.1402 and green -0.0714.
  const float c[8] = {kLuminanceD3D9[0], kLuminanceD3D9[1], kLuminanceD3D9[2], 0.0f,
                      1.402f * cr, 0.34414f * cb - 0.71414f * cr, 1.772f * cb, 0.0f};
  return RunPassD3D9(work, {kFilterSlotMono, "Mono.pso"}, c, 2);
}

int Graphics_D3D9_Filter_Gauss(FilterWork* work, int size, float, const float* weights) {
  static const char* const kNames[3] = {"Gauss_08Pixel_PS.pso", "Gauss_16Pixel_PS.pso", "Gauss_32Pixel_PS.pso"};
  // Any size other than 16 or 32 takes the 8 pixel shader.
  const int variant = size == 16 ? 1 : size == 32 ? 2 : 0;
  int tw = 1, th = 1;
  Gfx_QueryGraphTexSize(work->passSource, &tw, &th);
  // 21 registers: c0 the texture size, c1 to c4 the sixteen weights, c5 to c20 one offset each.
  float c[84] = {static_cast<float>(tw), static_cast<float>(th)};
  // c0.zw are not the blur's: they keep what the filter's c0 held before.
  std::memcpy(c + 2, Graphics_D3D9_ShaderConstantManager.values[kFilterPixelFloat][kFilterArea] + 2 * sizeof(float),
              2 * sizeof(float));
  std::memcpy(c + 4, weights, 16 * sizeof(float));
  for (int k = 0; k < 16; ++k) {
    // Offsets run 0, 1.5, 3.5 up to 29.5 texels. Past the centre each one falls midway between two
    // texels, so linear sampling averages a pair in one read; this is why the plan clears nearest.
    const float o = k == 0 ? 0.0f : 2.0f * static_cast<float>(k) - 0.5f;
    // Pass 0 spreads the offsets along x and the other pass along y, so one shader serves both
    // directions.
    c[20 + 4 * k] = work->passIndex == 0 ? o / static_cast<float>(tw) : 0.0f;
    c[21 + 4 * k] = work->passIndex == 0 ? 0.0f : o / static_cast<float>(th);
  }
  const int result = RunPassD3D9(work, {kFilterSlotGauss + variant, kNames[variant], 0}, c, 21);
  if (result < 0 || work->passIndex != 0) return result;
  // The vertical pass reads below the rectangle: the last row of the horizontal result is
  // stretched down to the bottom of the work graph, as the edge clamp of the software blur.
  int targetW = 0, targetH = 0;
  if (Gfx_QueryGraphTexSize(work->passTarget, &targetW, &targetH) < 0 || targetW <= 0 || targetH <= 0) return result;
  const int w = work->right - work->left, h = work->bottom - work->top;
  const float x1 = static_cast<float>(work->destX) - 0.5f, x2 = static_cast<float>(work->destX + w) - 0.5f;
  // With destY 0, a height of 100 and a work graph 128 high, this fills rows 100 to 127 from v =
  // 99.5 / 128. If the result already reaches the bottom, both edges coincide and nothing is
  // drawn.
  const float y1 = static_cast<float>(work->destY + h) - 0.5f, y2 = static_cast<float>(targetH) - 0.5f;
  const float u1 = static_cast<float>(work->destX) / targetW, u2 = static_cast<float>(work->destX + w) / targetW;
  // The centre of the last row: its top edge would mix it half and half with the row above.
  const float v = (static_cast<float>(work->destY + h) - 0.5f) / targetH;
  const GfxVertex2D corner[4] = {{x1, y1, 0, 1, 255, 255, 255, 255, u1, v},
                                 {x2, y1, 0, 1, 255, 255, 255, 255, u2, v},
                                 {x1, y2, 0, 1, 255, 255, 255, 255, u1, v},
                                 {x2, y2, 0, 1, 255, 255, 255, 255, u2, v}};
  const GfxVertex2D list[6] = {corner[0], corner[1], corner[2], corner[1], corner[3], corner[2]};
  // Render-target slot 0 still holds the pass target.
  // With transparency on, the draw carries the row's alpha too: without it every row below
  // would be opaque and the vertical pass would raise the alpha of the bottom rows.
  Gfx_DrawPolygonList2D(list, 2, 0, work->passTarget, 1);
  // The strip must be drawn before the vertical pass samples this graph, so it may not wait in the
  // batch.
  FlushVertexBatch(0);
  return result;
}

int Graphics_D3D9_Filter_DownScale(FilterWork* work, int divisor) {
  static const char* const kNames[3] = {"DownScaleX2.pso", "DownScaleX4.pso", "DownScaleX8.pso"};
  const GraphEntry* source = Gfx_FindGraphEntry(work->passSource, 0);
  if (source == nullptr || source->origImage == nullptr || source->origImage->tileCount < 1) return -1;
  const int variant = divisor == 4 ? 1 : divisor == 8 ? 2 : 0;
  const float tw = static_cast<float>(source->origImage->tiles[0].textureWidth);
  const float th = static_cast<float>(source->origImage->tiles[0].textureHeight);
  // Room for 16 registers, exactly what divisor 8 needs.
  float c[64] = {};
  int registers = 0;
  const auto add = [&](int x, int y) {
    c[4 * registers] = static_cast<float>(x) / tw;
    c[4 * registers + 1] = static_cast<float>(y) / th;
    ++registers;
  };
  // Each target pixel samples at a corner shared by four texels, so one linear read averages 2 x
  // 2. Divisor 4 takes four such reads at -1 and 1 for 4 x 4 texels, and divisor 8 takes sixteen
  // at -3, -1, 1 and 3 for 8 x 8.
  if (divisor == 2) {
    add(0, 0);
  } else if (divisor == 4) {
    for (const auto& p : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) add(p.first, p.second);
  } else if (divisor == 8) {
    for (int y = -3; y <= 3; y += 2)
      for (int x = -3; x <= 3; x += 2) add(x, y);
  }
  PassPlanD3D9 plan{kFilterSlotDownScale + variant, kNames[variant], 0};
  plan.divisor = divisor;
  return RunPassD3D9(work, plan, c, registers);
}

int Graphics_D3D9_Filter_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag,
                                    const float* fillColor, int premultiplied) {
  static const char* const kNames[8] = {"BrightClipLess.pso",        "BrightClipLess_PMA.pso",
                                        "BrightClipFillLess.pso",    "BrightClipFillLess_PMA.pso",
                                        "BrightClipGreater.pso",     "BrightClipGreater_PMA.pso",
                                        "BrightClipFillGreater.pso", "BrightClipFillGreater_PMA.pso"};
  const int fill = fillFlag == 1 ? 1 : 0;
  // Follows the order of kNames: compare 5 with fill and straight alpha gives 0 + 2 + 4 = 6,
  // BrightClipFillGreater.pso.
  const int index = (premultiplied ? 1 : 0) + 2 * fill + 4 * (compare == 5 ? 1 : 0);
  float c[12] = {threshold, threshold, threshold, threshold, kLuminanceD3D9[0], kLuminanceD3D9[1], kLuminanceD3D9[2], 0.0f};
  const bool withColour = fill && fillColor != nullptr;
  if (withColour) std::memcpy(c + 8, fillColor, 4 * sizeof(float));
  // A clipped pixel without fill keeps the target's pixel: a work graph standing in for the
  // destination starts as the destination's pixels.
  if (!fill && work->destEntry != nullptr && Gfx_FindGraphEntry(work->passTarget, 0) != work->destEntry) {
    const int w = work->right - work->left, h = work->bottom - work->top;
    // Copies the rectangle to the same position and has to precede the pass, which would otherwise
    // be overwritten.
    Gfx_BlitGraphToGraph(work->destEntry->header.handle, 0, 0, work->destX, work->destY, work->destX + w,
                         work->destY + h, work->destX, work->destY, work->passTarget);
  }
  return RunPassD3D9(work, {kFilterSlotBrightClip + index, kNames[index]}, c, withColour ? 3 : 2);
}

int Graphics_D3D9_Filter_BrightScale(FilterWork* work, int low, int high, int premultiplied) {
  float c[4];
  FilterBrightScaleConstants(low, high, c);
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D9(work, {kFilterSlotBrightScale + pma, pma ? "BrightnessScale_PMA.pso" : "BrightnessScale.pso"}, c, 1);
}

int Graphics_D3D9_Filter_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness,
                             int premultiplied) {
  // Hue mode 1 is one pass; hue mode 0 brightens in pass 0 and shifts the hue in pass 1.
  static const char* const kNames[6] = {"Hsb_RGB_TO_HSB.pso", "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_HLOCK.pso",
                                        "Hsb_HSB_HLOCK_PMA.pso", "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_TO_RGB_PMA.pso"};
  // Type 1 always takes variant 1. Otherwise pass 0 takes variant 0 and pass 1 variant 2, so a
  // premultiplied second pass ends at index 5.
  const int variant = type == 1 ? 1 : work->passIndex == 0 ? 0 : 2;
  const int index = (premultiplied ? 1 : 0) + 2 * variant;
  float c[12];
  FilterHsbConstants(hue, saturation, brightness, c);
  return RunPassD3D9(work, {kFilterSlotHsb + index, kNames[index]}, c, 3);
}

int Graphics_D3D9_Filter_Level(FilterWork* work, float inputLow, float inputHigh, float, float outputLow,
                               float outputHigh, int premultiplied) {
  const int pma = premultiplied ? 1 : 0;
  // The shader takes the whole-step levels from these; an empty input range gives an infinite
  // reciprocal, which it reads as a step at the one level.
  const float c[4] = {inputLow, 1.0f / (inputHigh - inputLow), outputLow, outputHigh};
  PassPlanD3D9 plan{kFilterSlotLevel + pma, pma ? "Level_PMA.pso" : "Level.pso", 0};
  // The curve graph is read from the shader cache array, so it has to be stored there before this
  // call; a negative entry ends the filter before anything is drawn.
  plan.extra = FilterShaderCache[kFilterSlotLevelCurveGraph];
  plan.textureCount = 2;
  if (plan.extra < 0) return -1;
  return RunPassD3D9(work, plan, c, 1);
}

int Graphics_D3D9_Filter_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied) {
  static const char* const kNames[4] = {"GradientMap.pso", "GradientMap_PMA.pso", "GradientMapRev.pso",
                                        "GradientMapRev_PMA.pso"};
  // Reverse selects the second pair of names: reversed with straight alpha gives 2,
  // GradientMapRev.pso.
  const int index = (premultiplied ? 1 : 0) + 2 * (reverse ? 1 : 0);
  const GraphEntry* gradient = Gfx_FindGraphEntry(gradientGraph, 0);
  if (gradient == nullptr) return -1;
  int tw = 1, th = 1;
  Gfx_QueryGraphTexSize(gradientGraph, &tw, &th);
  // c1, c2: where the gradient's first row lies in its texture, for the shader's look-up.
  const float c[12] = {kLuminanceD3D9[0],
                       kLuminanceD3D9[1],
                       kLuminanceD3D9[2],
                       0.0f,
                       static_cast<float>(gradient->width),
                       static_cast<float>(gradient->useX),
                       static_cast<float>(gradient->useY),
                       0.0f,
                       1.0f / static_cast<float>(tw),
                       1.0f / static_cast<float>(th),
                       0.0f,
                       0.0f};
  PassPlanD3D9 plan{kFilterSlotGradientMap + index, kNames[index]};
  plan.extra = gradientGraph;
  plan.textureCount = 2;
  return RunPassD3D9(work, plan, c, 3);
}

int Graphics_D3D9_Filter_YuvToRgb(FilterWork* work, int uvGraph) {
  static const char* const kNames[4] = {"Y2uv2ToRgb.pso", "Y2uv1ToRgb.pso", "Y2uv2ToRgb_RRA.pso",
                                        "Y2uv1ToRgb_RRA.pso"};
  const bool alphaHalf = work->code == 15 || work->code == 16;
  // A separate chroma graph selects the odd entries, and codes 15 and 16 select the last two.
  const int index = (uvGraph >= 0 ? 1 : 0) + 2 * (alphaHalf ? 1 : 0);
  int tw = 1, th = 1, yw = 0, yh = 0;
  Gfx_QueryGraphTexSize(work->passSource, &tw, &th);
  Gfx_GetGraphSize(work->passSource, &yw, &yh);
  float c[4] = {};
  int registers = 0;
  if (uvGraph >= 0) {
    int uw = 0, uh = 0, utw = 1, uth = 1;
    Gfx_GetGraphSize(uvGraph, &uw, &uh);
    Gfx_QueryGraphTexSize(uvGraph, &utw, &uth);
    const float yu = static_cast<float>(yw) / tw, yv = static_cast<float>(yh) / th;
    const float uu = static_cast<float>(uw) / utw, uv = static_cast<float>(uh) / uth;
    // Converts luma coordinates to chroma ones, as the graphs may fill different shares of their
    // textures. Luma 100 of 128 texels and chroma 50 of 128 give 0.78125 and 0.390625, hence a
    // factor of 0.5.
    c[0] = uu / yu;
    c[1] = uv / yv;
    // Half of the used width, the middle of the image in texture coordinates.
    c[2] = yu * 0.5f;
    c[3] = uu * 0.5f;
    registers = 1;
  } else if (alphaHalf) {
    c[2] = static_cast<float>(yw) / tw * 0.5f;
    registers = 1;
  }
  PassPlanD3D9 plan{kFilterSlotYuv + index, kNames[index]};
  plan.extra = uvGraph;
  plan.textureCount = 2;
  return RunPassD3D9(work, plan, c, registers);
}

int Graphics_D3D9_Filter_Bicubic(FilterWork* work, int width, int height) {
  return ScalePassD3D9(work, width, height, false);
}

int Graphics_D3D9_Filter_Lanczos3(FilterWork* work, int width, int height) {
  return ScalePassD3D9(work, width, height, true);
}

int Graphics_D3D9_Filter_BlendModes(FilterWork* work) {
  static const char* const kWords[17] = {"Normal",   nullptr,    "Multiple",  "Difference", "Add",
                                         "Screen",   "Overlay",  "Dodge",     "Burn",       "Darken",
                                         "Lighten",  "SoftLight", "HardLight", "Exclusion",  "Normal_AlphaCh",
                                         "Add_AlphaCh", "Multiple_AOnly"};
  const int code = work->code;
  // Codes 17 to 33 repeat the modes 0 to 16 with premultiplied alpha, so 19 becomes
  // BasBF_Multiple_PMA.pso. Codes 1 and 18 have no word and are refused; the range test must come
  // first, as it guards the index.
  if (code < 0 || code > 33 || kWords[code % 17] == nullptr) return -1;
  // The longest name takes 28 characters and its terminator.
  char name[48];
  std::snprintf(name, sizeof name, "BasBF_%s%s.pso", kWords[code % 17], code >= 17 ? "_PMA" : "");
  const float r = work->blendRatio;
  const float c[8] = {r, r, r, r, 1.0f, 1.0f, 1.0f, 1.0f};
  PassPlanD3D9 plan{kFilterSlotBlend + code, name, 0};
  plan.textureCount = 2;
  plan.extra = work->blendGraph;
  return RunPassD3D9(work, plan, c, 2);
}

int Graphics_D3D9_Filter_Invert(FilterWork* work, int premultiplied) {
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D9(work, {kFilterSlotInvert + pma, pma ? "Invert_PMA.pso" : "Invert.pso"}, nullptr, 0);
}

int Graphics_D3D9_Filter_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                                  int premultiplied) {
  // The threshold comes on a 0 to 255 scale and goes to the shader as 0 to 1: 128 becomes about
  // 0.502. Both colours must point to four floats.
  float c[12] = {kLuminanceD3D9[0], kLuminanceD3D9[1], kLuminanceD3D9[2], threshold / 255.0f};
  std::memcpy(c + 4, lowColor, 4 * sizeof(float));
  std::memcpy(c + 8, highColor, 4 * sizeof(float));
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D9(work, {kFilterSlotTwoColor + pma, pma ? "TwoColor_PMA.pso" : "TwoColor.pso"}, c, 3);
}

int Graphics_D3D9_Filter_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor,
                                     int premultiplied) {
  float c[8];
  // Each split colour fills one register, the target colour first and its replacement second.
  FilterSplitColor(targetColor, c);
  FilterSplitColor(replacementColor, c + 4);
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D9(work, {kFilterSlotReplacement + pma, pma ? "Replacement_PMA.pso" : "Replacement.pso"}, c, 2);
}

int Graphics_D3D9_Filter_PremultiplyAlpha(FilterWork* work) {
  return RunPassD3D9(work, {kFilterSlotPremultiply, "PremultipliedAlpha.pso"}, nullptr, 0);
}

int Graphics_D3D9_Filter_InterpolatedAlpha(FilterWork* work) {
  return RunPassD3D9(work, {kFilterSlotInterpolated, "InterpolatedAlpha.pso"}, nullptr, 0);
}

}  // namespace VaDed
