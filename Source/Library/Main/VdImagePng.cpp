// The library's own PNG decoder for images held in memory: the chunks are walked in place, all
// image data is inflated by zlib in one pass, and rows of 8- and 16-bit samples are unfiltered
// straight into the image's pixels (16-bit samples keep their high bytes, which unfilter on their
// own). Interlaced images and streams that are not memory streams are left to the next reader.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "VdImageClaims.h"
#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"
#include "zlib.h"

namespace VaDed {

using namespace ImageRead;

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// The decoder's blocks are tracked under its own name.
constexpr const char* kPngSource = "RoRevUVor";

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

// All image data through one zlib stream straight into `out`: each IDAT's bytes handed to inflate
// without flushing, the walk ending at the end of the stream (later IDATs are ignored) or at IEND.
// True only when the stream ended and gave exactly outBytes bytes.
bool InflateImageData(const uint8_t* data, uint32_t size, uint8_t* out, uint64_t outBytes) {
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  if (inflateInit_(&z, "1.2.12", static_cast<int>(sizeof(z))) != Z_OK) return false;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(outBytes);
  int last = Z_OK;
  bool failed = false;
  WalkChunks(data, size, [&](const uint8_t* chunk, Chunk c) {
    if (!IsType(chunk, "IDAT")) return true;
    z.next_in = const_cast<Bytef*>(c.data);
    z.avail_in = c.length;
    last = inflate(&z, Z_NO_FLUSH);
    if (last != Z_OK && last != Z_STREAM_END) failed = true;
    return last == Z_OK;
  });
  const bool whole = !failed && last == Z_STREAM_END && z.total_out == outBytes;
  inflateEnd(&z);
  std::memset(&z, 0, sizeof(z));
  return whole;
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
// above is the previous output row; the first row reaches these kernels already unfiltered.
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
// One Paeth step on 16-bit lanes: the filtered bytes f plus the prediction from left a, above b and
// upper-left c, kept to a byte. The left value is the only input a row waits for, and the steps
// that depend on it are kept few.
inline __m128i PaethPredict(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i toB = _mm_sub_epi16(b, c), aXorB = _mm_xor_si128(a, b);
  const __m128i pa = _mm_max_epi16(toB, _mm_sub_epi16(zero, toB));
  const __m128i toA = _mm_sub_epi16(a, c), both = _mm_add_epi16(toA, toB);
  const __m128i pb = _mm_max_epi16(toA, _mm_sub_epi16(zero, toA));
  const __m128i pc = _mm_max_epi16(both, _mm_sub_epi16(zero, both));
  const __m128i nearer = _mm_xor_si128(a, _mm_and_si128(aXorB, _mm_cmplt_epi16(pb, pa)));
  const __m128i takeC = _mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb));
  return _mm_xor_si128(nearer, _mm_and_si128(_mm_xor_si128(nearer, c), takeC));
}

inline __m128i PaethStep(__m128i a, __m128i b, __m128i c, __m128i f) {
  return _mm_and_si128(_mm_add_epi16(f, PaethPredict(a, b, c)), _mm_set1_epi16(0xFF));
}

// A three- or four-byte pixel as a word. Three bytes are put together in a register: gathered in
// memory they would be read back whole before the narrower writes had landed, which stalls.
template <int PixelBytes>
inline uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v;
  if constexpr (PixelBytes == 4)
    std::memcpy(&v, p, 4);
  else
    v = p[0] | p[1] << 8 | p[2] << 16;
  return v;
}

// Paeth over the three or four channels of an 8-bit pixel at once, each in a 16-bit lane, in the
// output's blue, green, red (alpha) order: the filter treats every channel alike, so only the stored
// bytes are reordered.
template <int PixelBytes>
void PaethSse2(const uint8_t* raw, uint8_t* out, const uint8_t* above, int width) {
  const __m128i zero = _mm_setzero_si128();
  const auto load = LoadPixel<PixelBytes>;
  __m128i a = zero, c = zero;
  for (int x = 0; x < width; ++x, raw += PixelBytes, out += PixelBytes, above += PixelBytes) {
    uint32_t filtered = load(raw);
    filtered = SwapRedBlue(filtered);
    const __m128i f = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(filtered)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(load(above))), zero);
    a = PaethStep(a, b, c, f);
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, zero)));
    std::memcpy(out, &pixel, PixelBytes);
    c = b;
  }
}

// Two rows under Paeth at once, the lower one pixel behind: its pixel x - 1 needs only the upper
// row's pixels up to x - 1, so both run in one register, the upper row in the low lanes, and each
// step yields two pixels for the wait of one. upperRaw must not overlap the output rows.
template <int PixelBytes>
void PaethPairSse2(const uint8_t* upperRaw, const uint8_t* lowerRaw, uint8_t* upper, uint8_t* lower,
                   const uint8_t* above, int width) {
  const __m128i zero = _mm_setzero_si128();
  const auto load = LoadPixel<PixelBytes>;
  const auto swap = SwapRedBlue;
  auto widen = [zero](uint32_t low, uint32_t high) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)),
                                                _mm_cvtsi32_si128(static_cast<int>(high))),
                             zero);
  };
  auto store = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, PixelBytes); };
  // Lanes 0-3: the upper row at pixel x; lanes 4-7: the lower row at x - 1. The lower row's pixel
  // -1 and its neighbours are zeros, which the first step computes and drops.
  __m128i a = zero, c = zero;
  __m128i b = widen(load(above), 0);
  for (int x = 0; x <= width; ++x) {
    const uint32_t upperFiltered = x < width ? swap(load(upperRaw + x * PixelBytes)) : 0;
    const uint32_t lowerFiltered = x > 0 ? swap(load(lowerRaw + (x - 1) * PixelBytes)) : 0;
    const __m128i f = widen(upperFiltered, lowerFiltered);
    __m128i v = PaethStep(a, b, c, f);
    const __m128i packed = _mm_packus_epi16(v, zero);
    if (x < width) store(upper + x * PixelBytes, static_cast<uint32_t>(_mm_cvtsi128_si32(packed)));
    if (x > 0) store(lower + (x - 1) * PixelBytes, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4))));
    else v = _mm_unpacklo_epi64(v, zero);  // the lower row's left neighbour of pixel 0 is zero
    // Next: the upper row's above and upper-left from the row above, the lower row's from the upper
    // row's pixel just made and the one before it.
    c = x > 0 ? b : _mm_unpacklo_epi64(b, zero);
    b = _mm_unpacklo_epi64(widen(x + 1 < width ? load(above + (x + 1) * PixelBytes) : 0, 0), v);
    a = v;
  }
}
#endif

// The other filters of 8-bit RGBA rows, a whole pixel at a time: bytes are added and averaged
// within a 32-bit word without carries between them.
inline uint32_t AddBytes(uint32_t x, uint32_t y) { return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u); }
inline uint32_t AverageBytes(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1); }

// Every kernel reads a pixel (or a group of them) before it writes its output, so a row may be
// unfiltered in place onto the block it was inflated into, its output starting before its input.
template <int Filter>
void UnfilterRgba8(const uint8_t* raw, uint8_t* out, const uint8_t* above, int width) {
  uint32_t left = 0;
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time for the filters whose pixels do not wait on their left neighbour's
  // result, or wait only for a sum that adds up in two steps.
  if constexpr (Filter <= 2) {
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF), highBytes = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    __m128i carry = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4, raw += 16, out += 16, above += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw));
      const __m128i redBlue = _mm_and_si128(v, lowBytes);
      v = _mm_or_si128(_mm_and_si128(v, highBytes),
                       _mm_or_si128(_mm_srli_epi32(redBlue, 16), _mm_slli_epi32(redBlue, 16)));
      if constexpr (Filter == 1) {
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        carry = _mm_shuffle_epi32(v, 0xFF);
      }
      if constexpr (Filter == 2) v = _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
    left = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
  }
#endif
  for (; x < width; ++x, raw += 4, out += 4, above += 4) {
    uint32_t filtered, up;
    std::memcpy(&filtered, raw, 4);
    std::memcpy(&up, above, 4);
    filtered = SwapRedBlue(filtered);
    if constexpr (Filter == 1) left = AddBytes(filtered, left);
    if constexpr (Filter == 2) left = AddBytes(filtered, up);
    if constexpr (Filter == 3) left = AddBytes(filtered, AverageBytes(left, up));
    if constexpr (Filter == 0) left = filtered;
    std::memcpy(out, &left, 4);
  }
}

// Rows of one byte a pixel (grey, palette indices) for the filters that run sixteen pixels at a
// time; the others take the general kernel.
template <int Filter>
void UnfilterBytes(const uint8_t* raw, uint8_t* out, const uint8_t* above, int width) {
  int x = 0;
  uint8_t left = 0;
#if defined(__SSE2__)
  __m128i carry = _mm_setzero_si128();
  for (; x + 16 <= width; x += 16, raw += 16, out += 16, above += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw));
    if constexpr (Filter == 1) {
      v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
      v = _mm_add_epi8(v, carry);
      carry = _mm_set1_epi8(static_cast<char>(_mm_extract_epi16(v, 7) >> 8));
    }
    if constexpr (Filter == 2) v = _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  }
  left = static_cast<uint8_t>(_mm_cvtsi128_si32(carry));
#endif
  for (; x < width; ++x) {
    const uint8_t v = *raw++;
    if constexpr (Filter == 0) left = v;
    if constexpr (Filter == 1) left = static_cast<uint8_t>(v + left);
    if constexpr (Filter == 2) left = static_cast<uint8_t>(v + *above);
    ++above;
    *out++ = left;
  }
}

template <int Channels, int SampleBytes, int OutBytes, bool Keyed, int Filter>
void UnfilterRow(const uint8_t* raw, uint8_t* out, const uint8_t* above, const RowShape& s) {
  if constexpr (Channels == 4 && SampleBytes == 1 && Filter != 4) {
    UnfilterRgba8<Filter>(raw, out, above, s.width);
    return;
  }
  if constexpr (Channels == 1 && SampleBytes == 1 && OutBytes == 1 && Filter <= 2) {
    UnfilterBytes<Filter>(raw, out, above, s.width);
    return;
  }
#if defined(__SSE2__)
  if constexpr (Filter == 4 && Channels >= 3 && SampleBytes == 1 && OutBytes == Channels) {
    PaethSse2<Channels>(raw, out, above, s.width);
    return;
  }
#endif
  constexpr bool kGrey = Channels <= 2;
  static constexpr int kMap[4] = {kGrey ? 0 : 2, kGrey ? 3 : 1, 0, 3};
  constexpr int kStride = Channels * SampleBytes;
  // The left and upper-left samples of each channel stay in registers from pixel to pixel.
  int left[Channels] = {}, upperLeft[Channels] = {};
  for (int x = 0; x < s.width; ++x, raw += kStride, out += OutBytes, above += OutBytes) {
    uint8_t sample[Channels];
#pragma GCC unroll 4
    for (int ch = 0; ch < Channels; ++ch) sample[ch] = raw[ch * SampleBytes];
#pragma GCC unroll 4
    for (int ch = 0; ch < Channels; ++ch) {
      const int b = above[kMap[ch]];
      const uint8_t v = Unfilter<Filter>(sample[ch], left[ch], b, upperLeft[ch]);
      out[kMap[ch]] = v;
      left[ch] = v;
      upperLeft[ch] = b;
    }
    FinishPixel<Channels, SampleBytes, OutBytes, Keyed>(out, s);
  }
}

using RowKernel = void (*)(const uint8_t*, uint8_t*, const uint8_t*, const RowShape&);
using PairKernel = void (*)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, const uint8_t*, int);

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

// The first row of 8- or 16-bit samples, unfiltered where it lies against a row of zeros above
// (distance: the filtered bytes of one pixel): Up then adds nothing, Paeth takes the left byte,
// Average half of it. Its filter byte becomes 0, so the row kernels never need a row above it.
void UnfilterFirstRow(uint8_t* row, int64_t rowBytes, int pixelBytes) {
  const int filter = row[0];
  uint8_t* data = row + 1;
  if (filter == 1 || filter == 4) {
    for (int64_t i = pixelBytes; i < rowBytes; ++i) data[i] = static_cast<uint8_t>(data[i] + data[i - pixelBytes]);
  } else if (filter == 3) {
    for (int64_t i = pixelBytes; i < rowBytes; ++i) data[i] = static_cast<uint8_t>(data[i] + (data[i - pixelBytes] >> 1));
  }
  row[0] = 0;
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
  // No side limit of its own: the buffers below must fit what a BASEIMAGE can hold.
  if (width <= 0 || height <= 0 || !BytesFit(width) || !BytesFit(height)) return -1;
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
  if (!BytesFit(CheckedProduct(pitch, height))) return -1;
  image->pitch = static_cast<int>(pitch);
  if (headerOnly) return 0;

  const int bits = channels * depth;
  const int64_t rowBytes = (bits * width + 7) / 8;
  const int64_t stride = rowBytes + 1, inflatedBytes = CheckedProduct(height, stride);
  if (!BytesFit(inflatedBytes)) return -1;

  // The picture's block is its pitch x height alone; the inflated rows have a block of their own,
  // freed before the return. No other row is kept.
  image->pixels = TrackedAlloc(static_cast<size_t>(pitch * height), kPngSource, __LINE__);
  auto* raw = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(inflatedBytes), kPngSource, __LINE__));
  if (!image->pixels || !raw || !InflateImageData(data, size, raw, static_cast<uint64_t>(inflatedBytes))) {
    if (raw) TrackedFree(raw);
    return Fail(image);
  }
  // A row naming no known filter has its bytes taken as they stand. Every kernel then sees one of
  // the five.
  for (int64_t y = 0; y < height; ++y)
    if (raw[y * stride] > 4) raw[y * stride] = 0;
  if (depth >= 8) UnfilterFirstRow(raw, rowBytes, channels * depth / 8);
  const RowKernel* kernels = depth >= 8 ? FindKernels(colorType, depth / 8, keyed) : nullptr;
  PairKernel pairs = nullptr;
#if defined(__SSE2__)
  const bool sameBytes = depth == 8 && outBytes == channels;
  if (sameBytes && channels == 3) pairs = PaethPairSse2<3>;
  if (sameBytes && channels == 4) pairs = PaethPairSse2<4>;
#endif
  const RowShape shape{image->width, {key[0], key[1], key[2]}};
  auto* out = static_cast<uint8_t*>(image->pixels);
  const uint8_t narrowKey = trns.data ? trns.data[1] : 0;
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = raw + y * stride;
    if (depth < 8) {
      UnpackNarrowRow(row, y > 0 ? row - stride + 1 : nullptr, rowBytes, image, static_cast<int>(y), depth,
                      colorType == 0, keyed, narrowKey);
      continue;
    }
    const int filter = row[0];
    // The first row has no row above: it was unfiltered in place and names no filter now, so its
    // kernel reads nothing from `above` but its own, not yet written, output row.
    const uint8_t* above = y > 0 ? out + (y - 1) * pitch : out;
    if (pairs && filter == 4 && y + 1 < height && row[stride] == 4) {
      // Input and output are blocks of their own, so neither row's output lands on its input.
      pairs(row + 1, row + stride + 1, out + y * pitch, out + (y + 1) * pitch, above, image->width);
      ++y;
      continue;
    }
    kernels[filter](row + 1, out + y * pitch, above, shape);
  }
  TrackedFree(raw);
  return 0;
}

}  // namespace VaDed
