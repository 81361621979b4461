/*
 * Keeps the table of text and image functions that message drawing goes through, and does the sums
 * on a text record outside the walk itself: font size limits, line extents, colours and typing
 * progress. A measuring walk fills the per-line lists through TextRecord_RecordLineExtent, and
 * MeasureTextExtent reads them back. Typing has two halves: TextRecord_AdvanceTyping raises the
 * progress, then the next drawing walk uncovers text up to it and leaves hiddenBytes for
 * TextRecord_FullyTyped.
 */
#include <algorithm>
#include <utility>

#include "Source/Library/Main/VdColorFormat.h"
#include "Source/Library/Main/VdFont.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/data/BasicGameData.h"
#include "game/data/SystemState.h"
#include "game/display/MessageText.h"
#include "game/display/ReplaceableFunctions.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"

namespace {

MessageTextDevice LibraryDevice() {
  MessageTextDevice d;
  d.textWidth = [](const std::string& text, int font) {
    return VaDed::Font_GetTextWidth(text.c_str(), static_cast<int>(text.size()), font, 0);
  };
  d.fontReady = [](int font) { return VaDed::Font_IsValid(font) == 1 && VaDed::Font_GetUseTextureCache(font) == 1; };
  d.fontValid = [](int font) { return VaDed::Font_IsValid(font) == 1; };
  d.drawText = [](int x, int y, const std::string& text, uint32_t color, int font, uint32_t edge) {
    return VaDed::Font_DrawTextWithHandle(x, y, text.c_str(), color, font, edge, 0);
  };
  d.drawScaled = [](float x, float y, double zx, double zy, const std::string& text, uint32_t color, int font,
                    uint32_t edge) { return VaDed::Font_DrawTextScaled(x, y, zx, zy, text.c_str(), color, font, edge, 0); };
  d.drawRotated = [](int x, int y, double zx, double zy, double angle, const std::string& text, uint32_t color,
                     int font, uint32_t edge) {
    return VaDed::Font_DrawTextRotated(x, y, zx, zy, 0.0, 0.0, angle, color, font, edge, 0, text.c_str());
  };
  d.drawGraphStretched = [](int x1, int y1, int x2, int y2, int graph) {
    VaDed::Gfx_DrawGraphStretched(x1, y1, x2, y2, graph, 1);
  };
  d.drawGraphRotated = [](float x, float y, double sx, double sy, double angle, int graph) {
    VaDed::Gfx_DrawGraphRotatedPivot(x, y, 0.0f, 0.0f, sx, sy, angle, graph, 1, 0, 0);
  };
  d.setDrawMode = [](int mode) { VaDed::Gfx_SetDrawMode(mode); };
  return d;
}

// Built on first use, so the table is filled whichever of the setter and the getter runs first.
MessageTextDevice& Device() {
  static MessageTextDevice device = LibraryDevice();
  return device;
}

}  // namespace

void SetMessageTextDevice(MessageTextDevice device) {
  const MessageTextDevice d = LibraryDevice();
  KeepLibraryFunction(device.textWidth, d.textWidth);
  KeepLibraryFunction(device.fontReady, d.fontReady);
  KeepLibraryFunction(device.fontValid, d.fontValid);
  KeepLibraryFunction(device.drawText, d.drawText);
  KeepLibraryFunction(device.drawScaled, d.drawScaled);
  KeepLibraryFunction(device.drawRotated, d.drawRotated);
  KeepLibraryFunction(device.drawGraphStretched, d.drawGraphStretched);
  KeepLibraryFunction(device.drawGraphRotated, d.drawGraphRotated);
  KeepLibraryFunction(device.setDrawMode, d.setDrawMode);
  Device() = std::move(device);
}

const MessageTextDevice& CurrentMessageTextDevice() { return Device(); }

TextRecord::TextRecord() {
  VaDed::Font_SetDefaultType(34);
  VaDed::Font_SetDefaultThickness(5);
}

// An index outside the table gives black; the walk relies on this for edge and shadow, whose index
// is -1 until a code sets one.
int TextRecord_ColorAt(const TextRecord& record, int index) {
  if (index >= 0 && index < static_cast<int>(record.colorTable.size())) return record.colorTable[static_cast<size_t>(index)];
  return static_cast<int>(VaDed::MakeColorCode(0, 0, 0));
}

// Keeps the size within limits once the screen scale is applied: at scale 2 the cap is 128 / 2 =
// 64. At scale 1, data below version 220 is first held to at least 7, newer data to at least 4.
// Snapping comes before the cap, and turns 11 into 9 at scale 1 and 5 into 6 at scale 2.
int AdjustMessageFontSize(int size) {
  const int P = ScreenScale >= 2 ? ScreenScale : 1;
  const bool recent = GameBasicData.basicDataVersion() >= 220;
  const bool snap = LinkedRunState().Windows.fontSnap < 2;
  if (P >= 2) {
    int c = std::max(recent ? size : std::min(size, 80), 2);
    if (snap) {
      if (c == 4) c = 3;
      else if (c == 5) c = 6;
      else if (c == 9) c = 8;
      else if (c == 11) c = 10;
      else if (c == 13) c = 12;
    }
    return std::min(c, 128 / P);
  }
  int c = recent ? std::max(size, 4) : std::max(std::min(size, 128), 7);
  if (snap) {
    switch (c) {
      case 8: c = 7; break;
      case 10: case 11: c = 9; break;
      case 13: c = 12; break;
      case 18: c = 17; break;
      case 22: c = 21; break;
      case 26: c = 25; break;
      default: break;
    }
  }
  return std::min(c, 128);
}

void TextRecord_RecordLineExtent(TextRecord& record, int lineHeight) {
  const size_t line = static_cast<size_t>(std::max(record.lineIndex, 0));
  for (std::vector<int>* list : {&record.lineWidths, &record.lineTops, &record.lineHeights, &record.lineRightEdges})
    if (list->size() <= line) list->resize(line + 1, 0);
  // Takes the width back to unscaled pixels: a pen at 300 with layoutScale 4 gives 150.
  // lineRightEdges keeps the 300, which alignment works with.
  const int scale = std::max(record.layoutScale, 1);
  const int w = record.penX * 2 / scale;
  if (record.lineWidths[line] < w) {
    record.lineWidths[line] = w;
    record.lineRightEdges[line] = record.penX;
    record.maxLineWidth = std::max(record.maxLineWidth, w);
    record.maxLineRight = std::max(record.maxLineRight, record.penX);
  }
  // Top and height are overwritten by each call, so the last one on the line stands, while the
  // width only grows.
  record.lineTops[line] = record.penY * 2 / scale;
  record.lineHeights[line] = lineHeight;
}

void MeasureTextExtent(TextRecord& record, int* width, int* height) {
  // Draw flag 0 records the lines without drawing. An empty source text returns at once, and the
  // lists then still hold what they held before.
  DrawMessageText(record, 0, 0.0, 1.0, 1.0);
  // The extent is that of the recorded lines alone: a text moved above or left of its origin
  // measures below 0.
  int w = 0, h = 0;
  for (size_t i = 0; i < record.lineWidths.size(); ++i) w = i == 0 ? record.lineWidths[i] : std::max(w, record.lineWidths[i]);
  const size_t lines = std::min(record.lineTops.size(), record.lineHeights.size());
  for (size_t i = 0; i < lines; ++i) {
    const int bottom = record.lineTops[i] + record.lineHeights[i];
    h = i == 0 ? bottom : std::max(h, bottom);
  }
  *width = w;
  *height = h;
}

// Progress counts typed units, hiddenBytes the bytes the last walk passed that cost no typing
// time. Three letters, a plain 5-byte code and one more letter are 9 bytes, complete at progress 4
// plus 5 hidden.
bool TextRecord_FullyTyped(const TextRecord& record) {
  return static_cast<int64_t>(record.typingProgress) + record.hiddenBytes >= static_cast<int64_t>(record.text.size());
}

void TextRecord_AdvanceTyping(TextRecord& record, bool decidePressed) {
  const int d = std::max(FrameDivisor, 1);
  record.previousProgress = record.typingProgress;
  // A speed of 60 with a divisor of 1 adds 2 units a call. A running wait is tested before it is
  // lowered, so the call that ends the wait adds nothing yet.
  if (!record.paused && record.waitFrames <= 0)
    record.typingProgress = std::min(record.typingProgress + d * record.typingSpeed / 30.0, 50000000.0);
  if (record.waitFrames >= 1) record.waitFrames -= d;
  if (record.decideClearsPause && decidePressed) record.paused = 0;
}
