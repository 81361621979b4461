// The library's own raw image files: "BGRA" (8- or 16-bit channels) and "DBIM" (a dump of a
// BASEIMAGE record with its format and pixel buffer).
#include <cstring>

#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

// Checks the 16-byte header, describes the image as 8-bit ARGB whatever depth the file has, then
// reads the rows. Narrow rows go straight into the image, and wide ones pass through a one-row
// buffer that drops half of each sample. Returns 0, or -1 on any failure.
int ReadBgraImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t header[16];
  if (!ReadExact(stream, header, sizeof(header)) || std::memcmp(header, "BGRA", 4) != 0) return -1;
  // All four channel depths must agree, so a mix such as 8, 8, 8, 16 is refused.
  const bool wide = header[4] == 16 && header[5] == 16 && header[6] == 16 && header[7] == 16;
  const bool narrow = header[4] == 8 && header[5] == 8 && header[6] == 8 && header[7] == 8;
  if (!wide && !narrow) return -1;
  // The sides are widened to 64 bits so the products below cannot wrap. A stored value of
  // 0x80000000 or more turns negative and is refused.
  const int64_t width = static_cast<int32_t>(Le32(header + 8));
  const int64_t height = static_cast<int32_t>(Le32(header + 12));
  if (width <= 0 || height <= 0 || !BytesFit(CheckedProduct(width * (wide ? 8 : 4), height))) return -1;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(width * 4);
  ColorFormat_SetArgb8(&image->colorFormat);
  if (headerOnly) return 0;
  // The rows are stored whole: a file shorter than they are is refused before they are sized.
  if (Remaining(stream) < width * height * (wide ? 8 : 4)) return -1;
  auto* pixels = static_cast<uint8_t*>(Alloc(width * height * 4, __LINE__));
  if (!pixels) return -1;
  // Attached before the first pixel read, so later failures go through Fail(image) instead of a
  // bare -1.
  image->pixels = pixels;
  if (narrow) return ReadExact(stream, pixels, static_cast<size_t>(width * height * 4)) ? 0 : Fail(image);
  auto* row = static_cast<uint8_t*>(Alloc(width * 8, __LINE__));
  if (!row) return Fail(image);
  for (int64_t y = 0; y < height; ++y) {
    if (!ReadExact(stream, row, static_cast<size_t>(width * 8))) {
      TrackedFree(row);
      return Fail(image);
    }
    uint8_t* out = pixels + y * width * 4;
    // Keeps the second byte of each 16-bit sample, the high one in little-endian order: CD AB
    // becomes AB.
    for (int64_t i = 0; i < width * 4; ++i) out[i] = row[2 * i + 1];
  }
  TrackedFree(row);
  return 0;
}

namespace {

// A stored format any consumer can walk without reading outside a pixel.
bool FormatSound(const ColorFormat& f) {
  if (f.kind > 7) return false;
  if (f.kind != 0) return true;
  // With both channel fields set, the pixel size must follow from them: 4 channels of 16 bits need
  // exactly 8 bytes.
  if (f.channelCount != 0 && f.channelBits != 0) {
    const bool bits = f.channelBits == 8 || f.channelBits == 16 || f.channelBits == 32;
    return f.channelCount <= 4 && bits && f.bytesPerPixel == f.channelCount * f.channelBits / 8;
  }
  // Otherwise the pixel is a packed value of 1 to 4 bytes that must hold all its bits: 24 bits in
  // 2 bytes is refused.
  if (f.bytesPerPixel < 1 || f.bytesPerPixel > 4 || f.bitsPerPixel > 32 || f.bitsPerPixel > f.bytesPerPixel * 8)
    return false;
  const uint8_t shifts[] = {f.xShift, f.redShift, f.greenShift, f.blueShift, f.alphaShift};
  const uint8_t widths[] = {f.xBits, f.redBits, f.greenBits, f.blueBits, f.alphaBits};
  for (int i = 0; i < 5; ++i)
    if (shifts[i] > 31 || widths[i] > 32) return false;
  return f.maxPaletteIndex <= 255;
}

}  // namespace

// The header varies in length: 41 bytes, then 31 more for a packed format, then a palette for
// shallow ones. A wrong magic returns before the image is cleared.
int ReadDbimImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t magic[4];
  if (!ReadExact(stream, magic, 4) || std::memcmp(magic, "DBIM", 4) != 0) return -1;
  std::memset(image, 0, sizeof(*image));
  uint8_t fields[37];  // file offsets 4 to 40
  if (!ReadExact(stream, fields, sizeof(fields))) return -1;
  image->width = static_cast<int32_t>(Le32(fields + 0));
  image->height = static_cast<int32_t>(Le32(fields + 4));
  image->pitch = static_cast<int32_t>(Le32(fields + 8));
  image->mipmapCount = static_cast<int32_t>(Le32(fields + 12));
  image->faceCount = static_cast<int32_t>(Le32(fields + 16));
  const uint32_t dataOffset = Le32(fields + 20);
  const uint32_t dataSize = Le32(fields + 24);  // only the low word of the 8-byte size
  ColorFormat& f = image->colorFormat;
  f.kind = fields[32];
  f.channelCount = fields[33];
  f.channelBits = fields[34];
  f.isFloat = fields[35];
  f.bytesPerPixel = fields[36];
  if (f.kind == 0 && (f.channelBits == 0 || f.channelCount == 0)) {
    uint8_t more[31];
    if (!ReadExact(stream, more, sizeof(more))) return -1;
    // This order is the file's own: all the widths come before the red, green, blue and alpha
    // shifts. Reordering it would load the wrong fields.
    uint8_t* bytes[] = {&f.bitsPerPixel, &f.xShift,   &f.xBits,     &f.redBits,   &f.greenBits, &f.blueBits,
                        &f.alphaBits,    &f.redShift, &f.greenShift, &f.blueShift, &f.alphaShift};
    for (int i = 0; i < 11; ++i) *bytes[i] = more[i];
    uint32_t* words[] = {&f.redMask, &f.greenMask, &f.blueMask, &f.alphaMask, &f.xMask};
    for (int i = 0; i < 5; ++i) *words[i] = Le32(more + 11 + 4 * i);
    // The depth limit also bounds the shift below, which runs before FormatSound: 8 bits read 4 <<
    // 8 = 1024 palette bytes.
    if (f.bitsPerPixel <= 8) {
      uint8_t index[4];
      if (!ReadExact(stream, index, 4)) return -1;
      f.maxPaletteIndex = Le32(index);
      if (!ReadExact(stream, f.palette, static_cast<size_t>(4) << f.bitsPerPixel)) return -1;
    }
  }
  // The header must describe an image its own data covers, so that no consumer reads past it.
  if (!FormatSound(f) || image->width <= 0 || image->height <= 0) return -1;
  if (image->mipmapCount < 0 || (image->faceCount != 0 && image->faceCount != 6))
    return -1;
  // Padding is allowed but overlap is not: 100 pixels of 4 bytes need a pitch of at least 400.
  if (f.kind == 0 && static_cast<int64_t>(image->pitch) < static_cast<int64_t>(image->width) * f.bytesPerPixel)
    return -1;
  // The top level bounds every smaller one, so the chain's sum is counted without overflow.
  if (f.kind == 0 && !BytesFit(CheckedProduct(image->pitch, image->height))) return -1;
  // A face count of 0 means a single image, while 6 multiplies the bytes of one face.
  const int64_t needed = BaseImage_FaceBytes(image) * (image->faceCount ? 6 : 1);
  if (needed < 0 || !BytesFit(needed) || dataSize < needed) return -1;
  if (headerOnly) return 0;
  Seek(stream, dataOffset, 0);
  // Confirms that the seek landed and the data is present before dataSize is used for an
  // allocation.
  if (Tell(stream) != dataOffset || Remaining(stream) < dataSize) return -1;
  image->pixels = Alloc(dataSize, __LINE__);
  if (!image->pixels) return -1;
  if (!ReadExact(stream, image->pixels, dataSize)) return Fail(image);
  return 0;
}

}  // namespace VaDed
