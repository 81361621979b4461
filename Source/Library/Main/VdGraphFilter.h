// Graph filters and graph blends: one numbered image operation over a rectangle of a graph (or of
// a shadow map) written into a graph, a shadow map or the back screen. Every operation runs
// through RunGraphFilter; its kernels compute in software on A8R8G8B8 copies of the images, or hand
// their prepared parameters to the hardware back end when ShadersAvailable is 1.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdPixelConvert.h"

namespace VaDed {

struct GraphEntry;

// 1 when the active back end draws filters with pixel shaders; 0 with the software renderer.
extern int ShadersAvailable;

// Shader handles of the hardware filters by variant (-1: none yet). Slot 27 holds the level
// filter's curve graph and slot 28 the gamma (a float's bits) that curve was made for.
constexpr int kFilterShaderCacheSlots = 638;
extern int FilterShaderCache[kFilterShaderCacheSlots];

// The work record of one run; lives on the run's stack.
struct FilterWork {
  int32_t samplingFlag;
  int32_t runBlendMode;
  int32_t blendFlag;
  int32_t code;
  int32_t passSource;
  int32_t blendGraph;
  int32_t passTarget;
  int32_t clearAfterFirstPass;
  float blendRatio;
  int32_t passIndex;
  int32_t left, top, right, bottom;  // the source rectangle, right and bottom exclusive
  int32_t divisor;
  int32_t blendX, blendY;
  int32_t blendPositionFlag, blendEndX, blendEndY, blendEndFlag;
  int32_t destX, destY;
  int32_t passCount;
  int32_t copyFlag;
  int32_t resultWidth, resultHeight;
  BASEIMAGE sourceImage, blendImage, resultImage;
  GraphEntry* sourceEntry;
  GraphEntry* destEntry;
  GraphEntry* blendEntry;
  GraphEntry* drawTargetEntry;
};

// The arguments of one run, read from its variable argument list.
struct FilterParams {
  int32_t blurWidth;
  float blurStrength;
  int32_t clipCompare;
  float clipThreshold;
  int32_t clipFillFlag;
  float clipFillColor[4];
  int32_t scaleLow, scaleHigh;
  int32_t hsbType;
  float hue, saturation, brightness;
  float cb, cr;
  float inputLow, inputHigh, gamma, outputLow, outputHigh;
  float twoColorThreshold;
  float lowColor[4];
  float highColor[4];
  int32_t gradientGraph;
  int32_t reverseFlag;
  int32_t uvGraph;
  int32_t scaleValues[2];
  uint32_t targetColor;
  uint32_t replacementColor;
  int32_t occlusionFirst;
  float occlusionValues[4];
  int32_t occlusionInt;
  float occlusionLast;
  int32_t occlusionFirstAgain;
  float floatColor[8];
  int32_t mixSelectors[4];
  int32_t premultiplied;
};

int InitGraphFilterModule();

// Entry points; the arguments after the code depend on it.
int ApplyGraphFilter(int graph, int code, ...);
int ApplyGraphFilterTo(int source, int destination, int code, ...);
int ApplyGraphFilterRect(int source, int destination, int left, int top, int right, int bottom, int destX, int destY,
                         int code, ...);
int RunGraphFilterV(int blendFlag, int source, int blendGraph, int destination, int blendRatio, int code, int left,
                    int top, int right, int bottom, int blendX, int blendY, int blendPositionFlag, int blendEndX,
                    int blendEndY, int blendEndFlag, int destX, int destY, va_list args);
int RunGraphFilter(int blendFlag, int source, int blendGraph, int destination, int blendRatio, int code, int left,
                   int top, int right, int bottom, int blendX, int blendY, int blendPositionFlag, int blendEndX,
                   int blendEndY, int blendEndFlag, int destX, int destY, ...);

// The software frame.
int ReadGraphToBaseImage(int handle, BASEIMAGE* image, const PixelRect* rect);
int FilterWork_PrepareImages(FilterWork* work, int makeResult, int width, int height, const PixelRect* rect);
int FilterWork_CommitImages(FilterWork* work);
// The transparent clear of an in-place down-scale's source rectangle (left, top, width, height
// as clipped) in the run's source graph, whichever copy the pass read: after a pass drawn elsewhere
// and copied back, before a software pass's write.
void FilterWork_ClearSourceRect(const FilterWork* work, int source);

// Kernels.
int FilterKernel_Mono(FilterWork* work, float cb, float cr);
int FilterKernel_Gauss(FilterWork* work, int width, float strength);
int FilterKernel_DownScale(FilterWork* work, int factor);
int FilterKernel_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag, const float* fillColor,
                            int premultiplied);
int FilterKernel_BrightScale(FilterWork* work, int low, int high, int premultiplied);
int FilterKernel_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness, int premultiplied);
int FilterKernel_Invert(FilterWork* work, int premultiplied);
int FilterKernel_Level(FilterWork* work, float inputLow, float inputHigh, float gamma, float outputLow, float outputHigh,
                       int premultiplied);
int FilterKernel_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                          int premultiplied);
int FilterKernel_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied);
int FilterKernel_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor, int premultiplied);
int FilterKernel_PremultiplyAlpha(FilterWork* work);
int FilterKernel_InterpolatedAlpha(FilterWork* work);
int FilterKernel_YuvToRgb(FilterWork* work, int uvGraph);
int FilterKernel_Bicubic(FilterWork* work, int width, int height);
int FilterKernel_Lanczos3(FilterWork* work, int width, int height);
int FilterKernel_Ssao(FilterWork* work, const FilterParams* params);
int FilterKernel_FloatColorScale(FilterWork* work, const float* values);
int BlendKernel_Modes(FilterWork* work, int premultiplied);
int BlendKernel_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied);

// The blur's weights, shared with the back ends: 16 floats of which the first half-size are used.
struct GaussWeights {
  float weights[16];
  float strength = -10000000.0f;
  int size = 0;
};
extern GaussWeights FilterGaussWeights;

// Back-end dispatchers: the Direct3D bodies by the back-end kind; with the software renderer the
// filter and blend dispatchers draw nothing and the run steps do the software back end's part.
int FilterBackend_Mono(FilterWork* work, float cb, float cr);
int FilterBackend_Gauss(FilterWork* work, int size, float strength, const float* weights);
int FilterBackend_DownScale(FilterWork* work, int divisor);
int FilterBackend_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag, const float* fillColor,
                             int premultiplied);
int FilterBackend_BrightScale(FilterWork* work, int low, int high, int premultiplied);
int FilterBackend_Hsb(FilterWork* work, int type, float hue, float saturation, float brightness, int premultiplied);
int FilterBackend_Invert(FilterWork* work, int premultiplied);
int FilterBackend_Level(FilterWork* work, float inputLow, float inputHigh, float gamma, float outputLow,
                        float outputHigh, int premultiplied);
int FilterBackend_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                           int premultiplied);
int FilterBackend_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied);
int FilterBackend_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor, int premultiplied);
int FilterBackend_PremultiplyAlpha(FilterWork* work);
int FilterBackend_InterpolatedAlpha(FilterWork* work);
int FilterBackend_YuvToRgb(FilterWork* work, int uvGraph);
int FilterBackend_Bicubic(FilterWork* work, int width, int height);
int FilterBackend_Lanczos3(FilterWork* work, int width, int height);
int FilterBackend_Ssao(FilterWork* work, const FilterParams* params);
int FilterBackend_FloatColorScale(FilterWork* work, const float* values);
int FilterBackend_BlendModes(FilterWork* work);
int FilterBackend_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied);
int FilterBackend_BeginRun(FilterWork* work, const FilterParams* params);
int FilterBackend_BeginPass(FilterWork* work, int* input, int* target);
int FilterBackend_RestoreDrawState();
int FilterBackend_EndRun(FilterWork* work, int lastTarget, int lastResult);

}  // namespace VaDed
