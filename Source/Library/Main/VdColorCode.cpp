// Colour values of the screen format, which the game hands to every drawing operation: packed
// 0xAARRGGBB while a Direct3D back end draws, else the software renderer's screen format (5:6:5
// on a 16-bit screen, X8R8G8B8 otherwise).
#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdMemImg.h"

namespace VaDed {

namespace {

const ColorFormat& SoftwareScreenFormat() {
  return *MemImgColorFormat(GraphicsState.colorBits == 16 ? 0 : 1, 0, 0);
}

uint32_t Channel(int value, uint8_t width, uint8_t shift) {
  return (static_cast<uint32_t>(value & 0xFF) >> (8 - width)) << shift;
}

int ChannelOf(uint32_t color, uint32_t mask, uint8_t shift, uint8_t width) {
  return static_cast<int>(((color & mask) >> shift) * 255u / ((1u << width) - 1u));
}

}  // namespace

uint32_t MakeColorCode(int red, int green, int blue) {
  if (GraphicsState.hardware)
    return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
           static_cast<uint32_t>(blue);
  const ColorFormat& f = SoftwareScreenFormat();
  return Channel(red, f.redBits, f.redShift) | Channel(green, f.greenBits, f.greenShift) |
         Channel(blue, f.blueBits, f.blueShift) | f.xMask;
}

int SplitColorCode(uint32_t color, int* red, int* green, int* blue) {
  int r, g, b;
  if (GraphicsState.hardware) {
    r = (color >> 16) & 0xFF;
    g = (color >> 8) & 0xFF;
    b = color & 0xFF;
  } else {
    const ColorFormat& f = SoftwareScreenFormat();
    r = ChannelOf(color, f.redMask, f.redShift, f.redBits);
    g = ChannelOf(color, f.greenMask, f.greenShift, f.greenBits);
    b = ChannelOf(color, f.blueMask, f.blueShift, f.blueBits);
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
  return 0;
}

}  // namespace VaDed
