// The library's own PNG decoder for images held in memory: the chunks are walked in place, all
// image data is inflated in one pass, and rows of 8- and 16-bit samples are unfiltered straight
// into the image's pixels (16-bit samples keep their high bytes, which unfilter on their own).
// Interlaced images and streams that are not memory streams are left to the next reader.
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "VdImageClaims.h"
#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

struct Chunk {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

bool IsType(const uint8_t* chunk, const char* type) { return std::memcmp(chunk + 4, type, 4) == 0; }

// Walks the chunks from the first to IEND; false when one runs past the block or IEND is missing.
template <typename Visit>
bool WalkChunks(const uint8_t* data, uint32_t size, Visit visit) {
  uint64_t at = 8;
  while (at + 12 <= size) {
    const uint8_t* chunk = data + at;
    const uint32_t length = Be32(chunk);
    if (length > size - at - 12) return false;
    if (IsType(chunk, "IEND")) return true;
    if (!visit(chunk, Chunk{chunk + 8, length})) return true;
    at += uint64_t{length} + 12;
  }
  return false;
}

// The nearest of left a, above b and upper-left c to a + b - c, ties in that order. The choice
// follows the picture and cannot be predicted, so it is made with masks instead of branches.
inline int Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - c - c);
  const int takeB = -static_cast<int>(pb < pa);
  const int nearer = a ^ ((a ^ b) & takeB);
  const int nearerDistance = pa ^ ((pa ^ pb) & takeB);
  const int takeC = -static_cast<int>(pc < nearerDistance);
  return nearer ^ ((nearer ^ c) & takeC);
}

// One filtered byte given its left, above and upper-left neighbours.
template <int Filter>
inline uint8_t Unfilter(uint8_t raw, int a, int b, int c) {
  if constexpr (Filter == 1) return static_cast<uint8_t>(raw + a);
  if constexpr (Filter == 2) return static_cast<uint8_t>(raw + b);
  if constexpr (Filter == 3) return static_cast<uint8_t>(raw + ((a + b) >> 1));
  if constexpr (Filter == 4) return static_cast<uint8_t>(raw + Paeth(a, b, c));
  return raw;
}

// What a row kernel needs: the raw layout (channels of sampleBytes), the output pixel and the key.
struct RowShape {
  int width;
  uint8_t key[3];
};

// Rows of 8- or 16-bit samples into the output. Grey types (1 or 2 channels) write the grey into
// bytes 0 (and 1, 2 when widened) and alpha into 3; colour types write red, green, blue into bytes
// 2, 1, 0 and alpha into 3. A keyed type computes alpha from the reconstructed samples. The row
// above is the previous output row, or a row of zeros for the first.
template <int Channels, int SampleBytes, int OutBytes, bool Keyed>
inline void FinishPixel(uint8_t* o, const RowShape& s) {
  constexpr bool kGrey = Channels <= 2;
  if constexpr (kGrey && OutBytes == 4) {
    o[1] = o[0];
    o[2] = o[0];
  }
  if constexpr (Keyed) {
    if constexpr (kGrey) {
      o[3] = o[0] == s.key[0] ? 0 : 255;
    } else {
      o[3] = o[2] == s.key[0] && o[1] == s.key[1] && o[0] == s.key[2] ? 0 : 255;
    }
  }
}

#if defined(__SSE2__)
// Paeth over the four channels of an 8-bit RGBA pixel at once, in the output's blue, green, red,
// alpha order (the filter treats every channel alike, so only the stored bytes are reordered).
void PaethRgba8(const uint8_t* raw, uint8_t* out, const uint8_t* above, int width) {
  const __m128i zero = _mm_setzero_si128();
  auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  auto choose = [](__m128i mask, __m128i no, __m128i yes) {
    return _mm_or_si128(_mm_andnot_si128(mask, no), _mm_and_si128(mask, yes));
  };
  __m128i a = zero, c = zero;
  for (int x = 0; x < width; ++x, raw += 4, out += 4, above += 4) {
    uint32_t up, filtered;
    std::memcpy(&up, above, 4);
    std::memcpy(&filtered, raw, 4);
    filtered = (filtered & 0xFF00FF00u) | (filtered >> 16 & 0xFFu) | (filtered & 0xFFu) << 16;
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(up)), zero);
    const __m128i toB = _mm_sub_epi16(b, c), toA = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(toB), pb = absolute(toA), pc = absolute(_mm_add_epi16(toB, toA));
    const __m128i takeB = _mm_cmplt_epi16(pb, pa);
    const __m128i nearer = choose(takeB, a, b);
    const __m128i predicted = choose(_mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb)), nearer, c);
    const __m128i v = _mm_add_epi8(_mm_cvtsi32_si128(static_cast<int>(filtered)), _mm_packus_epi16(predicted, zero));
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(out, &pixel, 4);
    a = _mm_unpacklo_epi8(v, zero);
    c = b;
  }
}
#endif

// The other filters of 8-bit RGBA rows, a whole pixel at a time: bytes are added and averaged
// within a 32-bit word without carries between them.
inline uint32_t AddBytes(uint32_t x, uint32_t y) { return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u); }
inline uint32_t AverageBytes(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1); }

template <int Filter>
void UnfilterRgba8(const uint8_t* raw, uint8_t* out, const uint8_t* above, int width) {
  uint32_t left = 0;
  for (int x = 0; x < width; ++x, raw += 4, out += 4, above += 4) {
    uint32_t filtered, up;
    std::memcpy(&filtered, raw, 4);
    std::memcpy(&up, above, 4);
    filtered = (filtered & 0xFF00FF00u) | (filtered >> 16 & 0xFFu) | (filtered & 0xFFu) << 16;
    if constexpr (Filter == 1) left = AddBytes(filtered, left);
    if constexpr (Filter == 2) left = AddBytes(filtered, up);
    if constexpr (Filter == 3) left = AddBytes(filtered, AverageBytes(left, up));
    if constexpr (Filter == 0) left = filtered;
    std::memcpy(out, &left, 4);
  }
}

template <int Channels, int SampleBytes, int OutBytes, bool Keyed, int Filter>
void UnfilterRow(const uint8_t* raw, uint8_t* out, const uint8_t* above, const RowShape& s) {
  if constexpr (Channels == 4 && SampleBytes == 1 && Filter != 4) {
    UnfilterRgba8<Filter>(raw, out, above, s.width);
    return;
  }
#if defined(__SSE2__)
  if constexpr (Filter == 4 && Channels == 4 && SampleBytes == 1) {
    PaethRgba8(raw, out, above, s.width);
    return;
  }
#endif
  constexpr bool kGrey = Channels <= 2;
  static constexpr int kMap[4] = {kGrey ? 0 : 2, kGrey ? 3 : 1, 0, 3};
  constexpr int kStride = Channels * SampleBytes;
  // The left and upper-left samples of each channel stay in registers from pixel to pixel.
  int left[Channels] = {}, upperLeft[Channels] = {};
  for (int x = 0; x < s.width; ++x, raw += kStride, out += OutBytes, above += OutBytes) {
#pragma GCC unroll 4
    for (int ch = 0; ch < Channels; ++ch) {
      const int b = above[kMap[ch]];
      const uint8_t v = Unfilter<Filter>(raw[ch * SampleBytes], left[ch], b, upperLeft[ch]);
      out[kMap[ch]] = v;
      left[ch] = v;
      upperLeft[ch] = b;
    }
    FinishPixel<Channels, SampleBytes, OutBytes, Keyed>(out, s);
  }
}

using RowKernel = void (*)(const uint8_t*, uint8_t*, const uint8_t*, const RowShape&);

template <int Channels, int SampleBytes, int OutBytes, bool Keyed>
constexpr RowKernel kKernelsByFilter[5] = {
    UnfilterRow<Channels, SampleBytes, OutBytes, Keyed, 0>, UnfilterRow<Channels, SampleBytes, OutBytes, Keyed, 1>,
    UnfilterRow<Channels, SampleBytes, OutBytes, Keyed, 2>, UnfilterRow<Channels, SampleBytes, OutBytes, Keyed, 3>,
    UnfilterRow<Channels, SampleBytes, OutBytes, Keyed, 4>};

// The layouts of 8- and 16-bit rows, picked by colour type, sample size and key.
struct KernelRow {
  int colorType;
  int sampleBytes;
  bool keyed;
  const RowKernel* kernels;
};
const KernelRow kKernelTable[] = {
    {0, 1, false, kKernelsByFilter<1, 1, 1, false>}, {0, 2, false, kKernelsByFilter<1, 2, 1, false>},
    {0, 1, true, kKernelsByFilter<1, 1, 4, true>},   {0, 2, true, kKernelsByFilter<1, 2, 4, true>},
    {2, 1, false, kKernelsByFilter<3, 1, 3, false>}, {2, 2, false, kKernelsByFilter<3, 2, 3, false>},
    {2, 1, true, kKernelsByFilter<3, 1, 4, true>},   {2, 2, true, kKernelsByFilter<3, 2, 4, true>},
    {3, 1, false, kKernelsByFilter<1, 1, 1, false>}, {3, 2, false, kKernelsByFilter<1, 2, 1, false>},
    {4, 1, false, kKernelsByFilter<2, 1, 4, false>}, {4, 2, false, kKernelsByFilter<2, 2, 4, false>},
    {6, 1, false, kKernelsByFilter<4, 1, 4, false>}, {6, 2, false, kKernelsByFilter<4, 2, 4, false>},
};

const RowKernel* FindKernels(int colorType, int sampleBytes, bool keyed) {
  for (const KernelRow& row : kKernelTable)
    if (row.colorType == colorType && row.sampleBytes == sampleBytes && row.keyed == keyed) return row.kernels;
  return nullptr;
}

// A row of 1-, 2- or 4-bit samples (its filter byte first): unfiltered in place with a distance
// of 1 byte against the previous row's unfiltered data (null for the first row), then unpacked.
void UnpackNarrowRow(uint8_t* row, const uint8_t* previous, int64_t rowBytes, const BASEIMAGE* image, int y, int depth,
                     bool grey, bool keyed, uint8_t key) {
  static const int kScale[5] = {0, 255, 85, 0, 17};
  const int perByte = 8 / depth, mask = (1 << depth) - 1;
  const int width = image->width;
  const int outBytes = image->colorFormat.bytesPerPixel;
  const int filter = row[0];
  uint8_t* data = row + 1;
  for (int64_t i = 0; i < rowBytes; ++i) {
    const int a = i > 0 ? data[i - 1] : 0, b = previous ? previous[i] : 0, c = i > 0 && previous ? previous[i - 1] : 0;
    switch (filter) {
      case 1: data[i] = Unfilter<1>(data[i], a, b, c); break;
      case 2: data[i] = Unfilter<2>(data[i], a, b, c); break;
      case 3: data[i] = Unfilter<3>(data[i], a, b, c); break;
      case 4: data[i] = Unfilter<4>(data[i], a, b, c); break;
      default: break;
    }
  }
  uint8_t* out = static_cast<uint8_t*>(image->pixels) + static_cast<int64_t>(y) * image->pitch;
  for (int x = 0; x < width; ++x) {
    const int sample = data[x / perByte] >> (8 - depth - (x % perByte) * depth) & mask;
    if (!grey) {
      out[x] = static_cast<uint8_t>(sample);
      continue;
    }
    const uint8_t value = static_cast<uint8_t>(sample * kScale[depth]);
    if (outBytes == 1) {
      out[x] = value;
    } else {
      uint8_t* o = out + x * 4;
      o[0] = o[1] = o[2] = value;
      o[3] = keyed && sample == key ? 0 : 255;
    }
  }
}

// One zlib pass over the IDAT chunks. The inflated rows pass through a window of a few rows:
// every complete row is handed to onRow(row, y) while it is still in the cache, and the part of a
// row not yet complete moves to the window's start when the window is full. True when the stream
// ended after exactly totalBytes.
template <typename OnRow>
bool Inflate(const uint8_t* data, uint32_t size, uint8_t* window, uint64_t windowBytes, uint64_t stride,
             uint64_t totalBytes, OnRow onRow) {
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  if (inflateInit(&z) != Z_OK) return false;
  uint64_t granted = windowBytes < totalBytes ? windowBytes : totalBytes;
  uint64_t base = 0;     // stream offset of window[0]
  uint64_t nextRow = 0;  // the next row to hand out
  z.next_out = window;
  z.avail_out = static_cast<uInt>(granted);
  int last = Z_OK;
  bool failed = false;
  WalkChunks(data, size, [&](const uint8_t* chunk, Chunk c) {
    if (!IsType(chunk, "IDAT")) return true;
    z.next_in = const_cast<Bytef*>(c.data);
    z.avail_in = c.length;
    for (;;) {
      if (z.avail_out == 0 && granted < totalBytes) {
        const uint64_t keepFrom = nextRow * stride;
        const uint64_t keep = z.total_out - keepFrom;
        std::memmove(window, window + (keepFrom - base), static_cast<size_t>(keep));
        base = keepFrom;
        const uint64_t room = windowBytes - keep, left = totalBytes - granted;
        z.next_out = window + keep;
        z.avail_out = static_cast<uInt>(room < left ? room : left);
        granted += z.avail_out;
      }
      last = inflate(&z, Z_NO_FLUSH);
      for (; (nextRow + 1) * stride <= z.total_out; ++nextRow) onRow(window + (nextRow * stride - base), nextRow);
      if (last == Z_STREAM_END) return false;
      if (last == Z_BUF_ERROR && z.avail_in == 0) return true;  // wants the next chunk
      if (last != Z_OK) {
        failed = true;
        return false;
      }
      if (z.avail_in == 0 && z.avail_out != 0) return true;
    }
  });
  const uint64_t produced = z.total_out;
  inflateEnd(&z);
  std::memset(&z, 0, sizeof(z));
  return !failed && last == Z_STREAM_END && produced == totalBytes;
}

}  // namespace

int ReadPngImageInMemory(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  if (!IsMemoryStream(stream)) return -1;
  const auto* mem = static_cast<const MemStream*>(stream->data);
  const uint8_t* data = mem->data;
  const uint32_t size = mem->size;
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0 || !PngClaimsFit(stream)) return -1;

  Chunk ihdr, plte, trns;
  bool idat = false, twice = false;
  const bool ended = WalkChunks(data, size, [&](const uint8_t* chunk, Chunk c) {
    if (IsType(chunk, "IHDR")) {
      twice |= ihdr.data != nullptr;
      ihdr = c;
    } else if (IsType(chunk, "PLTE")) {
      twice |= plte.data != nullptr;
      plte = c;
    } else if (IsType(chunk, "tRNS")) {
      trns = c;
    } else if (IsType(chunk, "IDAT")) {
      idat = true;
    }
    return true;
  });
  if (!ended || twice || !ihdr.data || !idat || ihdr.length < 13) return -1;
  const int64_t width = Be32(ihdr.data), height = Be32(ihdr.data + 4);
  const int depth = ihdr.data[8], colorType = ihdr.data[9];
  if (!SidesFit(width, height)) return -1;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  if (ihdr.data[10] != 0 || ihdr.data[11] != 0 || ihdr.data[12] != 0) return -1;

  const bool keyed = trns.data != nullptr && (colorType == 0 || colorType == 2);
  ColorFormat& f = image->colorFormat;
  int channels = 0, outBytes = 0;
  uint8_t key[3] = {};
  switch (colorType) {
    case 0:
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return -1;
      channels = 1;
      if (keyed) {
        if (trns.length < 2) return -1;
        key[0] = trns.data[depth == 16 ? 0 : 1];
        ColorFormat_SetArgb8(&f);
        outBytes = 4;
      } else {
        ColorFormat_SetGray8(&f);
        outBytes = 1;
      }
      break;
    case 2:
      if (depth != 8 && depth != 16) return -1;
      channels = 3;
      if (keyed) {
        if (trns.length < 6) return -1;
        for (int i = 0; i < 3; ++i) key[i] = trns.data[2 * i + (depth == 16 ? 0 : 1)];
        ColorFormat_SetArgb8(&f);
        outBytes = 4;
      } else {
        ColorFormat_SetRgb8(&f);
        outBytes = 3;
      }
      break;
    case 3: {
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return -1;
      if (!plte.data) return -1;
      channels = 1;
      outBytes = 1;
      ColorFormat_SetPal8(&f, trns.data != nullptr);
      const uint32_t entries = plte.length / 3 > 256 ? 256 : plte.length / 3;
      if (entries == 0) return -1;
      for (uint32_t i = 0; i < entries; ++i)
        f.palette[i] = {plte.data[3 * i + 2], plte.data[3 * i + 1], plte.data[3 * i], f.palette[i].alpha};
      f.maxPaletteIndex = entries - 1;
      const uint32_t alphas = trns.data ? (trns.length > 256 ? 256 : trns.length) : 0;
      for (uint32_t i = 0; i < 256; ++i) f.palette[i].alpha = !trns.data ? 0 : i < alphas ? trns.data[i] : 255;
      break;
    }
    case 4:
    case 6:
      if (depth != 8 && depth != 16) return -1;
      channels = colorType == 4 ? 2 : 4;
      ColorFormat_SetArgb8(&f);
      outBytes = 4;
      break;
    default:
      return -1;
  }
  const int64_t pitch = outBytes * width;
  if (!BytesFit(pitch * height)) return -1;
  image->pitch = static_cast<int>(pitch);
  if (headerOnly) return 0;

  const int bits = channels * depth;
  const int64_t rowBytes = (bits * width + 7) / 8;
  const int64_t stride = rowBytes + 1, inflatedBytes = height * stride;
  // zlib counts its output in 32 bits on this platform.
  if (!BytesFit(inflatedBytes)) return -1;
  // A window of at least two rows, about 64 KB when rows are short.
  const int64_t windowRows = std::max<int64_t>(2, 65536 / stride);
  const int64_t windowBytes = std::min(inflatedBytes, windowRows * stride);
  image->pixels = Alloc(pitch * height, __LINE__);
  auto* window = static_cast<uint8_t*>(Alloc(windowBytes, __LINE__));
  // The row above: the output row for 8 and 16 bits (zeros for the first), the unfiltered data
  // for narrower samples.
  auto* zeros = static_cast<uint8_t*>(AllocZeroed(std::max<int64_t>(pitch, stride), __LINE__));
  if (!image->pixels || !window || !zeros) {
    if (window) TrackedFree(window);
    if (zeros) TrackedFree(zeros);
    return Fail(image);
  }
  const RowKernel* kernels = depth >= 8 ? FindKernels(colorType, depth / 8, keyed) : nullptr;
  const RowShape shape{image->width, {key[0], key[1], key[2]}};
  auto* out = static_cast<uint8_t*>(image->pixels);
  const uint8_t narrowKey = trns.data ? trns.data[1] : 0;
  const bool ok = Inflate(data, size, window, static_cast<uint64_t>(windowBytes), static_cast<uint64_t>(stride),
                          static_cast<uint64_t>(inflatedBytes), [&](uint8_t* row, uint64_t y) {
                            if (depth < 8) {
                              UnpackNarrowRow(row, y > 0 ? zeros : nullptr, rowBytes, image, static_cast<int>(y), depth,
                                              colorType == 0, keyed, narrowKey);
                              std::memcpy(zeros, row + 1, static_cast<size_t>(rowBytes));
                              return;
                            }
                            const int filter = row[0] <= 4 ? row[0] : 0;
                            kernels[filter](row + 1, out + y * pitch, y > 0 ? out + (y - 1) * pitch : zeros, shape);
                          });
  TrackedFree(zeros);
  TrackedFree(window);
  if (!ok) return Fail(image);
  return 0;
}

}  // namespace VaDed
