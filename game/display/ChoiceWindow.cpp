/*
 * Runs the window in which the player picks one of several lines. ChoiceWindow_Update drives it:
 * when the shared record from WindowHandOver() holds a choice text, it calls ChoiceWindow_Open to
 * measure the lines, then places the window, and on later calls it turns input into a selection.
 * ChoiceWindow_Close hands that selection to the waiting event interpreter and clears the request.
 * ChoiceWindow_Draw paints the frame, cursor and text from the state Update left, with the images
 * ChoiceWindow_LoadImage cut up.
 */
#include <algorithm>
#include <cstdlib>

#include "Source/Library/Main/VdGraphics.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/display/GraphicCache.h"
#include "game/display/MessageWindow.h"
#include "game/display/SoundManager.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"

namespace {

int Version() { return GameBasicData.basicDataVersion(); }
// Converts game pixels to screen pixels; a scale below 2 counts as 1, so divisions by it cannot
// hit zero.
int PixelScale() { return ScreenScale >= 2 ? ScreenScale : 1; }
// 1 for 32-pixel tiles, 2 for 40, 3 for 48, else 0.
int TileClass() { return TileSize == 32 ? 1 : TileSize == 40 ? 2 : TileSize == 48 ? 3 : 0; }

// The entry of a per-choice list, 0 past its end: the lists hold as many entries as the measurement
// recorded, which may be fewer than the choices.
int LineEntry(const std::vector<int>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : 0;
}

// Steps the selection by one in a direction (wrapping), then on past empty choices.
void Step(ChoiceWindow& window, int by) {
  const int count = WindowHandOver().choiceCount;
  if (count <= 0) return;
  // The second modulo is needed because % keeps the sign in C++: from choice 0 of 3, a step of -1
  // gives -1, then +3 and % 3 give 2.
  window.selected = ((window.selected + by) % count + count) % count;
  // A line height of 0 marks an empty choice. The limit on tries ends the loop when no choice has
  // a height.
  for (int tries = 0; tries < count && LineEntry(window.text.lineHeights, window.selected) == 0; ++tries)
    window.selected = ((window.selected + by) % count + count) % count;
}

// Draws the nine pieces (first piece at `first`) over the rectangle, in game pixels.
void DrawNinePiece(const std::vector<int>& pieces, size_t first, int w, int h, int left, int top, int right, int bottom) {
  // A list too short for nine pieces, such as that of an image that was not loaded, draws nothing.
  if (pieces.size() < first + 9) return;
  const int P = PixelScale();
  // The outer columns keep the piece width and the middle one stretches. With left 10, right 110,
  // w 8 and P 2 the edges are 20, 36, 204 and 220.
  const int xs[4] = {left * P, (left + w) * P, (right - w) * P, right * P};
  const int ys[4] = {top * P, (top + h) * P, (bottom - h) * P, bottom * P};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      VaDed::Gfx_DrawGraphStretched(xs[column], ys[row], xs[column + 1], ys[row + 1],
                                    pieces[first + static_cast<size_t>(row * 3 + column)], 1);
}

}  // namespace

ChoiceWindow::ChoiceWindow() { text.choiceMode = 1; }

ChoiceWindow::~ChoiceWindow() { ChoiceWindow_ReleaseImages(*this); }

// Empties the lists and resets the handle to -1, so a second call finds nothing to delete. Both
// the destructor and ChoiceWindow_LoadImage rely on that.
void ChoiceWindow_ReleaseImages(ChoiceWindow& window) {
  if (window.hasCursorImage && window.cursorGraph != -1) VaDed::Gfx_DeleteGraph(window.cursorGraph);
  window.hasCursorImage = window.hasFrameImage = 0;
  window.cursorGraph = -1;
  for (int graph : window.framePieces) VaDed::Gfx_DeleteGraph(graph);
  for (int graph : window.cursorPieces) VaDed::Gfx_DeleteGraph(graph);
  window.framePieces.clear();
  window.cursorPieces.clear();
}

void ChoiceWindow_LoadImage(ChoiceWindow& window) {
  ChoiceWindow_ReleaseImages(window);
  // A System DB without the entries is the game's data error: the database reports it.
  const std::string frameName = SystemDB.ReadString(kWindowImageType, 1, 0);
  const std::string cursorName = SystemDB.ReadString(kWindowImageType, 2, 0);
  // At least one pattern is assumed, because the count is later a divisor and the modulus of the
  // animation.
  window.cursorPatternCount = std::max(1, SystemDB.ReadInt(kWindowImageType, 2, 1));
  window.cursorPatternDivisor = window.cursorPatternCount;

  const int frame = LoadDividedGraphic(3, 3, &window.framePieces, false, frameName);
  // A complete frame has 10 entries: the whole image at 0, then the nine pieces.
  window.hasFrameImage = frame != -1 && window.framePieces.size() == 10;
  window.framePieceWidth = window.framePieceHeight = 0;
  if (window.hasFrameImage) {
    int w = 0, h = 0;
    VaDed::Gfx_GetGraphSize(window.framePieces[0], &w, &h);
    window.framePieceWidth = w / 3;
    window.framePieceHeight = h / 3;
  }
  // Patterns are stacked vertically with three rows each. Two patterns give 1 + 18 entries, the
  // second one starting at entry 10.
  window.cursorGraph = LoadDividedGraphic(3, 3 * window.cursorPatternCount, &window.cursorPieces, false, cursorName);
  window.hasCursorImage = window.cursorGraph != -1;
  window.cursorPieceWidth = window.cursorPieceHeight = 0;
  if (window.hasCursorImage) {
    int w = 0, h = 0;
    VaDed::Gfx_GetGraphSize(window.cursorGraph, &w, &h);
    window.cursorPieceWidth = w / 3;
    window.cursorPieceHeight = h / (3 * window.cursorPatternDivisor);
    // Integer division gives 0 when the image has fewer pixel rows than piece rows, for example 24
    // / (3 * 10). This is reported, but loading is not undone.
    if (window.cursorPieceHeight == 0)
      ShowDataErrorWindow(MessageCatalog(L"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                          MessageCatalog(L"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                          MessageCatalog(L"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
  }
}

void ChoiceWindow_Open(ChoiceWindow& window) {
  MessageHandOver& run = WindowHandOver();
  // The starting choice is taken from the system variable once; zeroing it afterwards makes the
  // next choice start at 0 unless the variable is set again.
  window.selected = LiveSystemVariable(7);
  LiveVariableStore().WriteVariable(VariableId::System + 7, 0);
  // The lower bound is applied last, so a choiceCount of 0 gives 0 and not -1.
  window.selected = std::max(std::min(window.selected, run.choiceCount - 1), 0);
  // Replaces the delay of 4 that ChoiceWindow_Update sets just before this call.
  if (run.noKeyWait) window.openDelay = LiveSystemVariable(10);
  if (!run.choiceText.empty()) {
    window.text.lastSourceText.clear();
    window.text.sourceText = run.choiceText;
  }
  // The lines have to be measured in full before the window can be sized, so typing is switched
  // off for this one pass. The former setting is put back on both ways out.
  const uint8_t showAll = window.text.showAllAtOnce;
  window.text.showAllAtOnce = 1;
  DrawMessageText(window.text, 0, 0.0, 1.0, 1.0);
  if (window.text.lineWidths.empty()) {
    window.text.showAllAtOnce = showAll;
    // Without a measured line the choice ends as if cancelled. The selection must be set before
    // ChoiceWindow_Close, which passes it to the interpreter.
    window.selected = run.choiceCancelValue;
    ChoiceWindow_Close(window);
    run.choiceResult = window.selected;
    return;
  }
  window.text.showAllAtOnce = showAll;
  // An empty starting choice moves forward, wrapping, to the next one that has a height; if there
  // is none, the selection stays.
  if (run.choiceCount > 0 && LineEntry(window.text.lineHeights, window.selected) == 0) {
    const int start = window.selected;
    for (int tries = 1; tries <= run.choiceCount; ++tries) {
      const int candidate = (start + tries) % run.choiceCount;
      if (LineEntry(window.text.lineHeights, candidate) != 0) {
        window.selected = candidate;
        break;
      }
    }
  }
  // The early return above guarantees at least one width, so max_element has something to point
  // to.
  window.contentWidth = *std::max_element(window.text.lineWidths.begin(), window.text.lineWidths.end());
  window.contentHeight = window.text.lineTops.back() + window.text.lineHeights.back();
  if (Version() < 230) {
    window.contentWidth += 26;
    window.contentHeight += 26;
  }
}

// The order matters: the waits come first and return early, so input is ignored until the message
// is ready, the delay is over and the text is typed out.
void ChoiceWindow_Update(ChoiceWindow& window, const WindowInput& input) {
  MessageHandOver& run = WindowHandOver();
  const int t = TileSize > 0 ? TileSize : 32, P = PixelScale();
  window.blinkPhase = (window.blinkPhase + 3) % 140;
  // The cursor pulses between 255 and 185: phase 0 gives 255, phase 70 gives 185, and phase 139 is
  // back at 254.
  window.cursorAlpha = std::abs(window.blinkPhase - 70) + 185;
  // A pattern stays for 5 calls. With 2 patterns the counter runs from 0 to 9, and
  // ChoiceWindow_Draw divides it by 5.
  window.cursorFrame = (window.cursorFrame + 1) % (std::max(window.cursorPatternCount, 1) * 5);
  --window.closeTimer;
  if (run.noKeyWait != run.messageAllShown) {
    run.choiceResult = -1;
    return;
  }
  if (window.openDelay > 0) {
    // The delay falls by 1 a call, or by 3 once the window is fully opaque: 4 then becomes 1 and
    // -2, which ends it after two calls.
    window.openDelay -= 1 + (window.alpha == 255 ? 2 : 0);
    return;
  }
  TextRecord_AdvanceTyping(window.text, input.decide);
  if (window.shown && window.fadeEnabled) {
    // A fade from 0 takes four calls: 64, 128, 192, 255.
    window.alpha = std::min(window.alpha + 64, 255);
  } else if (window.closeTimer <= 0) {
    window.alpha = std::max(window.alpha - 60, 0);
  }
  if (window.open) {
    if (!TextRecord_FullyTyped(window.text)) return;
    if (run.choiceForcedClose) {
      // Bit 4 of the exit flags makes a forced close report 100; without it the current selection
      // counts.
      if (run.choiceExitFlags & 4) window.selected = 100;
      ChoiceWindow_Close(window);
      return;
    }
    // Closes first and then plays the sound whose setting is in the given system variable. The
    // selection must already be final, since closing passes it on.
    auto close = [&](int sound) {
      ChoiceWindow_Close(window);
      PlaySystemSE(LiveSystemVariable(sound));
    };
    if (input.direction == 8) {
      Step(window, -1);
      PlaySystemSE(LiveSystemVariable(18));
    }
    if (input.direction == 2) {
      Step(window, 1);
      PlaySystemSE(LiveSystemVariable(18));
    }
    if (input.decide) close(17);
    // A cancel value of -1 means that the choice cannot be cancelled.
    if (input.cancel && run.choiceCancelValue != -1) {
      window.selected = run.choiceCancelValue;
      close(19);
    }
    // Bit 1 lets left end the choice with 98, and bit 2 below lets right end it with 99.
    if (input.left && (run.choiceExitFlags & 1)) {
      window.selected = 98;
      close(19);
    }
    if (input.right && (run.choiceExitFlags & 2)) {
      window.selected = 99;
      close(19);
    }
    if (LiveSystemVariable(73) == 1) {
      const int c = 4 * t / 5, k = t == 16 ? -9 : 14;
      // Lines that were not measured have no place on the screen and are left out of the pointer
      // test.
      const int count = std::min<int>(run.choiceCount, static_cast<int>(window.text.lineTops.size()));
      for (int i = 0; i < count; ++i) {
        const int top = window.windowY + LineEntry(window.text.lineTops, i);
        // With 32-pixel tiles c is 25 and k is 14, so a window at x 100 with a content width of
        // 200 reacts from 123 to 288. The bounds are strict, and the first line that matches is
        // taken.
        if (input.mouseX > window.windowX - 3 + c && input.mouseY > top + c + 1 &&
            input.mouseX < window.windowX + window.contentWidth - c + k &&
            input.mouseY < top + LineEntry(window.text.lineHeights, i) + c + 1) {
          window.selected = i;
          break;
        }
      }
      if (input.mouseLeft) close(17);
      if (input.mouseRight && run.choiceCancelValue != -1) {
        window.selected = run.choiceCancelValue;
        close(19);
      }
    }
    // While the window is open this holds the current selection, and in the call that closes it by
    // input the final one.
    run.choiceResult = window.selected;
    return;
  }
  if (!run.choiceText.empty()) {
    // These are set before ChoiceWindow_Open because that may close the window again and must have
    // the last word on them.
    window.open = 1;
    run.windowActive = 1;
    window.shown = 1;
    window.openDelay = 4;
    ChoiceWindow_Open(window);
    const int frameDisplay = LiveSystemVariable(14);
    // Setting 0 keeps alpha at 0, so no frame is drawn, and the cursor need not wait for a fade.
    // Setting 1 fades the frame in. Other values leave fadeEnabled as it was.
    if (frameDisplay == 0) {
      window.fadeEnabled = 0;
      window.alpha = 0;
    } else if (frameDisplay == 1) {
      window.fadeEnabled = 1;
    }
    const int x = LiveSystemVariable(3), y = LiveSystemVariable(4);
    // The size is known only after ChoiceWindow_Open. The given x is the centre: with 32-pixel
    // tiles, -1 stands for 320, and a width of 200 puts the left edge at 220. The given y is the
    // top edge, and only -1 centres vertically.
    window.windowX = (x == -1 ? 10 * t : x) - window.contentWidth / 2;
    window.windowY = y == -1 ? 170 / P - window.contentHeight / 2 : y;
    if (Version() >= 230) {
      window.text.originX = static_cast<float>(window.windowX * P);
      window.text.originY = static_cast<float>((LiveSystemVariable(27) + window.windowY) * P);
    } else {
      const int c = 4 * t / 5;
      window.text.originX = static_cast<float>((window.windowX + c + 2) * P);
      window.text.originY = static_cast<float>((window.windowY + c + 2) * P);
    }
    // A window that closed as it opened (no choice could be measured) stays hidden: shown, it would
    // draw its cursor around a line that was never measured. Its frame setting still holds.
    if (window.open) window.shown = 1;
    return;
  }
  if (window.shown) {
    window.shown = 0;
    run.windowActive = 0;
  }
  // With no choice open or waiting the result is -1, so a final selection has to be read before
  // the next call.
  run.choiceResult = -1;
}

// Needs window.selected to be final, and clears the request so that ChoiceWindow_Update does not
// open the same choice again.
void ChoiceWindow_Close(ChoiceWindow& window) {
  MessageHandOver& run = WindowHandOver();
  window.text.sourceText.clear();
  window.open = 0;
  window.shown = 0;
  if (run.choiceIndent != -1 && run.choiceInterpreter) {
    EventInterpreter& waiting = *run.choiceInterpreter;
    // The interpreter gets the selection plus 2: the first choice becomes 2, and 98 becomes 100.
    // An index outside the table is not written, but the wait below still ends, so the event does
    // not hang.
    if (run.choiceIndent >= 0 && run.choiceIndent < static_cast<int>(waiting.branchTable.size()))
      waiting.branchTable[static_cast<size_t>(run.choiceIndent)] = window.selected + 2;
    waiting.waitMessage = false;
  }
  run.choiceText.clear();
  run.choiceIndent = -1;
  // With the interpreter forgotten, closing again cannot write a second branch.
  run.choiceInterpreter = nullptr;
  run.windowActive = 0;
  run.choiceForcedClose = 0;
  run.messageCloseRequest = 0;
  window.closeTimer = 0;
  window.alpha = 0;
  run.closeNow = run.noKeyWait;
}

// Paints back to front: frame, cursor, then text.
void ChoiceWindow_Draw(ChoiceWindow& window) {
  if (!window.shown) return;
  const int t = TileSize > 0 ? TileSize : 32, P = PixelScale(), s = TileClass(), version = Version();
  if (window.alpha > 0 && window.hasFrameImage) {
    VaDed::Gfx_SetBlendMode(window.alpha == 255 ? 0 : 1, window.alpha);
    int left, right, top = window.windowY, bottom;
    if (version >= 230) {
      left = window.windowX - LiveSystemVariable(26);
      right = window.windowX + window.contentWidth + LiveSystemVariable(26);
      // The text starts one margin (system variable 27) below the top edge, so the height needs
      // that margin twice.
      bottom = window.windowY + window.contentHeight + 2 * LiveSystemVariable(27);
    } else {
      left = s == 0 ? window.windowX - 1 : window.windowX;
      right = window.windowX + window.contentWidth + (s == 0 ? -8 : 3) + (s >= 2 ? 10 : 0) + (s == 3 ? 3 : 0);
      bottom = window.windowY + window.contentHeight + (s == 0 ? -10 : 2) + (s == 3 ? 10 : 0) +
               (s == 2 && version >= 228 ? 6 : 0);
    }
    // Starts at piece 1, since entry 0 is the whole image.
    DrawNinePiece(window.framePieces, 1, window.framePieceWidth, window.framePieceHeight, left, top, right, bottom);
  }
  const int q = window.selected;
  // With fading on, the cursor waits until the frame is fully opaque.
  if ((window.fadeEnabled == 0 || window.alpha == 255) && q >= 0 && window.hasCursorImage) {
    VaDed::Gfx_SetBlendMode(LiveSystemVariable(CursorBlendVariable) + 1, window.cursorAlpha);
    // The upper limit matters when images with fewer patterns are loaded while the counter is
    // still high.
    const int pattern = std::min(window.cursorFrame / 5, window.cursorPatternCount - 1);
    const int lineTop = LineEntry(window.text.lineTops, q), lineHeight = LineEntry(window.text.lineHeights, q);
    int left, right, top, bottom;
    if (version >= 230) {
      // Both overhangs shrink with the screen scale: at P 1 the cursor extends 3 pixels above and
      // below the line, at P 2 one.
      const int m = std::min(LiveSystemVariable(26), 4) / P, e = 3 / P;
      left = window.windowX - m;
      right = window.windowX + window.contentWidth + m;
      top = window.windowY + lineTop + LiveSystemVariable(27) - e;
      bottom = window.windowY + lineTop + lineHeight + LiveSystemVariable(27) + e;
    } else {
      const int a = 4 * t / 5, b = 2 * t / 5;
      left = window.windowX + a + b + (s == 0 ? -4 : -9) + (s < 3 ? 1 : -4);
      right = window.windowX + window.contentWidth - a + (s == 0 ? -9 : 3) + (s >= 2 ? 10 : 0) + (s == 3 ? 8 : 0);
      top = window.windowY + lineTop + a + (s == 0 ? 1 : 0);
      bottom = window.windowY + lineTop + lineHeight + a + 3;
    }
    DrawNinePiece(window.cursorPieces, 9 * static_cast<size_t>(pattern) + 1, window.cursorPieceWidth,
                  window.cursorPieceHeight, left, top, right, bottom);
  }
  // Restores opaque drawing, so that the text does not take on the cursor's pulsing alpha.
  VaDed::Gfx_SetBlendMode(0, 255);
  if (window.openDelay <= 0) DrawMessageText(window.text, 1, 0.0, 1.0, 1.0);
}
