// The packed-archive reader: every storage form in every open mode, keyed and unkeyed, read back
// byte-identical; name lookup, folder walk and listing; the keying rules; and malformed archives,
// which must be refused cleanly.
#include "VdArchive_.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "KeptFixture.h"
#include "ReadWatch.h"
#include "VdArchiveDecoder.h"
#include "VdChar.h"
#include "VdMemory.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using file_test::Bytes;
using archive_writer::Storage;

Bytes Pattern(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  // Half text-like, half noise, so every coder has work on both kinds.
  for (size_t i = 0; i < size; ++i) data[i] = (i / 512) % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("LOREM IPSUM "[rng() % 12]);
  return data;
}

// Zero-filled records, closed at the end of the test whatever happens.
struct Record {
  ArchiveRecord r{};
  Record() { ClearArchiveRecord(&r); }
  ~Record() { CloseArchiveRecord(&r); }
  ArchiveRecord* operator->() { return &r; }
  ArchiveRecord* get() { return &r; }
};

// Reads a whole file of an open archive through a stream; nullopt when the stream cannot open.
// Without a chunk size each read asks for a megabyte, into one buffer kept between the calls and
// cleared before each as a new one would be: the first touch of a new megabyte's pages took most
// of the time of a read of these small files (a damaged archive's round, for one).
std::optional<Bytes> ReadAll(ArchiveRecord* r, const char* path, size_t chunk = 0, int asynchronous = 0) {
  ArchiveStream s{};
  if (OpenArchiveStream(&s, r, path, asynchronous) != 0) return std::nullopt;
  Bytes out;
  static Bytes megabyte(1 << 20);
  Bytes chunkBuffer;
  Bytes& buffer = chunk ? chunkBuffer : megabyte;
  if (chunk)
    chunkBuffer.assign(chunk, 0);
  else
    std::fill(megabyte.begin(), megabyte.end(), 0);
  for (;;) {
    int64_t n = ReadArchiveStream(&s, buffer.data(), buffer.size());
    if (asynchronous) PollArchiveStream(&s);
    if (n <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  CloseArchiveStream(&s);
  return out;
}

enum class Mode { OnFile, LoadedWhole, LoadedWholeDeferred, MemoryCopy, MemoryInPlace, MemoryReadOnly };
const char* ModeName(Mode m) {
  switch (m) {
    case Mode::OnFile: return "on file";
    case Mode::LoadedWhole: return "loaded whole";
    case Mode::LoadedWholeDeferred: return "loaded whole, deferred";
    case Mode::MemoryCopy: return "memory copy";
    case Mode::MemoryInPlace: return "memory in place";
    case Mode::MemoryReadOnly: return "memory read-only";
  }
  return "";
}

class ArchiveReaderTest : public file_test::TempFolderTest {
 protected:
  // Opens the archive bytes in a mode; the image of the memory modes is kept in image_.
  int Open(Record& rec, Mode mode, const Bytes& archive, const char* key = nullptr) {
    // A file of its own for each open: an archive closed a moment ago may still hold its file.
    const std::wstring name = L"a" + std::to_wstring(++opens_) + L".vda";
    Write(name, archive);
    image_ = archive;
    switch (mode) {
      case Mode::OnFile: return OpenArchiveOnFile(rec.get(), Path(name).c_str(), key);
      case Mode::LoadedWhole: return OpenArchiveLoadedWhole(rec.get(), Path(name).c_str(), key, 0);
      case Mode::LoadedWholeDeferred: return OpenArchiveLoadedWhole(rec.get(), Path(name).c_str(), key, 1);
      case Mode::MemoryCopy: return OpenArchiveInMemory(rec.get(), image_.data(), image_.size(), 1, 0, key, nullptr);
      case Mode::MemoryInPlace: return OpenArchiveInMemory(rec.get(), image_.data(), image_.size(), 0, 0, key, nullptr);
      case Mode::MemoryReadOnly: return OpenArchiveInMemory(rec.get(), image_.data(), image_.size(), 0, 1, key, nullptr);
    }
    return -1;
  }
  Bytes image_;
  int opens_ = 0;
};

const Mode AllModes[] = {Mode::OnFile, Mode::LoadedWhole, Mode::LoadedWholeDeferred, Mode::MemoryCopy, Mode::MemoryInPlace, Mode::MemoryReadOnly};

// Every storage form, keyed and unkeyed, in every mode, reads back byte-identical: whole, in odd
// chunks, and on an on-file archive through the asynchronous stream path.
TEST_F(ArchiveReaderTest, EveryStorageFormReadsBackInEveryMode) {
  std::vector<archive_writer::Entry> entries;
  const Storage storages[] = {Storage::Plain, Storage::Lz, Storage::Huffman, Storage::HuffmanLz};
  const char* storageNames[] = {"plain", "lz", "huffman", "huffmanlz"};
  for (int s = 0; s < 4; ++s) {
    for (size_t size : {size_t{0}, size_t{10}, size_t{1500}, size_t{70000}}) {
      archive_writer::Entry e;
      e.path = std::string("Data\\") + storageNames[s] + "_" + std::to_string(size) + ".bin";
      e.data = Pattern(size, static_cast<uint32_t>(s * 100 + size));
      e.storage = storages[s];
      entries.push_back(e);
    }
  }
  for (bool keyed : {true, false}) {
    for (uint8_t huffmanKb : {uint8_t{255}, uint8_t{1}}) {
      archive_writer::Options options;
      options.keyed = keyed;
      options.huffmanKb = huffmanKb;
      options.keyText = "SomeKey";
      const Bytes archive = archive_writer::BuildArchive(entries, options);
      for (Mode mode : AllModes) {
        SCOPED_TRACE(std::string(ModeName(mode)) + (keyed ? " keyed" : " unkeyed") + " H=" + std::to_string(huffmanKb));
        Record rec;
        ASSERT_EQ(Open(rec, mode, archive, "SomeKey"), 0);
        for (const auto& e : entries) {
          std::string inner = e.path;
          auto whole = ReadAll(rec.get(), inner.c_str());
          ASSERT_TRUE(whole.has_value()) << inner;
          EXPECT_TRUE(*whole == e.data) << inner;
          auto chunked = ReadAll(rec.get(), inner.c_str(), 333);
          EXPECT_TRUE(chunked && *chunked == e.data) << inner << " in chunks";
          if (mode == Mode::OnFile) {
            auto async = ReadAll(rec.get(), inner.c_str(), 777, 1);
            EXPECT_TRUE(async && *async == e.data) << inner << " asynchronous";
          }
        }
      }
    }
  }
}

TEST_F(ArchiveReaderTest, WrongKeyTextRefusesTheArchive) {
  archive_writer::Options options;
  options.keyText = "right";
  const Bytes archive = archive_writer::BuildArchive({{"A.TXT", Text("hello"), Storage::Plain}}, options);
  Record wrong;
  EXPECT_EQ(Open(wrong, Mode::OnFile, archive, "wrong"), -1);
  Record right;
  EXPECT_EQ(Open(right, Mode::OnFile, archive, "right"), 0);
}

// A caller's memory used in place is un-keyed while open and gets its keyed bytes back at close.
TEST_F(ArchiveReaderTest, InPlaceMemoryIsRestoredAtClose) {
  const Bytes archive = archive_writer::BuildArchive({{"F\\B.BIN", Pattern(3000, 9), Storage::Plain}}, {});
  {
    Record rec;
    ASSERT_EQ(Open(rec, Mode::MemoryInPlace, archive), 0);
    EXPECT_NE(image_, archive);
    CloseArchiveRecord(rec.get());
  }
  EXPECT_EQ(image_, archive);
}

TEST_F(ArchiveReaderTest, HeaderChecks) {
  Bytes archive = archive_writer::BuildArchive({{"A.TXT", Text("x"), Storage::Plain}}, {});
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    int expected;
  };
  const Case cases[] = {
      {"version 7", 2, {7, 0}, -1},
      {"version 9", 2, {9, 0}, -1},
      {"another magic", 0, {'V', 'E'}, -1},
      {"version 8", 2, {8, 0}, 0},
  };
  for (const Case& c : cases) {
    Bytes patched = archive;
    std::memcpy(patched.data() + c.offset, c.bytes.data(), c.bytes.size());
    for (Mode mode : {Mode::OnFile, Mode::MemoryCopy}) {
      Record rec;
      EXPECT_EQ(Open(rec, mode, patched), c.expected) << c.what << " " << ModeName(mode);
      if (c.expected == -1) {
        EXPECT_EQ(rec->headerBlock, nullptr);
      }
    }
  }
}

// A header code page of 0 or 32765 is read as 932, for an archive on a file; an archive from
// memory always is 932.
TEST_F(ArchiveReaderTest, CodePageField) {
  for (uint32_t field : {0u, 32765u, 932u, 65001u}) {
    archive_writer::Options options;
    options.codePage = 932;
    Bytes archive = archive_writer::BuildArchive({{"A.TXT", Text("x"), Storage::Plain}}, options);
    std::memcpy(archive.data() + 40, &field, 4);
    Record rec;
    ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0);
    EXPECT_EQ(rec->codePage, field == 65001 ? 65001 : 932) << field;
    Record mem;
    ASSERT_EQ(Open(mem, Mode::MemoryCopy, archive), 0);
    EXPECT_EQ(mem->codePage, 932);
  }
}

TEST_F(ArchiveReaderTest, NamesInOtherCodePages) {
  // 表 is 0x95 0x5C in code page 932: its second byte is a backslash and must not split the name.
  const std::string japanese = "\xE8\xA1\xA8\xE7\xA4\xBA/\xE8\xA1\xA8.txt";  // 表示/表.txt
  for (uint32_t codePage : {932u, 65001u, 1200u}) {
    archive_writer::Options options;
    options.codePage = codePage;
    const Bytes data = Pattern(2000, codePage);
    const Bytes archive = archive_writer::BuildArchive({{japanese, data, Storage::HuffmanLz}, {"sub/Name.Png", data, Storage::Plain}}, options);
    Record rec;
    ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0) << codePage;
    std::wstring wide = L"\u8868\u793A\\\u8868.TXT";
    uint8_t inner[512] = {};
    ConvertText(wide.c_str(), -1, kCodePageUtf16Le, inner, sizeof(inner), static_cast<int>(codePage));
    ArchiveStream s{};
    ASSERT_EQ(OpenArchiveStream(&s, rec.get(), inner, 0), 0) << codePage;
    Bytes back(data.size());
    EXPECT_EQ(ReadArchiveStream(&s, back.data(), back.size()), static_cast<int64_t>(data.size()));
    EXPECT_EQ(back, data);
    CloseArchiveStream(&s);
    ConvertText(L"SUB\\name.png", -1, kCodePageUtf16Le, inner, sizeof(inner), static_cast<int>(codePage));
    EXPECT_NE(FindArchiveFile(rec.get(), inner, nullptr), nullptr) << codePage;
  }
}

TEST_F(ArchiveReaderTest, LookupRules) {
  const Bytes archive = archive_writer::BuildArchive(
      {{"Map/a.png", Text("a"), Storage::Plain},
       {"Map/Deep/b.png", Text("b"), Storage::Plain},
       {"Top.txt", Text("top"), Storage::Plain},
       {"MAP2", Text("file named like a folder"), Storage::Plain}},
      {});
  Record rec;
  ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0);
  struct Case {
    const char* path;
    const char* expected;  // the file's contents, or null for no file
  };
  const Case cases[] = {
      {"map\\A.PNG", "a"},       {"MAP/deep/B.png", "b"}, {"top.TXT", "top"},
      {"\\Map\\a.png", "a"},     {"MAP", nullptr},        {"Map\\Deep", nullptr},
      {"Map\\missing.png", nullptr},
      // The walk stops at the first part that is not a folder and looks for a file of that name.
      {"MAP2\\whatever.png", "file named like a folder"},
      {"Nothing\\a.png", nullptr},
  };
  for (const Case& c : cases) {
    const ArchiveDirEntry* folder = nullptr;
    const ArchiveFileEntry* e = FindArchiveFile(rec.get(), c.path, &folder);
    EXPECT_EQ(e != nullptr, c.expected != nullptr) << c.path;
    if (c.expected) {
      auto data = ReadAll(rec.get(), c.path);
      EXPECT_TRUE(data && *data == Text(c.expected)) << c.path;
    }
    EXPECT_EQ(rec->currentDir->parentOffset, ArchiveNone) << "lookup left the root: " << c.path;
  }
  // Walking folders.
  EXPECT_EQ(ChangeArchiveDirectory(rec.get(), "..", 1, nullptr), -1);
  EXPECT_EQ(ChangeArchiveDirectory(rec.get(), "Map\\Deep", 1, nullptr), 0);
  EXPECT_NE(FindArchiveFile(rec.get(), "B.PNG", nullptr), nullptr);
  EXPECT_EQ(ChangeArchiveDirectory(rec.get(), "..", 1, nullptr), 0);
  EXPECT_NE(FindArchiveFile(rec.get(), "A.PNG", nullptr), nullptr);
  EXPECT_EQ(ChangeArchiveDirectory(rec.get(), "Deep\\Nope", 1, nullptr), -1);
  EXPECT_NE(FindArchiveFile(rec.get(), "A.PNG", nullptr), nullptr) << "restored after a failed walk";
  EXPECT_EQ(ChangeArchiveDirectory(rec.get(), "/", 1, nullptr), 0);
  EXPECT_NE(FindArchiveFile(rec.get(), "TOP.TXT", nullptr), nullptr);
}

std::vector<std::wstring> List(ArchiveRecord* r, const char* pattern) {
  std::vector<std::wstring> names;
  FileInfo info;
  intptr_t find = ArchiveFindFirst(r, pattern, &info);
  if (find == -1) return names;
  do names.push_back(std::wstring(info.name) + (info.isDirectory ? L"/" : L""));
  while (ArchiveFindNext(find, &info) == 0);
  ArchiveFindClose(find);
  return names;
}

TEST_F(ArchiveReaderTest, Listing) {
  const Bytes archive = archive_writer::BuildArchive(
      {{"Map/a.png", Text("a"), Storage::Plain},
       {"Map/A.B.PNG", Text("ab"), Storage::Plain},
       {"Map/Sub/", {}, Storage::Plain},
       {"Top.txt", Text("top"), Storage::Lz}},
      {});
  Record rec;
  ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0);
  using V = std::vector<std::wstring>;
  EXPECT_EQ(List(rec.get(), "*"), (V{L"Map/", L"Top.txt", L"./"}));
  EXPECT_EQ(List(rec.get(), "map\\*"), (V{L"a.png", L"A.B.PNG", L"Sub/", L"./", L"../"}));
  // A run of "*" matches up to the first following '.', without backtracking.
  EXPECT_EQ(List(rec.get(), "Map\\*.png"), (V{L"a.png"}));
  EXPECT_EQ(List(rec.get(), "Map\\?.PNG"), (V{L"a.png"}));
  EXPECT_EQ(List(rec.get(), "Map\\A*"), (V{L"a.png", L"A.B.PNG"}));
  EXPECT_EQ(List(rec.get(), "Nope\\*"), V{});
  EXPECT_EQ(List(rec.get(), "*.zzz"), V{});
  FileInfo info;
  intptr_t find = ArchiveFindFirst(rec.get(), "Top.txt", &info);
  ASSERT_NE(find, -1);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.isDirectory, 0);
  ArchiveFindClose(find);
}

TEST(ArchiveWildcard, Rules) {
  struct Case {
    const char* name;
    const char* pattern;
    int expected;
  };
  const Case cases[] = {
      {"A.PNG", "*.PNG", 0},   {"A.B.PNG", "*.PNG", -1}, {"ABC", "A?C", 0}, {"ABC", "A?", -1},
      {"AB", "AB*", 0},        {"AB", "AB**", 0},        {"AB", "ABC", -1}, {"ABC", "AB", -1},
      {"", "*", 0},            {"X", "", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchArchiveWildcard(932, c.name, c.pattern), c.expected) << c.name << " ~ " << c.pattern;
}

// Search names and pattern splits work on characters of the archive's code page: a Shift-JIS trail
// byte that equals "a" or a backslash is part of its character, neither upper-cased nor a divider.
TEST(ArchiveNames, SearchNamesAndPatternSplits) {
  struct NameCase {
    const char* component;
    const char* upper;  // the name bytes, without the zero padding
    int units;
    int parity;
    int ends;  // bytes of the component consumed
  };
  const NameCase names[] = {
      {"a.png", "A.PNG", 2, 'A' + '.' + 'P' + 'N' + 'G', 5},
      {"MAPS\\x", "MAPS", 2, 'M' + 'A' + 'P' + 'S', 4},  // a multiple of 4 still gets its zero byte
      {"ab/c", "AB", 1, 'A' + 'B', 2},
      {"\x83\x61z", "\x83\x61Z", 1, 0x83 + 0x61 + 'Z', 3},
      {"\x83\x5c" "x\\y", "\x83\x5cX", 1, 0x83 + 0x5c + 'X', 3},
  };
  for (const NameCase& c : names) {
    ArchiveSearchName name{};
    std::memset(name.bytes, 0xEE, sizeof(name.bytes));
    const void* end = MakeArchiveSearchName(932, c.component, &name);
    const size_t length = std::strlen(c.upper);
    EXPECT_EQ(static_cast<const char*>(end) - c.component, c.ends) << c.component;
    EXPECT_EQ(name.units, c.units) << c.component;
    EXPECT_EQ(name.parity, c.parity) << c.component;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.bytes), length), c.upper) << c.component;
    for (size_t i = length; i < static_cast<size_t>(c.units) * 4; ++i) EXPECT_EQ(name.bytes[i], 0) << c.component << " @" << i;
  }

  struct SplitCase {
    const char* pattern;
    const char* folder;
    const char* name;
  };
  const SplitCase splits[] = {
      {"MAP\\*.PNG", "MAP", "*.PNG"},
      {"*.PNG", "", "*.PNG"},
      {"A/B\\C:D?", "A/B\\C", "D?"},
      {"\\*", "", "*"},
      {"\x83\x5c*.PNG", "", "\x83\x5c*.PNG"},
      {"DIR\\", "DIR", ""},
  };
  for (const SplitCase& c : splits) {
    char folder[1536], name[1536];
    std::memset(folder, 'x', sizeof(folder));
    std::memset(name, 'x', sizeof(name));
    EXPECT_EQ(SplitArchivePattern(932, c.pattern, folder, name), 0);
    EXPECT_STREQ(folder, c.folder) << c.pattern;
    EXPECT_STREQ(name, c.name) << c.pattern;
  }
}

TEST(ArchiveKeying, CrcKeyAndXor) {
  EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);
  uint8_t shortKey[7], extendedKey[7], zeroLength[7];
  MakeArchiveKey("ab", 2, shortKey);
  MakeArchiveKey("abQMVKTLPW", 10, extendedKey);
  EXPECT_EQ(std::memcmp(shortKey, extendedKey, 7), 0) << "texts below 4 bytes take the default text behind them";
  MakeArchiveKey("ab", 0, zeroLength);
  EXPECT_EQ(std::memcmp(shortKey, zeroLength, 7), 0) << "length 0 means the text's own length";
  // The key against the writer's independent copy of the rules.
  for (const char* text : {"QMVKTLPW", "x", "a much longer key text than seven bytes"}) {
    uint8_t key[7];
    MakeArchiveKey(text, 0, key);
    const auto expected = archive_writer::MakeKey(Bytes(text, text + std::strlen(text)));
    EXPECT_EQ(std::memcmp(key, expected.data(), 7), 0) << text;
  }
  // The 56-byte fast path gives the byte-by-byte result at every phase and length.
  const uint8_t key[7] = {1, 2, 3, 4, 5, 6, 7};
  for (uint64_t phase : {0ull, 3ull, 6ull, 1000000007ull}) {
    for (size_t length : {size_t{0}, size_t{5}, size_t{56}, size_t{57}, size_t{200}}) {
      Bytes a(length, 0x5A), b(length, 0x5A);
      ApplyArchiveKey(a.data(), length, phase, key);
      for (size_t i = 0; i < length; ++i) b[i] ^= key[(phase + i) % 7];
      EXPECT_EQ(a, b) << phase << " " << length;
    }
  }
}

// A 10-byte plain keyed file: byte 0 is XORed with key byte 10 mod 7 = 3, byte 4 with key byte 0,
// the key being made from the archive key text followed by the file's upper-case name.
TEST_F(ArchiveReaderTest, PlainFileKeyPhase) {
  const Bytes data = Text("0123456789");
  const Bytes archive = archive_writer::BuildArchive({{"Sub/file.txt", data, Storage::Plain}}, {});
  Record rec;
  ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0);
  const ArchiveDirEntry* folder = nullptr;
  const ArchiveFileEntry* e = FindArchiveFile(rec.get(), "SUB\\FILE.TXT", &folder);
  ASSERT_NE(e, nullptr);
  uint8_t text[2048];
  const int length = BuildFileKeyText(rec.get(), folder, e, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length)), "QMVKTLPWFILE.TXTSUB");
  uint8_t key[7];
  MakeArchiveKey(text, static_cast<size_t>(length), key);
  const size_t start = rec->header.dataStart + e->dataOffset;
  EXPECT_EQ(archive[start] ^ data[0], key[3]);
  EXPECT_EQ(archive[start + 4] ^ data[4], key[0]);
}

// A file whose name and folder make the key text longer than its bound: the text is cut at
// 2040 bytes and the file reads back through the key made from it.
TEST_F(ArchiveReaderTest, ALongPathsKeyTextFillsItsBound) {
  const std::string folderName(1100, 'D'), fileName(1000, 'F');
  const Bytes data = Pattern(300, 5);
  const std::string path = folderName + "/" + fileName;
  const Bytes archive = archive_writer::BuildArchive({{path, data, Storage::Plain}}, {});
  Record rec;
  ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0);
  const ArchiveDirEntry* folder = nullptr;
  const std::string inside = folderName + "\\" + fileName;
  const ArchiveFileEntry* e = FindArchiveFile(rec.get(), inside.c_str(), &folder);
  ASSERT_NE(e, nullptr);
  uint8_t text[2048];
  const int length = BuildFileKeyText(rec.get(), folder, e, text);
  ASSERT_EQ(length, 2040);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 2040),
            "QMVKTLPW" + fileName + folderName.substr(0, 2040 - 8 - 1000));
  for (int i = 2040; i < 2048; ++i) EXPECT_EQ(text[i], 0) << i;
  EXPECT_EQ(ReadAll(rec.get(), inside.c_str()), data);
}

// With H = 1 and an LZ block of more than 2 KB, the Huffman block holds the first and last
// 1024 bytes of the LZ block and the bytes between follow it unchanged.
TEST_F(ArchiveReaderTest, PartialHuffmanLayout) {
  const Bytes data = Pattern(9000, 77);
  const Bytes lz = archive_writer::EncodeLz(data.data(), data.size());
  ASSERT_GT(lz.size(), 2048u);
  archive_writer::Options options;
  options.keyed = false;
  options.huffmanKb = 1;
  const Bytes archive = archive_writer::BuildArchive({{"F.BIN", data, Storage::HuffmanLz}}, options);
  Record rec;
  ASSERT_EQ(Open(rec, Mode::OnFile, archive), 0);
  const ArchiveFileEntry* e = FindArchiveFile(rec.get(), "F.BIN", nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->lzSize, lz.size());
  const uint8_t* stored = archive.data() + rec->header.dataStart + e->dataOffset;
  Bytes ends(2048);
  ASSERT_EQ(DecodeHuffmanBlock(stored, ends.data(), e->huffmanSize, ends.size()), 2048);
  EXPECT_TRUE(std::equal(ends.begin(), ends.begin() + 1024, lz.begin()));
  EXPECT_TRUE(std::equal(ends.begin() + 1024, ends.end(), lz.end() - 1024));
  EXPECT_TRUE(std::equal(lz.begin() + 1024, lz.end() - 1024, stored + e->huffmanSize));
  auto back = ReadAll(rec.get(), "F.BIN");
  EXPECT_TRUE(back && *back == data);
}

// ---- malformed archives ----------------------------------------------------------------------

// An unkeyed archive with a plain header block, so tests can patch its tables directly.
struct PlainArchive {
  Bytes bytes;
  uint64_t blockAt, fileTable, dirTable, dataStart;
  uint8_t* FileEntry(size_t index) { return bytes.data() + blockAt + fileTable + index * 72; }
  uint8_t* DirEntry(size_t index) { return bytes.data() + blockAt + dirTable + index * 32; }
  static void Set64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }
};

PlainArchive MakePlain() {
  archive_writer::Options options;
  options.keyed = false;
  options.plainHeaderBlock = true;
  PlainArchive a;
  a.bytes = archive_writer::BuildArchive(
      {{"A.TXT", Bytes(100, 'a'), Storage::Plain},
       {"Dir/B.TXT", Pattern(4000, 5), Storage::Lz},
       {"Dir/C.TXT", Pattern(4000, 6), Storage::HuffmanLz}},
      options);
  std::memcpy(&a.blockAt, a.bytes.data() + 16, 8);
  std::memcpy(&a.fileTable, a.bytes.data() + 24, 8);
  std::memcpy(&a.dirTable, a.bytes.data() + 32, 8);
  std::memcpy(&a.dataStart, a.bytes.data() + 8, 8);
  return a;
}

TEST_F(ArchiveReaderTest, MalformedTablesAreRefused) {
  using Patch = void (*)(PlainArchive&);
  struct Case {
    const char* what;
    Patch patch;
  };
  // Entries: 0 A.TXT, 1 Dir; then Dir's entries 2 B.TXT, 3 C.TXT. Dir entries: 0 root, 1 Dir.
  const Case cases[] = {
      {"header block offset past the end", [](PlainArchive& a) { PlainArchive::Set64(a.bytes.data() + 16, a.bytes.size() + 10); }},
      {"header block size past the end", [](PlainArchive& a) { uint32_t v = 0x7FFFFFF0; std::memcpy(a.bytes.data() + 4, &v, 4); }},
      {"file table offset past the block", [](PlainArchive& a) { PlainArchive::Set64(a.bytes.data() + 24, 1ull << 40); }},
      {"directory table offset past the block", [](PlainArchive& a) { PlainArchive::Set64(a.bytes.data() + 32, a.dirTable + 1000); }},
      {"name offset past the block", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(0), 1ull << 33); }},
      {"name length past the block", [](PlainArchive& a) { a.bytes[a.blockAt] = 0xFF; a.bytes[a.blockAt + 1] = 0xFF; }},
      {"data offset past the end", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(0) + 40, a.bytes.size()); }},
      {"data offset wrapping around", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(0) + 40, ~0ull - 10); }},
      {"size past the end", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(0) + 48, 1ull << 50); }},
      {"LZ size past the end", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(2) + 56, 1ull << 50); }},
      {"LZ size too small for its data", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(2) + 56, 9); }},
      {"Huffman size too small for its data", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(3) + 64, 1); }},
      {"entry count past the table", [](PlainArchive& a) { PlainArchive::Set64(a.DirEntry(0) + 16, 1ull << 60); }},
      {"first entry past the table", [](PlainArchive& a) { PlainArchive::Set64(a.DirEntry(0) + 24, 1ull << 20); }},
      {"folder pointing past the directory table", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(1) + 40, 1ull << 20); }},
      {"folder pointing back at the root", [](PlainArchive& a) { PlainArchive::Set64(a.FileEntry(1) + 40, 0); }},
      {"folder listing its parent's entries", [](PlainArchive& a) { PlainArchive::Set64(a.DirEntry(1) + 24, 0); }},
      {"folder with a wrong parent", [](PlainArchive& a) { PlainArchive::Set64(a.DirEntry(1) + 8, 32); }},
      {"root with a parent", [](PlainArchive& a) { PlainArchive::Set64(a.DirEntry(0) + 8, 32); }},
  };
  {
    PlainArchive a = MakePlain();
    Record rec;
    ASSERT_EQ(Open(rec, Mode::OnFile, a.bytes), 0) << "the unpatched archive opens";
  }
  for (const Case& c : cases) {
    for (Mode mode : {Mode::OnFile, Mode::LoadedWhole, Mode::MemoryCopy}) {
      PlainArchive a = MakePlain();
      c.patch(a);
      Record rec;
      EXPECT_EQ(Open(rec, mode, a.bytes), -1) << c.what << " (" << ModeName(mode) << ")";
    }
  }
}

// Damage inside a file's coded data is found when the file is opened: the stream open fails and
// the archive stays usable.
TEST_F(ArchiveReaderTest, DamagedFileDataFailsTheStreamOnly) {
  PlainArchive a = MakePlain();
  uint64_t bOffset, cOffset;
  std::memcpy(&bOffset, a.FileEntry(2) + 40, 8);
  std::memcpy(&cOffset, a.FileEntry(3) + 40, 8);
  // A back-reference far before the start of B's output: key byte, code 0x02 (three distance bytes).
  uint8_t* b = a.bytes.data() + a.dataStart + bOffset;
  const uint8_t key = b[8];
  b[9] = key;
  b[10] = static_cast<uint8_t>(key <= 2 ? 3 : 2);  // c = 2 either way
  b[11] = b[12] = b[13] = 0xFF;
  // C's Huffman head claims more than its block can hold.
  a.bytes[a.dataStart + cOffset] = 0xFF;
  for (Mode mode : {Mode::OnFile, Mode::LoadedWhole, Mode::MemoryCopy}) {
    Record rec;
    ASSERT_EQ(Open(rec, mode, a.bytes), 0) << ModeName(mode);
    EXPECT_FALSE(ReadAll(rec.get(), "DIR\\B.TXT").has_value()) << ModeName(mode);
    EXPECT_FALSE(ReadAll(rec.get(), "DIR\\C.TXT").has_value()) << ModeName(mode);
    auto good = ReadAll(rec.get(), "A.TXT");
    EXPECT_TRUE(good && *good == Bytes(100, 'a')) << ModeName(mode);
  }
  // An asynchronous open on the file only reads the stored form; the decode fails at the poll,
  // and the stream then hands out nothing rather than a half-restored buffer.
  Record rec;
  ASSERT_EQ(Open(rec, Mode::OnFile, a.bytes), 0);
  for (const char* damaged : {"DIR\\B.TXT", "DIR\\C.TXT"}) {
    auto got = ReadAll(rec.get(), damaged, 0, 1);
    EXPECT_TRUE(got && got->empty()) << damaged << " read " << (got ? got->size() : 0) << " bytes";
  }
  auto good = ReadAll(rec.get(), "A.TXT", 0, 1);
  EXPECT_TRUE(good && *good == Bytes(100, 'a'));
}

// A stream holds only its decoded data once the file is decoded, and gives it back when it
// closes: an archive that stays open keeps no stream's buffers, and a stream that outlives its
// archive frees its own.
TEST_F(ArchiveReaderTest, StreamBuffersGoWithTheirStream) {
  const Bytes big = Pattern(300000, 7), small = Pattern(40000, 8);
  const Bytes archive = archive_writer::BuildArchive(
      {{"Big.bin", big, Storage::HuffmanLz}, {"Small.bin", small, Storage::HuffmanLz}}, {});
  for (Mode mode : {Mode::OnFile, Mode::MemoryReadOnly}) {
    SCOPED_TRACE(ModeName(mode));
    const int before = GetTrackedAllocCount();
    {
      Record rec;
      ASSERT_EQ(Open(rec, mode, archive), 0);
      const int opened = GetTrackedAllocCount();
      const size_t openedBytes = GetTrackedAllocTotal();
      ASSERT_TRUE(ReadAll(rec.get(), "BIG.BIN") == big);
      EXPECT_EQ(GetTrackedAllocCount(), opened) << "a closed stream left blocks behind";
      EXPECT_EQ(GetTrackedAllocTotal(), openedBytes);
      ArchiveStream s{};
      ASSERT_EQ(OpenArchiveStream(&s, rec.get(), "SMALL.BIN", 0), 0);
      // The decoded data alone (an archive on a file also opens a disk stream for the stream).
      if (mode == Mode::MemoryReadOnly) {
        EXPECT_EQ(GetTrackedAllocCount(), opened + 1);
        EXPECT_EQ(GetTrackedAllocTotal(), openedBytes + small.size());
      }
      EXPECT_TRUE(ReadAll(rec.get(), "BIG.BIN") == big);
      Bytes got(small.size());
      EXPECT_EQ(ReadArchiveStream(&s, got.data(), got.size()), static_cast<int64_t>(small.size()));
      EXPECT_TRUE(got == small);
      CloseArchiveStream(&s);
      EXPECT_EQ(GetTrackedAllocCount(), opened);
      ASSERT_EQ(OpenArchiveStream(&s, rec.get(), "BIG.BIN", 0), 0);
      CloseArchiveRecord(rec.get());
      CloseArchiveStream(&s);
      EXPECT_EQ(GetTrackedAllocCount(), before);
    }
  }
}

TEST_F(ArchiveReaderTest, TruncatedArchivesAreRefused) {
  const Bytes archive = archive_writer::BuildArchive({{"Dir/B.TXT", Pattern(5000, 1), Storage::HuffmanLz}}, {});
  for (size_t keep : {size_t{0}, size_t{3}, size_t{4}, size_t{63}, size_t{64}, size_t{100}, archive.size() - 1}) {
    Bytes cut(archive.begin(), archive.begin() + static_cast<long>(keep));
    for (Mode mode : {Mode::OnFile, Mode::LoadedWhole, Mode::MemoryCopy}) {
      Record rec;
      EXPECT_EQ(Open(rec, mode, cut), -1) << keep << " bytes, " << ModeName(mode);
    }
  }
}

// Random damage anywhere: opening and reading every file either works or fails cleanly.
TEST_F(ArchiveReaderTest, RandomDamageNeverCrashes) {
  const std::vector<archive_writer::Entry> entries = {
      {"A.TXT", Pattern(300, 1), Storage::Plain},
      {"Dir/B.TXT", Pattern(3000, 2), Storage::Lz},
      {"Dir/Sub/C.TXT", Pattern(3000, 3), Storage::Huffman},
      {"D.TXT", Pattern(5000, 4), Storage::HuffmanLz}};
  archive_writer::Options keyedPacked;
  archive_writer::Options plain;
  plain.keyed = false;
  plain.plainHeaderBlock = true;
  plain.huffmanKb = 1;
  std::mt19937 rng(1234);
  for (const auto& options : {keyedPacked, plain}) {
    const Bytes archive = archive_writer::BuildArchive(entries, options);
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = archive;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      Record rec;
      if (OpenArchiveInMemory(rec.get(), damaged.data(), damaged.size(), 1, 0, nullptr, nullptr) != 0) continue;
      for (const char* path : {"A.TXT", "DIR\\B.TXT", "DIR\\SUB\\C.TXT", "D.TXT"}) ReadAll(rec.get(), path);
      List(rec.get(), "*");
      List(rec.get(), "DIR\\*");
    }
  }
}

}  // namespace
