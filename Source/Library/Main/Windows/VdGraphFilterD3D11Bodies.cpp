// The filter bodies on Direct3D 11: per filter its shader variant, constants, textures and
// sampling, drawn as one pass of the run.
#include <cstring>

#include "VdD3D11Api.h"
#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphFilterD3D11.h"
#include "VdGraphics.h"

namespace VaDed {

namespace {

// Draws single filter passes on Direct3D 11. Each body turns its parameters into a shader variant
// and an array of constants, laid out four floats to a register, and passes both to RunPassD3D11,
// which fetches the shader, uploads the constants and draws. Source, target and rectangle come
// from the FilterWork, so the run must have set up the pass before a body is called. The blur and
// the brightness clip also copy pixels between graphs around their pass, and the scaling filters
// supply their own vertices. A body returns -1 when something it needs is missing.
constexpr float kLuminanceD3D11[3] = {0.299f, 0.587f, 0.114f};

// What a body may vary in its pass. The defaults mean linear sampling off, no reduction, no second
// graph (-1) and no caller vertices, so most bodies give only slot and name.
struct PassPlanD3D11 {
  int slot;
  const char* name;
  int linear = 0;
  int divisor = 1;
  int second = -1;
  const void* vertices = nullptr;
};

// The skeleton every body shares: device, shader, constants, the pass; 0 once drawn.
int RunPassD3D11(FilterWork* work, const PassPlanD3D11& plan, const float* constants, int count) {
  if (D3D11Api.device == nullptr) return -1;
  const int shader = Graphics_D3D11_Filter_FetchShader(plan.slot, plan.name);
  if (shader < 0) return -1;
  // With a count of 0 the constants pointer is not read and the constant buffer keeps its earlier
  // contents, which is why bodies without constants may pass null.
  if (count > 0) Graphics_D3D11_Filter_SetConstants(constants, count);
  Graphics_D3D11_Filter_DrawPass(shader, work, plan.linear, plan.divisor, plan.second, 0, plan.vertices, -1, 0);
  return 0;
}

// Gives the Direct3D objects of a graph's first tile, or null when the entry, the tile or its
// back-end data is absent. Further tiles are not looked at.
const Graphics_D3D11_TextureRecord* FirstTileObjects(const GraphEntry* entry) {
  if (entry == nullptr || entry->drawTileCount < 1 || entry->drawTiles[0].tile == nullptr) return nullptr;
  return entry->drawTiles[0].tile->backend != nullptr ? D3D11Tile(entry->drawTiles[0].tile) : nullptr;
}

// Gives the size of the texture behind the source, which can exceed the graph itself; bodies
// divide by it to turn texel distances into texture coordinates. The size starts at 1 by 1 so the
// divisors are set even if the query writes nothing.
void SourceTexSize(const FilterWork* work, float* tw, float* th) {
  int w = 1, h = 1;
  Gfx_QueryGraphTexSize(work->passSource, &w, &h);
  *tw = static_cast<float>(w);
  *th = static_cast<float>(h);
}

// Which sampled channel holds a plane's first and second byte: a one- or two-channel graph keeps
// them in red and green, a colour graph in blue and green (its bytes in memory order).
bool HoldsChannelsFromRed(int graph) {
  // A graph that cannot be resolved, like any format not listed below, counts as a colour graph.
  const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (entry == nullptr || entry->drawTileCount < 1 || entry->drawTiles[0].tile == nullptr) return false;
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(entry->drawTiles[0].tile);
  if (objects == nullptr || objects->texture == nullptr) return false;
  D3D11_TEXTURE2D_DESC desc{};
  objects->texture->GetDesc(&desc);
  switch (desc.Format) {
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_R8G8_UNORM:
      return true;
    default:
      return false;
  }
}

}  // namespace

int Graphics_D3D11_Filter_Mono(FilterWork* work, float cb, float cr) {
  // The first register holds the luminance weights, the second a term for red, green and blue
  // worked out from cb and cr. With both at 0 that term vanishes; cr = 0.1 gives red 0.1402.
  const float c[8] = {kLuminanceD3D11[0], kLuminanceD3D11[1], kLuminanceD3D11[2], 0.0f,
                      1.402f * cr, 0.34414f * cb - 0.71414f * cr, 1.772f * cb, 0.0f};
  return RunPassD3D11(work, {kFilterSlotMono, "Mono.pso"}, c, 8);
}

// Draws one direction of the blur: passIndex 0 is horizontal, any other vertical. The 48 constants
// are 16 weights followed by 16 offset pairs, so weights must point to at least 16 floats. A size
// other than 16 or 32 takes the 8-pixel shader.
int Graphics_D3D11_Filter_Gauss(FilterWork* work, int size, float, const float* weights) {
  static const char* const kNames[3] = {"Gauss_08Pixel_PS.pso", "Gauss_16Pixel_PS.pso", "Gauss_32Pixel_PS.pso"};
  const int variant = size == 16 ? 1 : size == 32 ? 2 : 0;
  float tw = 1.0f, th = 1.0f;
  SourceTexSize(work, &tw, &th);
  float c[48] = {};
  std::memcpy(c, weights, 16 * sizeof(float));
  for (int k = 0; k < 16; ++k) {
    // The offsets run 0, 1.5, 3.5 up to 29.5. Each one after the first falls midway between two
    // texels, so with linear sampling one fetch averages both: 1.5 covers texels 1 and 2.
    const float o = k == 0 ? 0.0f : 2.0f * static_cast<float>(k) - 0.5f;
    c[16 + 2 * k] = work->passIndex == 0 ? o / tw : 0.0f;
    c[17 + 2 * k] = work->passIndex == 0 ? 0.0f : o / th;
  }
  const int result = RunPassD3D11(work, {kFilterSlotGauss + variant, kNames[variant], 1}, c, 48);
  // The rest runs only after a horizontal pass that was drawn. It prepares the vertical pass, and
  // if it cannot be done the pass result is still returned.
  if (result < 0 || work->passIndex != 0) return result;
  // The vertical pass reads below the rectangle: the last row of the horizontal result is
  // stretched down to the bottom of the work graph, as the edge clamp of the software blur.
  const GraphEntry* target = Gfx_FindGraphEntry(work->passTarget, 0);
  const int h = work->bottom - work->top, w = work->right - work->left;
  int targetW = 0, targetH = 0;
  if (target == nullptr || Gfx_QueryGraphTexSize(work->passTarget, &targetW, &targetH) < 0) return result;
  // A result that already ends at the bottom of the texture leaves no rows to fill.
  if (work->destY + h == targetH) return result;
  const Graphics_D3D11_TextureRecord* objects = FirstTileObjects(target);
  if (objects == nullptr || objects->resourceView == nullptr || objects->targetView == nullptr) return result;
  // For a result 100 rows high at destY 0 in a texture 128 high, lastRow is row 99 and below is
  // rows 100 to 127.
  const RECT lastRow{work->destX, work->destY + h - 1, work->destX + w, work->destY + h};
  const RECT below{work->destX, work->destY + h, work->destX + w, targetH};
  // A texture cannot be read and drawn at once: the row goes through a copy of its own.
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(w);
  desc.Height = 1;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = kD3D11GraphFormat;
  desc.SampleDesc = {1, 0};
  // The row texture is first drawn to and then read, so it needs both bind flags.
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D* rowTexture = nullptr;
  ID3D11ShaderResourceView* rowView = nullptr;
  ID3D11RenderTargetView* rowTarget = nullptr;
  if (D3D11Api_Device_CreateTexture2D(&desc, nullptr, &rowTexture) == S_OK &&
      D3D11Api_Device_CreateShaderResourceView(rowTexture, nullptr, &rowView) == S_OK &&
      D3D11Api_Device_CreateRenderTargetView(rowTexture, nullptr, &rowTarget) == S_OK) {
    // The first transfer saves the last row in the one-row texture, the second stretches that row
    // over the area below; their order cannot be swapped.
    const RECT whole{0, 0, w, 1};
    Graphics_D3D11_TransferRectEx(objects->resourceView, &lastRow, rowTarget, &whole, 0, D3D11TransferExtras{});
    Graphics_D3D11_TransferRectEx(rowView, &whole, objects->targetView, &below, 0, D3D11TransferExtras{});
  }
  D3D11Api_ReleaseAndClear(rowTarget, D3D11Api_RenderTargetView_Release);
  Graphics_D3D11_ReleaseShaderResourceView(rowView);
  D3D11Api_ReleaseAndClear(rowTexture, D3D11Api_Texture2D_Release);
  return result;
}

// Averages blocks of divisor by divisor texels. Each tap lies on a corner shared by four texels,
// so linear sampling makes it the mean of a 2 by 2 group; the number of taps grows with the
// divisor.
int Graphics_D3D11_Filter_DownScale(FilterWork* work, int divisor) {
  static const char* const kNames[3] = {"DownScaleX2.pso", "DownScaleX4.pso", "DownScaleX8.pso"};
  const GraphEntry* source = Gfx_FindGraphEntry(work->passSource, 0);
  if (source == nullptr) return -1;
  const int variant = divisor == 4 ? 1 : divisor == 8 ? 2 : 0;
  float tw = 1.0f, th = 1.0f;
  SourceTexSize(work, &tw, &th);
  float c[32] = {};
  int count = 0;
  if (divisor == 4) {
    // Four taps one texel from the block's centre cover its 4 by 4 texels.
    const float points[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& p : points) {
      c[count++] = p[0] / tw;
      c[count++] = p[1] / th;
    }
  } else if (divisor == 8) {
    // The steps -3, -1, 1 and 3 in both directions give 16 taps, which cover 8 by 8 texels and
    // fill all 32 floats of c.
    for (int y = -3; y <= 3; y += 2) {
      for (int x = -3; x <= 3; x += 2) {
        c[count++] = static_cast<float>(x) / tw;
        c[count++] = static_cast<float>(y) / th;
      }
    }
  } else if (divisor == 2) {
    count = 2;  // the one offset (0, 0)
  }
  return RunPassD3D11(work, {kFilterSlotDownScale + variant, kNames[variant], 1, divisor}, c, count);
}

int Graphics_D3D11_Filter_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag,
                                     const float* fillColor, int premultiplied) {
  static const char* const kNames[8] = {"BrightClipLess.pso",        "BrightClipLess_PMA.pso",
                                        "BrightClipFillLess.pso",    "BrightClipFillLess_PMA.pso",
                                        "BrightClipGreater.pso",     "BrightClipGreater_PMA.pso",
                                        "BrightClipFillGreater.pso", "BrightClipFillGreater_PMA.pso"};
  const int fill = fillFlag == 1 ? 1 : 0;
  // The index adds 1 for premultiplied, 2 for fill and 4 for compare 5, in the order of kNames:
  // compare 5 with fill and no premultiplied alpha gives 6, BrightClipFillGreater.pso. Any other
  // compare value selects a Less shader.
  const int index = (premultiplied ? 1 : 0) + 2 * fill + 4 * (compare == 5 ? 1 : 0);
  // The threshold is uploaded as given, in all four components, whereas TwoColor divides its own
  // by 255.
  float c[12] = {threshold, threshold, threshold, threshold, kLuminanceD3D11[0], kLuminanceD3D11[1], kLuminanceD3D11[2], 0.0f};
  if (fill && fillColor != nullptr) std::memcpy(c + 8, fillColor, 4 * sizeof(float));
  // A clipped pixel without fill keeps the target's pixel: a work graph standing in for the
  // destination starts as the destination's pixels.
  const GraphEntry* target = Gfx_FindGraphEntry(work->passTarget, 0);
  if (!fill && target != nullptr && work->destEntry != nullptr && target != work->destEntry) {
    const Graphics_D3D11_TextureRecord* from = FirstTileObjects(work->destEntry);
    const Graphics_D3D11_TextureRecord* to = FirstTileObjects(target);
    const int w = work->right - work->left, h = work->bottom - work->top;
    // One rectangle serves both sides, so the pixels keep their destination position in the work
    // graph. The copy has to come before the pass, which draws over it.
    const RECT rect{work->destX, work->destY, work->destX + w, work->destY + h};
    if (from != nullptr && to != nullptr && from->resourceView != nullptr && to->targetView != nullptr)
      Graphics_D3D11_TransferRectEx(from->resourceView, &rect, to->targetView, &rect, 0, D3D11TransferExtras{});
  }
  // A fill without a colour leaves the fill register as the last pass left it.
  return RunPassD3D11(work, {kFilterSlotBrightClip + index, kNames[index]}, c, fill && fillColor != nullptr ? 12 : 8);
}

int Graphics_D3D11_Filter_BrightScale(FilterWork* work, int low, int high, int premultiplied) {
  float c[4];
  FilterBrightScaleConstants(low, high, c);
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D11(work, {kFilterSlotBrightScale + pma, pma ? "BrightnessScale_PMA.pso" : "BrightnessScale.pso"}, c, 4);
}

int Graphics_D3D11_Filter_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness,
                              int premultiplied) {
  static const char* const kNames[4] = {"Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso", "Hsb_HSB_HLOCK.pso",
                                        "Hsb_HSB_HLOCK_PMA.pso"};
  // Only type 1 selects the HLOCK pair, entries 2 and 3; every other type uses the base pair.
  const int index = (premultiplied ? 1 : 0) + 2 * (type == 1 ? 1 : 0);
  float c[12];
  FilterHsbConstants(hue, saturation, brightness, c);
  return RunPassD3D11(work, {kFilterSlotHsb + index, kNames[index]}, c, 12);
}

int Graphics_D3D11_Filter_Invert(FilterWork* work, int premultiplied) {
  const int pma = premultiplied ? 1 : 0;
  // The variant alone carries the setting; no constants are uploaded.
  return RunPassD3D11(work, {kFilterSlotInvert + pma, pma ? "Invert_PMA.pso" : "Invert.pso"}, nullptr, 0);
}

int Graphics_D3D11_Filter_Level(FilterWork* work, float inputLow, float inputHigh, float, float outputLow,
                                float outputHigh, int premultiplied) {
  const int pma = premultiplied ? 1 : 0;
  // The shader takes the whole-step levels from these; an empty input range gives an infinite
  // reciprocal, which it reads as a step at the one level.
  const float c[4] = {inputLow, 1.0f / (inputHigh - inputLow), outputLow, outputHigh};
  PassPlanD3D11 plan{kFilterSlotLevel + pma, pma ? "Level_PMA.pso" : "Level.pso", 1};
  // This cache slot holds a graph handle rather than a shader. The graph is bound as the second
  // texture and must exist before the call; a negative handle ends the body with -1. The gamma
  // argument is not used here.
  plan.second = FilterShaderCache[kFilterSlotLevelCurveGraph];
  if (plan.second < 0) return -1;
  return RunPassD3D11(work, plan, c, 4);
}

int Graphics_D3D11_Filter_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                                   int premultiplied) {
  // The threshold comes on a 0 to 255 scale and shares the first register with the weights: 51
  // becomes 0.2. Both colours must point to four floats.
  float c[12] = {kLuminanceD3D11[0], kLuminanceD3D11[1], kLuminanceD3D11[2], threshold / 255.0f};
  std::memcpy(c + 4, lowColor, 4 * sizeof(float));
  std::memcpy(c + 8, highColor, 4 * sizeof(float));
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D11(work, {kFilterSlotTwoColor + pma, pma ? "TwoColor_PMA.pso" : "TwoColor.pso"}, c, 12);
}

int Graphics_D3D11_Filter_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied) {
  static const char* const kNames[4] = {"GradientMap.pso", "GradientMap_PMA.pso", "GradientMapRev.pso",
                                        "GradientMapRev_PMA.pso"};
  // Premultiplied adds 1 and reverse adds 2, so a reversed map with premultiplied alpha takes
  // entry 3, GradientMapRev_PMA.pso.
  const int index = (premultiplied ? 1 : 0) + 2 * (reverse ? 1 : 0);
  const GraphEntry* gradient = Gfx_FindGraphEntry(gradientGraph, 0);
  if (gradient == nullptr) return -1;
  // c1: where the gradient's first row lies in its texture, for the shader's look-up.
  const float c[8] = {kLuminanceD3D11[0], kLuminanceD3D11[1], kLuminanceD3D11[2], 0.0f, static_cast<float>(gradient->width),
                      static_cast<float>(gradient->useX), static_cast<float>(gradient->useY), 0.0f};
  PassPlanD3D11 plan{kFilterSlotGradientMap + index, kNames[index]};
  plan.second = gradientGraph;
  return RunPassD3D11(work, plan, c, 8);
}

int Graphics_D3D11_Filter_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor,
                                      int premultiplied) {
  // The array starts uninitialised and is uploaded whole, so FilterSplitColor has to write four
  // floats on each call: the target colour first, the replacement after it.
  float c[8];
  FilterSplitColor(targetColor, c);
  FilterSplitColor(replacementColor, c + 4);
  const int pma = premultiplied ? 1 : 0;
  return RunPassD3D11(work, {kFilterSlotReplacement + pma, pma ? "Replacement_PMA.pso" : "Replacement.pso"}, c, 8);
}

int Graphics_D3D11_Filter_PremultiplyAlpha(FilterWork* work) {
  return RunPassD3D11(work, {kFilterSlotPremultiply, "PremultipliedAlpha.pso"}, nullptr, 0);
}

int Graphics_D3D11_Filter_InterpolatedAlpha(FilterWork* work) {
  return RunPassD3D11(work, {kFilterSlotInterpolated, "InterpolatedAlpha.pso"}, nullptr, 0);
}

int Graphics_D3D11_Filter_YuvToRgb(FilterWork* work, int uvGraph) {
  static const char* const kNames[4] = {"Y2uv2ToRgb.pso", "Y2uv1ToRgb.pso", "Y2uv2ToRgb_RRA.pso",
                                        "Y2uv1ToRgb_RRA.pso"};
  // Codes 15 and 16 select the RRA shaders, which get half of the used width as a constant.
  const bool alphaHalf = work->code == 15 || work->code == 16;
  const int index = (uvGraph >= 0 ? 1 : 0) + 2 * (alphaHalf ? 1 : 0);
  float tw = 1.0f, th = 1.0f;
  SourceTexSize(work, &tw, &th);
  int yw = 0, yh = 0;
  Gfx_GetGraphSize(work->passSource, &yw, &yh);
  // c0 as the pass wants it. A UV graph adds the channels the shader takes Y, U and V from (c1, c2,
  // c3: a plane graph holds its bytes from red on, a colour graph from blue); a source carrying its
  // own chroma is a colour graph.
  float c[16] = {};
  int count = 0;
  if (uvGraph >= 0) {
    int uw = 0, uh = 0, utw = 1, uth = 1;
    Gfx_GetGraphSize(uvGraph, &uw, &uh);
    Gfx_QueryGraphTexSize(uvGraph, &utw, &uth);
    // Texture coordinates of the used area's far edge, since a graph may fill only part of its
    // texture: 1920 texels in a 2048 texture give 0.9375.
    const float yu = static_cast<float>(yw) / tw, yv = static_cast<float>(yh) / th;
    const float uu = static_cast<float>(uw) / static_cast<float>(utw), uv = static_cast<float>(uh) / static_cast<float>(uth);
    // The ratio carries a coordinate on the source over to the UV graph. With 0.9375 on the source
    // and a UV graph that fills its texture, it is 1 / 0.9375, about 1.067.
    c[0] = uu / yu;
    c[1] = uv / yv;
    c[2] = yu * 0.5f;
    c[3] = uu * 0.5f;
    // Each selector register has a single 1 at the channel to read: index 4 is red and 6 blue for
    // Y, 8 and 10 the same for U. V is at 13, green, in both layouts, because the second byte lies
    // there either way.
    c[HoldsChannelsFromRed(work->passSource) ? 4 : 6] = 1.0f;
    c[HoldsChannelsFromRed(uvGraph) ? 8 : 10] = 1.0f;
    c[13] = 1.0f;
    count = 16;
  } else if (alphaHalf) {
    c[2] = static_cast<float>(yw) / tw * 0.5f;
    count = 4;
  }
  PassPlanD3D11 plan{kFilterSlotYuv + index, kNames[index]};
  // A negative uvGraph passes through as the mark for no second graph.
  plan.second = uvGraph;
  return RunPassD3D11(work, plan, c, count);
}

namespace {

// The caller vertices of the scaling filters: the whole source texture over W x H at the
// target's top-left corner, eight coordinate pairs per corner.
struct ScaleVertexD3D11 {
  float x, y;
  uint8_t unread[12];
  float coords[16];
};
// The vertices reach the pass as an untyped pointer, so the compiler cannot catch a layout
// mismatch there; this check keeps the record at 8 + 12 + 64 bytes.
static_assert(sizeof(ScaleVertexD3D11) == 84, "the caller vertex record is 84 bytes");

// Builds the four corners and their sampling coordinates for both scaling filters. The vertices
// give only the left columns of the taps; the third constant is the step in x from which the
// shader can reach the others.
int ScalePassD3D11(FilterWork* work, int width, int height, bool lanczos) {
  float tw = 1.0f, th = 1.0f;
  SourceTexSize(work, &tw, &th);
  ScaleVertexD3D11 v[4] = {};
  // Each row is x and y on the target, then u and v on the source.
  const float corners[4][4] = {{0, 0, 0, 0},
                               {static_cast<float>(width), 0, 1, 0},
                               {0, static_cast<float>(height), 0, 1},
                               {static_cast<float>(width), static_cast<float>(height), 1, 1}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    for (int k = 0; k < 8; ++k) {
      float dx = 0.0f, dy = 0.0f;
      if (lanczos) {
        // Lanczos uses six pairs; the last two stay zero from the initialiser.
        if (k >= 6) continue;
        dx = -0.5f;
        // Six rows from -2.5 to 2.5 texels, all in the column at -0.5.
        dy = -2.5f + static_cast<float>(k);
      } else {
        // Pairs 0 to 3 form the column at -1.5, pairs 4 to 7 the one at -0.5, each with rows from
        // -1.5 to 1.5. Pair 5, for example, lies at (-0.5, -0.5).
        dx = k < 4 ? -1.5f : -0.5f;
        dy = -1.5f + static_cast<float>(k % 4);
      }
      v[i].coords[2 * k] = corners[i][2] + dx / tw;
      v[i].coords[2 * k + 1] = corners[i][3] + dy / th;
    }
  }
  // For the bicubic filter a step of two texels takes the columns -1.5 and -0.5 to 0.5 and 1.5,
  // making 4 by 4 taps. Lanczos steps by one texel.
  const float c[4] = {tw, th, (lanczos ? 1.0f : 2.0f) / tw, 0.0f};
  PassPlanD3D11 plan{lanczos ? kFilterSlotLanczos3 : kFilterSlotBicubic, lanczos ? "Lanczos3.pso" : "Bicubic.pso"};
  // The array lives on this stack frame, so the pass must be done with it before returning.
  plan.vertices = v;
  return RunPassD3D11(work, plan, c, 4);
}

}  // namespace

int Graphics_D3D11_Filter_Bicubic(FilterWork* work, int width, int height) {
  return ScalePassD3D11(work, width, height, false);
}

int Graphics_D3D11_Filter_Lanczos3(FilterWork* work, int width, int height) {
  return ScalePassD3D11(work, width, height, true);
}

int Graphics_D3D11_Filter_FloatColorScale(FilterWork* work, const float* values) {
  // Eight floats are always uploaded, so values must point to at least that many.
  return RunPassD3D11(work, {kFilterSlotFloatColorScale, "FloatColorScale.pso"}, values, 8);
}

}  // namespace VaDed
