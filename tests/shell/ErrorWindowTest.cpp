/*
 * Follows an error report through its whole life: the gate that may refuse it, the entry in the
 * log file, the layout and drawing of its three lines, and the wait until a key, a click or an end
 * request closes it. The fixture replaces the window's platform with functions that count calls,
 * record what is drawn and feed scripted input, so the tests need no real window or user. The
 * death tests at the end run in child processes, because there the report is followed by the end
 * of the program.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/shell/DebugLogWindow.h"
#include "game/shell/ErrorWindow.h"
#include "game/shell/GameExit.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/GameFont.h"
#include "game/shell/GameInput.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/SystemStateLinks.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"
#include "tests/data/DataFixtures.h"

namespace VD_UNITY_ID {

namespace fs = std::filesystem;

// Decide is down but was not pressed on this poll; only a run of such polls closes the window.
GameInput Held() {
  GameInput input;
  input.decide = 1;
  return input;
}
// A fresh press closes the window on the poll that reads it, which is why an empty script falls
// back to this input.
GameInput Pressed() {
  GameInput input;
  input.decide = input.decideNew = 1;
  return input;
}

class ErrorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order must match the type of saved and the std::tie in TearDown; several neighbours
    // share a type, so a swap would compile and restore the wrong globals.
    saved = {static_cast<RunStateValues&>(TheRunState), ExeFolder, LastErrorText, DebugLogText, CurrentExecutionPosition, FrameCommandCount,
             TheGameInput, GameDefaultFont(), InterfaceLanguage, ScreenWidth, ScreenScale, GameLanguageCode};
    // ctest runs every test in a process of its own, several at once: each takes its own folder.
    folder = fs::temp_directory_path() / ("vd-error-window-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    previousFolder = fs::current_path();
    // The error log is written to the current folder, not to ExeFolder, so this is what keeps each
    // process's log apart.
    fs::current_path(folder);

    TheRunState = RunState();
    TheRunState.Scene = 1;
    // Serves only as text to be cut out of messages; the folder need not exist.
    ExeFolder = "C:/Games/Quest/";
    DebugLogText.clear();
    CurrentExecutionPosition = {};
    FrameCommandCount = 0;
    InterfaceLanguage = 1;
    GameLanguageCode = 0;
    ScreenWidth = 640;
    ScreenScale = 1;

    ErrorWindowPlatform platform;
    platform.endRequested = [this] { return endRequested; };
    // Counting starts at 1 and an endAtPump of 0 means that no end is requested. Once the count is
    // reached, each later pump asks for the end as well.
    platform.pumpMessages = [this] {
      ++pumps;
      return endAtPump != 0 && pumps >= endAtPump;
    };
    platform.updateInput = [this] {
      ++polls;
      // An empty script presses decide, so no test can wait forever.
      TheGameInput = script.empty() ? Pressed() : script.front();
      if (!script.empty()) script.pop_front();
    };
    platform.wait = [this](int ms) { waits.push_back(ms); };
    platform.testPlayKeys = [this] { ++testPlayKeys; };
    // The window gives the font size back before it returns, so the font it draws with can be seen
    // only from in here.
    platform.draw = [this](const ErrorWindowLayout& layout) {
      drawn.push_back(layout);
      fontWhileDrawn = GameDefaultFont();
    };
    SetErrorWindowPlatform(platform);
  }

  void TearDown() override {
    // The functions installed by SetUp point to this fixture and must not outlive it.
    SetErrorWindowPlatform({});
    // Windows refuses to delete the current folder of a process, so the test leaves it before
    // removing it.
    fs::current_path(previousFolder);
    fs::remove_all(folder);
    DefaultFontSettings font;
    std::tie(static_cast<RunStateValues&>(TheRunState), ExeFolder, LastErrorText, DebugLogText, CurrentExecutionPosition, FrameCommandCount, TheGameInput,
             font, InterfaceLanguage, ScreenWidth, ScreenScale, GameLanguageCode) = saved;
    SetGameDefaultFont(font);
  }

  std::string LogBytes() {
    // Binary mode keeps every carriage return visible to the comparisons. A missing file reads as
    // an empty string, so a test that must tell the two apart asks fs::exists.
    std::ifstream file(folder / ErrorLogFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::tuple<RunStateValues, std::string, std::string, std::string, ExecutionPosition, int32_t, GameInput, DefaultFontSettings, int,
             int, int, int>
      saved;
  fs::path folder, previousFolder;
  bool endRequested = false;
  int endAtPump = 0;
  int pumps = 0, polls = 0, testPlayKeys = 0;
  std::deque<GameInput> script;
  std::vector<int> waits;
  std::vector<ErrorWindowLayout> drawn;
  DefaultFontSettings fontWhileDrawn;
};

TEST_F(ErrorWindowTest, EveryEntryIsLoggedWithItsSeparator) {
  ShowErrorWindow("line one", "", "größe");
  ShowErrorWindow("second", "two", "three");
  // Each line ends in CR CR LF, which is what CR LF becomes when it is written through a text-mode
  // stream on Windows. An empty line still gets its own line end, and a second report is appended
  // after the first one's separator.
  EXPECT_EQ(LogBytes(),
            "line one\r\r\n\r\r\ngröße\r\r\n--------------------\r\r\n"
            "second\r\r\ntwo\r\r\nthree\r\r\n--------------------\r\r\n");
  // LastErrorText holds the latest report alone, its three lines joined by a plain LF.
  EXPECT_EQ(LastErrorText, "second\ntwo\nthree");
  EXPECT_EQ(drawn.size(), 2u);
}

TEST_F(ErrorWindowTest, NothingIsLoggedOrShownWhileTheGateIsClosed) {
  struct Gate {
    int scene, rebuild;
  };
  // A Scene of 0 or -1 closes the gate by itself, and so does a pending rebuild while Scene is 1.
  // -1 is also the value that a window leaves behind when it ends the run.
  for (Gate gate : {Gate{0, 0}, Gate{-1, 0}, Gate{1, 1}}) {
    TheRunState.Scene = gate.scene;
    TheRunState.RebuildPending = gate.rebuild;
    EXPECT_FALSE(ErrorWindowCanShow());
    ShowErrorWindow("lost", "", "");
  }
  EXPECT_FALSE(fs::exists(folder / ErrorLogFileName));
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(polls, 0);
  TheRunState.Scene = 1;
  TheRunState.RebuildPending = 0;
  EXPECT_TRUE(ErrorWindowCanShow());
}

// A window that ends the run ends it for the reports that follow: they are neither logged nor shown.
TEST_F(ErrorWindowTest, AWindowThatEndsTheRunClosesTheGateForTheRest) {
  // The very next pump asks for the end, so the first window is drawn and logged and then ends the
  // run. The second report finds Scene at -1 and stops at the gate.
  endAtPump = pumps + 1;
  ShowErrorWindow("ends the run", "", "");
  ShowErrorWindow("never shown", "", "");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].texts[0].text, "ends the run");
  EXPECT_EQ(TheRunState.Scene, -1);
  EXPECT_EQ(LogBytes(), "ends the run\r\r\n\r\r\n\r\r\n--------------------\r\r\n");
}

TEST_F(ErrorWindowTest, PathsAreShownRelativeToTheGame) {
  ShowErrorWindow("Cannot read C:/Games/Quest/Data/a.png now", "C:/Games/Quest/Save/x.sav", "see C:/Games/Quest/b");
  // In the first two lines everything up to and including the game's folder goes, even words
  // before it: "Cannot read C:/Games/Quest/Data/a.png now" becomes "Data/a.png now". The third
  // line is left as it was given.
  EXPECT_EQ(LogBytes(), "Data/a.png now\r\r\nSave/x.sav\r\r\nsee C:/Games/Quest/b\r\r\n--------------------\r\r\n");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].texts[0].text, "Data/a.png now");
}

TEST_F(ErrorWindowTest, TheWaitEndsOnAFreshPressOrAfterElevenHeldPolls) {
  struct Case {
    const char* name;
    std::vector<GameInput> script;
    int polls;
  };
  GameInput mouse;
  mouse.mouseLeft = 1;
  GameInput mousePress = mouse;
  mousePress.mouseLeftNew = 1;
  GameInput idle;
  GameInput cancel;  // nothing the window reads: cancel does not close it
  // Decide and the left mouse button feed one count of held polls, and a poll with neither sets it
  // back to zero. In the fourth case three held polls are lost to the idle one, and eleven more
  // with the mouse close the window: 3 + 1 + 11 = 15.
  const Case cases[] = {
      {"held from the start", std::vector<GameInput>(20, Held()), 11},
      {"a fresh press", {idle, idle, Pressed()}, 3},
      {"a mouse click", {idle, mousePress}, 2},
      {"a hold that lets go starts again",
       {Held(), Held(), Held(), idle, mouse, mouse, mouse, mouse, mouse, mouse, mouse, mouse, mouse, mouse, mouse}, 15},
      {"cancel", {cancel, cancel, cancel, Pressed()}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves nine of its twenty inputs unread, so the script is replaced and not
    // added to.
    script.assign(c.script.begin(), c.script.end());
    polls = 0;
    waits.clear();
    ShowErrorWindow("e", "", "");
    EXPECT_EQ(polls, c.polls);
    // The poll that closes the window is not followed by a wait, so eleven polls make ten waits of
    // 16 ms.
    EXPECT_EQ(waits, std::vector<int>(static_cast<size_t>(c.polls - 1), 16));
    EXPECT_EQ(TheRunState.Scene, 1);
  }
}

TEST_F(ErrorWindowTest, FunctionKeysRunTheTestPlayKeysAndClose) {
  GameInput f12;
  f12.f12 = 1;
  GameInput f11;
  f11.f11 = 1;
  f11.decideNew = 1;
  // F12 closes the window without any decide press: a third poll would show that it had not.
  script = {GameInput(), f12};
  ShowErrorWindow("e", "", "");
  EXPECT_EQ(testPlayKeys, 1);
  EXPECT_EQ(polls, 2);
  // F11 comes on the same poll as a decide press here, and the test-play keys must still run
  // before the window closes.
  script = {f11};
  ShowErrorWindow("e", "", "");
  EXPECT_EQ(testPlayKeys, 2);
}

TEST_F(ErrorWindowTest, AnEndRequestEndsTheRunWithTheEntryLogged) {
  endAtPump = 4;  // the second pump of the first wait
  script = {GameInput(), GameInput(), GameInput()};
  ShowErrorWindow("closing", "", "");
  // One poll passes without a press before the end request comes, so it is the request and not the
  // input that closes the window.
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(TheRunState.Scene, -1);
  // The end is marked in two places: Scene goes to -1, and FrameCommandCount jumps from the 0 of
  // SetUp to its limit.
  EXPECT_EQ(FrameCommandCount, FrameCommandLimit);
  EXPECT_EQ(LogBytes(), "closing\r\r\n\r\r\n\r\r\n--------------------\r\r\n");
}

TEST_F(ErrorWindowTest, AnEndRequestBeforeDrawingSkipsTheWindow) {
  // The entry is logged first, and the end request is looked at next, before LastErrorText is set
  // and anything is drawn. The log therefore holds "late" while LastErrorText still says "before".
  endRequested = true;
  LastErrorText = "before";
  ShowErrorWindow("late", "", "");
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(TheRunState.Scene, -1);
  EXPECT_EQ(FrameCommandCount, FrameCommandLimit);
  EXPECT_EQ(LastErrorText, "before");
  EXPECT_NE(LogBytes().find("late"), std::string::npos);
}

TEST_F(ErrorWindowTest, TheDebugLogGetsTheEntryAndWhereTheScriptStood) {
  // The fields appear in the order map event, common event, line. A -1 leaves its part out, so
  // {-1, -1, 7} below gives the line number alone.
  CurrentExecutionPosition = {3, 12, 40};
  ShowErrorWindow("a", "b", "c");
  EXPECT_EQ(DebugLogText, "a\r\nb\r\nc -->[MapEv3/Common12/40line]\r\n");
  CurrentExecutionPosition = {-1, -1, 7};
  InterfaceLanguage = 0;
  ShowErrorWindow("エラー", "", "");
  // The debug log is kept in the game's code page, here Japanese, while the literals are UTF-8.
  // The kana of the message take 9 bytes in UTF-8 but 6 in code page 932, so the expected text
  // must be converted before it is compared.
  const std::string expected = std::string("a\r\nb\r\nc -->[MapEv3/Common12/40line]\r\n") +
                               Utf8ToCodePageText("エラー\r\n\r\n -->[7行]\r\n", "jpn_jpn.932");
  EXPECT_EQ(DebugLogText, expected);
  EXPECT_EQ(DebugLogChanged, 1);
}

TEST_F(ErrorWindowTest, TheWindowDrawsInItsOwnFontAndGivesTheSizeBack) {
  // The fixture does not save this value, so the test puts it back itself.
  const int savedSize = LiveSystemState().defaultFontSize;
  LiveSystemState().defaultFontSize = 22;
  SetGameDefaultFont({"Face", 16, 0, 6});
  ShowErrorWindow("e", "", "");
  EXPECT_EQ(fontWhileDrawn.face, "MS Gothic");
  EXPECT_EQ(fontWhileDrawn.size, 11);
  EXPECT_EQ(fontWhileDrawn.type, 2);
  EXPECT_EQ(fontWhileDrawn.thickness, 5);
  // The size comes back from the system state's defaultFontSize, 22, and not from the 16 that was
  // set just before the window opened.
  EXPECT_EQ(GameDefaultFont().size, 22);
  EXPECT_EQ(GameDefaultFont().face, "MS Gothic") << "the face stays";
  InterfaceLanguage = 0;
  ShowErrorWindow("e", "", "");
  EXPECT_EQ(fontWhileDrawn.face, "Meiryo");
  LiveSystemState().defaultFontSize = savedSize;
}

TEST_F(ErrorWindowTest, WideLinesAreDrawnInTwoHalvesOfTheirBytes) {
  ScreenWidth = 641;
  ScreenScale = 2;
  // A fixed width for each byte makes the limits easy to work out: 59 bytes come to 649 pixels,
  // too wide for the 641 of the screen, while "short" takes 55.
  auto width = [](const std::string& text) { return static_cast<int>(text.size()) * 11; };
  const std::string wide = "ab" + std::string(21, 'x') + "ああああああああああああ";  // 59 bytes
  const std::string third(100, 'z');
  ErrorWindowLayout layout = LayoutErrorWindow("short", wide, third, width);
  EXPECT_EQ(layout.left, 0);
  EXPECT_EQ(layout.top, 192);
  EXPECT_EQ(layout.right, 640);
  EXPECT_EQ(layout.bottom, 288);
  EXPECT_EQ((std::array<int, 4>{layout.red, layout.green, layout.blue, layout.alpha}), (std::array<int, 4>{0, 50, 0, 240}));
  ASSERT_EQ(layout.texts.size(), 4u);
  EXPECT_EQ(layout.texts[0].text, "short");
  EXPECT_EQ(layout.texts[0].y, 200);
  EXPECT_EQ(layout.texts[1].y, 234);
  EXPECT_EQ(layout.texts[2].y, 244);
  EXPECT_EQ(layout.texts[1].text + layout.texts[2].text, wide);
  // 59 / 2 rounds down to 29. That is 23 single-byte letters and two kana of three bytes, so this
  // cut happens to fall between characters; the next case does not.
  EXPECT_EQ(layout.texts[1].text.size(), 29u) << "half of 59 bytes";
  EXPECT_EQ(layout.texts[3].text, third) << "the third line is never split";
  EXPECT_EQ(layout.texts[3].y, 260);
  for (const ErrorWindowText& text : layout.texts) EXPECT_EQ(text.x, 10);

  // The cut counts bytes, wherever a character lies.
  const std::string kana = "aああああああああああああああああああああああ";  // 1 + 22 x 3 = 67 bytes
  // Half of 67 rounds down to 33. The "a" and ten kana end at byte 31, so the cut leaves two bytes
  // of the eleventh kana in the first half. The two empty lines still get a text each, which makes
  // four.
  layout = LayoutErrorWindow(kana, "", "", width);
  ASSERT_EQ(layout.texts.size(), 4u);
  EXPECT_EQ(layout.texts[0].text, kana.substr(0, 33)) << "half of 67 bytes, inside the eleventh kana";
  EXPECT_EQ(layout.texts[1].text, kana.substr(33));
  EXPECT_EQ(layout.texts[1].y, 210);

  ScreenWidth = 640;
  ScreenScale = 1;
  auto tenEach = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };
  // 64 letters come to exactly 640 pixels, the width of the screen, and are split; 63 come to 630
  // and stay whole. With the empty third line that makes four texts.
  layout = LayoutErrorWindow(std::string(64, 'w'), std::string(63, 'w'), "", tenEach);
  ASSERT_EQ(layout.texts.size(), 4u);
  EXPECT_EQ(layout.texts[1].y, 210) << "as wide as the screen is too wide";
  EXPECT_EQ(layout.texts[2].text.size(), 63u);
}

// A log that cannot be appended to is deleted and made anew: one that another program holds
// without sharing its writing is gone with its entries once that program lets it go. One that
// cannot be made again is skipped, and the window shows all the same.
TEST_F(ErrorWindowTest, ALogThatCannotBeAppendedToIsMadeAnew) {
  EXPECT_TRUE(AppendErrorLog("first"));
  const std::wstring log = (folder / ErrorLogFileName).wstring();
  // The holder shares reading and deletion but not writing, so an append is refused while the log
  // may still be deleted. Without FILE_SHARE_DELETE the deletion would fail too, and "first" would
  // still be there afterwards.
  HANDLE holder = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(AppendErrorLog("second"));
  CloseHandle(holder);
  EXPECT_EQ(LogBytes().find("first"), std::string::npos) << "the old log was deleted: " << LogBytes();

  fs::remove(folder / ErrorLogFileName);
  // A folder with something in it can be neither opened as a log nor removed by a plain delete.
  // That "kept" survives shows that the error log does not clear a folder to make room for itself.
  fs::create_directory(folder / ErrorLogFileName);
  fs::create_directory(folder / ErrorLogFileName / "kept");
  EXPECT_FALSE(AppendErrorLog("third"));
  EXPECT_TRUE(fs::exists(folder / ErrorLogFileName / "kept"));
  ShowErrorWindow("shown anyway", "", "");
  EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(ErrorWindowTest, TheDataLayersReportsReachTheWindow) {
  // The data layer is linked to this local variable itself, so the links must be cleared before
  // the test returns.
  int runLevel = 0;
  LinkShellToData(runLevel);
  // Addresses are compared, not values, to show that the data layer works on the shell's own
  // variables and not on copies of them.
  EXPECT_EQ(&LinkedRunState(), &TheRunState);
  EXPECT_EQ(&LinkedFrameSkipSetting(), &FrameSkip);
  EXPECT_EQ(&LinkedRunFrameSkipLevel(), &runLevel);
  EXPECT_EQ(&LinkedProxyPort(), &ProxyPort);
  EXPECT_TRUE(DataErrorWindowReady());
  CurrentExecutionPosition = {-1, 4, 9};
  EXPECT_EQ(DataErrorLocation(), "Process mark:[CommonEv 4 Live 9] ");
  ShowDataErrorWindow("from data", "", "");
  EXPECT_EQ(LastErrorText, "from data\n\n");
  // The data layer's question about readiness follows the same gate, so a closed scene makes it
  // false.
  TheRunState.Scene = 0;
  EXPECT_FALSE(DataErrorWindowReady());
  // Clears the hooks and the links again; one of the links refers to runLevel, which ends with
  // this test.
  SetDataErrorWindow(nullptr);
  SetDataErrorWindowReady(nullptr);
  SetDataErrorLocation(nullptr);
  LinkShellValues({});
}

// A death test's child runs the test again from its start: the parent's process id, handed down
// in the environment, names the one folder both use.
fs::path DeathTestFolder(const char* name) {
  constexpr const char* Owner = "VD_DEATH_TEST_OWNER";
  char inherited[32] = {};
  std::string owner;
  // The result is 0 when the variable is not set, which is the parent's case. It then stores its
  // own id, and the child it starts later inherits the variable and takes this branch.
  if (GetEnvironmentVariableA(Owner, inherited, sizeof inherited) > 0) {
    owner = inherited;
  } else {
    owner = std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA(Owner, owner.c_str());
  }
  return fs::temp_directory_path() / (std::string(name) + "-" + owner);
}

// The game ends from inside a frame that is being drawn (a map with a tile code it cannot draw):
// the window is shown before the process ends, and the exit code stays.
TEST(ExitInsideAFrameDeathTest, ShowsTheWindowFirst) {
  // In this style the child starts the test program anew and runs the test from the top, so the
  // steps before EXPECT_EXIT happen in both processes and must bear being repeated.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path folder = DeathTestFolder("vd-exit-in-frame");
  fs::create_directories(folder);
  fs::remove(folder / ErrorLogFileName);
  EXPECT_EXIT(
      {
        fs::current_path(folder);
        ExeFolder.clear();
        InstallErrorWindowHooks();
        TheRunState = RunState();
        TheRunState.Scene = 1;
        ErrorWindowPlatform platform;
        platform.endRequested = [] { return false; };
        platform.pumpMessages = [] { return false; };
        platform.updateInput = [] { TheGameInput = Pressed(); };
        platform.wait = [](int) {};
        platform.draw = [](const ErrorWindowLayout& layout) { std::fprintf(stderr, "shown: %s\n", layout.texts[0].text.c_str()); };
        SetErrorWindowPlatform(platform);
        ShowErrorWindow("tile -7", "", "");
        ExitGame(1);
      },
      ::testing::ExitedWithCode(1), "shown: tile -7");
  // The child wrote this file and the parent reads it after the child has ended. A single entry
  // shows that ExitGame itself adds nothing to the log.
  std::ifstream log(folder / ErrorLogFileName, std::ios::binary);
  const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_EQ(logged, "tile -7\r\r\n\r\r\n\r\r\n--------------------\r\r\n");
  // Windows does not delete a file that is open this way, so the stream is closed before the
  // folder is removed.
  log.close();
  SetEnvironmentVariableA("VD_DEATH_TEST_OWNER", nullptr);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Where the child of a death test marks that a shutdown ran.
std::string ShutdownMarkPath;
// std::atexit takes a plain function without arguments, so the path has to be a global. That
// string is constructed before the handler is registered, and so it still exists when the handler
// runs. The temporary stream is closed at the end of the statement, which puts the mark on the
// disk.
void MarkShutdown() { std::ofstream(ShutdownMarkPath) << "shutdown"; }

// A data file found damaged while the game runs is reported through the error window alone, which
// keeps its gate: while the window is open the player reads the report; during a data reload,
// whose rebuild is still pending, the report is neither shown nor logged. Either way the file is
// moved aside, no message box opens, and the program ends with code 1 at once, with no shutdown
// sequence run on the way out.
TEST(DamagedDataInPlayDeathTest, EndsThroughTheErrorWindowWithTheRename) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path folder = DeathTestFolder("vd-damaged-in-play");
  fixture::CommonEventFile events;
  events.events.resize(2);
  std::vector<uint8_t> bytes = fixture::BuildCommonEventFile(events);
  bytes[2] = static_cast<uint8_t>(bytes[2] + 1);  // the check byte no longer matches the body
  const fs::path file = folder / "BasicData" / "CommonEvent.dat";

  struct Case {
    const char* what;
    int rebuildPending;
    const char* output;  // what the child writes to its error stream
    const char* logged;  // the error log afterwards
  };
  // An empty pattern matches any output, so the second case rests on the exit code and on the
  // empty log.
  const Case cases[] = {
      {"the window is open", 0, "shown: .*CommonEvent\\.dat", "CommonEvent.dat"},
      {"a reload waits for its rebuild", 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run renames the data file and may leave a log, so each case starts from a new folder
    // with a newly written damaged file.
    fs::remove_all(folder);
    fs::create_directories(folder / "BasicData");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const int rebuildPending = c.rebuildPending;
    EXPECT_EXIT(
        {
          fs::current_path(folder);
          ExeFolder.clear();
          DataFolderName = folder.generic_string() + "/";
          int runLevel = 0;
          LinkShellToData(runLevel);
          TheRunState = RunState();
          TheRunState.Scene = 1;
          TheRunState.RebuildPending = rebuildPending;
          SetDataMessageBox([](const std::wstring& text, const std::wstring&, unsigned) {
            std::fprintf(stderr, "box: %s\n", WideToUtf8(text.c_str()));
            // Code 4 is not the expected 1, so a message box that opens fails the test at once and
            // does not wait for a user.
            std::_Exit(4);
            return 1;
          });
          ErrorWindowPlatform platform;
          platform.endRequested = [] { return false; };
          platform.pumpMessages = [] { return false; };
          platform.updateInput = [] { TheGameInput = Pressed(); };
          platform.wait = [](int) {};
          platform.draw = [](const ErrorWindowLayout& layout) { std::fprintf(stderr, "shown: %s\n", layout.texts[0].text.c_str()); };
          SetErrorWindowPlatform(platform);
          ShutdownMarkPath = (folder / "shutdown-ran").string();
          std::atexit(MarkShutdown);
          LoadCommonEventFile("BasicData/CommonEvent.dat");
        },
        ::testing::ExitedWithCode(1), c.output);
    // The child registers MarkShutdown with std::atexit, so an ordinary exit would have left the
    // mark file behind.
    EXPECT_FALSE(fs::exists(folder / "shutdown-ran")) << "the process ended without its shutdown";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(fs::path(file.string() + ".broken")));
    std::ifstream log(folder / ErrorLogFileName, std::ios::binary);
    const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    log.close();
    // An empty expectation demands an empty or missing log, since searching for an empty string
    // would succeed in any text.
    if (*c.logged) {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    } else {
      EXPECT_EQ(logged, "");
    }
  }
  // The variable belongs to the whole process and would otherwise be handed to any child started
  // later.
  SetEnvironmentVariableA("VD_DEATH_TEST_OWNER", nullptr);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
