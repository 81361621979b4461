// The filter dispatchers: each filter, blend and run step goes to the body of the active back end.
// A back end without its filter shaders keeps ShadersAvailable at 0, so its runs take the
// software back end's part like the software renderer's.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "VdGraphFilter.h"
#include "VdGraphFilterD3D11.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphFilterHardware.h"
#include "VdGraphicsBackend.h"
#include "VdGraphics.h"
#include "VdHandle.h"
#include "VdLog.h"
#include "VdShader.h"

namespace VaDed {

namespace {

bool OnD3D11() { return GraphicsBackendKind == kBackendD3D11; }
bool OnD3D9() { return GraphicsBackendKind == kBackendD3D9; }
// The run steps need this stricter test, while the filters below ask only for the back end,
// because the kernels check ShadersAvailable before they call them.
bool RunOnD3D11() { return OnD3D11() && ShadersAvailable == 1; }

}  // namespace

// The filter dispatchers share one pattern: Direct3D 9 first, then Direct3D 11, and 0 without any
// drawing when neither is active.
int FilterBackend_Mono(FilterWork* work, float cb, float cr) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Mono(work, cb, cr);
  return OnD3D11() ? Graphics_D3D11_Filter_Mono(work, cb, cr) : 0;
}
// The weights hold size / 2 entries, centre first, and must have been made for this same size;
// FilterKernel_Gauss updates them just before the call.
int FilterBackend_Gauss(FilterWork* work, int size, float strength, const float* weights) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Gauss(work, size, strength, weights);
  return OnD3D11() ? Graphics_D3D11_Filter_Gauss(work, size, strength, weights) : 0;
}
int FilterBackend_DownScale(FilterWork* work, int divisor) {
  if (OnD3D9()) return Graphics_D3D9_Filter_DownScale(work, divisor);
  return OnD3D11() ? Graphics_D3D11_Filter_DownScale(work, divisor) : 0;
}
// FilterKernel_BrightClip has already limited compare to 2 or 5 and brought the threshold to 0 to
// 1.
int FilterBackend_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag, const float* fillColor,
                             int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_BrightClip(work, compare, threshold, fillFlag, fillColor, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_BrightClip(work, compare, threshold, fillFlag, fillColor, premultiplied) : 0;
}
int FilterBackend_BrightScale(FilterWork* work, int low, int high, int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_BrightScale(work, low, high, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_BrightScale(work, low, high, premultiplied) : 0;
}
int FilterBackend_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness, int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Hsb(work, type, hue, saturation, brightness, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_Hsb(work, type, hue, saturation, brightness, premultiplied) : 0;
}
int FilterBackend_Invert(FilterWork* work, int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Invert(work, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_Invert(work, premultiplied) : 0;
}
// The bounds arrive as shares of 1, each low one no higher than its high one. FilterKernel_Level
// brings the curve graph up to date first, so that order must stay.
int FilterBackend_Level(FilterWork* work, float inputLow, float inputHigh, float gamma, float outputLow,
                        float outputHigh, int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Level(work, inputLow, inputHigh, gamma, outputLow, outputHigh, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_Level(work, inputLow, inputHigh, gamma, outputLow, outputHigh, premultiplied)
                   : 0;
}
int FilterBackend_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                           int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_TwoColor(work, threshold, lowColor, highColor, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_TwoColor(work, threshold, lowColor, highColor, premultiplied) : 0;
}
int FilterBackend_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_GradientMap(work, gradientGraph, reverse, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_GradientMap(work, gradientGraph, reverse, premultiplied) : 0;
}
int FilterBackend_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor, int premultiplied) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Replacement(work, targetColor, replacementColor, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_Replacement(work, targetColor, replacementColor, premultiplied) : 0;
}
int FilterBackend_PremultiplyAlpha(FilterWork* work) {
  if (OnD3D9()) return Graphics_D3D9_Filter_PremultiplyAlpha(work);
  return OnD3D11() ? Graphics_D3D11_Filter_PremultiplyAlpha(work) : 0;
}
int FilterBackend_InterpolatedAlpha(FilterWork* work) {
  if (OnD3D9()) return Graphics_D3D9_Filter_InterpolatedAlpha(work);
  return OnD3D11() ? Graphics_D3D11_Filter_InterpolatedAlpha(work) : 0;
}
int FilterBackend_YuvToRgb(FilterWork* work, int uvGraph) {
  if (OnD3D9()) return Graphics_D3D9_Filter_YuvToRgb(work, uvGraph);
  return OnD3D11() ? Graphics_D3D11_Filter_YuvToRgb(work, uvGraph) : 0;
}
int FilterBackend_Bicubic(FilterWork* work, int width, int height) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Bicubic(work, width, height);
  return OnD3D11() ? Graphics_D3D11_Filter_Bicubic(work, width, height) : 0;
}
int FilterBackend_Lanczos3(FilterWork* work, int width, int height) {
  if (OnD3D9()) return Graphics_D3D9_Filter_Lanczos3(work, width, height);
  return OnD3D11() ? Graphics_D3D11_Filter_Lanczos3(work, width, height) : 0;
}
// There is no Direct3D 9 body for this filter or the next one: on that back end they return 0 and
// draw nothing.
int FilterBackend_Ssao(FilterWork* work, const FilterParams* params) {
  return OnD3D11() ? Graphics_D3D11_Filter_Ssao(work, params) : 0;
}
int FilterBackend_FloatColorScale(FilterWork* work, const float* values) {
  return OnD3D11() ? Graphics_D3D11_Filter_FloatColorScale(work, values) : 0;
}
int FilterBackend_BlendModes(FilterWork* work) {
  if (OnD3D9()) return Graphics_D3D9_Filter_BlendModes(work);
  return OnD3D11() ? Graphics_D3D11_Filter_BlendModes(work) : 0;
}
int FilterBackend_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied) {
  // The bodies index their shader slots and channel letters by the selectors: one outside 0-15
  // names no shader and is refused before any of them is looked at.
  for (const int selector : {red, green, blue, alpha})
    if (selector < 0 || selector > 15) return -1;
  if (OnD3D9()) return Graphics_D3D9_Filter_RgbaMix(work, red, green, blue, alpha, premultiplied);
  return OnD3D11() ? Graphics_D3D11_Filter_RgbaMix(work, red, green, blue, alpha, premultiplied) : 0;
}

// The run steps go by the back end: the Direct3D 9 steps also serve a run whose kernels work in
// software. A Direct3D 11 run without shaders takes the software steps, since its begin-run would
// give the software blur two passes, blurring twice.
int FilterBackend_BeginRun(FilterWork* work, const FilterParams* params) {
  if (OnD3D9()) return Graphics_D3D9_Filter_BeginRun(work, params);
  return RunOnD3D11() ? Graphics_D3D11_Filter_BeginRun(work, params) : FilterSoftware_BeginRun(work);
}

int FilterBackend_BeginPass(FilterWork* work, int* input, int* target) {
  if (OnD3D9()) return Graphics_D3D9_Filter_BeginPass(work, input, target);
  // The software step is not given the input pointer, so on that path this call leaves *input as
  // the caller set it.
  return RunOnD3D11() ? Graphics_D3D11_Filter_BeginPass(work, input, target) : FilterSoftware_BeginPass(work, target);
}

// Each Direct3D 11 pass puts the device state back itself; a Direct3D 9 run kept its settings.
int FilterBackend_RestoreDrawState() { return OnD3D9() ? Graphics_D3D9_Filter_RestoreRunDrawState() : 0; }

int FilterBackend_EndRun(FilterWork* work, int lastTarget, int lastResult) {
  if (OnD3D9()) return Graphics_D3D9_Filter_EndRun(work, lastTarget, lastResult);
  // Software passes have nothing left to finish here, as FilterWork_CommitImages writes each
  // result to its pass target.
  return RunOnD3D11() ? Graphics_D3D11_Filter_EndRun(work, lastTarget, lastResult) : 0;
}

// Keeps one 256 by 1 graph in the shader cache and refills it only when gamma moves by more than
// 0.0001. Returns the graph, or -1 if it cannot be made.
int FilterLevelCurveGraph(float gamma, const int* curve) {
  // A reference, so that the assignments below write straight into the cache slot.
  int& graph = FilterShaderCache[kFilterSlotLevelCurveGraph];
  float madeFor = 0.0f;
  // The cache holds ints, so the gamma is kept as the raw bits of a float; a plain conversion
  // would lose its fraction.
  std::memcpy(&madeFor, &FilterShaderCache[kFilterSlotLevelCurveGamma], sizeof madeFor);
  bool fresh = false;
  if (graph == -1) {
    GraphCreateParams params{};
    Gfx_InitGraphCreateParams(&params, 32, 1, 0);
    graph = Gfx_MakeGraphAsync(&params, 256, 1, 0, 0, 0, 0, nullptr);
    if (graph < 0) {
      // Any negative result is stored as -1, the mark of an empty slot, so the next call tries
      // again.
      graph = -1;
      return -1;
    }
    SetHandleLostFlag(graph, &graph);
    // Should the image below fail to be created, this impossible gamma is what gets stored, and
    // the next call fills the graph then.
    madeFor = -10000000.0f;
    fresh = true;
  }
  if (fresh || std::fabs(madeFor - gamma) > 0.0001f) {
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(256, 1, &image) == 0) {
      auto* pixels = static_cast<uint8_t*>(image.pixels);
      // All four bytes of a pixel get the curve value, so the shader finds the same number in
      // whichever colour channel it reads.
      for (int i = 0; i < 256; ++i) std::memset(pixels + 4 * i, curve[i], 4);
      Gfx_TransferImageToGraph(nullptr, nullptr, nullptr, &image, nullptr, 0, 0, graph);
      BaseImage_Release(&image);
      madeFor = gamma;
    }
  }
  std::memcpy(&FilterShaderCache[kFilterSlotLevelCurveGamma], &madeFor, sizeof madeFor);
  return graph;
}

// Works out, without drawing anything, which surfaces a pass needs: whether it must go through a
// work texture, whether the source must be copied first, which slots serve as target and copy, and
// how large they are.
FilterPassPlan FilterPlanPass(const FilterWork* work) {
  constexpr int kBackScreen = -2;
  const int source = work->passSource, dest = work->passTarget;
  FilterPassPlan plan{};
  plan.sourceEntry = Gfx_FindGraphEntry(source, 0);
  const GraphEntry* destEntry = dest == kBackScreen ? nullptr : Gfx_FindGraphEntry(dest, 0);
  // A work texture is needed when the target graph cannot be drawn to directly, or when it is also
  // the source and would be read and written at once. The back screen as target never asks for
  // one.
  plan.needsWork = plan.sourceEntry != nullptr && dest != kBackScreen &&
                   (source == dest || destEntry == nullptr || destEntry->origImage == nullptr ||
                    !destEntry->origImage->format.drawable);
  // With the copy flag set, passes alternate between the slots, and the parity is counted from the
  // end: of three passes only index 1 is true, of two only index 0. The last index is passCount -
  // 1, whose parity differs from passCount, so the last pass always ends in slot 1.
  plan.pingPong = work->copyFlag == 1 && (work->passIndex & 1) == (work->passCount & 1);
  // Only the first pass reads the caller's graph as it is laid out. If that is split over several
  // tiles, or does not begin at its texture's corner, it has to be gathered into one texture
  // first.
  plan.sourceCopy = work->passIndex == 0 && plan.sourceEntry != nullptr &&
                    (plan.sourceEntry->drawTileCount != 1 || plan.sourceEntry->useX != 0 || plan.sourceEntry->useY != 0);
  plan.targetSlot = plan.pingPong ? 0 : 1;
  plan.copySlot = plan.pingPong ? 1 : 0;
  if (plan.sourceCopy) {
    // A copied source takes the graph's own size, since the texture behind it may be larger or
    // only one tile of it.
    plan.targetWidth = plan.sourceEntry->width;
    plan.targetHeight = plan.sourceEntry->height;
  } else {
    Gfx_QueryGraphTexSize(source, &plan.targetWidth, &plan.targetHeight);
  }
  return plan;
}

// The output order is red, green, blue, alpha, though alpha is the top byte: 0x80FF0000 gives 1,
// 0, 0 and about 0.502.
void FilterSplitColor(uint32_t color, float out[4]) {
  out[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(color & 0xFF) / 255.0f;
  out[3] = static_cast<float>(color >> 24) / 255.0f;
}

// Gives an offset and a gain for stretching low to high over the full range: 64 and 192 give about
// 0.251 and 255 / 128, about 1.99. The two must differ, since their difference is the divisor.
void FilterBrightScaleConstants(int low, int high, float out[4]) {
  out[0] = static_cast<float>(low) / 255.0f;
  out[1] = 255.0f / static_cast<float>(high - low);
  out[2] = out[3] = 0.0f;
}

void FilterHsbConstants(float hue, float saturation, float brightness, float out[12]) {
  // Only a positive saturation is multiplied by 5: 0.5 becomes 2.5, while -0.5 stays. The twelve
  // floats form three vectors of four, the last two of them fixed.
  const float c[12] = {hue, saturation > 0.0f ? saturation * 5.0f : saturation, brightness, 0.0f, 0.5f, 0.5f, 0.5f,
                       0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 12; ++i) out[i] = c[i];
}

// Picks the most specific shader for four channel selectors, where 0 to 3 are red, green, blue and
// alpha of one image and 4 to 7 those of the other. Combinations that fit no case keep the generic
// kind set at the start.
FilterRgbaMixChoice FilterRgbaMixChoose(int red, int green, int blue, int alpha, int premultiplied) {
  const int pma = premultiplied ? 1 : 0;
  FilterRgbaMixChoice c{FilterRgbaMixChoice::kGeneric, false, {red, green, blue, alpha}, 0};
  // Points into the result, so the lambdas below change the selectors the caller gets back.
  int* s = c.selectors;
  const auto within = [s](int low, int high) {
    for (int i = 0; i < 4; ++i)
      if (s[i] < low || s[i] > high) return false;
    return true;
  };
  const auto prebuilt = [&c, s, pma] {
    c.kind = FilterRgbaMixChoice::kPrebuilt;
    // The selectors are read as base 4 digits, red the highest, with the premultiplied flag as the
    // lowest bit: 0, 1, 2, 3 with the flag give 27 * 2 + 1 = 55. This is an index from 0 to 511
    // without a cache base, unlike the named slots.
    c.slot = pma + 2 * (s[3] + 4 * (s[2] + 4 * (s[1] + 4 * s[0])));
  };
  const auto swapColours = [&c, s] {
    c.swap = true;
    // Exchanging the images moves the colours down to 0 to 3 and the alpha up to 4 to 7: 4, 5, 6,
    // 3 becomes 0, 1, 2, 7.
    for (int i = 0; i < 3; ++i) s[i] -= 4;
    s[3] += 4;
  };
  bool anyHigh = false;
  for (int v : c.selectors) anyHigh = anyHigh || (v >= 8 && v <= 15);
  if (anyHigh) return c;
  if (within(0, 3)) {
    prebuilt();
  } else if (within(4, 7)) {
    c.swap = true;
    for (int& v : c.selectors) v -= 4;
    prebuilt();
  } else if (s[0] == s[1] && s[1] == s[2] && s[0] != 3 && s[0] != 7) {
    // An alpha of the same image as the colours made the choice prebuilt above: here it comes
    // from the other image, and after a swap from the blend graph.
    if (s[0] >= 4) swapColours();
    c.kind = FilterRgbaMixChoice::kNamed;
    // Colour 0 to 2, alpha 4 to 7 and the flag make 24 slots in a row: 0, 0, 0, 5 without the flag
    // lands on the base plus 2.
    c.slot = kFilterSlotMixEqual + (s[0] * 4 + s[3] - 4) * 2 + pma;
  } else if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] >= 4) {
    c.kind = FilterRgbaMixChoice::kNamed;
    c.slot = kFilterSlotMixSource + (s[3] - 4) * 2 + pma;
  } else if (s[0] == 4 && s[1] == 5 && s[2] == 6 && s[3] <= 3) {
    // After the swap this is the case above, so both share the same eight slots. The swap must
    // come first, as the slot formula needs an alpha of 4 or more.
    swapColours();
    c.kind = FilterRgbaMixChoice::kNamed;
    c.slot = kFilterSlotMixSource + (s[3] - 4) * 2 + pma;
  }
  return c;
}

// Takes the selectors as FilterRgbaMixChoose leaves them for a named shader: colours 0 to 3 and
// alpha 4 to 7, or the letters would be read outside their table.
int FilterRgbaMixNamedShader(int slot, int red, int green, int blue, int alpha, int premultiplied,
                             int (*load)(const char* name, int fromArchive), int failureValue) {
  static const char kChannelLetters[4] = {'R', 'G', 'B', 'A'};
  int& cached = FilterShaderCache[slot];
  if (cached != -1) return cached;
  char name[65];
  // Selectors 0, 0, 0, 5 with the premultiplied flag give RGBAMix_SRSRSRBG_PMA.pso.
  std::snprintf(name, sizeof name, "RGBAMix_S%cS%cS%cB%c%s.pso", kChannelLetters[red], kChannelLetters[green],
                kChannelLetters[blue], kChannelLetters[alpha - 4], premultiplied ? "_PMA" : "");
  const int handle = load(name, 1);
  if (handle < 0) {
    // The name is plain ASCII, so widening it character by character gives valid UTF-16 for the
    // log.
    const std::u16string wide(name, name + std::char_traits<char>::length(name));
    LogFormatUtf16(u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s", wide.c_str());
    // The cache slot is still -1 here, so a later call tries the load again.
    return failureValue;
  }
  cached = handle;
  // Gets the address of the cache slot itself, not of a local copy, so the slot must outlive the
  // handle.
  SetHandleLostFlag(handle, &cached);
  return handle;
}

int FilterRgbaMixPrebuiltShader(int index, const void* code, int size, int failureValue) {
  int& cached = FilterShaderCache[kFilterSlotMixPrebuilt + index];
  // The cache is asked before the code pointer is tested, so a shader already made is returned
  // even when no code is passed.
  if (cached != -1) return cached;
  // Absent code gives -1 without a log entry, while a failed load is logged and gives the caller's
  // own failure value.
  if (code == nullptr) return -1;
  const int handle = Gfx_LoadShaderFromMemory(code, size);
  if (handle < 0) {
    LogAddLineUtf16(u"RGBAMixS フィルター用シェーダーの作成に失敗しました");
    return failureValue;
  }
  cached = handle;
  SetHandleLostFlag(handle, &cached);
  return handle;
}

}  // namespace VaDed
