// The archive key file beside the game, the kind key texts and the header probe.
#include "game/data/ArchiveKey.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/data/DataScramble.h"
#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// A key file as the format lays it out: text characters spread over the area, the area
// scrambled with the seed, the marker last.
Bytes MakeKeyFile(const std::string& text, uint8_t extensionIndex, uint8_t seed = 77, uint8_t marker = 0x95) {
  // The filler leaves a varying pattern in the bytes that carry nothing, so a reader that takes a
  // wrong position gets a wrong character rather than a zero.
  Bytes b(23736);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
  // Bytes 2, 4 and 19 lie before the scrambled area, which starts at 20, so extension index, seed
  // and text length can be read before anything is unscrambled.
  b[2] = extensionIndex;
  b[4] = seed;
  b[19] = static_cast<uint8_t>(text.size());
  if (!text.empty()) {
    // The step is rounded down: 24 characters give 22705 / 24 = 946, so the last one lands at 30 +
    // 23 * 946 = 21788. Whatever the length, the positions stay below 22735, inside the scrambled
    // area. An empty text is skipped, as it would divide by zero.
    const size_t step = 22705 / text.size();
    for (size_t i = 0; i < text.size(); ++i) b[30 + i * step] = static_cast<uint8_t>(text[i]);
  }
  // XOR with the same sequence undoes itself, so a reader needs the same seed and one draw per
  // byte, in order from byte 20.
  ClassicRandom random(seed);
  for (size_t i = 20; i < 23735; ++i) b[i] ^= static_cast<uint8_t>(random.Next() >> 12);
  b[23735] = marker;
  return b;
}

// Gives each test a temporary folder of its own; the process id and a counter keep parallel runs
// and successive tests apart. base_ is that folder in UTF-8 with a closing backslash.
class ArchiveKeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vdkey_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    CreateDirectoryW(folder_.c_str(), nullptr);
    base_ = Narrow(folder_) + "\\";
  }
  void TearDown() override {
    // A path may be listed twice or be gone already; the failed delete is ignored. The files must
    // go first, since RemoveDirectoryW takes only an empty folder.
    for (const std::wstring& f : written_) DeleteFileW(f.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  void Write(const std::wstring& name, const Bytes& bytes) {
    const std::wstring path = folder_ + L"\\" + name;
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    written_.push_back(path);
  }
  static std::string Narrow(const std::wstring& w) {
    // With a length of -1 the count includes the terminator, so the string is made one shorter and
    // the second call writes its zero onto the string's own terminator.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
  }
  std::wstring folder_;
  std::string base_;
  std::vector<std::wstring> written_;
};

TEST_F(ArchiveKeyFileTest, ReadsTextAndExtension) {
  Write(L"Game.zirn", MakeKeyFile("secret words of the game", 1));
  std::string extension = ".zirn";
  // The new extension comes from the index in the file, here 1, and not from the file's own name,
  // which ends in .zirn.
  EXPECT_EQ(ReadArchiveKeyFile(base_, extension, -1), "secret words of the game");
  EXPECT_EQ(extension, ".data");
}

// Both files are valid. Game.res wins although its extension index, 6, is higher than the 2 of
// List.pak, so the name decides before the extension does.
TEST_F(ArchiveKeyFileTest, NamesAreTriedBeforeExtensions) {
  Write(L"List.pak", MakeKeyFile("from List.pak", 2));
  Write(L"Game.res", MakeKeyFile("from Game.res", 6));
  std::string extension = ".zirn";
  EXPECT_EQ(ReadArchiveKeyFile(base_, extension, -1), "from Game.res");
  EXPECT_EQ(extension, ".res");
}

TEST_F(ArchiveKeyFileTest, EmptyTextStillSetsTheExtension) {
  Write(L"BasicData2.resource", MakeKeyFile("", 7));
  std::string extension = ".zirn";
  // An empty result is also what a failed search returns; only the changed extension shows that
  // the file was accepted.
  EXPECT_EQ(ReadArchiveKeyFile(base_, extension, -1), "");
  EXPECT_EQ(extension, ".resource");
}

TEST_F(ArchiveKeyFileTest, TheLongestTextIsGathered) {
  // 127 characters give a step of 178, with the last at 30 + 126 * 178 = 22458; a length of 128 is
  // refused in the next test.
  const std::string text(127, 'q');
  Write(L"Data2.bin", MakeKeyFile(text, 3, 200));
  std::string extension;
  EXPECT_EQ(ReadArchiveKeyFile(base_, extension, -1), text);
  EXPECT_EQ(extension, ".bin");
}

TEST_F(ArchiveKeyFileTest, RefusedFilesChangeNothing) {
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes shortFile = MakeKeyFile("abc", 1);
  // One byte less than the full 23736, which also cuts off the marker at the end.
  shortFile.resize(23735);
  Bytes longText = MakeKeyFile(std::string(128, 'x'), 1);
  Bytes badIndex = MakeKeyFile("abc", 1);
  // Byte 2 is not scrambled, so it can be changed in the finished file.
  badIndex[2] = 8;
  const Case cases[] = {
      {"wrong marker", MakeKeyFile("abc", 1, 77, 0x94)},
      {"shorter than the format", shortFile},
      {"text longer than 127", longText},
      {"extension index past the table", badIndex},
  };
  for (const Case& c : cases) {
    // Each case replaces the same file, and the extension is set afresh, so no case can lean on
    // the one before.
    Write(L"Game.zirn", c.file);
    std::string extension = ".zirn";
    EXPECT_EQ(ReadArchiveKeyFile(base_, extension, -1), "") << c.what;
    EXPECT_EQ(extension, ".zirn") << c.what;
  }
}

TEST_F(ArchiveKeyFileTest, Modes) {
  Write(L"GameFile.assets", MakeKeyFile("exe folder", 4));
  std::string extension = ".zirn";
  EXPECT_EQ(ReadArchiveKeyFile(base_, extension, 5), "") << "other modes do not search";
  EXPECT_EQ(extension, ".zirn");
  const std::string savedExe = ExeFolder;
  // ExeFolder is a global that mode 0 searches in place of the empty base text. It is put back
  // below, and the checks between are EXPECT so that a failure does not skip that.
  ExeFolder = base_;
  for (char& c : ExeFolder)
    if (c == '\\') c = '/';
  EXPECT_EQ(ReadArchiveKeyFile("", extension, 0), "exe folder");
  EXPECT_EQ(extension, ".assets");
  ExeFolder = savedExe;
  // Mode -1 with an empty base text looks in the current folder.
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(folder_.c_str());
  extension.clear();
  EXPECT_EQ(ReadArchiveKeyFile("", extension, -1), "exe folder");
  // Must come before TearDown: Windows does not remove a folder that is still a process's current
  // one.
  SetCurrentDirectoryW(saved);
  // No key file at all.
  DeleteFileW((folder_ + L"\\GameFile.assets").c_str());
  extension = ".zirn";
  EXPECT_EQ(ReadArchiveKeyFile(base_, extension, -1), "");
  EXPECT_EQ(extension, ".zirn");
}

TEST(ArchiveKindKeyText, Lengths) {
  EXPECT_EQ(BuildArchiveKindKeyText(10).size(), 30u);
  EXPECT_EQ(BuildArchiveKindKeyText(11).size(), 40u);
  // The shorter text is not simply the start of the longer one.
  EXPECT_NE(BuildArchiveKindKeyText(10), BuildArchiveKindKeyText(11).substr(0, 30));
  EXPECT_EQ(BuildArchiveKindKeyText(0), "");
  for (char c : BuildArchiveKindKeyText(11)) EXPECT_TRUE(c > ' ' && c < 127);
}

TEST_F(ArchiveKeyFileTest, ProbeClassifiesHeaders) {
  struct Case {
    const char* what;
    Bytes header;
    int expected;
  };
  // Fields are copied in the machine's byte order, so on little-endian Windows the magic 0x4456 is
  // stored as the bytes 'V', 'D', the same two as in the short case below.
  auto header = [](uint16_t magic, uint16_t version, uint16_t kind) {
    Bytes h(64, 0);
    std::memcpy(h.data(), &magic, 2);
    std::memcpy(h.data() + 2, &version, 2);
    std::memcpy(h.data() + 46, &kind, 2);
    return h;
  };
  // Magic outranks version, and version outranks kind: 0x4F50 gives -2 despite a valid version and
  // kind, and version 7 gives 9 although kind 0 would give 10 under version 8.
  const Case cases[] = {
      {"kind code 0", header(0x4456, 8, 0), 10},
      {"kind code 300", header(0x4456, 8, 300), 11},
      {"another kind code", header(0x4456, 8, 7), -3},
      {"version 7", header(0x4456, 7, 0), 9},
      {"not an archive", header(0x4F50, 8, 0), -2},
      {"two bytes only", Bytes{'V', 'D'}, 9},
      {"empty file", Bytes{}, -2},
  };
  for (const Case& c : cases) {
    Write(L"probe.zirn", c.header);
    ArchiveProbe probe;
    // Reading succeeds even for an empty or two-byte file; judging the content is left to
    // ClassifyArchiveHeader. Only the missing file at the end yields -1.
    ASSERT_EQ(probe.ReadHeader(base_ + "probe.zirn"), 0) << c.what;
    EXPECT_EQ(ClassifyArchiveHeader(probe.Header()), c.expected) << c.what;
    // Closed here because the next round writes the same file anew.
    probe.Close();
  }
  ArchiveProbe probe;
  EXPECT_EQ(probe.ReadHeader(base_ + "missing.zirn"), -1);
}

}  // namespace
