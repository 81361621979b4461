// Key-input strings: editable one-line or multi-line text fields that the game draws itself, fed
// every frame from the character-input ring that the window procedure fills (characters, the
// navigation keys and IME results). The module also hides the system's IME windows and draws the
// composition and the candidate list itself.
#pragma once
#include <cstdint>

namespace VaDed {

constexpr int kKeyInputHandleCount = 256;
constexpr int kKeyInputHandleType = 9;
// The ring holds one unit less than its size, so full and empty differ.
constexpr int kCharRingSize = 1025;
constexpr int kKeyInputColorSlots = 23;

// Control codes the ring carries for the editing keys.
namespace KeyCode {
constexpr uint16_t Copy = 3, Backspace = 8, Tab = 9, Enter = 13, Delete = 16, PageDown = 21, Paste = 22,
                   PageUp = 23, Cut = 24, End = 25, Home = 26, Escape = 27, Right = 28, Left = 29, Up = 30,
                   Down = 31;
}

int KeyInput_Make(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly,
                  int multiLine);
int KeyInput_Delete(int handle);
int KeyInput_SetActive(int handle);
int KeyInput_GetActive();
// -1 invalid; 2 cancelled; 1 ended; 0 still typing.
int KeyInput_GetState(int handle);
// The text in the char code page, cut at whole characters to fit bufferBytes (terminator
// included). Without a buffer: the bytes the whole text needs, terminator included.
int KeyInput_GetString(char* buffer, int bufferBytes, int handle);
int KeyInput_GetStringW(wchar_t* buffer, int bufferUnits, int handle);
int KeyInput_SetString(const char* text, int handle);
int KeyInput_SetStringW(const wchar_t* text, int handle);
// The cursor and the selection (-1 when none), in UTF-16 units.
int KeyInput_GetCursor(int handle, int* cursor, int* selectionStart, int* selectionEnd);
// 17 colours as pairs of 32-bit values; a pair of two -1 keeps the colour.
int KeyInput_SetColors(const int32_t pairs[17][2]);
uint32_t KeyInput_GetColorSlot(int slot);
int KeyInput_SetImeEnable(int flag);
int KeyInput_GetImeEnable();
int KeyInput_Draw(int x, int y, int handle, int candidates);
int KeyInput_DrawScaled(int x, int y, double scaleX, double scaleY, int handle, int candidates);

int KeyInput_InitCharBuffer();
int KeyInput_TermCharBuffer();
int KeyInput_Process();
// The message pump's key-input step at the end of each call: the per-frame processing above.
int KeyInput_ProcessIme();
int KeyInput_StockChar(uint16_t unit);
// One character (one or two units) from the ring; the unit count, 0 when empty or only the first
// half of a surrogate pair has arrived.
int KeyInput_GetChar(uint16_t* out, int advance);
int KeyInput_ClearCharBuffer();
int KeyInput_EndAll();

// The window procedure's feeds: the navigation keys, characters and IME results.
int KeyInput_OnKeyDown(unsigned virtualKey);
int KeyInput_OnChar(unsigned character);
// The IME handler; handled is set when the message was the module's.
intptr_t KeyInput_OnImeMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
// Asked for by the activation handler when the window becomes active with the IME open.
int KeyInput_RequestImeReset();
int KeyInput_ImeOpenWithStatus();
int KeyInput_RefreshImeState(int force);

// The char code page units a wide text takes (no terminator).
int KeyInput_MeasureUnits(const wchar_t* text, int units);

// Platform side (IME, clipboard, modifiers); the portable side calls these.
int KeyInputPlatform_Init();
// One pass of the library's message processing; non-zero once the end was requested.
int KeyInputPlatform_Pump();
int KeyInputPlatform_Term();
// Frees the IME's candidate list, if one is kept.
int KeyInputPlatform_DropCandidates();
int KeyInputPlatform_ShiftDown();
int KeyInputPlatform_CtrlDown();
int KeyInputPlatform_CopyText(const wchar_t* text, int units);
// The clipboard's Unicode text into the ring (line breaks only when multiLine).
int KeyInputPlatform_PasteToRing(int multiLine);
int KeyInputPlatform_SetImeWanted(int wanted);
int KeyInputPlatform_CancelComposition();
int KeyInputPlatform_RunImeReset(int step);
int KeyInputPlatform_OsCodeAbove267();
int KeyInputPlatform_Composing();

}  // namespace VaDed
