// The LZ, Huffman and base64 decoders: hand-made blocks for the exact code rules, round trips
// through the archive writer's encoders, and malformed blocks that must be refused without
// touching memory outside the given buffers.
#include "VdArchiveDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../tools/archive-tool/ArchiveWriter.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using Bytes = std::vector<uint8_t>;

Bytes LzBlock(uint32_t decodedSize, uint8_t key, const Bytes& body) {
  Bytes block;
  archive_writer::PutLe(block, decodedSize, 4);
  archive_writer::PutLe(block, 9 + body.size(), 4);
  block.push_back(key);
  block.insert(block.end(), body.begin(), body.end());
  return block;
}

// Decodes into a buffer with guard bytes on both sides, so a write outside the output shows.
struct GuardedDecode {
  Bytes out;
  int64_t result;
  bool guardsIntact;
};

template <typename Decoder>
GuardedDecode DecodeGuarded(Decoder decode, const Bytes& block, size_t capacity) {
  constexpr size_t Guard = 64;
  Bytes buffer(capacity + 2 * Guard, 0xA5);
  GuardedDecode r;
  r.result = decode(block.data(), buffer.data() + Guard, block.size(), capacity);
  r.out.assign(buffer.begin() + Guard, buffer.begin() + Guard + static_cast<long>(capacity));
  r.guardsIntact = true;
  for (size_t i = 0; i < Guard; ++i)
    if (buffer[i] != 0xA5 || buffer[buffer.size() - 1 - i] != 0xA5) r.guardsIntact = false;
  return r;
}

int64_t Lz(const uint8_t* b, uint8_t* o, uint64_t bb, uint64_t ob) { return DecodeLzBlock(b, o, bb, ob); }
int64_t Huff(const uint8_t* b, uint8_t* o, uint64_t bb, uint64_t ob) { return DecodeHuffmanBlock(b, o, bb, ob); }

TEST(LzDecoder, CodeRules) {
  struct Case {
    const char* what;
    Bytes body;
    Bytes expected;
  };
  const Case cases[] = {
      {"doubled key byte is a literal key byte", {0x41, 0x10, 0x10, 0x42}, {0x41, 0x10, 0x42}},
      {"code below the key: length 4 at distance 2", {0x61, 0x62, 0x10, 0x00, 0x01}, {0x61, 0x62, 0x61, 0x62, 0x61, 0x62}},
      {"code above the key skips the key value", {0x61, 0x10, 0x19, 0x00}, Bytes(8, 0x61)},
      // c = 0x04 | 1: extended length byte 0x02 -> length (0 | 2 << 5) + 4 = 68, two distance bytes.
      {"extended length and two distance bytes", {0x61, 0x10, 0x05, 0x02, 0x00, 0x00}, Bytes(69, 0x61)},
  };
  for (const Case& c : cases) {
    const Bytes block = LzBlock(static_cast<uint32_t>(c.expected.size()), 0x10, c.body);
    EXPECT_EQ(DecodeLzBlock(block.data(), nullptr), static_cast<int64_t>(c.expected.size())) << c.what;
    GuardedDecode d = DecodeGuarded(Lz, block, c.expected.size());
    EXPECT_EQ(d.result, static_cast<int64_t>(c.expected.size())) << c.what;
    EXPECT_EQ(d.out, c.expected) << c.what;
  }
}

TEST(LzDecoder, MalformedBlocksAreRefused) {
  struct Case {
    const char* what;
    Bytes block;
    size_t capacity;
  };
  const Case cases[] = {
      {"match before enough output exists", LzBlock(6, 0x10, {0x61, 0x10, 0x00, 0x05}), 6},
      {"body ends after the key byte", LzBlock(2, 0x10, {0x61, 0x10}), 2},
      {"body ends inside the distance", LzBlock(6, 0x10, {0x61, 0x62, 0x10, 0x01, 0x01}), 6},
      {"body ends before the length byte", LzBlock(6, 0x10, {0x61, 0x10, 0x04}), 6},
      {"distance size 3 is not a code", LzBlock(6, 0x10, {0x61, 0x62, 0x10, 0x03, 0, 0, 0, 0}), 6},
      {"match runs past the decoded size", LzBlock(5, 0x10, {0x61, 0x62, 0x10, 0x00, 0x01}), 5},
      {"literals run past the decoded size", LzBlock(2, 0x10, {1, 2, 3}), 2},
      {"decoded size not reached", LzBlock(10, 0x10, {1, 2, 3}), 10},
      {"decoded size above the output", LzBlock(100, 0x10, Bytes(100, 1)), 50},
      {"block shorter than its head", Bytes{1, 0, 0, 0, 9, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    GuardedDecode d = DecodeGuarded(Lz, c.block, c.capacity);
    EXPECT_EQ(d.result, -1) << c.what;
    EXPECT_TRUE(d.guardsIntact) << c.what;
  }
  // A block size field larger than the bytes given.
  Bytes block = LzBlock(3, 0x10, {1, 2, 3});
  EXPECT_EQ(DecodeLzBlock(block.data(), nullptr, block.size() - 1), -1);
}

// A match of every short period and of lengths around the decoder's copy widths, both with
// output left after it and as the last bytes of the output, against a byte-at-a-time copy.
TEST(LzDecoder, MatchesOfEveryPeriodAndLengthCopyByteForByte) {
  constexpr uint8_t Key = 0x10;
  std::mt19937 rng(5);
  Bytes prefix(40);
  for (auto& b : prefix) b = static_cast<uint8_t>(0x20 + rng() % 200);
  for (size_t period = 1; period <= 40; ++period) {
    for (size_t length : {4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 36, 100, 300}) {
      for (size_t after : {0, 5, 12, 20, 40}) {
        const size_t l4 = length - 4, distance = period - 1;
        const unsigned c = static_cast<unsigned>((l4 & 31) << 3 | (l4 > 31 ? 4 : 0));
        Bytes body = prefix;
        body.push_back(Key);
        body.push_back(static_cast<uint8_t>(c >= Key ? c + 1 : c));
        if (l4 > 31) body.push_back(static_cast<uint8_t>(l4 >> 5));
        body.push_back(static_cast<uint8_t>(distance));
        Bytes expected = prefix;
        for (size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - period]);
        for (size_t i = 0; i < after; ++i) {
          body.push_back(static_cast<uint8_t>(0x30 + i));
          expected.push_back(static_cast<uint8_t>(0x30 + i));
        }
        const Bytes block = LzBlock(static_cast<uint32_t>(expected.size()), Key, body);
        GuardedDecode d = DecodeGuarded(Lz, block, expected.size());
        EXPECT_EQ(d.result, static_cast<int64_t>(expected.size())) << period << " " << length << " " << after;
        EXPECT_TRUE(d.out == expected && d.guardsIntact) << "period " << period << " length " << length << " after " << after;
      }
    }
  }
}

// Literal runs of every length up to past two vector widths, ended by a key byte (an escaped
// literal or a match) or by the block's end, with room left or not.
TEST(LzDecoder, LiteralRunsEndAtTheKeyWhereverItFalls) {
  constexpr uint8_t Key = 0x7F;
  for (size_t run = 0; run <= 40; ++run) {
    for (int ending = 0; ending < 3; ++ending) {
      Bytes body, expected;
      for (size_t i = 0; i < run; ++i) {
        body.push_back(static_cast<uint8_t>(i + 1));
        expected.push_back(static_cast<uint8_t>(i + 1));
      }
      if (ending == 0) {
        body.insert(body.end(), {Key, Key});
        expected.push_back(Key);
      } else if (ending == 1 && run >= 1) {
        body.insert(body.end(), {Key, 0x00, 0x00});  // length 4 at distance 1
        expected.insert(expected.end(), 4, expected.back());
      }
      for (size_t tail : {size_t{0}, size_t{20}}) {
        Bytes b = body, e = expected;
        for (size_t i = 0; i < tail; ++i) {
          b.push_back(static_cast<uint8_t>(0x80 + i));
          e.push_back(static_cast<uint8_t>(0x80 + i));
        }
        const Bytes block = LzBlock(static_cast<uint32_t>(e.size()), Key, b);
        GuardedDecode d = DecodeGuarded(Lz, block, e.size());
        EXPECT_EQ(d.result, static_cast<int64_t>(e.size())) << run << " " << ending << " " << tail;
        EXPECT_TRUE(d.out == e && d.guardsIntact) << "run " << run << " ending " << ending << " tail " << tail;
      }
    }
  }
}

// An MSB-first bit writer for hand-made Huffman heads.
struct HeadBits {
  Bytes bytes;
  int used = 8;
  void Put(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((v >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
      ++used;
    }
  }
};

uint8_t Reverse8(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((v >> i) & 1) << (7 - i));
  return r;
}

// With all 256 frequencies equal every byte has an 8-bit code: the tree pairs 0-1, 2-3 ... so a
// byte's code is its value, most significant bit first from the root. The coded bits are taken
// lowest first, so each coded byte is the value with its bits reversed.
TEST(HuffmanDecoder, EqualFrequenciesGiveEightBitCodes) {
  HeadBits h;
  h.Put(8, 6);  // k1: 9 bits of size
  h.Put(256, 9);
  h.Put(8, 6);
  h.Put(256, 9);
  h.Put(0, 3), h.Put(0, 1), h.Put(1, 2);  // frequency[0] = 1
  for (int i = 1; i < 256; ++i) h.Put(0, 3), h.Put(0, 1), h.Put(0, 2);  // same as before
  Bytes block = h.bytes;
  Bytes expected(256);
  for (int i = 0; i < 256; ++i) {
    expected[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    block.push_back(Reverse8(static_cast<uint8_t>(255 - i)));
  }
  EXPECT_EQ(DecodeHuffmanBlock(block.data(), nullptr, block.size()), 256);
  GuardedDecode d = DecodeGuarded(Huff, block, 256);
  EXPECT_EQ(d.result, 256);
  EXPECT_EQ(d.out, expected);
  // One coded byte short: the last symbol cannot be finished.
  block.pop_back();
  d = DecodeGuarded(Huff, block, 256);
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(d.guardsIntact);
}

Bytes Sample(const std::string& kind, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  if (kind == "random") {
    for (auto& b : data) b = static_cast<uint8_t>(rng());
  } else if (kind == "text") {
    const std::string words[] = {"the ", "party ", "walks ", "into ", "a ", "dark ", "cave ", "\r\n", "Hero: ", "!! "};
    std::string s;
    while (s.size() < size) s += words[rng() % 10];
    std::memcpy(data.data(), s.data(), size);
  } else if (kind == "zeros") {
    // all zero
  } else if (kind == "skewed") {
    for (auto& b : data) b = static_cast<uint8_t>((rng() % 100) < 90 ? rng() % 4 : rng());
  } else if (kind == "every byte value") {
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7);
  } else if (kind == "far repeats") {
    // Blocks that reappear 70,000 bytes later need three distance bytes; long runs need the
    // extended length.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(rng());
    for (size_t i = 70000; i + 9000 < size; i += 80000) std::memcpy(data.data() + i, data.data() + i - 70000, 9000);
  }
  return data;
}

TEST(ArchiveCodecs, WriterBlocksDecodeToTheOriginal) {
  const char* kinds[] = {"random", "text", "zeros", "skewed", "every byte value", "far repeats"};
  for (const char* kind : kinds) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{17}, size_t{5000}, size_t{300000}}) {
      const Bytes data = Sample(kind, size, static_cast<uint32_t>(size));
      const Bytes lz = archive_writer::EncodeLz(data.data(), data.size());
      GuardedDecode d = DecodeGuarded(Lz, lz, data.size());
      EXPECT_EQ(d.result, static_cast<int64_t>(data.size())) << kind << " " << size;
      EXPECT_TRUE(d.out == data && d.guardsIntact) << "LZ " << kind << " " << size;

      const Bytes huffman = archive_writer::EncodeHuffman(data.data(), data.size());
      d = DecodeGuarded(Huff, huffman, data.size());
      EXPECT_EQ(d.result, static_cast<int64_t>(data.size())) << kind << " " << size;
      EXPECT_TRUE(d.out == data && d.guardsIntact) << "Huffman " << kind << " " << size;
    }
  }
  // Long runs and far repeats do compress: the long-match codes were used.
  const Bytes zeros = Sample("zeros", 300000, 0);
  EXPECT_LT(archive_writer::EncodeLz(zeros.data(), zeros.size()).size(), 300u);
}

TEST(HuffmanDecoder, TruncatedAndOversizedBlocksAreRefused) {
  const Bytes data = Sample("text", 4000, 3);
  const Bytes block = archive_writer::EncodeHuffman(data.data(), data.size());
  for (size_t keep : {size_t{0}, size_t{3}, size_t{40}, block.size() / 2, block.size() - 1}) {
    const Bytes cut(block.begin(), block.begin() + static_cast<long>(keep));
    GuardedDecode d = DecodeGuarded(Huff, cut, data.size());
    EXPECT_EQ(d.result, -1) << "kept " << keep;
    EXPECT_TRUE(d.guardsIntact) << "kept " << keep;
  }
  GuardedDecode d = DecodeGuarded(Huff, block, data.size() - 1);
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(d.guardsIntact);
}

TEST(Base64Decoder, SizePrefixAndRemainder) {
  // "BAAAAA" carries the size 4: one group of four characters, then one byte from two.
  const char text[] = "BAAAAAQUJDRA####";
  EXPECT_EQ(DecodeBase64WithSize(text, nullptr), 4);
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(DecodeBase64WithSize(text, out), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ABCD");
  EXPECT_EQ(out[4], 0xEE);
  // Size 5: two bytes from the last three characters.
  uint8_t two[5];
  EXPECT_EQ(DecodeBase64WithSize("BQAAAAQUJDREU", two), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 5), "ABCDE");
}

// With its limits given, a text that claims more than it holds or more than the room is refused
// before a byte is read past the text or written past the room.
TEST(Base64Decoder, LimitsOfTextAndRoomAreKept) {
  const std::string text = "BQAAAAQUJDREU";  // size 5 in 13 characters
  struct Case {
    const char* name;
    uint64_t textBytes, outBytes;
    int64_t result;
  };
  const Case cases[] = {
      {"exact", 13, 5, 5},
      {"text one short", 12, 5, -1},
      {"room one short", 13, 4, -1},
      {"no prefix", 5, 5, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(8, 0xEE);
    EXPECT_EQ(DecodeBase64WithSize(text.data(), out.data(), c.textBytes, c.outBytes), c.result) << c.name;
    if (c.result < 0) EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE)) << c.name;
  }
  // A prefix claiming 4 GiB in a text of 14 characters.
  EXPECT_EQ(DecodeBase64WithSize("//////AAAAAAAA", std::vector<uint8_t>(8).data(), 14, 8), -1);
}

}  // namespace
