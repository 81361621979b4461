// What the image readers share: whole reads and seeks on a reader stream, little- and big-endian
// fields, and the size checks that keep a hostile header from asking for more than a graph can be.
#pragma once
#include <cstdint>
#include <cstring>

#include "RiZovuVuruz.h"
#include "VdFile.h"
#include "VdMemory.h"

namespace VaDed::ImageRead {

// Image buffers are tracked under the base-image module's name.
constexpr const char* kImageSource = "RiZovuVuruz";

// The sides of the format whose own rule ends at 32768 pixels (TGA), and the largest buffer: one
// whose size still fits the 32-bit pitch and data-size fields of a BASEIMAGE.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

inline bool SidesFit(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}
inline bool BytesFit(int64_t bytes) { return bytes >= 0 && bytes <= kMaxBytes; }
// a x b, or -1 when the product leaves 64 bits: an overflowed product must not pass BytesFit by
// wrapping (a compiler may take a product of non-negative factors as non-negative and drop the test).
inline int64_t CheckedProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? -1 : product;
}

// The most pixels one byte of coded data can give, by coding: a run-length packet of TGA gives
// 128 pixels for a header and one value; a JPEG block needs at least one bit for its 64 pixels; an
// RLE BMP moves up to 255 columns and 255 rows in a four-byte delta (16,256 pixels a byte), which
// bounds what the platform's decoders are handed (the library's own reader takes any run-length
// picture, since an end code may leave all of it unwritten).
constexpr int64_t kTgaRunPixelsPerByte = 64;
constexpr int64_t kJpegPixelsPerByte = 512;
constexpr int64_t kBmpRunPixelsPerByte = 16384;
// Deflate expands one byte to at most 1,032.
constexpr int64_t kDeflateLargestExpansion = 1032;

// An image of width x height that needs no more than the data present can give: a header that
// claims more than its data could fill is refused before any decoder or buffer is sized by it.
// Sides beyond 2^28 are refused only so that the products here stay within 64 bits.
constexpr int64_t kLargestCountedSide = int64_t{1} << 28;
inline bool DataCanFill(int64_t width, int64_t height, int64_t dataBytes, int64_t pixelsPerByte) {
  if (width <= 0 || height <= 0 || width > kLargestCountedSide || height > kLargestCountedSide) return false;
  return dataBytes > 0 && width * height <= dataBytes * pixelsPerByte;
}

// Counted in single bytes: a memory stream answers a short read of one large item as a whole one.
inline bool ReadExact(StreamSource* s, void* buffer, size_t bytes) {
  if (bytes == 0) return true;
  return s->ops.read(buffer, 1, bytes, s->data) == static_cast<int64_t>(bytes);
}
inline int64_t Tell(StreamSource* s) { return s->ops.tell(s->data); }
inline int Seek(StreamSource* s, int64_t offset, int origin) { return s->ops.seek(s->data, offset, origin); }
// Bytes from the current position to the end; the position is kept.
inline int64_t Remaining(StreamSource* s) {
  const int64_t at = Tell(s);
  Seek(s, 0, 2);
  const int64_t end = Tell(s);
  Seek(s, at, 0);
  return end > at ? end - at : 0;
}
inline bool IsMemoryStream(const StreamSource* s) { return s->ops.read == GetMemStreamOps()->read; }

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
// 0xAABBGGRR (libtiff's and a PNG's byte order read as a word) as the picture's 0xAARRGGBB.
inline uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16; }

inline void* Alloc(int64_t bytes, int line) {
  if (!BytesFit(bytes)) return nullptr;
  return TrackedAlloc(static_cast<size_t>(bytes), kImageSource, line);
}
inline void* AllocZeroed(int64_t bytes, int line) {
  if (!BytesFit(bytes)) return nullptr;
  return TrackedAllocZeroed(static_cast<size_t>(bytes), kImageSource, line);
}

// Frees the image's pixels (when any) and clears the pointer: the failure exit of every reader.
inline int Fail(BASEIMAGE* image) {
  if (image && image->pixels) {
    TrackedFree(image->pixels);
    image->pixels = nullptr;
  }
  return -1;
}

}  // namespace VaDed::ImageRead
