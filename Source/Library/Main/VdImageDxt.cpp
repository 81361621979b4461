// Block decompression: DXT1 to DXT5 images become A8R8G8B8, the premultiplied kinds (DXT2, DXT4)
// turned into straight alpha. Every level of every face is kept, in the layout of a plain image.
#include <algorithm>
#include <cstring>

#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

struct DxtRgb {
  uint32_t r, g, b;
};

DxtRgb Expand565(uint32_t c) { return {(c >> 11) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31}; }

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// The four colours of a colour block; the three-colour form (with a transparent fourth) only for
// DXT1 blocks whose first endpoint is not the greater.
template <bool AllowThreeColor>
inline void ColorPalette(const uint8_t* block, uint32_t palette[4]) {
  const uint32_t c0 = Le16(block), c1 = Le16(block + 2);
  const DxtRgb e0 = Expand565(c0), e1 = Expand565(c1);
  palette[0] = Pack(e0.r, e0.g, e0.b, 255);
  palette[1] = Pack(e1.r, e1.g, e1.b, 255);
  if (!AllowThreeColor || c0 > c1) {
    palette[2] = Pack((2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3, 255);
    palette[3] = Pack((e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3, 255);
  } else {
    palette[2] = Pack((e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2, 255);
    palette[3] = palette[2] & 0xFFFFFFu;
  }
}

// Both forms are computed and one is kept by a mask: which one applies follows the data and
// cannot be predicted.
inline void AlphaPalette(uint32_t a0, uint32_t a1, uint8_t alphas[8]) {
  const uint32_t eightStep = -static_cast<uint32_t>(a0 > a1);
  alphas[0] = static_cast<uint8_t>(a0);
  alphas[1] = static_cast<uint8_t>(a1);
#pragma GCC unroll 6
  for (uint32_t i = 1; i <= 6; ++i) {
    const uint32_t seventh = ((7 - i) * a0 + i * a1) / 7;
    const uint32_t fifth = i <= 4 ? ((5 - i) * a0 + i * a1) / 5 : (i == 5 ? 0u : 255u);
    alphas[1 + i] = static_cast<uint8_t>((seventh & eightStep) | (fifth & ~eightStep));
  }
}

uint32_t UnpremultiplyDxt(uint32_t p, bool clearUnderZero) {
  const uint32_t a = p >> 24;
  if (a == 0) return clearUnderZero ? 0 : p;
  auto channel = [a](uint32_t c) {
    const uint32_t v = c * 255 / a;
    return v > 255 ? 255u : v;
  };
  return Pack(channel(p >> 16 & 255), channel(p >> 8 & 255), channel(p & 255), a);
}

// One block of the given kind into 4 x 4 output pixels.
template <int Kind>
void DecodeBlock(const uint8_t* block, uint8_t* out, int pitch) {
  constexpr bool kHasAlpha = Kind != 1;
  const uint8_t* colorBlock = kHasAlpha ? block + 8 : block;
  uint32_t palette[4];
  ColorPalette<Kind == 1>(colorBlock, palette);
  const uint32_t indices = Le32(colorBlock + 4);
  uint8_t alphas[8];
  uint64_t alphaBits = 0;
  if constexpr (Kind == 4 || Kind == 5) {
    AlphaPalette(block[0], block[1], alphas);
    for (int i = 5; i >= 0; --i) alphaBits = alphaBits << 8 | block[2 + i];
  } else if constexpr (Kind == 2 || Kind == 3) {
    alphaBits = static_cast<uint64_t>(Le32(block + 4)) << 32 | Le32(block);
  }
#pragma GCC unroll 4
  for (int row = 0; row < 4; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(out + row * pitch);
#pragma GCC unroll 4
    for (int column = 0; column < 4; ++column) {
      const int i = row * 4 + column;
      uint32_t p = palette[indices >> (2 * i) & 3];
      if constexpr (Kind == 2 || Kind == 3) {
        p = (p & 0xFFFFFFu) | static_cast<uint32_t>(alphaBits >> (4 * i) & 15) * 17 << 24;
      } else if constexpr (Kind == 4 || Kind == 5) {
        p = (p & 0xFFFFFFu) | static_cast<uint32_t>(alphas[alphaBits >> (3 * i) & 7]) << 24;
      }
      if constexpr (Kind == 2) p = UnpremultiplyDxt(p, true);
      if constexpr (Kind == 4) p = UnpremultiplyDxt(p, false);
      line[column] = p;
    }
  }
}

using BlockDecoder = void (*)(const uint8_t*, uint8_t*, int);
constexpr BlockDecoder kDecoders[6] = {nullptr, DecodeBlock<1>, DecodeBlock<2>, DecodeBlock<3>, DecodeBlock<4>,
                                       DecodeBlock<5>};

}  // namespace

int BaseImage_DecompressDxt(BASEIMAGE* image, int freeOld) {
  const int kind = image->colorFormat.kind;
  if (kind == 0) return 0;
  if (kind < 1 || kind > 5) return -1;
  if (!image->pixels || image->width <= 0 || image->height <= 0) return -1;
  const int64_t bw = (static_cast<int64_t>(image->width) + 3) / 4, bh = (static_cast<int64_t>(image->height) + 3) / 4;
  const int64_t pitch = bw * 16;
  const int faces = image->faceCount != 0 ? 6 : 1;
  const int levels = image->mipmapCount < 2 ? 1 : image->mipmapCount;
  const int64_t faceIn = BaseImage_FaceBytes(image);
  if (faceIn < 0) return -1;
  // Every level of every face is kept, laid out as a plain image's chain is (BaseImage_LevelOf):
  // level 0 at the block-rounded pitch, the levels below packed. A single level keeps its whole
  // block rows.
  // A chain may run on past 1 x 1 (a file may declare more levels than its sides halve into), and
  // a shift of 31 or more would not halve a side.
  const auto levelWidth = [&](int l) { return l < 31 ? std::max<int64_t>(image->width >> l, 1) : int64_t{1}; };
  const auto levelHeight = [&](int l) { return l < 31 ? std::max<int64_t>(image->height >> l, 1) : int64_t{1}; };
  int64_t faceOut = levels == 1 ? bh * 4 * pitch : 0;
  for (int l = 0; levels > 1 && l < levels; ++l) faceOut += l == 0 ? pitch * image->height : levelWidth(l) * levelHeight(l) * 4;
  auto* out = static_cast<uint8_t*>(Alloc(faceOut * faces, __LINE__));
  // Levels of a chain are decoded in whole blocks first, then cut to their size.
  uint8_t* scratch = levels > 1 ? static_cast<uint8_t*>(Alloc(bh * 4 * pitch, __LINE__)) : nullptr;
  if (!out || (levels > 1 && !scratch)) {
    if (out) TrackedFree(out);
    if (scratch) TrackedFree(scratch);
    return -1;
  }
  const int blockBytes = kind == 1 ? 8 : 16;
  const BlockDecoder decode = kDecoders[kind];
  for (int f = 0; f < faces; ++f) {
    uint8_t* at = out + f * faceOut;
    // The source levels follow one another: walked once, not looked up level by level, which
    // would cost the square of a long chain.
    const uint8_t* block = static_cast<const uint8_t*>(image->pixels) + f * faceIn;
    for (int l = 0; l < levels; ++l) {
      const int64_t w = levelWidth(l), h = levelHeight(l);
      const int64_t lbw = (w + 3) / 4, lbh = (h + 3) / 4, blockPitch = lbw * 16;
      uint8_t* target = levels == 1 ? at : scratch;
      for (int64_t by = 0; by < lbh; ++by)
        for (int64_t bx = 0; bx < lbw; ++bx, block += blockBytes)
          decode(block, target + by * 4 * blockPitch + bx * 16, static_cast<int>(blockPitch));
      if (levels == 1) break;
      const int64_t rowPitch = l == 0 ? pitch : w * 4;
      for (int64_t y = 0; y < h; ++y) std::memcpy(at + y * rowPitch, scratch + y * blockPitch, static_cast<size_t>(w * 4));
      at += rowPitch * h;
    }
  }
  if (scratch) TrackedFree(scratch);
  if (freeOld) TrackedFree(image->pixels);
  image->pixels = out;
  ColorFormat& c = image->colorFormat;
  c.kind = 0;
  c.channelCount = 0;
  c.channelBits = 0;
  c.isFloat = 0;
  c.xShift = 0;
  c.xBits = 0;
  c.xMask = 0;
  c.maxPaletteIndex = 0;
  c.bytesPerPixel = 4;
  c.bitsPerPixel = 32;
  c.redBits = c.greenBits = c.blueBits = c.alphaBits = 8;
  c.redShift = 16;
  c.greenShift = 8;
  c.blueShift = 0;
  c.alphaShift = 24;
  c.redMask = 0xff0000u;
  c.greenMask = 0xff00u;
  c.blueMask = 0xffu;
  c.alphaMask = 0xff000000u;
  image->pitch = static_cast<int>(pitch);
  return 0;
}

}  // namespace VaDed
