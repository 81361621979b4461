// The TGA reader: colour-mapped and true-colour images of 16, 24 or 32 bits, plain or run-length
// coded, turned to top-down rows whatever their stored orientation.
#include <cstring>

#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

// Reading goes in three stages: the header is checked against the bytes really present before any
// pixel block is allocated, the pixels are decoded in stored order, and rows or columns are then
// turned into a second block if needed. Colour-mapped images come out as true colour, since each
// index is replaced by its map entry. The stages share the stream position, so the ID field,
// colour map and pixel data must be consumed in that order.
constexpr int kFooterBytes = 26;
constexpr char kFooterSignature[18] = "TRUEVISION-XFILE.";  // with its zero byte

// Leaves the stream wherever its last seek or read ended, so the caller has to seek again. A
// footer counts only if its first four bytes, the extension area offset, are zero; otherwise its
// bytes stay part of the data.
bool HasFooter(StreamSource* stream) {
  uint8_t footer[kFooterBytes];
  Seek(stream, 0, 2);
  if (Tell(stream) < kFooterBytes) return false;
  Seek(stream, -kFooterBytes, 2);
  if (!ReadExact(stream, footer, kFooterBytes)) return false;
  return std::memcmp(footer + 8, kFooterSignature, 18) == 0 && Le32(footer) == 0;
}

// Packets of run-length data into count values of ValueBytes; stops at count values or at the
// end of the data, whichever comes first.
template <int ValueBytes>
void ExpandRleOf(const uint8_t* data, int64_t size, uint8_t* out, int64_t count) {
  int64_t at = 0, written = 0;
  while (written < count && at < size) {
    const int h = data[at++];
    // The low seven bits hold the count less one: 0x83 is a run of 4 values, 0x03 is 4 literal
    // values.
    int64_t n = (h & 0x7f) + 1;
    // A packet may run past the last pixel; the excess is cut so that out is never overrun.
    if (n > count - written) n = count - written;
    uint8_t* o = out + written * ValueBytes;
    if (h & 0x80) {
      if (at + ValueBytes > size) return;
      uint8_t value[ValueBytes];
      std::memcpy(value, data + at, ValueBytes);
      for (int64_t i = 0; i < n; ++i, o += ValueBytes) std::memcpy(o, value, ValueBytes);
      at += ValueBytes;
    } else {
      // Only whole values are copied from a cut packet: with 7 bytes left and 3-byte values, 2 are
      // taken.
      const int64_t available = (size - at) / ValueBytes;
      if (n > available) n = available;
      std::memcpy(o, data + at, static_cast<size_t>(n * ValueBytes));
      // Advances by the packet's full length, not the clipped n, so a packet cut by the end of the
      // data puts at beyond size and ends the loop.
      at += ((h & 0x7f) + 1) * int64_t{ValueBytes};
      if (n == 0) return;
    }
    written += n;
  }
}

void ExpandRle(const uint8_t* data, int64_t size, uint8_t* out, int64_t count, int valueBytes) {
  using Expand = void (*)(const uint8_t*, int64_t, uint8_t*, int64_t);
  // Indexed by the value size; slot 0 is null, so valueBytes must be 1 to 4.
  static constexpr Expand kByValueBytes[5] = {nullptr, ExpandRleOf<1>, ExpandRleOf<2>, ExpandRleOf<3>, ExpandRleOf<4>};
  kByValueBytes[valueBytes](data, size, out, count);
}

}  // namespace

int ReadTgaImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  const bool footer = HasFooter(stream);
  Seek(stream, 0, 2);
  // Leaving the footer out keeps its bytes from being expanded as packets.
  const int64_t end = Tell(stream) - (footer ? kFooterBytes : 0);
  Seek(stream, 0, 0);
  uint8_t h[18];
  if (!ReadExact(stream, h, sizeof(h))) return -1;
  // The first header byte is the length of the ID field, which lies between the header and the
  // colour map.
  Seek(stream, h[0], 1);
  const int type = h[2];
  const bool mapped = type == 1 || type == 9;
  if (type != 1 && type != 2 && type != 9 && type != 10) return -1;
  if (Le16(h + 8) != 0 || Le16(h + 10) != 0) return -1;
  const int width = Le16(h + 12), height = Le16(h + 14);
  if (!SidesFit(width, height)) return -1;
  // For a mapped image the output depth is that of the map entries, not of the indices.
  const int depth = mapped ? h[7] : h[16];
  ColorFormat& f = image->colorFormat;
  if (depth == 16) {
    ColorFormat_SetX1R5G5B5(&f);
  } else if (depth == 24) {
    ColorFormat_SetRgb8(&f);
  } else if (depth == 32) {
    ColorFormat_SetArgb8(&f);
  } else {
    return -1;
  }
  const int bytes = depth / 8;
  const int64_t count = static_cast<int64_t>(width) * height;
  // The pixels must come from the data after the header: whole values for the plain types, at
  // most 128 a packet for the run-length ones. Within that a picture may have any count of pixels
  // its sides allow: the data, not a pixel limit, bounds what a file can ask for.
  const int64_t data = end - Tell(stream);
  const int64_t mapBytes = mapped ? int64_t{Le16(h + 5)} * bytes : 0;
  const int64_t valueBytes = mapped ? 1 : bytes;
  const bool fits = type == 1 || type == 2 ? DataCanFill(width, height, data - mapBytes, 1) &&
                                                 count * valueBytes <= data - mapBytes
                                           : DataCanFill(width, height, data - mapBytes, kTgaRunPixelsPerByte);
  if (!fits) return -1;
  image->width = width;
  image->height = height;
  image->pitch = width * bytes;
  if (headerOnly) return 0;

  auto* pixels = static_cast<uint8_t*>(Alloc(count * bytes, __LINE__));
  if (!pixels) return -1;
  // From here on failures go through Fail(image) instead of a bare -1, as the image now holds a
  // block.
  image->pixels = pixels;
  if (mapped) {
    uint8_t map[256 * 4];
    // Indices the file's map does not cover give zero bytes.
    std::memset(map, 0, sizeof(map));
    const int first = Le16(h + 3), length = Le16(h + 5);
    // The extra byte keeps the request above zero for an empty map.
    auto* stored = static_cast<uint8_t*>(Alloc(static_cast<int64_t>(length) * bytes + 1, __LINE__));
    if (!stored) return Fail(image);
    // The whole map is read, even entries that are dropped, so that the stream stands at the
    // indices afterwards.
    if (!ReadExact(stream, stored, static_cast<size_t>(length) * bytes)) {
      TrackedFree(stored);
      return Fail(image);
    }
    // Entries past the 256 the indices can reach are dropped.
    for (int i = 0; i < length && first + i < 256; ++i) std::memcpy(map + (first + i) * bytes, stored + i * bytes, bytes);
    TrackedFree(stored);
    // Zeroed because run-length data may end early; the pixels left over then take map entry 0.
    auto* indices = static_cast<uint8_t*>(AllocZeroed(count, __LINE__));
    if (!indices) return Fail(image);
    bool ok = true;
    if (type == 1) {
      ok = ReadExact(stream, indices, static_cast<size_t>(count));
    } else {
      const int64_t size = end - Tell(stream);
      auto* data = static_cast<uint8_t*>(Alloc(size > 0 ? size : 1, __LINE__));
      ok = data && (size <= 0 || ReadExact(stream, data, static_cast<size_t>(size)));
      if (ok) ExpandRle(data, size, indices, count, 1);
      if (data) TrackedFree(data);
    }
    if (ok)
      for (int64_t i = 0; i < count; ++i) std::memcpy(pixels + i * bytes, map + indices[i] * bytes, bytes);
    TrackedFree(indices);
    if (!ok) return Fail(image);
  } else if (type == 2) {
    if (!ReadExact(stream, pixels, static_cast<size_t>(count * bytes))) return Fail(image);
  } else {
    const int64_t size = end - Tell(stream);
    auto* data = static_cast<uint8_t*>(Alloc(size > 0 ? size : 1, __LINE__));
    if (!data) return Fail(image);
    if (size > 0 && !ReadExact(stream, data, static_cast<size_t>(size))) {
      TrackedFree(data);
      return Fail(image);
    }
    // ExpandRle may stop short of count, and the pixels it does not reach must not hold leftover
    // memory.
    std::memset(pixels, 0, static_cast<size_t>(count * bytes));
    ExpandRle(data, size, pixels, count, bytes);
    TrackedFree(data);
  }

  const bool rightToLeft = h[17] & 0x10, topDown = h[17] & 0x20;
  if (topDown && !rightToLeft) return 0;
  auto* turned = static_cast<uint8_t*>(Alloc(count * bytes, __LINE__));
  if (!turned) return Fail(image);
  const int64_t pitch = image->pitch;
  for (int y = 0; y < height; ++y) {
    // In a bottom-up image of height 3, stored row 0 becomes row 2.
    const int ty = topDown ? y : height - 1 - y;
    if (!rightToLeft) {
      std::memcpy(turned + ty * pitch, pixels + y * pitch, static_cast<size_t>(pitch));
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const int tx = rightToLeft ? width - 1 - x : x;
      std::memcpy(turned + ty * pitch + tx * bytes, pixels + y * pitch + x * bytes, bytes);
    }
  }
  TrackedFree(pixels);
  image->pixels = turned;
  return 0;
}

}  // namespace VaDed
