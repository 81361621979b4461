/*
 * Checks the window title, the replay clock and the debug overlay that DrawTitleLine produces
 * frame by frame. The fixture supplies the clock, frame rates, mouse and keys through a
 * TitleLinePlatform, collects each title that is set, and has drawn texts recorded in DrawnTexts.
 * Tests set the globals, move the time on and draw frames, then compare both lists. DrawTitleLine
 * remembers earlier frames, so ResetTitleLineState must run before each independent sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/events/EventInterpreter.h"
#include "game/display/Picture.h"
#include "game/shell/GameFont.h"
#include "game/shell/GameScene.h"
#include "game/shell/GraphicsCalls.h"
#include "game/shell/KeyReplay.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TitleLine.h"

namespace VD_UNITY_ID {

// Takes a string because a symbol such as ■ is more than one byte and would not fit the char form
// of the std::string constructor.
std::string Repeat(const std::string& symbol, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += symbol;
  return text;
}

const std::string Bars = Repeat("|", 10);

// Only the first ten milliseconds give a symbol each. After that a square stands at 12, 15, 18, 21
// and 24, and a star at 30, 35, 40, 45, 50 and 55. So 60.0 ms shows 10 + 5 + 6 = 21, and longer
// times add none. Tenths are cut off, not rounded: 999 us reads 0.9ms. A negative time counts as
// 0.
TEST(FrameTimeText, OneSymbolPerMillisecondUpToTwentyOne) {
  const int savedLanguage = InterfaceLanguage;
  struct Case {
    int64_t us;
    int language;
    std::string text;
  } cases[] = {
      {12400, 0, "12.4ms" + Bars},  // 10 and 11 are no multiples of 3
      {16000, 0, "16.0ms" + Bars + "■■"},  // 12 and 15
      {16000, 1, "16.0ms" + Bars + "@@"},
      {999, 0, "0.9ms"},
      {-5000, 0, "0.0ms"},
      {30000, 0, "30.0ms" + Bars + Repeat("■", 5)},  // 26 to 29 are no multiples of 5
      {60000, 0, "60.0ms" + Bars + Repeat("■", 5) + Repeat("★", 6)},
      {3600000000LL, 0, "3600000.0ms" + Bars + Repeat("■", 5) + Repeat("★", 6)},  // an hour: still 21
  };
  for (const Case& c : cases) {
    InterfaceLanguage = c.language;
    EXPECT_EQ(FrameTimeText(c.us), c.text) << c.us << " us";
  }
  InterfaceLanguage = savedLanguage;
}

// A second is 60 frames, a minute 3600 and an hour 216000, with leftover frames dropped. 10 *
// 216000 + 3599 is ten hours, 59 seconds and 59 frames, so it reads 10:00:59.
TEST(ReplayClockText, HoursMinutesSecondsOfSixtyFrames) {
  struct Case {
    int32_t frames;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},  {59, "00:00:00"},  {60, "00:00:01"},
      {216000, "01:00:00"}, {216000 + 2 * 3600 + 3 * 60, "01:02:03"}, {10 * 216000 + 3599, "10:00:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplayClockText(c.frames), c.text) << c.frames;
}

// Gives each test a 640x480 screen at scale 1, a title of "Quest Ver1" and a fake platform whose
// answers are the fields below. The basic data and the main interpreter are copied and put back,
// since other tests share them.
class TitleLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBasic = GameBasicData;
    savedMain = LiveSystemState().mainInterpreter;
    ResetTitleLineState();
    TheRunState = RunState();
    TestPlayMode = 0;
    ScreenScale = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    InterfaceLanguage = 0;
    FrameCommandCount = 0;
    ReplayRunning = 0;
    PictureList_Clear(LivePictures, true);
    CommonEventRunners.clear();
    // The two title texts are written by index below, so the list must reach as far as the suffix.
    if (GameBasicData.texts.size() <= TextTitleSuffix) GameBasicData.texts.resize(TextTitleSuffix + 1);
    GameBasicData.texts[TextTitle] = "Quest";
    GameBasicData.texts[TextTitleSuffix] = " Ver1";
    RecordDrawnTexts = true;
    DrawnTexts.clear();

    TitleLinePlatform platform;
    platform.milliseconds = [this] { return now; };
    platform.extendRate = [this] { return rate; };
    platform.setTitle = [this](const std::string& text) { titles.push_back(text); };
    platform.internalRate = [this] { return internalRate; };
    platform.mousePosition = [this](int& x, int& y) {
      x = mouseX;
      y = mouseY;
    };
    platform.graphHandleCount = [] { return 7; };
    platform.overlayKeyHeld = [this] { return overlayHeld; };
    platform.cursorLock = [this] { return cursorLock; };
    SetTitleLinePlatform(platform);
  }

  void TearDown() override {
    // The lambdas hold a pointer to this fixture and must not stay installed once it is gone.
    SetTitleLinePlatform({});
    RecordDrawnTexts = false;
    ReplayRunning = 0;
    PictureList_Clear(LivePictures, true);
    CommonEventRunners.clear();
    GameBasicData = savedBasic;
    LiveSystemState().mainInterpreter = savedMain;
  }

  // Draws frames stepMs apart, the first at the current time.
  void Frames(int count, int stepMs, double speedFactor = 1.0) {
    for (int i = 0; i < count; ++i) {
      // The clock moves only between the frames of one call. With a count of 1 the frame is drawn
      // at the current time and stepMs has no effect, so repeated single frames share one moment.
      if (i > 0) now += stepMs;
      DrawTitleLine(speedFactor);
    }
  }

  // Finds the first text that matches exactly, trailing spaces and commas included. The pointer
  // leads into DrawnTexts and is no longer valid once that list is cleared or grows.
  const DrawnText* Drawn(const std::string& text) {
    for (const DrawnText& drawn : DrawnTexts)
      if (drawn.text == text) return &drawn;
    return nullptr;
  }

  std::string Notice(int seconds) {
    return FormatDataMessage(
        MessageCatalog(L"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]"), seconds);
  }

  BasicGameData savedBasic;
  EventInterpreter savedMain;
  // Milliseconds, as the title line reads them; tests change this to let time pass.
  int now = 100000;
  double rate = 1.0;
  int internalRate = 58;
  int mouseX = 0, mouseY = 0;
  bool overlayHeld = false;
  int cursorLock = -1;
  std::vector<std::string> titles;
};

TEST_F(TitleLineTest, TheTitleFollowsTheInformationMode) {
  const std::string normal = "Quest Ver1 　　　　 F4:画面変更 / F8:情報変更";
  struct Case {
    const char* what;
    // A lock of -1 leaves the cursor lock out of the title, while 0 shows it as OFF and 1 as ON.
    // Mode -10 shows the normal title once and then becomes 0.
    int testPlay, mode, lock, language;
    double speedFactor;
    std::string title;  // the last title set; empty: none
    int modeAfter;
  } cases[] = {
      {"normal once", 0, -10, -1, 0, 1.0, normal, 0},
      {"normal once in English", 0, -10, -1, 1, 1.0, "Quest Ver1          F4:Change Display / F8:Change Info", 0},
      {"normal with the cursor lock on", 0, -10, 1, 0, 1.0, normal + " / F9:カーソルロック[ON]", 0},
      {"normal after another mode, lock off", 1, 0, 0, 0, 1.0, normal + " / F9:カーソルロック[OFF]", 0},
      {"frame rate", 0, 1, -1, 0, 0.5, "[描画FPS11/内部FPS58] [中スペック用/ノーマル(F5で変更)]　 F8:情報変更", 1},
      {"frame rate with the cursor lock", 0, 1, 0, 0, 0.25,
       "[描画FPS11/内部FPS58] [低スペック用/ガクガク(F5で変更)]　 F8:情報変更 / F9:カーソルロック[OFF]", 1},
      {"test play", 1, 1, -1, 0, 0.25,
       "FPS[描画11=2.3ms<12.4ms" + Bars + ">/内部58]ﾏｳｽX100 Y75/ｽﾌﾟﾗｲﾄ7枚 [(12.3k)Ev処理]=Skipx3", 1},
      {"test play in English", 1, 1, -1, 1, 1.0,
       "FPS[Screen11=2.3ms<12.4ms" + Bars + ">/Inner58]MouseX100 Y75/Sprite7 [(12.3k)Ev time]=NoSkip", 1},
      {"nothing after F8 from the one-off mode", 0, -1, -1, 0, 1.0, "", -1},
  };
  for (const Case& c : cases) {
    // A title is not set again while it stays the same, so without this reset a case could inherit
    // the previous one's title and record none.
    ResetTitleLineState();
    titles.clear();
    TestPlayMode = c.testPlay;
    InterfaceLanguage = c.language;
    cursorLock = c.lock;
    TheRunState.TitleInfoMode = c.mode;
    // Shown in milliseconds with the second decimal cut off: 2.3ms.
    TheRunState.DrawDurationUs = 2345;
    // The title shows the largest of the five, 12400 us, as 12.4ms with its bars.
    const int64_t updates[5] = {5000, 12400, -3, 800, 0};
    std::copy(std::begin(updates), std::end(updates), TheRunState.UpdateDurationsUs);
    FrameCommandCount = 12345;
    // The mouse position is divided by the scale: 200 and 150 in the window become X100 and Y75 in
    // the title.
    ScreenScale = 2;
    mouseX = 200;
    mouseY = 150;
    // Eleven frames over one second: the draw rate of that second is 11.
    Frames(11, 100, c.speedFactor);
    if (c.title.empty()) {
      // The streamed part is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(titles.empty()) << c.what << ": " << titles.front();
    } else {
      ASSERT_FALSE(titles.empty()) << c.what;
      // Earlier titles were set before a whole second had been measured. In test play the last one
      // comes with the eleventh frame, outside the rhythm of every fifth, because that frame
      // completes the second.
      EXPECT_EQ(titles.back(), c.title) << c.what;
    }
    EXPECT_EQ(TheRunState.TitleInfoMode, c.modeAfter) << c.what;
    EXPECT_EQ(LiveSystemState().frameStatistic, 11) << c.what;
  }
}

TEST_F(TitleLineTest, TheTestPlayTitleChangesEveryFifthFrame) {
  TestPlayMode = 1;
  TheRunState.TitleInfoMode = 1;
  // Within one second: the title is set on the 5th and the 10th frame only; the command count
  // shown is the largest of the last five samples, one sample per title.
  const int32_t counts[12] = {1, 2, 3, 4, 9000, 6, 7, 8, 9, 1000, 11, 12};
  for (int32_t count : counts) {
    FrameCommandCount = count;
    Frames(1, 10);
  }
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_NE(titles[0].find("[(9.0k)Ev処理]"), std::string::npos) << titles[0];
  EXPECT_NE(titles[1].find("[(9.0k)Ev処理]"), std::string::npos) << titles[1];
  // Five more samples push the 9000 out.
  FrameCommandCount = 500;
  // 12 + 18 = 30 frames, which bring titles on the 15th, 20th, 25th and 30th. They cover only 170
  // ms, so no completed second adds a title of its own.
  Frames(18, 10);  // up to the 30th frame
  ASSERT_EQ(titles.size(), 6u);
  // Samples so far are 9000, 1000, 500, 500 and 500, so the 9000 is still among the last five. The
  // next title drops it, and 1000 becomes the largest.
  EXPECT_NE(titles[4].find("[(9.0k)Ev処理]"), std::string::npos) << titles[4];
  EXPECT_NE(titles[5].find("[(1.0k)Ev処理]"), std::string::npos) << titles[5];
}

TEST_F(TitleLineTest, TheFrameRateTitleChangesOnlyWithItsValues) {
  TheRunState.TitleInfoMode = 1;
  Frames(5, 10);
  EXPECT_EQ(titles.size(), 1u) << "the same values are not set again";
  // Each of the next two calls changes one value, the internal rate and then the speed factor, and
  // brings one title. The last three frames repeat the same values and bring none. All of this
  // stays within the first second, so the draw rate still reads 0.
  internalRate = 30;
  Frames(1, 10);
  Frames(1, 10, 0.5);
  Frames(3, 10, 0.5);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1], "[描画FPS0/内部FPS30] [高スペック用/なめらか(F5で変更)]　 F8:情報変更");
  EXPECT_EQ(titles[2], "[描画FPS0/内部FPS30] [中スペック用/ノーマル(F5で変更)]　 F8:情報変更");
}

TEST_F(TitleLineTest, TheWindowSizeNoticeCountsDownAndGivesWay) {
  const std::string normal = "Quest Ver1 　　　　 F4:画面変更 / F8:情報変更";
  // The draw rate is 2 because the frames at 0 and 1000 ms make up the first measured second.
  const std::string frameRate = "[描画FPS2/内部FPS58] [高スペック用/なめらか(F5で変更)]　 F8:情報変更";
  struct Step {
    int ms;
    double rate;
    int mode;
  };
  // In the first case the size changes at 1000 ms. The notice still says 3 at 1400, then 2 at
  // 1600, 1 at 2600 and 0 at 3600. The clock is missing from the four frames with whole seconds
  // left and drawn in the other five: at 0, 3600, 4000, 4500 and 5000. In the other two cases the
  // notice ends early, at 1500.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> titles;
    int clocksDrawn;  // the rest of the title line waits while whole seconds are left
  } cases[] = {
      {"runs out",
       {{0, 1.0, 0}, {1000, 2.0, 0}, {1400, 2.0, 0}, {1600, 2.0, 0}, {2600, 2.0, 0}, {3600, 2.0, 0}, {4000, 2.0, 0},
        {4500, 2.0, 0}, {5000, 2.0, 0}},
       {normal, Notice(3), Notice(2), Notice(1), Notice(0), normal},
       5},
      {"the size goes back to 1.0", {{0, 1.0, 0}, {1000, 2.0, 0}, {1500, 1.0, 0}}, {normal, Notice(3), normal}, 2},
      {"the mode changes", {{0, 1.0, 0}, {1000, 2.0, 0}, {1500, 2.0, 1}}, {normal, Notice(3), frameRate}, 2},
  };
  // The second start lies shortly before the millisecond counter wraps to 0.
  for (const int start : {100000, 0x7FFFFFFF - 2000}) {
    for (const Case& c : cases) {
      ResetTitleLineState();
      titles.clear();
      DrawnTexts.clear();
      // The replay clock serves as a marker: it appears only in frames where the notice lets the
      // rest of the title line run.
      ReplayRunning = 1;
      LiveInputReplay().replayedFrames = 216000;
      for (const Step& step : c.steps) {
        now = (start + step.ms) & 0x7FFFFFFF;
        rate = step.rate;
        TheRunState.TitleInfoMode = step.mode;
        DrawTitleLine(1.0);
      }
      EXPECT_EQ(titles, c.titles) << c.what << " from " << start;
      int clocks = 0;
      for (const DrawnText& drawn : DrawnTexts) clocks += drawn.text == "01:00:00";
      EXPECT_EQ(clocks, c.clocksDrawn) << c.what << " from " << start;
    }
  }
}

TEST_F(TitleLineTest, TheReplayClockStandsInTheCorner) {
  // 216000 frames are one hour, and 61 * 60 frames are 61 seconds, so the clock reads 01:01:01.
  LiveInputReplay().replayedFrames = 216000 + 61 * 60;
  Frames(1, 0);
  EXPECT_EQ(Drawn("01:01:01"), nullptr) << "no replay runs";
  ReplayRunning = 1;
  Frames(1, 10);
  const DrawnText* clock = Drawn("01:01:01");
  ASSERT_NE(clock, nullptr);
  // On the 640x480 screen this is 110 from the right edge and 20 from the bottom.
  EXPECT_EQ(clock->x, 530);
  EXPECT_EQ(clock->y, 460);
  EXPECT_EQ(clock->color, static_cast<uint32_t>(MakeColorCode(235, 235, 255)));
}

TEST_F(TitleLineTest, TheOverlayListsRunnersTheEventChainAndPictureNumbers) {
  TestPlayMode = 1;
  TheRunState.TitleInfoMode = 1;
  // Enough numbers to reach a third line, so both line breaks are checked.
  for (int n = 1; n <= 23; ++n) {
    Picture picture;
    picture.number = n;
    LivePictures.pictures.push_back(picture);
  }
  for (int index = 0; index < 10; ++index) {
    CommonEventRunner runner{index, std::vector<EventInterpreter>(1)};
    runner.interpreters.front().programCounter = index;
    // Listed as the runner's index with its program counter in brackets. Entries are 60 apart from
    // 120 on, so the ninth would stand at 600, past 640 - 50 = 590, and starts a new line instead.
    CommonEventRunners.push_back(runner);
    CommonEventRunners.push_back({100 + index, {}});  // an idle runner is not listed
  }
  // Five levels of called events: map event 3 called common event 12, and so on.
  static const std::vector<EventCommand> list(1);
  struct Level {
    // An id of -1 leaves that part out of the entry; the third level has both ids and shows both.
    int eventId, commonEventId, line;
  } levels[] = {{3, -1, 5}, {-1, 12, 8}, {4, 20, 2}, {-1, 30, 1}, {-1, 31, 9}};
  EventInterpreter chain;
  // Builds from the innermost level outwards: each new level takes a copy of the chain so far as
  // its child and then becomes the chain. The loop ends with the outermost event, which is what
  // the main interpreter has to hold.
  for (int i = 4; i >= 0; --i) {
    EventInterpreter level;
    level.eventId = levels[i].eventId;
    level.commonEventId = levels[i].commonEventId;
    level.programCounter = levels[i].line;
    // Only a pointer is stored, so the list is static and outlives the interpreters that point to
    // it.
    level.commandList = &list;
    if (i < 4) level.children.push_back(chain);
    chain = level;
  }
  LiveSystemState().mainInterpreter = chain;

  overlayHeld = false;
  Frames(1, 10);
  EXPECT_TRUE(DrawnTexts.empty()) << "only while F8 is held";
  overlayHeld = true;
  Frames(1, 10);

  const uint32_t heading = static_cast<uint32_t>(MakeColorCode(255, 120, 120));
  const uint32_t white = static_cast<uint32_t>(MakeColorCode(255, 255, 255));
  struct Expected {
    std::string text;
    int x, y;
    uint32_t color;
  } expected[] = {
      {"[デバッグデータ]　　[ピクチャ 23(画像数0)] ｽﾌﾟﾗｲﾄ数 7 / [音声数 0]", 0, 0, heading},
      {"[実行中並列コモン]", 0, 22, heading},
      {"0(0),", 120, 22, white},
      {"7(7),", 540, 22, white},
      {"8(8),", 0, 34, white},  // past ScreenWidth - 50: a new line
      {"9(9),", 60, 34, white},
      {"[実行中イベント]", 0, 49, heading},
      // A level that called another stands one line back; four levels to a line.
      {"<Ev3 4行> -> < ｺﾓﾝ12 7行> -> <Ev4 ｺﾓﾝ20 1行> -> < ｺﾓﾝ30 0行> -> ", 120, 49, white},
      {"< ｺﾓﾝ31 9行>", 10, 61, white},
      {"[読込ピクチャ]", 0, 83, heading},
      {"[読込サウンド]", 0, 95, heading},
      {"[読込スプライト]", 320, 62, heading},
      {"1,", 0, 322, white},
      {"11,", 600, 322, white},  // eleven numbers on the first line, then ten
      {"12,", 0, 334, white},
      {"21,", 540, 334, white},
      {"22,", 0, 346, white},
      {"23,", 60, 346, white},
  };
  for (const Expected& e : expected) {
    const DrawnText* drawn = Drawn(e.text);
    ASSERT_NE(drawn, nullptr) << e.text;
    EXPECT_EQ(drawn->x, e.x) << e.text;
    EXPECT_EQ(drawn->y, e.y) << e.text;
    EXPECT_EQ(drawn->color, e.color) << e.text;
  }
  // The idle runners were placed between the listed ones, and the positions above show that they
  // take up no room either.
  EXPECT_EQ(Drawn("100(0),"), nullptr);
  EXPECT_EQ(GameDefaultFont().face, "Meiryo");
  EXPECT_EQ(GameDefaultFont().type, 2);
  EXPECT_EQ(GameDefaultFont().thickness, 5);

  DrawnTexts.clear();
  // F8 is still held here, so test play being off is the only reason that nothing is drawn.
  TestPlayMode = 0;
  Frames(1, 10);
  EXPECT_TRUE(DrawnTexts.empty()) << "only in test play";
}

// The overlay's font stays the default after it: the replay clock of the frame after F8 was let go
// is drawn in the overlay's size 11, not in the game's own size.
TEST_F(TitleLineTest, TheOverlaysFontStaysForTheNextFramesClock) {
  const int savedSize = LiveSystemState().defaultFontSize;
  TestPlayMode = 1;
  ReplayRunning = 1;
  LiveInputReplay().replayedFrames = 0;
  LiveSystemState().defaultFontSize = 18;
  // A size other than the overlay's 11, so the check at the end can tell which of the two was
  // kept.
  Font_SetDefaultSize(18);
  overlayHeld = true;
  Frames(1, 10);
  overlayHeld = false;
  // Leaves only the second frame's texts, so the clock found below cannot be the one drawn
  // together with the overlay.
  DrawnTexts.clear();
  Frames(1, 10);
  EXPECT_NE(Drawn("00:00:00"), nullptr);
  EXPECT_EQ(GameDefaultFont().size, 11);
  LiveSystemState().defaultFontSize = savedSize;
}

}  // namespace
