// Large pictures that are mostly one colour (a run-length picture's skipped pixels): the device
// fills the texture with that colour and the processor converts and sends only the squares that
// hold anything else. Writing every texel of a texture of a gigabyte through the processor costs
// seconds under a software device; a fill costs a fraction of that.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VdPixelConvert.h"

namespace VaDed {

// Textures of fewer bytes than this take the plain transfer: for them the fill saves nothing
// worth a render-target texture.
constexpr uint64_t kUniformFillWorthBytes = uint64_t{64} << 20;
constexpr int kUniformFillSquare = 256;

bool UniformFillWorthIt(int textureWidth, int textureHeight, int bytesPerPixel);

struct UniformFillPlan {
  uint32_t fill = 0;               // the colour in the destination's own pixel layout
  std::vector<PixelRect> squares;  // what is not that colour, relative to the source rectangle's corner
};

// Plans the transfer of `source` of `image` into 4-byte `dest` pixels converted as ConvertPixelRect
// converts them (with `key` and `keyColor`): true when at least half its squares are the one
// colour the plan fills, false when the plain transfer should run (an alpha image, a source of
// other than whole bytes, too small a rectangle, too many colours).
bool PlanUniformFill(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PixelRect& source,
                     const ColorFormat* dest, int key, uint32_t keyColor, UniformFillPlan* plan);

// The fill's channels as the device's clear takes them (red, green, blue, alpha, 0 to 1), from a
// destination of 8-bit channels; false for any other layout.
bool UniformFillChannels(const ColorFormat* dest, uint32_t fill, float rgba[4]);

}  // namespace VaDed
