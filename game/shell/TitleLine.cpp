/*
 * Draws the window title for one frame. DrawTitleLine drives it all: it counts the draws of each
 * second, runs the notice after a change of the window size, then handles the replay clock, the
 * title of the current mode and the test-play overlay. A notice with whole seconds left returns
 * before those later steps. What must last between frames, such as the counters and the values
 * last shown, sits in one TitleLineState, while time, mouse and window title are reached through a
 * replaceable TitleLinePlatform.
 */
#include "TitleLine.h"

#include <algorithm>
#include <array>

#include "DebugScreen.h"
#include "GameFont.h"
#include "GameInput.h"
#include "GameScene.h"
#include "GraphicsCalls.h"
#include "KeyReplay.h"
#include "MillisecondClock.h"
#include "RunState.h"
#include "ShellGlobals.h"
#include "TestPlayKeys.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/display/SoundManager.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/display/GraphicCache.h"
#include "game/events/EventInterpreter.h"
#include "game/display/Picture.h"
#include "game/display/PictureImage.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdSystem.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace {

constexpr int FramesPerHour = 216000, FramesPerMinute = 3600, FramesPerSecond = 60;
constexpr int CommandSamples = 5;
constexpr int TestPlayTitleEvery = 5;

// The overlay's layout, in screen pixels.
constexpr int OverlayLineHeight = 12;
constexpr int OverlayEntryWidth = 60;
constexpr int OverlayEntriesX = 120;
constexpr int OverlayRightMargin = 50;
constexpr int ChainEntriesPerLine = 4;
constexpr int ChainFollowingLineX = 10;
constexpr int PictureNumbersTop = 300;
constexpr int PictureNumbersFirstLine = 11;
constexpr int PictureNumbersPerLine = 10;

// The initial values stand for a program that has shown nothing yet, and ResetTitleLineState
// relies on them; a new field needs a default that means the same.
struct TitleLineState {
  // The draw counter.
  bool counting = false;
  int countStart = 0;
  int drawnThisSecond = 0;
  int drawRate = 0;
  // The window-size notice; seconds left -1: none shown.
  double lastExtendRate = 1.0;
  int noticeStart = 0;
  bool noticeRunning = false;
  int secondsLeft = -1;
  // The mode of the previous frame; -1 makes the next frame set the title again.
  int previousMode = -1;
  // What the frame-rate title showed last.
  int shownDrawRate = -1, shownInternalRate = -1, shownSpeed = -1;
  // The interpreter command counts of the last test-play title updates.
  std::array<int32_t, CommandSamples> commandSamples{};
  int nextSample = 0;
};

TitleLineState& State() {
  static TitleLineState state;
  return state;
}

TitleLinePlatform& TitlePlatform() {
  static TitleLinePlatform platform = DefaultTitleLinePlatform();
  return platform;
}

// The limits lie midway between the factors, so 1.0 gives 0, 0.5 gives 1 and 0.25 gives 2. The
// result indexes the three-entry name tables of both titles and must stay within 0 to 2.
int SpeedSetting(double speedFactor) {
  if (speedFactor > 0.75) return 0;
  if (speedFactor > 0.375) return 1;
  return 2;
}

const char* OnOff(int lock) { return lock == 1 ? "ON" : "OFF"; }

// The text from MessageCatalog serves as the format, so its placeholders must match the arguments
// in number, order and type.
std::string NormalTitle(int cursorLock) {
  const std::string& title = GameBasicData.Title();
  const std::string& suffix = GameBasicData.TitleSuffix();
  if (cursorLock >= 0)
    return FormatDataMessage(MessageCatalog(L"%s%s 　　　　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]"), title.c_str(),
                             suffix.c_str(), OnOff(cursorLock));
  return FormatDataMessage(MessageCatalog(L"%s%s 　　　　 F4:画面変更 / F8:情報変更"), title.c_str(), suffix.c_str());
}

std::string FrameRateTitle(int drawRate, int internalRate, int speed, int cursorLock) {
  static const wchar_t* const speedNames[3] = {L"高スペック用/なめらか", L"中スペック用/ノーマル", L"低スペック用/ガクガク"};
  const std::string speedName = MessageCatalog(speedNames[speed]);
  if (cursorLock >= 0)
    return FormatDataMessage(MessageCatalog(L"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更 / F9:カーソルロック[%s]"), drawRate,
                             internalRate, speedName.c_str(), OnOff(cursorLock));
  return FormatDataMessage(MessageCatalog(L"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更"), drawRate, internalRate,
                           speedName.c_str());
}

std::string TestPlayTitle(TitleLineState& s, int internalRate, int speed, const TitleLinePlatform& platform) {
  int64_t longest = 0;
  for (int64_t duration : TheRunState.UpdateDurationsUs) longest = std::max(longest, duration);
  const std::string frameTime = FrameTimeText(longest);

  // A ring of the last five counts, one added per title update. The title shows the largest, so a
  // short burst of commands stays visible for five updates unless a larger one replaces it.
  s.commandSamples[static_cast<size_t>(s.nextSample)] = FrameCommandCount;
  s.nextSample = (s.nextSample + 1) % CommandSamples;
  int32_t commands = 0;
  for (int32_t sample : s.commandSamples) commands = std::max(commands, sample);

  static const char* const skipNames[3] = {"NoSkip", "Skipx2", "Skipx3"};
  int mouseX = 0, mouseY = 0;
  platform.mousePosition(mouseX, mouseY);
  const int scale = std::max(ScreenScale, 1);
  const long long drawUs = TheRunState.DrawDurationUs;
  return FormatDataMessage(MessageCatalog(L"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
                           s.drawRate, drawUs / 1000, drawUs % 1000 / 100, frameTime.c_str(), internalRate,
                           mouseX / scale, mouseY / scale, platform.graphHandleCount(), commands / 1000,
                           commands % 1000 / 100, skipNames[speed]);
}

// One level of the running event chain: "<Ev12 ｺﾓﾝ3 5行>"; a level that called another stands on
// the line before the one it will run next.
std::string ChainEntry(const EventInterpreter& interpreter) {
  const std::string mapEvent = interpreter.eventId != -1 ? std::to_string(interpreter.eventId) : "";
  const std::string commonEvent = interpreter.commonEventId != -1 ? std::to_string(interpreter.commonEventId) : "";
  const std::string commonLabel = interpreter.commonEventId != -1 ? MessageCatalog(L" ｺﾓﾝ") : "";
  const int line = interpreter.children.empty() ? interpreter.programCounter : interpreter.programCounter - 1;
  return FormatDataMessage(MessageCatalog(L"<%s%s%s%s %d行>"), interpreter.eventId != -1 ? "Ev" : "", mapEvent.c_str(),
                           commonLabel.c_str(), commonEvent.c_str(), line);
}

// Lays out the left side with a running y, so a long list pushes down the ones below it; the
// sprite list and the picture numbers start at fixed heights.
void DrawOverlay(const TitleLinePlatform& platform) {
  const uint32_t black = static_cast<uint32_t>(MakeColorCode(0, 0, 0));
  const uint32_t heading = static_cast<uint32_t>(MakeColorCode(255, 120, 120));
  const uint32_t white = static_cast<uint32_t>(MakeColorCode(255, 255, 255));
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_SetBlendMode(1, 180);
  Gfx_DrawRect(0, 0, ScreenWidth, ScreenHeight, static_cast<int>(black), 1);
  Gfx_SetBlendMode(0, 0);
  SetDebugScreenFont();

  const int imageCacheEntries = static_cast<int>(ThePictureImageCache.Size());
  const int loadedSounds = TheSoundManager.LoadedSoundCount();
  Font_DrawText(0, 0,
                FormatDataMessage(MessageCatalog(L"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]"),
                                  static_cast<int>(LivePictures.pictures.size()), imageCacheEntries, platform.graphHandleCount(),
                                  loadedSounds),
                heading);

  int y = 22;
  Font_DrawText(0, y, MessageCatalog(L"[実行中並列コモン]"), heading);
  int x = OverlayEntriesX;
  for (const CommonEventRunner& runner : CommonEventRunners) {
    if (runner.interpreters.empty()) continue;
    Font_DrawText(x, y, FormatDataMessage("%d(%d),", runner.index, runner.interpreters.front().programCounter), white);
    x += OverlayEntryWidth;
    // The wrap is tested after the step, so it concerns the next entry: on a screen 640 wide the
    // first line holds eight entries, x 120 to 540, and a following one ten.
    if (x > ScreenWidth - OverlayRightMargin) {
      x = 0;
      y += OverlayLineHeight;
    }
  }

  y += 15;
  Font_DrawText(0, y, MessageCatalog(L"[実行中イベント]"), heading);
  const EventInterpreter& main = LiveSystemState().mainInterpreter;
  if (main.commandList) {
    std::string line;
    int lineX = OverlayEntriesX, entries = 0;
    // Follows the first child of each level down to the innermost one. Every fourth entry flushes
    // the line, so nine levels give lines of four, four and one; an arrow at the end of a full
    // line shows that the chain goes on.
    for (const EventInterpreter* level = &main; level;
         level = level->children.empty() ? nullptr : &level->children.front()) {
      line += ChainEntry(*level);
      if (!level->children.empty()) line += " -> ";
      if (++entries % ChainEntriesPerLine == 0) {
        Font_DrawText(lineX, y, line, white);
        line.clear();
        lineX = ChainFollowingLineX;
        y += OverlayLineHeight;
      }
    }
    if (!line.empty()) Font_DrawText(lineX, y, line, white);
  }

  y += 22;
  Font_DrawText(0, y, MessageCatalog(L"[読込ピクチャ]"), heading);
  y += OverlayLineHeight;
  for (const std::string& name : ThePictureImageCache.names) {
    Font_DrawText(0, y, name, white);
    y += OverlayLineHeight;
  }
  Font_DrawText(0, y, MessageCatalog(L"[読込サウンド]"), heading);
  for (const std::string& name : TheSoundManager.LoadedSoundNames()) {
    y += OverlayLineHeight;
    Font_DrawText(0, y, name, white);
  }
  Font_DrawText(320, 62, MessageCatalog(L"[読込スプライト]"), heading);
  y = 76;
  for (const auto& [name, entry] : GraphicCache.graphicIndex) {
    Font_DrawText(320, y, name, white);
    y += OverlayLineHeight;
  }

  // Drawn after the lists, so that names reaching this far down are dimmed behind the picture
  // numbers.
  Gfx_SetBlendMode(1, 120);
  Gfx_DrawRect(0, PictureNumbersTop, ScreenWidth, ScreenHeight, static_cast<int>(black), 1);
  Gfx_SetBlendMode(0, 0);
  x = 0;
  y = 322;
  int shown = 0;
  for (const Picture& picture : LivePictures.pictures) {
    Font_DrawText(x, y, FormatDataMessage("%d,", picture.number), white);
    x += OverlayEntryWidth;
    ++shown;
    // Breaks after 11, 21, 31 and so on: the first line takes eleven numbers, the others ten.
    if (shown >= PictureNumbersFirstLine && (shown - PictureNumbersFirstLine) % PictureNumbersPerLine == 0) {
      x = 0;
      y += OverlayLineHeight;
    }
  }
}

}  // namespace

std::string FrameTimeText(int64_t longestUpdateUs) {
  const long long m = std::max<int64_t>(longestUpdateUs, 0);
  std::string text = FormatDataMessage("%I64d.%I64d", m / 1000, m % 1000 / 100) + "ms";
  int symbols = 0;
  // k runs over the whole milliseconds, and those without a symbol add nothing: 16,700 us gives
  // "16.7ms", ten bars and squares for 12 and 15. From 56 ms on the bar is full with ten bars,
  // five squares and six stars, and the symbol limit ends the loop however long the update took.
  for (long long k = 0; k < m / 1000 && symbols < FrameTimeBarMaxSymbols; ++k) {
    const char* symbol = nullptr;
    if (k < 10) symbol = "|";
    else if (k < 26 && k % 3 == 0) symbol = MessageCatalog(L"■");
    else if (k >= 26 && k % 5 == 0) symbol = "★";
    if (!symbol) continue;
    text += symbol;
    ++symbols;
  }
  return text;
}

// Unfinished seconds are dropped: 225,930 frames give 01:02:45. The hours are not wrapped and
// simply grow wider from 100 on.
std::string ReplayClockText(int32_t replayedFrames) {
  const int32_t f = replayedFrames;
  return FormatDataMessage("%.2i:%.2i:%.2i", f / FramesPerHour, f % FramesPerHour / FramesPerMinute,
                           f % FramesPerMinute / FramesPerSecond);
}

TitleLinePlatform DefaultTitleLinePlatform() {
  TitleLinePlatform platform;
  platform.milliseconds = [] { return VaDed::GetMillisecondCount(); };
  platform.extendRate = [] {
    double x = 1.0;
    VaDed::Win_GetExtendRate(&x, nullptr);
    return x;
  };
  platform.setTitle = [](const std::string& text) { VaDed::Win_SetTitle(text.c_str()); };
  platform.internalRate = [] { return MeasureFrameRate(0); };
  platform.mousePosition = [](int& x, int& y) { VaDed::Win_GetCursorPosInBuffer(&x, &y); };
  platform.graphHandleCount = [] { return VaDed::Gfx_GetGraphHandleCount(); };
  platform.overlayKeyHeld = [] { return TheGameInput.f8 != 0; };
  // The game offers the lock while its switch is set; the mode says whether it is on.
  platform.cursorLock = [] { return TheRunState.CursorLockState != 0 ? (TheRunState.CursorLockMode == 1 ? 1 : 0) : -1; };
  return platform;
}

// Fills each empty function from the defaults, since the drawing code calls them unchecked and
// calling an empty std::function throws. A new member of TitleLinePlatform needs its own pick line
// here. Passing an empty platform brings all the defaults back.
void SetTitleLinePlatform(TitleLinePlatform platform) {
  TitleLinePlatform defaults = DefaultTitleLinePlatform();
  auto pick = [](auto& given, auto& fallback) {
    if (!given) given = std::move(fallback);
  };
  pick(platform.milliseconds, defaults.milliseconds);
  pick(platform.extendRate, defaults.extendRate);
  pick(platform.setTitle, defaults.setTitle);
  pick(platform.internalRate, defaults.internalRate);
  pick(platform.mousePosition, defaults.mousePosition);
  pick(platform.graphHandleCount, defaults.graphHandleCount);
  pick(platform.overlayKeyHeld, defaults.overlayKeyHeld);
  pick(platform.cursorLock, defaults.cursorLock);
  TitlePlatform() = std::move(platform);
}

void ResetTitleLineState() { State() = TitleLineState(); }

void DrawTitleLine(double speedFactor) {
  TitleLineState& s = State();
  const TitleLinePlatform& platform = TitlePlatform();
  const int now = platform.milliseconds();

  if (!s.counting) {
    s.counting = true;
    s.countStart = now;
  }
  ++s.drawnThisSecond;
  // The draw that completes the second is counted in it. The rate is not scaled to the time that
  // really passed, and it stays 0 until the first full second is over.
  if (MillisecondsSince(now, s.countStart) >= 1000) {
    s.drawRate = s.drawnThisSecond;
    s.drawnThisSecond = 0;
    s.countStart = now;
  }

  // The notice after a change of the window size counts down in the title; while whole seconds
  // are left nothing else of the title line runs.
  const double extendRate = platform.extendRate();
  // A further change during the notice restarts it. On the very first draw previousMode is still
  // -1, so a window that starts out enlarged shows no notice while the mode is 0 or 1.
  if (extendRate != s.lastExtendRate) {
    s.noticeStart = now;
    s.noticeRunning = true;
    s.lastExtendRate = extendRate;
  }
  bool noticeShows = false;
  const int noticeLeft = WindowSizeNoticeMs - MillisecondsSince(now, s.noticeStart);
  if (s.noticeRunning && noticeLeft > 0 && extendRate != 1.0 &&
      TheRunState.TitleInfoMode == s.previousMode) {
    // The 3500 ms are cut to whole seconds, so 3 shows for the first half second, 2 and 1 for a
    // second each, and 0 for the last one. The title is set only when the number changes.
    const int seconds = noticeLeft / 1000;
    if (seconds != s.secondsLeft) {
      s.secondsLeft = seconds;
      platform.setTitle(FormatDataMessage(
          MessageCatalog(L"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]"),
          seconds));
    }
    // At 0 the frame goes on, and the notice text stays unless the current mode sets a title over
    // it.
    if (s.secondsLeft > 0) return;
    noticeShows = true;
  } else {
    // Time is up, the rate is back at 1.0 or the mode changed: the notice ends at once.
    s.noticeRunning = false;
  }
  // A notice that was shown gives way to the title of the current mode.
  if (!noticeShows && s.secondsLeft != -1) {
    // Mode 0 and the frame-rate title compare with previousMode and could otherwise leave the old
    // notice standing.
    s.secondsLeft = -1;
    s.previousMode = -1;
  }

  if (ReplayRunning)
    Font_DrawText(530, 460, ReplayClockText(LiveInputReplay().replayedFrames),
                  static_cast<uint32_t>(MakeColorCode(235, 235, 255)));

  const int speed = SpeedSetting(speedFactor);
  const int mode = TheRunState.TitleInfoMode;
  // Mode 0 sets the title only on entry. A later change of the title or the cursor lock shows only
  // when TitleInfoMode is set to -10, which asks for the title again and turns back into 0 here.
  if ((mode == 0 && s.previousMode != 0) || mode == -10) {
    platform.setTitle(NormalTitle(platform.cursorLock()));
    TheRunState.TitleInfoMode = 0;
  } else if (mode == 1 && !TestPlayMode) {
    const int internalRate = platform.internalRate();
    if (mode != s.previousMode || s.drawRate != s.shownDrawRate || internalRate != s.shownInternalRate ||
        speed != s.shownSpeed) {
      platform.setTitle(FrameRateTitle(s.drawRate, internalRate, speed, platform.cursorLock()));
      s.shownDrawRate = s.drawRate;
      s.shownInternalRate = internalRate;
      s.shownSpeed = speed;
    }
  } else if (mode == 1 && s.drawnThisSecond % TestPlayTitleEvery == 0) {
    // Runs on every fifth draw of a second and also on the draw that completes one, as the counter
    // is 0 again then.
    platform.setTitle(TestPlayTitle(s, platform.internalRate(), speed, platform));
  }

  if (TestPlayMode && platform.overlayKeyHeld()) DrawOverlay(platform);

  LiveSystemState().frameStatistic = s.drawRate;
  // Read afresh, not taken from mode: a -10 has become 0 by now, and storing -10 would set the
  // title once more on the next frame.
  s.previousMode = TheRunState.TitleInfoMode;
}
