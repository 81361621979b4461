/*
 * Copies rectangles of pixels between images whose formats may differ: palette indices, bit-masked
 * pixels, or separate integer or float channels. ConvertPixelRect tries a series of special cases,
 * from plain row copies to a 256-entry table, and leaves the rest to ConvertPixelsGeneral, which
 * fetches each pixel through a PixelReader. BaseImage_BltRect clips a request to both images
 * before handing it on, and BaseImage_PremultiplyAlpha uses the same path to bring an image to 32
 * bits. Clearing and halving work on the stored bytes directly. Nothing is kept between calls, and
 * the order of the special cases matters, since later ones count on earlier ones having returned.
 */
#include "VdPixelConvert.h"

#include <algorithm>
#include <cstring>

namespace VaDed {

namespace {

// Both numbers must be set for a format to count as separate channels; otherwise its palette or
// its masks describe the pixel. The tests below exclude channel forms first, because a single
// 8-bit channel also takes one byte per pixel.
bool IsChannelForm(const ColorFormat& f) { return f.channelCount != 0 && f.channelBits != 0; }
bool IsEightBit(const ColorFormat& f) { return !IsChannelForm(f) && f.bytesPerPixel == 1; }
bool IsMaskSource(const ColorFormat& f) {
  return !IsChannelForm(f) && (f.bytesPerPixel == 2 || f.bytesPerPixel == 3 || f.bytesPerPixel == 4);
}
bool IsXrgbLike32(const ColorFormat& f) {
  if (IsChannelForm(f) || f.bitsPerPixel != 32) return false;
  const bool argb = f.redMask == 0xFF0000u && f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
  const bool abgr = f.redMask == 0xFFu && f.greenMask == 0xFF00u && f.blueMask == 0xFF0000u;
  return argb || abgr;
}

// Gives the entry's four bytes as one value, to be split with the format's own masks. The index is
// cut to 8 bits and so stays inside the 256 entries.
uint32_t EntryValue(const ColorFormat& f, uint32_t index) {
  uint32_t v;
  std::memcpy(&v, &f.palette[index & 0xFFu], 4);
  return v;
}

// Where the red, green, blue and alpha fields of a pixel value lie.
struct PixelLayout {
  uint32_t mask[4];
  uint32_t shift[4];
  uint32_t bits[4];
  // With a mask of 0xF800 and a shift of 11, the value 0xF81F gives the field 31.
  uint32_t Field(uint32_t v, int c) const { return (v & mask[c]) >> shift[c]; }
};

PixelLayout PixelLayoutOf(const ColorFormat& f) {
  return PixelLayout{{f.redMask, f.greenMask, f.blueMask, f.alphaMask},
                {f.redShift, f.greenShift, f.blueShift, f.alphaShift},
                {f.redBits, f.greenBits, f.blueBits, f.alphaBits}};
}

// The order in which PixelReader::Read packs float and 16-bit channels; the two must stay in step.
constexpr PixelLayout kArgb8Layout{{0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}, {16, 8, 0, 24}, {8, 8, 8, 8}};

float ReadHalfOrFloat(const uint8_t* p, int bits) {
  if (bits == 16) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    return HalfToFloat(h);
  }
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Clamps to 0..255 and truncates, so 0.5 gives 127. A NaN fails both comparisons and becomes 0.
uint32_t FloatToByte(float v) {
  if (v > 1.0f) return 255;
  if (v > 0.0f) return static_cast<uint32_t>(v * 255.0f);
  return 0;
}

// Reads one pixel of any kind as a value whose fields the layout describes: mask pixels as they
// are, palette indices as their entry, float and 16-bit channels brought to A8R8G8B8.
struct PixelReader {
  enum Mode { Mask, Palette, Float, Int16 } mode;
  const ColorFormat* format;
  const uint8_t* pixels;
  int pitch;
  PixelLayout layout;
  bool hasAlpha;

  PixelReader(const ColorFormat& f, const void* p, int pitchBytes)
      : format(&f), pixels(static_cast<const uint8_t*>(p)), pitch(pitchBytes) {
    // Float is tested before the 16-bit width, since a half-float channel has 16 bits as well and
    // would otherwise be read as an integer.
    if (IsChannelForm(f) && f.isFloat) {
      mode = Float;
    } else if (IsChannelForm(f) && f.channelBits == 16) {
      mode = Int16;
    } else if (IsEightBit(f)) {
      mode = Palette;
    } else {
      mode = Mask;
    }
    layout = (mode == Float || mode == Int16) ? kArgb8Layout : PixelLayoutOf(f);
    // A channel form has alpha only with a fourth channel. ConvertPixelsGeneral uses this to
    // choose between the source's alpha, the key and full alpha.
    hasAlpha = (mode == Float || mode == Int16) ? f.channelCount >= 4 : f.alphaBits != 0;
  }

  const uint8_t* At(int x, int y) const {
    // The products are formed in pointer width, so large images do not overflow an int and a
    // negative pitch steps upwards.
    return pixels + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * format->bytesPerPixel;
  }

  uint32_t Read(int x, int y) const {
    const uint8_t* p = At(x, y);
    switch (mode) {
      case Palette: return EntryValue(*format, p[0]);
      case Float: {
        uint32_t c[4];
        // Channels the source lacks read as 255, colour included: a one-channel source gives its
        // value as red, with green, blue and alpha full.
        for (int i = 0; i < 4; ++i)
          c[i] = i < format->channelCount ? FloatToByte(ReadHalfOrFloat(p + i * format->channelBits / 8, format->channelBits))
                                          : 255u;
        return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
      }
      case Int16: {
        uint32_t c[4];
        for (int i = 0; i < 4; ++i) {
          uint16_t v = 0xFFFF;
          if (i < format->channelCount) std::memcpy(&v, p + i * 2, 2);
          // Keeps the high byte, so 0x80FF becomes 0x80 and a missing channel's 0xFFFF becomes
          // 255.
          c[i] = v >> 8;
        }
        return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
      }
      default: return LoadPixelValue(p, format->bytesPerPixel);
    }
  }

  // Channel values as floats for float destinations; a missing channel is 1.0.
  void ReadFloats(int x, int y, float out[4]) const {
    const uint8_t* p = At(x, y);
    if (mode == Float) {
      for (int i = 0; i < 4; ++i)
        out[i] = i < format->channelCount ? ReadHalfOrFloat(p + i * format->channelBits / 8, format->channelBits) : 1.0f;
      return;
    }
    if (mode == Int16) {
      for (int i = 0; i < 4; ++i) {
        uint16_t v = 0xFFFF;
        if (i < format->channelCount) std::memcpy(&v, p + i * 2, 2);
        out[i] = i < format->channelCount ? v / 65535.0f : 1.0f;
      }
      return;
    }
    const uint32_t v = Read(x, y);
    for (int c = 0; c < 4; ++c) {
      // Shifting the mask down gives the field's largest value, 31 for five bits, so a full field
      // becomes exactly 1.0. A mask of 0 means the channel is absent and counts as full.
      const uint32_t maximum = layout.mask[c] >> layout.shift[c];
      out[c] = maximum ? static_cast<float>(layout.Field(v, c)) / static_cast<float>(maximum) : 1.0f;
    }
  }

  // Channel values as 16-bit integers for 16-bit-channel destinations; a missing channel is 0xffff.
  void ReadInt16s(int x, int y, uint16_t out[4]) const {
    const uint8_t* p = At(x, y);
    if (mode == Float) {
      for (int i = 0; i < 4; ++i) {
        if (i >= format->channelCount) {
          out[i] = 0xFFFF;
          continue;
        }
        const float v = ReadHalfOrFloat(p + i * format->channelBits / 8, format->channelBits);
        // Clamped at both ends before the cast, because converting a float outside the integer's
        // range is undefined.
        out[i] = v > 1.0f ? 0xFFFF : v > 0.0f ? static_cast<uint16_t>(v * 65535.0f) : 0;
      }
      return;
    }
    if (mode == Int16) {
      for (int i = 0; i < 4; ++i) {
        out[i] = 0xFFFF;
        if (i < format->channelCount) std::memcpy(&out[i], p + i * 2, 2);
      }
      return;
    }
    const uint32_t v = Read(x, y);
    for (int c = 0; c < 4; ++c) {
      const uint32_t maximum = layout.mask[c] >> layout.shift[c];
      // Scales to the full range: a five-bit 31 becomes 65535 and 16 becomes 33824. The product is
      // formed in 64 bits so that wide fields do not overflow.
      out[c] = maximum ? static_cast<uint16_t>(static_cast<uint64_t>(layout.Field(v, c)) * 65535u / maximum) : 0xFFFF;
    }
  }
};

// Changes a field's width. Narrowing drops low bits: 200 in eight bits becomes 25 in five.
// Widening also spreads the value over the new low bits so that full stays full: from five to
// eight bits, 31 gives 248 + 7 = 255 and 16 gives 128 + 3 = 131.
uint32_t ConvertWidth(uint32_t v, uint32_t from, uint32_t to) {
  if (from == 0) return 0;
  if (from == to) return v;
  if (to < from) return v >> (from - to);
  const uint32_t grow = to - from;
  // Shifts by 32 or more are kept away from the formula below, and the value passes unchanged.
  if (from >= 32 || grow >= 32) return v;
  const uint64_t spread = static_cast<uint64_t>(v) * ((1ull << grow) - 1) / ((1ull << from) - 1);
  return static_cast<uint32_t>((static_cast<uint64_t>(v) << grow) + spread);
}

// Converts pixel by pixel for any pairing of formats. Alpha comes from the alpha image's red field
// if there is one, then from the source's own alpha, then from the key test, and is otherwise
// full; alphaFromRed overrides all of these. The alpha image is read at the source's coordinates,
// so it must cover the same rectangle.
int ConvertPixelsGeneral(uint8_t* dest, int destPitch, const ColorFormat& df, const PixelReader& src,
                   const PixelReader* alpha, int destX, int destY, const PixelRect& r, bool alphaFromKey,
                   uint32_t keyColor, bool colorOff, bool alphaFromRed) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  const PixelLayout dl = PixelLayoutOf(df);
  uint32_t destMax[4];
  for (int c = 0; c < 4; ++c) destMax[c] = dl.mask[c] >> dl.shift[c];

  // The key colour as the source format would store it, so that it meets the same truncation
  // as the pixels it is compared with. A palette source keys every entry of the key colour itself:
  // the entry nearest the key would take a colour the picture never named transparent where its
  // palette lacks the key.
  uint32_t keyFields[3] = {0, 0, 0};
  // The key counts only when nothing else supplies alpha, so a source with its own alpha channel
  // is never keyed.
  const bool useKey = alphaFromKey && !alpha && !src.hasAlpha && !alphaFromRed;
  if (useKey && (src.mode == PixelReader::Palette || src.mode == PixelReader::Float || src.mode == PixelReader::Int16)) {
    // Float and 16-bit channels are read as A8R8G8B8, where the key is its own bytes; made in
    // their channel form, which has no masks, it would be black.
    keyFields[0] = (keyColor >> 16) & 0xFF;
    keyFields[1] = (keyColor >> 8) & 0xFF;
    keyFields[2] = keyColor & 0xFF;
  } else if (useKey) {
    const ColorFormat& sf = *src.format;
    const uint32_t keyValue = ColorFormat_MakePixel(&sf, (keyColor >> 16) & 0xFF, (keyColor >> 8) & 0xFF, keyColor & 0xFF, 255);
    for (int c = 0; c < 3; ++c) keyFields[c] = src.layout.Field(keyValue, c);
  }

  const bool floatDest = IsChannelForm(df) && df.isFloat;
  const bool int16Dest = IsChannelForm(df) && !df.isFloat && df.channelBits == 16;
  const bool byteChannelDest = IsChannelForm(df) && !df.isFloat && df.channelBits == 8;

  for (int row = 0; row < height; ++row) {
    const int sy = r.top + row;
    uint8_t* out = dest + static_cast<intptr_t>(destY + row) * destPitch + static_cast<intptr_t>(destX) * df.bytesPerPixel;
    for (int col = 0; col < width; ++col, out += df.bytesPerPixel) {
      const int sx = r.left + col;
      // Float and 16-bit-channel destinations keep the source's precision; the alpha image, the key,
      // alpha-from-red and colour-off still decide their alpha and colour.
      // Alpha other than the source's own, as a fraction: none while the denominator is 0.
      uint32_t alphaNum = 0, alphaDen = 0;
      if ((floatDest || int16Dest) && df.channelCount >= 4) {
        if (alpha) {
          alphaDen = alpha->layout.mask[0] >> alpha->layout.shift[0];
          alphaNum = alpha->layout.Field(alpha->Read(sx, sy), 0);
          // An alpha image without a red field yields a numerator of 0. A denominator of 1 avoids
          // dividing by zero and still marks the alpha as replaced.
          if (alphaDen == 0) alphaDen = 1;
        } else if (useKey) {
          const uint32_t keyed = src.Read(sx, sy);
          const bool isKey = src.layout.Field(keyed, 0) == keyFields[0] && src.layout.Field(keyed, 1) == keyFields[1] &&
                             src.layout.Field(keyed, 2) == keyFields[2];
          alphaNum = isKey ? 0u : 1u;
          alphaDen = 1;
        }
      }
      if (floatDest) {
        float v[4];
        src.ReadFloats(sx, sy, v);
        if (alphaDen) v[3] = static_cast<float>(alphaNum) / static_cast<float>(alphaDen);
        // Red is taken as alpha before colour-off clears it; in the other order the alpha would
        // come out as 0.
        if (alphaFromRed) v[3] = v[0];
        if (colorOff) v[0] = v[1] = v[2] = 0.0f;
        for (int c = 0; c < df.channelCount && c < 4; ++c) {
          if (df.channelBits == 16) {
            const uint16_t h = FloatToHalf(v[c]);
            std::memcpy(out + c * 2, &h, 2);
          } else {
            std::memcpy(out + c * 4, &v[c], 4);
          }
        }
        continue;
      }
      if (int16Dest) {
        uint16_t v[4];
        src.ReadInt16s(sx, sy, v);
        if (alphaDen) v[3] = static_cast<uint16_t>(static_cast<uint64_t>(alphaNum) * 65535u / alphaDen);
        if (alphaFromRed) v[3] = v[0];
        if (colorOff) v[0] = v[1] = v[2] = 0;
        for (int c = 0; c < df.channelCount && c < 4; ++c) std::memcpy(out + c * 2, &v[c], 2);
        continue;
      }

      const uint32_t value = src.Read(sx, sy);
      uint32_t ch[4];
      for (int c = 0; c < 3; ++c) ch[c] = src.layout.Field(value, c);

      uint32_t a = 0;
      if (dl.bits[3] != 0 || byteChannelDest) {
        // A destination of 8-bit channels has no masks to take a width from, so its alpha is fixed
        // at eight bits with 255 as full.
        const uint32_t fullAlpha = byteChannelDest ? 255u : destMax[3];
        const uint32_t alphaWidth = byteChannelDest ? 8u : dl.bits[3];
        if (alpha) {
          a = ConvertWidth(alpha->layout.Field(alpha->Read(sx, sy), 0), alpha->layout.bits[0], alphaWidth);
        } else if (src.hasAlpha) {
          a = ConvertWidth(src.layout.Field(value, 3), src.layout.bits[3], alphaWidth);
        } else if (useKey) {
          a = (ch[0] == keyFields[0] && ch[1] == keyFields[1] && ch[2] == keyFields[2]) ? 0u : fullAlpha;
        } else {
          a = fullAlpha;
        }
        if (alphaFromRed) a = ch[0];
        a &= fullAlpha;
      }

      if (byteChannelDest) {
        uint32_t bytes[4];
        for (int c = 0; c < 3; ++c) bytes[c] = colorOff ? 0u : ConvertWidth(ch[c], src.layout.bits[c], 8) & 0xFFu;
        bytes[3] = a;
        for (int c = 0; c < df.channelCount && c < 4; ++c) out[c] = static_cast<uint8_t>(bytes[c]);
        continue;
      }

      uint32_t packed = 0;
      for (int c = 0; c < 3; ++c) {
        // Converted to the destination's field width and cut to its maximum, so no channel can
        // spill into the next one when shifted into place.
        uint32_t v = colorOff ? 0u : ConvertWidth(ch[c], src.layout.bits[c], dl.bits[c]) & destMax[c];
        packed |= v << dl.shift[c];
      }
      if (dl.bits[3] != 0) packed |= a << dl.shift[3];
      // Sets the format's xMask bits in every two- and four-byte pixel, so they do not depend on
      // the source.
      if (df.bytesPerPixel == 2 || df.bytesPerPixel == 4) packed |= df.xMask;
      StorePixelValue(out, df.bytesPerPixel, packed);
    }
  }
  return 0;
}

}  // namespace

// Returns the lowest index whose colour matches, or -1. In the sixteen-bit case both sides are
// first cut to 5, 6 and 5 bits, so near colours match: 0xFF8040 and 0xFF8347 both become 0xFC08.
int PaletteKeyIndex(const ColorPaletteEntry* palette, uint32_t key, int sixteenBit) {
  const auto narrow = [sixteenBit](uint32_t rgb) {
    return sixteenBit ? ((rgb >> 8) & 0xF800u) | ((rgb >> 5) & 0x07E0u) | ((rgb >> 3) & 0x1Fu) : rgb & 0xFFFFFFu;
  };
  const uint32_t want = narrow(key);
  for (int i = 0; i < 256; ++i) {
    const ColorPaletteEntry& e = palette[i];
    const uint32_t rgb = (static_cast<uint32_t>(e.red) << 16) | (static_cast<uint32_t>(e.green) << 8) | e.blue;
    if (narrow(rgb) == want) return i;
  }
  return -1;
}

// Reads 1 to 4 bytes, lowest byte first, without needing the address to be aligned; another size
// gives 0. StorePixelValue is its counterpart and writes nothing for other sizes.
uint32_t LoadPixelValue(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0;
  }
}

void StorePixelValue(uint8_t* p, int bytes, uint32_t v) {
  if (bytes < 1 || bytes > 4) return;
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

float HalfToFloat(uint16_t half) {
  if (half == 0) return 0.0f;
  const uint32_t sign = (half >> 15) & 1u, exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
  // The exponent offsets are 15 for a half and 127 for a float, hence the 112. 0x3C00 has exponent
  // 15, which becomes 127, and so gives 1.0. Zero is returned earlier because the added offset
  // would make it a small non-zero number.
  const uint32_t bits = (sign << 31) | ((exponent + 112u) << 23) | (mantissa << 13);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  if (bits == 0) return 0;
  int e = static_cast<int>((bits >> 23) & 0xFFu) - 112;
  // A magnitude below 2 to the power of -15 has no exponent left here and becomes 0. Above the
  // range the exponent is held at 31, which keeps it out of the sign bit.
  if (e < 0) return 0;
  if (e > 31) e = 31;
  return static_cast<uint16_t>(((bits >> 31) << 15) | (static_cast<uint32_t>(e) << 10) | ((bits >> 13) & 0x3FFu));
}

namespace {

// Indices in blocks of 64: a block of one index is filled with its colour, any other looked up
// pixel by pixel. A run-length picture's skipped pixels (all index 0) are mostly such blocks; a
// picture of many colours pays eight comparisons a block.
void ConvertIndexRow32(uint8_t* out, const uint8_t* in, int width, const uint32_t* words) {
  constexpr int kBlock = 64;
  constexpr uint64_t kEveryByte = 0x0101010101010101ull;
  int x = 0;
  for (; x + kBlock <= width; x += kBlock) {
    // The multiplication repeats the first index in all eight bytes: 0x2A becomes
    // 0x2A2A2A2A2A2A2A2A. Differences are gathered with OR, so the result stays 0 only when all 64
    // indices are equal.
    const uint64_t same = in[x] * kEveryByte;
    uint64_t differ = 0;
    for (int i = 0; i < kBlock; i += 8) {
      uint64_t eight;
      std::memcpy(&eight, in + x + i, 8);
      differ |= eight ^ same;
    }
    uint8_t* to = out + static_cast<size_t>(x) * 4;
    if (differ == 0) {
      const uint32_t word = words[in[x]];
      for (int i = 0; i < kBlock; ++i) std::memcpy(to + i * 4, &word, 4);
    } else {
      for (int i = 0; i < kBlock; ++i) std::memcpy(to + i * 4, &words[in[x + i]], 4);
    }
  }
  // The last pixels, fewer than 64, and rows shorter than a block.
  for (; x < width; ++x) std::memcpy(out + static_cast<size_t>(x) * 4, &words[in[x]], 4);
}

}  // namespace

// The rectangle's right and bottom are exclusive, and nothing is clipped here: the caller must
// keep it inside both images. The result is -1 for an empty rectangle or a refused 4-bit
// conversion, the highest index met for a plain 8-bit copy, and otherwise 0.
int ConvertPixelRect(void* destPixels, int destPitch, const ColorFormat* destFormat, const void* sourcePixels,
                     int sourcePitch, const ColorFormat* sourceFormat, const void* alphaPixels, int alphaPitch,
                     const ColorFormat* alphaFormat, int destX, int destY, const PixelRect* sourceRect,
                     int alphaFromKey, uint32_t keyColor, int colorOff, int alphaFromRed, int paletteRemap) {
  const PixelRect r = *sourceRect;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return -1;
  const ColorFormat& df = *destFormat;
  const ColorFormat& sf = *sourceFormat;
  uint8_t* dest = static_cast<uint8_t*>(destPixels);
  const uint8_t* src = static_cast<const uint8_t*>(sourcePixels);
  const bool hasAlphaImage = alphaPixels != nullptr;
  auto destRow = [&](int row) {
    return dest + static_cast<intptr_t>(destY + row) * destPitch + static_cast<intptr_t>(destX) * df.bytesPerPixel;
  };
  auto srcRow = [&](int row) {
    return src + static_cast<intptr_t>(r.top + row) * sourcePitch + static_cast<intptr_t>(r.left) * sf.bytesPerPixel;
  };

  // Same layout of 16-bit integer channels: the bytes are already right.
  const bool int16Form = (IsChannelForm(df) && !df.isFloat && df.channelBits == 16) ||
                         (IsChannelForm(sf) && !sf.isFloat && sf.channelBits == 16);
  // With the alpha image, key, colour-off and alpha-from-red all unused, no pixel value changes
  // and whole rows can be copied.
  if (int16Form && df.isFloat == sf.isFloat && df.channelBits == sf.channelBits && df.channelCount == sf.channelCount &&
      df.bytesPerPixel == sf.bytesPerPixel && !hasAlphaImage && !alphaFromKey && !colorOff && !alphaFromRed) {
    for (int row = 0; row < height; ++row)
      std::memcpy(destRow(row), srcRow(row), static_cast<size_t>(width) * sf.bytesPerPixel);
    return 0;
  }

  // Four bits a pixel: two indices a byte, the first in the low nibble.
  if (!IsChannelForm(df) && df.bitsPerPixel == 4) {
    // A row is written in whole bytes, so it has to begin on an even pixel, and only 8-bit indices
    // can be packed.
    if (!IsEightBit(sf) || (destX & 1) != 0) return -1;
    for (int row = 0; row < height; ++row) {
      uint8_t* out = dest + static_cast<intptr_t>(destY + row) * destPitch + destX / 2;
      const uint8_t* in = srcRow(row);
      int x = 0;
      // The indices 3 and 5 give 0x53. They must be below 16, or the first would run into its
      // neighbour's nibble. After an odd width, the last byte is written whole as well.
      for (; x + 1 < width; x += 2) *out++ = static_cast<uint8_t>((in[x + 1] << 4) | in[x]);
      if (x < width) *out = in[x];
    }
    return 0;
  }

  // Different palettes need new indices. Each of the 256 source entries is matched once in the
  // destination format, and the pixels then go through the map. With equal palettes this is
  // skipped and the index copy further down applies.
  if (paletteRemap && IsEightBit(df) && IsEightBit(sf) && std::memcmp(df.palette, sf.palette, sizeof(df.palette)) != 0) {
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = sf.palette[i];
      map[i] = static_cast<uint8_t>(ColorFormat_MakePixel(&df, e.red, e.green, e.blue, 0));
    }
    for (int row = 0; row < height; ++row) {
      uint8_t* out = destRow(row);
      const uint8_t* in = srcRow(row);
      for (int x = 0; x < width; ++x) out[x] = map[in[x]];
    }
    return 0;
  }

  if (IsEightBit(df) && !alphaFromRed && !IsEightBit(sf)) {
    // A source in channel form is not converted to indices: the destination stays untouched and
    // the result is 0.
    if (!IsMaskSource(sf)) return 0;
    const PixelLayout sl = PixelLayoutOf(sf);
    for (int row = 0; row < height; ++row) {
      uint8_t* out = destRow(row);
      const uint8_t* in = srcRow(row);
      for (int x = 0; x < width; ++x, in += sf.bytesPerPixel) {
        const uint32_t v = LoadPixelValue(in, sf.bytesPerPixel);
        out[x] = static_cast<uint8_t>(ColorFormat_MakePixel(&df, static_cast<int>(sl.Field(v, 0)), static_cast<int>(sl.Field(v, 1)),
                                                            static_cast<int>(sl.Field(v, 2)), static_cast<int>(sl.Field(v, 3))));
      }
    }
    return 0;
  }

  if (IsEightBit(df) && IsEightBit(sf) && !colorOff && !alphaFromRed) {
    // The highest index used is worked out during the copy and returned, so a result above 0 is
    // not an error here. An image using only index 0 returns 0.
    int highest = 0;
    for (int row = 0; row < height; ++row) {
      const uint8_t* in = srcRow(row);
      std::memcpy(destRow(row), in, static_cast<size_t>(width));
      for (int x = 0; x < width; ++x)
        if (in[x] > highest) highest = in[x];
    }
    return highest;
  }

  // Equal depth and equal masks mean equal pixels, so rows are copied whole. 8-bit pairs with
  // neither colour-off nor alpha-from-red never get this far, since they have returned above.
  if (!IsChannelForm(df) && !IsChannelForm(sf) && df.bitsPerPixel == sf.bitsPerPixel && df.redMask == sf.redMask &&
      df.greenMask == sf.greenMask && df.blueMask == sf.blueMask && df.alphaMask == sf.alphaMask && !hasAlphaImage &&
      !alphaFromKey && !colorOff && !alphaFromRed) {
    for (int row = 0; row < height; ++row)
      std::memcpy(destRow(row), srcRow(row), static_cast<size_t>(width) * sf.bytesPerPixel);
    return 0;
  }

  if (IsChannelForm(sf) && !sf.isFloat && sf.channelBits == 8 && (sf.channelCount == 1 || sf.channelCount == 2)) {
    const bool destSame = IsChannelForm(df) && !df.isFloat && df.channelBits == 8;
    const int n = sf.channelCount;
    // Three targets are served: the same channel count, one channel doubled into two, and 32-bit
    // pixels. Other destinations fall through to the general conversion.
    if ((destSame && df.channelCount == n) || (destSame && n == 1 && df.channelCount == 2) || IsXrgbLike32(df)) {
      for (int row = 0; row < height; ++row) {
        uint8_t* out = destRow(row);
        const uint8_t* in = srcRow(row);
        for (int x = 0; x < width; ++x, in += n, out += df.bytesPerPixel) {
          if (IsXrgbLike32(df)) {
            // Two channels are repeated over the four bytes, so 10 and 20 give 10, 20, 10, 20; a
            // single channel fills all four.
            const uint8_t c0 = in[0], c1 = n == 2 ? in[1] : in[0];
            out[0] = c0;
            out[1] = c1;
            out[2] = c0;
            out[3] = c1;
          } else if (df.channelCount == n) {
            std::memcpy(out, in, static_cast<size_t>(n));
          } else {
            out[0] = in[0];
            out[1] = in[0];
          }
        }
      }
      return 0;
    }
  }

  // A one-byte source has at most 256 values: each is converted once into a table, and the
  // pixels are copied from it. A large picture of indices would otherwise take the general
  // conversion per pixel, several times the cost of writing its pixels.
  constexpr int kTableWorthPixels = 4096;
  // An alpha image rules the table out, because alpha would then depend on the position and not
  // only on the index. Sixteen bytes, four 32-bit floats, is the largest pixel the table has room
  // for. Small pictures skip it, as filling it means 256 conversions.
  if (IsEightBit(sf) && !hasAlphaImage && df.bytesPerPixel > 0 && df.bytesPerPixel <= 16 &&
      static_cast<int64_t>(width) * height >= kTableWorthPixels) {
    uint8_t indices[256];
    // A one-row picture in which pixel i has index i. Converting it leaves the finished pixel for
    // index i at i times the pixel size, with key and alpha options already applied.
    for (int i = 0; i < 256; ++i) indices[i] = static_cast<uint8_t>(i);
    alignas(16) uint8_t table[256 * 16];
    const PixelRect all{0, 0, 256, 1};
    ConvertPixelsGeneral(table, 256 * df.bytesPerPixel, df, PixelReader(sf, indices, 256), nullptr, 0, 0, all,
                         alphaFromKey != 0, keyColor, colorOff != 0, alphaFromRed != 0);
    const size_t bpp = static_cast<size_t>(df.bytesPerPixel);
    // An aligned copy of the table's first 1024 bytes, which is the complete table when a pixel
    // takes four bytes; it is used in that case only.
    uint32_t words[256];
    std::memcpy(words, table, sizeof(words));
    for (int row = 0; row < height; ++row) {
      uint8_t* out = destRow(row);
      const uint8_t* in = srcRow(row);
      if (bpp == 4) {
        ConvertIndexRow32(out, in, width, words);
      } else {
        for (int x = 0; x < width; ++x) std::memcpy(out + x * bpp, table + in[x] * bpp, bpp);
      }
    }
    return 0;
  }

  const PixelReader reader(sf, sourcePixels, sourcePitch);
  // Alpha pixels without a format cannot be read, so they are left out of the conversion.
  if (hasAlphaImage && alphaFormat) {
    const PixelReader alphaReader(*alphaFormat, alphaPixels, alphaPitch);
    return ConvertPixelsGeneral(dest, destPitch, df, reader, &alphaReader, destX, destY, r, alphaFromKey != 0, keyColor,
                          colorOff != 0, alphaFromRed != 0);
  }
  return ConvertPixelsGeneral(dest, destPitch, df, reader, nullptr, destX, destY, r, alphaFromKey != 0, keyColor, colorOff != 0,
                        alphaFromRed != 0);
}

int BaseImage_BltWhole(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest) {
  return BaseImage_BltRect(0, 0, source->width, source->height, destX, destY, source, dest);
}

int BaseImage_BltRect(int sourceX, int sourceY, int width, int height, int destX, int destY, BASEIMAGE* source,
                      BASEIMAGE* dest) {
  // Both images must be in plain form before their pixel pointers and pitches are used.
  if (BaseImage_EnsurePlain(source) != 0 || BaseImage_EnsurePlain(dest) != 0) return -1;
  // Widened to 64 bits so that the sums and differences below cannot overflow, even with extreme
  // coordinates.
  int64_t sx = sourceX, sy = sourceY, dx = destX, dy = destY, w = width, h = height;
  // What lies left of the source is cut off and the destination moves along: a source x of -10, a
  // width of 50 and a destination x of 5 become 0, 40 and 15.
  if (sx < 0) {
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  // The destination is clipped after the source because it can only raise sx, which therefore
  // stays at 0 or above. A destination x of -3 takes 3 off the width and starts 3 pixels further
  // into the source.
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  if (w > dest->width - dx) w = dest->width - dx;
  if (w > source->width - sx) w = source->width - sx;
  if (h > dest->height - dy) h = dest->height - dy;
  if (h > source->height - sy) h = source->height - sy;
  // A rectangle that misses either image copies nothing and still counts as success.
  if (w <= 0 || h <= 0) return 0;
  const PixelRect rect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                       static_cast<int32_t>(sy + h)};
  // The closing 1 asks for palette remapping, so two 8-bit images with different palettes keep
  // their colours rather than their indices. The conversion's own result is not passed on.
  ConvertPixelRect(dest->pixels, dest->pitch, &dest->colorFormat, source->pixels, source->pitch, &source->colorFormat,
                   nullptr, 0, nullptr, static_cast<int>(dx), static_cast<int>(dy), &rect, 0, 0, 0, 0, 1);
  return 0;
}

// Returns 1 with the clipped rectangle, 0 when it lies wholly above or to the left of the image,
// and -1 when it starts past the right or bottom edge or has no size. The output is written only
// for 1. In an image 100 wide, x 90 with width 20 gives 90 to 100.
int ClipRectToImage(const BASEIMAGE* image, int x, int y, int w, int h, PixelRect* clipped) {
  if (x >= image->width || y >= image->height || w <= 0 || h <= 0) return -1;
  int64_t left = x, top = y, right = static_cast<int64_t>(x) + w, bottom = static_cast<int64_t>(y) + h;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > image->width) right = image->width;
  if (bottom > image->height) bottom = image->height;
  if (right <= left || bottom <= top) return 0;
  *clipped = PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                       static_cast<int32_t>(bottom)};
  return 1;
}

int BaseImage_ClearRect(BASEIMAGE* image, int x, int y, int w, int h) {
  PixelRect r;
  const int clipped = ClipRectToImage(image, x, y, w, h, &r);
  // The 0 and -1 of the clipping are passed on, and r is unset in both cases, so it must not be
  // read before this check.
  if (clipped <= 0) return clipped;
  const int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  const int bytes = image->colorFormat.bytesPerPixel;
  for (int64_t row = top; row < bottom; ++row) {
    uint8_t* p = static_cast<uint8_t*>(image->pixels) + row * image->pitch + left * bytes;
    std::memset(p, 0, static_cast<size_t>((right - left) * bytes));
  }
  return 0;
}

int BaseImage_PremultiplyAlpha(BASEIMAGE* image) {
  // Without an alpha channel there is nothing to multiply by, and the image keeps its format.
  if (image->colorFormat.alphaBits == 0) return 0;
  if (BaseImage_EnsurePlain(image) != 0) return -1;
  const ColorFormat& f = image->colorFormat;
  const bool argb8 = f.bitsPerPixel == 32 && f.bytesPerPixel == 4 && !f.isFloat && f.channelCount == 0 && f.xMask == 0 &&
                     f.alphaMask == 0xFF000000u && f.redMask == 0xFF0000u && f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
  if (!argb8) {
    // The copied record holds on to the old pixels while the image receives new ones. It serves as
    // the source of the conversion and is released afterwards; if no new pixels could be made, it
    // is put back.
    BASEIMAGE saved = *image;
    if (BaseImage_CreateArgb8(saved.width, saved.height, image) != 0) {
      if (image->pixels == nullptr) {
        *image = saved;
        return -1;
      }
    }
    BaseImage_BltWhole(0, 0, &saved, image);
    BaseImage_Release(&saved);
  }
  for (int y = 0; y < image->height; ++y) {
    uint8_t* p = static_cast<uint8_t*>(image->pixels) + static_cast<intptr_t>(y) * image->pitch;
    for (int x = 0; x < image->width; ++x, p += 4) {
      // The bytes lie as blue, green, red, alpha. With an alpha of 128, a channel of 200 becomes
      // 100; 255 leaves it unchanged and 0 makes it black. Nothing records that this was done, so
      // a second call would darken the image again.
      const uint32_t a = p[3];
      p[0] = static_cast<uint8_t>(p[0] * a / 255u);
      p[1] = static_cast<uint8_t>(p[1] * a / 255u);
      p[2] = static_cast<uint8_t>(p[2] * a / 255u);
    }
  }
  return 0;
}

int DownsampleHalf(const ColorFormat* format, void* destPixels, int destPitch, const void* sourcePixels,
                   int sourcePitch, int destX, int destY, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight) {
  const int bits = format->bitsPerPixel, bytes = format->bytesPerPixel;
  if ((bits != 16 && bits != 32) || IsChannelForm(*format)) return -1;
  // Each side must be even or exactly 1; then every source pixel falls into exactly one average.
  if (((sourceWidth & 1) != 0 && sourceWidth != 1) || ((sourceHeight & 1) != 0 && sourceHeight != 1)) return -1;
  const PixelLayout l = PixelLayoutOf(*format);
  auto srcAt = [&](int x, int y) {
    return LoadPixelValue(static_cast<const uint8_t*>(sourcePixels) + static_cast<intptr_t>(sourceY + y) * sourcePitch +
                      static_cast<intptr_t>(sourceX + x) * bytes,
                  bytes);
  };
  auto destAt = [&](int x, int y) {
    return static_cast<uint8_t*>(destPixels) + static_cast<intptr_t>(destY + y) * destPitch +
           static_cast<intptr_t>(destX + x) * bytes;
  };
  // Each field is averaged on its own, so no carry crosses into a neighbouring channel. The
  // division truncates: 10, 11, 11 and 11 give 10. Bits outside the four masks come out as 0.
  auto average = [&](const uint32_t* values, int count) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      if (l.mask[c] == 0) continue;
      uint64_t sum = 0;
      for (int i = 0; i < count; ++i) sum += l.Field(values[i], c);
      out |= (static_cast<uint32_t>(sum / static_cast<uint64_t>(count)) << l.shift[c]) & l.mask[c];
    }
    return out;
  };
  // A single pixel cannot shrink further and is copied as it stands, with the bits outside the
  // masks as well.
  if (sourceWidth == 1 && sourceHeight == 1) {
    StorePixelValue(destAt(0, 0), bytes, srcAt(0, 0));
    return 0;
  }
  // A side of length 1 is not halved: a 4 by 1 source becomes 2 by 1, each result the average of
  // two pixels instead of four.
  const int stepX = sourceWidth == 1 ? 1 : 2, stepY = sourceHeight == 1 ? 1 : 2;
  for (int y = 0; y < sourceHeight / stepY; ++y) {
    for (int x = 0; x < sourceWidth / stepX; ++x) {
      uint32_t v[4];
      int n = 0;
      for (int j = 0; j < stepY; ++j)
        for (int i = 0; i < stepX; ++i) v[n++] = srcAt(x * stepX + i, y * stepY + j);
      StorePixelValue(destAt(x, y), bytes, average(v, n));
    }
  }
  return 0;
}

}  // namespace VaDed
