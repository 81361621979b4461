/*
 * Carries out the function-key commands of a running game and keeps its frame rate and play time.
 * HandleTestPlayKeys reads the key flags in TheGameInput and runs each command in turn, so several
 * may run in one frame. Window changes go through the table TestPlayWindow hands out, while
 * results land in shared state: TheRunState, LiveSystemState and a few globals. WindowMaximizeHook
 * notes system-menu commands in WindowMaximized, which the size and screen-mode keys read to
 * choose their next step. A change of screen mode or a restored full screen leads to
 * ReloadAllGraphics.
 */
#include "TestPlayKeys.h"

#include <algorithm>
#include <cstdio>

#include "ControlText.h"
#include "DebugLogWindow.h"
#include "GameFont.h"
#include "GameInput.h"
#include "GraphicsCalls.h"
#include "MapDrawAccess.h"
#include "MillisecondClock.h"
#include "PictureList.h"
#include "MaskScreen.h"
#include "game/events/NetDownload.h"
#include "game/display/GraphicCache.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageIcon.h"
#include "game/display/MessageWindow.h"
#include "RunState.h"
#include "RunStateScreen.h"
#include "Settings.h"
#include "ShellGlobals.h"
#include "ShellUtil.h"
#include "SystemStateScreen.h"
#include "TextConvert.h"
#include "VariableWatch.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/SystemState.h"
#include "game/data/SystemVariables.h"
#include "game/display/Picture.h"
#include "game/display/PictureEnvironment.h"
#include "game/display/PictureImage.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "Source/Library/Main/VdGraphicsSave.h"
#include "Source/Library/Main/VdGraphicsStart.h"
#include "Source/Library/Main/VdSystem.h"

int MeasuredFrameRate = 0;
int WindowMaximized = 0;

namespace {

// Lives as long as the program, because the half-second windows must survive from one
// MeasureFrameRate call to the next.
FrameRateMeasurement Measurement;
// Set by the Windows key and held until a frame finds the window both active and full screen
// again.
bool FullScreenRestorePending = false;

// The key switches of the basic game data.
bool KeySwitch(int option) { return GameBasicData.Option(option) != 0; }

// Fills the table with the real window calls. The rate read back is the horizontal one alone, and
// callers use it for both axes.
WindowOperations LibraryWindow() {
  WindowOperations ops;
  ops.isFullScreen = [] { return IsFullScreenMode(); };
  ops.isActive = [] { return VaDed::Win_IsActive() != 0; };
  ops.extendRate = [] {
    double x = 1.0, y = 1.0;
    VaDed::Win_GetExtendRate(&x, &y);
    return x;
  };
  ops.setExtendRate = [](double rate) { VaDed::Win_SetExtendRate(rate, -1.0); };
  ops.setStyle = [](int style) { VaDed::Win_SetStyleMode(style); };
  // SendMessageW returns after the window has handled the command, so a style or rate set next
  // acts on the window in its new state.
  ops.systemCommand = [](WPARAM command) {
    if (HWND window = VaDed::Win_GetMainWindow()) SendMessageW(window, WM_SYSCOMMAND, command, 0);
  };
  ops.maximisedClientSize = [](int& width, int& height) { FullScreenClientSize(width, height); };
  ops.changeWindowMode = [](int windowMode) { VaDed::ChangeWindowMode(windowMode); };
  return ops;
}

// The game's own cursor setting, applied while the window is shown as a window.
void ApplyCursorSetting() { VaDed::Win_SetMouseCursorVisible(LiveSystemState().mouseCursorVisible); }

// A window whose top went above the screen after a size change is moved down to it.
void KeepWindowTopOnScreen() {
  HWND window = VaDed::Win_GetMainWindow();
  RECT rect;
  if (window && GetWindowRect(window, &rect) && rect.top < 0) VaDed::Win_SetPosition(rect.left, 0);
}

// Style 7 and the extend rate set twice: the value in between forces a resize.
void RestoreWindowAtRate(WindowOperations& ops, int whole) {
  ops.setStyle(7);
  ops.setExtendRate(whole + 0.001);
  ops.setStyle(7);
  ops.setExtendRate(whole);
  VaDed::Win_SetIconId(100);
}

// Steps through whole-number sizes, then maximised, then back to rate 1. With a 640x480 screen and
// 1920x1017 available, rate 1 goes to 2 since 640 * 2.01 = 1286 and 480 * 2.01 = 964 fit; from 2,
// 640 * 3.01 = 1926 is too wide, so the window is maximised. In full screen it only sets the rate
// to 1.
void HandleWindowSizeKey(WindowOperations& ops) {
  if (ops.isFullScreen()) {
    ops.setExtendRate(1.0);
    KeepWindowTopOnScreen();
  } else {
    int maxWidth = 0, maxHeight = 0;
    ops.maximisedClientSize(maxWidth, maxHeight);
    // The small addition keeps a rate stored just under a whole number from being cut down: 1.995
    // counts as 2, while 1.5 still counts as 1.
    const int n = static_cast<int>(ops.extendRate() + 0.01);
    if (WindowMaximized == 1) {
      ops.systemCommand(SC_RESTORE);
      RestoreWindowAtRate(ops, 1);
      KeepWindowTopOnScreen();
    } else if (ScreenWidth * (n + 1.01) <= maxWidth && ScreenHeight * (n + 1.01) <= maxHeight) {
      ops.systemCommand(SC_RESTORE);
      RestoreWindowAtRate(ops, n + 1);
      KeepWindowTopOnScreen();
    } else {
      ops.setStyle(2);
      ops.systemCommand(SC_MAXIMIZE);
    }
    ApplyCursorSetting();
  }
  // The clip rectangle is built from the window's position and rate, both of which may just have
  // changed; -1 keeps the lock mode as it is.
  RunState_UpdateCursorClip(-1);
}

// Full screen or maximised goes back to a window at rate 1, whatever its size was before; a plain
// window is maximised. Only leaving real full screen changes the window mode, so only that path
// reloads the graphics.
void HandleScreenModeKey(WindowOperations& ops) {
  bool restored = false;
  if (ops.isFullScreen()) {
    ops.changeWindowMode(1);
    VaDed::Gfx_SetDrawTarget(-2);
    ReloadAllGraphics();
    ApplyCursorSetting();
    restored = true;
  } else if (WindowMaximized == 1) {
    ops.systemCommand(SC_RESTORE);
    restored = true;
  }
  if (restored) {
    RestoreWindowAtRate(ops, 1);
  } else {
    // The maximised borderless window serves as the full-screen view.
    ops.setStyle(2);
    ops.systemCommand(SC_MAXIMIZE);
  }
  // RunState_UpdateCursorClip confines the cursor only while this is not 0.
  WindowModeFlag = 1;
}

// Draws the notice straight over the current frame, then reloads. The small default font size
// holds for the notice alone.
void ReloadGameData() {
  Gfx_SetBlendMode(1, 180);
  Font_SetDefaultSize(10);
  Gfx_DrawRect(0, 0, ScreenWidth, ScreenHeight, MakeColorCode(0, 0, 0), 1);
  // The weaker blend is for the backdrop; without this the text would be drawn with it too.
  Gfx_SetBlendMode(1, 255);
  const uint32_t color = MakeColorCode(200, 200, 255);
  static const struct {
    int y;
    const wchar_t* text;
  } lines[] = {
      {150, L"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
      {168, L"・マップファイル"},
      {186, L"・タイルセット設定"},
      {204, L"・ユーザデータベース・システムデータベース"},
      {222, L"・コモンイベント"},
      {249, L"以上のファイルを最新版に更新しています。"},
      {294, L"※可変データベースは更新されませんのでご注意下さい。"},
  };
  for (const auto& line : lines) Font_DrawText(50, line.y, MessageCatalog(line.text), color);
  // The notice must be flipped to the screen before the reload starts, or it would not be seen
  // while the reload runs.
  VaDed::Gfx_Flip();
  ReloadMapAfterDataUpdate();
  TheRunState.RebuildPending = 1;
  TheRunState.FlipRequest = 1;
  Font_SetDefaultSize(LiveSystemState().defaultFontSize);
}

// Blanks the screen first, then ends the download and drops graphics, font tables and pictures.
// The message icons are loaded after the cache is emptied, and scene 0 is requested last, when the
// old content is gone.
void ResetToTitle() {
  ResetCause = 1;
  VaDed::Gfx_ClearDrawTarget(0);
  VaDed::Gfx_Flip();
  AbortNetDownload();
  DeleteCachedGraphics();
  ResetFontSizeTables();
  PictureList_Clear(LivePictures, true);
  LoadMessageIcons();
  TheRunState.Scene = 0;
  TheRunState.RebuildPending = 1;
}

}  // namespace

// The rate is the sum of two half-second counts, so 30 and 31 frames give 61. It stays 0 until the
// first window closes and covers one window until the second does. A call with count 0 adds no
// frame and closes no window, but still advances the play time.
int FrameRateMeasurement::Measure(int count, int nowMs, int32_t& playSeconds, int& secondStart,
                                  int32_t& msIntoSecond) {
  if (!started_) {
    // The first call starts both clocks at the present, so time before it is not taken for play
    // time.
    started_ = true;
    halfSecondStart_ = nowMs;
    secondStart = nowMs;
  }
  if (count) {
    ++frames_;
    // The frame that closes a window is counted in it, and the next window starts at this frame.
    if (MillisecondsSince(nowMs, halfSecondStart_) >= 500) {
      slots_[nextSlot_] = frames_;
      nextSlot_ = (nextSlot_ + 1) % 2;
      frames_ = 0;
      halfSecondStart_ = nowMs;
    }
  }
  const int sinceSecond = MillisecondsSince(nowMs, secondStart);
  if (sinceSecond >= 1000) {
    const int seconds = sinceSecond / 1000;
    playSeconds += seconds;
    // Moves on by whole seconds rather than to nowMs, so the remainder is not lost. With
    // secondStart 1000 and nowMs 3250, playSeconds grows by 2, secondStart becomes 3000 and
    // msIntoSecond 250.
    secondStart = MillisecondsAfter(secondStart, seconds * 1000);
  }
  msIntoSecond = MillisecondsSince(nowMs, secondStart);
  return slots_[0] + slots_[1];
}

int MeasureFrameRate(int count) {
  SystemState& state = LiveSystemState();
  MeasuredFrameRate = Measurement.Measure(count, VaDed::GetMillisecondCount(), state.playTimeSeconds,
                                          TheRunState.SecondStartMs, state.playTimeMilliseconds);
  state.frameRate = MeasuredFrameRate;
  return MeasuredFrameRate;
}

// Built on the first call and returned by reference, so a replaced entry stays in force for later
// callers.
WindowOperations& TestPlayWindow() {
  static WindowOperations ops = LibraryWindow();
  return ops;
}

// Any unmet condition releases the cursor, so a call is also the way to free it. A mode other than
// -1 is stored, limited to 0 or 1, even when no clipping follows.
void RunState_UpdateCursorClip(int mode) {
  RunState& run = TheRunState;
  if (mode != -1) run.CursorLockMode = std::clamp(mode, 0, 1);
  HWND window = VaDed::Win_GetMainWindow();
  if (window && WindowModeFlag != 0 && run.CursorLockMode == 1 && run.CursorLockState != 0) {
    POINT origin{0, 0};
    // ClipCursor takes screen coordinates. A client area at (100, 50) with rate 2 and a 640x480
    // screen gives the rectangle 100, 50 to 1380, 1010.
    ClientToScreen(window, &origin);
    const double rate = TestPlayWindow().extendRate();
    RECT clip{origin.x, origin.y, origin.x + static_cast<LONG>(rate * ScreenWidth),
              origin.y + static_cast<LONG>(rate * ScreenHeight)};
    ClipCursor(&clip);
  } else {
    ClipCursor(nullptr);
  }
}

void HandleTestPlayKeys() {
  const GameInput& input = TheGameInput;
  WindowOperations& ops = TestPlayWindow();
  RunState& run = TheRunState;

  if (input.f2New && SelectedText_to_ClipBoard_F2 == 1) CopyShownTextToClipboard();
  if (input.f3New && TestPlayMode) {
    if (DebugWindowOpen)
      DebugLogWindow_Close();
    else
      DebugLogWindow(GetModuleHandleW(nullptr));
  }
  if (input.f4New && KeySwitch(22)) HandleWindowSizeKey(ops);
  if (input.f5New && KeySwitch(23)) {
    // Cycles 0, 1, 2 and back to 0. The clamp catches a negative level, whose remainder could be
    // negative as well.
    const int speed = std::clamp((LinkedRunFrameSkipLevel() + 1) % 3, 0, 2);
    // The level is kept in three places and the speed factor is derived from it; they have to
    // change together.
    LinkedRunFrameSkipLevel() = speed;
    FrameSkip = speed;
    LiveSystemState().frameSkipLevel = speed;
    LiveSystemState().speedFactor = SpeedFactorForLevel(speed);
  }
  // The remainder takes the sign of the dividend, so -10 becomes -1.
  if (input.f8New && KeySwitch(24)) run.TitleInfoMode = (run.TitleInfoMode + 1) % 2;
  if (input.f7New && TestPlayMode) ShowPictureList();
  if (input.f9New) {
    if (run.CursorLockState != 0) {
      RunState_UpdateCursorClip(1 - run.CursorLockMode);
      // From -10 the next F8 gives -1, then 0, and after that 1 and 0 in turn.
      run.TitleInfoMode = -10;
    }
    if (TestPlayMode) ShowVariableWatch(true);
  }
  // A window closed inside the watch leaves the end request pending; the keys of this frame still
  // run, and the next message pump ends the run.
  if (input.f11New) {
    // Outside test play F11 depends on its key switch. In test play Shift selects the screen mode
    // without asking the switch, and F11 alone reloads the data.
    if ((!TestPlayMode && KeySwitch(25)) || (TestPlayMode && input.shift))
      HandleScreenModeKey(ops);
    else if (TestPlayMode)
      ReloadGameData();
  }
  if (input.f12New && KeySwitch(26) && F12_Reset == 1) ResetToTitle();

  // Stands before the line that sets the flag, so a press of the Windows key is acted on in a
  // later frame at the earliest.
  if (FullScreenRestorePending && ops.isActive() && ops.isFullScreen()) {
    ops.setExtendRate(1.0);
    ReloadAllGraphics();
    ApplyCursorSetting();
    FullScreenRestorePending = false;
  }
  if (input.windowsKeyNew) FullScreenRestorePending = true;

  constexpr int PrintScreenKey = 0xB7;
  // The high bit tells that the key is down at this moment.
  const bool printScreenDown = (GetAsyncKeyState(VK_SNAPSHOT) & 0x8000) != 0 && input.keyAccepted[PrintScreenKey];
  if (KeySwitch(27) && ops.isActive() && ScreenShotFlag == 1 && (input.snapshot || printScreenDown)) TakeScreenshot();
}

namespace {

// After a device loss only what the device lost is reloaded; a change of screen mode reloads all.
void ReloadGraphics(int all) {
  // Relative file names resolve against the current directory, so it is set before anything is
  // loaded.
  SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  if (TheChoiceWindow) ChoiceWindow_LoadImage(*TheChoiceWindow);
  if (TheMessageWindow) MessageWindow_LoadImage(*TheMessageWindow);
  ReLoadGraphic(all);
  LoadMessageIcons();
  ReloadPictureImages(all);
  RunState_MakeScreenGraphs(TheRunState);
  RunState_LoadSystemGraphic(TheRunState, -2, TheRunState.SystemGraphicValue, TheRunState.SystemGraphicFlag);
  TheRunState.TileSetRefreshRequested = 1;
}

}  // namespace

void ReloadAllGraphics() { ReloadGraphics(1); }
void RestoreGraphicsCallback() { ReloadGraphics(0); }

// A choice result from 0 to 9 takes precedence; otherwise the pictures are searched from the end
// of the list, and the first string picture that passes the state test and was drawn this frame
// supplies its source text.
void CopyShownTextToClipboard() {
  if (SelectedText_to_ClipBoard_F2 != 1 || ClipBoard_Use != 1) return;
  std::string text;
  bool found = false;
  const int choice = TheRunState.Windows.choiceResult;
  if (choice >= 0 && choice <= 9) {
    text = TheRunState.Windows.choiceSlots[static_cast<size_t>(choice)];
    found = true;
  } else {
    ThePictureEnvironment.mouseX = TheGameInput.mouseX;
    ThePictureEnvironment.mouseY = TheGameInput.mouseY;
    std::vector<Picture>& pictures = LivePictures.pictures;
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
      if (GetPictureState(*it, 8) >= 1 && it->isString && it->drawnInFrame == PictureDrawFrame()) {
        text = it->text.sourceText;
        found = true;
        break;
      }
    }
  }
  // The flag decides, not the length of the text: an empty choice slot is still passed on, while
  // finding nothing leaves the clipboard alone.
  if (found) CopyTextToClipboard(StripControlCodes(text));
}

LRESULT CALLBACK WindowMaximizeHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing: 0xF032 still counts as SC_MAXIMIZE, 0xF030.
    if ((wParam & 0xFFF0) == SC_RESTORE) WindowMaximized = 0;
    if ((wParam & 0xFFF0) == SC_MAXIMIZE) WindowMaximized = 1;
  }
  return 0;
}

// The caller owns the array and sets its capacity. Monitors beyond it are dropped, and TRUE keeps
// the enumeration going.
BOOL CALLBACK CollectMonitorRect(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM list) {
  auto* rects = reinterpret_cast<MonitorRectList*>(list);
  if (rects && rect && rects->count < rects->capacity) rects->rects[rects->count++] = *rect;
  return TRUE;
}

// Zero padding keeps the fields at a fixed width, so month 3 and day 7 give 0307. The name is
// exact to the second.
std::string ScreenshotFileName(const SYSTEMTIME& time) {
  char name[96];
  std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond);
  return name;
}

void TakeScreenshot() {
  VaDed::Win_SetTitle(MessageCatalog(L"スクリーンショット撮影中です、しばらくお待ち下さい"));
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string fileName = ScreenshotFileName(now);
  // The screen goes through a screen graph into the file; a screenshot that cannot be made or
  // written still shows the notice.
  const int shot = VaDed::Gfx_MakeScreenGraph(ScreenWidth, ScreenHeight, 0);
  if (shot != -1) {
    // The copy is taken before the notice is drawn, so the notice does not appear in the file.
    VaDed::Gfx_CopyScreenToGraph(0, 0, ScreenWidth, ScreenHeight, shot);
    VaDed::Gfx_SaveScreenToFileB(shot, 0, 0, ScreenWidth, ScreenHeight, fileName.c_str(), -1);
    VaDed::Gfx_DeleteGraph(shot);
  }

  const int font = Font_Create("", 12, -1, 0);
  // At least 1, because the scale is a divisor below.
  const int scale = std::max(1, ScreenScale);
  // Positions are worked out in unscaled pixels and multiplied back. Height 480 at scale 2 gives
  // 240: the band runs from 192 to 288, and the two lines start at 228 and 252 before the offset.
  const int height = ScreenHeight / scale;
  Gfx_SetBlendMode(1, 180);
  Gfx_DrawRect(0, static_cast<int>(0.4 * height * scale), ScreenWidth, static_cast<int>(0.6 * height * scale),
               MakeColorCode(0, 90, 0), 1);
  Gfx_SetBlendMode(0, 0);
  const int offset = TileSize == 16 ? (scale == 1 ? -10 : -20) : 0;
  const std::string lines[2] = {MessageCatalog(L"スクリーンショットを撮影しました"), fileName};
  const double dividers[2] = {2.1, 1.9};
  for (int i = 0; i < 2; ++i) {
    const int x = (ScreenWidth / scale / 2) * scale - Font_GetTextWidth(lines[i], font) / 2;
    const int y = offset + static_cast<int>(height / dividers[i]) * scale;
    Font_DrawTextWithHandle(x, y, lines[i], MakeColorCode(255, 255, 255), font);
  }
  Font_Delete(font);
  VaDed::Gfx_Flip();
  // Blocks the game until a key is pressed; the flip before it is what makes the notice visible
  // meanwhile.
  VaDed::WaitForKey();
  TheRunState.TitleInfoMode = -10;
}
