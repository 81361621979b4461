#include "VdArchiveDecoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace VaDed {

namespace {

uint32_t LoadArchive32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Copies a match whose source may overlap its target. The source stays put while the copied
// region doubles, which gives the same bytes as copying one at a time.
void CopyOverlapping(uint8_t* target, size_t back, size_t length) {
  const uint8_t* source = target - back;
  if (back >= length) {
    std::memcpy(target, source, length);
    return;
  }
  uint8_t* write = target;
  size_t remaining = length;
  while (remaining) {
    size_t n = std::min<size_t>(static_cast<size_t>(write - source), remaining);
    std::memcpy(write, source, n);
    write += n;
    remaining -= n;
  }
}

inline void Copy16(uint8_t* target, const uint8_t* source) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
}

// The same for a match with room behind it: whole 16-byte or 8-byte pieces may write up to 15
// bytes past the match (written again later), and each piece reads only bytes already final.
inline void CopyMatch(uint8_t* target, size_t back, size_t length, size_t room) {
  const uint8_t* source = target - back;
  if (room < length + 16) {
    CopyOverlapping(target, back, length);
    return;
  }
  if (back >= 16) {
    Copy16(target, source);
    for (size_t done = 16; done < length; done += 16) Copy16(target + done, source + done);
    return;
  }
  if (back < 8) {
    // A short period: the first eight bytes one at a time, then the pattern repeats at the
    // smallest multiple of the period that is at least eight.
    for (int i = 0; i < 8; ++i) target[i] = source[i];
    static constexpr uint8_t kPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    source = target + 8 - kPeriod[back];
    target += 8;
    if (length <= 8) return;
    length -= 8;
  }
  for (size_t done = 0; done < length; done += 8) std::memcpy(target + done, source + done, 8);
}

// The first byte equal to key in [p, end), or null.
inline const uint8_t* FindByte(const uint8_t* p, const uint8_t* end, uint8_t key) {
  const __m128i k = _mm_set1_epi8(static_cast<char>(key));
  for (; end - p >= 16; p += 16) {
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k));
    if (m) return p + __builtin_ctz(static_cast<unsigned>(m));
  }
  for (; p < end; ++p)
    if (*p == key) return p;
  return nullptr;
}

constexpr int HuffmanNodeCount = 511;
constexpr int HuffmanRoot = 510;
constexpr int LookupBits = 11;

struct HuffmanTree {
  uint16_t child[2][HuffmanNodeCount];
};

// Merges the two lightest parentless nodes 255 times; ties go to the lower node index. Leaves
// sorted by (weight, index) and inner nodes in the order they are made both come out in
// ascending weight, so taking the lighter front of the two queues (the leaf on a tie, its index
// being lower) merges exactly the nodes a scan in index order would.
void BuildHuffmanTree(const uint16_t frequency[256], HuffmanTree& tree) {
  uint64_t weight[HuffmanNodeCount];
  uint16_t leaves[256];
  for (int i = 0; i < 256; ++i) {
    weight[i] = frequency[i];
    leaves[i] = static_cast<uint16_t>(i);
  }
  std::stable_sort(leaves, leaves + 256, [&](uint16_t a, uint16_t b) { return weight[a] < weight[b]; });
  int leafNext = 0;
  int innerNext = 256;
  int made = 256;
  auto take = [&]() -> uint16_t {
    bool leafLeft = leafNext < 256;
    bool innerLeft = innerNext < made;
    if (leafLeft && (!innerLeft || weight[leaves[leafNext]] <= weight[innerNext])) return leaves[leafNext++];
    return static_cast<uint16_t>(innerNext++);
  };
  for (; made < HuffmanNodeCount; ++made) {
    uint16_t a = take();
    uint16_t b = take();
    weight[made] = weight[a] + weight[b];
    tree.child[0][made] = a;
    tree.child[1][made] = b;
  }
}

struct LookupEntry {
  uint16_t node;  // a leaf (below 256) or the node reached after LookupBits bits
  uint8_t bits;   // bits the entry consumes
};

// Every LookupBits-bit pattern's entry, filled from the tree's top levels: a code shorter than
// the table owns every pattern that starts with it.
void BuildLookup(const HuffmanTree& tree, LookupEntry* lookup) {
  struct Step {
    uint16_t node;
    uint16_t code;
    uint8_t bits;
  };
  Step stack[LookupBits + 1];
  int depth = 0;
  stack[depth++] = {HuffmanRoot, 0, 0};
  while (depth) {
    const Step s = stack[--depth];
    if (s.node < 256 || s.bits == LookupBits) {
      for (unsigned high = 0; high < (1u << (LookupBits - s.bits)); ++high)
        lookup[s.code | high << s.bits] = {s.node, s.bits};
      continue;
    }
    stack[depth++] = {tree.child[1][s.node], static_cast<uint16_t>(s.code | 1u << s.bits), static_cast<uint8_t>(s.bits + 1)};
    stack[depth++] = {tree.child[0][s.node], s.code, static_cast<uint8_t>(s.bits + 1)};
  }
}

// Two symbols a lookup where both codes fit in the table's bits: the bytes, how many (0 when
// the first code is longer than the table), and the bits they take.
struct PairEntry {
  uint8_t symbol[2];
  uint8_t symbols;
  uint8_t bits;
};

void BuildPairs(const LookupEntry* lookup, PairEntry* pairs) {
  for (unsigned pattern = 0; pattern < (1u << LookupBits); ++pattern) {
    const LookupEntry first = lookup[pattern];
    PairEntry& e = pairs[pattern];
    e = {{0, 0}, 0, 0};
    if (first.node >= 256) continue;
    e.symbol[0] = static_cast<uint8_t>(first.node);
    e.symbols = 1;
    e.bits = first.bits;
    // The rest of the pattern holds LookupBits - first.bits known bits; an entry that takes no
    // more than those is the same whatever the unknown ones are.
    const LookupEntry second = lookup[pattern >> first.bits];
    if (second.node < 256 && first.bits + second.bits <= LookupBits) {
      e.symbol[1] = static_cast<uint8_t>(second.node);
      e.symbols = 2;
      e.bits = static_cast<uint8_t>(first.bits + second.bits);
    }
  }
}

}  // namespace

namespace {

// One pass over an LZ block's codes. Without kWrite nothing is written and only the positions
// are followed, so that the size the codes really produce can be known without a buffer.
template <bool kWrite>
int64_t RunLzCodes(const uint8_t* in, uint32_t size, uint8_t* out, uint64_t decoded) {
  const uint8_t key = in[8];
  const uint8_t* p = in + 9;
  const uint8_t* const end = in + size;
  uint64_t o = 0;
  [[maybe_unused]] const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
  while (p < end) {
    if constexpr (kWrite) {
      // Literals sixteen at a time while both sides have room: the block is copied as it is
      // scanned, and the bytes past the key are written again later.
      while (end - p >= 16 && decoded - o >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, keys));
        if (m) {
          const unsigned n = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(m)));
          p += n;
          o += n;
          goto code;
        }
        p += 16;
        o += 16;
      }
    }
    {
      const uint8_t* mark = FindByte(p, end, key);
      const size_t run = static_cast<size_t>((mark ? mark : end) - p);
      if (run > decoded - o) return -1;
      if constexpr (kWrite) std::memcpy(out + o, p, run);
      o += run;
      p += run;
      if (!mark) break;
    }
  code:
    if (++p >= end) return -1;
    const uint8_t code = *p++;
    if (code == key) {
      if (o >= decoded) return -1;
      if constexpr (kWrite) out[o] = key;
      ++o;
      continue;
    }
    const unsigned c = code > key ? code - 1u : code;
    size_t length = c >> 3;
    if (c & 4) {
      if (p >= end) return -1;
      length |= static_cast<size_t>(*p++) << 5;
    }
    length += 4;
    const unsigned distanceBytes = (c & 3) + 1;
    if (distanceBytes == 4 || static_cast<size_t>(end - p) < distanceBytes) return -1;
    size_t distance = p[0];
    if (distanceBytes >= 2) distance |= static_cast<size_t>(p[1]) << 8;
    if (distanceBytes == 3) distance |= static_cast<size_t>(p[2]) << 16;
    p += distanceBytes;
    const size_t back = distance + 1;
    if (back > o || length > decoded - o) return -1;
    if constexpr (kWrite) CopyMatch(out + o, back, length, static_cast<size_t>(decoded - o));
    o += length;
  }
  return o == decoded ? static_cast<int64_t>(decoded) : -1;
}

}  // namespace

int64_t DecodeLzBlock(const void* block, void* out, uint64_t blockBytes, uint64_t outBytes) {
  const auto* in = static_cast<const uint8_t*>(block);
  if (!in || blockBytes < 9) return -1;
  const uint32_t decoded = LoadArchive32(in);
  const uint32_t size = LoadArchive32(in + 4);
  if (size < 9 || size > blockBytes) return -1;
  if (!out) return decoded;
  if (decoded > outBytes) return -1;
  return RunLzCodes<true>(in, size, static_cast<uint8_t*>(out), decoded);
}

int64_t MeasureLzBlock(const void* block, uint64_t blockBytes) {
  const auto* in = static_cast<const uint8_t*>(block);
  if (!in || blockBytes < 9) return -1;
  const uint32_t decoded = LoadArchive32(in);
  const uint32_t size = LoadArchive32(in + 4);
  if (size < 9 || size > blockBytes) return -1;
  return RunLzCodes<false>(in, size, nullptr, decoded);
}

uint64_t ReadHuffmanBits(HuffmanBitReader* reader, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t byte = reader->bitPos >> 3;
    unsigned bit = 0;
    if (byte < reader->bytes)
      bit = (reader->data[byte] >> (7 - (reader->bitPos & 7))) & 1u;
    else
      reader->overrun = true;
    value = value << 1 | bit;
    ++reader->bitPos;
  }
  return value;
}

int64_t DecodeHuffmanBlock(const void* block, void* out, uint64_t blockBytes, uint64_t outBytes) {
  if (!block) return -1;
  HuffmanBitReader head{static_cast<const uint8_t*>(block), blockBytes, 0, false};
  const uint64_t decoded = ReadHuffmanBits(&head, static_cast<int>(ReadHuffmanBits(&head, 6)) + 1);
  if (head.overrun || decoded > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (!out) return static_cast<int64_t>(decoded);
  if (decoded > outBytes) return -1;
  ReadHuffmanBits(&head, static_cast<int>(ReadHuffmanBits(&head, 6)) + 1);  // coded size, not needed

  uint16_t frequency[256];
  for (int i = 0; i < 256; ++i) {
    const int n = static_cast<int>(ReadHuffmanBits(&head, 3));
    const bool minus = ReadHuffmanBits(&head, 1) != 0;
    const auto v = static_cast<uint16_t>(ReadHuffmanBits(&head, 2 * n + 2));
    if (i == 0)
      frequency[0] = v;
    else
      frequency[i] = static_cast<uint16_t>(minus ? frequency[i - 1] - v : frequency[i - 1] + v);
  }
  if (head.overrun) return -1;

  HuffmanTree tree;
  BuildHuffmanTree(frequency, tree);
  LookupEntry lookup[1 << LookupBits];
  BuildLookup(tree, lookup);
  PairEntry pairs[1 << LookupBits];
  BuildPairs(lookup, pairs);

  // The coded data start at the next byte; their bits are taken lowest first.
  const uint8_t* data = head.data;
  const uint64_t dataBytes = blockBytes;
  uint64_t bytePos = (head.bitPos + 7) >> 3;
  uint64_t acc = 0;
  unsigned count = 0;
  auto refill = [&]() {
    if (dataBytes - bytePos >= 8 && bytePos < dataBytes) {
      uint64_t word;
      std::memcpy(&word, data + bytePos, 8);
      acc |= word << count;
      bytePos += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 56 && bytePos < dataBytes) {
        acc |= static_cast<uint64_t>(data[bytePos++]) << count;
        count += 8;
      }
    }
  };

  auto* o = static_cast<uint8_t*>(out);
  uint8_t* const oend = o + decoded;
  // Far from both ends: a refill gives at least 56 bits, enough for four table lookups, each
  // writing two bytes though it may keep only one.
  while (oend - o >= 8 && dataBytes - bytePos >= 8 && bytePos < dataBytes) {
    refill();
    int lookups = 0;
    for (; lookups < 4; ++lookups) {
      const PairEntry e = pairs[acc & ((1u << LookupBits) - 1)];
      if (e.symbols == 0) break;
      std::memcpy(o, e.symbol, 2);
      o += e.symbols;
      acc >>= e.bits;
      count -= e.bits;
    }
    if (lookups < 4) {
      // A code longer than the table: the table takes its first bits, the tree the rest.
      const LookupEntry entry = lookup[acc & ((1u << LookupBits) - 1)];
      acc >>= entry.bits;
      count -= entry.bits;
      unsigned node = entry.node;
      while (node >= 256) {
        if (count == 0) {
          refill();
          if (count == 0) return -1;
        }
        node = tree.child[acc & 1][node];
        acc >>= 1;
        --count;
      }
      *o++ = static_cast<uint8_t>(node);
    }
  }
  while (o < oend) {
    if (count < LookupBits) refill();
    unsigned node = HuffmanRoot;
    if (count >= LookupBits) {
      const LookupEntry entry = lookup[acc & ((1u << LookupBits) - 1)];
      acc >>= entry.bits;
      count -= entry.bits;
      node = entry.node;
    }
    while (node >= 256) {
      if (count == 0) {
        refill();
        if (count == 0) return -1;  // the data end inside a code
      }
      node = tree.child[acc & 1][node];
      acc >>= 1;
      --count;
    }
    *o++ = static_cast<uint8_t>(node);
  }
  return static_cast<int64_t>(decoded);
}

int64_t DecodeBase64WithSize(const char* text, void* out, uint64_t textBytes, uint64_t outBytes) {
  auto value = [](char c) -> uint32_t {
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
  };
  constexpr uint64_t PrefixCharacters = 6;
  if (text == nullptr || textBytes < PrefixCharacters) return -1;
  uint32_t x[6];
  for (int i = 0; i < 6; ++i) x[i] = value(text[i]);
  const uint32_t size = ((x[0] << 2 | x[1] >> 4) & 0xFF) | ((x[1] << 4 | x[2] >> 2) & 0xFF) << 8 |
                        ((x[2] << 6 | x[3]) & 0xFF) << 16 | ((x[4] << 2 | x[5] >> 4) & 0xFF) << 24;
  if (!out) return size;
  const uint64_t characters = PrefixCharacters + uint64_t{size / 3} * 4 + (size % 3 == 0 ? 0 : size % 3 + 1);
  if (characters > textBytes || size > outBytes) return -1;
  const char* s = text + 6;
  auto* o = static_cast<uint8_t*>(out);
  for (uint32_t group = 0; group < size / 3; ++group, s += 4) {
    const uint32_t v = value(s[0]) << 18 | value(s[1]) << 12 | value(s[2]) << 6 | value(s[3]);
    *o++ = static_cast<uint8_t>(v >> 16);
    *o++ = static_cast<uint8_t>(v >> 8);
    *o++ = static_cast<uint8_t>(v);
  }
  if (size % 3 == 1) {
    *o = static_cast<uint8_t>(value(s[0]) << 2 | value(s[1]) >> 4);
  } else if (size % 3 == 2) {
    const uint32_t v = value(s[0]) << 12 | value(s[1]) << 6 | value(s[2]);
    *o++ = static_cast<uint8_t>(v >> 10);
    *o = static_cast<uint8_t>(v >> 2);
  }
  return size;
}

}  // namespace VaDed
