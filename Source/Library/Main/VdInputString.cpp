// The portable part of key-input strings: the handle table, the character-input ring and the
// editing rules that turn the ring's characters into text.
#include "VdInputString.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "VdChar.h"
#include "VdColorFormat.h"
#include "VdInputStringState.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSystem.h"

namespace VaDed {

// Turns queued key codes and characters into edits of text fields addressed by handle.
// KeyInput_OnKeyDown and KeyInput_OnChar put UTF-16 units and control codes into a ring;
// KeyInput_Process takes them out one character at a time and applies each to the active entry,
// whose text, cursor and selection change together. The entries, the ring, the active handle, the
// IME flags and the colours all live in this one object. KeyInput_InitCharBuffer resets it and
// drops existing inputs, so it belongs before the first KeyInput_Make, and an input takes
// characters only after KeyInput_SetActive.
KeyInputModuleState KeyInputState;

namespace {

constexpr int kIndexMask = 0x3FFFF;
constexpr int kCheckShift = 18;
constexpr int kTypeShift = 26;

bool IsHighSurrogate(wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bits 0..17 hold the slot, 18..25 the check value and 26..30 the type; bit 31 stays clear, so a
// valid handle is not negative. Slot 3 with check 2 gives 3 + 524288 + 603979776 = 604504067.
int MakeHandle(int index, int check) { return index | check << kCheckShift | kKeyInputHandleType << kTypeShift; }

// The 23 colour slots as the module starts with them.
void SetDefaultColors() {
  static constexpr uint8_t kDefaults[kKeyInputColorSlots][3] = {
      {255, 255, 255}, {0, 0, 0},     {255, 255, 255}, {0, 0, 0},     {128, 128, 128}, {255, 255, 255},
      {0, 0, 0},       {0, 0, 0},     {255, 255, 0},   {0, 255, 255}, {255, 255, 255}, {0, 0, 0},
      {0, 0, 0},       {255, 0, 0},   {255, 255, 255}, {0, 0, 0},     {255, 0, 0},     {0, 0, 0},
      {0, 0, 0},       {255, 255, 0}, {0, 0, 0},       {255, 255, 20}, {0, 0, 0}};
  for (int i = 0; i < kKeyInputColorSlots; ++i)
    KeyInputState.colors[i] = MakeColorCode(kDefaults[i][0], kDefaults[i][1], kDefaults[i][2]);
  KeyInputState.compositionEdgeSet = 0;
}

// The units of the character starting at position i (a surrogate pair is two).
int UnitsAtCursor(const KeyInputEntry& e, int i) {
  // Bounded by the length, so a high surrogate at the very end counts as one unit and the
  // terminator is not taken for its second half.
  return (i + 1 < e.length && IsHighSurrogate(e.text[i]) && IsLowSurrogate(e.text[i + 1])) ? 2 : 1;
}
// The units of the character ending just before position i.
int UnitsBefore(const KeyInputEntry& e, int i) {
  return (i >= 2 && IsLowSurrogate(e.text[i - 1]) && IsHighSurrogate(e.text[i - 2])) ? 2 : 1;
}

// Only the unit before i is looked at, so a position on a line feed belongs to the line it ends.
// In "ab\ncd" position 2 has line start 0 and position 3 has line start 3.
int LineStart(const KeyInputEntry& e, int i) {
  while (i > 0 && e.text[i - 1] != L'\n') --i;
  return i;
}
int LineEnd(const KeyInputEntry& e, int i) {
  while (i < e.length && e.text[i] != L'\n') ++i;
  return i;
}

// Expects from + count to be at most the length. The cursor and the selection are left as they
// were; the caller must bring them back into range.
void Erase(KeyInputEntry& e, int from, int count) {
  std::memmove(e.text + from, e.text + from + count, static_cast<size_t>(e.length - from - count) * sizeof(wchar_t));
  e.length -= count;
  e.text[e.length] = 0;
  if (e.drawStart > e.length) e.drawStart = e.length;
}

// Both ends can be set yet equal, for example after Shift+Right and then Shift+Left; that counts
// as no selection.
bool HasSelection(const KeyInputEntry& e) { return e.selStart != -1 && e.selEnd != -1 && e.selStart != e.selEnd; }

void ClearSelection(KeyInputEntry& e) { e.selStart = e.selEnd = -1; }

void DeleteSelection(KeyInputEntry& e) {
  // selStart is where the selection began and may lie after selEnd, so the two are put in order
  // first.
  const int lo = std::min(e.selStart, e.selEnd), hi = std::max(e.selStart, e.selEnd);
  Erase(e, lo, hi - lo);
  e.cursor = lo;
  ClearSelection(e);
}

void CopySelection(const KeyInputEntry& e) {
  const int lo = std::min(e.selStart, e.selEnd), hi = std::max(e.selStart, e.selEnd);
  KeyInputPlatform_CopyText(e.text + lo, hi - lo);
}

void MoveCursor(KeyInputEntry& e, int to, bool shift) {
  if (shift) {
    // The first shifted move fixes the anchor at the old cursor, so this must run before the
    // cursor changes; later moves shift only selEnd. From cursor 5, two Shift+Left steps over
    // single units leave selStart 5 and selEnd 3.
    if (e.selStart == -1) e.selStart = e.cursor;
    e.selEnd = to;
  } else {
    ClearSelection(e);
  }
  e.cursor = to;
}

// Ending leaves the IME alone: what it is wanted for changes only when the input is deleted or
// another one is activated.
void EndActiveInput() { KeyInputState.active = -1; }

// The character column of position i: a surrogate pair is one character.
int CharColumn(const KeyInputEntry& e, int i) {
  int column = 0;
  for (int at = LineStart(e, i); at < i; at += UnitsAtCursor(e, at)) ++column;
  return column;
}
// The position of the character column on the line starting at start, or the line's end.
int PositionOfColumn(const KeyInputEntry& e, int start, int column) {
  const int end = LineEnd(e, start);
  int at = start;
  // Stops at the line's end when the line is shorter than the column. Steps are whole characters,
  // so the result does not fall inside a surrogate pair.
  for (; column > 0 && at < end; --column) at += UnitsAtCursor(e, at);
  return at;
}

void Insert(KeyInputEntry& e, const wchar_t* unit, int n) {
  // The selection goes first, because the checks below use the cursor and text that remain: a
  // minus typed over a selection starting at 0 finds the cursor at 0, and a replaced decimal point
  // no longer counts.
  if (HasSelection(e)) DeleteSelection(e);
  ClearSelection(e);
  if (e.digitsOnly) {
    const wchar_t c = unit[0];
    const bool digit = c >= L'0' && c <= L'9';
    const bool minus = c == L'-' && e.cursor == 0;
    const bool point = c == L'.' && !std::wmemchr(e.text, L'.', static_cast<size_t>(e.length));
    if (n != 1 || !(digit || minus || point)) return;
  }
  // Measured in units of the char code page, so whether a character counts as single depends on
  // the code page in use.
  const int f = KeyInput_MeasureUnits(unit, n);
  if (e.singleByteOnly && f != 1) return;
  if (e.doubleByteOnly && f == 1) return;
  int total = KeyInput_MeasureUnits(e.text, e.length);
  // The limit holds for the code page measure and for the UTF-16 length alike; the second keeps
  // the text and its terminator inside the block. Room is made by dropping characters from the
  // end. With maxLength 3 and one unit per character, inserting x at cursor 1 of "abc" gives
  // "axb", and at cursor 3 it gives "abx".
  while (total + f > e.maxLength || e.cursor + n > e.maxLength || e.length + n > e.maxLength) {
    if (e.length == 0) return;  // the character alone does not fit
    const bool atEnd = e.cursor == e.length;
    Erase(e, e.length - UnitsBefore(e, e.length), UnitsBefore(e, e.length));
    // A cursor that stood at the end stays at the end; one further left moves only if the text has
    // become shorter than its position.
    if (atEnd || e.cursor > e.length) e.cursor = e.length;
    total = KeyInput_MeasureUnits(e.text, e.length);
  }
  // Source and destination overlap, hence memmove. The loop above has made sure that length + n is
  // at most maxLength.
  std::memmove(e.text + e.cursor + n, e.text + e.cursor, static_cast<size_t>(e.length - e.cursor) * sizeof(wchar_t));
  std::memcpy(e.text + e.cursor, unit, static_cast<size_t>(n) * sizeof(wchar_t));
  e.length += n;
  e.cursor += n;
  e.text[e.length] = 0;
}

// One character taken from the ring. False when the input ended with it.
void ApplyUnit(KeyInputEntry& e, const wchar_t* unit, int n) {
  // The modifiers are asked for when the character is applied; the ring does not carry them.
  const bool shift = KeyInputPlatform_ShiftDown() != 0;
  const bool ctrl = KeyInputPlatform_CtrlDown() != 0;
  switch (unit[0]) {
    case KeyCode::Copy:
      if (HasSelection(e)) CopySelection(e);
      break;
    case KeyCode::Backspace:
      if (HasSelection(e)) {
        DeleteSelection(e);
      } else if (e.cursor > 0) {
        const int count = UnitsBefore(e, e.cursor);
        // Read before Erase, which moves the following text over this position.
        const bool lineFeed = e.text[e.cursor - count] == L'\n';
        Erase(e, e.cursor - count, count);
        e.cursor -= count;
        // Removing a line feed joins two lines, so a drawing start at or after the cursor goes
        // back to the start of the joined line. In "ab\ncd" with cursor and drawStart at 3, the
        // text becomes "abcd", the cursor 2 and drawStart 0.
        if (lineFeed && e.drawStart >= e.cursor) e.drawStart = LineStart(e, e.cursor);
      }
      break;
    case KeyCode::Tab:
      break;
    case KeyCode::Enter:
      if (!e.multiLine) {
        // With the active handle at -1, the loop in KeyInput_Process stops after this character
        // and leaves the rest in the ring.
        e.ended = 1;
        EndActiveInput();
        return;
      }
      {
        const wchar_t lineFeed = L'\n';
        // Goes through the same filters and length limit as a typed character.
        Insert(e, &lineFeed, 1);
      }
      break;
    case KeyCode::Delete:
      if (HasSelection(e)) {
        if (shift) CopySelection(e);
        DeleteSelection(e);
      } else if (e.cursor < e.length) {
        Erase(e, e.cursor, UnitsAtCursor(e, e.cursor));
      }
      break;
    case KeyCode::Cut:
      if (HasSelection(e)) {
        CopySelection(e);
        DeleteSelection(e);
      }
      break;
    case KeyCode::Paste:
      // The pasted characters follow in the ring and are inserted one by one.
      KeyInputPlatform_PasteToRing(e.multiLine ? 1 : 0);
      // Returns before the selection is cleared at the end, so that the first pasted character
      // that reaches Insert replaces the selected text.
      return;
    case KeyCode::End:
      MoveCursor(e, ctrl ? e.length : LineEnd(e, e.cursor), shift);
      return;
    case KeyCode::Home:
      MoveCursor(e, ctrl ? 0 : LineStart(e, e.cursor), shift);
      return;
    case KeyCode::Escape:
      if (e.cancelAllowed) {
        // Both flags are set: ended stops the processing, and cancelled makes KeyInput_GetState
        // report 2 instead of 1.
        e.cancelled = 1;
        e.ended = 1;
        EndActiveInput();
        return;
      }
      break;
    case KeyCode::Right:
      // Called even at the end of the text, where the cursor stays put, so that an unshifted key
      // still drops the selection.
      MoveCursor(e, e.cursor < e.length ? e.cursor + UnitsAtCursor(e, e.cursor) : e.cursor, shift);
      return;
    case KeyCode::Left: {
      int to = e.cursor;
      if (to > 0) {
        to -= UnitsBefore(e, to);
        // Stepping back over a line feed enters the previous line; a drawing start beyond it is
        // moved to that line's start.
        if (e.text[to] == L'\n' && e.drawStart > to) e.drawStart = LineStart(e, to);
      }
      MoveCursor(e, to, shift);
      return;
    }
    case KeyCode::Up:
    case KeyCode::Down: {
      const int start = LineStart(e, e.cursor);
      const int column = CharColumn(e, e.cursor);
      int to = e.cursor;
      if (unit[0] == KeyCode::Up) {
        // start - 1 is the line feed that ends the previous line. In "abcd\nef" with the cursor at
        // 6, start is 5 and the column 1; the previous line starts at 0, so the cursor goes to 1.
        // On the first line it stays where it is.
        if (start > 0) to = PositionOfColumn(e, LineStart(e, start - 1), column);
      } else {
        const int end = LineEnd(e, e.cursor);
        if (end < e.length) to = PositionOfColumn(e, end + 1, column);
      }
      MoveCursor(e, to, shift);
      return;
    }
    default:
      Insert(e, unit, n);
      break;
  }
  // Reached only by the cases that break; cursor moves have already set their selection and
  // returned. Copying without Shift therefore drops the selection afterwards.
  if (!shift) ClearSelection(e);
}

}  // namespace

KeyInputEntry* KeyInput_Find(int handle) {
  // Also turns away -1, the value of the active handle when no input is active, so callers can
  // pass that field without a test.
  if (handle < 0 || (handle >> kTypeShift & 0x1F) != kKeyInputHandleType) return nullptr;
  const int index = handle & kIndexMask;
  if (index >= kKeyInputHandleCount) return nullptr;
  KeyInputEntry& e = KeyInputState.entries[index];
  // The check value tells a reused slot from its former owner: if slot 0 was made with check 4 and
  // is made again with check 5, the old handle no longer matches.
  if (!e.used || e.check != (handle >> kCheckShift & 0xFF)) return nullptr;
  return &e;
}

void KeyInput_ResetBlink() {
  KeyInputState.lastInputTime = GetMillisecondCount();
  KeyInputState.cursorVisible = 1;
}

int KeyInput_MeasureUnits(const wchar_t* text, int units) {
  const int codePage = GetCharCodePage();
  // At least 1, because the byte count is divided by it below.
  const int unitSize = std::max(1, GetCodePageUnitSize(codePage));
  int total = 0;
  for (int i = 0; i < units;) {
    uint32_t code = static_cast<uint16_t>(text[i]);
    int step = 1;
    if (IsHighSurrogate(text[i]) && i + 1 < units && IsLowSurrogate(text[i + 1])) {
      // Joins the two halves into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
      step = 2;
    }
    const uint32_t converted = codePage == kCodePageUtf8 || codePage == kCodePageUtf16Le
                                   ? code
                                   : ConvertOneChar(code, kCodePageUtf16Le, codePage);
    uint8_t bytes[16];
    const int n = converted == 0 ? 0 : EncodeCharCode(converted, codePage, bytes, sizeof bytes);
    // A character that yields no bytes in the code page still counts as one unit, so it takes up
    // room in the limit.
    total += n > 0 ? n / unitSize : 1;
    i += step;
  }
  return total;
}

int KeyInput_Make(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly,
                  int multiLine) {
  if (maxLength <= 0) return -1;
  int index = 0;
  while (index < kKeyInputHandleCount && KeyInputState.entries[index].used) ++index;
  if (index == kKeyInputHandleCount) return -1;
  // The string and the measuring buffer share one block.
  const size_t bytes = static_cast<size_t>(maxLength) * 4 + 4;
  auto* block = static_cast<uint8_t*>(TrackedAllocZeroed(bytes, __FILE__, __LINE__));
  if (!block) return -1;
  KeyInputEntry& e = KeyInputState.entries[index];
  e = KeyInputEntry{};
  e.used = 1;
  e.check = KeyInputState.nextCheck;
  // Runs through 0..254 and then starts again, which fits the eight check bits of the handle.
  KeyInputState.nextCheck = (KeyInputState.nextCheck + 1) % 255;
  e.maxLength = maxLength;
  e.selStart = e.selEnd = -1;
  e.text = reinterpret_cast<wchar_t*>(block);
  // Starts right after the string and its terminator. With 2-byte units and maxLength 10, the
  // block has 44 bytes: 22 for the string, then 22 for this buffer.
  e.conversion = reinterpret_cast<char*>(block + (static_cast<size_t>(maxLength) + 1) * sizeof(wchar_t));
  e.conversionSize = maxLength * 2 + 2;
  e.cancelAllowed = cancelAllowed;
  e.singleByteOnly = singleByteOnly;
  e.digitsOnly = digitsOnly;
  e.doubleByteOnly = doubleByteOnly;
  e.multiLine = multiLine;
  KeyInputState.imeWanted = singleByteOnly ? 0 : 1;
  KeyInput_RefreshImeState(0);
  // Characters queued before the input was made are dropped. The new input is not active yet.
  KeyInput_ClearCharBuffer();
  return MakeHandle(index, e.check);
}

int KeyInput_Delete(int handle) {
  KeyInputEntry* e = KeyInput_Find(handle);
  if (!e) return -1;
  // This also frees the conversion buffer, which lies in the same block and must not be freed by
  // itself.
  TrackedFree(e->text);
  *e = KeyInputEntry{};
  if (KeyInputState.active == handle) KeyInputState.active = -1;
  bool anyLeft = false;
  // The IME is no longer wanted only once the last input is gone; while others remain, the setting
  // stays as it is.
  for (const KeyInputEntry& other : KeyInputState.entries) anyLeft = anyLeft || other.used;
  if (!anyLeft) {
    KeyInputState.imeWanted = 0;
    KeyInput_RefreshImeState(0);
  }
  return 0;
}

int KeyInput_SetActive(int handle) {
  KeyInputEntry* e = nullptr;
  // -1 is accepted and means that no input is to be active; other handles must be valid.
  if (handle != -1 && !(e = KeyInput_Find(handle))) return -1;
  KeyInput_ResetBlink();
  // Leaves before the ring is cleared, so a program may activate the same input every frame
  // without losing typed characters.
  if (e && KeyInputState.active == handle && !e->ended) return 0;
  if (KeyInputEntry* previous = KeyInput_Find(KeyInputState.active)) ClearSelection(*previous);
  if (!e) {
    KeyInputState.active = -1;
    KeyInputState.imeWanted = 0;
  } else {
    KeyInput_ClearCharBuffer();
    KeyInputState.active = handle;
    // Activating an ended input again lets it take characters once more; its text and cursor are
    // kept.
    e->ended = 0;
    e->cancelled = 0;
    KeyInputState.imeWanted = e->singleByteOnly ? 0 : 1;
  }
  KeyInput_RefreshImeState(0);
  return 0;
}

int KeyInput_GetActive() { return KeyInputState.active; }

int KeyInput_GetState(int handle) {
  const KeyInputEntry* e = KeyInput_Find(handle);
  if (!e) return -1;
  // Tested first, because Escape sets ended as well.
  if (e->cancelled) return 2;
  return e->ended ? 1 : 0;
}

int KeyInput_GetString(char* buffer, int bufferBytes, int handle) {
  const KeyInputEntry* e = KeyInput_Find(handle);
  if (!e) return -1;
  const int codePage = GetCharCodePage();
  const int unitSize = std::max(1, GetCodePageUnitSize(codePage));
  // Character by character, so that a text that does not fit is cut between characters.
  int written = 0;
  for (int i = 0; i < e->length;) {
    const int step = UnitsAtCursor(*e, i);
    char bytes[16];
    // The conversion's result includes a terminator, which is taken off here; the loop adds a
    // single one at the end.
    const int n = ConvertText(e->text + i, step, kCodePageUtf16Le, bytes, sizeof bytes, codePage) - unitSize;
    i += step;
    if (n <= 0) continue;
    if (buffer) {
      // Room for the terminator is kept at each step. With 5 bytes, a unit size of 1 and 2-byte
      // characters, two fit (4 + 1); the third would need 7.
      if (written + n + unitSize > bufferBytes) break;
      std::memcpy(buffer + written, bytes, static_cast<size_t>(n));
    }
    written += n;
  }
  if (!buffer) return written + unitSize;
  if (bufferBytes < unitSize) return -1;
  std::memset(buffer + written, 0, static_cast<size_t>(unitSize));
  return 0;
}

int KeyInput_GetStringW(wchar_t* buffer, int bufferUnits, int handle) {
  const KeyInputEntry* e = KeyInput_Find(handle);
  if (!e || !buffer || bufferUnits < 1) return -1;
  int n = std::min(e->length, bufferUnits - 1);
  // Does not leave the first half of a surrogate pair at the cut.
  if (n > 0 && n < e->length && IsHighSurrogate(e->text[n - 1])) --n;
  std::memcpy(buffer, e->text, static_cast<size_t>(n) * sizeof(wchar_t));
  buffer[n] = 0;
  return 0;
}

int KeyInput_SetStringW(const wchar_t* text, int handle) {
  KeyInputEntry* e = KeyInput_Find(handle);
  if (!e) return -1;
  int n = 0;
  while (text && text[n] && n < e->maxLength) ++n;
  // When the limit stops the copy on a high surrogate, that half is dropped too. The digit and
  // width filters of Insert do not apply to text set here.
  if (n > 0 && n == e->maxLength && IsHighSurrogate(text[n - 1])) --n;
  std::memcpy(e->text, text, static_cast<size_t>(n) * sizeof(wchar_t));
  e->text[n] = 0;
  e->length = e->cursor = n;
  ClearSelection(*e);
  e->drawStart = std::min(e->drawStart, n);
  KeyInput_ResetBlink();
  return 0;
}

int KeyInput_SetString(const char* text, int handle) {
  KeyInputEntry* e = KeyInput_Find(handle);
  if (!e) return -1;
  const int codePage = GetCharCodePage();
  const int units = ConvertText(text ? text : "", -1, codePage, nullptr, 0, kCodePageUtf16Le);
  // The measured size is in bytes; at least one unit is provided for, and the two extra zeroed
  // bytes keep the buffer terminated.
  const int bytes = std::max(units, 2);
  auto* wide = static_cast<wchar_t*>(TrackedAllocZeroed(static_cast<size_t>(bytes) + 2, __FILE__, __LINE__));
  if (!wide) return -1;
  ConvertText(text ? text : "", -1, codePage, wide, bytes, kCodePageUtf16Le);
  const int result = KeyInput_SetStringW(wide, handle);
  TrackedFree(wide);
  return result;
}

int KeyInput_GetCursor(int handle, int* cursor, int* selectionStart, int* selectionEnd) {
  const KeyInputEntry* e = KeyInput_Find(handle);
  if (!e) return -1;
  if (cursor) *cursor = e->cursor;
  if (selectionStart) *selectionStart = e->selStart;
  if (selectionEnd) *selectionEnd = e->selEnd;
  return 0;
}

int KeyInput_SetColors(const int32_t pairs[17][2]) {
  // Pairs are numbered from 1. The AND of two values is -1 only when both are -1, so a pair with a
  // single -1 still counts as given.
  auto given = [&](int pair) { return (pairs[pair - 1][0] & pairs[pair - 1][1]) != -1; };
  auto color = [&](int pair) { return static_cast<uint32_t>(pairs[pair - 1][0]); };
  uint32_t* slots = KeyInputState.colors;
  struct Target {
    int pair, first, second;
  };
  // Each entry is a pair number and the one or two slots it fills, -1 for no second slot: pair 1
  // sets slots 0 and 14.
  static constexpr Target kTargets[] = {{1, 0, 14}, {2, 2, -1},  {3, 8, -1},  {4, 9, -1},  {5, 10, -1},
                                        {6, 13, 16}, {7, 21, -1}, {8, 1, 15},  {9, 17, -1}, {10, 22, -1},
                                        {16, 6, -1}};
  for (const Target& t : kTargets) {
    if (!given(t.pair)) continue;
    slots[t.first] = color(t.pair);
    if (t.second >= 0) slots[t.second] = color(t.pair);
  }
  // The candidate frame follows the clause background unless it is given itself.
  if (given(11)) slots[19] = color(11);
  else if (given(3)) slots[19] = color(3);
  // Slots for pairs 12 to 15. Unlike the other pairs, these fall back to the defaults below when
  // not given, so an earlier colour does not last.
  static constexpr int kResetSlots[4] = {20, 5, 3, 4};
  static constexpr uint8_t kResetDefaults[4][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}};
  for (int i = 0; i < 4; ++i)
    slots[kResetSlots[i]] = given(12 + i) ? color(12 + i)
                                          : MakeColorCode(kResetDefaults[i][0], kResetDefaults[i][1],
                                                          kResetDefaults[i][2]);
  if (given(17)) {
    slots[7] = color(17);
    KeyInputState.compositionEdgeSet = 1;
  }
  return 0;
}

uint32_t KeyInput_GetColorSlot(int slot) {
  return slot >= 0 && slot < kKeyInputColorSlots ? KeyInputState.colors[slot] : 0;
}

int KeyInput_SetImeEnable(int flag) {
  KeyInputState.imeUse = flag;
  KeyInput_RefreshImeState(0);
  return 0;
}

int KeyInput_GetImeEnable() { return KeyInputState.imeUse; }

int KeyInput_InitCharBuffer() {
  LogAddLineUtf16(u"文字コードバッファの初期化を行います... ");
  // Copied before the reset, because the IME settings and the check counter must outlive it.
  const KeyInputModuleState kept = KeyInputState;
  // The handles stay valid only through their check values, which go on counting.
  for (KeyInputEntry& e : KeyInputState.entries)
    if (e.used) TrackedFree(e.text);
  KeyInputState = KeyInputModuleState{};
  KeyInputState.imeUse = kept.imeUse;
  KeyInputState.imeOpen = kept.imeOpen;
  KeyInputState.nextCheck = kept.nextCheck;
  SetDefaultColors();
  KeyInputPlatform_Init();
  KeyInputState.active = -1;
  KeyInputState.blinkEnabled = 0;
  KeyInputState.blinkInterval = 500;
  KeyInputState.cursorVisible = 1;
  KeyInputState.started = 1;
  LogAddLineUtf16(u"完了しました\n");
  return 0;
}

int KeyInput_TermCharBuffer() {
  KeyInputPlatform_Term();
  KeyInputState.started = 0;
  return 0;
}

int KeyInput_EndAll() {
  for (int i = 0; i < kKeyInputHandleCount; ++i) {
    KeyInputEntry& e = KeyInputState.entries[i];
    // Deleting through the handle gives the last input's removal its usual effect on the IME.
    if (e.used) KeyInput_Delete(MakeHandle(i, e.check));
  }
  KeyInputPlatform_DropCandidates();
  return 0;
}

int KeyInput_StockChar(uint16_t unit) {
  KeyInputModuleState& s = KeyInputState;
  // One place stays empty, so the ring holds at most 1024 units; when it is full the new unit is
  // refused and the older ones stay.
  if ((s.ringWrite + 1) % kCharRingSize == s.ringRead) return -1;
  s.ring[s.ringWrite] = unit;
  s.ringWrite = (s.ringWrite + 1) % kCharRingSize;
  return 0;
}

int KeyInput_GetChar(uint16_t* out, int advance) {
  KeyInputModuleState& s = KeyInputState;
  if (s.ringRead == s.ringWrite) return 0;
  const uint16_t first = s.ring[s.ringRead];
  const int next = (s.ringRead + 1) % kCharRingSize;
  if (IsHighSurrogate(static_cast<wchar_t>(first))) {
    // Nothing is taken, so the first half waits in the ring for a later call.
    if (next == s.ringWrite) return 0;  // the second half has not arrived yet
    out[0] = first;
    out[1] = s.ring[next];
    // With advance 0 the read position stays and the next call returns the same character. The
    // caller's array needs room for two units.
    if (advance) s.ringRead = (next + 1) % kCharRingSize;
    return 2;
  }
  out[0] = first;
  if (advance) s.ringRead = next;
  return 1;
}

int KeyInput_ClearCharBuffer() {
  // Characters still on their way in the window's queue are taken and dropped too, until a pass of
  // the message processing brings none.
  for (;;) {
    // Must be read before the ring is emptied. A ring that is already empty ends the loop without
    // a message pass.
    const bool had = KeyInputState.ringRead != KeyInputState.ringWrite;
    KeyInputState.ringRead = KeyInputState.ringWrite = 0;
    KeyInputState.pendingCount = 0;
    if (!had || KeyInputPlatform_Pump() != 0) break;
  }
  KeyInputPlatform_CancelComposition();
  return 0;
}

int KeyInput_ImeOpenWithStatus() { return KeyInputState.imeOpen && KeyInputState.imeOpenStatus ? 1 : 0; }

int KeyInput_RequestImeReset() {
  KeyInputState.imeResetStep = 1;
  return 0;
}

int KeyInput_Process() {
  KeyInputModuleState& s = KeyInputState;
  if (s.imeResetStep > 0) {
    // A request sets the step to 1, so steps 1 to 4 all run within this one call.
    for (int step = s.imeResetStep; step <= 4; ++step) KeyInputPlatform_RunImeReset(step);
    s.imeResetStep = 0;
  }
  for (;;) {
    // Looked up again for each character, because the previous one may have ended the input. With
    // no active input, the characters stay in the ring.
    KeyInputEntry* e = KeyInput_Find(s.active);
    if (!e || e->ended) break;
    uint16_t unit[2];
    const int n = KeyInput_GetChar(unit, 1);
    if (n == 0) break;
    KeyInput_ResetBlink();
    wchar_t wide[2] = {static_cast<wchar_t>(unit[0]), static_cast<wchar_t>(n > 1 ? unit[1] : 0)};
    ApplyUnit(*e, wide, n);
  }
  return 0;
}

int KeyInput_ProcessIme() { return KeyInput_Process(); }

int KeyInput_OnKeyDown(unsigned virtualKey) {
  KeyInputModuleState& s = KeyInputState;
  if ((s.ringWrite + 1) % kCharRingSize == s.ringRead) return 0;
  if (KeyInputPlatform_OsCodeAbove267() && KeyInputPlatform_Composing()) return 0;
  struct Translation {
    unsigned virtualKey;
    uint16_t code;
  };
  // Delete, the arrows, Home, End, Page Up and Page Down.
  static constexpr Translation kKeys[] = {{0x2E, KeyCode::Delete}, {0x25, KeyCode::Left},  {0x27, KeyCode::Right},
                                          {0x26, KeyCode::Up},     {0x28, KeyCode::Down},  {0x24, KeyCode::Home},
                                          {0x23, KeyCode::End},    {0x21, KeyCode::PageUp}, {0x22, KeyCode::PageDown}};
  for (const Translation& t : kKeys) {
    if (t.virtualKey != virtualKey) continue;
    const int now = GetMillisecondCount();
    // The same key is ignored up to and including 40 ms after the last one stored: after a Left at
    // 1000, one at 1040 is dropped and one at 1041 is taken. A dropped key does not renew the
    // time.
    if (KeyInputPlatform_OsCodeAbove267() && t.code == s.lastChar && MillisecondCountSince(now, s.lastCharTime) <= 40)
      return 0;
    s.lastCharTime = now;
    s.lastChar = t.code;
    KeyInput_StockChar(t.code);
    return 0;
  }
  return 0;
}

int KeyInput_OnChar(unsigned character) {
  KeyInputModuleState& s = KeyInputState;
  if (KeyInputPlatform_OsCodeAbove267()) {
    // With the IME open, printable characters are not taken from this path; control characters
    // still are, unless a composition is running.
    if ((s.imeOpenStatus && character >= 32) || KeyInputPlatform_Composing()) return 0;
    // Shares the last code and time with KeyInput_OnKeyDown, but here a repeat after exactly 40 ms
    // is accepted.
    if (static_cast<int>(character) == s.lastChar && MillisecondCountSince(GetMillisecondCount(), s.lastCharTime) < 40)
      return 0;
  }
  s.lastCharTime = GetMillisecondCount();
  s.lastChar = static_cast<int>(character);
  // A line feed enters the ring as Enter, the one code that ApplyUnit treats as a line break or
  // the end of input.
  if (character == 10) character = 13;
  switch (character) {
    case 1: case 3: case 8: case 9: case 13: case 16: case 22: case 24: case 27: break;
    default:
      // Other control characters are dropped, because the ring uses some of their numbers for
      // navigation keys: Ctrl+Z arrives as 26, which would act as Home.
      if (character < 32) return 0;
  }
  KeyInput_StockChar(static_cast<uint16_t>(character));
  return 0;
}

}  // namespace VaDed
