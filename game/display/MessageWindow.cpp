/*
 * Runs the message window: takes a message from the hand-over in the run state, opens, types,
 * waits for a key and closes, and draws the text with its waiting cursor. MessageWindow_Update
 * decides the state, and MessageWindow_Draw shows it; the drawing walk also sets the pauses and
 * the close request that the next update reads, so the two have to take turns. MessageWindow_Close
 * empties the hand-over and lets the waiting interpreter go on, which makes room for the next
 * message.
 */
#include "game/display/MessageWindow.h"

#include <algorithm>
#include <cstdint>

#include "Source/Library/Main/VdGraphics.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/display/GraphicCache.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Places the text origin for the current message.
void PlaceText(MessageWindow& window) {
  const int P = ScreenScale >= 2 ? ScreenScale : 1;
  const int x = LiveSystemVariable(1), y = LiveSystemVariable(2);
  // -1 picks the default place, worked out from the full screen size and so not multiplied by the
  // scale: 320 by 240 gives x 8 and y 152.
  window.text.originX = static_cast<float>(x == -1 ? ScreenWidth / 2 / 20 : x * P);
  window.text.originY = static_cast<float>(y == -1 ? static_cast<int>(ScreenHeight * 9.5 / 15) : y * P);
  window.textTop = static_cast<int>(window.text.originY);
  window.positioned = 1;
}

bool KeyOrClick(const WindowInput& input) {
  return input.decide || input.cancel || (LiveSystemVariable(73) == 1 && input.mouseLeft);
}

}  // namespace

MessageWindow::~MessageWindow() { MessageWindow_ReleaseImage(*this); }

// Setting the handle to -1 keeps a second call from deleting it again; both the reload and the
// destructor come through here.
void MessageWindow_ReleaseImage(MessageWindow& window) {
  if (window.cursorGraph != -1) VaDed::Gfx_DeleteGraph(window.cursorGraph);
  window.cursorGraph = -1;
  window.hasCursorImage = 0;
}

void MessageWindow_LoadImage(MessageWindow& window) {
  MessageWindow_ReleaseImage(window);
  window.openDelay = window.open = window.waitingForKey = 0;
  window.positioned = window.textTop = 0;
  // A System DB without the entry is the game's data error: the database reports it.
  const std::string name = SystemDB.ReadString(kWindowImageType, 0, 0);
  window.cursorPatternCount = std::max(1, SystemDB.ReadInt(kWindowImageType, 0, 1));
  window.cursorGraph = LoadDividedGraphic(1, 1, nullptr, false, name);
  window.hasCursorImage = window.cursorGraph != -1;
  window.cursorWidth = window.cursorHeight = 0;
  if (window.hasCursorImage) VaDed::Gfx_GetGraphSize(window.cursorGraph, &window.cursorWidth, &window.cursorHeight);
  window.text.colorsStale = 1;
  window.cursorFrame = 0;
}

void MessageWindow_Update(MessageWindow& window, const WindowInput& input) {
  MessageHandOver& run = WindowHandOver();
  run.messageAllShown = 0;
  run.messageOpen = window.open ? 1 : 0;
  // Each pattern lasts five updates: three patterns give frames 0 to 14, and drawing divides by 5.
  window.cursorFrame = (window.cursorFrame + 1) % (std::max(window.cursorPatternCount, 1) * 5);
  if (window.openDelay > 0) {
    // Typing stands still during the delay; the place is read again when it ends, and the first
    // typing step comes with the next update.
    if (--window.openDelay > 0) return;
    PlaceText(window);
    return;
  }
  TextRecord_AdvanceTyping(window.text, input.decide);
  if (window.open) {
    if (!run.noKeyWait && run.messageCloseRequest) {
      MessageWindow_Close(window);
      return;
    }
    if (window.text.paused) {
      window.waitingForKey = 1;
      // The update ends here either way, so the press that ends a pause cannot also close the
      // message.
      if (KeyOrClick(input)) window.text.paused = 0;
      return;
    }
    if (!TextRecord_FullyTyped(window.text)) return;
    run.messageAllShown = 1;
    window.waitingForKey = 1;
    if (!run.noKeyWait) {
      if (KeyOrClick(input)) MessageWindow_Close(window);
      // Can be the second close in one update; by then the owner is cleared, so the interpreter is
      // not touched again.
      if (window.text.closeRequest) MessageWindow_Close(window);
    } else {
      window.waitingForKey = 0;
      if (run.closeNow) MessageWindow_Close(window);
    }
    return;
  }
  if (run.messageText.empty()) {
    if (window.positioned) {
      window.positioned = 0;
      run.windowActive = 0;
    }
    return;
  }
  window.open = 1;
  // Set before the measuring walk, which may lower it ahead of a speed code.
  window.text.typingSpeed = static_cast<float>(LiveSystemVariable(9));
  run.windowActive = 1;
  // Forces a fresh start even when the new message equals the last one.
  window.text.lastSourceText.clear();
  window.text.sourceText = run.messageText;
  window.openDelay = LiveSystemVariable(10);
  // Fills the line heights and edges that the drawing walks need.
  DrawMessageText(window.text, 0, 0.0, 1.0, 1.0);
  PlaceText(window);
}

void MessageWindow_Close(MessageWindow& window) {
  MessageHandOver& run = WindowHandOver();
  window.waitingForKey = 0;
  window.text.sourceText.clear();
  window.open = 0;
  // Needs the owner kind and pointer, so it comes before both are reset; dropping the pointer
  // afterwards keeps a closed message from reaching its interpreter.
  if (run.messageOwnerKind == 1 && run.messageInterpreter) run.messageInterpreter->waitMessage = false;
  run.messageText.clear();
  run.messageCloseRequest = 0;
  run.messageOwnerKind = -1;
  run.messageInterpreter = nullptr;
  run.windowActive = 0;
  run.noKeyWait = run.closeNow = 0;
}

void MessageWindow_Draw(MessageWindow& window) {
  if (window.hasCursorImage && window.waitingForKey && window.cursorGraph != -1) {
    // The player's drawing setting, not the renderer that happened to start, picks the blend.
    const bool software = SoftModeFlag == 1;
    VaDed::Gfx_SetBlendMode(software ? 1 : 0, software ? 254 : 255);
    const int patterns = std::max(window.cursorPatternCount, 1);
    const int k = window.cursorFrame / 5, fh = window.cursorHeight / patterns;
    const int P = ScreenScale >= 2 ? ScreenScale : 1, H = ScreenHeight;
    // The offsets are the system state's 16-bit values. The window's y is a whole 32-bit value, so
    // its sum with the offset is taken in 64 bits: near the ends of the range it would wrap to the
    // other edge of the screen.
    const int cx = LiveSystemVariable(5), cy = LiveSystemVariable(6);
    const int y2 = LiveSystemVariable(2);
    const bool defaultY = y2 == -1;
    const int y = defaultY ? static_cast<int>(H * 14.2 / 15)
                           : static_cast<int>(std::clamp<int64_t>(int64_t{y2} + cy, 0, static_cast<int>(H * 14.5 / 15)));
    const int x = cx - window.cursorWidth / 2;
    if (P == 1) {
      VaDed::Gfx_DrawGraphPart(x, y, 0, k * fh, window.cursorWidth, fh, window.cursorGraph, 1, 0, 0);
    } else {
      const int frame = VaDed::Gfx_DeriveGraph(0, k * fh, window.cursorWidth, fh, window.cursorGraph);
      int top = y * P, bottom = y * P + window.cursorHeight * P / patterns;
      if (defaultY) {
        top = static_cast<int>(H * 14.2 / 15);
        bottom = static_cast<int>(fh + 14.2 * TileSize) * P;
      }
      // The right edge adds what the halved width left over, so an odd width stays whole: 15 runs
      // from cx - 7 to cx + 8 before scaling.
      VaDed::Gfx_DrawGraphStretched(x * P, top, (cx + window.cursorWidth - window.cursorWidth / 2) * P, bottom, frame, 1);
      VaDed::Gfx_DeleteGraph(frame);
    }
  }
  if (window.openDelay <= 0) {
    // Undoes the cursor's blend before the text. After a close the source is empty, and
    // DrawMessageText returns at once.
    VaDed::Gfx_SetBlendMode(0, 255);
    DrawMessageText(window.text, 1, 0.0, 1.0, 1.0);
  }
}

MessageHandOver& WindowHandOver() { return LinkedRunState().Windows; }
