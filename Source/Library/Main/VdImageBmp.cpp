// The BMP reader: palette images of 1, 4 and 8 bits (also run-length coded), 16-, 24- and 32-bit
// images and the common bit-field layouts are decoded here; every other variant is drawn by GDI
// into a 24-bit image.
#include <windows.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

struct BmpHeader {
  int32_t width;
  int32_t height;  // as stored: positive rows bottom-up
  int bitCount;
  uint32_t compression;
  uint8_t info[40 + 1024];  // the 40 bytes and the colour table or masks read after them
};

bool BottomUp(const BmpHeader& h) { return h.height > 0; }
int AbsHeight(const BmpHeader& h) { return h.height > 0 ? h.height : -h.height; }

void CopyPalette(BASEIMAGE* image, const BmpHeader& h, int entries, int maxIndex) {
  ColorFormat_SetPal8Plain(&image->colorFormat);
  for (int i = 0; i < entries; ++i) {
    const uint8_t* e = h.info + 40 + 4 * i;
    image->colorFormat.palette[i] = {e[0], e[1], e[2], 0};
  }
  image->colorFormat.maxPaletteIndex = static_cast<uint32_t>(maxIndex);
}

// Run-length data into a zeroed top-down buffer; runs and moves that leave the image are clipped
// and nothing is read past the data.
void DecodeRle(const BmpHeader& h, const uint8_t* data, int64_t size, uint8_t* out, int pitch, bool four) {
  const int width = h.width, height = AbsHeight(h);
  int64_t at = 0;
  int64_t x = 0, row = 0;  // row in storage order
  auto put = [&](int value) {
    if (x >= 0 && x < width && row >= 0 && row < height) {
      const int64_t y = BottomUp(h) ? height - 1 - row : row;
      out[y * pitch + x] = static_cast<uint8_t>(value);
    }
    ++x;
  };
  while (at + 2 <= size && row < height) {
    const int n = data[at], v = data[at + 1];
    at += 2;
    if (n > 0) {
      for (int i = 0; i < n && x < width; ++i) put(four ? ((i & 1) ? v & 15 : v >> 4) : v);
      continue;
    }
    if (v == 0) {
      x = 0;
      ++row;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (at + 2 > size) break;
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {
      const int64_t bytes = four ? (v + 1) / 2 : v;
      if (at + bytes > size) break;
      for (int i = 0; i < v; ++i) {
        const int b = data[at + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? b & 15 : b >> 4) : b);
      }
      at += bytes;
      if (at & 1) ++at;
    }
  }
}

// Rows of 1 or 4 bits, one byte per pixel, most significant bits first.
void UnpackRows(const BmpHeader& h, const uint8_t* data, int64_t rowSize, uint8_t* out, int pitch) {
  const int width = h.width, height = AbsHeight(h), bits = h.bitCount;
  const int perByte = 8 / bits, mask = (1 << bits) - 1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = data + (BottomUp(h) ? height - 1 - y : y) * rowSize;
    uint8_t* dst = out + static_cast<int64_t>(y) * pitch;
    for (int x = 0; x < width; ++x)
      dst[x] = static_cast<uint8_t>(src[x / perByte] >> (8 - bits - (x % perByte) * bits) & mask);
  }
}

// Masks of the bit-field layouts kept as they are, with the pixel size each describes: 1 kept, 0 a
// layout for GDI, -1 a known layout named for another pixel size than the rows hold, which would
// be read outside them.
int BitFieldFormat(uint32_t r, uint32_t g, uint32_t b, int bitCount, ColorFormat* format) {
  struct Layout {
    uint32_t r, g, b;
    int bits;
  };
  static const Layout kLayouts[] = {
      {0xff000000u, 0xff0000u, 0xff00u, 32},
      {0xff0000u, 0xff00u, 0xffu, 32},
      {0xf800u, 0x7e0u, 0x1fu, 16},
      {0x7c00u, 0x3e0u, 0x1fu, 16},
  };
  for (const Layout& l : kLayouts) {
    if (l.r != r || l.g != g || l.b != b) continue;
    if (l.bits != bitCount) return -1;
    ColorFormat_Setup(format, l.bits, r, g, b, 0, 0, 0, 0);
    return 1;
  }
  return 0;
}

int ReadThroughGdi(const BmpHeader& h, const uint8_t* data, int64_t dataSize, BASEIMAGE* image, int headerOnly) {
  ColorFormat_SetRgb8(&image->colorFormat);
  image->width = h.width;
  image->height = AbsHeight(h);
  if (headerOnly) {
    image->pitch = 0;
    return 0;
  }
  if (!data || dataSize <= 0) return -1;
  auto* info = static_cast<BITMAPINFO*>(AllocZeroed(kDibInfoBytes, __LINE__));
  if (!info) return -1;
  std::memcpy(info, h.info, sizeof(h.info) < kDibInfoBytes ? sizeof(h.info) : kDibInfoBytes);
  info->bmiHeader.biSize = 40;
  if (h.compression == BI_RLE8 || h.compression == BI_RLE4 || h.compression == 4 || h.compression == 5)
    info->bmiHeader.biSizeImage = static_cast<DWORD>(dataSize);
  const int result = DrawDibAsRgb8(info, data, image);
  TrackedFree(info);
  return result;
}

}  // namespace

int ReadBmpImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  Seek(stream, 0, 2);
  const int64_t fileSize = Tell(stream);
  Seek(stream, 0, 0);
  uint8_t file[14];
  if (!ReadExact(stream, file, 14) || file[0] != 'B' || file[1] != 'M') return -1;
  BmpHeader h;
  std::memset(h.info, 0, sizeof(h.info));
  if (!ReadExact(stream, h.info, 44)) return -1;
  h.width = static_cast<int32_t>(Le32(h.info + 4));
  h.height = static_cast<int32_t>(Le32(h.info + 8));
  h.bitCount = Le16(h.info + 14);
  h.compression = Le32(h.info + 16);
  if (h.bitCount <= 8) {
    // The table holds the count the header gives when that is fewer than the depth allows, as
    // painting programs often write it; reading the full count would take the pixels for colours
    // or run past a small file. The table follows the header, whatever that header's size.
    const uint32_t used = Le32(h.info + 32), most = 1u << h.bitCount;
    const uint32_t entries = used == 0 || used > most ? most : used;
    const uint32_t headerSize = Le32(h.info);
    std::memset(h.info + 40, 0, sizeof(h.info) - 40);
    Seek(stream, 14 + static_cast<int64_t>(headerSize > 40 ? headerSize : 40), 0);
    if (!ReadExact(stream, h.info + 40, static_cast<size_t>(entries) * 4)) return -1;
  } else if (h.compression == BI_BITFIELDS) {
    if (!ReadExact(stream, h.info + 44, 8)) return -1;
  }
  if (h.height == INT32_MIN || h.width <= 0 || h.height == 0) return -1;
  const int width = h.width, height = AbsHeight(h);
  const int64_t offset = Le32(file + 10);
  Seek(stream, offset, 0);
  // The picture's buffer (the rows as stored, or a byte a pixel) must have a size the image's
  // 32-bit pitch and size fields can hold; GDI's 24-bit rows are weighed where they are made.
  const int64_t rowSize = (static_cast<int64_t>(h.bitCount) * width + 31) / 32 * 4;
  const int64_t widest = std::max(rowSize, (int64_t{width} + 3) & ~int64_t{3});
  if (!BytesFit(CheckedProduct(widest, height))) return -1;
  // Plain rows must all be in the file. Run-length data may leave any part of its picture
  // unwritten (an end of the picture in its first two bytes leaves all of it at index 0).
  const bool coded = h.compression != BI_RGB && h.compression != BI_BITFIELDS;
  const int64_t pixelData = fileSize - offset;
  if (pixelData <= 0 || (!coded && rowSize * height > pixelData)) return -1;

  uint8_t* data = nullptr;
  int64_t dataSize = 0;
  if (!headerOnly) {
    dataSize = fileSize - Tell(stream);
    if (dataSize <= 0) return -1;
    data = static_cast<uint8_t*>(Alloc(dataSize, __LINE__));
    if (!data || !ReadExact(stream, data, static_cast<size_t>(dataSize))) {
      if (data) TrackedFree(data);
      return -1;
    }
  }
  image->width = width;
  image->height = height;

  const uint32_t c = h.compression;
  const int bits = h.bitCount;
  const bool rle = (c == BI_RLE8 && bits == 8) || (c == BI_RLE4 && bits == 4);
  if (rle || (c == BI_RGB && (bits == 1 || bits == 4))) {
    const int pitch = rle && bits == 8 ? static_cast<int>(rowSize) : (width + 3) & ~3;
    CopyPalette(image, h, 1 << bits, rle ? 255 : 15);
    image->pitch = pitch;
    if (headerOnly) return 0;
    const bool shortData = !rle && rowSize * height > dataSize;
    auto* out = shortData ? nullptr : static_cast<uint8_t*>(AllocZeroed(static_cast<int64_t>(pitch) * height, __LINE__));
    if (!out) {
      TrackedFree(data);
      return -1;
    }
    if (rle) {
      DecodeRle(h, data, dataSize, out, pitch, bits == 4);
    } else {
      UnpackRows(h, data, rowSize, out, pitch);
    }
    TrackedFree(data);
    image->pixels = out;
    return 0;
  }

  ColorFormat& format = image->colorFormat;
  bool rows = true;
  if (c == BI_RGB && bits == 8) {
    CopyPalette(image, h, 256, 255);
  } else if (c == BI_RGB && bits == 24) {
    ColorFormat_SetRgb8(&format);
  } else if (c == BI_RGB && bits == 32) {
    ColorFormat_SetArgb8(&format);
  } else if (c == BI_RGB && bits == 16) {
    ColorFormat_SetX1R5G5B5(&format);
  } else if (c == BI_BITFIELDS && (bits == 16 || bits == 32)) {
    const int layout = BitFieldFormat(Le32(h.info + 40), Le32(h.info + 44), Le32(h.info + 48), bits, &format);
    if (layout < 0) {
      if (data) TrackedFree(data);
      return -1;
    }
    rows = layout == 1;
  } else {
    rows = false;
  }
  if (!rows) {
    const int result = ReadThroughGdi(h, data, dataSize, image, headerOnly);
    if (data) TrackedFree(data);
    return result;
  }
  image->pitch = static_cast<int>(rowSize);
  if (headerOnly) return 0;
  if (rowSize * height > dataSize) {
    TrackedFree(data);
    return -1;
  }
  // Bottom-up rows are turned over in place: the buffer read is the image's either way.
  if (BottomUp(h)) {
    auto* swap = static_cast<uint8_t*>(Alloc(rowSize, __LINE__));
    if (!swap) {
      TrackedFree(data);
      return -1;
    }
    for (int y = 0; y < height / 2; ++y) {
      uint8_t* top = data + y * rowSize;
      uint8_t* bottom = data + (height - 1 - y) * rowSize;
      std::memcpy(swap, top, static_cast<size_t>(rowSize));
      std::memcpy(top, bottom, static_cast<size_t>(rowSize));
      std::memcpy(bottom, swap, static_cast<size_t>(rowSize));
    }
    TrackedFree(swap);
  }
  image->pixels = data;
  return 0;
}

}  // namespace VaDed
