/*
 * Creates, measures, edits and draws on images held in ordinary memory, and builds the lookup
 * tables for colour arithmetic. The creating functions choose a colour format and then share
 * AllocatePixels, which fixes the row pitch that PixelAddress later uses to find a pixel. The RGBA
 * pixel accessors turn block-compressed data plain first, while the size functions work on it as
 * it is stored. Created pixels belong to the image until BaseImage_Release, but a sub-image only
 * borrows those of its source. The tables hold zeros until InitBaseImageModule has run.
 */
#include "RiZovuVuruz.h"

#include <climits>
#include <cstring>

#include "VdImageLoad.h"
#include "VdMemory.h"
#include "VdPixelConvert.h"

namespace VaDed {

// The offset of 512 lets sums that leave the byte range be clamped without a branch: -12 is looked
// up at 500 and gives 0, 100 at 612 gives 100, and 488 at 1000 gives 255. A sum outside -512 to
// 767 would index past the table.
uint8_t ClampTable[1280];
int32_t YuvToRgbTables[5][256];
uint8_t MulDiv255Tables[2][256][256];

namespace {

// Makes set-up and shutdown strictly paired: a second set-up, or a shutdown without one, answers
// -1 and changes nothing.
bool ModuleInitialised = false;

constexpr const char* kRiZovuVuruzSource = "RiZovuVuruz";

// Sizes the buffer in 64 bits so that a hostile width or height cannot wrap the row pitch or the
// byte count into a small allocation that the writers would then overrun.
int AllocatePixels(BASEIMAGE* image, int width, int height, int bytesPerPixel, int line) {
  // The fields are set before the size is checked, so after a failure the image still shows the
  // requested size, with null pixels. BaseImage_Release copes with that state.
  image->width = width;
  image->height = height;
  image->mipmapCount = 0;
  image->faceCount = 0;
  image->pixels = nullptr;
  // Rows are rounded up to a multiple of 4 bytes: a width of 5 at 3 bytes gives 15, and (15 + 3) /
  // 4 * 4 is 16.
  const int64_t pitch = (static_cast<int64_t>(width) * bytesPerPixel + 3) / 4 * 4;
  const int64_t bytes = pitch * height;
  // A width or height of 0 passes this test, and the result then depends on what TrackedAlloc
  // gives for 0 bytes.
  if (width < 0 || height < 0 || pitch > 0x7FFFFFFF || bytes > 0x7FFFFFFF) {
    image->pitch = 0;
    return -1;
  }
  image->pitch = static_cast<int32_t>(pitch);
  image->pixels = TrackedAlloc(static_cast<size_t>(bytes), kRiZovuVuruzSource, line);
  return image->pixels ? 0 : -1;
}

// Does no bounds check, so each caller clips first. With a pitch of 16 and 3 bytes per pixel, x =
// 2 and y = 3 lie at 48 + 6 = 54 bytes. The products are formed in pointer width so that large
// images do not overflow an int.
uint8_t* PixelAddress(const BASEIMAGE* image, int x, int y) {
  return static_cast<uint8_t*>(image->pixels) + static_cast<intptr_t>(y) * image->pitch +
         static_cast<intptr_t>(x) * image->colorFormat.bytesPerPixel;
}

bool IsFloatForm(const ColorFormat& f) { return f.channelCount != 0 && f.channelBits != 0 && f.isFloat; }

// One pixel's colour as written by the fills: the red argument itself for one-byte pixels,
// otherwise the format's pixel value.
uint32_t FillValue(const ColorFormat& f, int red, int green, int blue, int alpha) {
  // A one-byte pixel is an index into the palette, so red carries the index and the other three
  // arguments are ignored.
  if (f.bytesPerPixel == 1) return static_cast<uint32_t>(red);
  return ColorFormat_MakePixel(&f, red, green, blue, alpha);
}

void FillImageRows(BASEIMAGE* image, int x, int y, int w, int h, uint32_t value) {
  const int bytes = image->colorFormat.bytesPerPixel;
  // StorePixelValue takes a 32-bit value, so wider pixels such as the 16-byte float form are left
  // as they are.
  if (bytes < 1 || bytes > 4) return;
  for (int row = 0; row < h; ++row) {
    // The address is computed afresh for each row because p, after the last pixel, stands before
    // the row's padding and not at the next row.
    uint8_t* p = PixelAddress(image, x, y + row);
    for (int col = 0; col < w; ++col, p += bytes) StorePixelValue(p, bytes, value);
  }
}

// Holds what stays the same for one circle. Both methods clip, so the centre and parts of the
// outline may lie outside the image.
struct CirclePainter {
  BASEIMAGE* image;
  uint32_t value;
  int bytes;
  uint8_t* rowDone;  // filled circles: one flag per image row

  void Plot(int x, int y) const {
    if (x < 0 || y < 0 || x > image->width - 1 || y > image->height - 1) return;
    StorePixelValue(PixelAddress(image, x, y), bytes, value);
  }

  void Span(int y, int xa, int xb) const {
    // The range test on y has to come before rowDone is indexed. The first span that touches a row
    // wins, so the caller must offer the widest span for a row first.
    if (y < 0 || y > image->height - 1 || rowDone[y]) return;
    if (xa > image->width - 1 || xb < 0) return;
    if (xa < 0) xa = 0;
    if (xb > image->width - 1) xb = image->width - 1;
    rowDone[y] = 1;
    uint8_t* p = PixelAddress(image, xa, y);
    for (int x = xa; x <= xb; ++x, p += bytes) StorePixelValue(p, bytes, value);
  }
};

}  // namespace

int BaseImage_EnsurePlain(BASEIMAGE* image) { return BaseImage_DecompressDxt(image, 1); }

int BaseImage_CreateArgb8(int width, int height, BASEIMAGE* image) {
  // AllocatePixels sizes the rows from the byte count passed below, while PixelAddress steps by
  // the format's own bytesPerPixel. The two must agree in each of these functions.
  ColorFormat_SetArgb8(&image->colorFormat);
  return AllocatePixels(image, width, height, 4, __LINE__);
}

int BaseImage_CreateXrgb8(int width, int height, BASEIMAGE* image) {
  ColorFormat_SetXrgb8(&image->colorFormat);
  return AllocatePixels(image, width, height, 4, __LINE__);
}

int BaseImage_CreateRgb8(int width, int height, BASEIMAGE* image) {
  ColorFormat_SetRgb8(&image->colorFormat);
  return AllocatePixels(image, width, height, 3, __LINE__);
}

int BaseImage_CreatePal8(int width, int height, BASEIMAGE* image, int alphaFlag) {
  ColorFormat_SetPal8(&image->colorFormat, alphaFlag);
  return AllocatePixels(image, width, height, 1, __LINE__);
}

int BaseImage_CreateArgbF32(int width, int height, BASEIMAGE* image) {
  ColorFormat_Setup(&image->colorFormat, 0, 0, 0, 0, 0, 4, 32, 1);
  return AllocatePixels(image, width, height, 16, __LINE__);
}

int BaseImage_CreateWithFormat(int width, int height, const ColorFormat* format, BASEIMAGE* image) {
  // The format may be the image's own field, in which case there is nothing to copy.
  if (&image->colorFormat != format) image->colorFormat = *format;
  return AllocatePixels(image, width, height, format->bytesPerPixel, __LINE__);
}

int BaseImage_Release(BASEIMAGE* image) {
  if (image->pixels) TrackedFree(image->pixels);
  // Clearing the record leaves a null pointer, so a second release frees nothing. A sub-image must
  // not be released this way, since its pointer lies inside another image's buffer.
  std::memset(image, 0, sizeof(*image));
  return 0;
}

int64_t BaseImage_FaceBytes(const BASEIMAGE* image) {
  const int kind = image->colorFormat.kind;
  if (kind > 7) return -1;
  // Every level of a block kind holds whole 4 x 4 blocks of its own halved size, down to 1 x 1.
  const int64_t blockBytes = kind == 1 ? 8 : 16;
  int64_t w = image->width, h = image->height;
  // A count of 0 and a count of 1 both mean a single level.
  const int levels = image->mipmapCount < 2 ? 1 : image->mipmapCount;
  int64_t total = 0;
  for (int i = 0; i < levels; ++i) {
    if (kind != 0) {
      // Partial blocks count as whole ones: 10 x 6 pixels take 3 x 2 blocks, which is 48 bytes at
      // 8 bytes a block.
      total += (w + 3) / 4 * ((h + 3) / 4) * blockBytes;
    } else if (i == 0) {
      // Only the top level has padded rows, so it is measured by the pitch and the lower ones by
      // their width.
      total += static_cast<int64_t>(image->pitch) * h;
    } else {
      total += w * h * image->colorFormat.bytesPerPixel;
    }
    // Level 0 is excluded because its padded size differs from that of later levels. A 1 x 1 image
    // of 3 bytes with a pitch of 4 and three levels counts 4, then 3, then (3 - 1 - 1) * 3 = 3, in
    // total 10.
    if (w == 1 && h == 1 && i > 0) {
      // Every level past 1 x 1 is another 1 x 1 level: a long chain is counted without walking it.
      total += (levels - 1 - i) * (kind != 0 ? blockBytes : int64_t{image->colorFormat.bytesPerPixel});
      break;
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total;
}

BaseImageLevel BaseImage_LevelOf(const BASEIMAGE* image, int face, int level) {
  const int kind = image->colorFormat.kind;
  const int64_t blockBytes = kind == 1 ? 8 : 16;
  // Neither face nor level is checked against the image's counts, so the caller has to keep them
  // in range.
  const auto* at = static_cast<const uint8_t*>(image->pixels) + face * BaseImage_FaceBytes(image);
  int w = image->width, h = image->height;
  // Level 0 of a plain image keeps the image's pitch; the levels below are packed.
  const auto pitchOf = [&](int l, int width) {
    return kind != 0 ? static_cast<int>((width + 3) / 4 * blockBytes)
                     : l == 0 ? image->pitch : width * image->colorFormat.bytesPerPixel;
  };
  for (int l = 0; l < level; ++l) {
    // A block kind has one stored row for every four pixel rows. For a plain 10 x 6 image at 3
    // bytes with a pitch of 32, level 1 starts at 192 with size 5 x 3 and pitch 15, and level 2 at
    // 192 + 45 = 237.
    at += static_cast<int64_t>(pitchOf(l, w)) * (kind != 0 ? (h + 3) / 4 : h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return {at, pitchOf(level, w), w, h};
}

int BaseImage_DataSize(const BASEIMAGE* image) {
  const int64_t bytes = BaseImage_FaceBytes(image);
  return bytes < 0 || bytes > INT32_MAX ? -1 : static_cast<int>(bytes);
}

int BaseImage_MaxPaletteIndex(const BASEIMAGE* image) {
  if (image->colorFormat.kind != 0 || image->colorFormat.bytesPerPixel != 1) return -1;
  int highest = 0;
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* row = PixelAddress(image, 0, y);
    for (int x = 0; x < image->width; ++x) {
      // No byte can be higher, so the scan ends early. An image without pixels gives 0, the same
      // as one that uses only index 0.
      if (row[x] == 255) return 255;
      if (row[x] > highest) highest = row[x];
    }
  }
  return highest;
}

uint32_t BaseImage_GetPixelArgb8(const BASEIMAGE* image, int x, int y) {
  if (!image->pixels) return 0;
  const ColorFormat& f = image->colorFormat;
  // Palette images and wide pixels give 0, which cannot be told from a pixel whose value is 0. The
  // position is not checked, so x and y must lie inside the image.
  if (f.bytesPerPixel < 2 || f.bytesPerPixel > 4) return 0;
  const uint32_t p = LoadPixelValue(PixelAddress(image, x, y), f.bytesPerPixel);
  // Moves a channel to the top of its byte without filling the low bits, so a full 5-bit channel
  // becomes 31 << 3 = 248 and not 255. Channels wider than 8 bits read as 0.
  auto top = [p](uint32_t mask, uint32_t shift, uint32_t bits, uint32_t byteTop) -> uint32_t {
    if (bits == 0 || bits > 8) return 0;
    return ((p & mask) >> shift) << (byteTop - bits);
  };
  uint32_t result = top(f.blueMask, f.blueShift, f.blueBits, 8) | top(f.greenMask, f.greenShift, f.greenBits, 16) |
                    top(f.redMask, f.redShift, f.redBits, 24);
  if (f.alphaBits != 0) result |= top(f.alphaMask, f.alphaShift, f.alphaBits, 32);
  return result;
}

int BaseImage_GetPixelRgba(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha) {
  // Decompression may replace the pixels, the pitch and the format, so it has to come before any
  // of them is read. This is also why the image is not const.
  if (BaseImage_EnsurePlain(image) != 0) return -1;
  // The cast to unsigned turns a negative coordinate into a huge one, so one comparison covers
  // both ends.
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(image->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(image->height))
    return -1;
  const ColorFormat& f = image->colorFormat;
  const uint8_t* p = PixelAddress(image, x, y);
  if (IsFloatForm(f)) {
    if (f.channelBits != 16 && f.channelBits != 32) return -1;
    int* outputs[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) {
      // Outputs may be null. For a channel the format lacks, the output keeps the caller's value.
      if (i >= f.channelCount || !outputs[i]) continue;
      // The value is later scaled by 255 and truncated without clamping: 0.5 gives 127 and 2.0
      // gives 510.
      float v;
      if (f.channelBits == 16) {
        uint16_t h;
        std::memcpy(&h, p + i * 2, 2);
        v = HalfToFloat(h);
      } else {
        std::memcpy(&v, p + i * 4, 4);
      }
      *outputs[i] = static_cast<int>(v * 255.0f);
    }
    return 0;
  }
  if (f.bytesPerPixel == 1) {
    const ColorPaletteEntry& e = f.palette[p[0]];
    if (red) *red = e.red;
    if (green) *green = e.green;
    if (blue) *blue = e.blue;
    if (alpha) *alpha = e.alpha;
    return 0;
  }
  if (f.bytesPerPixel < 2 || f.bytesPerPixel > 4) return -1;
  return ColorFormat_SplitPixel(&f, LoadPixelValue(p, f.bytesPerPixel), red, green, blue, alpha);
}

int BaseImage_SetPixelRgba(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha) {
  if (BaseImage_EnsurePlain(image) != 0) return -1;
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(image->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(image->height))
    return -1;
  const ColorFormat& f = image->colorFormat;
  uint8_t* p = PixelAddress(image, x, y);
  if (IsFloatForm(f)) {
    if (f.channelBits != 16 && f.channelBits != 32) return -1;
    const int values[4] = {red, green, blue, alpha};
    for (int i = 0; i < f.channelCount && i < 4; ++i) {
      // Maps 0 to 255 onto 0.0 to 1.0. Arguments outside that range are stored as they come, since
      // a float channel can hold them.
      const float v = static_cast<float>(values[i]) / 255.0f;
      if (f.channelBits == 16) {
        const uint16_t h = FloatToHalf(v);
        std::memcpy(p + i * 2, &h, 2);
      } else {
        std::memcpy(p + i * 4, &v, 4);
      }
    }
    return 0;
  }
  if (f.bytesPerPixel < 1 || f.bytesPerPixel > 4) return -1;
  StorePixelValue(p, f.bytesPerPixel, ColorFormat_MakePixel(&f, red, green, blue, alpha));
  return 0;
}

int BaseImage_Fill(BASEIMAGE* image, int red, int green, int blue, int alpha) {
  if (!image->pixels) return -1;
  FillImageRows(image, 0, 0, image->width, image->height, FillValue(image->colorFormat, red, green, blue, alpha));
  return 0;
}

int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int w, int h, int red, int green, int blue,
                       int alpha) {
  PixelRect r;
  const int clipped = ClipRectToImage(image, x, y, w, h, &r);
  // An answer of 0 or less goes straight back before r is used, so 0 can also mean that nothing
  // was painted.
  if (clipped <= 0) return clipped;
  FillImageRows(image, r.left, r.top, r.right - r.left, r.bottom - r.top,
           FillValue(image->colorFormat, red, green, blue, alpha));
  return 0;
}

int BaseImage_MirrorX(BASEIMAGE* image) {
  if (image->width == 0 || image->height == 0) return -1;
  // Blocks that could not be decompressed (BC6, BC7) have no pixels to swap, and their pitch is
  // whatever the file said: walking rows by it would leave the buffer.
  if (image->colorFormat.kind != 0 || !image->pixels) return -1;
  const int bytes = image->colorFormat.bytesPerPixel;
  if (bytes < 1 || bytes > 4) return -1;
  for (int y = 0; y < image->height; ++y) {
    // Stopping at half the width keeps pairs from being swapped back. With a width of 5, columns 0
    // and 4 and then 1 and 3 change places, and column 2 stays.
    for (int i = 0; i < image->width / 2; ++i) {
      uint8_t* a = PixelAddress(image, i, y);
      uint8_t* b = PixelAddress(image, image->width - 1 - i, y);
      // Four bytes are enough because wider pixels were refused above.
      uint8_t t[4];
      std::memcpy(t, a, bytes);
      std::memcpy(a, b, bytes);
      std::memcpy(b, t, bytes);
    }
  }
  return 0;
}

int BaseImage_MirrorY(BASEIMAGE* image) {
  if (image->colorFormat.kind != 0) return -1;
  // Counts only the pixels, so the padding at the row ends stays in place. Swapping byte by byte
  // makes this work for any pixel size.
  const size_t rowBytes = static_cast<size_t>(image->width) * image->colorFormat.bytesPerPixel;
  for (int i = 0; i < image->height / 2; ++i) {
    uint8_t* a = PixelAddress(image, 0, i);
    uint8_t* b = PixelAddress(image, 0, image->height - 1 - i);
    for (size_t k = 0; k < rowBytes; ++k) {
      const uint8_t t = a[k];
      a[k] = b[k];
      b[k] = t;
    }
  }
  return 0;
}

int BaseImage_MakeSubImage(const BASEIMAGE* source, int x1, int y1, int x2, int y2, BASEIMAGE* result) {
  // A single level is stored as 0 by the constructors and as 1 by some readers; both are one level.
  if (x1 < 0 || x1 >= x2 || x2 > source->width || y1 < 0 || y1 >= y2 || y2 > source->height) return -1;
  if (source->colorFormat.kind != 0 || source->mipmapCount > 1 || source->mipmapCount < 0) return -1;
  *result = *source;
  result->width = x2 - x1;
  result->height = y2 - y1;
  // The result keeps the source's pitch, so stepping down a row still crosses the full source row.
  // It shares the memory, must not outlive the source, and writes through it change the source.
  // The right and bottom edges are exclusive: x1 = 2 and x2 = 5 give a width of 3.
  result->pixels = PixelAddress(source, x1, y1);
  return 0;
}

int BaseImage_DrawCircle(BASEIMAGE* image, int cx, int cy, int radius, int red, int green, int blue,
                         int alpha, int fillFlag) {
  const int bytes = image->colorFormat.bytesPerPixel;
  if (!image->pixels || bytes < 1 || bytes > 4) return -1;
  CirclePainter paint{image, ColorFormat_MakePixel(&image->colorFormat, red, green, blue, alpha), bytes, nullptr};
  int r = radius;
  // The sign of d decides when the radius coordinate steps inward, with integers only. For radius
  // 3 the outline has the four axis points, then offsets (3, 1) and (2, 2) with their mirror
  // images, and the loop ends as x passes r.
  int d = 3 - 2 * r;
  if (!fillFlag) {
    paint.Plot(cx - r, cy);
    paint.Plot(cx + r, cy);
    paint.Plot(cx, cy + r);
    paint.Plot(cx, cy - r);
    if (d >= 0) {
      --r;
      d -= 4 * r;
    }
    d += 6;
    for (int x = 1; x <= r;) {
      paint.Plot(cx + r, cy + x);
      paint.Plot(cx + r, cy - x);
      paint.Plot(cx - r, cy + x);
      paint.Plot(cx - r, cy - x);
      paint.Plot(cx + x, cy + r);
      paint.Plot(cx + x, cy - r);
      paint.Plot(cx - x, cy + r);
      paint.Plot(cx - x, cy - r);
      if (d >= 0) {
        --r;
        d -= 4 * r;
      }
      ++x;
      d += 4 * x + 2;
    }
    return 0;
  }
  // Zeroed flags mean that no row is painted yet. Only the filled form needs them, so the outline
  // never allocates.
  paint.rowDone = static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(image->height > 0 ? image->height : 0),
                                                           kRiZovuVuruzSource, __LINE__));
  if (!paint.rowDone) return -1;
  paint.Span(cy, cx - r, cx + r);
  // True at the start only for a radius of 1 or less. Radius 1 then gives a plus of five pixels.
  if (d >= 0) {
    paint.Span(cy + r, cx, cx);
    paint.Span(cy - r, cx, cx);
    --r;
    d -= 4 * r;
  }
  d += 6;
  for (int x = 1; x <= r;) {
    paint.Span(cy + x, cx - r, cx + r);
    paint.Span(cy - x, cx - r, cx + r);
    if (d >= 0) {
      // The rows at distance r are painted just before r shrinks, when x is at its widest for
      // them. With radius 3, the rows at distance 1 reach 3 pixels to each side, those at distance
      // 3 reach 1, and those at distance 2 reach 2.
      paint.Span(cy + r, cx - x, cx + x);
      paint.Span(cy - r, cx - x, cx + x);
      --r;
      d -= 4 * r;
    }
    ++x;
    d += 4 * x + 2;
  }
  TrackedFree(paint.rowDone);
  return 0;
}

int InitBaseImageModule() {
  if (ModuleInitialised) return -1;
  // A missing imaging factory is no failure: its reader then declines every image.
  CreateWicFactory();
  for (int i = -512; i < 768; ++i) ClampTable[i + 512] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
  for (int i = 0; i < 256; ++i) {
    // The factors are scaled by 16384, so 26148 stands for about 1.596 and the luma factor 19070
    // for about 1.164. Sums of entries must be shifted right by 14 before they are used as
    // colours.
    YuvToRgbTables[0][i] = 26148 * (i - 128);
    YuvToRgbTables[1][i] = -6406 * (i - 128);
    YuvToRgbTables[2][i] = -13320 * (i - 128);
    YuvToRgbTables[3][i] = 33062 * (i - 128);
    YuvToRgbTables[4][i] = 19070 * (i - 16);
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Both tables round down: 200 * 128 / 255 gives 100, and the quotient for 100 over 200 gives
      // 127. A quotient for 200 over 100 would be 510 and is held at 255.
      MulDiv255Tables[0][a][b] = static_cast<uint8_t>(a * b / 255);
      const int q = b == 0 ? 0 : 255 * a / b;
      MulDiv255Tables[1][a][b] = static_cast<uint8_t>(q > 255 ? 255 : q);
    }
  }
  ModuleInitialised = true;
  return 0;
}

int TerminateBaseImageModule() {
  if (!ModuleInitialised) return -1;
  ReleaseWicFactory();
  // The tables stay filled, and the module may be initialised again.
  ModuleInitialised = false;
  return 0;
}

}  // namespace VaDed
