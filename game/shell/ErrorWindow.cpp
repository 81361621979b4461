/*
 * Reports an error to the player as a box drawn over the halted game, and keeps it in the log
 * file, the debug log and LastErrorText. ShowErrorWindow leads the way: it shortens and logs the
 * lines, draws the box once, then polls input until the player dismisses it or the program is
 * asked to end. Its contact with the engine goes through a replaceable platform object, and
 * InstallErrorWindowHooks routes errors from the data code here. An end request sets the scene to
 * -1, which also keeps further boxes from opening.
 */
#include "ErrorWindow.h"

#include <cstdio>

#include "DebugLogWindow.h"
#include "game/events/EventInterpreter.h"
#include "DebugScreen.h"
#include "GameFont.h"
#include "GameInput.h"
#include "RunState.h"
#include "ShellGlobals.h"
#include "TestPlayKeys.h"
#include "TextConvert.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/display/Picture.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMask.h"
#include "Source/Library/Main/VdSystem.h"

namespace {

// The count must exceed this, so a held button closes the box on the 11th poll in a row, after ten
// waits of 16 ms.
constexpr int HeldPollsToClose = 10;

ErrorWindowPlatform& ErrorPlatform() {
  static ErrorWindowPlatform platform = DefaultErrorWindowPlatform();
  return platform;
}

// Paths are shown relative to the game: the executable's folder is cut out of the lines.
void ShortenByExeFolder(std::string& line1, std::string& line2, std::string& line3) {
  if (ExeFolder.empty()) return;
  // The first line loses everything up to the end of the folder, lead-in included, while the other
  // two are cut only where they begin with it. With "C:/G/" as the folder, "C:/G/Data/a" becomes
  // "Data/a" in each of them.
  if (size_t at = line1.find(ExeFolder); at != std::string::npos) line1.erase(0, at + ExeFolder.size());
  for (std::string* line : {&line2, &line3})
    if (line->compare(0, ExeFolder.size(), ExeFolder) == 0) line->erase(0, ExeFolder.size());
}

std::string CodePageText(const std::string& text) { return Utf8ToCodePageText(text.c_str(), CurrentLocaleName()); }

void AppendDebugLog(const std::string& line1, const std::string& line2, const std::string& line3) {
  // The debug log is held in the game's code page, so each UTF-8 piece is converted before it is
  // appended.
  DebugLogText += CodePageText(line1) + "\r\n" + CodePageText(line2) + "\r\n" + CodePageText(line3);
  std::string suffix = " -->[";
  // An id of -1 means no such event is running, and its part is left out. Map event 3 without a
  // common event gives " -->[MapEv3/" followed by the line.
  if (CurrentExecutionPosition.mapEventId != -1) suffix += "MapEv" + std::to_string(CurrentExecutionPosition.mapEventId) + "/";
  if (CurrentExecutionPosition.commonEventId != -1)
    suffix += FormatDataMessage(MessageCatalog(L"ｺﾓﾝ%d/"), CurrentExecutionPosition.commonEventId);
  suffix += FormatDataMessage(MessageCatalog(L"%d行]"), CurrentExecutionPosition.line);
  DebugLogText += CodePageText(suffix) + "\r\n";
  DebugLogChanged = 1;
}

// The run ends from the window: a running interpreter stops at once and the scene loop leaves.
void EndRunFromErrorWindow() {
  FrameCommandCount = FrameCommandLimit;
  TheRunState.Scene = -1;
}

// The draw target and the mask of a frame that may be half drawn, put aside while the window draws
// over the back buffer and given back when it leaves. The blending the window draws with (none, at
// full brightness) stays for the rest of the frame.
class ErrorWindowScreen {
 public:
  // Target and mask are read before the body changes either, so the destructor can give back
  // exactly what the frame was using.
  ErrorWindowScreen() : target_(VaDed::Gfx_GetDrawTarget()), mask_(VaDed::Mask_GetEnable()) {
    // Drawing through the mask would hide the box wherever the mask keeps the screen.
    if (mask_) VaDed::Mask_SetEnable(0);
    if (target_ != BackBufferTarget) {
      VaDed::Gfx_SetDrawTarget(BackBufferTarget);
      // A frame drawn into a screen of its own: the player sees what it holds so far under the box.
      int width = 0, height = 0;
      // The size is not used: a result of 0 only confirms that the old target can be drawn. The
      // copy has to come after the switch, so that it lands on the back buffer.
      if (VaDed::Gfx_GetGraphSize(target_, &width, &height) == 0) {
        VaDed::Gfx_SetBlendMode(0, 255);
        VaDed::Gfx_DrawGraphAt(0, 0, target_, 0);
      }
    }
  }
  ~ErrorWindowScreen() {
    if (target_ != BackBufferTarget) VaDed::Gfx_SetDrawTarget(target_);
    if (mask_) VaDed::Mask_SetEnable(mask_);
    ForgetPictureDrawState();
  }
  // A copy would restore the target and mask a second time, at the end of its own life.
  ErrorWindowScreen(const ErrorWindowScreen&) = delete;
  ErrorWindowScreen& operator=(const ErrorWindowScreen&) = delete;

 private:
  static constexpr int BackBufferTarget = -2;
  int target_;
  int mask_;
};

}  // namespace

ErrorWindowPlatform DefaultErrorWindowPlatform() {
  ErrorWindowPlatform platform;
  platform.endRequested = [] { return VaDed::GetEndRequest() != 0; };
  platform.pumpMessages = [] { return VaDed::PumpMessages() != 0; };
  platform.updateInput = [] { UpdateInput(TheGameInput); };
  platform.wait = [](int ms) { VaDed::WaitMilliseconds(ms); };
  platform.testPlayKeys = [] { HandleTestPlayKeys(); };
  platform.draw = [](const ErrorWindowLayout& layout) {
    DrawErrorWindow(layout);
    VaDed::Gfx_Flip();
  };
  return platform;
}

void SetErrorWindowPlatform(ErrorWindowPlatform platform) {
  ErrorWindowPlatform defaults = DefaultErrorWindowPlatform();
  auto pick = [](auto& given, auto& fallback) {
    if (!given) given = std::move(fallback);
  };
  pick(platform.endRequested, defaults.endRequested);
  pick(platform.pumpMessages, defaults.pumpMessages);
  pick(platform.updateInput, defaults.updateInput);
  pick(platform.wait, defaults.wait);
  pick(platform.testPlayKeys, defaults.testPlayKeys);
  pick(platform.draw, defaults.draw);
  ErrorPlatform() = std::move(platform);
}

bool ErrorWindowCanShow() { return TheRunState.Scene > 0 && !TheRunState.RebuildPending; }

void InstallErrorWindowHooks() {
  SetDataErrorWindow([](const std::string& l1, const std::string& l2, const std::string& l3) { ShowErrorWindow(l1, l2, l3); });
  SetDataErrorWindowReady(ErrorWindowCanShow);
  SetDataErrorLocation(FormatErrorLocation);
}

bool AppendErrorLog(const std::string& line) {
  auto append = [&line] {
    FILE* file = std::fopen(ErrorLogFileName, "at");
    if (!file) return false;
    std::fputs(line.c_str(), file);
    std::fputs("\r\n", file);
    std::fclose(file);
    return true;
  };
  // The result tells only whether the first try worked. After a failure the line is tried once
  // more on the new log, and false is returned either way.
  if (append()) return true;
  // A log that cannot be appended to is made anew.
  std::remove(ErrorLogFileName);
  if (FILE* file = std::fopen(ErrorLogFileName, "wt")) std::fclose(file);
  append();
  return false;
}

ErrorWindowLayout LayoutErrorWindow(const std::string& line1, const std::string& line2, const std::string& line3,
                                    const std::function<int(const std::string&)>& textWidth) {
  ErrorWindowLayout layout;
  const int scale = ScreenScale > 0 ? ScreenScale : 1;
  layout.left = 0;
  layout.top = 192;
  // Rounded down to a multiple of the scale: a width of 640 at scale 3 gives 639. A scale of zero
  // or less counts as 1.
  layout.right = ScreenWidth / scale * scale;
  layout.bottom = 288;
  layout.green = 50;
  layout.alpha = 240;
  auto place = [&](const std::string& line, int y) {
    if (textWidth(line) < ScreenWidth) {
      layout.texts.push_back({10, y, line});
      return;
    }
    // A line as wide as the screen or wider is halved by bytes, 101 becoming 50 and 51, with the
    // second half 10 pixels lower. The first line then takes rows 200 and 210, the second 234 and
    // 244; the third is never split.
    const size_t cut = line.size() / 2;
    layout.texts.push_back({10, y, line.substr(0, cut)});
    layout.texts.push_back({10, y + 10, line.substr(cut)});
  };
  place(line1, 200);
  place(line2, 234);
  layout.texts.push_back({10, 260, line3});
  return layout;
}

void ShowErrorWindow(std::string line1, std::string line2, std::string line3) {
  if (!ErrorWindowCanShow()) return;
  ShortenByExeFolder(line1, line2, line3);
  // The file is written before the end request is looked at, so the error is on record even when
  // no box appears.
  for (const std::string* line : {&line1, &line2, &line3}) AppendErrorLog(*line);
  AppendErrorLog(ErrorLogSeparator);

  ErrorWindowPlatform& platform = ErrorPlatform();
  if (platform.endRequested()) {
    EndRunFromErrorWindow();
    return;
  }
  SetDebugScreenFont();
  {
    // The scope ends before the wait loop, so the frame's target and mask are back while the
    // player reads. The box stays visible because the default draw has already flipped it to the
    // screen, and the loop never redraws.
    const ErrorWindowScreen screen;
    platform.draw(LayoutErrorWindow(line1, line2, line3, Font_GetTextWidthDefault));
  }

  AppendDebugLog(line1, line2, line3);
  LastErrorText = line1 + "\n" + line2 + "\n" + line3;
  DebugLogWindow_Refresh();

  auto pumpTwice = [&platform] {
    platform.pumpMessages();
    return platform.pumpMessages();
  };
  if (pumpTwice()) {
    EndRunFromErrorWindow();
    return;
  }
  int held = 0;
  for (;;) {
    platform.updateInput();
    const GameInput& input = TheGameInput;
    if (input.f12 || input.f11) {
      platform.testPlayKeys();
      break;
    }
    // A fresh press closes at once. A button already down when the box opened must stay down for
    // the full count, and letting go starts it again from zero.
    if (input.decideNew || input.mouseLeftNew) break;
    if (input.decide || input.mouseLeft) {
      if (++held > HeldPollsToClose) break;
    } else {
      held = 0;
    }
    platform.wait(16);
    if (pumpTwice()) {
      EndRunFromErrorWindow();
      return;
    }
  }
  // Reached only when the player closes the box; the end-request paths return earlier.
  Font_SetDefaultSize(LiveSystemState().defaultFontSize);
}
