// The graph filters on Direct3D 11: the run steps, the work graphs, the filter shaders by name and
// the prebuilt RGBA-mix set, the pass drawn through the rectangle transfer, and one body per
// filter and blend family.
#pragma once
#include <cstdint>

#include "VdGraphFilter.h"
#include "VdGraphFilterHardware.h"

namespace VaDed {

// ---- the embedded filter shaders -------------------------------------------------------------------

constexpr int kD3D11RgbaMixEntries = 512;

// The filter shaders by file name (present once the pack is expanded) and the prebuilt RGBA-mix
// entries (present when the pack holds them).
int Graphics_D3D11_ExpandFilterPacks();
int Graphics_D3D11_ReleaseFilterPacks();
int Graphics_D3D11_FilterArchivePresent();
// The code of a filter shader by its file name; null when the archive is absent or lacks it.
const void* Graphics_D3D11_FindFilterShader(const char* name, int* size);
// The prebuilt RGBA-mix entry at pma + 2 (A + 4 (B + 4 (G + 4 R))); null when absent.
const void* Graphics_D3D11_RgbaMixPrebuilt(int index, int* size);

// ---- run machinery ---------------------------------------------------------------------------------

struct Graphics_D3D11_ConstantBufferRecord;
// The 1280-byte constant buffer the filter bodies write from its first register, made with the
// back end's other base constant buffers and bound to pixel-shader slot 3 by every pass.
extern Graphics_D3D11_ConstantBufferRecord*& Graphics_D3D11_FilterConstantBuffer;

int Graphics_D3D11_Filter_LoadShader(const char* name, int kind);
// The shader of a variant from FilterShaderCache, loaded by name when its slot is empty; -1 and
// the log line when it cannot be made.
int Graphics_D3D11_Filter_FetchShader(int slot, const char* name);
// A cached drawable work graph of the power-of-two class of the size; -1 (logged) when it cannot
// be made, and for sizes above 131,072, which have no class.
int Graphics_D3D11_Filter_GetWorkTarget(int floatFlag, int width, int height, int slot);
// The size class of a length: the smallest e with 2^e >= n; -1 above 2^17.
int Graphics_D3D11_Filter_SizeClass(int length);
// Writes floats from the first register of the filter constant buffer and uploads it.
void Graphics_D3D11_Filter_SetConstants(const float* values, int count);
int Graphics_D3D11_Filter_DrawPass(int shader, FilterWork* work, int linear, int divisor, int second, int secondIsDepth,
                                   const void* vertices, int third, int thirdWrap);

int Graphics_D3D11_Filter_BeginRun(FilterWork* work, const FilterParams* params);
int Graphics_D3D11_Filter_BeginPass(FilterWork* work, int* input, int* target);
int Graphics_D3D11_Filter_EndRun(FilterWork* work, int lastTarget, int lastResult);

// ---- bodies ----------------------------------------------------------------------------------------

int Graphics_D3D11_Filter_Mono(FilterWork* work, float cb, float cr);
int Graphics_D3D11_Filter_Gauss(FilterWork* work, int size, float strength, const float* weights);
int Graphics_D3D11_Filter_DownScale(FilterWork* work, int divisor);
int Graphics_D3D11_Filter_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag,
                                     const float* fillColor, int premultiplied);
int Graphics_D3D11_Filter_BrightScale(FilterWork* work, int low, int high, int premultiplied);
int Graphics_D3D11_Filter_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness,
                              int premultiplied);
int Graphics_D3D11_Filter_Invert(FilterWork* work, int premultiplied);
int Graphics_D3D11_Filter_Level(FilterWork* work, float inputLow, float inputHigh, float gamma, float outputLow,
                                float outputHigh, int premultiplied);
int Graphics_D3D11_Filter_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                                   int premultiplied);
int Graphics_D3D11_Filter_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied);
int Graphics_D3D11_Filter_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor,
                                      int premultiplied);
int Graphics_D3D11_Filter_PremultiplyAlpha(FilterWork* work);
int Graphics_D3D11_Filter_InterpolatedAlpha(FilterWork* work);
int Graphics_D3D11_Filter_YuvToRgb(FilterWork* work, int uvGraph);
int Graphics_D3D11_Filter_Bicubic(FilterWork* work, int width, int height);
int Graphics_D3D11_Filter_Lanczos3(FilterWork* work, int width, int height);
// Pass 0 occlusion from D's depth into the destination, pass 1 its depth-aware blur, pass 2 D's
// colour mixed towards the occlusion colour; D is the occlusion values' first graph.
int Graphics_D3D11_Filter_Ssao(FilterWork* work, const FilterParams* params);
// The 64 occlusion kernel vectors (x, y, z, 1), z >= 0, vector i of length 0.1 + 0.9 (i / 64)^2.
const float* Graphics_D3D11_Filter_SsaoSampleTable();
int Graphics_D3D11_Filter_FloatColorScale(FilterWork* work, const float* values);
int Graphics_D3D11_Filter_BlendModes(FilterWork* work);
int Graphics_D3D11_Filter_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied);

}  // namespace VaDed
