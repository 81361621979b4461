// The game's input record: the keyboard, pad and mouse as the game sees them, refreshed once per
// frame, with the direction codes, key repeat, forced presses and acceptance switches that event
// commands set. Also the key codes that event commands and system variables use: a keyboard key is
// 100 + its DirectInput key code (100-355), a pad button a code from 301 up.
//
// The record, the key configuration, the key names and the key polls are read by the game data and
// the event interpreter, which are built below the shell; so those live in this header. Only the
// per-frame update, which talks to the devices, is in GameInput.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ShellGlobals.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "Source/Library/Main/VdInput.h"

// DirectInput key codes the game reads by name.
namespace dik {
constexpr int Escape = 0x01, Backspace = 0x0E, Enter = 0x1C, LeftCtrl = 0x1D, LeftShift = 0x2A, RightShift = 0x36,
              LeftAlt = 0x38, Space = 0x39, CapsLock = 0x3A, F1 = 0x3B, F10 = 0x44, ScrollLock = 0x46, Numpad8 = 0x48,
              Numpad4 = 0x4B, Numpad6 = 0x4D, Numpad2 = 0x50, Numpad0 = 0x52, F11 = 0x57, F12 = 0x58, Kana = 0x70,
              Kanji = 0x94, NumpadEnter = 0x9C, RightCtrl = 0x9D, PrintScreen = 0xB7, RightAlt = 0xB8, Pause = 0xC5,
              Up = 0xC8, Left = 0xCB, Right = 0xCD, Down = 0xD0, Insert = 0xD2, LeftWindows = 0xDB, RightWindows = 0xDC;
}

// Flags are bytes holding 0 or 1; codes, counters, positions and amounts are 32-bit. Direction
// codes are in numpad form: 8 up, 2 down, 4 left, 6 right, 7, 9, 1, 3 the diagonals, 0 none.
struct GameInput {
  uint8_t mouseLeft = 0, mouseRight = 0, mouseMiddle = 0;  // the buttons down this frame
  uint8_t up = 0, down = 0, left = 0, right = 0;
  uint8_t ctrl = 0, shift = 0, ctrlNew = 0, shiftNew = 0, alt = 0;
  uint8_t spareBytes[2]{};
  uint8_t upNew = 0, downNew = 0, leftNew = 0, rightNew = 0;
  // The vertical and horizontal direction pressed last among those held.
  uint8_t latestUp = 0, latestDown = 0, latestLeft = 0, latestRight = 0;
  // The one direction of the four pressed last among those held.
  uint8_t latchUp = 0, latchDown = 0, latchLeft = 0, latchRight = 0;
  uint8_t mouseLeftDown = 0, mouseRightDown = 0, mouseMiddleDown = 0;
  uint8_t mouseLeftNew = 0, mouseRightNew = 0, mouseMiddleNew = 0;
  int32_t mouseX = 0, mouseY = 0;  // game-screen pixels
  int32_t dir8 = 0, dir4 = 0, dirNew = 0, dir4Repeat = 0, dir8Changed = 0, dir8Repeat = 0;
  int32_t wheel = 0;
  int32_t mouseDX = 0, mouseDY = 0;
  int32_t vertical = 0, verticalNew = 0, verticalRepeat = 0;
  int32_t horizontal = 0, horizontalNew = 0, horizontalRepeat = 0;
  // The action buttons as the devices give them this frame.
  uint8_t liveDecide = 0, liveCancel = 0, liveSub = 0, liveExtra = 0;
  uint8_t liveDecideNew = 0, liveCancelNew = 0, liveSubNew = 0, liveExtraNew = 0;
  // The action buttons as the game uses them: the live ones, or the replayed ones.
  uint8_t decide = 0, cancel = 0, sub = 0, extra = 0;
  uint8_t decideNew = 0, cancelNew = 0, subNew = 0, extraNew = 0;
  uint8_t f2 = 0, f2New = 0, f3 = 0, f3New = 0, f4 = 0, f4New = 0, f5 = 0, f5New = 0;
  uint8_t f6 = 0, f6New = 0, f7 = 0, f7New = 0, f9 = 0, f9New = 0, f8 = 0, f8New = 0;
  uint8_t f10 = 0, f10New = 0, f10Released = 0;
  uint8_t f11 = 0, f11New = 0, f12 = 0, f12New = 0;
  uint8_t snapshot = 0, snapshotNew = 0;  // Print Screen, Scroll Lock or Pause
  int32_t previousMouseX = 0, previousMouseY = 0;  // game-screen pixels
  int32_t windowMouseX = 0, windowMouseY = 0;      // window pixels, before clamping and scaling
  uint8_t keys[256]{};        // by DirectInput key code, after acceptance and forcing
  uint8_t keysAlways[256]{};  // read even while the window is inactive
  uint8_t keysPrevious[256]{};
  uint8_t decideRepeat = 0, cancelRepeat = 0;  // 1 on a repeat frame
  int32_t decideHeldFrames = 0, cancelHeldFrames = 0;
  int32_t spareCounter = 0;
  uint8_t enter = 0, enterNew = 0;
  uint32_t padBits = 0;
  // Presses that event commands force for one update.
  uint8_t forcedDecide = 0, forcedCancel = 0, forcedSub = 0;
  uint8_t forcedUp = 0, forcedDown = 0, forcedLeft = 0, forcedRight = 0;
  uint8_t forcedKeys[256]{};
  uint8_t forcedMouseLeft = 0, forcedMouseMiddle = 0, forcedMouseRight = 0, forcedWheel = 0;
  int32_t forcedMouseX = NotForced, forcedMouseY = NotForced, forcedWheelValue = NotForced;  // window pixels
  uint8_t forcedThisFrame = 0;
  // Inputs that event commands switch off (0) or on (1).
  uint8_t keyAccepted[256]{};
  uint8_t decideAccepted = 1, cancelAccepted = 1, subAccepted = 1;
  uint8_t upAccepted = 1, downAccepted = 1, leftAccepted = 1, rightAccepted = 1;
  // The same for the player's movement.
  uint8_t playerDecideAccepted = 1, playerCancelAccepted = 1, playerSubAccepted = 1;
  uint8_t playerUpAccepted = 1, playerDownAccepted = 1, playerLeftAccepted = 1, playerRightAccepted = 1;
  uint8_t mouseAccepted = 1, padAccepted = 1;
  uint8_t esc = 0, escNew = 0;
  // Cleared while pad 1 reports a hat that is never centred, so it cannot hold a direction down.
  uint8_t hatUsable = 1;
  uint8_t windowsKey = 0, windowsKeyNew = 0;
  VaDed::PadRawState padRaw{};
  VaDed::PadXInputState padState{};
  uint8_t forcedEnter = 0;
  // Hundredths of a degree clockwise from up, -1 centred.
  int32_t hatValue = -1, hatLastStraight = -1, hatFourWay = -1;
  int32_t stickX = 0, stickY = 0;  // -1000 ... 1000
  int32_t spareStick[2]{};
  int32_t stick2X = 0, stick2Y = 0;  // the second stick (Rx, Ry)
  int32_t spareStick2[2]{};
  int32_t leftTrigger = 0, rightTrigger = 0;  // 0 ... 255, -1 without an XInput pad
  int32_t axisZ = 0;

  static constexpr int32_t NotForced = -1000;

  GameInput();
};

inline GameInput::GameInput() {
  for (uint8_t& accepted : keyAccepted) accepted = 1;
}

inline GameInput TheGameInput;

// Refreshes the record from the devices, once per frame (and in the wait loops of the debug
// screens), or from the key-input replay while one plays.
void UpdateInput(GameInput& input);
// The start state: nothing held or forced, every input accepted, the hat centred.
void ResetGameInput(GameInput& input);

// What the update reads from the library; tests replace it to drive the update without a window.
struct GameInputPlatform {
  std::function<bool()> windowActive;
  std::function<void(double)> setPadDeadZone;                   // pad 1
  std::function<uint32_t()> padBits;                            // pad 1's direction and button bits
  std::function<void(VaDed::PadRawState&)> padRaw;              // pad 1, centred and zero without one
  std::function<bool(VaDed::PadXInputState&)> padState;         // false without an XInput pad
  std::function<void(uint8_t*)> keyStates;                      // 256 bytes
  std::function<void(uint8_t*)> keyStatesAlways;                // 256 bytes
  std::function<void(int&, int&)> mousePosition;                // window pixels
  std::function<int()> mouseButtons;                            // 1 left, 2 right, 4 middle
  std::function<int()> wheelSteps;                              // taken for this frame
  std::function<void(bool)> showCursor;
};
GameInputPlatform DefaultGameInputPlatform();
// An empty member keeps the default.
void SetGameInputPlatform(GameInputPlatform platform);

// ---- Key codes and key configuration -------------------------------------------------------------

enum KeyRole : int { KeyRoleDecide = 0, KeyRoleCancel = 1, KeyRoleSub = 2 };

inline constexpr int32_t FirstKeyboardCode = 100, LastKeyboardCode = 355;
inline constexpr int32_t FirstPadCode = 301, LastPadCode = 320;
// Pad codes 301-315 are the buttons shown as "Button 1" ... "Button 15".
inline constexpr int32_t LastNamedPadCode = 315;

// The bit of pad 1's mask that a pad code stands for; 0 for a code outside the pad table. Codes
// 318 and 319 repeat the bits of 307 and 310.
inline uint32_t PadCodeBit(int32_t code) {
  if (code >= FirstPadCode && code <= 317) return uint32_t{1} << (code - FirstPadCode + 4);
  if (code == 318) return uint32_t{1} << 10;
  if (code == 319) return uint32_t{1} << 13;
  if (code == 320) return uint32_t{1} << 22;
  return 0;
}

// The named button of a pad mask: 301-315 for a mask of exactly one of bits 4 ... 18, else 0.
inline int32_t PadMaskCode(int32_t mask) {
  for (int32_t code = FirstPadCode; code <= LastNamedPadCode; ++code)
    if (static_cast<uint32_t>(mask) == PadCodeBit(code)) return code;
  return 0;
}

namespace game_input {
inline int32_t* RoleKey(SystemState& state, int role) {
  int32_t* keys[3] = {&state.keyDecide, &state.keyCancel, &state.keySub};
  return role >= 0 && role <= 2 ? keys[role] : nullptr;
}
inline int32_t* RolePad(SystemState& state, int role) {
  int32_t* pads[3] = {&state.padDecide, &state.padCancel, &state.padSub};
  return role >= 0 && role <= 2 ? pads[role] : nullptr;
}
}  // namespace game_input

// Assigns a keyboard code (100-355) or a pad code (from the pad table) to decide, cancel or sub.
// The three roles stay distinct: a role that already holds the value takes the given role's old
// value. Codes out of range change nothing, and are reported in test play.
inline void SetKeyConfig(int32_t code, int role, bool keyboard, SystemState& target = LiveSystemState()) {
  int32_t value = code;
  if (keyboard) {
    if (code < FirstKeyboardCode || code > LastKeyboardCode) {
      if (TestPlayMode) ShowDataErrorWindow(MessageCatalog(L"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"), "", "");
      return;
    }
  } else {
    value = static_cast<int32_t>(PadCodeBit(code));
    if (value == 0) {
      if (TestPlayMode) ShowDataErrorWindow(MessageCatalog(L"ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました"), "", "");
      return;
    }
  }
  auto slot = [&](int r) { return keyboard ? game_input::RoleKey(target, r) : game_input::RolePad(target, r); };
  int32_t* own = slot(role);
  if (!own) return;
  for (int other = 0; other < 3; ++other)
    if (other != role && *slot(other) == value) *slot(other) = *own;
  *own = value;
}

// The keyboard code of a role, or its pad code 301-315 (0 for a mask without a code).
inline int32_t GetKeyConfig(int role, bool keyboard, SystemState& target = LiveSystemState()) {
  if (keyboard) {
    const int32_t* key = game_input::RoleKey(target, role);
    return key ? *key : 0;
  }
  const int32_t* pad = game_input::RolePad(target, role);
  return pad ? PadMaskCode(*pad) : 0;
}

// The display name of a DirectInput key code; "???" for a key without one.
inline std::string GetKeyName(int32_t code) {
  static const char* const letters[] = {
      "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", nullptr, nullptr, nullptr, nullptr,  // 16-29
      "A", "S", "D", "F", "G", "H", "J", "K", "L"};                                        // 30-38
  switch (code) {
    case 0x01: return "ESC";
    case 0x0B: return "0";
    case 0x0C: return "-";
    case 0x0E: return "BS";
    case 0x0F: return "TAB";
    case 0x1A: return "[";
    case 0x1B: return "]";
    case 0x1C: return "Enter";
    case 0x1D: return MessageCatalog(L"左Ctrl");
    case 0x27: return ";";
    case 0x2A: return MessageCatalog(L"左Shift");
    case 0x2B: return "\\";
    case 0x33: return ",";
    case 0x34: return ".";
    case 0x35: return "/";
    case 0x36: return MessageCatalog(L"右Shift");
    case 0x37: return "Num *";
    case 0x38: return MessageCatalog(L"左Alt");
    case 0x39: return "SPACE";
    case 0x3A: return "Caps";
    case 0x45: return "NumLock";
    case 0x46: return "Scroll";
    case 0x47: return "Num 7";
    case 0x48: return "Num 8";
    case 0x49: return "Num 9";
    case 0x4A: return "Num -";
    case 0x4B: return "Num 4";
    case 0x4C: return "Num 5";
    case 0x4D: return "Num 6";
    case 0x4E: return "Num +";
    case 0x4F: return "Num 1";
    case 0x50: return "Num 2";
    case 0x51: return "Num 3";
    case 0x52: return "Num 0";
    case 0x53: return "Num .";
    case 0x57: return "F11";
    case 0x58: return "F12";
    case 0x7D: return "\\";
    case 0x90: return "^";
    case 0x91: return "@";
    case 0x92: return ":";
    case 0x9C: return "Num Enter";
    case 0x9D: return MessageCatalog(L"右Ctrl");
    case 0xB5: return "Num /";
    case 0xB8: return MessageCatalog(L"右Alt");
    case 0xC5: return "Pause";
    case 0xC7: return "HOME";
    case 0xC8: return MessageCatalog(L"↑");
    case 0xC9: return "PageUp";
    case 0xCB: return MessageCatalog(L"←");
    case 0xCD: return MessageCatalog(L"→");
    case 0xCF: return "END";
    case 0xD0: return MessageCatalog(L"↓");
    case 0xD1: return "PageDown";
    case 0xD3: return "DEL";
    default: break;
  }
  if (code >= 0x02 && code <= 0x0A) return std::string(1, static_cast<char>('1' + code - 0x02));
  if (code >= 0x10 && code <= 0x26 && letters[code - 0x10]) return letters[code - 0x10];
  if (code >= 0x2C && code <= 0x32) return std::string(1, "ZXCVBNM"[code - 0x2C]);
  if (code >= 0x3B && code <= 0x44) return "F" + std::to_string(code - 0x3B + 1);
  return "???";
}

// The display name of the key or pad button a role is given: string system variables 1-3 (the
// keyboard keys of decide, cancel and sub) and 4-6 (their pad buttons).
inline std::string GetKeyConfigName(int role, bool keyboard) {
  const int32_t code = GetKeyConfig(role, keyboard);
  if (keyboard) return GetKeyName(code - FirstKeyboardCode);
  if (code == 0) return {};
  static const wchar_t* const buttons[] = {L"ボタン1",  L"ボタン2",  L"ボタン3",  L"ボタン4",  L"ボタン5",
                                           L"ボタン6",  L"ボタン7",  L"ボタン8",  L"ボタン9",  L"ボタン10",
                                           L"ボタン11", L"ボタン12", L"ボタン13", L"ボタン14", L"ボタン15"};
  return MessageCatalog(buttons[code - FirstPadCode]);
}

// ---- Key polls of the key-input command ------------------------------------------------------------

// A keyboard key for the key-input command: the asked code (100-355) when its key is down, or the
// first key down among the DirectInput codes 2-146 (the keys that confirm, cancel or shift
// excepted) as a code. With arm or new only a key counts only when it was not down in the last
// frame and is not the one in memo; arm keeps the key found in memo. 0 when none.
inline int32_t PollKeyboardCode(bool arm, bool newOnly, int32_t& memo, int32_t asked,
                                const GameInput& input = TheGameInput) {
  if (arm) memo = 0;
  if (asked >= FirstKeyboardCode && asked <= LastKeyboardCode) return input.keys[asked - FirstKeyboardCode] ? asked : 0;
  for (int key = 2; key <= 146; ++key) {
    switch (key) {
      case dik::Backspace: case dik::Enter: case dik::LeftShift: case dik::RightShift: case dik::Space:
      case dik::CapsLock: case dik::Kana:
        continue;
      default: break;
    }
    if (!input.keys[key]) continue;
    if (!arm && !newOnly) return key + FirstKeyboardCode;
    if (key == memo || input.keysPrevious[key]) continue;
    memo = arm ? key : 0;
    return key + FirstKeyboardCode;
  }
  memo = 0;
  return 0;
}

// A pad button for the key-input command: the asked code (301-315) when its bit is set, or the
// first set button of 301-315. A button already in memo answers 0 until it is let go; arm keeps
// the button found in memo. 0 when none.
inline int32_t PollPadCode(bool arm, bool newOnly, int32_t& memo, int32_t asked, const GameInput& input = TheGameInput) {
  if (!arm && !newOnly) memo = 0;
  auto answer = [&](int32_t code) {
    if (memo == code) return 0;
    memo = arm ? code : 0;
    return code;
  };
  if (asked >= FirstPadCode && asked <= LastNamedPadCode) {
    if (input.padBits & PadCodeBit(asked)) return answer(asked);
    memo = 0;
    return 0;
  }
  if (asked == 300 || (asked > LastNamedPadCode && asked <= LastPadCode)) {
    memo = 0;
    return 0;
  }
  for (int32_t code = FirstPadCode; code <= LastNamedPadCode; ++code)
    if (input.padBits & PadCodeBit(code)) return answer(code);
  memo = 0;
  return 0;
}
