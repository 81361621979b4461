/*
 * Drives the text input module with keystrokes handed straight to the window procedure and
 * compares the resulting text, cursor, selection and state. The small stroke builders join into
 * one typing sequence, which the fixture's feeder replays, setting the thread's key state for
 * Shift and letting the module process its characters after each step. Input handles, the module's
 * state and the keyboard state are process-wide or thread-wide, so the fixture resets them around
 * each test. Later cases call the module directly for its character ring, handles, string copying,
 * IME candidate list and colours, and the last one draws to a software screen to compare pixels.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <imm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdInput.h"
#include "VdInputString.h"
#include "VdInputStringState.h"
#include "VdMemory.h"
#include "VdSystem.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {
namespace VD_UNITY_ID {

// One keystroke as the window procedure receives it.
struct Stroke {
  // Char and Key values travel as the message's wParam; Shift sends no message but changes the key
  // state, with 1 for held and 0 for released.
  enum Kind { Char, Key, Shift } kind;
  unsigned value;
};
// Makes one stroke per UTF-16 unit, so a surrogate pair arrives as two WM_CHAR messages, as
// Windows delivers it. Control characters such as \b, \r and \x1b take this way too.
std::vector<Stroke> Chars(const std::wstring& text) {
  std::vector<Stroke> strokes;
  for (wchar_t c : text) strokes.push_back({Stroke::Char, static_cast<unsigned>(c)});
  return strokes;
}
// The left operand is a copy, so appending to it changes no caller's sequence, and a chain of +
// replays from left to right.
std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Stroke> Key(unsigned virtualKey) { return {{Stroke::Key, virtualKey}}; }
std::vector<Stroke> ShiftHeld(bool down) { return {{Stroke::Shift, down ? 1u : 0u}}; }

// Reads the whole key table first and writes it back with only the two shift entries changed, so
// the other keys keep their state.
void HoldShift(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = keys[VK_LSHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
  Sleep(3);  // the key states are read at most once per millisecond tick
}

// Starts and ends each test with Shift up and every input ended, so that neither a held modifier
// nor an active input carries over.
class KeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCharCodePage(kCodePageUtf8);
    // The modifiers come from the system's key state in these tests.
    if (!WindowState.mainWindow) WindowState.windowClosed = 0;
    // Ending input before starting it gives the test a fresh start even when an earlier test left
    // input running, and the choice of DirectInput is made between the two.
    Input_TermSystem();
    Input_SetUseDirectInput(0);
    Input_InitSystem();
    HoldShift(false);
    KeyInput_EndAll();
  }
  void TearDown() override {
    HoldShift(false);
    KeyInput_EndAll();
    Input_TermSystem();
  }

  // No message loop runs here, so nothing turns a WM_KEYDOWN into a WM_CHAR: a Key stroke gives
  // the key message alone. That is why the tests send backspace as the character \b but the arrows
  // and Delete as keys.
  static void Feed(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
      switch (s.kind) {
        case Stroke::Char: Win_WindowProc(nullptr, WM_CHAR, s.value, 0); break;
        case Stroke::Key: Win_WindowProc(nullptr, WM_KEYDOWN, s.value, 0); break;
        case Stroke::Shift: HoldShift(s.value != 0); break;
      }
      // Each stroke is taken as the frame's processing would take it, so the modifiers held at
      // that moment apply.
      KeyInput_Process();
    }
  }

  // The buffer is larger than the highest limit a test sets, 2000, so the text is not cut by the
  // copy.
  static std::wstring Text(int handle) {
    wchar_t text[4096];
    EXPECT_EQ(KeyInput_GetStringW(text, 4096, handle), 0);
    return text;
  }
};

TEST_F(KeyInputTest, EditingFollowsTheLimitsAndKeys) {
  // The fields stand in the order of KeyInput_Make's parameters. maxLength counts bytes in the
  // code page that SetUp chose, UTF-8, where a kana takes three.
  struct Limits {
    int maxLength, cancel, singleByte, digits, doubleByte, multiLine;
  };
  // state is 0 while the input is open, 1 after Enter and 2 after Escape. The cursor and selection
  // are in UTF-16 units: selStart stays where the selection began, selEnd follows the cursor, so
  // selecting leftwards gives 3 and 1, and both are -1 without a selection.
  struct Case {
    const char* name;
    Limits limits;
    std::vector<Stroke> strokes;
    std::wstring text;
    int state;
    int cursor, selStart, selEnd;
  };
  const Limits plain{20, 0, 0, 0, 0, 0};
  // In the first case "ab" and a kana need 1 + 1 + 3 = 5 bytes against a limit of 4, so b goes and
  // a plus the kana fill it exactly. In the third, a is removed as well before the kana is
  // refused, which leaves room for b alone.
  const Case cases[] = {
      {"a kana pushes out the last letter when it does not fit", {4, 0, 0, 0, 0, 0}, Chars(L"ab\u3042"),
       L"a\u3042", 0, 2, -1, -1},
      {"the last character goes for a new one at the limit", {3, 0, 0, 0, 0, 0}, Chars(L"abcd"), L"abd", 0, 3, -1, -1},
      // Removing the last character for room would never end once the text is empty.
      {"a character longer than the limit is refused", {2, 0, 0, 0, 0, 0}, Chars(L"a\u3042b"), L"b", 0, 1, -1, -1},
      {"digits take a leading minus and one point", {10, 0, 0, 1, 0, 0}, Chars(L"-1-2.3.4x"), L"-12.34", 0, 6, -1, -1},
      {"single-byte only refuses a kana", {10, 0, 1, 0, 0, 0}, Chars(L"a\u3042b"), L"ab", 0, 2, -1, -1},
      {"double-byte only refuses letters", {10, 0, 0, 0, 1, 0}, Chars(L"a\u3042b"), L"\u3042", 0, 1, -1, -1},
      {"shift and left twice select from the end", plain, Chars(L"abc") + ShiftHeld(true) + Key(VK_LEFT) + Key(VK_LEFT),
       L"abc", 0, 1, 3, 1},
      {"backspace deletes the selection", plain,
       Chars(L"abc") + ShiftHeld(true) + Key(VK_LEFT) + Key(VK_LEFT) + ShiftHeld(false) + Chars(L"\b"), L"a", 0, 1, -1,
       -1},
      {"a move without shift drops the selection", plain,
       Chars(L"abc") + ShiftHeld(true) + Key(VK_LEFT) + ShiftHeld(false) + Key(VK_LEFT), L"abc", 0, 1, -1, -1},
      {"typing replaces the selection", plain,
       Chars(L"abc") + ShiftHeld(true) + Key(VK_HOME) + ShiftHeld(false) + Chars(L"z"), L"z", 0, 1, -1, -1},
      {"backspace in the middle", plain, Chars(L"abc") + Key(VK_LEFT) + Chars(L"\b"), L"ac", 0, 1, -1, -1},
      {"delete at home", plain, Chars(L"abc") + Key(VK_HOME) + Key(VK_DELETE), L"bc", 0, 0, -1, -1},
      {"insert after home", plain, Chars(L"bc") + Key(VK_HOME) + Chars(L"a") + Key(VK_END) + Chars(L"d"), L"abcd", 0, 4,
       -1, -1},
      {"a surrogate pair goes as one character", plain, Chars(L"a\U0001F600") + Key(VK_LEFT) + Key(VK_RIGHT) + Chars(L"\b"),
       L"a", 0, 1, -1, -1},
      {"tab is ignored", plain, Chars(L"a\tb"), L"ab", 0, 2, -1, -1},
      {"enter ends a single-line input", plain, Chars(L"ab\rc"), L"ab", 1, 2, -1, -1},
      {"a line feed counts as enter", plain, Chars(L"ab\n"), L"ab", 1, 2, -1, -1},
      {"enter breaks the line of a multi-line input", {20, 0, 0, 0, 0, 1}, Chars(L"ab\rc"), L"ab\nc", 0, 4, -1, -1},
      {"up goes to the same column of the line above", {20, 0, 0, 0, 0, 1}, Chars(L"abc\rde") + Key(VK_UP) + Chars(L"x"),
       L"abxc\nde", 0, 3, -1, -1},
      // Columns count characters: a surrogate pair is one, and the cursor never lands inside it.
      {"down from after a lands after the first pair", {20, 0, 0, 0, 0, 1},
       Chars(L"abc\r\U0001F600\U0001F601") + Key(VK_HOME) + Key(VK_UP) + Key(VK_RIGHT) + Key(VK_DOWN) + Chars(L"\b"),
       L"abc\n\U0001F601", 0, 4, -1, -1},
      {"up from after a lands after the first pair", {20, 0, 0, 0, 0, 1},
       Chars(L"\U0001F600\U0001F601\rabc") + Key(VK_HOME) + Key(VK_RIGHT) + Key(VK_UP) + Chars(L"x"),
       L"\U0001F600x\U0001F601\nabc", 0, 3, -1, -1},
      {"up from after two pairs goes to the second column", {20, 0, 0, 0, 0, 1},
       Chars(L"abc\r\U0001F600\U0001F601") + Key(VK_UP) + Chars(L"x"), L"abxc\n\U0001F600\U0001F601", 0, 3, -1, -1},
      {"escape cancels when allowed", {20, 1, 0, 0, 0, 0}, Chars(L"ab\x1b" L"c"), L"ab", 2, 2, -1, -1},
      {"escape does nothing otherwise", plain, Chars(L"ab\x1b" L"c"), L"abc", 0, 3, -1, -1},
      {"other control characters are dropped", plain, Chars(L"a\x02\x05" L"b"), L"ab", 0, 2, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Limits& l = c.limits;
    const int handle = KeyInput_Make(l.maxLength, l.cancel, l.singleByte, l.digits, l.doubleByte, l.multiLine);
    ASSERT_NE(handle, -1);
    // Keystrokes reach only the active input, so a new handle has to be activated before anything
    // is fed.
    ASSERT_EQ(KeyInput_SetActive(handle), 0);
    Feed(c.strokes);
    // Some cases end with Shift still held; releasing it here keeps the next case from selecting
    // as it moves.
    HoldShift(false);
    EXPECT_EQ(Text(handle), c.text);
    EXPECT_EQ(KeyInput_GetState(handle), c.state);
    int cursor = 0, selStart = 0, selEnd = 0;
    KeyInput_GetCursor(handle, &cursor, &selStart, &selEnd);
    EXPECT_EQ(cursor, c.cursor);
    EXPECT_EQ(selStart, c.selStart);
    EXPECT_EQ(selEnd, c.selEnd);
    // An ended input is no longer the active one.
    EXPECT_EQ(KeyInput_GetActive() == handle, c.state == 0);
    KeyInput_Delete(handle);
  }
}

// Enter and Escape end the input but leave the IME enabled; deleting the input, or activating one
// that takes single-byte characters only, is what turns it off.
TEST_F(KeyInputTest, AnEndedInputKeepsTheImeUntilItIsDeletedOrAnotherIsActivated) {
  // Starts with the IME off, so the 1 seen below comes from activating an input that also accepts
  // double-byte characters.
  KeyInput_SetImeEnable(0);
  const int entered = KeyInput_Make(20, 0, 0, 0, 0, 0);
  ASSERT_EQ(KeyInput_SetActive(entered), 0);
  ASSERT_EQ(KeyInputState.imeOpen, 1);
  Feed(Chars(L"a\r"));
  ASSERT_EQ(KeyInput_GetState(entered), 1);
  EXPECT_EQ(KeyInputState.imeOpen, 1) << "enter took the IME away";
  KeyInput_Delete(entered);
  EXPECT_EQ(KeyInputState.imeOpen, 0) << "the last input is gone";

  const int cancelled = KeyInput_Make(20, 1, 0, 0, 0, 0);
  // The third argument makes this input single-byte only, which is what turns the IME off when it
  // is activated.
  const int letters = KeyInput_Make(20, 0, 1, 0, 0, 0);
  ASSERT_EQ(KeyInput_SetActive(cancelled), 0);
  ASSERT_EQ(KeyInputState.imeOpen, 1);
  Feed(Chars(L"a\x1b"));
  ASSERT_EQ(KeyInput_GetState(cancelled), 2);
  EXPECT_EQ(KeyInputState.imeOpen, 1) << "escape took the IME away";
  ASSERT_EQ(KeyInput_SetActive(letters), 0);
  EXPECT_EQ(KeyInputState.imeOpen, 0) << "the single-byte input keeps it off";
}

TEST_F(KeyInputTest, PastingIntoASingleLineDropsTheLineBreaks) {
  ASSERT_EQ(SetClipboardText(L"x\r\ny"), 0);
  const int single = KeyInput_Make(20, 0, 0, 0, 0, 0);
  KeyInput_SetActive(single);
  // \x16 is the character that Ctrl+V produces. The pasted line break is dropped and the state
  // stays 0, whereas a typed \r would end this input.
  Feed(Chars(L"a\x16"));
  EXPECT_EQ(Text(single), L"axy");
  EXPECT_EQ(KeyInput_GetState(single), 0);
}

TEST_F(KeyInputTest, TheRingHoldsAtMost1024Units) {
  KeyInput_ClearCharBuffer();
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(KeyInput_StockChar('a'), 0) << i;
  EXPECT_EQ(KeyInput_StockChar('b'), -1);
  KeyInput_ClearCharBuffer();
  // Through the window's messages: the 1,025th character is dropped.
  const int handle = KeyInput_Make(2000, 0, 0, 0, 0, 0);
  // The messages go in without Feed, which would empty the ring after each one. The limit of 2000
  // lies above 1024, so a final length of 1024 comes from the ring and not from the input's
  // maximum.
  KeyInput_SetActive(handle);
  for (int i = 0; i < 1025; ++i) Win_WindowProc(nullptr, WM_CHAR, 'a' + i % 26, 0);
  KeyInput_Process();
  EXPECT_EQ(Text(handle).size(), 1024u);
}

TEST_F(KeyInputTest, AHalfSurrogatePairWaitsForItsSecondHalf) {
  KeyInput_ClearCharBuffer();
  // 0xD83D and 0xDE00 together form U+1F600. With only the first half stocked, the read answers 0
  // units and leaves that half in place for the later read to complete.
  KeyInput_StockChar(0xD83D);
  uint16_t units[2] = {};
  EXPECT_EQ(KeyInput_GetChar(units, 1), 0);
  KeyInput_StockChar(0xDE00);
  EXPECT_EQ(KeyInput_GetChar(units, 0), 2);  // a peek leaves it
  EXPECT_EQ(KeyInput_GetChar(units, 1), 2);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(KeyInput_GetChar(units, 1), 0);
}

TEST_F(KeyInputTest, AStaleHandleIsRefused) {
  const int first = KeyInput_Make(10, 0, 0, 0, 0, 0);
  ASSERT_NE(first, -1);
  // Bits 26 to 30 of a handle hold its type and the low 18 bits its entry. A reused entry
  // therefore needs a differing check value, or the deleted handle would reach the new input.
  EXPECT_EQ((first >> 26) & 0x1F, kKeyInputHandleType);
  ASSERT_EQ(KeyInput_Delete(first), 0);
  const int second = KeyInput_Make(10, 0, 0, 0, 0, 0);
  ASSERT_NE(second, -1);
  EXPECT_EQ(second & 0x3FFFF, first & 0x3FFFF);  // the same entry, with another check value
  EXPECT_NE(second, first);
  EXPECT_EQ(KeyInput_GetState(first), -1);
  EXPECT_EQ(KeyInput_SetActive(first), -1);
  EXPECT_EQ(KeyInput_SetStringW(L"x", first), -1);
  EXPECT_EQ(KeyInput_Delete(first), -1);
  EXPECT_EQ(KeyInput_GetState(second), 0);
  // A maximum length of 0 is refused instead of giving an input that can hold nothing.
  EXPECT_EQ(KeyInput_Make(0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(KeyInput_GetState(12345), -1);
}

TEST_F(KeyInputTest, GetStringNeverWritesPastTheBuffer) {
  const int handle = KeyInput_Make(10, 0, 0, 0, 0, 0);
  ASSERT_EQ(KeyInput_SetStringW(L"a\u3042b", handle), 0);
  EXPECT_EQ(KeyInput_GetString(nullptr, 0, handle), 6);  // a, three bytes of kana, b, terminator
  struct Case {
    int size;
    const char* text;
  };
  // The copy stops at whole characters and keeps room for the terminator: a and the kana need 1 +
  // 3 + 1 = 5 bytes, so size 4 yields only a, and size 1 only the terminator.
  const Case cases[] = {{6, "a\xE3\x81\x82" "b"}, {5, "a\xE3\x81\x82"}, {4, "a"}, {2, "a"}, {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[16];
    // The filler byte shows any write beyond the given size, checked from index c.size to the end.
    std::memset(buffer, 0x7F, sizeof buffer);
    ASSERT_EQ(KeyInput_GetString(buffer, c.size, handle), 0);
    EXPECT_STREQ(buffer, c.text);
    for (int i = c.size; i < 16; ++i) EXPECT_EQ(buffer[i], 0x7F) << i;
  }
}

TEST_F(KeyInputTest, SetStringCutsToTheMaximumAndMovesTheCursorToTheEnd) {
  const int handle = KeyInput_Make(3, 0, 0, 0, 0, 0);
  // Setting a string cuts its tail, giving "abc"; typing the same letters would replace the last
  // one each time and give "abf".
  ASSERT_EQ(KeyInput_SetString("abcdef", handle), 0);
  EXPECT_EQ(Text(handle), L"abc");
  int cursor = 0;
  KeyInput_GetCursor(handle, &cursor, nullptr, nullptr);
  EXPECT_EQ(cursor, 3);
}

// Deleting a selection leaves the draw start where it was (no further than the text's end): the
// draw itself brings it back to the cursor when the cursor lies before it.
TEST_F(KeyInputTest, DeletingASelectionLeavesTheDrawStart) {
  const int handle = KeyInput_Make(40, 0, 0, 0, 0, 1);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(KeyInput_SetActive(handle), 0);
  ASSERT_EQ(KeyInput_SetStringW(L"abc\ndefgh", handle), 0);
  KeyInputEntry& entry = KeyInputState.entries[handle & 0x3FFFF];
  struct Case {
    const char* name;
    // The text has nine units. Two moves left put the cursor at 7, two more with Shift at 5, so e
    // and f are selected. After the deletion seven units remain, and a draw start of 6 still fits
    // although the cursor is at 5.
    int drawStart;
    int kept;  // the draw start after deleting e and f
  };
  for (const Case& c : {Case{"after the selection's start", 6, 6}, Case{"before the selection", 3, 3}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(KeyInput_SetStringW(L"abc\ndefgh", handle), 0);
    entry.drawStart = c.drawStart;
    Feed(Key(VK_LEFT) + Key(VK_LEFT) + ShiftHeld(true) + Key(VK_LEFT) + Key(VK_LEFT) + ShiftHeld(false) +
         Chars(L"\b"));
    EXPECT_EQ(Text(handle), L"abc\ndgh");
    EXPECT_EQ(entry.drawStart, c.kept);
  }
  KeyInput_Delete(handle);
}

HIMC WINAPI FakeImmGetContext(HWND) { return reinterpret_cast<HIMC>(static_cast<intptr_t>(0x1234)); }
BOOL WINAPI FakeImmReleaseContext(HWND, HIMC) { return TRUE; }
// Two candidates, "a" and "b", the first selected.
DWORD WINAPI FakeImmGetCandidateListW(HIMC, DWORD, LPCANDIDATELIST list, DWORD size) {
  // Six 32-bit header fields take 24 bytes, two string offsets 8, and two strings of one letter
  // and a terminator 4 each, 40 in all. The strings thus begin at bytes 32 and 36, the offsets
  // stored in words 6 and 7.
  constexpr DWORD kSize = 24 + 2 * 4 + 2 * 4;
  // A size of 0 asks for the bytes needed, so the caller can allocate before calling again.
  if (size == 0) return kSize;
  if (size < kSize) return 0;
  auto* words = reinterpret_cast<uint32_t*>(list);
  words[0] = kSize;
  words[1] = IME_CAND_READ;
  words[2] = 2;
  words[3] = 0;
  words[4] = 0;
  words[5] = 5;
  words[6] = 32;
  words[7] = 36;
  auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<uint8_t*>(list) + 32);
  text[0] = L'a';
  text[1] = 0;
  text[2] = L'b';
  text[3] = 0;
  return kSize;
}

// Ending every input also frees the IME's candidate list.
TEST_F(KeyInputTest, EndingEveryInputFreesTheCandidateList) {
  EnsureWinApiBound();
  HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const HWND keptWindow = WindowState.mainWindow;
  const auto keptGet = WinApi.ImmGetContextFunc;
  const auto keptRelease = WinApi.ImmReleaseContextFunc;
  const auto keptList = WinApi.ImmGetCandidateListWFunc;
  WindowState.mainWindow = window;
  WinApi.ImmGetContextFunc = FakeImmGetContext;
  WinApi.ImmReleaseContextFunc = FakeImmReleaseContext;
  WinApi.ImmGetCandidateListWFunc = FakeImmGetCandidateListW;
  // Counts are compared as differences, since other blocks may already be allocated.
  const int blocks = GetTrackedAllocCount();
  KeyInput_OnImeMessage(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  const int withList = GetTrackedAllocCount();
  KeyInput_EndAll();
  const int afterEnd = GetTrackedAllocCount();
  // The real functions and window come back before the checks, so a failing expectation cannot
  // leave the fakes in place.
  WindowState.mainWindow = keptWindow;
  WinApi.ImmGetContextFunc = keptGet;
  WinApi.ImmReleaseContextFunc = keptRelease;
  WinApi.ImmGetCandidateListWFunc = keptList;
  DestroyWindow(window);
  EXPECT_EQ(withList, blocks + 1) << "the candidate list was not read";
  EXPECT_EQ(afterEnd, blocks);
}

TEST_F(KeyInputTest, KeptColourPairsLeaveTheirSlots) {
  int32_t pairs[17][2];
  // -1 in both halves marks a pair to be kept, so each call below changes only the pairs filled
  // in.
  for (auto& pair : pairs) pair[0] = pair[1] = -1;
  const uint32_t textBefore = KeyInput_GetColorSlot(0);
  pairs[2][0] = 0x123456;  // pair 3: the clause background, and the frame that follows it
  pairs[2][1] = 0;
  KeyInput_SetColors(pairs);
  EXPECT_EQ(KeyInput_GetColorSlot(0), textBefore);
  EXPECT_EQ(KeyInput_GetColorSlot(8), 0x123456u);
  EXPECT_EQ(KeyInput_GetColorSlot(19), 0x123456u);
  pairs[0][0] = 0x010203;  // pair 1: the text and the candidate text
  pairs[0][1] = 0;
  KeyInput_SetColors(pairs);
  EXPECT_EQ(KeyInput_GetColorSlot(0), 0x010203u);
  EXPECT_EQ(KeyInput_GetColorSlot(14), 0x010203u);
}


// The cursor bar lies under the text: where the text inks the bar's columns, the text shows.
TEST_F(KeyInputTest, TheCursorBarIsDrawnBeforeTheText) {
  constexpr int kW = 96, kH = 48;
  ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  // The font module and the screen end with the case, also when an assertion leaves it early:
  // the next case of the process starts the font module itself.
  struct FontAndScreenEnd {
    ~FontAndScreenEnd() {
      Font_TerminateModule();
      FontDefaults = {};
      FontModule = {};
      Gfx_EndSoftwareForTesting();
    }
  } fontAndScreenEnd;
  ASSERT_EQ(Font_InitModule(), 0);
  const int handle = KeyInput_Make(20, 1, 0, 0, 0, 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(KeyInput_SetStringW(L"lHH", handle), 0);
  ASSERT_EQ(KeyInput_SetActive(handle), 0);
  // The cursor goes from 3 to 1, between l and the first H, where the bar and the letter's ink
  // share columns.
  Feed(Key(VK_LEFT) + Key(VK_LEFT));
  int cursor = -1, start = 0, end = 0;
  ASSERT_EQ(KeyInput_GetCursor(handle, &cursor, &start, &end), 0);
  ASSERT_EQ(cursor, 1);
  const uint32_t red = MakeColorCode(255, 0, 0), background = 0x00102030u;
  KeyInputState.colors[2] = red;
  // Without blinking the bar's visibility does not depend on when the draw happens.
  KeyInputState.blinkEnabled = 0;
  // Draws the same text on a freshly filled background, with the bar only when the input is
  // active. The top byte is masked off so that only colour is compared.
  auto render = [&](bool withBar) {
    KeyInputState.active = withBar ? handle : -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) gfxtest::WriteView(GraphicsState.screenImage, x, y, background);
    EXPECT_EQ(KeyInput_Draw(0, 0, handle, 0), 0);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels.push_back(gfxtest::ReadView(GraphicsState.screenImage, x, y) & 0xFFFFFFu);
    return pixels;
  };
  const std::vector<uint32_t> text = render(false), both = render(true);
  KeyInputState.active = handle;
  // Pixels that differ between the two renders are the visible bar, and their bounding box stands
  // for its whole area. Index i maps back by the width of 96: 200 is x 8, y 2.
  int inked = 0, bare = 0, left = kW, right = -1, top = kH, bottom = -1;
  for (size_t i = 0; i < both.size(); ++i) {
    if (both[i] == text[i]) continue;
    const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    // Changed by the bar alone: only where the text left the background.
    EXPECT_EQ(text[i], background) << "text pixel " << i % kW << ", " << i / kW << " covered by the bar";
    EXPECT_EQ(both[i], red & 0xFFFFFFu);
    ++bare;
  }
  // The text inks some of the bar's own pixels, which therefore show the text.
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (text[static_cast<size_t>(y) * kW + x] != background) ++inked;
  EXPECT_GT(bare, 0) << "no bar drawn";
  // Without ink inside that box the text and bar would not overlap, and the drawing order would go
  // untested.
  EXPECT_GT(inked, 0) << "the text inks none of the bar's pixels";
  KeyInput_Delete(handle);
}

}  // namespace
}  // namespace VaDed
