// The colour-to-full-brightness volume shared by the hardware back ends.
#include "VdGraphicsMaxBrightness.h"

namespace VaDed {

// Raises a colour to full brightness and fills a lookup volume with the results. The largest
// channel becomes 255, the smallest 255 less the saturation, and the middle one keeps its place
// between them; channels above 255 are cut first. For example (200, 100, 50) has saturation 150 *
// 255 / 200 = 191, so the smallest gives 64, the middle 255 - 170 * 191 / 255 = 128, and the
// result is (255, 128, 64).
void RgbToMaxBrightnessRgb(int red, int green, int blue, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue) {
  int in[3] = {red > 255 ? 255 : red, green > 255 ? 255 : green, blue > 255 ? 255 : blue};
  uint8_t* out[3] = {outRed, outGreen, outBlue};
  if (in[0] + in[1] + in[2] == 0 || (in[0] == in[1] && in[1] == in[2])) {
    *outRed = *outGreen = *outBlue = 255;
    return;
  }
  int high = in[0], low = in[0];
  for (int v : in) {
    high = v > high ? v : high;
    low = v < low ? v : low;
  }
  // For channels of 0 or more, the early return for black and greys leaves `high` above `low` and
  // above 0, so neither division here is by zero.
  const int s = (high - low) * 255 / high;
  for (int i = 0; i < 3; ++i) {
    if (in[i] == high) {
      *out[i] = 255;
    } else if (in[i] == low) {
      *out[i] = static_cast<uint8_t>(255 - s);
    } else {
      *out[i] = static_cast<uint8_t>(255 - ((low - in[i]) * 255 / (high - low) + 255) * s / 255);
    }
  }
}

void Gfx_FillMaxBrightnessVolume(uint8_t* texels, size_t rowPitch, size_t slicePitch) {
  for (int z = 0; z < kMaxBrightnessVolumeSide; ++z) {
    for (int y = 0; y < kMaxBrightnessVolumeSide; ++y) {
      // The pitches are in bytes and may exceed the 512 bytes of a row's texels; padding is not
      // written.
      uint8_t* row = texels + z * slicePitch + y * rowPitch;
      for (int x = 0; x < kMaxBrightnessVolumeSide; ++x) {
        uint8_t* texel = row + x * 4;
        const int r = 2 * x, g = 2 * y, b = 2 * z;
        uint8_t o1, o2, o3;
        RgbToMaxBrightnessRgb(r, g, b, &o1, &o2, &o3);
        // Near black the hue is noise: such colours stay white.
        const bool dark = r < 16 && g < 16 && b < 16;
        texel[0] = dark ? 255 : o3;
        texel[1] = dark ? 255 : o2;
        texel[2] = dark ? 255 : o1;
        texel[3] = 255;
      }
    }
  }
}

}  // namespace VaDed
