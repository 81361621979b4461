// The colour-to-full-brightness volume both hardware back ends give the model toon drawing: the
// same texels on either, whatever the texture format calls its channels.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VaDed {

constexpr int kMaxBrightnessVolumeSide = 128;

// The colour at full brightness with the same hue; greys and black give white.
void RgbToMaxBrightnessRgb(int red, int green, int blue, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue);

// Writes every texel (x, y, z) of the 128 x 128 x 128 volume for the colour (2x, 2y, 2z): the
// full-brightness blue, green and red, then 255; colours near black stay white.
void Gfx_FillMaxBrightnessVolume(uint8_t* texels, size_t rowPitch, size_t slicePitch);

}  // namespace VaDed
