// The graph filters on Direct3D 9: the draw settings kept for a whole run, the shader binding kept
// around each pass, the run steps, the work graphs, the filter shaders by name from the embedded
// filter archive, the pass drawn as one screen-space quad, and one body per filter and blend.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "VdGraphFilter.h"
#include "VdGraphFilterHardware.h"

namespace VaDed {

struct FilterDrawSettings {
  IDirect3DSurface9* renderTargets[8];
  IDirect3DSurface9* depthStencil;  // a counted reference while a run holds it
  int blendMode, blendParam;
  int alphaTestMode, alphaTestRef;
  int depthSetting;
  int drawMode;
  int fogEnable;
  int lightingEnable;
};

struct FilterShaderBinding {
  int userVertexShader, userPixelShader;
  int textures[8];
  int textureCount;
};

// The shader model the filter shaders are written for; below it the filters stay in software.
bool Graphics_D3D9_FilterShadersUsable();

void Graphics_D3D9_Filter_SaveDrawState(FilterDrawSettings* settings, int runBlendMode);
void Graphics_D3D9_Filter_RestoreDrawState(FilterDrawSettings* settings);
void Graphics_D3D9_Filter_SaveBinding(FilterShaderBinding* binding, int textureCount);
void Graphics_D3D9_Filter_ApplyDrawState(const FilterShaderBinding* binding);
int Graphics_D3D9_Filter_DrawPass(FilterWork* work, int divisor, const void* vertices);

int Graphics_D3D9_Filter_LoadShader(const char* name, int kind);
int Graphics_D3D9_Filter_FetchShader(int slot, const char* name);
// The size class of a length: the smallest e with 2^e >= n; -1 above 2^17.
int Graphics_D3D9_Filter_SizeClass(int length);
int Graphics_D3D9_Filter_GetWorkTarget(int floatFlag, int bits, int width, int height, int slot);

int Graphics_D3D9_Filter_BeginRun(FilterWork* work, const FilterParams* params);
int Graphics_D3D9_Filter_BeginPass(FilterWork* work, int* input, int* target);
int Graphics_D3D9_Filter_RestoreRunDrawState();
int Graphics_D3D9_Filter_EndRun(FilterWork* work, int lastTarget, int lastResult);

// ---- bodies ----------------------------------------------------------------------------------------

int Graphics_D3D9_Filter_Mono(FilterWork* work, float cb, float cr);
int Graphics_D3D9_Filter_Gauss(FilterWork* work, int size, float strength, const float* weights);
int Graphics_D3D9_Filter_DownScale(FilterWork* work, int divisor);
int Graphics_D3D9_Filter_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag,
                                    const float* fillColor, int premultiplied);
int Graphics_D3D9_Filter_BrightScale(FilterWork* work, int low, int high, int premultiplied);
int Graphics_D3D9_Filter_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness,
                             int premultiplied);
int Graphics_D3D9_Filter_Level(FilterWork* work, float inputLow, float inputHigh, float gamma, float outputLow,
                               float outputHigh, int premultiplied);
int Graphics_D3D9_Filter_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied);
int Graphics_D3D9_Filter_YuvToRgb(FilterWork* work, int uvGraph);
int Graphics_D3D9_Filter_Bicubic(FilterWork* work, int width, int height);
int Graphics_D3D9_Filter_Lanczos3(FilterWork* work, int width, int height);
int Graphics_D3D9_Filter_BlendModes(FilterWork* work);
int Graphics_D3D9_Filter_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied);
int Graphics_D3D9_Filter_Invert(FilterWork* work, int premultiplied);
int Graphics_D3D9_Filter_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                                  int premultiplied);
int Graphics_D3D9_Filter_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor,
                                     int premultiplied);
int Graphics_D3D9_Filter_PremultiplyAlpha(FilterWork* work);
int Graphics_D3D9_Filter_InterpolatedAlpha(FilterWork* work);

}  // namespace VaDed
