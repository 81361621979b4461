// The filter run: handles validated, rectangles clipped, arguments packed, and the kernel of the
// code called once per pass the back end asks for.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "VdColorFormat.h"
#include "VdGraphFilter.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdShadowMap.h"

namespace VaDed {

int ShadersAvailable = 0;
int FilterShaderCache[kFilterShaderCacheSlots];

namespace {

// Nothing in the system writes these two settings; they feed the work record's first fields.
int FilterSamplingSetting = 0;
int FilterBlendModeSetting = 0;


// The size of a graph or, failing that, of a shadow map, its pending load completed; false for
// any other handle. The entry is the graph's, null for a shadow map.
bool ImageHandleSize(int handle, int* width, int* height, GraphEntry** entry) {
  if (entry) *entry = nullptr;
  if (GraphEntry* graph = Gfx_FindGraphEntry(handle, 0)) {
    *width = graph->width;
    *height = graph->height;
    if (entry) *entry = graph;
    return true;
  }
  const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
  if (!map) return false;
  *width = map->width;
  *height = map->height;
  return true;
}

// Splits a screen colour value into four floats of 0 to 1, the alpha given apart.
void ColorToFloats(int color, int alpha, float* out) {
  int r = 0, g = 0, b = 0;
  SplitColorCode(static_cast<uint32_t>(color), &r, &g, &b);
  out[0] = static_cast<float>(r) / 255.0f;
  out[1] = static_cast<float>(g) / 255.0f;
  out[2] = static_cast<float>(b) / 255.0f;
  out[3] = static_cast<float>(alpha) / 255.0f;
}

// Bytes blue, green, red, alpha in memory order from the low bytes of four arguments.
uint32_t PackColor(int red, int green, int blue, int alpha) {
  return (static_cast<uint32_t>(blue) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
         ((static_cast<uint32_t>(red) & 0xFF) << 16) | ((static_cast<uint32_t>(alpha) & 0xFF) << 24);
}

int DownScaleFactor(int argument) { return argument <= 2 ? 2 : argument <= 4 ? 4 : 8; }

// Reads the arguments of a filter code into the parameter record. False when the UV graph of a
// YUV conversion does not match the source's size.
bool ReadFilterArguments(int code, int source, va_list args, FilterParams& p) {
  switch (code) {
    case 0:
      p.cb = static_cast<float>(va_arg(args, int) * 100) / 255.0f;
      p.cr = static_cast<float>(va_arg(args, int) * 100) / 255.0f;
      break;
    case 1:
      p.blurWidth = va_arg(args, int);
      p.blurStrength = static_cast<float>(va_arg(args, int)) / 100.0f;
      break;
    case 3:
    case 21:
      p.clipCompare = va_arg(args, int);
      p.clipThreshold = static_cast<float>(va_arg(args, int));
      p.clipFillFlag = va_arg(args, int);
      if (p.clipFillFlag != 0) {
        const int color = va_arg(args, int);
        const int alpha = va_arg(args, int);
        ColorToFloats(color, alpha, p.clipFillColor);
      }
      break;
    case 4:
    case 22:
      p.scaleLow = va_arg(args, int);
      p.scaleHigh = va_arg(args, int);
      break;
    case 5:
    case 23:
      p.hsbType = va_arg(args, int);
      p.hue = static_cast<float>(va_arg(args, int));
      p.saturation = static_cast<float>(va_arg(args, int) * 100) / 255.0f;
      p.brightness = static_cast<float>(va_arg(args, int) * 100) / 255.0f;
      break;
    case 7:
    case 25:
      p.inputLow = static_cast<float>(va_arg(args, int));
      p.inputHigh = static_cast<float>(va_arg(args, int));
      p.gamma = static_cast<float>(va_arg(args, int)) / 100.0f;
      p.outputLow = static_cast<float>(va_arg(args, int));
      p.outputHigh = static_cast<float>(va_arg(args, int));
      break;
    case 8:
    case 26: {
      p.twoColorThreshold = static_cast<float>(va_arg(args, int));
      const int low = va_arg(args, int), lowAlpha = va_arg(args, int);
      const int high = va_arg(args, int), highAlpha = va_arg(args, int);
      ColorToFloats(low, lowAlpha, p.lowColor);
      ColorToFloats(high, highAlpha, p.highColor);
      break;
    }
    case 9:
    case 27:
      p.gradientGraph = va_arg(args, int);
      p.reverseFlag = va_arg(args, int);
      break;
    case 10:
    case 28: {
      int v[8];
      for (int& value : v) value = va_arg(args, int);
      p.targetColor = PackColor(v[0], v[1], v[2], v[3]);
      p.replacementColor = PackColor(v[4], v[5], v[6], v[7]);
      break;
    }
    case 13:
    case 15:
      p.uvGraph = -1;
      break;
    case 14:
    case 16: {
      p.uvGraph = va_arg(args, int);
      int w = 0, h = 0, uw = 0, uh = 0;
      if (Gfx_GetGraphSize(source, &w, &h) < 0 || Gfx_GetGraphSize(p.uvGraph, &uw, &uh) < 0) return false;
      const bool widthFits = uw == w || uw == w / 2 || uw == w / 4;
      const bool heightFits = uh == h || uh == h / 2 || uh == h / 4;
      if (!widthFits || !heightFits) return false;
      break;
    }
    case 17:
    case 18:
      p.scaleValues[0] = va_arg(args, int);
      p.scaleValues[1] = va_arg(args, int);
      break;
    case 19:
      p.occlusionFirst = va_arg(args, int);
      for (float& value : p.occlusionValues) value = static_cast<float>(va_arg(args, double));
      p.occlusionInt = va_arg(args, int);
      p.occlusionLast = static_cast<float>(va_arg(args, double));
      p.occlusionFirstAgain = p.occlusionFirst;
      break;
    case 20:
      for (float& value : p.floatColor) value = static_cast<float>(va_arg(args, double));
      break;
    default:
      break;
  }
  if (code >= 21 && code <= 28) p.premultiplied = 1;
  return true;
}

int RunKernel(FilterWork& work, const FilterParams& p) {
  if (work.blendFlag) {
    if (work.code == 1 || work.code == 18)
      return BlendKernel_RgbaMix(&work, p.mixSelectors[0], p.mixSelectors[1], p.mixSelectors[2], p.mixSelectors[3],
                                 p.premultiplied);
    return BlendKernel_Modes(&work, p.premultiplied);
  }
  switch (work.code) {
    case 0: return FilterKernel_Mono(&work, p.cb, p.cr);
    case 1: return FilterKernel_Gauss(&work, p.blurWidth, p.blurStrength);
    case 2: return FilterKernel_DownScale(&work, work.divisor);
    case 3:
    case 21:
      return FilterKernel_BrightClip(&work, p.clipCompare, p.clipThreshold, p.clipFillFlag, p.clipFillColor,
                                     p.premultiplied);
    case 4:
    case 22: return FilterKernel_BrightScale(&work, p.scaleLow, p.scaleHigh, p.premultiplied);
    case 5:
    case 23: return FilterKernel_Hsb(&work, p.hsbType, p.hue, p.saturation, p.brightness, p.premultiplied);
    case 6:
    case 24: return FilterKernel_Invert(&work, p.premultiplied);
    case 7:
    case 25:
      return FilterKernel_Level(&work, p.inputLow, p.inputHigh, p.gamma, p.outputLow, p.outputHigh, p.premultiplied);
    case 8:
    case 26: return FilterKernel_TwoColor(&work, p.twoColorThreshold, p.lowColor, p.highColor, p.premultiplied);
    case 9:
    case 27: return FilterKernel_GradientMap(&work, p.gradientGraph, p.reverseFlag, p.premultiplied);
    case 10:
    case 28: return FilterKernel_Replacement(&work, p.targetColor, p.replacementColor, p.premultiplied);
    case 11: return FilterKernel_PremultiplyAlpha(&work);
    case 12: return FilterKernel_InterpolatedAlpha(&work);
    case 13:
    case 14:
    case 15:
    case 16: return FilterKernel_YuvToRgb(&work, p.uvGraph);
    case 17: return FilterKernel_Bicubic(&work, p.scaleValues[0], p.scaleValues[1]);
    case 18: return FilterKernel_Lanczos3(&work, p.scaleValues[0], p.scaleValues[1]);
    case 19: return FilterKernel_Ssao(&work, &p);
    case 20: return FilterKernel_FloatColorScale(&work, p.floatColor);
    default: return -1;
  }
}

}  // namespace

int InitGraphFilterModule() {
  std::fill(std::begin(FilterShaderCache), std::end(FilterShaderCache), -1);
  return 0;
}

int RunGraphFilterV(int blendFlag, int source, int blendGraph, int destination, int blendRatio, int code, int left,
                    int top, int right, int bottom, int blendX, int blendY, int blendPositionFlag, int blendEndX,
                    int blendEndY, int blendEndFlag, int destX, int destY, va_list args) {
  FilterWork work{};
  // 1. The source.
  int sourceWidth = 0, sourceHeight = 0;
  GraphEntry* sourceEntry = nullptr;
  if (!ImageHandleSize(source, &sourceWidth, &sourceHeight, &sourceEntry)) return -1;
  // A movie graph is filtered with the frame of its movie's present time.
  if (sourceEntry && sourceEntry->origImage && sourceEntry->origImage->movie >= 0) {
    Gfx_UpdateGraphMovie(sourceEntry);
    if (!ImageHandleSize(source, &sourceWidth, &sourceHeight, &sourceEntry)) return -1;
  }
  // 2. The destination.
  int destWidth = 0, destHeight = 0;
  GraphEntry* destEntry = nullptr;
  if (destination == kBackScreenHandle) {
    Gfx_GetScreenSize(&destWidth, &destHeight);
  } else if (!ImageHandleSize(destination, &destWidth, &destHeight, &destEntry)) {
    return -1;
  }
  // 3. The draw target, when it is a graph drawn through an alternative texture.
  const int drawTarget = GraphicsState.draw.slots[0].target;
  if (drawTarget >= 0 && Gfx_GraphUsesAltTexture(drawTarget)) work.drawTargetEntry = Gfx_FindGraphEntry(drawTarget, 0);
  // 4. A rectangle empty before clipping.
  if (right <= left || bottom <= top) return -1;
  // 5. The blend graph and the code.
  GraphEntry* blendEntry = nullptr;
  if (blendFlag) {
    blendEntry = Gfx_FindGraphEntry(blendGraph, 0);
    if (!blendEntry || static_cast<unsigned>(code) > 33u) return -1;
    // A movie graph blends with the frame of its movie's present time, as a movie source does.
    if (blendEntry->origImage && blendEntry->origImage->movie >= 0) {
      Gfx_UpdateGraphMovie(blendEntry);
      blendEntry = Gfx_FindGraphEntry(blendGraph, 0);
      if (!blendEntry) return -1;
    }
  } else if (static_cast<unsigned>(code) > 28u) {
    return -1;
  }
  // 6. The blend ratio.
  const float ratio = static_cast<float>(std::clamp(blendRatio, 0, 255)) / 255.0f;
  // 7. Negative offsets are cut away, every other position shifted by the same amount.
  if (left < 0) {
    destX -= left;
    blendX -= left;
    left = 0;
  }
  if (top < 0) {
    destY -= top;
    blendY -= top;
    top = 0;
  }
  if (destX < 0) {
    blendX -= destX;
    left -= destX;
    destX = 0;
  }
  if (destY < 0) {
    blendY -= destY;
    top -= destY;
    destY = 0;
  }
  // 8. What clips away to nothing succeeds without drawing.
  if (right <= left || bottom <= top) return 0;
  right = std::min(right, sourceWidth);
  bottom = std::min(bottom, sourceHeight);
  if (left >= sourceWidth || top >= sourceHeight || right <= 0 || bottom <= 0 || destX >= destWidth ||
      destY >= destHeight)
    return 0;
  int width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return 0;
  // 9. The parameter record.
  FilterParams params{};
  work.divisor = 1;
  // 10. The size against the destination (a down-scale writes a smaller result).
  if (!blendFlag && code == 2) {
    const int factor = DownScaleFactor(va_arg(args, int));
    work.divisor = factor;
    if (width / factor + destX > destWidth) {
      width = (destWidth - destX) * factor;
      right = left + width;
    }
    if (height / factor + destY > destHeight) {
      height = (destHeight - destY) * factor;
      bottom = top + height;
    }
  } else {
    if (width + destX > destWidth) {
      width = destWidth - destX;
      right = left + width;
    }
    if (height + destY > destHeight) {
      height = destHeight - destY;
      bottom = top + height;
    }
  }
  if (width <= 0 || height <= 0) return 0;
  // 11. The work record.
  work.samplingFlag = FilterSamplingSetting == 0 ? 1 : 0;
  work.runBlendMode = source == destination ? 0 : FilterBlendModeSetting;
  work.blendFlag = blendFlag;
  work.code = code;
  work.passSource = source;
  work.blendGraph = blendFlag ? blendGraph : -1;
  work.passTarget = destination;
  work.blendRatio = ratio;
  work.left = left;
  work.top = top;
  work.right = right;
  work.bottom = bottom;
  work.blendX = blendX;
  work.blendY = blendY;
  work.blendPositionFlag = blendPositionFlag;
  work.blendEndX = blendEndX;
  work.blendEndY = blendEndY;
  work.blendEndFlag = blendEndFlag;
  work.destX = destX;
  work.destY = destY;
  work.sourceEntry = sourceEntry;
  work.destEntry = destEntry;
  work.blendEntry = blendEntry;
  // 12. The arguments.
  if (blendFlag) {
    if (code == 1 || code == 18)
      for (int& selector : params.mixSelectors) selector = va_arg(args, int);
    if (code >= 17) params.premultiplied = 1;
  } else {
    if (code == 2) work.clearAfterFirstPass = 1;
    if (!ReadFilterArguments(code, source, args, params)) return -1;
  }
  // 13-16. The passes.
  FilterBackend_BeginRun(&work, &params);
  int input = source, target = destination, lastResult = 0;
  bool complete = true;
  for (int pass = 0; pass < work.passCount; ++pass) {
    work.passIndex = pass;
    work.passSource = source;
    work.passTarget = destination;
    if (FilterBackend_BeginPass(&work, &input, &target) < 0) {
      complete = false;
      break;
    }
    int tw = 0, th = 0;
    if (target != kBackScreenHandle && !ImageHandleSize(target, &tw, &th, nullptr)) {
      complete = false;
      break;
    }
    work.passSource = input;
    work.passTarget = target;
    lastResult = RunKernel(work, params);
    // A software pass wrote the destination itself and cleared the rectangle before its write
    // (FilterWork_CommitImages): the scaled image stays, as it does where the pass is drawn
    // elsewhere and copied back after this clear.
    if (work.clearAfterFirstPass && source == destination && pass == 0 && ShadersAvailable == 1)
      FilterWork_ClearSourceRect(&work, source);
    // A pass drew its result into a work graph at the destination position: the next pass reads
    // it there, not at the source rectangle's corner.
    if (target != destination) {
      work.right = work.destX + (work.right - work.left);
      work.bottom = work.destY + (work.bottom - work.top);
      work.left = work.destX;
      work.top = work.destY;
    }
    input = target;
  }
  FilterBackend_RestoreDrawState();
  work.left = left;
  work.top = top;
  work.right = right;
  work.bottom = bottom;
  work.passSource = source;
  work.passTarget = destination;
  FilterBackend_EndRun(&work, target, lastResult);
  return complete ? 0 : -1;
}

int RunGraphFilter(int blendFlag, int source, int blendGraph, int destination, int blendRatio, int code, int left,
                   int top, int right, int bottom, int blendX, int blendY, int blendPositionFlag, int blendEndX,
                   int blendEndY, int blendEndFlag, int destX, int destY, ...) {
  va_list args;
  va_start(args, destY);
  const int result = RunGraphFilterV(blendFlag, source, blendGraph, destination, blendRatio, code, left, top, right,
                                     bottom, blendX, blendY, blendPositionFlag, blendEndX, blendEndY, blendEndFlag,
                                     destX, destY, args);
  va_end(args);
  return result;
}

int ApplyGraphFilter(int graph, int code, ...) {
  int width = 0, height = 0;
  if (Gfx_GetGraphSize(graph, &width, &height) < 0) return -1;
  va_list args;
  va_start(args, code);
  const int result =
      RunGraphFilterV(0, graph, -1, graph, 0, code, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0, args);
  va_end(args);
  return result;
}

int ApplyGraphFilterTo(int source, int destination, int code, ...) {
  int width = 0, height = 0;
  if (Gfx_GetGraphSize(source, &width, &height) < 0) return -1;
  va_list args;
  va_start(args, code);
  const int result =
      RunGraphFilterV(0, source, -1, destination, 0, code, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0, args);
  va_end(args);
  return result;
}

int ApplyGraphFilterRect(int source, int destination, int left, int top, int right, int bottom, int destX, int destY,
                         int code, ...) {
  va_list args;
  va_start(args, code);
  const int result = RunGraphFilterV(0, source, -1, destination, 0, code, left, top, right, bottom, 0, 0, 0, 0, 0, 0,
                                     destX, destY, args);
  va_end(args);
  return result;
}

// The hardware-only filters: their parameters go to the back end unchanged; without shaders they
// do nothing.
int FilterKernel_Bicubic(FilterWork* work, int width, int height) {
  if (ShadersAvailable == 1) FilterBackend_Bicubic(work, width, height);
  return 0;
}

int FilterKernel_Lanczos3(FilterWork* work, int width, int height) {
  if (ShadersAvailable == 1) FilterBackend_Lanczos3(work, width, height);
  return 0;
}

int FilterKernel_Ssao(FilterWork* work, const FilterParams* params) {
  if (ShadersAvailable == 1) FilterBackend_Ssao(work, params);
  return 0;
}

int FilterKernel_FloatColorScale(FilterWork* work, const float* values) {
  if (ShadersAvailable == 1) FilterBackend_FloatColorScale(work, values);
  return 0;
}

}  // namespace VaDed
