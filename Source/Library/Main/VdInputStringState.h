// The key-input module's state, shared by its portable and platform files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdInputString.h"

namespace VaDed {

struct KeyInputEntry {
  int32_t used;
  int32_t check;  // 0..254, also in the handle
  uint8_t ended;
  uint8_t cancelled;
  int32_t length;     // UTF-16 units
  int32_t maxLength;  // char code page units
  int32_t selStart;   // the anchor; -1 none
  int32_t selEnd;     // follows the cursor
  int32_t drawStart;
  int32_t cursor;
  wchar_t* text;      // maxLength + 1 units, then the measuring buffer in the same block
  char* conversion;
  int32_t conversionSize;
  int32_t cancelAllowed;
  intptr_t singleByteOnly;
  intptr_t digitsOnly;
  intptr_t doubleByteOnly;
  intptr_t multiLine;
};

struct KeyInputModuleState {
  KeyInputEntry entries[kKeyInputHandleCount];
  int nextCheck;
  int active;  // -1 none
  uint16_t ring[kCharRingSize];
  int ringRead;
  int ringWrite;
  uint8_t pending[16];
  int pendingCount;
  int imeUse;       // the game keeps the IME on
  int imeWanted;    // the active input takes multi-byte characters
  int imeOpen;      // the IME is enabled for the main window
  int imeOpenStatus;
  int imeResetStep;
  int lastChar;
  int lastCharTime;
  int blinkEnabled;
  int blinkInterval;
  int lastInputTime;
  int cursorVisible;
  uint32_t colors[kKeyInputColorSlots];
  int compositionEdgeSet;
  int started;
};

extern KeyInputModuleState KeyInputState;

KeyInputEntry* KeyInput_Find(int handle);
void KeyInput_ResetBlink();

// Where an input is laid out: text from (left, top), wrapping at right and at line feeds.
struct KeyInputLayout {
  int font;
  int fontSize;
  int lineHeight;
  int left, top, right, bottom;
  double scaleX, scaleY;
};
int KeyInput_CharWidth(const KeyInputLayout& layout, const wchar_t* text, int units);
// Moves (x, line) past one character; the character's own x comes back in drawnX (it may have
// wrapped to a new line).
void KeyInput_Advance(const KeyInputLayout& layout, const wchar_t* text, int units, int* x, int* line, int* drawnX);
void KeyInput_DrawChars(const KeyInputLayout& layout, int x, int line, const wchar_t* text, int units,
                        uint32_t color, uint32_t edge);
// The IME composition and candidates at the cursor of the active input.
int KeyInputPlatform_DrawIme(const KeyInputLayout& layout, int cursorX, int cursorLine, int candidates);

}  // namespace VaDed
