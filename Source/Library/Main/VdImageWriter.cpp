// The BMP and DDS writers, and the base-image front ends of the codec writers.
#include "VdImageWriter.h"

#include <cstring>

#include "VdFile.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

constexpr const char* kImageWriterSource = "VdImageWriter";

void PutImage16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void PutImage32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

const uint8_t* ImageRowOf(const BASEIMAGE* image, int y) {
  return static_cast<const uint8_t*>(image->pixels) + static_cast<intptr_t>(y) * image->pitch;
}

// A channel field of a 16-bit pixel moved to the top of its byte; no widening of the low bits.
uint8_t TopOfByte(uint32_t pixel, uint32_t mask, int shift, int bits) {
  if (bits <= 0 || bits > 8) return 0;
  return static_cast<uint8_t>(((pixel & mask) >> shift) << (8 - bits));
}

// One image row as blue, green, red bytes.
void ConvertRowToBgr(BASEIMAGE* image, int y, uint8_t* out) {
  const ColorFormat& f = image->colorFormat;
  const uint8_t* p = ImageRowOf(image, y);
  const int width = image->width;
  if (f.bytesPerPixel == 4 && f.redMask == 0xFF && f.greenMask == 0xFF00 && f.blueMask == 0xFF0000) {
    for (int x = 0; x < width; ++x, p += 4, out += 3) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
  } else if (f.bytesPerPixel == 4 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF) {
    for (int x = 0; x < width; ++x, p += 4, out += 3) std::memcpy(out, p, 3);
  } else if (f.bytesPerPixel == 3 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF) {
    std::memcpy(out, p, static_cast<size_t>(width) * 3);
  } else if (f.bytesPerPixel == 2) {
    for (int x = 0; x < width; ++x, p += 2, out += 3) {
      const uint32_t v = LoadPixelValue(p, 2);
      out[0] = TopOfByte(v, f.blueMask, f.blueShift, f.blueBits);
      out[1] = TopOfByte(v, f.greenMask, f.greenShift, f.greenBits);
      out[2] = TopOfByte(v, f.redMask, f.redShift, f.redBits);
    }
  } else {
    for (int x = 0; x < width; ++x, out += 3) {
      int r = 0, g = 0, b = 0, a = 0;
      BaseImage_GetPixelRgba(image, x, y, &r, &g, &b, &a);
      out[0] = static_cast<uint8_t>(b);
      out[1] = static_cast<uint8_t>(g);
      out[2] = static_cast<uint8_t>(r);
    }
  }
}

// What the DDS header says about a pixel format.
struct DdsPixelFormat {
  uint32_t flags;
  uint32_t fourCC;
  uint32_t bitCount;
  uint32_t masks[4];  // red, green, blue, alpha
  bool maskAlpha;     // a mask format with alpha: also marks the caps
};

// 0, or -1 after logging why the format cannot be written.
int DescribeDdsFormat(const ColorFormat& f, DdsPixelFormat* out) {
  *out = {};
  const bool channelForm = f.channelCount != 0 && f.channelBits != 0;
  if (!channelForm) {
    out->bitCount = f.bitsPerPixel;
    out->masks[0] = f.redMask;
    out->masks[1] = f.greenMask;
    out->masks[2] = f.blueMask;
    out->masks[3] = f.alphaMask;
    out->maskAlpha = f.alphaBits != 0;
    out->flags = out->maskAlpha ? 0x41 : 0x40;
    return 0;
  }
  const int count = f.channelCount;
  const int slot = count == 1 ? 0 : count == 2 ? 1 : count == 4 ? 2 : -1;
  if (f.isFloat) {
    if (f.channelBits != 16 && f.channelBits != 32) {
      LogAddLineUtf16(u"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
      return -1;
    }
    if (slot < 0) {
      LogAddLineUtf16(u"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n");
      return -1;
    }
    static constexpr uint32_t kHalf[3] = {111, 112, 113};
    static constexpr uint32_t kSingle[3] = {114, 115, 116};
    out->flags = 0x4;
    out->fourCC = f.channelBits == 16 ? kHalf[slot] : kSingle[slot];
    return 0;
  }
  if (f.channelBits == 16) {
    if (slot < 0) {
      LogAddLineUtf16(u"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
      return -1;
    }
    static constexpr uint32_t kCodes[3] = {81, 34, 36};
    out->flags = 0x4;
    out->fourCC = kCodes[slot];
    return 0;
  }
  // Only 8-bit integer channels remain that the header can describe.
  if (f.channelBits != 8 || count < 1 || count > 4) return -1;
  static constexpr uint32_t kMasks[4][4] = {{0xFF, 0, 0, 0},
                                            {0xFF00, 0xFF, 0, 0},
                                            {0xFF0000, 0xFF00, 0xFF, 0},
                                            {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}};
  out->flags = 0x40;
  out->bitCount = static_cast<uint32_t>(count) * 8;
  std::memcpy(out->masks, kMasks[count - 1], sizeof(out->masks));
  return 0;
}

// Writes a run of any length in pieces the file layer's 32-bit count can take; false when a piece
// did not go through.
bool WriteAllBytes(void* file, const void* data, uint64_t bytes) {
  constexpr uint64_t kPiece = 0x40000000;
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const uint64_t n = bytes < kPiece ? bytes : kPiece;
    if (WriteFileWrite(file, p, static_cast<uint32_t>(n), nullptr) != 0) return false;
    p += n;
    bytes -= n;
  }
  return true;
}

// Closes a written file: 0 when every write went through, else -1 with the file removed, so that
// a full disk never leaves a cut file that passes for an image.
int FinishWrite(void* file, const wchar_t* path, bool written) {
  WriteFileClose(file);
  if (written) return 0;
  DeleteFileByPath(path);
  return -1;
}

}  // namespace

int BaseImage_SaveBmp(const wchar_t* path, BASEIMAGE* image) {
  if (!image->pixels || image->width <= 0 || image->height <= 0) return -1;
  const ColorFormat& f = image->colorFormat;
  // Block-compressed and channel forms have no BMP layout here; refusing them keeps a caller from
  // taking a missing file for a written one.
  if (f.kind != 0 || (f.channelCount != 0 && f.channelBits != 0)) return -1;
  const int bits = f.bitsPerPixel;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  const bool indexed = bits == 8;
  const uint32_t infoSize = indexed ? 40 + 1024 : 40;
  const uint32_t dataOffset = 14 + infoSize;
  const int64_t rowBytes = ((indexed ? static_cast<int64_t>(image->width) : static_cast<int64_t>(image->width) * 3) + 3) / 4 * 4;
  const int64_t dataSize = rowBytes * image->height;
  if (dataSize + dataOffset > 0x7FFFFFFF) return -1;

  auto* info = static_cast<uint8_t*>(TrackedAllocZeroed(infoSize, kImageWriterSource, __LINE__));
  if (!info) {
    LogAddLineUtf16(u"BITMAPINFO構造体用メモリの確保に失敗しました\n");
    return -1;
  }
  auto* data = static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(dataSize), kImageWriterSource, __LINE__));
  if (!data) {
    LogAddLineUtf16(u"グラフィック保存用メモリの確保に失敗しました\n");
    TrackedFree(info);
    return -1;
  }
  PutImage32(info + 0, 40);
  PutImage32(info + 4, static_cast<uint32_t>(image->width));
  PutImage32(info + 8, static_cast<uint32_t>(image->height));
  PutImage16(info + 12, 1);
  PutImage16(info + 14, indexed ? 8 : 24);
  if (indexed) {
    for (int i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = f.palette[i];
      uint8_t* q = info + 40 + i * 4;
      q[0] = e.blue;
      q[1] = e.green;
      q[2] = e.red;
      q[3] = 0;
    }
  }
  // The file keeps its rows bottom-up.
  for (int y = 0; y < image->height; ++y) {
    uint8_t* out = data + (image->height - 1 - y) * rowBytes;
    if (indexed) {
      std::memcpy(out, ImageRowOf(image, y), static_cast<size_t>(image->width));
    } else {
      ConvertRowToBgr(image, y, out);
    }
  }

  uint8_t header[14] = {'B', 'M'};
  PutImage32(header + 2, static_cast<uint32_t>(dataOffset + dataSize));
  PutImage32(header + 10, dataOffset);
  void* file = WriteFileOpen(path);
  if (!file) {
    LogAddLineUtf16(u"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
    TrackedFree(data);
    TrackedFree(info);
    return -1;
  }
  const bool written = WriteFileWrite(file, header, sizeof(header), nullptr) == 0 &&
                       WriteFileWrite(file, info, infoSize, nullptr) == 0 &&
                       WriteFileWrite(file, data, static_cast<uint32_t>(dataSize), nullptr) == 0;
  TrackedFree(data);
  TrackedFree(info);
  return FinishWrite(file, path, written);
}

int BaseImage_SaveDds(const wchar_t* path, BASEIMAGE* images, int cubeFlag, int mipCount) {
  const int faces = cubeFlag ? 6 : 1;
  const bool chain = mipCount >= 2;
  const int levels = chain ? mipCount : 1;
  const BASEIMAGE& first = images[0];
  // Block-compressed data has no row layout the header below could describe.
  if (first.colorFormat.kind != 0) return -1;
  for (int i = 0; i < faces * levels; ++i)
    if (!images[i].pixels || images[i].width <= 0 || images[i].height <= 0) return -1;
  DdsPixelFormat format;
  if (DescribeDdsFormat(first.colorFormat, &format) != 0) return -1;

  uint8_t header[128] = {'D', 'D', 'S', ' '};
  PutImage32(header + 4, 124);
  PutImage32(header + 8, chain ? 0x2100F : 0x100F);
  PutImage32(header + 12, static_cast<uint32_t>(first.height));
  PutImage32(header + 16, static_cast<uint32_t>(first.width));
  PutImage32(header + 20, static_cast<uint32_t>(first.width) * first.colorFormat.bytesPerPixel);
  if (chain) PutImage32(header + 28, static_cast<uint32_t>(mipCount));
  PutImage32(header + 76, 32);
  PutImage32(header + 80, format.flags);
  PutImage32(header + 84, format.fourCC);
  PutImage32(header + 88, format.bitCount);
  for (int i = 0; i < 4; ++i) PutImage32(header + 92 + 4 * i, format.masks[i]);
  PutImage32(header + 108, (chain ? 0x401008u : 0x1000u) | (format.maskAlpha ? 0x2u : 0u));
  PutImage32(header + 112, cubeFlag ? 0xFE00 : 0);

  void* file = WriteFileOpen(path);
  if (!file) {
    LogAddLineUtf16(u"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
    return -1;
  }
  bool written = WriteFileWrite(file, header, sizeof(header), nullptr) == 0;
  for (int i = 0; written && i < faces * levels; ++i) {
    const BASEIMAGE& level = images[i];
    // Counted in 64 bits: a level of 4 GiB or more would otherwise be written short.
    const uint64_t rowBytes = static_cast<uint64_t>(level.width) * level.colorFormat.bytesPerPixel;
    const uint64_t levelBytes = rowBytes * static_cast<uint64_t>(level.height);
    if (level.pitch >= 0 && static_cast<uint64_t>(level.pitch) == rowBytes) {
      written = WriteAllBytes(file, level.pixels, levelBytes);
    } else {
      for (int y = 0; written && y < level.height; ++y) written = WriteAllBytes(file, ImageRowOf(&level, y), rowBytes);
    }
    // A level of a chain smaller than 8 bytes is padded to 8 with zero bytes.
    static constexpr uint8_t kZeros[8] = {};
    if (written && chain && levelBytes < 8) written = WriteAllBytes(file, kZeros, 8 - levelBytes);
  }
  return FinishWrite(file, path, written);
}

int BaseImage_SaveJpeg(const wchar_t* path, BASEIMAGE* image, int quality, int flag) {
  return WriteJpegImage(nullptr, path, image, quality, flag);
}

int BaseImage_SavePng(const wchar_t* path, BASEIMAGE* image, int compressionLevel) {
  return WritePngImage(nullptr, path, image, compressionLevel);
}

}  // namespace VaDed
