// Writes packed archives (format version 8) with the library's LZ and Huffman forms and per-file
// keying. The player only reads archives; this writer makes them for the tests, the benchmarks,
// the sample game and the archive tool. It shares no code with the library's reader on purpose,
// so that a round trip checks the reader against a second reading of the format.
#pragma once
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace archive_writer {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Keying

inline uint32_t Crc32(const uint8_t* data, size_t size) {
  // The table is built on the first call and kept. This is the common reflected CRC-32, with all
  // bits set at the start and inverted at the end, so empty input gives 0 and "123456789" gives
  // 0xCBF43926.
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// MakeKey and BuildArchive both copy exactly eight bytes from here, so a text of another length
// needs a change in both.
inline constexpr const char* DefaultKeyText = "QMVKTLPW";

using Key = std::array<uint8_t, 7>;

// Bytes at even and at odd positions are checksummed apart. The key is the four bytes of the first
// sum and the low three of the second, lowest byte first. A text under four bytes first gets the
// default text appended: two bytes become ten, five for each sum. The text is taken by value
// because it may grow here.
inline Key MakeKey(Bytes text) {
  if (text.size() < 4) text.insert(text.end(), DefaultKeyText, DefaultKeyText + 8);
  Bytes even, odd;
  for (size_t i = 0; i < text.size(); ++i) (i % 2 ? odd : even).push_back(text[i]);
  const uint32_t c0 = Crc32(even.data(), even.size());
  const uint32_t c1 = Crc32(odd.data(), odd.size());
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c0 >> 16),
          static_cast<uint8_t>(c0 >> 24), static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(c1 >> 16)};
}

// XOR with the repeating seven-byte key, so a second call with the same phase undoes the first.
// The phase picks the key byte to start with: phase 10 starts at key[3], since 10 % 7 = 3.
inline void ApplyKey(uint8_t* data, size_t size, uint64_t phase, const Key& key) {
  for (size_t i = 0; i < size; ++i) data[i] ^= key[(phase + i) % 7];
}

// ---------------------------------------------------------------------------------------------
// LZ

inline void PutLe(Bytes& out, uint64_t value, int bytes) {
  // Lowest byte first, and bits above the given width are dropped: 0x1234 in two bytes gives 34
  // 12.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Overwrites bytes in place; the caller must already have made room for them.
inline void SetLe(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// maxChain bounds the match search per position (more finds longer matches, slower).
inline Bytes EncodeLz(const uint8_t* data, size_t size, int maxChain = 64) {
  size_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  // The rarest byte value marks the matches, because every literal equal to it has to be written
  // twice. On a tie the lowest value wins.
  const auto key = static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);

  // The stored length is the real one less 4, in 13 bits: five in the control byte and eight in an
  // extra byte. Hence 8191 + 4.
  constexpr size_t MaxLength = 8191 + 4;
  // The distance is stored less 1, so the farthest match still fits three bytes as 0xFFFFFF.
  constexpr size_t MaxBack = 0x1000000;
  constexpr int HashBits = 16;
  // Room for the nine-byte head, which is filled in at the end, when the encoded size is known.
  Bytes out(9, 0);
  out.reserve(size / 2 + 16);
  // Chains of positions with equal hashes: head holds the newest position of each hash, previous
  // links to the one before it, and -1 ends the chain.
  std::vector<int64_t> head(size_t{1} << HashBits, -1);
  std::vector<int64_t> previous(size, -1);
  // Reads four bytes, so callers must first make sure that at + 4 does not pass the end.
  auto hash = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return (v * 2654435761u) >> (32 - HashBits);
  };
  auto insert = [&](size_t at) {
    if (at + 4 > size) return;
    uint32_t h = hash(at);
    previous[at] = head[h];
    head[h] = static_cast<int64_t>(at);
  };
  size_t i = 0;
  while (i < size) {
    size_t bestLength = 0, bestBack = 0;
    if (i + 4 <= size) {
      const size_t limit = std::min(MaxLength, size - i);
      int chain = 0;
      // The chain runs from the newest position to the oldest, so back keeps growing and the
      // search can stop at the first one too far away. As a later match must be strictly longer to
      // win, the nearest of equally long ones is kept.
      for (int64_t j = head[hash(i)]; j >= 0 && chain < maxChain; j = previous[static_cast<size_t>(j)], ++chain) {
        const size_t back = i - static_cast<size_t>(j);
        if (back > MaxBack) break;
        // The match may run past i into the bytes it is itself describing. Ten 'a' bytes become
        // one literal and one match of length 9 at back 1: the key byte 0, the control byte 41 and
        // the distance 0, so 13 bytes with the head.
        size_t length = 0;
        while (length < limit && data[static_cast<size_t>(j) + length] == data[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestBack = back;
          if (length == limit) break;
        }
      }
    }
    // Without a match, or with one under four bytes, some of these unsigned values wrap around.
    // They are not used then, because bestLength >= 4 is tested first.
    const size_t distance = bestBack - 1;
    const unsigned distanceBytes = distance < 0x100 ? 1 : distance < 0x10000 ? 2 : 3;
    // Counts the key byte, the control byte, the distance bytes and the optional length byte. A
    // match of four bytes pays with a one-byte distance (cost 3), but not with a two-byte one
    // (cost 4).
    const size_t cost = 2 + distanceBytes + (bestLength - 4 >= 32 ? 1 : 0);
    if (bestLength >= 4 && bestLength > cost) {
      const size_t length = bestLength - 4;
      // Control byte: bits 0 and 1 hold the number of distance bytes less 1, bit 2 announces the
      // extra length byte, and bits 3 to 7 hold the low five bits of the length. A match of 104
      // bytes stores 100: 4 here and 3 in the extra byte, as 3 * 32 + 4 = 100.
      unsigned c = static_cast<unsigned>((length & 31) << 3) | (distanceBytes - 1);
      if (length >= 32) c |= 4;
      out.push_back(key);
      // The key byte written twice means a literal, so a control byte must not equal the key.
      // Values from the key upward move up by one; the largest is 31 << 3 | 4 | 2 = 254, so the
      // result still fits a byte.
      out.push_back(static_cast<uint8_t>(c < key ? c : c + 1));
      if (length >= 32) out.push_back(static_cast<uint8_t>(length >> 5));
      PutLe(out, distance, static_cast<int>(distanceBytes));
      // The positions inside the match are added too, so that later matches can start in the
      // middle of it.
      for (size_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      out.push_back(data[i]);
      if (data[i] == key) out.push_back(key);
      insert(i);
      ++i;
    }
  }
  // Head: the decoded size, the encoded size with these nine bytes counted, and the key byte.
  SetLe(out.data(), size, 4);
  SetLe(out.data() + 4, out.size(), 4);
  out[8] = key;
  return out;
}

// Base64 text as the library decodes it: six characters of the 32-bit byte count in front (the
// first three bytes as one group, the fourth as a group of its own), then the data, without '='.
inline std::string EncodeBase64WithSize(const Bytes& data) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  auto encode = [&](const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i += 3) {
      const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | (i + 1 < count ? bytes[i + 1] << 8 : 0) |
                         (i + 2 < count ? bytes[i + 2] : 0);
      // A last group of one byte gives two characters and one of two bytes gives three, with the
      // absent bytes taken as zero.
      const size_t chars = count - i >= 3 ? 4 : count - i + 1;
      for (size_t k = 0; k < chars; ++k) out += digits[(v >> (18 - 6 * k)) & 63];
    }
  };
  const uint32_t n = static_cast<uint32_t>(data.size());
  const uint8_t size[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 24)};
  // For five bytes of data the size bytes are 05 00 00 and 00, so the text begins with "BQAA" and
  // "AA".
  encode(size, 3);
  encode(size + 3, 1);
  encode(data.data(), data.size());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Huffman

struct BitWriter {
  Bytes bytes;
  // Starting at 8 makes the first bit append a byte. Both bit orders share this count, so Align
  // must come between them; otherwise their bits could collide in one byte.
  int used = 8;  // bits used in the last byte
  // Most significant bit first (the head).
  void PutHigh(uint64_t value, int count) {
    // Writing 5 in three bits to an empty writer gives 0xA0; the same bits through PutLow give
    // 0x05.
    for (int i = count - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
      ++used;
    }
  }
  // Lowest bit of each byte first (the coded data).
  void PutLow(int bit) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (bit) bytes.back() |= static_cast<uint8_t>(1 << used);
    ++used;
  }
  // The next bit opens a new byte, and what is left of the current one stays zero. Calling it on a
  // full byte changes nothing.
  void Align() { used = 8; }
};

inline int BitLength(uint64_t v) {
  // Zero counts as one bit long, so the callers' length less 1 does not go below 0. The bound of
  // 64 in the loop avoids a shift by the full width, which is undefined.
  int n = 1;
  while (n < 64 && (v >> n)) ++n;
  return n;
}

// The output is a bit-packed head with both sizes and the 256 frequencies, then the coded data
// from a byte boundary. No code table is written: the same tree can be built again from the
// frequencies, so the merge order and the handling of ties below are part of the format.
inline Bytes EncodeHuffman(const uint8_t* data, size_t size) {
  uint64_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  const uint64_t most = *std::max_element(counts, counts + 256);
  uint16_t frequency[256];
  for (int i = 0; i < 256; ++i) {
    uint64_t f = counts[i];
    // Scales the counts to 16 bits when the largest does not fit. With a largest count of 131070,
    // a count of 100 becomes 50, and a count of 1 is held at 1 so that it still outweighs bytes
    // that do not occur.
    if (most > 0xFFFF) f = counts[i] ? std::max<uint64_t>(1, counts[i] * 0xFFFF / most) : 0;
    frequency[i] = static_cast<uint16_t>(f);
  }

  // The tree exactly as the format defines it: 255 merges of the two lightest parentless nodes,
  // ties to the lowest index.
  uint64_t weight[511];
  // Nodes 0 to 255 are the byte values, 256 to 510 the merges in the order they are made, and 510
  // is the root, which keeps -1 as its parent.
  int parent[511];
  int child[2][511];
  for (int i = 0; i < 511; ++i) parent[i] = -1;
  // The weights come from the scaled frequencies, not the true counts, because the head carries
  // just the frequencies.
  for (int i = 0; i < 256; ++i) weight[i] = frequency[i];
  for (int made = 256; made < 511; ++made) {
    int pick[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
      for (int n = 0; n < made; ++n) {
        // Skipping pick[0] keeps the second pick from taking the same node. The strict comparison
        // below gives ties to the lowest index.
        if (parent[n] != -1 || n == pick[0]) continue;
        if (pick[k] == -1 || weight[n] < weight[pick[k]]) pick[k] = n;
      }
    }
    weight[made] = weight[pick[0]] + weight[pick[1]];
    child[0][made] = pick[0];
    child[1][made] = pick[1];
    parent[pick[0]] = made;
    parent[pick[1]] = made;
  }
  std::vector<std::vector<uint8_t>> code(256);
  for (int leaf = 0; leaf < 256; ++leaf) {
    // The walk goes from leaf to root, so the bits are reversed afterwards. Bytes that do not
    // occur are leaves too, so every code has at least one bit, even when the data repeat a single
    // value.
    for (int n = leaf; parent[n] != -1; n = parent[n]) code[leaf].push_back(child[1][parent[n]] == n ? 1 : 0);
    std::reverse(code[leaf].begin(), code[leaf].end());
  }
  uint64_t codedBits = 0;
  // Here the true counts are needed, as the scaled ones would give a wrong length.
  for (int i = 0; i < 256; ++i) codedBits += counts[i] * code[i].size();
  const uint64_t codedBytes = (codedBits + 7) / 8;

  BitWriter w;
  // Each size is written as its bit length less 1 in six bits, then the value itself. 1000 is ten
  // bits long, so 9 comes first and the whole takes 16 bits.
  int k = BitLength(size) - 1;
  w.PutHigh(static_cast<uint64_t>(k), 6);
  w.PutHigh(size, k + 1);
  k = BitLength(codedBytes) - 1;
  w.PutHigh(static_cast<uint64_t>(k), 6);
  w.PutHigh(codedBytes, k + 1);
  for (int i = 0; i < 256; ++i) {
    // Frequencies are stored as differences from the one before, which keeps runs of equal values
    // short.
    int delta = i == 0 ? frequency[0] : static_cast<int>(frequency[i]) - static_cast<int>(frequency[i - 1]);
    const bool minus = delta < 0;
    const auto v = static_cast<uint32_t>(minus ? -delta : delta);
    // The value takes 2n + 2 bits, with n in three bits. A difference of 5 gives n = 1 and eight
    // bits in all; 0 takes six bits. The largest, 65535, needs n = 7, which just fits.
    int n = 0;
    while (v >> (2 * n + 2)) ++n;
    w.PutHigh(static_cast<uint64_t>(n), 3);
    w.PutHigh(minus ? 1 : 0, 1);
    w.PutHigh(v, 2 * n + 2);
  }
  w.Align();
  for (size_t i = 0; i < size; ++i)
    for (uint8_t bit : code[data[i]]) w.PutLow(bit);
  // A member of a local is not moved out by itself on return, so the move saves copying the whole
  // buffer.
  return std::move(w.bytes);
}

// ---------------------------------------------------------------------------------------------
// Archive

enum class Storage { Plain, Lz, Huffman, HuffmanLz };

struct Entry {
  std::string path;  // UTF-8, parts divided by '/' or '\'; a final divider makes an empty folder
  Bytes data;
  // The form asked for; BuildArchive stores empty data plain whatever is set here.
  Storage storage = Storage::Plain;
  uint64_t creationTime = 0, accessTime = 0, writeTime = 0;  // Windows file times
};

struct Options {
  // BuildArchive uses the first 63 bytes at most, and MakeKey extends a text of fewer than four.
  std::optional<std::string> keyText;  // none: the format's default key text
  // Covers both the file data and the header block; false sets bit 0 of the flags word.
  bool keyed = true;
  bool plainHeaderBlock = false;  // store the header block uncompressed
  uint8_t huffmanKb = 255;        // Huffman-coded head and tail of each file, in KB; 255 = all
  uint16_t kindCode = 0;          // the upper half of the flags word
  uint32_t codePage = 932;        // of the names: 932, 936, 949, 950, 65001 or 1200
  uint16_t version = 8;
};

namespace detail {

inline bool IsLeadByte(uint32_t codePage, uint8_t b) {
  // One comparison tests both lead byte ranges. The XOR and the wrapping addition bring 0x81..0x9F
  // to 0..0x1E and 0xE0..0xFC to 0x1F..0x3B; the cast to a byte is what makes the sum wrap.
  if (codePage == 932) return static_cast<uint8_t>((b ^ 0x20) + 0x5F) < 0x3C;
  if (codePage == 936 || codePage == 949 || codePage == 950) return b >= 0x80;
  return false;
}

inline Bytes Encode(const std::string& utf8, uint32_t codePage) {
  if (codePage == 65001) return Bytes(utf8.begin(), utf8.end());
  // The length is passed explicitly, so no terminator is counted or written.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  if (codePage == 1200) {
    Bytes out;
    for (wchar_t c : wide) PutLe(out, static_cast<uint16_t>(c), 2);
    return out;
  }
  int m = WideCharToMultiByte(codePage, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  Bytes out(static_cast<size_t>(m));
  WideCharToMultiByte(codePage, 0, wide.data(), n, reinterpret_cast<char*>(out.data()), m, nullptr, nullptr);
  return out;
}

inline Bytes Upper(const Bytes& name, uint32_t codePage) {
  Bytes up = name;
  if (codePage == 1200) {
    // In UTF-16 just units with a zero high byte can be a to z; testing the low byte alone would
    // change other characters.
    for (size_t i = 0; i + 1 < up.size(); i += 2)
      if (up[i + 1] == 0 && up[i] >= 'a' && up[i] <= 'z') up[i] = static_cast<uint8_t>(up[i] - 32);
    return up;
  }
  for (size_t i = 0; i < up.size(); ++i) {
    // A trail byte can have the value of a small letter, and changing it would make another
    // character, so the pair is skipped whole.
    if (IsLeadByte(codePage, up[i])) {
      ++i;
      continue;
    }
    if (up[i] >= 'a' && up[i] <= 'z') up[i] = static_cast<uint8_t>(up[i] - 32);
  }
  return up;
}

struct Node {
  std::string name;  // UTF-8
  bool folder = false;
  // Null for folders. It points into the caller's entries, which must stay in place while the
  // archive is built.
  const Entry* entry = nullptr;
  Node* parent = nullptr;
  // The nodes are held by pointer so that their addresses stay the same when this vector grows;
  // parent links and the lists in BuildArchive rely on that.
  std::vector<std::unique_ptr<Node>> children;
  // Stays all ones for the root, which has no entry in the file table.
  uint64_t fileOffset = ~0ull;  // within the file table
  uint64_t dirOffset = ~0ull;   // within the directory table
  uint64_t nameOffset = 0;
};

// Empty parts are dropped, so "/a//b" gives a and b, and "a/b/" gives the same with
// endsWithDivider true. Splitting happens in UTF-8, where a divider byte cannot be part of a
// longer character; in code page 932 a trail byte may equal the backslash.
inline std::vector<std::string> SplitPath(const std::string& path, bool& endsWithDivider) {
  std::vector<std::string> parts;
  std::string part;
  endsWithDivider = false;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      endsWithDivider = true;
    } else {
      part += c;
      endsWithDivider = false;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace detail

// The per-file key text: the archive key text, the file's upper-case name, then the upper-case
// names of its folders from the innermost up to (not including) the root, held within 2040 bytes.
inline Bytes FileKeyText(const Bytes& archiveKeyText, const std::vector<Bytes>& upperNames, uint32_t codePage) {
  // UTF-16 names are added two bytes at a time, so that the limit does not cut a unit in half.
  const size_t unit = codePage == 1200 ? 2 : 1;
  const size_t cap = 2040;
  // Nothing is put between the parts: a key text of 8 bytes, "A.TXT" and "DATA" give 17 bytes.
  Bytes text(archiveKeyText.begin(), archiveKeyText.begin() + std::min<size_t>(archiveKeyText.size(), cap));
  for (const Bytes& name : upperNames)
    for (size_t i = 0; i + unit <= name.size() && text.size() + unit <= cap; i += unit)
      text.insert(text.end(), name.begin() + static_cast<long>(i), name.begin() + static_cast<long>(i + unit));
  return text;
}

// Builds the tree of names, numbers its nodes, and then writes the name table, the file data with
// the file table, and the folder table. The offsets must be set before the tables are written,
// because the entries refer to each other by offset. The three tables form the header block, which
// follows the file data in the output.
inline Bytes BuildArchive(const std::vector<Entry>& entries, const Options& options) {
  using detail::Node;
  const uint32_t cp = options.codePage;
  Node root;
  root.folder = true;
  for (const Entry& e : entries) {
    bool folderOnly = false;
    auto parts = detail::SplitPath(e.path, folderOnly);
    if (parts.empty()) throw std::runtime_error("empty path in archive entry");
    Node* at = &root;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      const bool folder = !last || folderOnly;
      Node* found = nullptr;
      // Names are compared in upper case and in the archive's code page, so "Readme" and "README"
      // are the same name. A folder that occurs in several paths is found again and keeps its
      // first spelling.
      for (auto& c : at->children)
        if (detail::Upper(detail::Encode(c->name, cp), cp) == detail::Upper(detail::Encode(parts[i], cp), cp)) found = c.get();
      if (found && found->folder != folder) throw std::runtime_error("name used as file and folder: " + e.path);
      if (found && !folder) throw std::runtime_error("file given twice: " + e.path);
      if (!found) {
        auto node = std::make_unique<Node>();
        node->name = parts[i];
        node->folder = folder;
        node->parent = at;
        if (!folder) node->entry = &e;
        found = node.get();
        at->children.push_back(std::move(node));
      }
      at = found;
    }
  }

  // Breadth first: the root's entries, then each folder's entries, each run consecutive.
  std::vector<Node*> folders{&root};
  std::vector<Node*> order;
  // The list of folders grows inside this loop, so it is walked by index; iterators would be
  // invalidated. A folder's entry stores just its first child and their number, which is why each
  // run must be consecutive.
  for (size_t f = 0; f < folders.size(); ++f)
    for (auto& c : folders[f]->children) {
      order.push_back(c.get());
      if (c->folder) folders.push_back(c.get());
    }

  Bytes names;
  std::map<const Node*, Bytes> upperOf;
  for (Node* n : order) {
    const Bytes stored = detail::Encode(n->name, cp);
    const Bytes upper = detail::Upper(stored, cp);
    upperOf[n] = upper;
    // Four-byte units, with room for at least one zero byte behind the name: 3 bytes take one
    // unit, 4 and 5 take two. With the two leading fields and both spellings, a name of 5 bytes
    // fills 4 + 8 + 8 = 20 bytes.
    const size_t units = (stored.size() + 4) / 4;
    n->nameOffset = names.size();
    // The sum of the upper-case bytes, of which the low 16 bits are stored: "AB" gives 0x41 + 0x42
    // = 0x83.
    uint32_t parity = 0;
    for (uint8_t b : upper) parity += b;
    PutLe(names, units, 2);
    PutLe(names, parity & 0xFFFF, 2);
    Bytes padded = upper;
    padded.resize(units * 4, 0);
    names.insert(names.end(), padded.begin(), padded.end());
    padded = stored;
    padded.resize(units * 4, 0);
    names.insert(names.end(), padded.begin(), padded.end());
  }
  // File entries are 72 bytes long and folder entries 32, so the third file entry starts at 144.
  for (size_t i = 0; i < order.size(); ++i) order[i]->fileOffset = i * 72;
  for (size_t i = 0; i < folders.size(); ++i) folders[i]->dirOffset = i * 32;

  const Bytes archiveKeyText = options.keyText ? Bytes(options.keyText->begin(), options.keyText->begin() + std::min<size_t>(options.keyText->size(), 63))
                                               : Bytes(DefaultKeyText, DefaultKeyText + 8);
  const uint64_t K = static_cast<uint64_t>(options.huffmanKb) * 1024;

  // File data, each stored form keyed as a whole from phase = the decoded size.
  Bytes data;
  Bytes fileTable(order.size() * 72, 0);
  for (Node* n : order) {
    uint8_t* fe = fileTable.data() + n->fileOffset;
    SetLe(fe, n->nameOffset, 8);
    if (n->folder) {
      SetLe(fe + 8, FILE_ATTRIBUTE_DIRECTORY, 8);
      // For a folder this field points into the folder table; for a file it is the offset of its
      // data, counted from the start of the data section.
      SetLe(fe + 40, n->dirOffset, 8);
      SetLe(fe + 56, ~0ull, 8);
      SetLe(fe + 64, ~0ull, 8);
      continue;
    }
    const Entry& e = *n->entry;
    SetLe(fe + 8, FILE_ATTRIBUTE_ARCHIVE, 8);
    SetLe(fe + 16, e.creationTime, 8);
    SetLe(fe + 24, e.accessTime, 8);
    SetLe(fe + 32, e.writeTime, 8);
    SetLe(fe + 40, data.size(), 8);
    SetLe(fe + 48, e.data.size(), 8);
    const Storage storage = e.data.empty() ? Storage::Plain : e.storage;
    const bool lz = storage == Storage::Lz || storage == Storage::HuffmanLz;
    const bool huffman = storage == Storage::Huffman || storage == Storage::HuffmanLz;
    Bytes d = lz ? EncodeLz(e.data.data(), e.data.size()) : e.data;
    Bytes stored = d;
    uint64_t huffmanSize = ~0ull;
    if (huffman) {
      // d is already the LZ form if one was asked for, so head and tail are those of the LZ
      // stream. When they would meet or overlap, everything is coded as one piece.
      if (options.huffmanKb == 255 || d.size() <= 2 * K) {
        stored = EncodeHuffman(d.data(), d.size());
        huffmanSize = stored.size();
      } else {
        Bytes ends(d.begin(), d.begin() + static_cast<long>(K));
        ends.insert(ends.end(), d.end() - static_cast<long>(K), d.end());
        stored = EncodeHuffman(ends.data(), ends.size());
        // Counts just the coded ends, so that the start of the uncoded middle can be found. With K
        // = 1024 and 5000 bytes, 2048 bytes are coded and 2952 follow as they are.
        huffmanSize = stored.size();
        stored.insert(stored.end(), d.begin() + static_cast<long>(K), d.end() - static_cast<long>(K));
      }
    }
    SetLe(fe + 56, lz ? d.size() : ~0ull, 8);
    SetLe(fe + 64, huffmanSize, 8);
    if (options.keyed && !stored.empty()) {
      std::vector<Bytes> upperNames{upperOf[n]};
      // Stops before the root, which has no name in upperOf. As the folder names go into the key
      // text, the same file in another folder is keyed from another text.
      for (Node* f = n->parent; f != &root; f = f->parent) upperNames.push_back(upperOf[f]);
      const Key key = MakeKey(FileKeyText(archiveKeyText, upperNames, cp));
      ApplyKey(stored.data(), stored.size(), e.data.size(), key);
    }
    data.insert(data.end(), stored.begin(), stored.end());
  }

  Bytes dirTable(folders.size() * 32, 0);
  for (Node* f : folders) {
    uint8_t* de = dirTable.data() + f->dirOffset;
    // The root has neither a file entry nor a parent, and all ones marks both.
    SetLe(de, f == &root ? ~0ull : f->fileOffset, 8);
    SetLe(de + 8, f == &root ? ~0ull : f->parent->dirOffset, 8);
    SetLe(de + 16, f->children.size(), 8);
    // An empty folder stores 0 here, which is also the offset of the first entry, so the count of
    // children before it has to be read first.
    SetLe(de + 24, f->children.empty() ? 0 : f->children.front()->fileOffset, 8);
  }

  while (names.size() % 8) names.push_back(0);
  // The names were padded to a multiple of 8, and both entry sizes are multiples of 8 too, so the
  // two tables start on 8-byte boundaries within the block.
  Bytes block = names;
  const uint64_t fileTableOffset = block.size();
  block.insert(block.end(), fileTable.begin(), fileTable.end());
  const uint64_t dirTableOffset = block.size();
  block.insert(block.end(), dirTable.begin(), dirTable.end());

  Bytes storedBlock = block;
  if (!options.plainHeaderBlock) {
    // The block is always coded whole, first LZ and then Huffman, whatever huffmanKb or the
    // storage of the entries says.
    const Bytes lz = EncodeLz(block.data(), block.size());
    storedBlock = EncodeHuffman(lz.data(), lz.size());
  }
  // The phase is 0 and the key text holds no names, since the names themselves lie inside this
  // block.
  if (options.keyed) ApplyKey(storedBlock.data(), storedBlock.size(), 0, MakeKey(archiveKeyText));

  Bytes out(64, 0);
  SetLe(out.data(), 0x4456, 2);
  SetLe(out.data() + 2, options.version, 2);
  // This is the size of the decoded block; the stored size is not written.
  SetLe(out.data() + 4, block.size(), 4);
  SetLe(out.data() + 8, 64, 8);
  // The block comes after the data, so its place depends on the data's final size. The two table
  // offsets that follow count from the start of the decoded block, not of the file.
  SetLe(out.data() + 16, 64 + data.size(), 8);
  SetLe(out.data() + 24, fileTableOffset, 8);
  SetLe(out.data() + 32, dirTableOffset, 8);
  SetLe(out.data() + 40, cp, 4);
  // Bit 0 means not keyed, bit 1 an uncompressed header block, and the upper half is the kind
  // code: 300 gives 0x012C0000.
  const uint32_t flags = (options.keyed ? 0u : 1u) | (options.plainHeaderBlock ? 2u : 0u) |
                         static_cast<uint32_t>(options.kindCode) << 16;
  SetLe(out.data() + 44, flags, 4);
  out[48] = options.huffmanKb;
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), storedBlock.begin(), storedBlock.end());
  return out;
}

}  // namespace archive_writer
