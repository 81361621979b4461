#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "game/shell/GameMain.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/StartupText.h"

namespace VD_UNITY_ID {

TEST(Startup, ScreenSizeSnapsToTheNearestTableRow) {
  struct { int w, h, ew, eh; } cases[] = {
      {330, 250, 320, 240}, {900, 600, 800, 600}, {640, 480, 640, 480}, {1280, 800, 1280, 720},
      {851, 480, 848, 480},  // 848 and 854 are 3 away: the earlier row wins the tie
  };
  for (auto c : cases) {
    ScreenSize s = SnapScreenSize(c.w, c.h);
    EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h;
  }
}

// The frame-rate setting gives the frame divisor; a rate above 60 still gives 1, where 60 / rate
// would give 0: a frame time of 0 and a key repeat divided by 0.
TEST(Startup, FrameDivisorFromTheFrameRate) {
  struct { int rate, divisor; } cases[] = {{0, 60}, {-5, 60}, {1, 60}, {7, 8}, {30, 2}, {60, 1}, {120, 1}};
  for (auto c : cases) EXPECT_EQ(FrameDivisorForRate(c.rate), c.divisor) << c.rate;
}

TEST(Startup, ExeFolderKeepsTheDrivePrefixButTurnsLaterBackslashes) {
  EXPECT_EQ(MakeExeFolder("C:\\Games\\Quest\\"), "C:\\Games/Quest/");
  EXPECT_EQ(MakeExeFolder("\\\\srv\\share\\"), "\\\\srv/share/");
}

TEST(Startup, StringFieldsAreFilledInOrder) {
  EXPECT_EQ(FillStringFields(L"a %s b %s c", {L"1", L"2"}), L"a 1 b 2 c");
  EXPECT_EQ(FillStringFields(L"%d %s", {L"x"}), L"%d x");
  EXPECT_EQ(ReplaceAll("<T><T>x", "<T>", "ab"), "ababx");
}

class ClassifyGameDataTest : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vd-classify-" + std::to_string(GetCurrentProcessId()));
  void SetUp() override {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const char* name, std::string bytes) {
    auto p = dir / name;
    FILE* f = _wfopen(p.wstring().c_str(), L"wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return p.string();
  }
  static std::string Header(int magic, int version, int kind) {
    std::string h(64, '\0');
    h[0] = char(magic & 0xFF), h[1] = char(magic >> 8);
    h[2] = char(version & 0xFF), h[3] = char(version >> 8);
    h[46] = char(kind & 0xFF), h[47] = char(kind >> 8);
    return h;
  }
};

TEST_F(ClassifyGameDataTest, ArchiveHeadersAndFoldersGiveTheirKinds) {
  EXPECT_EQ(ClassifyGameData(Write("a.zirn", Header(0x4456, 8, 0))), 10);
  EXPECT_EQ(ClassifyGameData(Write("b.zirn", Header(0x4456, 8, 300))), 11);
  EXPECT_EQ(ClassifyGameData(Write("c.zirn", Header(0x4456, 8, 7))), -3);
  EXPECT_EQ(ClassifyGameData(Write("d.zirn", Header(0x4456, 6, 0))), 9);
  EXPECT_EQ(ClassifyGameData(Write("e.zirn", "PK not an archive")), -2);
  std::filesystem::create_directories(dir / "Data");
  EXPECT_EQ(ClassifyGameData((dir / "Data.zirn").string()), 0);
  EXPECT_EQ(ClassifyGameData((dir / "Other.zirn").string()), -1);
}

// In the folder scan a file that cannot be opened (another program holds it) is passed over: the
// archive found before it gives the kind, and with no archive left the data is a plain folder.
TEST_F(ClassifyGameDataTest, TheFolderScanPassesOverAnArchiveItCannotOpen) {
  const auto kept = std::make_tuple(DataFolderPath, ExeFolder, ArchiveExtension, std::filesystem::current_path());
  Write("a.zirn", Header(0x4456, 8, 0));
  Write("b.zirn", Header(0x4456, 8, 0));
  // The last one the folder lists is the one held.
  std::vector<std::wstring> listed;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir / "*.zirn").wstring().c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do listed.push_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  ASSERT_EQ(listed.size(), 2u);
  DataFolderPath = ExeFolder = dir.generic_string() + "/";
  ArchiveExtension = ".zirn";
  auto hold = [this](const std::wstring& name) {
    return CreateFileW((dir / name).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE last = hold(listed[1]);
  ASSERT_NE(last, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ScanDataFolder(), 10);
  HANDLE first = hold(listed[0]);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ScanDataFolder(), 0);
  CloseHandle(first);
  CloseHandle(last);
  std::filesystem::path folder;
  std::tie(DataFolderPath, ExeFolder, ArchiveExtension, folder) = kept;
  std::filesystem::current_path(folder);
}

}  // namespace
