// The decoder keeps up to 63 bits of input in one register and refills it with a single unaligned
// load while eight input bytes remain, so one refill covers a length code with its extra bits and
// the distance code that follows. Codes are looked up in tables of 2^10 (literals and lengths) and
// 2^8 (distances) entries, longer codes through a second-level table. It accepts what zlib's own
// inflate accepts: the same header checks, the same rules on incomplete or over-full code sets, and
// the Adler-32 at the end, so a stream that one rejects the other rejects too.
#include "VdInflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace VaDed {
namespace InflateCode {

// An entry: bits 0-7 the bits its code takes, bits 8-11 the extra bits that follow (or the index
// bits of a second-level table), bits 12-15 its kind, bits 16-31 its value (the literal, the base
// length or distance, or where the second-level table starts).
constexpr uint32_t kLiteral = 0x8000, kLink = 0x4000, kEnd = 0x2000, kBad = 0x1000;
constexpr int kLitRoot = 10, kDistRoot = 8, kCodeLengthRoot = 7;
// Far more than any complete code of 15 bits at most can use (1,332 and 402).
constexpr int kLitEntries = 2048, kDistEntries = 1024;

uint32_t Entry(uint32_t value, uint32_t extra, uint32_t kind) { return value << 16 | extra << 8 | kind; }

struct SymbolInfo {
  uint32_t lit[288];
  uint32_t dist[32];
  uint32_t codeLength[19];
};

const SymbolInfo& Symbols() {
  static const SymbolInfo info = [] {
    static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                           33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    SymbolInfo s{};
    for (uint32_t i = 0; i < 256; ++i) s.lit[i] = Entry(i, 0, kLiteral);
    s.lit[256] = Entry(0, 0, kEnd);
    for (int i = 0; i < 29; ++i) s.lit[257 + i] = Entry(kLengthBase[i], kLengthExtra[i], 0);
    s.lit[286] = s.lit[287] = Entry(0, 0, kBad);
    for (int i = 0; i < 30; ++i) s.dist[i] = Entry(kDistBase[i], i < 4 ? 0 : i / 2 - 1, 0);
    s.dist[30] = s.dist[31] = Entry(0, 0, kBad);
    for (uint32_t i = 0; i < 19; ++i) s.codeLength[i] = Entry(i, 0, 0);
    return s;
  }();
  return info;
}

uint32_t Reverse(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// Fills a table for the code of the given lengths (0: unused symbol). zlib's rules: an over-full
// set is refused; an incomplete one only when it is the code-length code or has more than one
// code of a single bit. Entries no code reaches are bad.
bool Build(uint32_t* table, int capacity, int root, const uint8_t* lengths, int count, const uint32_t* info,
           bool mustBeComplete) {
  int perLength[16] = {};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
  perLength[0] = 0;
  int longest = 15;
  while (longest > 0 && perLength[longest] == 0) --longest;
  for (int i = 0; i < (1 << root); ++i) table[i] = Entry(0, 0, kBad);
  if (longest == 0) return !mustBeComplete;
  int left = 1;
  for (int length = 1; length <= 15; ++length) {
    left = (left << 1) - perLength[length];
    if (left < 0) return false;
  }
  if (left > 0 && (mustBeComplete || longest != 1)) return false;

  uint32_t nextCode[16] = {};
  for (int length = 2; length <= 15; ++length) nextCode[length] = (nextCode[length - 1] + perLength[length - 1]) << 1;
  int offsets[16] = {};
  for (int length = 1; length < 15; ++length) offsets[length + 1] = offsets[length] + perLength[length];
  uint16_t sorted[320];
  for (int i = 0; i < count; ++i)
    if (lengths[i]) sorted[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
  const int used = offsets[15];

  int remaining[16];
  std::memcpy(remaining, perLength, sizeof(remaining));
  int end = 1 << root, linkStart = 0, linkBits = 0;
  uint32_t linkPrefix = ~0u;
  const uint32_t rootMask = (1u << root) - 1;
  for (int n = 0; n < used; ++n) {
    const int symbol = sorted[n], length = lengths[symbol];
    const uint32_t code = Reverse(nextCode[length]++, length);
    if (length <= root) {
      const uint32_t e = info[symbol] | static_cast<uint32_t>(length);
      for (uint32_t i = code; i <= rootMask; i += 1u << length) table[i] = e;
    } else {
      const uint32_t prefix = code & rootMask;
      if (prefix != linkPrefix) {
        // The second-level table grows while the codes still to place under this prefix need it.
        int bits = length - root, room = 1 << bits;
        while (bits + root < longest) {
          room -= remaining[bits + root];
          if (room <= 0) break;
          ++bits;
          room <<= 1;
        }
        if (end + (1 << bits) > capacity) return false;
        table[prefix] = Entry(static_cast<uint32_t>(end), static_cast<uint32_t>(bits), kLink) | static_cast<uint32_t>(root);
        for (int i = 0; i < (1 << bits); ++i) table[end + i] = Entry(0, 0, kBad);
        linkStart = end;
        linkBits = bits;
        linkPrefix = prefix;
        end += 1 << bits;
      }
      const uint32_t e = info[symbol] | static_cast<uint32_t>(length - root);
      for (uint32_t i = code >> root; i < (1u << linkBits); i += 1u << (length - root)) table[linkStart + i] = e;
    }
    --remaining[length];
  }
  return true;
}

struct Tables {
  uint32_t lit[kLitEntries];
  uint32_t dist[kDistEntries];
};

const Tables& FixedTables() {
  static const Tables fixed = [] {
    Tables t;
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    Build(t.lit, kLitEntries, kLitRoot, lengths, 288, Symbols().lit, false);
    std::memset(lengths, 5, 32);
    Build(t.dist, kDistEntries, kDistRoot, lengths, 32, Symbols().dist, false);
    return t;
  }();
  return fixed;
}

struct BitReader {
  const uint8_t* start;
  const uint8_t* in;
  const uint8_t* end;
  uint64_t buffer = 0;
  unsigned left = 0;    // bits of buffer that are counted; the bits above repeat the input ahead
  size_t beyond = 0;    // zero bytes supplied past the end of the input

  // At least 56 bits. False once the stream has run well past its input.
  bool Refill() {
    if (end - in >= 8) {
      uint64_t word;
      std::memcpy(&word, in, 8);
      buffer |= word << left;
      in += (63 - left) >> 3;
      left |= 56;
      return true;
    }
    while (left < 56) {
      uint64_t byte = 0;
      if (in < end)
        byte = *in++;
      else
        ++beyond;
      buffer |= byte << left;
      left += 8;
    }
    return beyond <= 16;
  }
  uint32_t Peek(unsigned bits) const { return static_cast<uint32_t>(buffer & ((uint64_t{1} << bits) - 1)); }
  void Drop(unsigned bits) {
    buffer >>= bits;
    left -= bits;
  }
  uint32_t Take(unsigned bits) {
    const uint32_t v = Peek(bits);
    Drop(bits);
    return v;
  }
  // Bytes of input taken once the bits are aligned to a byte.
  size_t Position() const { return static_cast<size_t>(in - start) + beyond - left / 8; }
  void MoveTo(size_t position) {
    in = start + position;
    buffer = 0;
    left = 0;
    beyond = 0;
  }
};

inline uint32_t Lookup(const uint32_t* table, int root, BitReader& bits) {
  uint32_t e = table[bits.Peek(root)];
  if (e & kLink) {
    bits.Drop(root);
    e = table[(e >> 16) + bits.Peek(e >> 8 & 15)];
  }
  return e;
}

// Copies length bytes from distance back. Where the block has room, whole 8-byte words are moved
// and the last may run past the copy; a distance under 8 first lays down enough of its pattern to
// be copied from a multiple of itself that is at least 8 back.
inline void CopyMatch(uint8_t* o, size_t distance, size_t length, const uint8_t* outEnd) {
  const uint8_t* from = o - distance;
  if (distance == 1) {
    std::memset(o, *from, length);
    return;
  }
  if (static_cast<size_t>(outEnd - o) < length + 8) {
    for (size_t i = 0; i < length; ++i) o[i] = from[i];
    return;
  }
  uint8_t* const stop = o + length;
  if (distance < 8) {
    const size_t step = distance * ((8 + distance - 1) / distance);
    const size_t lead = step - distance < length ? step - distance : length;
    for (size_t i = 0; i < lead; ++i) o[i] = from[i];
    o += lead;
    from = o - step;
  }
  while (o < stop) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(o, &word, 8);
    o += 8;
    from += 8;
  }
}

// One block of Huffman codes; false when it is damaged or overruns the output.
bool DecodeBlock(BitReader& bits, const uint32_t* lit, const uint32_t* dist, const uint8_t* out, uint8_t*& o,
                 uint8_t* outEnd) {
  for (;;) {
    if (!bits.Refill()) return false;
    uint32_t e = Lookup(lit, kLitRoot, bits);
    bits.Drop(e & 0xFF);
    if (e & kLiteral) {
      if (o == outEnd) return false;
      *o++ = static_cast<uint8_t>(e >> 16);
      // A literal takes at most 15 bits: a second code and its extra bits fit what is left.
      e = Lookup(lit, kLitRoot, bits);
      bits.Drop(e & 0xFF);
      if (e & kLiteral) {
        if (o == outEnd) return false;
        *o++ = static_cast<uint8_t>(e >> 16);
        continue;
      }
    }
    if (e & kEnd) return true;
    if (e & kBad) return false;
    const size_t length = (e >> 16) + bits.Take(e >> 8 & 15);
    if (!bits.Refill()) return false;
    const uint32_t d = Lookup(dist, kDistRoot, bits);
    if (d & kBad) return false;
    bits.Drop(d & 0xFF);
    const size_t distance = (d >> 16) + bits.Take(d >> 8 & 15);
    if (distance > static_cast<size_t>(o - out) || length > static_cast<size_t>(outEnd - o)) return false;
    CopyMatch(o, distance, length, outEnd);
    o += length;
  }
}

// The code lengths of a dynamic block, then its tables.
bool ReadDynamicTables(BitReader& bits, Tables& t) {
  if (!bits.Refill()) return false;
  const int litCount = static_cast<int>(bits.Take(5)) + 257;
  const int distCount = static_cast<int>(bits.Take(5)) + 1;
  const int codeLengthCount = static_cast<int>(bits.Take(4)) + 4;
  if (litCount > 286 || distCount > 30) return false;
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t codeLengths[19] = {};
  for (int i = 0; i < codeLengthCount; ++i) {
    if (!bits.Refill()) return false;
    codeLengths[kOrder[i]] = static_cast<uint8_t>(bits.Take(3));
  }
  uint32_t codeLengthTable[1 << kCodeLengthRoot];
  if (!Build(codeLengthTable, 1 << kCodeLengthRoot, kCodeLengthRoot, codeLengths, 19, Symbols().codeLength, true))
    return false;
  uint8_t lengths[320];
  const int total = litCount + distCount;
  for (int n = 0; n < total;) {
    if (!bits.Refill()) return false;
    const uint32_t e = codeLengthTable[bits.Peek(kCodeLengthRoot)];
    if (e & kBad) return false;
    bits.Drop(e & 0xFF);
    const uint32_t symbol = e >> 16;
    if (symbol < 16) {
      lengths[n++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (n == 0) return false;
      value = lengths[n - 1];
      repeat = 3 + static_cast<int>(bits.Take(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(bits.Take(3));
    } else {
      repeat = 11 + static_cast<int>(bits.Take(7));
    }
    if (repeat > total - n) return false;
    std::memset(lengths + n, value, static_cast<size_t>(repeat));
    n += repeat;
  }
  if (lengths[256] == 0) return false;
  return Build(t.lit, kLitEntries, kLitRoot, lengths, litCount, Symbols().lit, false) &&
         Build(t.dist, kDistEntries, kDistRoot, lengths + litCount, distCount, Symbols().dist, false);
}

// Adler-32 sixteen bytes at a time: the byte sums and the position-weighted sums run in vector
// lanes over stretches short enough that no lane overflows, then fold into the two sums.
uint32_t Adler32(const uint8_t* p, size_t n) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kStretch = 5552;  // the most bytes before the sums must be reduced (a multiple of 16)
  uint64_t a = 1, b = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  auto total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(v)));
  };
  while (n >= 16) {
    const size_t blocks = (n < kStretch ? n : kStretch) / 16;
    n -= blocks * 16;
    __m128i sums = zero, before = zero, weighted = zero;
    b += a * 16 * blocks;
    for (size_t i = 0; i < blocks; ++i, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow),
                                                       _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh)));
    }
    a += total(sums);
    b += 16 * total(before) + total(weighted);
    a %= kBase;
    b %= kBase;
  }
#endif
  while (n > 0) {
    const size_t part = n < kStretch ? n : kStretch;
    for (size_t i = 0; i < part; ++i) {
      a += p[i];
      b += a;
    }
    p += part;
    n -= part;
    a %= kBase;
    b %= kBase;
  }
  return static_cast<uint32_t>(b << 16 | a);
}

}  // namespace InflateCode

bool InflateZlibExact(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  using namespace InflateCode;
  if (inSize < 2) return false;
  const unsigned cmf = in[0], flg = in[1];
  if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0) return false;
  BitReader bits{in, in + 2, in + inSize};
  uint8_t* o = out;
  uint8_t* const outEnd = out + outSize;
  Tables dynamic;
  bool last = false;
  while (!last) {
    if (!bits.Refill()) return false;
    last = bits.Take(1) != 0;
    const uint32_t type = bits.Take(2);
    if (type == 0) {
      bits.Drop(bits.left & 7);
      const size_t at = bits.Position();
      if (at > inSize || inSize - at < 4) return false;
      const size_t length = in[at] | in[at + 1] << 8;
      if (length != ((in[at + 2] | in[at + 3] << 8) ^ 0xFFFFu)) return false;
      if (length > inSize - at - 4 || length > static_cast<size_t>(outEnd - o)) return false;
      std::memcpy(o, in + at + 4, length);
      o += length;
      bits.MoveTo(at + 4 + length);
      continue;
    }
    if (type == 3) return false;
    const Tables* t = &FixedTables();
    if (type == 2) {
      if (!ReadDynamicTables(bits, dynamic)) return false;
      t = &dynamic;
    }
    if (!DecodeBlock(bits, t->lit, t->dist, out, o, outEnd)) return false;
  }
  if (o != outEnd) return false;
  bits.Drop(bits.left & 7);
  const size_t at = bits.Position();
  if (at > inSize || inSize - at < 4) return false;
  const uint32_t check = static_cast<uint32_t>(in[at]) << 24 | in[at + 1] << 16 | in[at + 2] << 8 | in[at + 3];
  return Adler32(out, outSize) == check;
}

}  // namespace VaDed
