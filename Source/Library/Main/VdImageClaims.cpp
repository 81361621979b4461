// Header checks by format: each reads only the fields that size a picture and the counts of the
// data that must fill it, through the stream, and leaves the stream where it was.
#include "VdImageClaims.h"

#include <cstdint>
#include <cstring>

#include "VdImageReaderSupport.h"

namespace VaDed::ImageRead {

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Reads n bytes at an absolute offset; false when they are not all there.
bool ReadAt(StreamSource* s, int64_t offset, void* out, size_t n) {
  return offset >= 0 && Seek(s, offset, 0) == 0 && Tell(s) == offset && ReadExact(s, out, n);
}

// Restores the stream's position whatever the check decides.
struct KeepPosition {
  StreamSource* stream;
  int64_t at;
  explicit KeepPosition(StreamSource* s) : stream(s), at(Tell(s)) {}
  ~KeepPosition() { Seek(stream, at, 0); }
};

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The PNG that starts at `start` and ends at `end`.
bool PngFits(StreamSource* s, int64_t start, int64_t end) {
  uint8_t signature[8];
  if (!ReadAt(s, start, signature, 8) || std::memcmp(signature, kPngSignature, 8) != 0) return false;
  int64_t at = start + 8, idat = 0;
  uint8_t ihdr[13] = {};
  bool haveHeader = false;
  while (end - at >= 12) {
    uint8_t head[8];
    if (!ReadAt(s, at, head, 8)) return false;
    const int64_t length = Be32(head);
    // A chunk may not claim more than the data holds: libpng and the platform reader would
    // allocate the claim before finding the data short.
    if (length > 0x7FFFFFFF || length > end - at - 12) return false;
    if (std::memcmp(head + 4, "IHDR", 4) == 0) {
      // Only the first 13 bytes of the header are read, however long its chunk.
      if (haveHeader || length < 13 || !ReadExact(s, ihdr, 13)) return false;
      haveHeader = true;
    } else if (std::memcmp(head + 4, "IDAT", 4) == 0) {
      idat += length;
    } else if (std::memcmp(head + 4, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  if (!haveHeader) return false;
  const int64_t width = Be32(ihdr), height = Be32(ihdr + 4);
  const int depth = ihdr[8], colorType = ihdr[9];
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const int channels = colorType <= 6 ? kChannels[colorType] : 0;
  if (channels == 0 || depth == 0 || depth > 16) return false;
  // Each row inflates to its filter byte and its samples.
  const int64_t stride = (width * channels * depth + 7) / 8 + 1;
  // A PNG has no size limit of its own (a row of 40,000 pixels or 20,000 rows of them are ordinary
  // pictures): only what its data can inflate to, since every row must be in it.
  if (width <= 0 || height <= 0 || !BytesFit(width) || !BytesFit(height)) return false;
  const int64_t room = idat * kDeflateLargestExpansion;
  return stride <= room && height <= room / stride;
}

// Bytes of a row of `bits` per pixel, padded to 4 bytes.
int64_t DibRowBytes(int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// One image of an icon or cursor: a PNG, or a device-independent bitmap of twice the icon's
// height (colour rows, then the 1-bit mask rows).
bool IconImageFits(StreamSource* s, int64_t offset, int64_t bytes) {
  uint8_t head[40];
  if (bytes >= 8 && ReadAt(s, offset, head, 8) && std::memcmp(head, kPngSignature, 8) == 0)
    return PngFits(s, offset, offset + bytes);
  if (bytes < 40 || !ReadAt(s, offset, head, 40)) return false;
  const int64_t width = static_cast<int32_t>(Le32(head + 4)), height = static_cast<int32_t>(Le32(head + 8));
  const int planes = Le16(head + 12), bits = Le16(head + 14);
  const uint32_t compression = Le32(head + 16), used = Le32(head + 32);
  if (Le32(head) != 40 || planes != 1 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (height <= 0 || height % 2 != 0) return false;
  const int64_t rows = height / 2;
  const int64_t colours = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : (1u << bits)) : 0;
  const int64_t need = 40 + 4 * colours + (DibRowBytes(width, bits) + DibRowBytes(width, 1)) * rows;
  return DataCanFill(width, rows, bytes, 1) && need <= bytes;
}

bool IconFits(StreamSource* s, int64_t end) {
  uint8_t dir[6];
  if (!ReadAt(s, 0, dir, 6)) return false;
  const int count = Le16(dir + 4);
  if (count == 0 || 6 + 16 * int64_t{count} > end) return false;
  for (int i = 0; i < count; ++i) {
    uint8_t entry[16];
    if (!ReadAt(s, 6 + 16 * int64_t{i}, entry, 16)) return false;
    const int64_t bytes = Le32(entry + 8), offset = Le32(entry + 12);
    if (offset < 6 + 16 * int64_t{count} || bytes > end - offset || !IconImageFits(s, offset, bytes)) return false;
  }
  return true;
}

// A BMP whose plain rows are all in the file, or whose run-length data could give its picture.
// Headers of 12 bytes hold 16-bit sides; later generations 32-bit ones and the coding.
bool BmpFits(StreamSource* s, int64_t end) {
  uint8_t head[34];
  if (!ReadAt(s, 0, head, 26)) return false;
  const uint32_t headerSize = Le32(head + 14);
  const int64_t offset = Le32(head + 10);
  if (offset > end) return false;
  if (headerSize == 12) {
    const int64_t width = Le16(head + 18), height = Le16(head + 20);
    const int planes = Le16(head + 22), bits = Le16(head + 24);
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
    return DataCanFill(width, height, end - offset, 64) && DibRowBytes(width, bits) * height <= end - offset;
  }
  if (headerSize < 40 || !ReadAt(s, 0, head, 34)) return false;
  const int64_t width = static_cast<int32_t>(Le32(head + 18));
  const int32_t signedHeight = static_cast<int32_t>(Le32(head + 22));
  if (signedHeight == INT32_MIN) return false;
  const int64_t height = signedHeight < 0 ? -int64_t{signedHeight} : signedHeight;
  const int planes = Le16(head + 26), bits = Le16(head + 28);
  const uint32_t compression = Le32(head + 30);
  if (planes != 1) return false;
  if (compression == 1 || compression == 2)  // run-length coded
    return DataCanFill(width, height, end - offset, kBmpRunPixelsPerByte);
  if (compression != 0 && compression != 3) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  return DataCanFill(width, height, end - offset, 64) && DibRowBytes(width, bits) * height <= end - offset;
}

// The frame header of a JPEG, found by walking its marker segments.
bool JpegFits(StreamSource* s, int64_t end) {
  int64_t at = 2;
  while (end - at >= 4) {
    uint8_t head[4];
    if (!ReadAt(s, at, head, 4) || head[0] != 0xFF) return false;
    const int marker = head[1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const int64_t length = Be16(head + 2);
    if (length < 2) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      uint8_t sof[5];
      if (length < 7 || !ReadExact(s, sof, 5)) return false;
      return DataCanFill(Be16(sof + 3), Be16(sof + 1), end, kJpegPixelsPerByte);
    }
    if (marker == 0xD9 || marker == 0xDA) return false;
    at += 2 + length;
  }
  return false;
}

// The logical screen and the first frame of a GIF: LZW codes of at least 3 bits give at most
// 4,096 pixels each.
bool GifFits(StreamSource* s, int64_t end) {
  constexpr int64_t kPixelsPerByte = 4096 * 8 / 3;
  uint8_t head[13];
  if (!ReadAt(s, 0, head, 13) || !DataCanFill(Le16(head + 6), Le16(head + 8), end, kPixelsPerByte)) return false;
  int64_t at = 13 + ((head[10] & 0x80) ? 3 * (int64_t{2} << (head[10] & 7)) : 0);
  while (at < end) {
    uint8_t kind;
    if (!ReadAt(s, at, &kind, 1)) return false;
    if (kind == 0x2C) {
      uint8_t frame[9];
      return ReadExact(s, frame, 9) && DataCanFill(Le16(frame + 4), Le16(frame + 6), end, kPixelsPerByte);
    }
    if (kind != 0x21) return false;
    at += 2;  // the introducer and the label, then sub-blocks up to an empty one
    for (;;) {
      uint8_t size;
      if (!ReadAt(s, at, &size, 1)) return false;
      at += 1 + size;
      if (size == 0) break;
    }
  }
  return false;
}

// The most bytes a strip of `bytes` coded bytes can decode to, or -1 for a coding without a known
// bound. LZW codes take at least 9 bits and the k-th code of a stream gives at most k bytes, since
// every table entry is one byte longer than an entry made before it; no entry is longer than the
// code table (5,119 entries with the room kept for older writers), so 8,192 bounds any code. A
// PackBits run gives at most 128 bytes for its 2.
int64_t TiffStripLargestOutput(int64_t compression, int64_t bytes) {
  if (compression == 5) {
    constexpr int64_t kLongestString = 8192;
    const int64_t codes = bytes * 8 / 9;
    if (codes <= kLongestString) return codes * (codes + 1) / 2;
    return kLongestString * (kLongestString + 1) / 2 + (codes - kLongestString) * kLongestString;
  }
  if (compression == 32773) return bytes * 64 + 128;
  return -1;
}

// The first directory of a TIFF, classic or big: its sides, and the bytes its strips or tiles say
// they hold, each inside the file. Plain data must hold every sample; LZW and PackBits data must be
// able to expand to them; other coded data must have at least a bit for every row.
bool TiffFits(StreamSource* s, int64_t end) {
  uint8_t head[16];
  if (!ReadAt(s, 0, head, 8)) return false;
  const bool motorola = head[0] == 'M';
  auto u16 = [motorola](const uint8_t* p) -> uint64_t { return motorola ? Be16(p) : Le16(p); };
  auto u32 = [motorola](const uint8_t* p) -> uint64_t { return motorola ? Be32(p) : Le32(p); };
  auto u64 = [&](const uint8_t* p) -> uint64_t {
    return motorola ? u32(p) << 32 | u32(p + 4) : u32(p + 4) << 32 | u32(p);
  };
  // A big TIFF has 8-byte counts and offsets and 20-byte directory entries.
  const uint64_t version = u16(head + 2);
  const bool wide = version == 43;
  if (version != 42 && !wide) return false;
  if (wide && (!ReadAt(s, 0, head, 16) || u16(head + 4) != 8 || u16(head + 6) != 0)) return false;
  const uint64_t firstDirectory = wide ? u64(head + 8) : u32(head + 4);
  if (firstDirectory > static_cast<uint64_t>(end)) return false;
  const int64_t directory = static_cast<int64_t>(firstDirectory);
  const int64_t countBytes = wide ? 8 : 2, entryBytes = wide ? 20 : 12, fieldBytes = wide ? 8 : 4;
  uint8_t countField[8];
  if (!ReadAt(s, directory, countField, static_cast<size_t>(countBytes))) return false;
  const uint64_t entries = wide ? u64(countField) : u16(countField);
  if (entries > static_cast<uint64_t>(end / entryBytes)) return false;
  // A value of a field: 16-bit (type 3), 32-bit (type 4) or 64-bit (type 16).
  auto itemBytesOf = [](int64_t type) -> int64_t { return type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0; };
  auto valueOf = [&](int64_t type, const uint8_t* p) -> int64_t {
    const uint64_t v = type == 3 ? u16(p) : type == 4 ? u32(p) : type == 16 ? u64(p) : u32(p);
    return v > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(v);
  };
  int64_t width = 0, height = 0, compression = 1, samples = 1, bits = 1, photometric = -1, total = 0, largest = 0;
  int64_t offsetsAt = -1, offsetsCount = 0, offsetsType = 0, countsAt = -1, countsCount = 0, countsType = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    uint8_t e[20];
    const int64_t entryAt = directory + countBytes + entryBytes * static_cast<int64_t>(i);
    if (!ReadAt(s, entryAt, e, static_cast<size_t>(entryBytes))) return false;
    const int tag = static_cast<int>(u16(e));
    const int64_t type = static_cast<int64_t>(u16(e + 2));
    const uint64_t rawCount = wide ? u64(e + 4) : u32(e + 4);
    if (rawCount > static_cast<uint64_t>(end)) return false;
    const int64_t count = static_cast<int64_t>(rawCount);
    const uint8_t* field = e + (wide ? 12 : 8);
    int64_t value = valueOf(type, field);
    // Bits per sample of several samples are stored apart: the first of them counts.
    if (tag == 258 && type == 3 && count * 2 > fieldBytes) {
      uint8_t first[2];
      if (!ReadAt(s, valueOf(wide ? 16 : 4, field), first, 2)) return false;
      value = static_cast<int64_t>(u16(first));
    }
    switch (tag) {
      case 256: width = value; break;
      case 257: height = value; break;
      case 258: bits = value; break;
      case 259: compression = value; break;
      case 262: photometric = value; break;
      case 277: samples = value; break;
      case 273:
      case 324: offsetsAt = entryAt + (wide ? 12 : 8), offsetsCount = count, offsetsType = type; break;
      case 279:
      case 325: countsAt = entryAt + (wide ? 12 : 8), countsCount = count, countsType = type; break;
      default: break;
    }
  }
  if (offsetsAt < 0 || countsAt < 0 || offsetsCount != countsCount || offsetsCount == 0) return false;
  const int64_t offsetBytes = itemBytesOf(offsetsType), itemBytes = itemBytesOf(countsType);
  if (offsetBytes == 0 || itemBytes == 0 || ((offsetsType == 16 || countsType == 16) && !wide)) return false;
  if (offsetsCount * offsetBytes > end) return false;
  // Arrays longer than the entry's own field are stored at the offset the field gives.
  auto itemsAt = [&](int64_t fieldAt, int64_t bytesEach, int64_t count, int64_t* at) {
    const int64_t bytes = count * bytesEach;
    if (bytes <= fieldBytes) {
      *at = fieldAt;
      return true;
    }
    uint8_t where[8];
    if (!ReadAt(s, fieldAt, where, static_cast<size_t>(fieldBytes))) return false;
    *at = valueOf(wide ? 16 : 4, where);
    return *at >= 0 && *at <= end && bytes <= end - *at;
  };
  int64_t offsets = 0, counts = 0;
  if (!itemsAt(offsetsAt, offsetBytes, offsetsCount, &offsets) || !itemsAt(countsAt, itemBytes, countsCount, &counts))
    return false;
  for (int64_t i = 0; i < countsCount; ++i) {
    uint8_t o[8], c[8];
    if (!ReadAt(s, offsets + i * offsetBytes, o, static_cast<size_t>(offsetBytes)) ||
        !ReadAt(s, counts + i * itemBytes, c, static_cast<size_t>(itemBytes)))
      return false;
    const int64_t at = valueOf(offsetsType, o), bytes = valueOf(countsType, c);
    if (at < 0 || bytes < 0 || at > end || bytes > end - at) return false;
    total += bytes;
    // Summed strip by strip: each strip's stream starts afresh, and the bound grows faster than
    // its bytes.
    if (largest >= 0) {
      const int64_t most = TiffStripLargestOutput(compression, bytes);
      largest = most < 0 ? -1 : largest + most;
    }
  }
  if (!DataCanFill(width, height, total, width * 8) || samples > 0xFFFF || bits > 0xFFFF) return false;
  // The fewest bytes the picture decodes to: subsampled YCbCr keeps at least its luma samples. A
  // count beyond 64 bits is beyond any data.
  const int64_t decodedBits =
      CheckedProduct(CheckedProduct(width, height), CheckedProduct(photometric == 6 ? 1 : samples, bits));
  if (decodedBits < 0) return false;
  const int64_t decoded = decodedBits / 8;
  if (compression == 1) return decoded <= total;
  return largest < 0 || decoded <= largest;
}

}  // namespace

bool PngClaimsFit(StreamSource* stream) {
  KeepPosition keep(stream);
  const int64_t start = Tell(stream);
  return PngFits(stream, start, start + Remaining(stream));
}

bool TiffClaimsFit(StreamSource* stream) {
  KeepPosition keep(stream);
  Seek(stream, 0, 0);
  return TiffFits(stream, Remaining(stream));
}

namespace {

// WebP and JPEG XR can code a plain picture in almost no bytes, so the data size bounds nothing
// here: a picture of any size is the platform codecs' to decode, as long as it has one.
bool HasPicture(int64_t width, int64_t height) { return width > 0 && height > 0; }

// A DDS the library's own reader refused is the platform's only when it is sound: a 124-byte
// header with a 32-byte pixel format, sides, a DXGI format that exists (the platform's decoder
// divides by the size of the one it is given), and at least the bit a pixel the smallest of
// formats needs for its first level. Wine's decoder hangs for seconds on a header of noise.
bool DdsFits(StreamSource* s, int64_t end) {
  uint8_t h[148];
  if (!ReadAt(s, 0, h, 128)) return false;
  if (Le32(h + 4) != 124 || Le32(h + 76) != 32) return false;
  const int64_t height = Le32(h + 12), width = Le32(h + 16);
  int64_t start = 128;
  if ((Le32(h + 80) & 0x4) && std::memcmp(h + 84, "DX10", 4) == 0) {
    if (!ReadAt(s, 128, h + 128, 20)) return false;
    constexpr uint32_t kLastDxgiFormat = 191;
    const uint32_t dxgi = Le32(h + 128);
    if (dxgi == 0 || dxgi > kLastDxgiFormat) return false;
    start = 148;
  }
  const int64_t pixels = CheckedProduct(width, height);
  if (pixels <= 0) return false;
  return (pixels - 1) / 8 + 1 <= end - start;
}

// A TGA (a header of a colour-map type, an image type and depths that TGA has) that its data
// could not fill: shorter than its ID and colour map, or whose pixels, plain or in run-length
// packets of at most 128 pixels for a header byte and a value, need more than the data holds. Any
// other file is no TGA here and goes on.
bool TgaFits(StreamSource* s, int64_t end) {
  uint8_t h[18];
  if (!ReadAt(s, 0, h, 18)) return true;
  const int mapType = h[1], type = h[2], mapEntryBits = h[7], depth = h[16];
  const bool typeKnown = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  auto depthKnown = [](int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; };
  if (mapType > 1 || !typeKnown || !depthKnown(depth) || (mapType == 1 && !depthKnown(mapEntryBits))) return true;
  const int64_t width = Le16(h + 12), height = Le16(h + 14);
  const int64_t mapBytes = mapType == 1 ? int64_t{Le16(h + 5)} * ((mapEntryBits + 7) / 8) : 0;
  const int64_t data = end - 18 - h[0] - mapBytes;
  if (width == 0 || height == 0 || data <= 0) return false;
  if (type >= 9) return DataCanFill(width, height, data, kTgaRunPixelsPerByte);
  return width * height * ((depth + 7) / 8) <= data;
}

// A WebP whose RIFF container and first chunk lie within the data, with the picture size of its
// first chunk: the canvas of an extended file, the frame of a lossy or lossless one.
bool WebpFits(StreamSource* s, int64_t end) {
  uint8_t head[30];
  if (!ReadAt(s, 0, head, 30) || std::memcmp(head + 8, "WEBP", 4) != 0) return false;
  if (int64_t{Le32(head + 4)} + 8 > end || int64_t{Le32(head + 16)} + 20 > end) return false;
  int64_t width = 0, height = 0;
  if (std::memcmp(head + 12, "VP8X", 4) == 0) {
    width = int64_t{head[24] | head[25] << 8 | head[26] << 16} + 1;
    height = int64_t{head[27] | head[28] << 8 | head[29] << 16} + 1;
  } else if (std::memcmp(head + 12, "VP8L", 4) == 0) {
    if (head[20] != 0x2F) return false;
    const uint32_t bits = Le32(head + 21);
    width = int64_t{bits & 0x3FFF} + 1;
    height = int64_t{bits >> 14 & 0x3FFF} + 1;
  } else if (std::memcmp(head + 12, "VP8 ", 4) == 0) {
    if (head[23] != 0x9D || head[24] != 0x01 || head[25] != 0x2A) return false;
    width = Le16(head + 26) & 0x3FFF;
    height = Le16(head + 28) & 0x3FFF;
  } else {
    return false;
  }
  return HasPicture(width, height);
}

// A JPEG XR file whose first directory gives the picture's size and places its coded data within
// the file.
bool JxrFits(StreamSource* s, int64_t end) {
  uint8_t head[8];
  if (!ReadAt(s, 0, head, 8)) return false;
  const int64_t directory = Le32(head + 4);
  uint8_t countBytes[2];
  if (directory < 8 || !ReadAt(s, directory, countBytes, 2)) return false;
  const int count = Le16(countBytes);
  if (count == 0 || directory + 2 + 12 * int64_t{count} > end) return false;
  int64_t width = 0, height = 0, offset = -1, bytes = -1;
  for (int i = 0; i < count; ++i) {
    uint8_t entry[12];
    if (!ReadAt(s, directory + 2 + 12 * int64_t{i}, entry, 12)) return false;
    const int tag = Le16(entry), type = Le16(entry + 2);
    // Sizes and places are 16-bit (type 3) or 32-bit (type 4) values held in the entry itself.
    const int64_t value = type == 3 ? Le16(entry + 8) : type == 4 ? int64_t{Le32(entry + 8)} : -1;
    if (tag == 0xBC80) width = value;
    if (tag == 0xBC81) height = value;
    if (tag == 0xBCC0) offset = value;
    if (tag == 0xBCC1) bytes = value;
  }
  return offset >= 0 && bytes > 0 && offset + bytes <= end && HasPicture(width, height);
}

}  // namespace

bool PlatformClaimsFit(StreamSource* stream) {
  KeepPosition keep(stream);
  Seek(stream, 0, 0);
  const int64_t end = Remaining(stream);
  uint8_t magic[4];
  if (!ReadAt(stream, 0, magic, 4)) return false;
  if (magic[0] == 0x89 && magic[1] == 'P') return PngFits(stream, 0, end);
  if (magic[0] == 0 && magic[1] == 0 && (magic[2] == 1 || magic[2] == 2) && magic[3] == 0) return IconFits(stream, end);
  if (magic[0] == 'B' && magic[1] == 'M') return BmpFits(stream, end);
  if (magic[0] == 0xFF && magic[1] == 0xD8) return JpegFits(stream, end);
  if (std::memcmp(magic, "GIF8", 4) == 0) return GifFits(stream, end);
  if (magic[0] == 'I' && magic[1] == 'I' && magic[2] == 0xBC && magic[3] == 0x01) return JxrFits(stream, end);
  if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) return TiffFits(stream, end);
  if (std::memcmp(magic, "RIFF", 4) == 0) return WebpFits(stream, end);
  if (std::memcmp(magic, "DDS ", 4) == 0) return DdsFits(stream, end);
  if (!TgaFits(stream, end)) return false;
  // Formats without a check here are the platform codecs' own to weigh.
  return true;
}

}  // namespace VaDed::ImageRead
