/*
 * Builds pixel format descriptions and uses them to turn 8-bit colour components into pixel values
 * and back. A format is described by channel masks with their shifts and widths, by a palette
 * searched for the nearest entry, or by a count of equal-sized channels. A setup or setter
 * function has to fill the structure first, because packing and splitting read only what is stored
 * there. Packing adds the mask of the unused bits to the pixel, so that mask has to match the
 * colour masks.
 */
#include "VdColorFormat.h"

#include <cstring>

namespace VaDed {

namespace {

// Lowest set bit and the length of the run of ones that starts there; a mask with holes counts
// only its lowest run.
void MaskRun(uint32_t mask, uint8_t* shift, uint8_t* bits) {
  // An empty mask must leave early: the search below would find no set bit and go on to shift by
  // 32 or more, which is undefined.
  if (mask == 0) {
    *shift = 0;
    *bits = 0;
    return;
  }
  // For 0x07E0 the first loop stops at shift 5 and the second counts 6 ones.
  int s = 0;
  while (((mask >> s) & 1u) == 0) ++s;
  // The limit of 32 is tested before the shift, so a run that reaches the top bit, such as
  // 0xFF000000, ends cleanly with 8 bits.
  int n = 0;
  while (s + n < 32 && ((mask >> (s + n)) & 1u) != 0) ++n;
  *shift = static_cast<uint8_t>(s);
  *bits = static_cast<uint8_t>(n);
}

uint32_t AllPixelBits(int bitsPerPixel) {
  if (bitsPerPixel <= 0) return 0;
  // Shifting a 32-bit one by 32 is undefined, so full width is answered separately; 16 bits goes
  // on to give 0xFFFF.
  if (bitsPerPixel >= 32) return 0xFFFFFFFFu;
  return (1u << bitsPerPixel) - 1u;
}

struct ColorChannel {
  uint32_t mask;
  uint8_t shift;
  uint8_t bits;
};

// Writes the four channels and the byte and bit sizes; every setter of a fixed format goes
// through here so that the fields it names are written the same way.
void SetMaskFields(ColorFormat* f, int bytes, int bits, ColorChannel r, ColorChannel g, ColorChannel b, ColorChannel a) {
  // Clearing the channel count keeps ColorFormat_MakePixel out of its per-channel branch when the
  // structure held such a format before. The unused-bit mask, the palette limit and the palette
  // itself stay as they were, for the caller to set.
  f->kind = 0;
  f->channelCount = 0;
  f->channelBits = 0;
  f->isFloat = 0;
  f->bytesPerPixel = static_cast<uint8_t>(bytes);
  f->bitsPerPixel = static_cast<uint8_t>(bits);
  f->redMask = r.mask;
  f->redShift = r.shift;
  f->redBits = r.bits;
  f->greenMask = g.mask;
  f->greenShift = g.shift;
  f->greenBits = g.bits;
  f->blueMask = b.mask;
  f->blueShift = b.shift;
  f->blueBits = b.bits;
  f->alphaMask = a.mask;
  f->alphaShift = a.shift;
  f->alphaBits = a.bits;
}

constexpr ColorChannel kNoChannel{0, 0, 0};
constexpr ColorChannel kByte0{0xFFu, 0, 8};
constexpr ColorChannel kByte1{0xFF00u, 8, 8};
constexpr ColorChannel kByte2{0xFF0000u, 16, 8};
constexpr ColorChannel kByte3{0xFF000000u, 24, 8};

// The pixel is a one-byte index, yet the masks describe a 32-bit colour. The one byte per pixel is
// what sends ColorFormat_MakePixel to the palette search.
void SetPaletteLayout(ColorFormat* f, bool alpha) {
  SetMaskFields(f, 1, 8, kByte2, kByte1, kByte0, alpha ? kByte3 : kNoChannel);
  f->xMask = alpha ? 0u : 0xFF000000u;
  f->maxPaletteIndex = 255;
}

// Fits an 8-bit value to the channel width by dropping low bits or appending zeros: 200 becomes 25
// in 5 bits and 800 in 10 bits. Only the low byte of the value counts, so 256 acts as 0.
uint32_t PlaceChannel(int value, uint32_t bits, uint32_t shift) {
  if (bits == 0) return 0;
  uint32_t v = static_cast<uint32_t>(value) & 0xFFu;
  v = bits <= 8 ? v >> (8 - bits) : v << (bits - 8);
  return v << shift;
}

// Stretches a channel so that its maximum gives exactly 255, rounding down: 25 in 5 bits gives 25
// * 255 / 31 = 205. The product is 64-bit because a wide channel times 255 would overflow 32 bits,
// and a missing channel returns 0 before it could divide by zero.
int ScaleTo255(uint32_t pixel, uint32_t mask, uint32_t shift, uint32_t bits) {
  if (bits == 0) return 0;
  uint32_t maximum = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  return static_cast<int>(static_cast<uint64_t>((pixel & mask) >> shift) * 255u / maximum);
}

}  // namespace

int ColorFormat_Setup(ColorFormat* format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat) {
  std::memset(format, 0, sizeof(*format));
  // A format given by channel count and size ignores the masks and leaves them zero; four channels
  // of 16 bits make 8 bytes per pixel.
  if (channelCount != 0 && channelBits != 0) {
    format->channelCount = static_cast<uint8_t>(channelCount);
    format->channelBits = static_cast<uint8_t>(channelBits);
    format->isFloat = static_cast<uint8_t>(isFloat);
    format->bytesPerPixel = static_cast<uint8_t>(channelCount * channelBits / 8);
    return 0;
  }
  format->bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
  format->bytesPerPixel = static_cast<uint8_t>(bitsPerPixel / 8);
  format->redMask = redMask;
  format->greenMask = greenMask;
  format->blueMask = blueMask;
  format->alphaMask = alphaMask;
  format->xMask = AllPixelBits(bitsPerPixel) & ~(redMask | greenMask | blueMask | alphaMask);
  MaskRun(redMask, &format->redShift, &format->redBits);
  MaskRun(greenMask, &format->greenShift, &format->greenBits);
  MaskRun(blueMask, &format->blueShift, &format->blueBits);
  MaskRun(alphaMask, &format->alphaShift, &format->alphaBits);
  MaskRun(format->xMask, &format->xShift, &format->xBits);
  return 0;
}

int ColorFormat_SetArgb8(ColorFormat* f) {
  SetMaskFields(f, 4, 32, kByte2, kByte1, kByte0, kByte3);
  f->xMask = 0;
  f->xShift = 0;
  f->xBits = 0;
  f->maxPaletteIndex = 0;
  return 0;
}

// The top byte counts as unused rather than alpha, so packed pixels carry 0xFF there: pure red
// becomes 0xFFFF0000.
int ColorFormat_SetXrgb8(ColorFormat* f) {
  SetMaskFields(f, 4, 32, kByte2, kByte1, kByte0, kNoChannel);
  f->xMask = 0xFF000000u;
  f->xShift = 24;
  f->xBits = 8;
  f->maxPaletteIndex = 0;
  return 0;
}

int ColorFormat_SetAbgr8(ColorFormat* f) {
  SetMaskFields(f, 4, 32, kByte0, kByte1, kByte2, kByte3);
  f->xMask = 0;
  f->xShift = 0;
  f->xBits = 0;
  f->maxPaletteIndex = 0;
  return 0;
}

int ColorFormat_SetRgb8(ColorFormat* f) {
  SetMaskFields(f, 3, 24, kByte2, kByte1, kByte0, kNoChannel);
  f->xMask = 0;
  f->maxPaletteIndex = 0;
  return 0;
}

int ColorFormat_SetBgr8(ColorFormat* f) {
  SetMaskFields(f, 3, 24, kByte0, kByte1, kByte2, kNoChannel);
  f->xMask = 0;
  f->xShift = 0;
  f->xBits = 0;
  f->maxPaletteIndex = 0;
  return 0;
}

int ColorFormat_SetR5G6B5(ColorFormat* f) {
  SetMaskFields(f, 2, 16, {0xF800u, 11, 5}, {0x07E0u, 5, 6}, {0x001Fu, 0, 5}, kNoChannel);
  f->xMask = 0;
  f->maxPaletteIndex = 0;
  return 0;
}

int ColorFormat_SetX1R5G5B5(ColorFormat* f) {
  SetMaskFields(f, 2, 16, {0x7C00u, 10, 5}, {0x03E0u, 5, 5}, {0x001Fu, 0, 5}, kNoChannel);
  f->xMask = 0x8000u;
  f->maxPaletteIndex = 0;
  return 0;
}

int ColorFormat_SetPal8(ColorFormat* f, int alphaFlag) {
  SetPaletteLayout(f, alphaFlag != 0);
  for (int i = 0; i < 256; ++i) {
    ColorPaletteEntry& e = f->palette[i];
    // Three index bits are spread over the full range, so 7 gives 255 and 3 gives 109.
    e.red = static_cast<uint8_t>((i & 7) * 255 / 7);
    e.green = static_cast<uint8_t>(((i >> 3) & 7) * 255 / 7);
    e.blue = static_cast<uint8_t>(((i >> 5) & 3) * 85);
    e.alpha = alphaFlag ? 255 : 0;
  }
  return 0;
}

// Leaves the palette entries untouched; they must be filled before ColorFormat_MakePixel can
// search them.
int ColorFormat_SetPal8Plain(ColorFormat* f) {
  SetPaletteLayout(f, false);
  return 0;
}

// With entry i holding grey level i, the palette search maps an exact grey to its own value.
int ColorFormat_SetGray8(ColorFormat* f) {
  SetPaletteLayout(f, false);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    f->palette[i] = {v, v, v, 0};
  }
  return 0;
}

// Call after changing masks and widths by hand. With 5:5:5 in 16 bits the widths add up to 15, so
// the mask becomes 0x8000.
int ColorFormat_UpdateXMask(ColorFormat* f) {
  if (f->redBits + f->greenBits + f->blueBits + f->alphaBits == f->bitsPerPixel) {
    f->xMask = 0;
  } else {
    f->xMask = AllPixelBits(f->bitsPerPixel) & ~(f->redMask | f->greenMask | f->blueMask | f->alphaMask);
  }
  return 0;
}

uint32_t ColorFormat_MakePixel(const ColorFormat* f, int red, int green, int blue, int alpha) {
  // Components are joined unmasked here, so they must lie in 0 to 255 or they spill into their
  // neighbours.
  if (f->channelCount != 0 && f->channelBits == 8) {
    const uint32_t r = static_cast<uint32_t>(red), g = static_cast<uint32_t>(green);
    const uint32_t b = static_cast<uint32_t>(blue), a = static_cast<uint32_t>(alpha);
    switch (f->channelCount) {
      case 1: return r;
      case 2: return (g << 8) | r;
      case 3: return (b << 16) | (g << 8) | r;
      default: return (a << 24) | (b << 16) | (g << 8) | r;
    }
  }
  if (f->bytesPerPixel == 1) {
    // The starting distance exceeds the largest possible for 8-bit components, 3 * 255 * 255 =
    // 195075, so some entry is always taken. The strict comparison keeps the lowest index on a
    // tie, and alpha plays no part.
    uint32_t best = 0, bestDistance = 0xFFFFFFu;
    for (uint32_t i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = f->palette[i];
      const int dr = e.red - red, dg = e.green - green, db = e.blue - blue;
      const uint32_t distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return best;
  }
  // Adding equals combining bits as long as the masks do not overlap. In 5:6:5, (255, 128, 0)
  // gives 0xF800 + 0x0400 = 0xFC00.
  return PlaceChannel(red, f->redBits, f->redShift) + PlaceChannel(green, f->greenBits, f->greenShift) +
         PlaceChannel(blue, f->blueBits, f->blueShift) + PlaceChannel(alpha, f->alphaBits, f->alphaShift) +
         f->xMask;
}

int ColorFormat_SplitPixel(const ColorFormat* f, uint32_t pixel, int* red, int* green, int* blue,
                           int* alpha) {
  // Channels of 8 bits need no scaling, so a shift is enough. Null outputs are skipped.
  if (f->redBits == 8 && f->greenBits == 8 && f->blueBits == 8) {
    if (red) *red = static_cast<int>((pixel & f->redMask) >> f->redShift);
    if (green) *green = static_cast<int>((pixel & f->greenMask) >> f->greenShift);
    if (blue) *blue = static_cast<int>((pixel & f->blueMask) >> f->blueShift);
    // Without an alpha channel this path leaves the caller's alpha value unchanged, whereas the
    // scaled path below writes 0.
    if (alpha && f->alphaBits != 0) {
      *alpha = f->alphaBits == 8 ? static_cast<int>((pixel & f->alphaMask) >> f->alphaShift)
                                 : ScaleTo255(pixel, f->alphaMask, f->alphaShift, f->alphaBits);
    }
    return 0;
  }
  if (red) *red = ScaleTo255(pixel, f->redMask, f->redShift, f->redBits);
  if (green) *green = ScaleTo255(pixel, f->greenMask, f->greenShift, f->greenBits);
  if (blue) *blue = ScaleTo255(pixel, f->blueMask, f->blueShift, f->blueBits);
  if (alpha) *alpha = ScaleTo255(pixel, f->alphaMask, f->alphaShift, f->alphaBits);
  return 0;
}

// Uses a fixed layout independent of any format; each component is cut to its low byte so it
// cannot reach its neighbour.
uint32_t PackArgb(int red, int green, int blue, int alpha) {
  return ((static_cast<uint32_t>(alpha) & 0xFFu) << 24) | ((static_cast<uint32_t>(red) & 0xFFu) << 16) |
         ((static_cast<uint32_t>(green) & 0xFFu) << 8) | (static_cast<uint32_t>(blue) & 0xFFu);
}

ColorF MakeColorF(float red, float green, float blue, float alpha) { return ColorF{red, green, blue, alpha}; }

}  // namespace VaDed
