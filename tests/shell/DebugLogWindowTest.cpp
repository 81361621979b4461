#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/shell/DebugLogWindow.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace VD_UNITY_ID {

namespace fs = std::filesystem;

// A log of numbered lines, exactly the given number of bytes long.
std::string LogOfSize(size_t bytes) {
  std::string log;
  for (int line = 0; log.size() < bytes; ++line) log += "line " + std::to_string(line) + "\r\n";
  log.resize(bytes);
  return log;
}

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8.c_str()); }

std::wstring ControlText(HWND dialog, int control) {
  HWND item = GetDlgItem(dialog, control);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  return text;
}

class DebugLogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs every test in a process of its own, several at once: each takes its own folder.
    folder = fs::temp_directory_path() / ("vd-debug-log-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    previousFolder = fs::current_path();
    fs::current_path(folder);
    ExeFolder = folder.string() + "/";
    GameLanguageCode = 0;
    TheRunState = RunState();  // scene 0: the save's report is not shown
    DebugLogText.clear();
    DebugLogChanged = 0;
    SetDebugLogFileOpener([this](const std::string& path) { opened.push_back(path); });
  }

  void TearDown() override {
    DebugLogWindow_Close();
    SetDebugLogFileOpener({});
    VaDed::WindowState.mainWindow = nullptr;
    fs::current_path(previousFolder);
    fs::remove_all(folder);
  }

  std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  fs::path folder, previousFolder;
  std::vector<std::string> opened;
};

TEST(DebugLogShownText, ShowsTheLastTwoThousandBytes) {
  const std::string log2500 = LogOfSize(2500);
  const std::string log1999 = LogOfSize(1999);
  const std::string before = LogOfSize(2100);
  const std::string backslashAtEnd = before + "C:\x01\x02\x01save\r\n";  // 11 bytes after the 2100
  std::string zeroInTail = LogOfSize(2100);
  zeroInTail[1500] = '\0';
  // Other control codes of game text (a colour here) are shown as they stand.
  const std::string colour = "say \x01\x03\x05" "2 hi\r\n";
  struct Case {
    const char* what;
    const std::string& log;
    std::string shown;
  } cases[] = {
      {"a log of 2500 bytes from byte 500", log2500, log2500.substr(500)},
      {"a shorter log whole", log1999, log1999},
      {"a literal backslash restored", backslashAtEnd, before.substr(111) + "C:\\save\r\n"},
      {"up to a zero byte", zeroInTail, zeroInTail.substr(100, 1400)},
      {"other control codes kept", colour, colour},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugLogShownText(c.log), c.shown) << c.what;
}

TEST_F(DebugLogWindowTest, SavingWritesCrLfLinesToAFullPathInTheGameFolder) {
  // The stored log already ends its lines with CR LF; the file must not get CR CR LF.
  DebugLogText = "first\r\nC:\x01\x02\x01" "data\r\n\x01\x03\x05" "2last\r\n";
  for (const std::string& exeFolder : {ExeFolder, std::string()}) {
    ExeFolder = exeFolder;
    fs::remove(folder / DebugLogFileName);
    opened.clear();
    SaveDebugLog();
    EXPECT_EQ(FileBytes(folder / DebugLogFileName), "first\r\nC:\\data\r\n\x01\x03\x05" "2last\r\n") << "folder '" << exeFolder << "'";
    ASSERT_EQ(opened.size(), 1u);
    // The shell gets the full path of the file just written, never a bare name it would search for.
    EXPECT_TRUE(fs::path(Wide(opened[0])).is_absolute()) << opened[0];
    EXPECT_TRUE(fs::equivalent(fs::path(Wide(opened[0])), folder / DebugLogFileName)) << opened[0];
  }
}

TEST_F(DebugLogWindowTest, TheDialogShowsTheLogEndAndReopensEmpty) {
  DebugLogWindow(GetModuleHandleW(nullptr));
  HWND dialog = DebugLogDialogHandle;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DebugWindowOpen, 1);
  EXPECT_EQ(DebugLogChanged, 1);
  EXPECT_EQ(VaDed::WindowState.dialogWindow, dialog) << "the message pump routes the dialog's keys";
  EXPECT_TRUE(IsWindowVisible(dialog));
  wchar_t caption[64] = {};
  GetWindowTextW(dialog, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"デバッグウィンドウ");
  EXPECT_EQ(ControlText(dialog, DebugLogHintControl), L" F3:デバッグウィンドウ切換");
  EXPECT_EQ(ControlText(dialog, DebugLogSaveButton), L"ログ保存");

  // The log is kept in the game's code page, whatever the system's is: a game in another language
  // than the system's (Korean, or Japanese on a Korean system) still reads right, which the
  // control's text in the system's code page would not.
  const bool koreanSystem = GetACP() == 949;
  GameLanguageCode = koreanSystem ? 0 : 2;
  const std::string line = koreanSystem ? "エラー発生\r\n" : "오류 발생\r\n";
  const std::string gameText = Utf8ToCodePageText(line.c_str(), CurrentLocaleName());
  DebugLogText = LogOfSize(2500 - gameText.size()) + gameText;
  DebugLogWindow_Refresh();
  EXPECT_EQ(DebugLogChanged, 0);
  EXPECT_EQ(ControlText(dialog, DebugLogEditControl), Wide(LogOfSize(2500 - gameText.size()).substr(500) + line));

  // Closed with its close box: writers may still add to the log, but it is not shown, and the next
  // opening starts with an empty log.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(DebugWindowOpen, 0);
  EXPECT_EQ(DebugLogDialogHandle, nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(VaDed::WindowState.dialogWindow, nullptr);
  DebugLogText += "while closed\r\n";
  DebugLogChanged = 1;
  DebugLogWindow_Refresh();
  EXPECT_EQ(DebugLogChanged, 1) << "nothing to show it in";

  DebugLogWindow(GetModuleHandleW(nullptr));
  ASSERT_NE(DebugLogDialogHandle, nullptr);
  EXPECT_EQ(DebugLogText, "");
  DebugLogWindow_Refresh();
  EXPECT_EQ(ControlText(DebugLogDialogHandle, DebugLogEditControl), L"");
}

TEST_F(DebugLogWindowTest, TheSaveButtonSavesAndGivesTheGameItsInactiveSettingBack) {
  RunWhenInactive = 0;
  VaDed::Win_SetRunWhenInactive(0);
  DebugLogWindow(GetModuleHandleW(nullptr));
  ASSERT_NE(DebugLogDialogHandle, nullptr);
  DebugLogText = "saved line\r\n";
  SendMessageW(DebugLogDialogHandle, WM_COMMAND, MAKEWPARAM(DebugLogSaveButton, BN_CLICKED), 0);
  EXPECT_EQ(FileBytes(folder / DebugLogFileName), "saved line\r\n");
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(VaDed::WindowState.runWhenInactive, 0);
  EXPECT_EQ(DebugWindowOpen, 1) << "saving leaves the window open";
}

TEST_F(DebugLogWindowTest, TheDialogOpensBesideTheGameWindowWithinItsMonitor) {
  HWND main = CreateWindowExW(0, L"STATIC", L"game", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(main, nullptr);
  VaDed::WindowState.mainWindow = main;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor);
  const int monitorRight = monitor.rcMonitor.right;
  struct Case {
    int left, top, width, height;
    int expectedX;
  } cases[] = {
      {100, 50, 300, 200, 402},                       // right of the game window, 2 pixels apart
      {monitorRight - 320, 80, 300, 200, monitorRight - 200},  // kept 200 pixels inside the monitor
  };
  for (const Case& c : cases) {
    SetWindowPos(main, nullptr, c.left, c.top, c.width, c.height, SWP_NOZORDER);
    DebugLogWindow(GetModuleHandleW(nullptr));
    ASSERT_NE(DebugLogDialogHandle, nullptr);
    RECT rect{};
    GetWindowRect(DebugLogDialogHandle, &rect);
    EXPECT_EQ(rect.left, c.expectedX) << "game window at x " << c.left;
    EXPECT_EQ(rect.top, c.top) << "game window at x " << c.left;
    EXPECT_EQ(GetFocus(), main) << "the game keeps the keyboard";
    DebugLogWindow_Close();
  }
  DestroyWindow(main);
}

}  // namespace
