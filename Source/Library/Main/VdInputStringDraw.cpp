// Drawing a key-input string with the default font: the text from its draw start, the selection,
// the cursor bar, and at the active input the IME's composition and candidates.
#include <algorithm>

#include "VdFont.h"
#include "VdGraphics.h"
#include "VdInputStringState.h"
#include "VdSystem.h"

namespace VaDed {

int KeyInput_CharWidth(const KeyInputLayout& layout, const wchar_t* text, int units) {
  if (units <= 0 || text[0] == L'\n') return 0;
  // The font measures unscaled text, and the scaled width is cut to whole pixels: a width of 9 at
  // scaleX 1.5 gives 13. A measurement of zero or less counts as no width.
  const int width = Font_GetTextWidthW(text, units, -1, layout.font, 0);
  return width > 0 ? static_cast<int>(width * layout.scaleX) : 0;
}

void KeyInput_Advance(const KeyInputLayout& layout, const wchar_t* text, int units, int* x, int* line, int* drawnX) {
  if (text[0] == L'\n') {
    // A line feed reports the pen's place before the break, so a cursor standing on it shows at
    // the end of the line it closes.
    if (drawnX) *drawnX = *x;
    *x = layout.left;
    ++*line;
    return;
  }
  const int width = KeyInput_CharWidth(layout, text, units);
  // A character that ends exactly at right still fits. With left 10, right 100 and the pen at 95,
  // a width of 8 reaches 103, so the character goes to x 10 of the next line and the pen to 18.
  // The second test keeps a character wider than the whole area at the line start instead of
  // wrapping it again.
  if (*x + width > layout.right && *x > layout.left) {
    *x = layout.left;
    ++*line;
  }
  if (drawnX) *drawnX = *x;
  *x += width;
}

void KeyInput_DrawChars(const KeyInputLayout& layout, int x, int line, const wchar_t* text, int units,
                        uint32_t color, uint32_t edge) {
  const int y = layout.top + line * layout.lineHeight;
  if (layout.scaleX != 1.0 || layout.scaleY != 1.0)
    Font_DrawTextScaledCore(x, y, layout.scaleX, layout.scaleY, text, units, color, layout.font, edge, 0);
  else
    Font_DrawTextCore(x, y, text, units, color, layout.font, edge, 0);
}

namespace {

// A high surrogate is taken together with the unit after it, so a pair is measured, drawn and
// scrolled as one character. At the end of the text it counts as one unit, which keeps reads
// inside length.
int UnitsAtDraw(const KeyInputEntry& e, int i) {
  return (i + 1 < e.length && e.text[i] >= 0xD800 && e.text[i] <= 0xDBFF) ? 2 : 1;
}

// The line of a position when the text is laid out from the draw start.
int LineOf(const KeyInputLayout& layout, const KeyInputEntry& e, int from, int position, int* xOut) {
  int x = layout.left, line = 0;
  for (int i = from; i < position && i < e.length;) {
    const int n = UnitsAtDraw(e, i);
    KeyInput_Advance(layout, e.text + i, n, &x, &line, nullptr);
    i += n;
  }
  // A cursor at the right edge belongs to the next line when another character would wrap there.
  if (xOut) *xOut = x;
  return line;
}

}  // namespace

int KeyInput_DrawScaled(int x, int y, double scaleX, double scaleY, int handle, int candidates) {
  KeyInputEntry* e = KeyInput_Find(handle);
  if (!e || e->ended) return -1;
  PixelRect area{};
  Gfx_GetDrawArea(&area);
  // The clamps below need left <= right - 1 and top <= bottom - 1, so an empty draw area ends the
  // call here.
  if (area.right <= area.left || area.bottom <= area.top) return -1;

  KeyInputLayout layout{};
  layout.font = Font_GetDefaultHandle();
  layout.scaleX = scaleX;
  layout.scaleY = scaleY;
  const int baseSize = Font_GetSize(layout.font);
  layout.fontSize = static_cast<int>((baseSize > 0 ? baseSize : 16) * scaleY);
  // The integer division comes first: size 16 gives 16 + 1 * 3 = 19, size 20 gives 26.
  layout.lineHeight = layout.fontSize + layout.fontSize / 10 * 3;
  layout.left = std::clamp(x, area.left, area.right - 1);
  layout.top = std::clamp(y, area.top, area.bottom - 1);
  layout.right = area.right;
  layout.bottom = area.bottom;
  // With 80 pixels left and a line height of 19, four lines are visible. One line is the minimum,
  // and the inner max avoids a division by zero at very small scales.
  const int visibleLines = std::max(1, (area.bottom - layout.top) / std::max(1, layout.lineHeight));

  // Scrolling keeps the cursor on a visible line.
  if (LineOf(layout, *e, 0, e->length, nullptr) < visibleLines) {
    e->drawStart = 0;
  } else if (e->cursor < e->drawStart) {
    e->drawStart = e->cursor;
  } else {
    // The start moves on by whole characters until the cursor's line fits, and stops at the cursor
    // at the latest.
    while (e->drawStart < e->cursor && LineOf(layout, *e, e->drawStart, e->cursor, nullptr) >= visibleLines)
      e->drawStart += UnitsAtDraw(*e, e->drawStart);
  }

  const KeyInputModuleState& s = KeyInputState;
  const bool active = s.active == handle;
  // The anchor may lie after the moving end, so the two are put in order. With no selection both
  // become -1, and no index passes the test in the drawing pass.
  const int selLo = e->selStart == -1 ? -1 : std::min(e->selStart, e->selEnd);
  const int selHi = e->selStart == -1 ? -1 : std::max(e->selStart, e->selEnd);
  // Two passes over the same layout: the cursor's place first, so that its bar lies under the
  // text, then the text.
  int cursorX = layout.left, cursorLine = 0;
  auto layOut = [&](bool draw) {
    int penX = layout.left, line = 0;
    for (int i = e->drawStart; i < e->length;) {
      const int n = UnitsAtDraw(*e, i);
      if (i == e->cursor) {
        cursorX = penX;
        cursorLine = line;
      }
      int drawnX = 0;
      KeyInput_Advance(layout, e->text + i, n, &penX, &line, &drawnX);
      // The cursor was noted before its character was placed; if that character wrapped, the
      // cursor follows it to the new line.
      if (i == e->cursor && drawnX != cursorX) {
        cursorX = drawnX;
        cursorLine = line;
      }
      if (line >= visibleLines) break;
      if (draw && e->text[i] != L'\n') {
        const bool selected = i >= selLo && i < selHi;
        if (selected) {
          const int top = layout.top + line * layout.lineHeight;
          Gfx_DrawFilledBox(drawnX, top, drawnX + KeyInput_CharWidth(layout, e->text + i, n), top + layout.fontSize,
                            s.colors[4]);
        }
        KeyInput_DrawChars(layout, drawnX, line, e->text + i, n, selected ? s.colors[5] : s.colors[0],
                           selected ? s.colors[3] : s.colors[1]);
      }
      i += n;
    }
    // A cursor behind the last character is not met in the loop, so it takes the pen's final
    // place.
    if (e->cursor >= e->length) {
      cursorX = penX;
      cursorLine = line;
    }
  };
  layOut(false);
  if (active) {
    bool visible = true;
    // Even intervals since lastInputTime show the bar, odd ones hide it: at 500 ms it shows for 0
    // to 499 and hides for 500 to 999. The test for a positive interval also prevents a division
    // by zero.
    if (s.blinkEnabled && s.blinkInterval > 0)
      visible = (MillisecondCountSince(GetMillisecondCount(), s.lastInputTime) / s.blinkInterval) % 2 == 0;
    if (visible && cursorLine < visibleLines) {
      const int top = layout.top + cursorLine * layout.lineHeight;
      Gfx_DrawFilledBox(cursorX, top, cursorX + 2, top + layout.fontSize, s.colors[2]);
    }
  }
  layOut(true);
  if (active) {
    KeyInputPlatform_DrawIme(layout, cursorX, cursorLine, candidates);
  }
  return 0;
}

int KeyInput_Draw(int x, int y, int handle, int candidates) {
  return KeyInput_DrawScaled(x, y, 1.0, 1.0, handle, candidates);
}

}  // namespace VaDed
