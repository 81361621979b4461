/*
 * Checks how the settings text of Game.ini is read, formatted and written, by comparing whole
 * snapshots of the settings at once. The settings live in process-wide globals, so the tests first
 * fill these with known values, run the code under test and gather the globals back into one
 * struct. The start value has no global and travels as a separate argument. The base fixture saves
 * and restores the globals; the derived one also points ExeFolder at a temporary folder, so that
 * reads and writes meet a real file there.
 */
#include "game/shell/Settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SaveFile.h"
#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

// Every setting and the Start value, for comparing a whole reading at once.
struct SettingsValues {
  // The order of the fields matters: kMissing, kDistinct and GlobalsWithStart fill them by
  // position, and two swapped ints would still compile. A new field joins the defaulted comparison
  // by itself, but has to be added by hand to the printing, SetGlobals and GlobalsWithStart.
  int start, softMode, windowMode, seAndBgm, frameSkip;
  std::string proxy, proxyPort;
  int screenShot, f12Reset, displayNumber, oldDirectX, clipBoard, mainText, selectedText;
  bool operator==(const SettingsValues&) const = default;
};

// GoogleTest finds this operator and prints both sides with it when a comparison fails. The proxy
// texts stand in quotes so that an empty text or a stray blank can be seen.
std::ostream& operator<<(std::ostream& out, const SettingsValues& v) {
  return out << "Start=" << v.start << " Soft=" << v.softMode << " Window=" << v.windowMode
             << " SE=" << v.seAndBgm << " Skip=" << v.frameSkip << " Proxy='" << v.proxy << "' Port='"
             << v.proxyPort << "' Shot=" << v.screenShot << " F12=" << v.f12Reset
             << " Display=" << v.displayNumber << " OldDX=" << v.oldDirectX << " Clip=" << v.clipBoard
             << " Main=" << v.mainText << " Selected=" << v.selectedText;
}

// What a reading gives for keys that are absent. Not all of it is zero: window mode, screen shot,
// F12 reset and clipboard are 1, and sound is 3, so zeroed globals would not pass for a correct
// reading.
const SettingsValues kMissing{0, 0, 1, 3, 0, "", "", 1, 1, 0, 0, 1, 0, 0};

// Values unlike every missing value, so a key that is not read shows.
const SettingsValues kDistinct{1, 1, 0, 2, 2, "proxy.example", "8080", 0, 0, 2, 1, 0, 1, 1};

// Leaves v.start unused; a test that needs the start value passes it to the reader or writer
// itself.
void SetGlobals(const SettingsValues& v) {
  SoftModeFlag = v.softMode;
  WindowModeFlag = v.windowMode;
  SEandBGM = v.seAndBgm;
  FrameSkip = v.frameSkip;
  Proxy = v.proxy;
  ProxyPort = v.proxyPort;
  ScreenShotFlag = v.screenShot;
  F12_Reset = v.f12Reset;
  Display_Number = v.displayNumber;
  Old_DirectX_Use = v.oldDirectX;
  ClipBoard_Use = v.clipBoard;
  MainText_to_ClipBoard = v.mainText;
  SelectedText_to_ClipBoard_F2 = v.selectedText;
}

SettingsValues GlobalsWithStart(int start) {
  return {start,          SoftModeFlag,   WindowModeFlag, SEandBGM,      FrameSkip,
          Proxy,          ProxyPort,      ScreenShotFlag, F12_Reset,     Display_Number,
          Old_DirectX_Use, ClipBoard_Use, MainText_to_ClipBoard, SelectedText_to_ClipBoard_F2};
}

// Reads into the globals the way the start-up does, after filling them with other values.
SettingsValues ReadText(const std::string& text) {
  SetGlobals(kDistinct);
  // -7 is the start value of neither table, so a reader that never stores a start value is
  // noticed.
  int start = -7;
  ApplyGameIniText(text, &start, &SoftModeFlag, &WindowModeFlag, &SEandBGM, &FrameSkip);
  return GlobalsWithStart(start);
}

// Works on its own copy, so kMissing stays as it is and an expected result names only what differs
// from it. The lambdas passed in must not capture, or they would not convert to the function
// pointer.
SettingsValues With(SettingsValues v, void (*change)(SettingsValues&)) {
  change(v);
  return v;
}

// Expects text with bare line feeds: "a\n" becomes "a\r\n", but text that already has CR LF would
// end up with two CRs.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Holds the same values as kDistinct, so one text serves both as the expected output and as input
// whose reading is known.
const char kJapaneseText[] =
    "Start=1\nSoftModeFlag=1\nWindowModeFlag=0\n"
    "SEandBGM=2  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
    "FrameSkip=2\nProxy=proxy.example\nProxyPort=8080\nScreenShotFlag=0\nF12_Reset=0\n"
    "Display_Number=2\nOld_DirectX_Use=1\nClipBoard_Use=0\nMainText_to_ClipBoard=1\n"
    "SelectedText_to_ClipBoard_F2=1\n";

// Differs from the Japanese text only in the remark after SEandBGM; keys, values and their order
// are the same.
const char kEnglishText[] =
    "Start=1\nSoftModeFlag=1\nWindowModeFlag=0\n"
    "SEandBGM=2  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n"
    "FrameSkip=2\nProxy=proxy.example\nProxyPort=8080\nScreenShotFlag=0\nF12_Reset=0\n"
    "Display_Number=2\nOld_DirectX_Use=1\nClipBoard_Use=0\nMainText_to_ClipBoard=1\n"
    "SelectedText_to_ClipBoard_F2=1\n";

// Keeps the settings, the interface language and the executable folder of the process intact.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 0 only fills the start field, which SetGlobals ignores on the way back.
    saved_ = GlobalsWithStart(0);
    savedLanguage_ = InterfaceLanguage;
    savedExeFolder_ = ExeFolder;
  }
  void TearDown() override {
    SetGlobals(saved_);
    InterfaceLanguage = savedLanguage_;
    ExeFolder = savedExeFolder_;
  }

 private:
  SettingsValues saved_{};
  int savedLanguage_ = 0;
  std::string savedExeFolder_;
};

struct ReadCase {
  const char* name;
  std::string text;
  SettingsValues expected;
};

// Each row pins one reading rule. A key that is present but has no number gives 0, not its missing
// value: "F12_Reset=" yields 0 although an absent F12_Reset yields 1. Digits count up to the first
// other character, so "-3x" is -3. Keys match anywhere in the text, even behind # or inside a
// longer word: "#Start=5" beats the later "Start=1", and "xxSEandBGM=1" beats "SEandBGM=2".
TEST_F(SettingsTest, ReadsEachKeyByTheFileRules) {
  const ReadCase cases[] = {
      {"empty text", "", kMissing},
      {"written file reads back", WithCrLf(kJapaneseText), kDistinct},
      {"Start only", "Start=1\r\n", With(kMissing, [](SettingsValues& v) { v.start = 1; })},
      {"comment after the number", "SEandBGM=2  # 0:SE･BGMなし 1:SEのみ\r\n",
       With(kMissing, [](SettingsValues& v) { v.seAndBgm = 2; })},
      {"blanks inside key and around =", "W i n d o w M o d e F l a g   =   0\r\n",
       With(kMissing, [](SettingsValues& v) { v.windowMode = 0; })},
      {"not a number", "FrameSkip=abc\r\nDisplay_Number=-3x\r\nF12_Reset=\r\n",
       With(kMissing, [](SettingsValues& v) { v.frameSkip = 0; v.displayNumber = -3; v.f12Reset = 0; })},
      {"proxy drops the CR before the line feed", "Proxy=NO\r\nProxyPort=8080\r\n",
       With(kMissing, [](SettingsValues& v) { v.proxy = "NO"; v.proxyPort = "8080"; })},
      {"proxy loses its blanks, keeps other text", "Proxy = my host:x#1 \nProxyPort=80 80",
       With(kMissing, [](SettingsValues& v) { v.proxy = "myhost:x#1"; v.proxyPort = "8080"; })},
      {"first occurrence anywhere wins", "#Start=5\nStart=1\nxxSEandBGM=1\nSEandBGM=2",
       With(kMissing, [](SettingsValues& v) { v.start = 5; v.seAndBgm = 1; })},
      {"last line without line feed", "Old_DirectX_Use=1",
       With(kMissing, [](SettingsValues& v) { v.oldDirectX = 1; })},
      {"sign and leading tab", "FrameSkip=\t+2\nSoftModeFlag=-1\n",
       With(kMissing, [](SettingsValues& v) { v.frameSkip = 2; v.softMode = -1; })},
      {"huge file", std::string(200000, '#') + "\r\nClipBoard_Use=0\r\n" + std::string(100000, ';'),
       With(kMissing, [](SettingsValues& v) { v.clipBoard = 0; })},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadText(c.text), c.expected) << c.name;
  }
}

TEST_F(SettingsTest, LeavesAPlaceThatIsNotGivenAlone) {
  SetGlobals(kDistinct);
  // The text gives the three settings passed as nullptr values unlike those in kDistinct, such as
  // WindowModeFlag=1 against 0, so a write to the global behind a null place would show.
  ApplyGameIniText("SoftModeFlag=0\nWindowModeFlag=1\nSEandBGM=3\nFrameSkip=0\nScreenShotFlag=1\n", nullptr,
                   &SoftModeFlag, nullptr, nullptr, nullptr);
  EXPECT_EQ(SoftModeFlag, 0);
  EXPECT_EQ(WindowModeFlag, kDistinct.windowMode);
  EXPECT_EQ(SEandBGM, kDistinct.seAndBgm);
  EXPECT_EQ(FrameSkip, kDistinct.frameSkip);
  // The settings without a place are always taken from the text.
  EXPECT_EQ(ScreenShotFlag, 1);
  // Proxy is not in the text, so it falls back to its missing value instead of keeping
  // "proxy.example".
  EXPECT_EQ(Proxy, "");
}

TEST_F(SettingsTest, FormatsTheFileInTheInterfaceLanguage) {
  SetGlobals(kDistinct);
  FrameSkip = 0;  // the frame-skip value is the argument, not the global
  InterfaceLanguage = 0;
  // The arguments are the start value and the frame skip. The formatted text has bare line feeds;
  // the CRs are seen only in the written file.
  EXPECT_EQ(FormatGameIniText(1, 2), kJapaneseText);
  InterfaceLanguage = 1;
  EXPECT_EQ(FormatGameIniText(1, 2), kEnglishText);
}

// Writes and reads a real Game.ini in a folder of its own.
class GameIniFileTest : public SettingsTest {
 protected:
  void SetUp() override {
    // The base must run first, since it saves ExeFolder before this fixture replaces it.
    SettingsTest::SetUp();
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::wstring(temp) + L"vd-settings-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    // One UTF-16 unit takes at most three bytes in UTF-8, so any path that fits MAX_PATH fits here
    // too. The length -1 below converts the terminator as well, which the assignment to ExeFolder
    // needs.
    char utf8[MAX_PATH * 3];
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, folder_.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr), 0);
    ExeFolder = utf8;
    // Removes a file left by an earlier run, so that each test starts without one.
    DeleteFileW(FilePath().c_str());
  }
  void TearDown() override {
    // RemoveDirectoryW only removes an empty folder, so the file has to go first.
    DeleteFileW(FilePath().c_str());
    RemoveDirectoryW(folder_.c_str());
    SettingsTest::TearDown();
  }

  std::wstring FilePath() const { return folder_ + L"Game.ini"; }

  // Binary mode keeps CR LF as stored, so line ends can be compared exactly. A missing file gives
  // an empty string.
  std::string FileBytes() const {
    std::string bytes;
    if (FILE* file = _wfopen(FilePath().c_str(), L"rb")) {
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
      std::fclose(file);
    }
    return bytes;
  }

  void PutFile(const std::string& bytes) const {
    FILE* file = _wfopen(FilePath().c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  // The counterpart of ReadText that goes through the file: the same prefilled globals and the
  // same -7.
  SettingsValues ReadFile() {
    SetGlobals(kDistinct);
    int start = -7;
    ReadGameIni(&start, &SoftModeFlag, &WindowModeFlag, &SEandBGM, &FrameSkip);
    return GlobalsWithStart(start);
  }

 private:
  std::wstring folder_;
};

TEST_F(GameIniFileTest, WritesCrLfLinesThatReadBackUnchanged) {
  InterfaceLanguage = 1;
  SetGlobals(kDistinct);
  ASSERT_TRUE(WriteGameIni(1, 2));
  const std::string first = FileBytes();
  EXPECT_EQ(first, WithCrLf(kEnglishText));

  // Besides checking the values, this refills the globals from the file, so the second write below
  // puts out what was read. A CR kept in Proxy would then appear as an extra byte.
  EXPECT_EQ(ReadFile(), kDistinct);
  // A second round must not let the proxy texts pick up the line ends.
  ASSERT_TRUE(WriteGameIni(1, 2));
  EXPECT_EQ(FileBytes(), first);
}

TEST_F(GameIniFileTest, MissingFileGivesTheMissingValues) {
  EXPECT_EQ(ReadFile(), kMissing);
}

TEST_F(GameIniFileTest, ReadsAFileLargerThanAnyFixedBuffer) {
  PutFile(std::string(50000, '#') + "\r\nFrameSkip=2\r\nProxy=far.example\r\n");
  EXPECT_EQ(ReadFile(), With(kMissing, [](SettingsValues& v) { v.frameSkip = 2; v.proxy = "far.example"; }));
}

TEST_F(GameIniFileTest, UndecidedSoftModeIsTakenFromTheFileBeforeWriting) {
  InterfaceLanguage = 0;
  SetGlobals(kMissing);
  PutFile("SoftModeFlag=1\r\n");
  SoftModeFlag = -1;
  ASSERT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(SoftModeFlag, 1);
  // The line break in front matters: the file put there began with this key, so the search
  // succeeds only once the file has been rewritten with the Start line ahead of it.
  EXPECT_NE(FileBytes().find("\r\nSoftModeFlag=1\r\n"), std::string::npos);

  // Without the key in the file it falls back to hardware drawing.
  PutFile("Start=1\r\n");
  SoftModeFlag = -1;
  ASSERT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(SoftModeFlag, 0);
  EXPECT_NE(FileBytes().find("\r\nSoftModeFlag=0\r\n"), std::string::npos);
}


// A shutdown on a full disk: the settings of the last good write stay whole, and the failure is
// reported and answered as one, never as a written file.
TEST_F(GameIniFileTest, AFailedWriteKeepsTheOldFileAndReportsTheFailure) {
  InterfaceLanguage = 0;
  SetGlobals(kDistinct);
  ASSERT_TRUE(WriteGameIni(1, 2));
  const std::string previous = FileBytes();
  ASSERT_EQ(previous, WithCrLf(kJapaneseText));

  std::vector<std::wstring> boxes;
  // The handler records each message instead of showing a box, which would halt the run. It refers
  // to the local vector, so it is taken out again before the test ends.
  SetDataMessageBox([&boxes](const std::wstring& text, const std::wstring& caption, unsigned) {
    boxes.push_back(caption + L"|" + text);
    return 1;
  });
  struct Case {
    const char* what;
    SaveFilePlatform platform;
  };
  // Each case starts from a default platform and makes a single step fail, first the writing of
  // bytes and then the replacing of the old file.
  Case cases[2] = {{"the disk is full", {}}, {"the new file cannot take the old one's place", {}}};
  cases[0].platform.write = [](void*, const uint8_t*, uint32_t) { return false; };
  cases[1].platform.replace = [](const std::string&, const std::string&) { return false; };
  // Values unlike those in the file, so a write that went through in spite of the failure would
  // change its bytes.
  SetGlobals(kMissing);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so the count of one below means one message per failed write.
    boxes.clear();
    SetSaveFilePlatform(std::move(c.platform));
    EXPECT_FALSE(WriteGameIni(0, 0));
    EXPECT_EQ(FileBytes(), previous);
    EXPECT_EQ(GetFileAttributesW((FilePath() + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES) << "no partial file is left";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"書き込みエラー|Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
  }
  SetSaveFilePlatform({});
  SetDataMessageBox(nullptr);
  // With the default platform back, the same write succeeds, so the earlier failures leave nothing
  // behind that blocks a later one.
  EXPECT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(ReadFile(), kMissing);
}

}  // namespace
