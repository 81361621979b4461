// What the hardware filter back ends share: the slots of FilterShaderCache by shader variant.
// Both back ends use the same slots (only one back end is active in a process); slots 27 and 28
// belong to the level filter's curve graph.
#pragma once

#include <cstdint>

namespace VaDed {

struct FilterWork;
struct GraphEntry;

enum FilterShaderSlot {
  kFilterSlotMono = 0,
  kFilterSlotGauss = 1,            // 3: pixel width 8, 16, 32
  kFilterSlotDownScale = 4,        // 3: divisor 2, 4, 8
  kFilterSlotBrightClip = 7,       // 8: pma + 2 fill + 4 greater
  kFilterSlotBrightScale = 15,     // 2: pma
  kFilterSlotHsb = 17,             // 6: pma + 2 variant
  kFilterSlotInvert = 23,          // 2
  kFilterSlotLevel = 25,           // 2
  kFilterSlotLevelCurveGraph = 27,
  kFilterSlotLevelCurveGamma = 28,
  kFilterSlotTwoColor = 29,        // 2
  kFilterSlotGradientMap = 31,     // 4: pma + 2 reverse
  kFilterSlotReplacement = 35,     // 2
  kFilterSlotPremultiply = 37,
  kFilterSlotInterpolated = 38,
  kFilterSlotYuv = 39,             // 4
  kFilterSlotBicubic = 43,
  kFilterSlotLanczos3 = 44,
  kFilterSlotSsao = 45,            // 3 passes
  kFilterSlotFloatColorScale = 48,
  kFilterSlotBlend = 49,           // 34: one per blend code
  kFilterSlotMixGeneric = 83,      // 2: pma
  kFilterSlotMixSource = 85,       // 8: (alpha selector - 4) x 2 + pma
  kFilterSlotMixEqual = 93,        // 24: (colour selector x 4 + alpha selector - 4) x 2 + pma
  kFilterSlotMixPrebuilt = 117,    // 512
  kFilterSlotEnd = 629,
};

// The software back end's run steps (the other two do nothing).
int FilterSoftware_BeginRun(FilterWork* work);
int FilterSoftware_BeginPass(FilterWork* work, int* target);

// The curve graph of the level filter for a gamma, made and written when needed (slot 27, its
// gamma in slot 28); -1 when it cannot be made.
int FilterLevelCurveGraph(float gamma, const int* curve);

// Where one pass of a hardware run draws and what it reads, the same on both back ends.
struct FilterPassPlan {
  const GraphEntry* sourceEntry;
  bool needsWork;   // the destination cannot be drawn into directly (or is the source)
  bool pingPong;    // an even number of passes left, this one included: it draws into work slot 0
  bool sourceCopy;  // a divided or offset source is copied whole into a work graph first
  int targetSlot, copySlot;
  int targetWidth, targetHeight;
};
FilterPassPlan FilterPlanPass(const FilterWork* work);

// A colour code as red, green, blue and alpha from 0 to 1, for shader constants.
void FilterSplitColor(uint32_t color, float out[4]);

// The bright-scale and HSB constants, the same on both Direct3D back ends (HSB: the same in each pass).
void FilterBrightScaleConstants(int low, int high, float out[4]);
void FilterHsbConstants(float hue, float saturation, float brightness, float out[12]);

// Which RGBA-mix shader serves four channel selectors (0-3 source, 4-7 blend graph, 8-15 only
// the generic shader reads), the same on both back ends. A choice that names its colours from
// the blend graph swaps source and blend graph for the pass and counts the selectors from there;
// the selectors after that are the shader's constants.
struct FilterRgbaMixChoice {
  enum Kind { kGeneric, kPrebuilt, kNamed } kind;
  bool swap;
  int selectors[4];
  int slot;  // kPrebuilt: the prebuilt set's index; kNamed: its cache slot
};
FilterRgbaMixChoice FilterRgbaMixChoose(int red, int green, int blue, int alpha, int premultiplied);

// The RGBA-mix shader for a channel choice by its name in the filter archive, kept in its cache
// slot; failure (logged) answers failureValue.
int FilterRgbaMixNamedShader(int slot, int red, int green, int blue, int alpha, int premultiplied,
                             int (*load)(const char* name, int fromArchive), int failureValue);

// A prebuilt RGBA-mix shader made from its pack code when its slot is empty; -1 without a code
// (no such entry), failureValue (logged) when the device refuses it.
int FilterRgbaMixPrebuiltShader(int index, const void* code, int size, int failureValue);

}  // namespace VaDed
